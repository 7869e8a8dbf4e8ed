#include <gtest/gtest.h>

#include <QAction>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QUrl>
#include <algorithm>
#include <filesystem>
#include <fstream>

#include "app/Tformupdatezelb.h"
#include "app/Tformupdatezelbabout.h"
#include "common/Registry.h"
#include "common/Showmsg.h"
#include "settings/Tformupdatezelboptions.h"
#include "support/RunScript.h"
#include "support/ScopedModal.h"
#include "support/ScopedRegistry.h"
#include "translate/Timage.h"

namespace fs = std::filesystem;
using kv::TFormUpdateZelb;
using kvtest::RunScript;

namespace {

// The title the program's version gives: "Velmora v" and its first two numbers, from the one
// version the build sets.
QString VersionTitle() {
    const std::string version = VELMORA_FILE_VERSION;
    const std::size_t second = version.find('.', version.find('.') + 1);
    return QString::fromStdString("Velmora v" + version.substr(0, second));
}

class UpdateDialogTest : public testing::Test {
  protected:
    void SetUp() override {
        ::setenv("LANG", "en_CA.UTF-8", 1);
        Previous = kv::SetMessageBoxHandler(
            [this](const std::string& text, const std::string& caption, int flags) {
                Boxes.push_back(caption + "|" + text + "|" + std::to_string(flags));
                return kv::IDOK;
            });
    }
    void TearDown() override { kv::SetMessageBoxHandler(Previous); }

    std::unique_ptr<TFormUpdateZelb> Make(std::string programFile = VELMORA_EXE) {
        auto dialog =
            std::make_unique<TFormUpdateZelb>(nullptr, programFile, kvtest::ScriptedRuns(Script));
        dialog->OpenUrl = [this](const QUrl& url) {
            Opened.push_back(url);
            return BrowserAnswers;
        };
        return dialog;
    }
    void Store(const char* name, int value) {
        kv::TRegistry reg;
        reg.OpenKey("Software\\Orvant\\Velmora", true);
        reg.WriteInteger(name, value);
    }
    bool Saved() const { return kv::TRegistry().KeyExists("Software\\Orvant\\Velmora"); }
    static bool Shown(const QWidget* widget) { return !widget->isHidden(); }

