/*
 * Tests the move-files action, urMoveFiles, which installs the files of the run's temporary folder
 * into the database folder. New stages a file in the temporary folder, Old places one in the
 * database folder, and Install runs the action and returns its failure text. Most failure tests
 * compare a Snapshot of the database folder before and after, to show the folder is back exactly
 * as it was. The view answers the retry questions from its scripted Answers, and Probe overrides
 * the file-system checks for the disk-space test.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include "common/Diskdirectoryutil.h"
#include "common/Showmsg.h"
#include "support/ActionFixture.h"
#include "xbase/Tndxfile.h"

namespace {

using namespace kvtest;

class InstallTest : public ActionTest {
  protected:
    void SetUp() override {
        ActionTest::SetUp();
        fs::create_directories(Run->TempDir());
        Db = Options.DatabaseDir;
    }
    std::string Install() {
        return FailureOf([&] { Run->RunAction(kv::urMoveFiles); });
    }
    void New(const std::string& name, const std::string& content) {
        WriteFile(Run->TempDir() + name, content);
    }
    void Old(const std::string& name, const std::string& content) { WriteFile(Db + name, content); }
    // Leaves out the .velmora entry and sorts, so that only installed files are compared, in a
    // fixed order.
    std::vector<std::string> Names(const std::string& folder) const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) {
            if (entry.path().filename() != ".velmora") {
                names.push_back(entry.path().filename().string());
            }
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string Db;
};

TEST_F(InstallTest, NewFilesJoinAndReplaceWithoutBackupsLeft) {
    Old("AMSTATIO.DBF", Table({"old am"}));
    Old("KEEP.DBF", Table({"untouched"}));
    New("AMSTATIO.DBF", Table({"new am"}));
    New("FMSTATIO.DBF", Table({"new fm"}));
    New("README.TXT", "new readme");
    // This new file has no old counterpart, so it keeps its own 0640 mode.
    fs::permissions(Run->TempDir() + "FMSTATIO.DBF", fs::perms(0640));
    EXPECT_EQ(Install(), "");
    EXPECT_EQ(Names(Db),
              std::vector<std::string>({"AMSTATIO.DBF", "FMSTATIO.DBF", "KEEP.DBF", "README.TXT"}));
    EXPECT_EQ(ReadFile(Db + "AMSTATIO.DBF"), Table({"new am"}));
    EXPECT_EQ(ReadFile(Db + "KEEP.DBF"), Table({"untouched"}));
    EXPECT_EQ(fs::status(Db + "FMSTATIO.DBF").permissions(), fs::perms(0640));
    EXPECT_TRUE(Names(Run->TempDir()).empty());
    // One message per moved file, in name order; KEEP.DBF has no new copy and is not named.
    EXPECT_EQ(View.Only("message"),
              std::vector<std::string>({"message Please Wait...Now Moving: AMSTATIO.DBF",
                                        "message Please Wait...Now Moving: FMSTATIO.DBF",
                                        "message Please Wait...Now Moving: README.TXT"}));
    EXPECT_EQ(View.Events.back(), "end 5 check");
    EXPECT_TRUE(View.Questions.empty());
}

TEST_F(InstallTest, ANameInAnotherLetterCaseReplacesTheExistingFile) {
    // The existing lowercase name is kept and no second file appears.
    Old("fmstatio.dbf", Table({"old"}));
    New("FMSTATIO.DBF", Table({"new"}));
    EXPECT_EQ(Install(), "");
    EXPECT_EQ(Names(Db), std::vector<std::string>({"fmstatio.dbf"}));
    EXPECT_EQ(ReadFile(Db + "fmstatio.dbf"), Table({"new"}));
}

TEST_F(InstallTest, AFileThatCannotBeReplacedUndoesEverything) {
    Old("AMSTATIO.DBF", Table({"old am"}));
    Old("ZZREAD.TXT", "old read-only");
    // The ZZ name sorts last, so the earlier files are already in place when this one fails and
    // must be undone.
    fs::permissions(Db + "ZZREAD.TXT", fs::perms(0444));
    New("AMSTATIO.DBF", Table({"new am"}));
    New("BRAND.NEW", "added");
    New("ZZREAD.TXT", "new read-only");
    const auto before = Snapshot(Database);
    // Retry asks the same question again, and Cancel then undoes the whole install.
    View.Answers = {kv::IDRETRY, kv::IDCANCEL};
    EXPECT_EQ(Install(), "Unable to transfer files to " + Db + "\nUnable to update " + Db +
                             "ZZREAD.TXT\nThe file is read-only.");
    EXPECT_EQ(Snapshot(Database), before);  // exactly as it was, bits included
    const std::string question =
        "Unable to update|Unable to update " + Db +
        "ZZREAD.TXT.\nFile may be busy. Please, close all your applications that may use this "
        "file and try again.|" +
        std::to_string(kv::MB_RETRYCANCEL | kv::MB_ICONWARNING);
    EXPECT_EQ(View.Questions, std::vector<std::string>({question, question}));
    EXPECT_EQ(View.Events.back(), "end 5 cross");
}

TEST_F(InstallTest, ABusyFileIsAskedAboutAndTheSafeAnswerUndoes) {
    Old("AMSTATIO.DBF", Table({"old am"}));
    Old("FMSTATIO.DBF", Table({"old fm"}));
    New("AMSTATIO.DBF", Table({"new am"}));
    New("FMSTATIO.DBF", Table({"new fm"}));
    const auto before = Snapshot(Database);
    // The child holds FMSTATIO.DBF open until the parent writes to the release pipe. The ready
    // pipe makes the install wait until the open has been attempted.
    int ready[2], release[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        const int fd = ::open((Db + "FMSTATIO.DBF").c_str(), O_RDONLY);
        char byte = fd >= 0 ? 1 : 0;
        (void)!::write(ready[1], &byte, 1);
        (void)!::read(release[0], &byte, 1);
        ::_exit(0);
    }
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    Options.Language = kv::lgFrench;
    const std::string message = Install();  // no answer scripted: the view answers Cancel
    (void)!::write(release[1], &byte, 1);
    ::waitpid(child, nullptr, 0);
    EXPECT_EQ(message, "Incapable de transférer les fichiers vers " + Db +
                           "\nIncapable de mettre à jour " + Db +
                           "FMSTATIO.DBF\nUn autre programme a ouvert le fichier.");
    // Cancel came on the first question, so there is no second one.
    ASSERT_EQ(View.Questions.size(), 1u);
    // rfind at position 0 checks only that the question starts with this text.
    EXPECT_EQ(
        View.Questions[0].rfind("Incapable de mettre à jour.|Incapable de mettre à jour " + Db +
                                    "FMSTATIO.DBF.\nLe fichier n'est peut-être pas libre.",
                                0),
        0u);
    EXPECT_EQ(Snapshot(Database), before);
}

TEST_F(InstallTest, AFileThatCannotBeCopiedIntoPlaceUndoesToo) {
    Old("AMSTATIO.DBF", Table({"old am"}));
    // The new file cannot be put in place over a folder, so the action reports EEXIST.
    fs::create_directories(Db + "ZZFOLDER.DBF");  // a folder where the new file must go
    New("AMSTATIO.DBF", Table({"new am"}));
    New("ZZFOLDER.DBF", Table({"new"}));
    const auto before = Snapshot(Database);
    EXPECT_EQ(Install(), "Unable to transfer files to " + Db + "\nUnable to update " + Db +
                             "ZZFOLDER.DBF\nCannot put " + Db +
                             "ZZFOLDER.DBF in place: " + kv::SystemErrorText(EEXIST));
    EXPECT_EQ(Snapshot(Database), before);
}

// An index of an installed table that this run did not build is older than its table and goes,
// whichever index kinds are switched on; indexes of other tables stay.
TEST_F(InstallTest, IndexesNotBuiltByTheRunAreDeletedForTheInstalledTablesOnly) {
    // Installed tables are FMSTATIO and TV. An index goes when its name is the table's first seven
    // letters plus one digit, in any case (FMSTATI1, fmstati2, TV1), or the table name with .MDX.
    // FMSTAT1, TV12, TVSTATI1 and AMSTATIO.MDX stay.
    const std::vector<std::string> old = {"FMSTATI1.NDX", "fmstati2.ndx", "FMSTAT1.NDX",
                                          "TVSTATI1.NDX", "TV1.NDX",      "TV12.NDX",
                                          "FMSTATIO.MDX", "TV.MDX",       "AMSTATIO.MDX"};
    struct Case {
        bool ndx, mdx, buildNdx;
        std::vector<std::string> left;
    };
    const std::vector<std::string> others = {"AMSTATIO.MDX", "FMSTAT1.NDX", "TV12.NDX",
                                             "TVSTATI1.NDX"};
    std::vector<std::string> withBuilt = others;
    withBuilt.push_back("FMSTATI1.NDX");
    // The ndx and mdx switches change nothing. Only an index built in this run, FMSTATI1.NDX,
    // survives alongside the others.
    const Case cases[] = {{true, true, false, others},
                          {false, true, false, others},
                          {true, false, false, others},
                          {true, true, true, withBuilt}};
    for (const Case& c : cases) {
        fs::remove_all(Database);
        fs::create_directories(Database);
        for (const std::string& name : old) {
            Old(name, "index");
        }
        New("FMSTATIO.DBF", Table({"fm", "fm2"}));
        New("TV.DBF", Table({"tv"}));
        if (c.buildNdx) {
            auto table = kv::TDbfFile::Open(Run->TempDir() + "FMSTATIO.DBF", false, true);
            // Built on NAME; the check on its expression below tells it apart from the old file
            // whose content is "index".
            kv::TNdxFile::Create(*table, "NAME", false, Run->TempDir() + "FMSTATI1.NDX");
        }
        Options.CreateNdx = c.ndx;
        Options.CreateMdx = c.mdx;
        EXPECT_EQ(Install(), "");
        std::vector<std::string> left;
        for (const std::string& name : Names(Db)) {
            if (!name.ends_with(".DBF")) {
                left.push_back(name);
            }
        }
        std::vector<std::string> expected = c.left;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(left, expected) << c.ndx << c.mdx << c.buildNdx;
        EXPECT_TRUE(WorkingFilesLeft(Database).empty());
        if (c.buildNdx) {
            EXPECT_EQ(kv::TNdxFile(Db + "FMSTATI1.NDX").Expression(), "NAME");
        }
    }
}

// The new files need room on the database folder's file system when they must be copied there
// (another file system than the temporary folder's): too little fails before anything changes,
// with the sizes.
TEST_F(InstallTest, TooLittleRoomForTheCopiesFailsBeforeAnythingChanges) {
    Old("AMSTATIO.DBF", Table({"old am"}));
    const std::string table = Table(std::vector<std::string>(100, "new am"));
    New("AMSTATIO.DBF", table);
    New("README.TXT", "1234");
    const auto before = Snapshot(Database);
    // Reporting different file systems forces copies, which then need room.
    Probe->Same = [](const std::string&, const std::string&) { return false; };
    Probe->Free = [](const std::string&) { return 1000LL; };
    // For example, the table's size plus 4 bytes for README.TXT; the old AMSTATIO.DBF is not
    // counted as freed.
    EXPECT_EQ(Install(), "Unable to transfer files to " + Db +
                             "\nNot enough disk space to install the update in " + Db +
                             ": the new files need " + std::to_string(table.size() + 4) +
                             " bytes, 1000 bytes are available.");
    EXPECT_EQ(Snapshot(Database), before);
    EXPECT_TRUE(WorkingFilesLeft(Database).empty());
    // With the room, the copies are made (and synced) and installed.
    Probe->Free = nullptr;
    EXPECT_EQ(Install(), "");
    EXPECT_EQ(ReadFile(Db + "AMSTATIO.DBF"), table);
    EXPECT_EQ(ReadFile(Db + "README.TXT"), "1234");
}

// An installed file takes the mode and the group of the file it replaces.
TEST_F(InstallTest, AReplacedFileLeavesItsModeAndGroupToTheNewOne) {
    Old("AMSTATIO.DBF", Table({"old am"}));
    fs::permissions(Db + "AMSTATIO.DBF", fs::perms(0664));
    // A uid of -1 keeps the owner and changes only the group; without the right to do so, the test
    // is skipped.
    if (::chown((Db + "AMSTATIO.DBF").c_str(), static_cast<uid_t>(-1), 4) != 0) {
        GTEST_SKIP() << "this user cannot give a file the group 4";
    }
    New("AMSTATIO.DBF", Table({"new am"}));
    // The new file is 0600, yet the installed one must end up 0664 like the file it replaces.
    fs::permissions(Run->TempDir() + "AMSTATIO.DBF", fs::perms(0600));
    EXPECT_EQ(Install(), "");
    struct stat info {};
    ASSERT_EQ(::stat((Db + "AMSTATIO.DBF").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0664u);
    EXPECT_EQ(info.st_gid, 4u);
    EXPECT_EQ(ReadFile(Db + "AMSTATIO.DBF"), Table({"new am"}));
}

}  // namespace
