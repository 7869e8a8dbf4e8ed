/*
 * Tests the preparation step (kv::urPrepareSystem), which runs before any download. It covers the
 * folder and helper-file checks, free space per drive, write permission, read-only and busy files,
 * and how the temporary folder is chosen and created. Check runs that step and returns the failure
 * text, or "" when it passes. Most cases drive the fixture's fake probe through its Same, Free,
 * DriveOf, Busy and Make callbacks and read its Pauses count. Other tests use a real
 * kv::TSystemProbe or forked child processes. A passing check leaves the run's temporary folder
 * made, so tests remove it before checking again.
 */
#include <errno.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>

#include "common/Filelayer.h"
#include "support/ActionFixture.h"

namespace {

using namespace kvtest;

class SystemCheckTest : public ActionTest {
  protected:
    // FailureOf returns the failure the action raised, or "" when it raised none.
    std::string Check() {
        return FailureOf([&] { Run->RunAction(kv::urPrepareSystem); });
    }
};

TEST_F(SystemCheckTest, FolderAndHelperFileChecksComeInOrder) {
    struct Case {
        std::string folder;
        bool ndx, mdx;
        std::vector<const char*> missingHelpers;
        kv::TLanguage language;
        std::string message;  // "" when the check passes
    };
    // Kept so the helper-file cases can point at the fixture's real database folder.
    const std::string db = Options.DatabaseDir;
    // A case's message comes from the first check that fails. A refused path (in either case of
    // letters), an empty folder and a missing folder are caught before any helper file.
    // listndx.bat is checked before indexit.exe, although the message spells it 'listNdx.bat'. A
    // helper of a disabled index kind is not required.
    const Case cases[] = {
        {"k:/apps/bcst/zelb/data/",
         true,
         true,
         {},
         kv::lgEnglish,
         "You cannot update data on k:/apps/bcst/zelb/data/\nPlease select another directory."},
        {"K:/APPS/BCST/ZELB/DATA/",
         true,
         true,
         {},
         kv::lgFrench,
         "Vous ne pouvez mettre à jour le répertoire K:/APPS/BCST/ZELB/DATA/\nVeuillez "
         "sélectionner un autre répertoire."},
        {"", true, true, {}, kv::lgEnglish, "Please select a broadcasting folder."},
        {"/no/such/folder/", true, true, {}, kv::lgEnglish, "/no/such/folder/ does not exist."},
        {"/no/such/folder/", true, true, {}, kv::lgFrench, "/no/such/folder/ n'existe pas"},
        {db,
         true,
         true,
         {"listndx.bat", "indexit.exe"},
         kv::lgEnglish,
         "File 'listNdx.bat' must be present in order to create NDX files"},
        {db,
         true,
         true,
         {"indexit.exe"},
         kv::lgFrench,
         "Fichier 'indexit.exe' doit être présent afin de pouvoir créer les fichiers NDX."},
        {db,
         true,
         true,
         {"listmdx.dat"},
         kv::lgEnglish,
         "File 'listMdx.dat' must be present in order to create MDX files"},
        {db, false, true, {"listndx.bat", "indexit.exe"}, kv::lgEnglish, ""},
        {db, false, false, {"listndx.bat", "indexit.exe", "listmdx.dat"}, kv::lgEnglish, ""},
    };
    for (const Case& c : cases) {
        // Each case starts with all three helpers present and then removes its own, so one case's
        // removals do not carry over.
        for (const char* helper : {"listndx.bat", "indexit.exe", "listmdx.dat"}) {
            WriteFile(Program / helper, "helper");
        }
        for (const char* helper : c.missingHelpers) {
            fs::remove(Program / helper);
        }
        Options.DatabaseDir = c.folder;
        Options.CreateNdx = c.ndx;
        Options.CreateMdx = c.mdx;
        Options.Language = c.language;
        EXPECT_EQ(Check(), c.message) << c.folder;
        // Removing the folder a passing check made lets the next case start without it.
        fs::remove_all(Run->TempDir());
    }
}

TEST_F(SystemCheckTest, FreeSpaceIsTestedPerDrive) {
    const std::string temp = Run->TempDir();
    struct Case {
        bool sameDrive;
        long long tempFree, dbFree;
        std::string message;
    };
    // One meg here is 1,000,000 bytes. On one drive the two folders need 120,000,000 bytes
    // together; on separate drives each needs 60,000,000. For example, 119,999,999 on a shared
    // drive fails, while 60,000,000 on each of two drives passes. A free count of -1 on a shared
    // drive fails with the 60-meg message.
    const Case cases[] = {
        {true, 100'000'000, 100'000'000,
         "Not enough disk space. Must have at least 120 megs of available space on drive "
         "/tmpdrive"},
        {false, 100'000'000, 100'000'000, ""},
        {true, 120'000'000, 120'000'000, ""},
        {false, 60'000'000, 60'000'000, ""},  // exactly enough on each drive
        {true, 119'999'999, 119'999'999,
         "Not enough disk space. Must have at least 120 megs of available space on drive "
         "/tmpdrive"},
        {false, 59'999'999, 1'000'000'000,
         "Not enough disk space. Must have at least 60 megs of available space on drive /tmpdrive"},
        {false, 1'000'000'000, 59'999'999,
         "Not enough disk space. Must have at least 60 megs of available space on drive /dbdrive"},
        {true, -1, -1,
         "Not enough disk space. Must have at least 60 megs of available space on drive /tmpdrive"},
    };
    for (const Case& c : cases) {
        // Set anew for each case; Free tells the temporary folder from the database by comparing
        // with temp.
        Probe->Same = [&](const std::string&, const std::string&) { return c.sameDrive; };
        Probe->Free = [&](const std::string& path) { return path == temp ? c.tempFree : c.dbFree; };
        Probe->DriveOf = [&](const std::string& path) {
            return path == temp ? "/tmpdrive" : "/dbdrive";
        };
        EXPECT_EQ(Check(), c.message);
        fs::remove_all(temp);
    }
    // Same and Free are replaced for the French check; DriveOf still maps temp to /tmpdrive.
    Options.Language = kv::lgFrench;
    Probe->Same = [](const std::string&, const std::string&) { return true; };
    Probe->Free = [](const std::string&) { return 100'000'000LL; };
    EXPECT_EQ(Check(),
              "Pas assez d'espace sur le disque dur. Il doit y avoir au moins 120 megs d'espace "
              "disque libre sur le disque /tmpdrive");
}

TEST_F(SystemCheckTest, TheRealProbeNamesTheMountPoint) {
    kv::TSystemProbe probe;
    EXPECT_EQ(probe.Drive("/proc/self/status"), "/proc");
    // A path that does not exist gets the same answer as "/".
    EXPECT_EQ(probe.Drive("/no/such/path/below/root"), probe.Drive("/"));
    // Root/not-yet does not exist, yet it still counts as on the same drive as the database.
    EXPECT_TRUE(probe.SameDrive(Database.string(), (Root / "not-yet").string()));
    EXPECT_FALSE(probe.SameDrive(Database.string(), "/proc"));
    EXPECT_GT(probe.FreeBytes(Database.string()), 0);
}

// A folder the user may not write to fails the check, before any download, with the system's
// reason. The tests run as root, who may write anywhere: the check runs in a child process that
// has become an unprivileged user.
TEST_F(SystemCheckTest, AFolderTheUserCannotWriteToFailsTheCheck) {
    // Without root, the child could not switch to another user, so the test stops.
    ASSERT_EQ(::geteuid(), 0u) << "the test drops root's rights to show the failure";
    // Used for the real, effective and saved ids alike, so the child cannot take root's rights
    // back.
    const uid_t nobody = 65534;
    const std::pair<kv::TLanguage, std::string> cases[] = {
        {kv::lgEnglish, "You cannot update data on " + Options.DatabaseDir +
                            "\nNo file can be created in this directory: Permission denied"
                            "\nPlease select another directory."},
        {kv::lgFrench, "Vous ne pouvez mettre à jour le répertoire " + Options.DatabaseDir +
                           "\nAucun fichier ne peut être créé dans ce répertoire : Permission "
                           "denied\nVeuillez sélectionner un autre répertoire."},
    };
    // Others keep read and execute but lose write: the unprivileged child can enter the folder but
    // not create in it.
    fs::permissions(Database, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
    for (const auto& [language, expected] : cases) {
        Options.Language = language;
        int pipe[2];
        ASSERT_EQ(::pipe(pipe), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(pipe[0]);
            std::string message = "could not drop root's rights";
            // setgroups is called first, while still root, to drop supplementary groups. The gid
            // is changed before the uid, because once the uid is changed the process may no longer
            // change its gid.
            if (::setgroups(0, nullptr) == 0 && ::setresgid(nobody, nobody, nobody) == 0 &&
                ::setresuid(nobody, nobody, nobody) == 0) {
                message = Check();
            }
            (void)kv::WriteAll(pipe[1], message.data(), message.size());
            ::_exit(0);
        }
        ::close(pipe[1]);
        // The parent closed its write end, so read sees end of file once the child exits and its
        // copy closes.
        std::string message;
        char buffer[512];
        for (ssize_t got; (got = ::read(pipe[0], buffer, sizeof buffer)) > 0;) {
            message.append(buffer, static_cast<size_t>(got));
        }
        ::close(pipe[0]);
        int status = 0;
        // Reaps the child; its exit status is not checked, since the message carries the result.
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_EQ(message, expected);
    }
    // Nothing was made there, and root, who may write, passes and leaves no trace of the probe.
    EXPECT_TRUE(fs::is_empty(Database));
    EXPECT_EQ(Check(), "");
    // After root's passing check, the only entry left is .velmora: the write probe leaves no file
    // of its own.
    for (const auto& entry : fs::directory_iterator(Database)) {
        EXPECT_EQ(entry.path().filename(), ".velmora");
    }
}

TEST_F(SystemCheckTest, ReadOnlyAndBusyFilesAreFoundInTurns) {
    WriteFile(Database / "AMSTATIO.DBF", "a");
    WriteFile(Database / "FMSTATIO.DBF", "f");
    WriteFile(Database / "AMSTATI1.NDX", "n");
    WriteFile(Database / "CONTOURS.mdx", "m");
    // Removes the owner's write bit from the NDX index only, making it the read-only file.
    fs::permissions(Database / "AMSTATI1.NDX", fs::perms::owner_write, fs::perm_options::remove);
    // Only FMSTATIO.DBF counts as busy, whatever folder it is in.
    Probe->Busy = [](const std::string& file) { return file.ends_with("FMSTATIO.DBF"); };
    // Turn one takes AMSTATIO.DBF, then AMSTATI1.NDX: the read-only index comes before the busy
    // second table.
    EXPECT_EQ(Check(),
              "File 'AMSTATI1.NDX' is read-only.\nMake sure that none of your files from your "
              "broadcast database directory is read-only.");
    Options.CreateNdx = false;  // indexes of a kind not built are not probed
    EXPECT_EQ(Check(),
              "File 'FMSTATIO.DBF' is busy.\nPlease close all others applications and try again.");
    // With both index kinds off, the busy .mdx file is never probed, so the check passes.
    Options.CreateNdx = Options.CreateMdx = false;
    Probe->Busy = [](const std::string& file) { return file.ends_with(".mdx"); };
    EXPECT_EQ(Check(), "");
    // The passing check made the temporary folder; it is removed so the next check starts without
    // it.
    fs::remove_all(Run->TempDir());
    Options.CreateMdx = true;
    Options.Language = kv::lgFrench;
    // With MDX on, CONTOURS.mdx is probed even though its extension is in lower case.
    EXPECT_EQ(Check(),
              "Fichier 'CONTOURS.mdx' n'est pas libre.\nVeuillez fermer toutes vos autres "
              "applications et essayez à nouveau.");
}

// Another process holding the file open, or locked, makes it busy.
TEST_F(SystemCheckTest, FilesOpenOrLockedElsewhereAreBusy) {
    WriteFile(Database / "FMSTATIO.DBF", "f");
    const std::string file = (Database / "FMSTATIO.DBF").string();
    // The first pass only holds the file open; the second also takes a shared flock on it.
    for (const bool lock : {false, true}) {
        // ready tells the parent the child holds the file, and release lets the child exit, so the
        // parent tests while the file is surely held.
        int ready[2], release[2];
        ASSERT_EQ(::pipe(ready), 0);
        ASSERT_EQ(::pipe(release), 0);
        const pid_t child = ::fork();
        if (child == 0) {
            const int fd = ::open(file.c_str(), O_RDWR);
            if (lock) {
                ::flock(fd, LOCK_SH);
            }
            char byte = 1;
            (void)!::write(ready[1], &byte, 1);
            (void)!::read(release[0], &byte, 1);
            ::_exit(0);
        }
        char byte = 0;
        // Blocks until the child has opened the file, before the snapshot is taken.
        ASSERT_EQ(::read(ready[0], &byte, 1), 1);
        kv::TSystemProbe probe;
        // IsBusy answers from a snapshot, so the snapshot is taken while the child is still
        // holding the file.
        probe.SnapshotOpenFiles();
        EXPECT_TRUE(probe.IsBusy(file)) << "lock " << lock;
        (void)!::write(release[1], &byte, 1);
        ::waitpid(child, nullptr, 0);
        for (int fd : {ready[0], ready[1], release[0], release[1]}) {
            ::close(fd);
        }
        // A new snapshot, taken after the child has exited, must no longer list the file.
        probe.SnapshotOpenFiles();
        EXPECT_FALSE(probe.IsBusy(file));
    }
}

TEST_F(SystemCheckTest, ALeftOverFolderIsRemovedOrBypassed) {
    // TempDir ends in "0/", so dropping two characters leaves the stem to which each candidate's
    // number is added.
    const std::string base =
        Run->TempDir().substr(0, Run->TempDir().size() - 2);  // ".../_updateZelb_1_"
    const std::string marker = kv::TTempFolder::MarkerName;
    // A left-over folder of an earlier run of ours (its marker no longer locked) is removed and
    // made anew, holding only the new run's marker.
    WriteFile(Run->TempDir() + "old/baserad.zip", "old");
    // The marker exists but no process holds its lock, which marks the folder as a finished run of
    // ours.
    WriteFile(Run->TempDir() + marker, "");
    EXPECT_EQ(Check(), "");
    EXPECT_EQ(Run->TempDir(), base + "0/");
    EXPECT_FALSE(fs::exists(Run->TempDir() + "old"));
    EXPECT_TRUE(fs::exists(Run->TempDir() + marker));

    // The folder of a run that is still going (its marker locked), and a folder that is not one
    // of ours (a database folder that happens to bear that name), are left alone.
    for (const bool live : {true, false}) {
        fs::remove_all(base + "0");
        fs::remove_all(base + "1");
        WriteFile(base + "0/FMSTATIO.DBF", "theirs");
        // other holds the marker's lock, playing a run that is still going.
        kv::TFolderLock other;
        if (live) {
            WriteFile(base + "0/" + marker, "");
            ASSERT_TRUE(other.TryLock(base + "0/" + marker));
        }
        // A second run, started at _0, must move on to _1 and leave the folder's contents
        // untouched.
        auto second = std::make_unique<ActionRun>(Options, View, Program.string() + "/");
        second->SetTempDir(base + "0/");
        second->SetSystemProbe(std::make_unique<FakeProbe>());
        Run.reset();  // the database folder's lock is the second run's now
        EXPECT_EQ(FailureOf([&] { second->RunAction(kv::urPrepareSystem); }), "") << live;
        EXPECT_EQ(second->TempDir(), base + "1/");
        EXPECT_EQ(ReadFile(base + "0/FMSTATIO.DBF"), "theirs");
        // The second run becomes the fixture's run for the rest of the test.
        Run = std::move(second);
        Probe = nullptr;
    }
    // Gives the current run a fresh FakeProbe for the steps below.
    Run->SetSystemProbe(std::make_unique<FakeProbe>());

    // One that cannot be removed (here a link planted in its place) is left alone.
    fs::remove_all(Run->TempDir());
    fs::remove_all(base + "0");
    Run->SetTempDir(base + "0/");
    // A symlink to the database now stands at _0. It must be neither removed nor followed:
    // Database must survive, and the run takes _1.
    fs::create_directory_symlink(Database, base + "0");
    EXPECT_EQ(Check(), "");
    EXPECT_EQ(Run->TempDir(), base + "1/");
    EXPECT_TRUE(fs::is_symlink(base + "0"));
    EXPECT_TRUE(fs::exists(Database));

    // The names after _1_9: _1_10, then _1_111.
    fs::remove_all(Run->TempDir());
    Run->SetTempDir(base + "0/");
    // With _0 still the planted link and _1 to _9 plain files, the next free name is _10.
    for (int i = 0; i <= 9; ++i) {
        if (i > 0) {
            WriteFile(base + std::to_string(i), "a file in the way");
        }
    }
    EXPECT_EQ(Check(), "");
    EXPECT_EQ(Run->TempDir(), base + "10/");
    fs::remove_all(Run->TempDir());
    WriteFile(base + "10", "in the way too");
    Run->SetTempDir(base + "0/");
    EXPECT_EQ(Check(), "");
    // With _10 also taken by a file, the run moves on to _111.
    EXPECT_EQ(Run->TempDir(), base + "111/");
}

TEST_F(SystemCheckTest, FolderCreationIsRetriedOnlyAfterARemoval) {
    // The system's reason follows when the creation says why it failed.
    Probe->Make = [](const std::string&) {
        // Setting errno makes the failure text end with its system reason, "Permission denied".
        errno = EACCES;
        return false;
    };
    EXPECT_EQ(Check(), "Unable to create temp directory\nCannot create " + Run->TempDir() +
                           ": Permission denied");
    Probe->Make = [](const std::string&) { return false; };
    EXPECT_EQ(Check(), "Unable to create temp directory");
    // The folder did not exist, so nothing was removed and the creation was tried only once, with
    // no pause.
    EXPECT_EQ(Probe->Pauses, 0);  // nothing was removed: one attempt

    // The folder exists beforehand, so it is removed first; creation is then retried, pausing
    // between attempts.
    fs::create_directories(Run->TempDir());
    int attempts = 0;
    Probe->Make = [&](const std::string& folder) {
        // Succeeds on the 20th attempt, after 19 pauses.
        return ++attempts == 20 && kv::TSystemProbe().MakeDirectory(folder);
    };
    EXPECT_EQ(Check(), "");
    EXPECT_EQ(Probe->Pauses, 19);
    fs::remove_all(Run->TempDir());
    fs::create_directories(Run->TempDir());
    Probe->Make = [](const std::string&) { return false; };
    Options.Language = kv::lgFrench;
    EXPECT_EQ(Check(), "Incapable de créer un répertoire temporaire");
    // A creation that keeps failing after a removal adds 20 pauses before it gives up.
    EXPECT_EQ(Probe->Pauses, 19 + 20);
    // The failure ends step 0 with a cross.
    EXPECT_EQ(View.Events.back(), "end 0 cross");
}

}  // namespace
