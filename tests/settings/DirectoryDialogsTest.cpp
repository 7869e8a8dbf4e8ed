/*
 * Tests the directory chooser form, the folder browser and the change-path form offscreen. All
 * three fixtures derive from DialogTest, so each message box is answered from Answers and recorded
 * in Boxes as "caption|text|flags", and each test gets a fresh folder under Dir. Modal takes over
 * any nested modal dialog, such as the QFileDialog or the TDirectoryForm opened by a button, lets
 * the test drive it, and returns its result. The checks cover both what the user sees (edit text,
 * tree folder, enabled OK) and what the form leaves behind (Directory, SelectedPath, result).
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <cerrno>

#include "DialogTestSupport.h"
#include "settings/Tchangepathform.h"
#include "settings/Tdirectoryform.h"
#include "settings/Tdirectorylistbox.h"
#include "settings/Tfilelistbox.h"
#include "settings/Trzdrivecombobox.h"
#include "settings/Tselectfolder.h"
#include "support/ScopedModal.h"

using kv::TChangePathForm;
using kv::TDirectoryForm;
using kv::TSelectFolder;

namespace {

// Fixture for the directory form: Make builds a shown form on a start folder, and Activate gives
// it real keyboard focus for the tests that type or change focus.
class DirectoryFormTest : public kvtest::DialogTest {
  protected:
    // Directory is set before show(), because the tests check what the form makes of it when it
    // appears: the edit text, the tree folder, and the fallback to the current folder when the
    // folder is gone.
    std::unique_ptr<TDirectoryForm> Make(const std::string& start,
                                         kv::TLanguage language = kv::lgEnglish) {
        auto d = std::make_unique<TDirectoryForm>(nullptr, language);
        d->Directory = start;
        d->show();
        return d;
    }
    // Makes the dialog the active window, so that focus is real.
    static void Activate(QWidget* d) {
        // Both calls are made, then the wait; ASSERT_TRUE here returns only from this helper, so
        // the calling test goes on even if the window never became active.
        QApplication::setActiveWindow(d);
        d->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(d));
    }
};

// ValidatedDir climbs to the nearest folder that exists and always ends it with a separator; empty
// or relative input that does not exist falls back to the current folder.
TEST_F(DirectoryFormTest, ValidatedDirIsTheNearestExistingFolder) {
    TDirectoryForm d(nullptr, kv::lgEnglish);
    const std::string base = Folder("base");
    // The expected current folder carries one trailing separator, except the root, which already
    // is one.
    const std::string current = kv::CurrentFolder() == "/" ? "/" : kv::CurrentFolder() + "/";
    // Example: base + "/one/two" gives up "two", then "one", and stops at base, giving base + "/";
    // a missing top-level folder climbs to "/".
    const std::pair<std::string, std::string> cases[] = {
        {base, base + "/"},
        {base + "/", base + "/"},
        {base + "/one/two", base + "/"},  // two levels below, neither exists
        {base + "/one/two/", base + "/"},
        {"/kv-no-such-top-folder/x", "/"},
        {"", current},
        {"kv-no-such-relative/sub/", current},
    };
    for (const auto& [dir, expected] : cases) {
        // Streaming the input names the failing case in the test output.
        EXPECT_EQ(d.ValidatedDir(dir), expected) << dir;
    }
}

TEST_F(DirectoryFormTest, ShowingStartsAtTheFolderOrAtTheCurrentOneWhenItWasRemoved) {
    // The start folder keeps its trailing separator in the edit box, while the tree reports it
    // without one.
    const std::string existing = Folder("here") + "/";
    auto d = Make(existing);
    EXPECT_EQ(d->EditDir->text().toStdString(), existing);
    EXPECT_EQ(d->ListBoxDirectory->Directory(), Folder("here"));
    EXPECT_TRUE(d->ButtonOk->isEnabled());
    EXPECT_FALSE(d->ButtonSelNetWork->isVisible());
    EXPECT_EQ(d->focusWidget(), d->EditDir);

    const std::string removed = Folder("gone");
    // The folder is created and then removed, so it surely existed once; the form then falls back
    // to the current folder, with no trailing separator this time.
    std::filesystem::remove(removed);
    auto again = Make(removed);
    EXPECT_EQ(again->Directory, kv::CurrentFolder());
    EXPECT_EQ(again->EditDir->text().toStdString(), kv::CurrentFolder());
    EXPECT_EQ(again->ListBoxDirectory->Directory(), kv::CurrentFolder());
    EXPECT_TRUE(again->ButtonOk->isEnabled());
}

// A folder with only read and execute rights for its owner is still accepted: no box appears, and
// Directory gains a trailing separator.
TEST_F(DirectoryFormTest, AReadOnlyFolderCountsAsExisting) {
    const std::string locked = Folder("locked");
    std::filesystem::permissions(
        locked, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    auto d = Make(locked);
    EXPECT_TRUE(d->ButtonOk->isEnabled());
    QTest::mouseClick(d->ButtonOk, Qt::LeftButton);
    EXPECT_TRUE(Boxes.empty());
    EXPECT_EQ(d->Directory, locked + "/");
    // Full owner rights come back before TearDown removes the test folder.
    std::filesystem::permissions(locked, std::filesystem::perms::owner_all);
}

TEST_F(DirectoryFormTest, OkOnAMissingFolderCreatesItWithItsParents) {
    auto d = Make(Folder("start"));
    // create = false gives the path of a chain a/b/c that does not exist yet.
    const std::string missing = Folder("a/b/c", false);
    d->EditDir->setText(QString::fromStdString(missing));

    // Answering No to the create question keeps the dialog open and creates nothing, not even the
    // first level "a".
    Answers = {kv::IDNO};
    QTest::mouseClick(d->ButtonOk, Qt::LeftButton);
    EXPECT_EQ(Boxes, std::vector<std::string>({"Directory does not exist|The directory " + missing +
                                               " does not exist.\nDo you want to create it?|36"}));
    EXPECT_TRUE(d->isVisible());
    EXPECT_FALSE(std::filesystem::exists(Dir / "a"));

    // Answering Yes creates the whole chain in one go, accepts the dialog and stores the path with
    // a trailing separator.
    Answers = {kv::IDYES};
    QTest::mouseClick(d->ButtonOk, Qt::LeftButton);
    EXPECT_TRUE(std::filesystem::is_directory(missing));
    EXPECT_EQ(d->result(), QDialog::Accepted);
    EXPECT_EQ(d->Directory, missing + "/");
}

TEST_F(DirectoryFormTest, AFolderThatCannotBeCreatedLeavesTheDialogWhereItWas) {
    auto d = Make(Folder("start"), kv::lgFrench);
    // A path below a plain file cannot be created, so the second box appends the system error text
    // to the French message, and the tree stays at the start folder.
    const std::string blocked = File("plain.txt") + "/sub";
    d->EditDir->setText(QString::fromStdString(blocked));
    Answers = {kv::IDYES};
    QTest::mouseClick(d->ButtonOk, Qt::LeftButton);
    EXPECT_EQ(Boxes, std::vector<std::string>(
                         {"Répertoire non existant|Le répertoire " + blocked +
                              " n'existe pas.\nDésirez-vous le créer?|36",
                          "Erreur|Incapable de créer le répertoire.\nNot a directory|16"}));
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(d->ListBoxDirectory->Directory(), Folder("start"));
}

TEST_F(DirectoryFormTest, ADriveThatCannotBeReadKeepsThePreviousDrive) {
    const std::string broken = Folder("broken-drive");
    const std::string good = Folder("good-drive");
    auto d = Make(Folder("start"));
    // OpenDrive is injected: it returns EIO for the broken root and 0 for every other root, so no
    // real device is needed.
    d->OpenDrive = [&](const std::string& root) { return root == broken ? EIO : 0; };
    d->ComboBoxDrive->AddDrive(broken);
    d->ComboBoxDrive->AddDrive(good);
    const std::string previous = d->ComboBoxDrive->Drive();
    Activate(d.get());
    d->ComboBoxDrive->setFocus();
    // setCurrentIndex alone does not emit activated, which Qt emits only for user choices, so the
    // helper emits it by hand to take the user's path.
    auto choose = [&](const std::string& drive) {
        const int index = d->ComboBoxDrive->findData(QString::fromStdString(drive));
        d->ComboBoxDrive->setCurrentIndex(index);
        emit d->ComboBoxDrive->activated(index);
    };

    choose(broken);
    // The read error shows as a box with an empty caption and the system text for EIO; the combo
    // then goes back to the previous drive.
    EXPECT_EQ(Boxes, std::vector<std::string>({"|Input/output error|0"}));
    EXPECT_EQ(d->ComboBoxDrive->Drive(), previous);
    EXPECT_EQ(d->ListBoxDirectory->Directory(), Folder("start"));
    // The edit text is the previous drive with a separator added, except for the root.
    EXPECT_EQ(d->EditDir->text().toStdString(), previous == "/" ? "/" : previous + "/");

    choose(good);
    // The good drive adds no box, and the combo, the tree and the edit text all follow it.
    EXPECT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(d->ComboBoxDrive->Drive(), good);
    EXPECT_EQ(d->ListBoxDirectory->Directory(), good);
    EXPECT_EQ(d->ListBoxDirectory->Drive(), good);
    EXPECT_EQ(d->EditDir->text().toStdString(), good + "/");
}

TEST_F(DirectoryFormTest, TypingAnExistingFolderMovesTheTreeAndAMissingOneDoesNot) {
    const std::string target = Folder("typed/sub");
    auto d = Make(Folder("start"));
    Activate(d.get());
    d->EditDir->setFocus();
    d->EditDir->clear();
    // keyClicks types one character at a time; the tree moves whenever the text so far names an
    // existing folder.
    QTest::keyClicks(d->EditDir, QString::fromStdString(target));
    EXPECT_EQ(d->ListBoxDirectory->Directory(), target);
    // After "zz" the text names no folder, so the tree and the drive combo stay on the last folder
    // that existed.
    QTest::keyClicks(d->EditDir, "zz");
    EXPECT_EQ(d->ListBoxDirectory->Directory(), target);
    EXPECT_EQ(d->ComboBoxDrive->Drive(), d->ComboBoxDrive->DriveOf(target));

    // Text set by the program does not move the tree.
    d->ButtonOk->setFocus();
    d->EditDir->setText(QString::fromStdString(Folder("start")));
    EXPECT_EQ(d->ListBoxDirectory->Directory(), target);
}

// The first showing in a process, before the tree has read any folder, already opens the way
// down to the folder and selects it in sight.
TEST_F(DirectoryFormTest, TheFirstShowingOpensTheTreeAtTheFolder) {
    const std::string deep = Folder("one/two/three");
    const std::filesystem::path before = std::filesystem::current_path();
    // The current folder is changed only around Make, because an empty Directory makes show() use
    // it; it is restored at once so later tests and TearDown see the old one.
    std::filesystem::current_path(deep);
    auto d = Make("");  // no folder yet: the current one
    std::filesystem::current_path(before);
    QTreeView* tree = d->ListBoxDirectory;
    const QModelIndex current = tree->currentIndex();
    ASSERT_TRUE(current.isValid());
    EXPECT_EQ(d->ListBoxDirectory->PathAt(current), deep);
    // Every ancestor of the current row, up to the tree's root index, must be expanded.
    for (QModelIndex above = current.parent(); above.isValid() && above != tree->rootIndex();
         above = above.parent()) {
        EXPECT_TRUE(tree->isExpanded(above)) << d->ListBoxDirectory->PathAt(above);
    }
    // QTRY_VERIFY retries until a timeout, since scrolling the row into view can happen only after
    // later events are processed.
    QTRY_VERIFY(tree->viewport()->rect().contains(tree->visualRect(current)));
}

TEST_F(DirectoryFormTest, ClickingAFolderInTheTreeChoosesIt) {
    const std::string child = Folder("parent/child");
    auto d = Make(Folder("parent"));
    auto* model = static_cast<QFileSystemModel*>(d->ListBoxDirectory->model());
    const QModelIndex index = model->index(QString::fromStdString(child));
    // QFileSystemModel loads folders in the background, so the test waits until the child row has
    // a visual rect before clicking its centre.
    QTRY_VERIFY(!d->ListBoxDirectory->visualRect(index).isEmpty());
    QTest::mouseClick(d->ListBoxDirectory->viewport(), Qt::LeftButton, {},
                      d->ListBoxDirectory->visualRect(index).center());
    // A click sets the tree and the edit text without a trailing separator; OK adds it to
    // Directory.
    EXPECT_EQ(d->ListBoxDirectory->Directory(), child);
    EXPECT_EQ(d->EditDir->text().toStdString(), child);
    EXPECT_TRUE(d->ButtonOk->isEnabled());
    QTest::mouseClick(d->ButtonOk, Qt::LeftButton);
    EXPECT_EQ(d->Directory, child + "/");
}

TEST_F(DirectoryFormTest, TheFileListShowsTheFolderFilesThroughTheMask) {
    File("files/FM.DBF");
    File("files/tv.dbf");
    File("files/notes.txt");
    // A folder whose name matches the mask must not be listed.
    Folder("files/sub.dbf");  // folders are not files
    struct Case {
        const char* Mask;
        QStringList Names;
    };
    // Matching ignores case: "*.DBF" lists both FM.DBF and tv.dbf, and a mask with no match gives
    // an empty list.
    const Case cases[] = {
        {"*.DBF", {"FM.DBF", "tv.dbf"}}, {"*.*", {"FM.DBF", "notes.txt", "tv.dbf"}}, {"*.exe", {}}};
    for (const Case& c : cases) {
        auto d = std::make_unique<TDirectoryForm>(nullptr, kv::lgEnglish);
        // The mask is set before Directory and show(), so the first listing already uses it.
        d->ListBoxFile->SetMask(c.Mask);
        d->Directory = Folder("files");
        d->show();
        auto names = [&] {
            // The names are sorted because the listing order is not what is under test.
            QStringList shown = d->ListBoxFile->FileNames();
            shown.sort();
            return shown;
        };
        // QTRY_COMPARE waits for the background listing to fill in.
        QTRY_COMPARE(names(), c.Names);
    }
}

TEST_F(DirectoryFormTest, NetworkServersOpensTheFolderBrowserOnTheTreeFolder) {
    const std::string start = Folder("start");
    const std::string share = Folder("share");
    auto d = std::make_unique<TDirectoryForm>(nullptr, kv::lgEnglish);
    d->setWindowTitle("Pick it");
    d->NetworkStatusText = "Looking for servers";
    // The network button is shown only after SetShowNetworkServers(true); by default it stays
    // hidden.
    d->SetShowNetworkServers(true);
    d->Directory = start;
    d->show();
    EXPECT_TRUE(d->ButtonSelNetWork->isVisible());
    EXPECT_EQ(d->ButtonSelNetWork->toolTip(), "When there is no Disk Drive Mapped to the Server");
    Modal = [&](QDialog& box) {
        auto& browser = dynamic_cast<QFileDialog&>(box);
        EXPECT_EQ(browser.windowTitle(), "Pick it");
        // The browser opens with the tree's folder selected and takes the form's title and
        // NetworkStatusText, the latter in a label named StatusText.
        EXPECT_EQ(browser.selectedFiles(), QStringList({QString::fromStdString(start)}));
        auto* status = browser.findChild<QLabel*>("StatusText");
        EXPECT_TRUE(status != nullptr && status->text() == "Looking for servers");
        browser.selectFile(QString::fromStdString(share));
        // The cast reaches accept() through QDialog's public interface.
        static_cast<QDialog&>(browser).accept();
        return browser.result();
    };
    QTest::mouseClick(d->ButtonSelNetWork, Qt::LeftButton);
    // The browser's choice goes to both the edit box and the tree, and OK stays enabled.
    EXPECT_EQ(d->EditDir->text().toStdString(), share);
    EXPECT_EQ(d->ListBoxDirectory->Directory(), share);
    EXPECT_TRUE(d->ButtonOk->isEnabled());
}

TEST_F(DirectoryFormTest, FrenchCaptions) {
    auto d = Make(Folder("start"), kv::lgFrench);
    EXPECT_EQ(d->windowTitle(), "Choisir le répertoire cible");
    EXPECT_EQ(d->LabelDrive->text(), "Disques :");
    EXPECT_EQ(d->LabelDirectory->text(), "Répertoires :");
    EXPECT_EQ(d->LabelFileMask->text(), "Fichiers :");
    EXPECT_EQ(d->LabelSelected->text(), "Répertoire sélectionné :");
    EXPECT_EQ(d->ButtonSelNetWork->text(), "Serveurs réseau");
    EXPECT_EQ(d->ButtonSelNetWork->toolTip(), "Quand il n'y a aucun disque associé au serveur");
    EXPECT_EQ(d->ButtonCancel->text(), "Annuler");
    // A fresh form uses the mask "*.exe" in its file list.
    EXPECT_EQ(d->ListBoxFile->Mask(), "*.exe");
    // Switching language rewrites the captions; the size is fixed at 425 by 314.
    d->SetLanguage(kv::lgEnglish);
    EXPECT_EQ(d->windowTitle(), "Choose Target Directory");
    EXPECT_EQ(d->LabelSelected->text(), "Selected Directory :");
    EXPECT_EQ(d->width(), 425);
    EXPECT_EQ(d->height(), 314);
}

// --- the folder browser -----------------------------------------------------------------------

class SelectFolderTest : public kvtest::DialogTest {};

TEST_F(SelectFolderTest, DisplayOptionsByKind) {
    struct Case {
        int Kind;
        bool DontGoBelowDomain;
        int Flags;
    };
    // The same kind can give different flags: 4 gives 0x05 alone and 0x07 with DontGoBelowDomain,
    // and 7 with it gives 0x06.
    const Case cases[] = {{1, false, 0x1004}, {2, false, 0x2004}, {3, false, 0x0C},
                          {4, false, 0x05},   {0, false, 0x04},   {7, true, 0x06},
                          {4, true, 0x07}};
    TSelectFolder browser(nullptr);
    EXPECT_EQ(browser.BrowseKind, 4);
    EXPECT_EQ(browser.Title, "Select a Folder:");
    for (const Case& c : cases) {
        browser.BrowseKind = static_cast<unsigned char>(c.Kind);
        browser.DontGoBelowDomain = c.DontGoBelowDomain;
        EXPECT_EQ(browser.DisplayOptions(), c.Flags) << c.Kind;
    }
}

TEST_F(SelectFolderTest, CleanUpDefaultFolder) {
    const std::pair<std::string, std::string> cases[] = {
        {"/srv/data/", "/srv/data"}, {"/srv/data", "/srv/data"}, {"/", "/"}, {"", "/"}};
    for (const auto& [folder, expected] : cases) {
        TSelectFolder browser(nullptr);
        browser.DefaultFolder = folder;
        browser.CleanUpDefaultFolder();
        EXPECT_EQ(browser.DefaultFolder, expected) << folder;
    }
}

TEST_F(SelectFolderTest, OpensOnTheDefaultFolderAndReturnsTheChoice) {
    const std::string start = Folder("start");
    const std::string chosen = Folder("chosen");
    TSelectFolder browser(nullptr);
    browser.DefaultFolder = start + "/";
    Modal = [&](QDialog& box) {
        auto& dialog = dynamic_cast<QFileDialog&>(box);
        // DefaultFolder has already lost its trailing separator when the dialog opens in Directory
        // mode.
        EXPECT_EQ(dialog.selectedFiles(), QStringList({QString::fromStdString(start)}));
        EXPECT_EQ(dialog.fileMode(), QFileDialog::Directory);
        dialog.selectFile(QString::fromStdString(chosen));
        static_cast<QDialog&>(dialog).accept();
        return dialog.result();
    };
    // Accepting returns 1 and fills SelectedPath and DisplayName, the last component of the path.
    EXPECT_EQ(browser.ShowModal(), 1);
    EXPECT_EQ(browser.SelectedPath, chosen);
    EXPECT_EQ(browser.DisplayName, "chosen");

    Modal = [](QDialog& box) {
        box.reject();
        return box.result();
    };
    // Rejecting returns 2 and clears SelectedPath.
    EXPECT_EQ(browser.ShowModal(), 2);
    EXPECT_EQ(browser.SelectedPath, "");
}

// --- the change-path dialog -------------------------------------------------------------------

class ChangePathFormTest : public kvtest::DialogTest {};

TEST_F(ChangePathFormTest, RefusesMissingFoldersAndFoldersWithoutTables) {
    const std::string missing = Folder("missing", false);
    const std::string empty = Folder("empty");
    // The folder holds a file, but no .dbf file, so it is refused as having no tables.
    File("empty/readme.txt");
    struct Case {
        kv::TLanguage Language;
        std::string Path;
        std::string Box;
    };
    const Case cases[] = {
        {kv::lgEnglish, missing, "Velmora|Directory " + missing + " does not exist|0"},
        {kv::lgFrench, missing, "Velmora|Le répertoire " + missing + " n'existe pas|0"},
        {kv::lgEnglish, empty,
         "Velmora|Directory " + empty + " does not contains any *.dbf files.|0"},
        {kv::lgFrench, empty,
         "Velmora|Le répertoire " + empty + " ne contient aucun fichier dbf.|0"},
    };
    for (const Case& c : cases) {
        Boxes.clear();
        TChangePathForm d(nullptr, c.Language);
        d.show();
        d.ComboBoxPath->setEditText(QString::fromStdString(c.Path));
        QTest::mouseClick(d.ButtonOk, Qt::LeftButton);
        // Each refusal shows one box captioned with the application name set in SetUp, and the
        // dialog stays open.
        EXPECT_EQ(Boxes, std::vector<std::string>({c.Box}));
        EXPECT_TRUE(d.isVisible());
    }
}

TEST_F(ChangePathFormTest, ReturnsAFolderWithTablesWithoutTrailingSeparators) {
    const std::string tables = Folder("tables");
    File("tables/FMSTAT.DBF");
    TChangePathForm d(nullptr, kv::lgEnglish);
    d.show();
    // Both trailing separators are stripped from the text on OK, and the upper-case .DBF file
    // counts as a table.
    d.ComboBoxPath->setEditText(QString::fromStdString(tables + "//"));
    QTest::mouseClick(d.ButtonOk, Qt::LeftButton);
    EXPECT_TRUE(Boxes.empty());
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(d.ComboBoxPath->currentText().toStdString(), tables);
}

TEST_F(ChangePathFormTest, BrowseAsksAgainUntilTheFolderHoldsTables) {
    const std::string empty = Folder("empty");
    const std::string tables = Folder("tables");
    File("tables/tv.dbf");
    TChangePathForm d(nullptr, kv::lgEnglish);
    d.ComboBoxPath->setEditText(QString::fromStdString(empty));
    d.show();
    std::vector<std::string> answers = {empty, tables};
    std::size_t shown = 0;
    Modal = [&](QDialog& box) {
        auto& directory = dynamic_cast<TDirectoryForm&>(box);
        // The chooser opened by Browse lists "*.DBF" and, on its first showing, starts at the
        // combo's text.
        EXPECT_EQ(directory.ListBoxFile->Mask(), "*.DBF");
        if (shown == 0) {
            EXPECT_EQ(directory.Directory, empty);
        }
        // answers.at throws if the chooser is shown more than twice.
        directory.Directory = answers.at(shown++);
        // The form is shown before the click so that its OK handler runs on a visible dialog.
        directory.show();
        QTest::mouseClick(directory.ButtonOk, Qt::LeftButton);
        return directory.result();
    };
    QTest::mouseClick(d.ButtonBrowse, Qt::LeftButton);
    EXPECT_EQ(shown, 2u);
    // The empty folder comes back from the chooser with a trailing separator, which appears in the
    // box; the chooser then opens again.
    EXPECT_EQ(Boxes, std::vector<std::string>({"Velmora|Directory " + empty +
                                               "/ does not contains any *.dbf files.|0"}));
    // A folder chosen by browsing keeps its trailing separator, unlike one confirmed with OK.
    EXPECT_EQ(d.ComboBoxPath->currentText().toStdString(), tables + "/");

    // Cancelling the chooser leaves the path as it was.
    Modal = [&](QDialog& box) {
        box.reject();
        return box.result();
    };
    QTest::mouseClick(d.ButtonBrowse, Qt::LeftButton);
    EXPECT_EQ(d.ComboBoxPath->currentText().toStdString(), tables + "/");
}

TEST_F(ChangePathFormTest, SwitchingLanguageKeepsThePath) {
    TChangePathForm d(nullptr, kv::lgEnglish);
    EXPECT_EQ(d.windowTitle(), "Change directory :");
    EXPECT_EQ(d.LabelPath->text(), "Path : ");
    EXPECT_EQ(d.ButtonBrowse->text(), "Browse");
    d.ComboBoxPath->setEditText("/srv/extract");
    // The text typed in the path combo survives the language switch; the size is fixed at 432 by
    // 84.
    d.SetLanguage(kv::lgFrench);
    EXPECT_EQ(d.windowTitle(), "Changer le répertoire :");
    EXPECT_EQ(d.LabelPath->text(), "Chemin :");
    EXPECT_EQ(d.ButtonBrowse->text(), "Parcourir");
    EXPECT_EQ(d.ButtonCancel->text(), "Annuler");
    EXPECT_EQ(d.ComboBoxPath->currentText(), "/srv/extract");
    EXPECT_EQ(d.width(), 432);
    EXPECT_EQ(d.height(), 84);
}

}  // namespace
