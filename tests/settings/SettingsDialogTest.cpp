/*
 * Drives the settings dialog the way a user would, clicking and typing through QTest, then checks
 * what the dialog left in the options record it edits. The fixture fills a record with known
 * values and copies it into Before, so Same can show that a refused or cancelled dialog changed
 * none of the compared fields. Make builds and shows a dialog on that record. Message boxes appear
 * in Boxes as "title|text|flags" and are answered from Answers. Nested dialogs (the proxy dialog
 * and the folder chooser) are handed to the Modal lambda. A second fixture tests the proxy dialog
 * on its own.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <cstdlib>

#include "DialogTestSupport.h"
#include "settings/Tdirectoryform.h"
#include "settings/Tfilelistbox.h"
#include "settings/Tformproxysettings.h"
#include "settings/Tformupdatezelboptions.h"
#include "settings/Trznumericedit.h"
#include "support/ScopedModal.h"

using kv::TFormProxySettings;
using kv::TFormUpdateZelbOptions;

namespace {

// A click on the box itself, where a check box always takes it.
void ClickBox(QCheckBox* box) {
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
}

// The address that the reset button must put back into the address field.
const char* kFactoryUrl = "http://broadcast.orvant.example/infoback/plkt/dbf/baserad.zip";

// Two publishers' keys made by `minisign -G -W -p pub -s sec`: the .pub file of the first, and the
// key line of the second.
const std::string kPubFile =
    "untrusted comment: minisign public key 432CC5AEE762B4C1\n"
    "RWTBtGLnrsUsQx4r41aubTUBDJsPY/krhoLT3l+Z09YA+MSSJa97ZbBz\n";
// kKey is exactly the second line of kPubFile, so any trimming of the whole .pub text must yield
// this string. The record starts with kOtherKey, so a stored kKey always shows up as a change.
const std::string kKey = "RWTBtGLnrsUsQx4r41aubTUBDJsPY/krhoLT3l+Z09YA+MSSJa97ZbBz";
const std::string kOtherKey = "RWQ8Y9capdxaercgp8e6qybbSaTHHCA+NsoLdUGvRWWWBsLSRJ1ehjKu";

class SettingsDialogTest : public kvtest::DialogTest {
  protected:
    // Before is copied only after every field is set, so it matches the record the dialog opens
    // on.
    void SetUp() override {
        DialogTest::SetUp();
        Options.Language = kv::lgEnglish;
        Options.DatabaseDir = Folder("base") + "/";
        Options.UpdateWebAddress = "http://mirror.example/extract.zip";
        Options.UseHttpProxy = false;
        Options.HttpProxyServer = "old.proxy";
        Options.HttpProxyPort = 80;
        Options.CreateNdx = true;
        Options.CreateMdx = false;
        Options.UpdatePublicKey = kOtherKey;
        Before = Options;
    }
    // The dialog is built on Options. Tests read Options after OK, Cancel or a nested dialog to
    // see what was written back.
    std::unique_ptr<TFormUpdateZelbOptions> Make() {
        auto dialog = std::make_unique<TFormUpdateZelbOptions>(nullptr, Options);
        dialog->show();
        return dialog;
    }
    void ClickOk(TFormUpdateZelbOptions& d) { QTest::mouseClick(d.ButtonOk, Qt::LeftButton); }
    // Same compares nine fields: folder, address, proxy use, server and port, both index flags,
    // language and key. The proxy user name and password are not compared.
    static bool Same(const kv::TUpdateZelbOptions& a, const kv::TUpdateZelbOptions& b) {
        return a.DatabaseDir == b.DatabaseDir && a.UpdateWebAddress == b.UpdateWebAddress &&
               a.UseHttpProxy == b.UseHttpProxy && a.HttpProxyServer == b.HttpProxyServer &&
               a.HttpProxyPort == b.HttpProxyPort && a.CreateNdx == b.CreateNdx &&
               a.CreateMdx == b.CreateMdx && a.Language == b.Language &&
               a.UpdatePublicKey == b.UpdatePublicKey;
    }

    kv::TUpdateZelbOptions Options;
    kv::TUpdateZelbOptions Before;
};

TEST_F(SettingsDialogTest, OpensWithTheRecordsValuesInItsLanguage) {
    auto d = Make();
    EXPECT_EQ(d->windowTitle(), "Settings");
    EXPECT_EQ(d->EditBroadcastPath->text().toStdString(), Options.DatabaseDir);
    EXPECT_EQ(d->EditAddress->text(), "http://mirror.example/extract.zip");
    EXPECT_EQ(d->EditPublicKey->text().toStdString(), kOtherKey);
    EXPECT_TRUE(d->CheckBoxCreateNdx->isChecked());
    EXPECT_FALSE(d->CheckBoxCreateMdx->isChecked());

    // No folder set yet: the user's broadcast folder is offered.
    Options.DatabaseDir.clear();
    // With no folder set and French chosen, the field offers the home folder plus "/broadcast/".
    // The record's language is still French after the dialog is built.
    Options.Language = kv::lgFrench;
    auto french = Make();
    EXPECT_EQ(french->EditBroadcastPath->text(), QDir::homePath() + "/broadcast/");
    EXPECT_EQ(french->windowTitle(), "Configuration");
    EXPECT_EQ(Options.Language, kv::lgFrench);
}

TEST_F(SettingsDialogTest, TheOfferedHomeFolderIsCreatedOnOkWhenMissing) {
    // HOME is pointed at a temporary folder, so the offered folder lies inside it. HOME is set
    // back right after OK, before any expectation runs. An unset HOME comes back as an empty
    // value, not as unset.
    const std::string home = Folder("home");
    const char* previousHome = std::getenv("HOME");
    const std::string savedHome = previousHome != nullptr ? previousHome : "";
    ::setenv("HOME", home.c_str(), 1);
    Options.DatabaseDir.clear();
    auto d = Make();
    // Answers holds the replies to message boxes in the order they appear. Here the single
    // creation prompt gets Yes.
    Answers = {kv::IDYES};
    ClickOk(*d);
    ::setenv("HOME", savedHome.c_str(), 1);
    const std::string offered = home + "/broadcast/";
    EXPECT_EQ(Boxes, std::vector<std::string>({"Confirm Creation|The directory " + offered +
                                               " does not exist.\nDo you want to create it?|36"}));
    EXPECT_TRUE(std::filesystem::is_directory(offered));
    EXPECT_EQ(Options.DatabaseDir, offered);
}

// Each case reads the live caption through a lambda, so one list checks both languages after every
// SetLanguage.
TEST_F(SettingsDialogTest, CaptionsFollowTheLanguageBothWays) {
    auto d = Make();
    struct Case {
        std::function<QString()> Shown;
        const char* English;
        const char* French;
    };
    const std::vector<Case> cases = {
        {[&] { return d->GroupBox1->title(); },
         "Internet Download Settings :", "Paramètres de téléchargement sur Internet :"},
        {[&] { return d->Label3->text(); }, "Specify the URL of the data file to be downloaded :",
         "Spécifier le URL des fichiers de données à télécharger :"},
        {[&] { return d->ButtonResetUrl->text(); }, "&Reset to default URL",
         "&Réinitialiser URL défaut"},
        {[&] { return d->ButtonProxySettings->text(); }, "&Proxy settings", "&Paramètres du proxy"},
        {[&] { return d->Label8->text(); },
         "Publisher's public key :", "Clé publique de l'éditeur :"},
        {[&] { return d->GroupBox2->title(); }, "My Broadcast Database Extract Settings :",
         "Mes paramètres d'extraction de la base de données de radiodiffusion :"},
        {[&] { return d->Label1->text(); },
         "Specify the directory in which the Extract will be downloaded :",
         "Spécifier le répertoire dans lequel les fichiers extraits seront téléchargés :"},
        {[&] { return d->Label4->text(); },
         "Specify the types of index files that you want to create :",
         "Spécifier les types de fichiers d'indexage que vous voulez créer :"},
        {[&] { return d->CheckBoxCreateNdx->text(); },
         "Create .NDX Files (used by dBase Applications)",
         "Création des fichiers .NDX (utilisés par les applications dBase)"},
        {[&] { return d->CheckBoxCreateMdx->text(); },
         "Create .MDX Files (required by KV Broadcast Applications)",
         "Création des fichiers .MDX (requis par les application de radiodiffusion de KV)"},
        {[&] { return d->Label6->text(); },
         "If you need only the DBF files without the index files, uncheck the 2 check boxes",
         "Si vous avez seulement besoin des fichiers DBF sans les index, décocher les 2 cases"},
        {[&] { return d->Label5->text(); }, "NOTE :", "NOTE :"},
        {[&] { return d->ButtonBrowse->text(); }, "...", "..."},
        {[&] { return d->ButtonOk->text(); }, "OK", "OK"},
        {[&] { return d->ButtonCancel->text(); }, "Cancel", "Annuler"},
    };
    // French comes first and English second, so switching back to English is tested, not just the
    // English the dialog opened in.
    for (const kv::TLanguage language : {kv::lgFrench, kv::lgEnglish}) {
        d->SetLanguage(language);
        // SetLanguage also writes the language into the record at once, before any OK.
        EXPECT_EQ(Options.Language, language);
        for (const Case& c : cases) {
            EXPECT_EQ(c.Shown().toStdString(), language == kv::lgEnglish ? c.English : c.French);
        }
        // Only the start of Label2's long text is compared. Word wrap must stay on after each
        // switch, or the text would run past the form.
        EXPECT_TRUE(d->Label2->text().startsWith(language == kv::lgEnglish
                                                     ? "If you change the broadcast"
                                                     : "Si vous changez le répertoire"));
        EXPECT_TRUE(d->Label2->wordWrap());
    }
    // The fields keep what they hold across switches.
    EXPECT_EQ(d->EditAddress->text(), "http://mirror.example/extract.zip");
    EXPECT_FALSE(d->CheckBoxCreateMdx->isChecked());
}

TEST_F(SettingsDialogTest, TabOrderDefaultAndCancelButtons) {
    auto d = Make();
    // The chain is read from OK onward. OK is also the default button, so Enter presses it.
    const std::vector<QWidget*> expected = {
        d->ButtonOk,          d->ButtonCancel,        d->EditAddress,
        d->ButtonResetUrl,    d->ButtonProxySettings, d->EditPublicKey,
        d->EditBroadcastPath, d->ButtonBrowse,        d->CheckBoxCreateNdx,
        d->CheckBoxCreateMdx};
    EXPECT_EQ(kvtest::TabChain(d->ButtonOk), expected);
    EXPECT_TRUE(d->ButtonOk->isDefault());

    // Escape rejects the dialog, and none of the compared fields change.
    QTest::keyClick(d.get(), Qt::Key_Escape);
    EXPECT_FALSE(d->isVisible());
    EXPECT_EQ(d->result(), QDialog::Rejected);
    EXPECT_TRUE(Same(Options, Before));
}

TEST_F(SettingsDialogTest, AnEmptyFolderIsRefusedWithTheFocusOnTheFolder) {
    for (const kv::TLanguage language : {kv::lgEnglish, kv::lgFrench}) {
        Options.Language = language;
        Boxes.clear();
        auto d = Make();
        // The dialog is made the active window, so focus set after the refusal shows up in
        // focusWidget.
        QApplication::setActiveWindow(d.get());
        d->EditBroadcastPath->clear();
        ClickOk(*d);
        // An empty folder gives one message box with flags 0, in the dialog's language. The dialog
        // stays open and the stored folder is unchanged.
        EXPECT_EQ(Boxes, std::vector<std::string>(
                             {language == kv::lgEnglish
                                  ? "Velmora|Please select a broadcasting folder.|0"
                                  : "Velmora|Sélectionnez un répertoire contenant la base de "
                                    "données|0"}));
        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ(d->focusWidget(), d->EditBroadcastPath);
        EXPECT_EQ(Options.DatabaseDir, Before.DatabaseDir);
    }
}

TEST_F(SettingsDialogTest, OkStoresTheFieldsWithATrailingSeparator) {
    auto d = Make();
    const std::string other = Folder("other");
    // A path with no trailing separator gets "/" added when stored.
    d->EditBroadcastPath->setText(QString::fromStdString(other));  // no trailing separator
    d->EditAddress->clear();                                       // not checked: may be empty
    // Both boxes are toggled: NDX goes from on to off and MDX from off to on.
    ClickBox(d->CheckBoxCreateNdx);
    ClickBox(d->CheckBoxCreateMdx);
    ClickOk(*d);
    EXPECT_TRUE(Boxes.empty());
    EXPECT_FALSE(d->isVisible());
    EXPECT_EQ(d->result(), QDialog::Accepted);
    EXPECT_EQ(Options.DatabaseDir, other + "/");
    EXPECT_EQ(Options.UpdateWebAddress, "");
    EXPECT_FALSE(Options.CreateNdx);
    EXPECT_TRUE(Options.CreateMdx);
    // OK on the settings dialog leaves the proxy fields as they were.
    EXPECT_EQ(Options.HttpProxyServer, Before.HttpProxyServer);
}

TEST_F(SettingsDialogTest, AMissingFolderIsCreatedWithItsParentsWhenTheUserAgrees) {
    auto d = Make();
    // Passing false yields a path that does not exist yet, three levels below the test folder.
    const std::string missing = Folder("new/level/data", false) + "/";
    d->EditBroadcastPath->setText(QString::fromStdString(missing));

    // No to the prompt keeps the dialog open, creates nothing and stores nothing. The second OK
    // with Yes creates all three levels and accepts.
    Answers = {kv::IDNO};
    ClickOk(*d);
    EXPECT_EQ(Boxes, std::vector<std::string>({"Confirm Creation|The directory " + missing +
                                               " does not exist.\nDo you want to create it?|36"}));
    EXPECT_TRUE(d->isVisible());
    EXPECT_FALSE(std::filesystem::exists(missing));
    EXPECT_TRUE(Same(Options, Before));

    Answers = {kv::IDYES};
    ClickOk(*d);
    EXPECT_TRUE(std::filesystem::is_directory(missing));
    EXPECT_EQ(d->result(), QDialog::Accepted);
    EXPECT_EQ(Options.DatabaseDir, missing);
}

TEST_F(SettingsDialogTest, AFolderThatCannotBeCreatedIsReportedAndNothingIsStored) {
    // A path below a plain file cannot be created. After Yes to the prompt, a second box reports
    // the system's reason with flags 16.
    const std::string blocked = File("plain.txt") + "/sub/";  // below a file, not a folder
    for (const kv::TLanguage language : {kv::lgEnglish, kv::lgFrench}) {
        Options.Language = language;
        // Before follows the language as well, because Same compares Language.
        Before.Language = language;
        Boxes.clear();
        auto d = Make();
        d->EditBroadcastPath->setText(QString::fromStdString(blocked));
        Answers = {kv::IDYES};
        ClickOk(*d);
        ASSERT_EQ(Boxes.size(), 2u);
        EXPECT_EQ(Boxes[0], language == kv::lgEnglish
                                ? "Confirm Creation|The directory " + blocked +
                                      " does not exist.\nDo you want to create it?|36"
                                : "Confirmation de la création|Le répertoire " + blocked +
                                      " n'existe pas.\nDésirez-vous le créer?|36");
        EXPECT_EQ(Boxes[1],
                  (language == kv::lgEnglish ? "Velmora|Unable to create directory "
                                             : "Velmora|Incapable de créer le répertoire ") +
                      blocked + "\nNot a directory|16");
        EXPECT_TRUE(d->isVisible());
        EXPECT_TRUE(Same(Options, Before));
    }
}

// The key row sits under the address and its buttons, and no two controls of the form cover
// each other, in either language's geometry.
TEST_F(SettingsDialogTest, NoTwoControlsOverlapInEitherLanguage) {
    // In each language, the direct children of the dialog and of each group box are compared in
    // pairs. Children of different parents are never compared, because their geometries are in
    // different coordinates.
    auto d = Make();
    for (const kv::TLanguage language : {kv::lgEnglish, kv::lgFrench}) {
        d->SetLanguage(language);
        for (QWidget* parent : {static_cast<QWidget*>(d.get()), static_cast<QWidget*>(d->GroupBox1),
                                static_cast<QWidget*>(d->GroupBox2)}) {
            const QList<QWidget*> children =
                parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
            // j starts at i+1, so each pair is tested once and no widget is tested against itself.
            for (qsizetype i = 0; i < children.size(); ++i) {
                for (qsizetype j = i + 1; j < children.size(); ++j) {
                    EXPECT_FALSE(children[i]->geometry().intersects(children[j]->geometry()))
                        << children[i]->objectName().toStdString() << " and "
                        << children[j]->objectName().toStdString() << " (" << language << ")";
                }
            }
        }
        // The key caption starts below the proxy button's bottom edge. The key field lines up with
        // the address field in x and width.
        EXPECT_GT(d->Label8->y(), d->ButtonProxySettings->geometry().bottom());
        EXPECT_EQ(d->EditPublicKey->x(), d->EditAddress->x());
        EXPECT_EQ(d->EditPublicKey->width(), d->EditAddress->width());
    }
}

TEST_F(SettingsDialogTest, OkStoresThePublicKeyLineTrimmedOrNoKey) {
    struct Case {
        std::string Field;
        std::string Stored;
    };
    // Surrounding blanks and CR/LF are dropped, and from a whole .pub text only the key line is
    // kept. An empty or blank field stores no key.
    const Case cases[] = {
        {kKey, kKey},
        {"  " + kKey + "\t ", kKey},  // blanks around a copied line
        {kPubFile, kKey},             // the whole .pub file: only its key line
        {"\r\n" + kPubFile + "\r\n", kKey},
        {"", ""},  // no key: unsigned archives are accepted
        {"   ", ""},
    };
    for (const Case& c : cases) {
        // A previous case's OK wrote into Options, so each case starts again from Before.
        Options = Before;
        auto d = Make();
        d->EditPublicKey->setText(QString::fromStdString(c.Field));
        ClickOk(*d);
        EXPECT_TRUE(Boxes.empty()) << c.Field;
        EXPECT_EQ(d->result(), QDialog::Accepted) << c.Field;
        EXPECT_EQ(Options.UpdatePublicKey, c.Stored) << c.Field;
    }
}

// What a user does: copies the .pub file's text and pastes it into the field.
TEST_F(SettingsDialogTest, APastedPubFileStoresItsKeyLine) {
    auto d = Make();
    // The text arrives through the clipboard and paste(), as a user would bring it in, instead of
    // setText. OK must still find the key line in whatever the line edit kept.
    QApplication::clipboard()->setText(QString::fromStdString(kPubFile));
    d->EditPublicKey->selectAll();
    d->EditPublicKey->paste();
    ClickOk(*d);
    EXPECT_TRUE(Boxes.empty());
    EXPECT_EQ(d->result(), QDialog::Accepted);
    EXPECT_EQ(Options.UpdatePublicKey, kKey);
}

TEST_F(SettingsDialogTest, AKeyThatDoesNotDecodeIsRefusedAndNothingIsStored) {
    struct Case {
        std::string Field;
        std::string Why;
    };
    // Why is the reason appended to the refusal message: bad base64, a cut key, a comment line
    // with no key, or two key lines.
    const Case cases[] = {
        {"not a key", "not the base64 of a minisign public key"},
        {kKey.substr(0, kKey.size() - 4), "not the base64 of a minisign public key"},
        {"untrusted comment: minisign public key 432CC5AEE762B4C1", "no key"},
        {kKey + "\n" + kOtherKey, "more than one key line"},
    };
    // A missing folder too: a refused key must not leave it created.
    const std::string missing = Folder("not/yet", false) + "/";
    for (const kv::TLanguage language : {kv::lgEnglish, kv::lgFrench}) {
        for (const Case& c : cases) {
            Options = Before;
            Options.Language = language;
            Boxes.clear();
            auto d = Make();
            QApplication::setActiveWindow(d.get());
            // The folder is missing and Yes is ready. Boxes must hold only the key's refusal, so
            // the key is checked before the folder prompt ever appears, and the folder stays
            // uncreated.
            d->EditBroadcastPath->setText(QString::fromStdString(missing));
            d->EditPublicKey->setText(QString::fromStdString(c.Field));
            Answers = {kv::IDYES};
            ClickOk(*d);
            EXPECT_EQ(Boxes,
                      std::vector<std::string>(
                          {language == kv::lgEnglish
                               ? "Velmora|The publisher's public key is not a valid minisign "
                                 "public key: " +
                                     c.Why + "|0"
                               : "Velmora|La clé publique de l'éditeur n'est pas une clé publique "
                                 "minisign valide : " +
                                     c.Why + "|0"}))
                << c.Field;
            EXPECT_TRUE(d->isVisible());
            // Focus goes to the key field, and its text is left as typed.
            EXPECT_EQ(d->focusWidget(), d->EditPublicKey);
            EXPECT_EQ(d->EditPublicKey->text().toStdString(), c.Field);  // left to be corrected
            EXPECT_FALSE(std::filesystem::exists(missing));
            kv::TUpdateZelbOptions expected = Before;
            expected.Language = language;
            EXPECT_TRUE(Same(Options, expected)) << c.Field;
        }
    }
}

TEST_F(SettingsDialogTest, ResetUrlThenCancelLeavesTheRecord) {
    auto d = Make();
    // Reset fills only the field. Cancel then keeps the record's address.
    QTest::mouseClick(d->ButtonResetUrl, Qt::LeftButton);
    EXPECT_EQ(d->EditAddress->text(), kFactoryUrl);
    QTest::mouseClick(d->ButtonCancel, Qt::LeftButton);
    EXPECT_EQ(d->result(), QDialog::Rejected);
    EXPECT_EQ(Options.UpdateWebAddress, "http://mirror.example/extract.zip");
}

TEST_F(SettingsDialogTest, ProxyOkIsKeptEvenWhenTheSettingsAreCancelled) {
    auto d = Make();
    int opened = 0;
    // The proxy dialog opens with the settings dialog as parent, filled from the record. Its OK
    // writes into Options at once, so the later Cancel of the settings dialog does not undo it,
    // and the folder stays untouched.
    Modal = [&](QDialog& box) {
        auto& proxy = dynamic_cast<TFormProxySettings&>(box);
        ++opened;
        EXPECT_EQ(proxy.parentWidget(), d.get());
        EXPECT_FALSE(proxy.CheckBoxUseProxy->isChecked());
        EXPECT_EQ(proxy.EditProxyServer->text(), "old.proxy");
        EXPECT_EQ(proxy.RzNumericEditProxyPort->value(), 80);
        proxy.show();
        ClickBox(proxy.CheckBoxUseProxy);
        proxy.EditProxyServer->setText("proxy.lan");
        proxy.RzNumericEditProxyPort->setValue(3128);
        QTest::mouseClick(proxy.ButtonOk, Qt::LeftButton);
        return proxy.result();
    };
    QTest::mouseClick(d->ButtonProxySettings, Qt::LeftButton);
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(Options.UseHttpProxy);  // written at once
    QTest::mouseClick(d->ButtonCancel, Qt::LeftButton);
    EXPECT_TRUE(Options.UseHttpProxy);
    EXPECT_EQ(Options.HttpProxyServer, "proxy.lan");
    EXPECT_EQ(Options.HttpProxyPort, 3128);
    EXPECT_EQ(Options.DatabaseDir, Before.DatabaseDir);

    // Cancelling the proxy dialog changes nothing.
    Modal = [&](QDialog& box) {
        auto& proxy = dynamic_cast<TFormProxySettings&>(box);
        proxy.show();
        proxy.EditProxyServer->setText("ignored");
        QTest::mouseClick(proxy.ButtonCancel, Qt::LeftButton);
        return proxy.result();
    };
    // The Cancel above hid the settings dialog, so it is shown again before the second click.
    d->show();
    QTest::mouseClick(d->ButtonProxySettings, Qt::LeftButton);
    EXPECT_EQ(Options.HttpProxyServer, "proxy.lan");
}

TEST_F(SettingsDialogTest, BrowseOpensTheFolderChooserOnTheFolderField) {
    Options.Language = kv::lgFrench;
    auto d = Make();
    const std::string chosen = Folder("chosen");
    // The folder chooser opens with a French title, a "*.*" mask and the record's folder. The
    // chosen folder comes back with a trailing "/" into the field only, not into the record.
    Modal = [&](QDialog& box) {
        auto& directory = dynamic_cast<kv::TDirectoryForm&>(box);
        EXPECT_EQ(directory.windowTitle(), "Sélectionner le répertoire de la base de données");
        EXPECT_EQ(directory.Directory, Options.DatabaseDir);
        EXPECT_EQ(directory.ListBoxFile->Mask(), "*.*");
        EXPECT_EQ(directory.ButtonCancel->text(), "Annuler");
        directory.Directory = chosen;
        directory.show();
        QTest::mouseClick(directory.ButtonOk, Qt::LeftButton);
        return directory.result();
    };
    QTest::mouseClick(d->ButtonBrowse, Qt::LeftButton);
    EXPECT_EQ(d->EditBroadcastPath->text().toStdString(), chosen + "/");
    EXPECT_EQ(Options.DatabaseDir, Before.DatabaseDir);  // stored only by OK
}

// --- the proxy dialog -------------------------------------------------------------------------

class ProxyDialogTest : public kvtest::DialogTest {
  protected:
    // Background is a field's entry colour, and Face is the dialog's button colour. A disabled
    // field must take the dialog's face colour, and an enabled one must be white.
    static QColor Background(QWidget* field) { return field->palette().color(QPalette::Base); }
    static QColor Face(QWidget* dialog) { return dialog->palette().color(QPalette::Button); }
};

TEST_F(ProxyDialogTest, TheBoxEnablesAndColoursBothFields) {
    TFormProxySettings d(nullptr, false, "host", 8080, kv::lgEnglish);
    d.show();
    QWidget* fields[] = {d.EditProxyServer, d.RzNumericEditProxyPort};
    for (QWidget* field : fields) {
        EXPECT_FALSE(field->isEnabled());
        EXPECT_EQ(Background(field), Face(&d));
    }
    ClickBox(d.CheckBoxUseProxy);
    for (QWidget* field : fields) {
        EXPECT_TRUE(field->isEnabled());
        EXPECT_EQ(Background(field), QColor(Qt::white));
    }
    ClickBox(d.CheckBoxUseProxy);
    for (QWidget* field : fields) {
        EXPECT_FALSE(field->isEnabled());
        EXPECT_EQ(Background(field), Face(&d));
    }

    // Built with the proxy on and never shown, the fields are already enabled and white, so this
    // state is set in the constructor, not by a click.
    TFormProxySettings on(nullptr, true, "host", 8080, kv::lgEnglish);
    for (QWidget* field : {static_cast<QWidget*>(on.EditProxyServer),
                           static_cast<QWidget*>(on.RzNumericEditProxyPort)}) {
        EXPECT_TRUE(field->isEnabled());
        EXPECT_EQ(Background(field), QColor(Qt::white));
    }
    EXPECT_EQ(on.EditProxyServer->text(), "host");
    // The port is shown with a thousands separator.
    EXPECT_EQ(on.RzNumericEditProxyPort->text(), "8,080");
}

TEST_F(ProxyDialogTest, OkTakesAnyServerAndAnyWholePort) {
    struct Case {
        const char* Typed;
        int Port;
        const char* Shown;
    };
    // There is no range check: 65,536, 0 and negative ports are accepted. A negative port can be
    // typed with "-" or in parentheses and is shown in parentheses. Commas are ignored while
    // typing.
    const Case cases[] = {
        {"3128", 3128, "3,128"},
        {"65,536", 65536, "65,536"},
        {"-5", -5, "(5)"},
        {"(1,234)", -1234, "(1,234)"},
        {"2147483647", 2147483647, "2,147,483,647"},
        {"0", 0, "0"},
        {"80a", 80, "80"},                         // letters are refused as typed
        {"9999999999", 999999999, "999,999,999"},  // the last digit would leave 32 bits
    };
    for (const Case& c : cases) {
        TFormProxySettings d(nullptr, true, "", 80, kv::lgEnglish);
        d.show();
        // Selecting all first makes the typed text replace the "80" from the constructor.
        d.RzNumericEditProxyPort->selectAll();
        QTest::keyClicks(d.RzNumericEditProxyPort, c.Typed);
        QTest::mouseClick(d.ButtonOk, Qt::LeftButton);
        EXPECT_EQ(d.result(), QDialog::Accepted) << c.Typed;
        EXPECT_TRUE(d.FUseProxy);
        EXPECT_EQ(d.FProxyServer, "") << c.Typed;  // no check on the server
        EXPECT_EQ(d.FProxyPort, c.Port) << c.Typed;
        EXPECT_EQ(d.RzNumericEditProxyPort->text(), c.Shown) << c.Typed;
    }
}

TEST_F(ProxyDialogTest, CaptionsTitleAndButtonsInBothLanguages) {
    // The two-argument constructor leaves the server empty and keeps the language in FLanguage.
    // Escape rejects the dialog.
    TFormProxySettings english(nullptr, kv::lgEnglish);
    EXPECT_EQ(english.windowTitle(), "Set HTTP Proxy Settings ");
    EXPECT_EQ(english.CheckBoxUseProxy->text(), "Use Proxy");
    EXPECT_EQ(english.Label1->text(), "HTTP Proxy Server :");
    EXPECT_EQ(english.Label2->text(), "Proxy Port :");
    EXPECT_EQ(english.ButtonCancel->text(), "Cancel");
    EXPECT_EQ(english.FProxyServer, "");
    EXPECT_EQ(english.FLanguage, kv::lgEnglish);
    EXPECT_TRUE(english.ButtonOk->isDefault());

    TFormProxySettings french(nullptr, kv::lgFrench);
    EXPECT_EQ(french.windowTitle(), "Changer les paramètres HTTP du proxy");
    EXPECT_EQ(french.CheckBoxUseProxy->text(), "Utiliser le proxy");
    EXPECT_EQ(french.Label1->text(), "Serveur proxy HTTP :");
    EXPECT_EQ(french.Label2->text(), "Port du proxy :");
    EXPECT_EQ(french.ButtonOk->text(), "OK");
    EXPECT_EQ(french.ButtonCancel->text(), "Annuler");
    EXPECT_EQ(french.FLanguage, kv::lgFrench);

    french.show();
    QTest::keyClick(&french, Qt::Key_Escape);
    EXPECT_EQ(french.result(), QDialog::Rejected);
}

}  // namespace