    kvtest::ScopedRegistry Registry{"dialog"};
    std::unique_ptr<RunScript> Script;  // of the dialog's run
    std::vector<std::string> Boxes;
    kvtest::ScopedModal Modal;  // the modal boxes a test answers itself
    std::vector<QUrl> Opened;
    bool BrowserAnswers = true;  // whether a browser opens what the dialog asks for
    kv::MessageBoxHandler Previous;
};

TEST_F(UpdateDialogTest, FirstStartShowsTheCompactDialogWithTheDefaults) {
    auto d = Make();
    EXPECT_EQ(d->ClientHeight(), 135);
    EXPECT_EQ(d->PanelButtons->y(), 103);
    EXPECT_FALSE(Shown(d->PanelUpdate));
    EXPECT_TRUE(Shown(d->ButtonStart));
    EXPECT_FALSE(Shown(d->ButtonCancel));
    EXPECT_EQ(d->LabelBroadcastingDatabase->text(), "Not setted");
    EXPECT_EQ(d->LabelAddress->text(),
              "http://broadcast.orvant.example/infoback/plkt/dbf/baserad.zip");
    EXPECT_EQ(d->windowTitle(), VersionTitle());
    EXPECT_EQ(d->ButtonStart->text(), "Start ");
    EXPECT_TRUE(d->English1->isChecked());
    EXPECT_FALSE(d->French1->isChecked());
    EXPECT_FALSE(Saved());

    Store("Language", 1);
    auto french = Make();
    EXPECT_EQ(french->LabelBroadcastingDatabase->text(), "Non défini");
    EXPECT_EQ(french->windowTitle(), "Mise à jour de la base de données de radiodiffusion");
    EXPECT_EQ(french->ButtonStart->text(), "Démarrer");
    EXPECT_EQ(french->ClientHeight(), 135);
    EXPECT_TRUE(french->French1->isChecked());
    french->English1->trigger();
    EXPECT_EQ(french->windowTitle(), VersionTitle());  // the caption set at start-up
}

TEST_F(UpdateDialogTest, StartRunsTheActionsAndEndsDoneWithTheSettingsSaved) {
    auto d = Make();
    d->show();
    std::vector<std::string> seen;
    Script->Rows[kv::urDownload] = [&](kv::TUpdateRun&) {
        seen.push_back(d->LabelMessage->text().toStdString());
        EXPECT_TRUE(d->LabelActionDownload->font().bold());
        EXPECT_FALSE(Shown(d->MainMenu1));
        EXPECT_FALSE(Shown(d->ButtonStart));
        EXPECT_TRUE(Shown(d->ButtonCancel) && d->ButtonCancel->isEnabled());
        EXPECT_EQ(d->ButtonCancel->x(), 4);
        EXPECT_FALSE(d->ButtonOptions->isEnabled());
        EXPECT_FALSE(d->File1->isEnabled() || d->Options1->isEnabled() || d->Help1->isEnabled());
        EXPECT_EQ(d->ClientHeight(), 385);
        EXPECT_EQ(d->PanelButtons->y(), 356);
        EXPECT_TRUE(Shown(d->PanelUpdate));
        return kv::TRowPicture::Check;
    };
    Script->Rows[kv::urMoveFiles] = [&](kv::TUpdateRun&) {
        EXPECT_FALSE(d->ButtonCancel->isEnabled());  // nothing interrupts the installation
        EXPECT_FALSE(d->ButtonQuit->isEnabled());
        return kv::TRowPicture::Check;
    };
    QTest::mouseClick(d->ButtonStart, Qt::LeftButton);
    EXPECT_EQ(seen, std::vector<std::string>({"Updating in progress..."}));
    EXPECT_EQ(d->LabelMessage->text(), "Update completed successfully");
    EXPECT_TRUE(d->LabelMessage->font().bold());
    for (TImage* image : d->RowImages) {
        EXPECT_TRUE(Shown(image));
        EXPECT_EQ(image->pixmap().toImage(), d->ImageList1[0].toImage());
    }
    EXPECT_TRUE(Shown(d->ButtonStart) && d->ButtonStart->isEnabled());
    EXPECT_EQ(d->ButtonStart->x(), 4);
    EXPECT_FALSE(Shown(d->ButtonCancel));
    EXPECT_TRUE(d->ButtonQuit->isEnabled() && d->ButtonOptions->isEnabled());
    EXPECT_TRUE(Shown(d->MainMenu1));
    EXPECT_TRUE(d->File1->isEnabled() && d->Options1->isEnabled() && d->Help1->isEnabled());
    EXPECT_EQ(d->ClientHeight(), 385);
    EXPECT_EQ(d->focusWidget(), d->ButtonQuit);
    EXPECT_TRUE(Boxes.empty());
    EXPECT_TRUE(Saved());
}

TEST_F(UpdateDialogTest, AFailingSystemCheckShowsOnlyItsCrossAndTheErrorBox) {
    auto d = Make();
    d->show();
    Script->Rows[kv::urPrepareSystem] = RunScript::Fail("The folder does not exist.");
    d->Update1->trigger();  // the menu command starts a run too
    EXPECT_TRUE(Shown(d->ImageActionPrepareSystem));
    EXPECT_EQ(d->ImageActionPrepareSystem->pixmap().toImage(), d->ImageList1[1].toImage());
    for (int row = kv::urDownload; row < kv::urRowCount; ++row) {
        EXPECT_FALSE(Shown(d->RowImages[row])) << row;
    }
    EXPECT_EQ(Boxes, std::vector<std::string>({"Error occured|The folder does not exist.|16"}));
    EXPECT_EQ(d->LabelMessage->text(), "The folder does not exist.");
    EXPECT_TRUE(d->LabelMessage->font().bold());
    EXPECT_FALSE(Saved());
}

// A run started from the dialog is logged as a scheduled one is: its steps, its errors and its
// outcome, one run after another in the same file.
TEST_F(UpdateDialogTest, EachRunIsLogged) {
    auto d = Make();
    d->show();
    QTest::mouseClick(d->ButtonStart, Qt::LeftButton);
    Script->Rows[kv::urUnzip] = RunScript::Fail("bad archive");
    QTest::mouseClick(d->ButtonStart, Qt::LeftButton);
    std::ifstream in(Registry.StateFolder() / "orvant" / "velmora.log");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line.substr(line.find(' ') + 1));  // after the timestamp
    }
    const auto count = [&](const std::string& start) {
        return std::count_if(lines.begin(), lines.end(),
                             [&](const std::string& line) { return line.rfind(start, 0) == 0; });
    };
    EXPECT_EQ(count("run started from the dialog: " + d->Options().UpdateWebAddress), 2);
    EXPECT_EQ(count("step download ok"), 2);
    EXPECT_EQ(count("step extract failed"), 1);
    EXPECT_EQ(count("error: Unable to extract files from zip."), 1);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(count("outcome: updated"), 1);
    EXPECT_EQ(lines.back().rfind("outcome: failed", 0), 0u) << lines.back();
}

TEST_F(UpdateDialogTest, CancelDuringTheDownloadEndsAbortedWithNothingSaved) {
    auto d = Make();
    d->show();
    Script->Rows[kv::urDownload] = [&](kv::TUpdateRun& run) {
        QTest::mouseClick(d->ButtonCancel, Qt::LeftButton);
        EXPECT_TRUE(run.CancelToken().IsCancelled());
        return kv::TRowPicture::Cross;
    };
    QTest::mouseClick(d->ButtonStart, Qt::LeftButton);
    EXPECT_EQ(d->LabelMessage->text(), "Aborted");
    EXPECT_TRUE(Shown(d->ImageActionDownload));
    EXPECT_FALSE(Shown(d->ImageActionUnzip));
    EXPECT_TRUE(Boxes.empty());
    EXPECT_FALSE(Saved());
    EXPECT_TRUE(d->isVisible());
}

TEST_F(UpdateDialogTest, ASecondRunStartsWithACleanActionList) {
    auto d = Make();
    d->show();
    Script->Rows[kv::urUnzip] = RunScript::Fail("bad archive");
    QTest::mouseClick(d->ButtonStart, Qt::LeftButton);
    ASSERT_TRUE(Shown(d->ImageActionUnzip));
    Script->Rows.clear();
    Script->Rows[kv::urPrepareSystem] = [&](kv::TUpdateRun&) {
        for (int row = kv::urDownload; row < kv::urRowCount; ++row) {
            EXPECT_FALSE(Shown(d->RowImages[row])) << row;
            EXPECT_FALSE(d->RowLabels[row]->font().bold()) << row;
        }
        EXPECT_EQ(d->LabelMessage->text(), "Updating in progress...");
        EXPECT_FALSE(d->LabelMessage->font().bold());
        return kv::TRowPicture::Check;
    };
    QTest::mouseClick(d->ButtonStart, Qt::LeftButton);
    EXPECT_EQ(d->LabelMessage->text(), "Update completed successfully");
}

TEST_F(UpdateDialogTest, SwitchingLanguageAfterARunKeepsLayoutAndMessages) {
    Store("CreateNdx", 0);
    auto d = Make();
    d->show();
    QTest::mouseClick(d->ButtonStart, Qt::LeftButton);
    ASSERT_EQ(d->LabelActionCreateNdx->text(), "Creating .NDX Files (skipped)");
    EXPECT_EQ(d->LabelActionCreateMdx->text(), "Creating .MDX Files");
    const QString address = d->LabelAddress->text();

    d->French1->trigger();
    EXPECT_EQ(d->Language(), kv::lgFrench);
    EXPECT_EQ(d->Options().Language, kv::lgFrench);
    EXPECT_EQ(d->ClientHeight(), 385);
    EXPECT_EQ(d->PanelButtons->y(), 356);
    EXPECT_EQ(d->ButtonStart->x(), 4);
    EXPECT_EQ(d->LabelMessage->text(), "Update completed successfully");
    EXPECT_EQ(d->LabelAddress->text(), address);
    EXPECT_EQ(d->LabelBroadcastingDatabase->text(), "Not setted");
    EXPECT_EQ(d->LabelActionCreateNdx->text(), "Création des fichiers NDX");
    EXPECT_EQ(d->LabelActionCreateMdx->text(), "Création des fichiers MDX");
    EXPECT_EQ(d->ButtonQuit->text(), "Quitter");
    EXPECT_EQ(d->LabelAddress->x(), 120);  // the French layout
    EXPECT_TRUE(Shown(d->ImageActionCreateNdx));

    d->English1->trigger();
    EXPECT_EQ(d->LabelActionCreateNdx->text(), "Creating .NDX Files (skipped)");
    EXPECT_EQ(d->LabelActionCreateMdx->text(), "Creating .MDX Files");
    EXPECT_EQ(d->LabelAddress->x(), 88);
    EXPECT_EQ(d->ButtonStart->x(), 4);

    d->French1->trigger();
    QTest::mouseClick(d->ButtonStart, Qt::LeftButton);  // French texts set by the dialog
    EXPECT_EQ(d->LabelActionCreateNdx->text(), "Création des fichiers .NDX (omis)");
    EXPECT_EQ(d->LabelMessage->text(), "Mise à jour terminée");
}

TEST_F(UpdateDialogTest, F1OpensTheHelpTopicOfTheLanguageOnlyWhenTheFileExists) {
    ASSERT_TRUE(fs::exists(fs::path(VELMORA_EXE).parent_path() / "Velmora.html"));
    auto d = Make();
    d->show();
    EXPECT_TRUE(d->Help2->isVisible());
    QTest::keyClick(d.get(), Qt::Key_F1);
    d->French1->trigger();
    QTest::keyClick(d->ButtonQuit, Qt::Key_F1);                 // also with the focus on a button
    ASSERT_EQ(Opened.size(), 2u);                               // one press, one opening
    EXPECT_EQ(d->Help2->shortcut(), QKeySequence(Qt::Key_F1));  // shown in the menu
    EXPECT_EQ(Opened[0].fragment(), "1");
    EXPECT_EQ(Opened[1].fragment(), "10");
    EXPECT_EQ(Opened[0].toLocalFile().toStdString(),
              (fs::path(VELMORA_EXE).parent_path() / "Velmora.html").string());

    const fs::path bare = fs::temp_directory_path() / ("kv_nohelp_" + std::to_string(::getpid()));
    fs::create_directories(bare);
    auto without = Make((bare / "velmora").string());
    without->show();
    EXPECT_FALSE(without->Help2->isVisible());
    QTest::keyClick(without.get(), Qt::Key_F1);
    EXPECT_EQ(Opened.size(), 2u);
    EXPECT_EQ(without->windowTitle(), "Velmora v0.0");  // a program file without a version
    fs::remove_all(bare);
}

TEST_F(UpdateDialogTest, WithoutABrowserF1TellsWhereTheHelpFileIs) {
    BrowserAnswers = false;
    auto d = Make();
    d->show();
    const std::string help = (fs::path(VELMORA_EXE).parent_path() / "Velmora.html").string();
    QTest::keyClick(d.get(), Qt::Key_F1);
    d->French1->trigger();
    d->Help2->trigger();
    EXPECT_EQ(Opened.size(), 2u);
    EXPECT_EQ(Boxes,
              std::vector<std::string>(
                  {"Help|No web browser could open the help.\nThe help file is " + help + "|64",
                   "Aide|Aucun navigateur Web n'a pu ouvrir l'aide.\nLe fichier d'aide est " +
                       help + "|64"}));
}

// Qt's own texts, such as the buttons of a question box, follow the dialog's language.
TEST_F(UpdateDialogTest, QtsOwnButtonsSpeakTheDialogsLanguage) {
    auto d = Make();
    auto buttons = [] {
        QMessageBox box(QMessageBox::Question, "", "", QMessageBox::Yes | QMessageBox::No);
        return box.button(QMessageBox::Yes)->text() + "|" + box.button(QMessageBox::No)->text();
    };
    EXPECT_EQ(buttons(), "&Yes|&No");
    d->French1->trigger();
    EXPECT_EQ(buttons(), "&Oui|&Non");
    d->English1->trigger();
    EXPECT_EQ(buttons(), "&Yes|&No");
}

// Enter starts an update from the compact dialog; after a run the button to press next has the
// focus, shows its focus frame and answers Enter.
TEST_F(UpdateDialogTest, EnterPressesTheButtonThatComesNext) {
    auto d = Make();
    d->show();
    QApplication::setActiveWindow(d.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(d.get()));
    EXPECT_TRUE(d->ButtonStart->isDefault());
    const QImage plain = d->ButtonQuit->grab().toImage();
    Script->Rows[kv::urPrepareSystem] = RunScript::Fail("The folder does not exist.");
    QTest::keyClick(d.get(), Qt::Key_Return);
    EXPECT_EQ(d->LabelMessage->text(), "The folder does not exist.");  // it ran, and failed
    EXPECT_TRUE(d->ButtonStart->hasFocus() && d->ButtonStart->isDefault());

    Script->Rows.erase(kv::urPrepareSystem);
    QTest::keyClick(d.get(), Qt::Key_Return);  // again, now with success
    EXPECT_EQ(d->LabelMessage->text(), "Update completed successfully");
    ASSERT_TRUE(d->ButtonQuit->hasFocus());
    EXPECT_TRUE(d->ButtonQuit->isDefault());
    EXPECT_FALSE(d->ButtonStart->isDefault());
    // The frame: the button looks different from what it was before the run.
    EXPECT_NE(d->ButtonQuit->grab().toImage(), plain);
    QTest::keyClick(d.get(), Qt::Key_Return);
    EXPECT_FALSE(d->isVisible());
}

TEST_F(UpdateDialogTest, QuitDuringARunClosesTheDialogOnceTheRunHasUnwound) {
    auto d = Make();
    d->show();
    Script->Rows[kv::urDownload] = [&](kv::TUpdateRun&) {
        QTest::mouseClick(d->ButtonQuit, Qt::LeftButton);
        EXPECT_TRUE(d->isVisible());  // still open while the run unwinds
        return kv::TRowPicture::Cross;
    };
    QTest::mouseClick(d->ButtonStart, Qt::LeftButton);
    EXPECT_EQ(d->LabelMessage->text(), "Aborted");
    EXPECT_FALSE(d->isVisible());
    EXPECT_FALSE(Saved());
}

TEST_F(UpdateDialogTest, ClosingTheWindowDuringARunWaitsForTheRunToEnd) {
    auto d = Make();
    d->show();
    Script->Rows[kv::urDownload] = [&](kv::TUpdateRun& run) {
        d->close();
        EXPECT_TRUE(d->isVisible());
        EXPECT_FALSE(run.CancelToken().IsCancelled());  // no cancel: the run goes on
        return kv::TRowPicture::Check;
    };
    QTest::mouseClick(d->ButtonStart, Qt::LeftButton);
    EXPECT_EQ(d->LabelMessage->text(), "Update completed successfully");
    EXPECT_TRUE(Saved());
    EXPECT_FALSE(d->isVisible());
}

TEST_F(UpdateDialogTest, QuitOutsideARunClosesAtOnce) {
    auto d = Make();
    d->show();
    d->Exit1->trigger();
    EXPECT_FALSE(d->isVisible());
    EXPECT_EQ(d->result(), QDialog::Rejected);
}

TEST_F(UpdateDialogTest, AboutShowsTheProgramNameAndThreeVersionNumbers) {
    auto d = Make();
    std::vector<std::string> shown;
    Modal = [&](QDialog& box) {
        auto& about = dynamic_cast<kv::TFormUpdateZelbAbout&>(box);
        shown = {about.windowTitle().toStdString(), about.LabelProductName->text().toStdString(),
                 about.LabelVersion->text().toStdString(),
                 about.LabelCopyright->text().toStdString()};
        return static_cast<int>(QDialog::Accepted);
    };
    d->About1->trigger();
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_EQ(shown[0], "About");
    EXPECT_EQ(shown[1], "velmora");
    EXPECT_EQ(shown[2], "Version 2.0 release 0");
    EXPECT_NE(shown[3].find("2026"), std::string::npos);
    d->French1->trigger();
    d->About1->trigger();
    EXPECT_EQ(shown[0], "A propos");
}

TEST_F(UpdateDialogTest, TheSettingsDialogRefreshesTheSettingsShownOnOk) {
    auto d = Make();
    d->show();
    const fs::path folder =
        fs::temp_directory_path() / ("kv_settings_" + std::to_string(::getpid()));
    fs::create_directories(folder);
    int shown = 0;
    Modal = [&](QDialog& box) {
        auto& settings = dynamic_cast<kv::TFormUpdateZelbOptions&>(box);
        ++shown;
        settings.EditAddress->setText("http://127.0.0.1:8080/baserad.zip");
        settings.EditBroadcastPath->setText(QString::fromStdString(folder.string()));
        if (shown == 1) {
            QTest::mouseClick(settings.ButtonOk, Qt::LeftButton);
        } else {
            settings.reject();
        }
        return box.result();
    };
    QTest::mouseClick(d->ButtonOptions, Qt::LeftButton);
    EXPECT_EQ(d->LabelAddress->text(), "http://127.0.0.1:8080/baserad.zip");
    EXPECT_EQ(d->LabelBroadcastingDatabase->text().toStdString(), folder.string() + "/");
    EXPECT_EQ(d->Options().DatabaseDir, folder.string() + "/");
    EXPECT_FALSE(Saved());  // the registry waits for a successful update

    d->Options().UpdateWebAddress = "http://changed.example/";  // Cancel: no refresh
    d->Settings2->trigger();
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(d->LabelAddress->text(), "http://127.0.0.1:8080/baserad.zip");
    fs::remove_all(folder);
}

TEST_F(UpdateDialogTest, AWrongSettingStopsTheStart) {
    kv::TRegistry reg;
    reg.OpenKey("Software\\Orvant\\Velmora", true);
    reg.WriteString("CreateMdx", "yes");
    EXPECT_THROW(Make(), kv::ERegistryException);
}

}  // namespace
