// The working folder's names, against paths written by hand: the files they name outlive the
// version that wrote them, so a name may never drift.

#include "common/Tworkarea.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/Tfolderlock.h"

namespace {

using kv::TWorkArea;

TEST(WorkAreaTest, EveryPathOfADatabaseFolder) {
    struct Case {
        std::string folder;
        std::string dir, dirEntry, lock, readLock, journal, newDir, oldDir, batch, manifest;
    };
    const std::vector<Case> cases{
        {"/db/", "/db/.velmora/", "/db/.velmora", "/db/.velmora/lock", "/db/.velmora/readlock",
         "/db/.velmora/journal", "/db/.velmora/new/", "/db/.velmora/old/", "/db/.velmora/batch",
         "/db/.velmora/manifest"},
        // A relative folder with a space and an accent is taken as it is.
        {"radio diffusion/Québec/", "radio diffusion/Québec/.velmora/",
         "radio diffusion/Québec/.velmora", "radio diffusion/Québec/.velmora/lock",
         "radio diffusion/Québec/.velmora/readlock", "radio diffusion/Québec/.velmora/journal",
         "radio diffusion/Québec/.velmora/new/", "radio diffusion/Québec/.velmora/old/",
         "radio diffusion/Québec/.velmora/batch", "radio diffusion/Québec/.velmora/manifest"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        const TWorkArea work(c.folder);
        EXPECT_EQ(work.DatabaseDir(), c.folder);
        EXPECT_EQ(work.Dir(), c.dir);
        EXPECT_EQ(work.DirEntry(), c.dirEntry);
        EXPECT_EQ(work.LockPath(), c.lock);
        EXPECT_EQ(work.ReadLockPath(), c.readLock);
        EXPECT_EQ(work.JournalPath(), c.journal);
        EXPECT_EQ(work.NewDir(), c.newDir);
        EXPECT_EQ(work.OldDir(), c.oldDir);
        EXPECT_EQ(work.BatchPath(), c.batch);
        EXPECT_EQ(work.ManifestPath(), c.manifest);
        // Readers outside the update (the data layer) find the read lock through the folder
        // lock: it must be the very file the install takes.
        EXPECT_EQ(kv::TFolderLock::ReadLockPath(c.folder), c.readLock);
    }
}

TEST(WorkAreaTest, NamesForOpeningInsideTheFolder) {
    // What the journal opens relative to the folders it holds open, and what an archive member
    // may not be called.
    EXPECT_STREQ(TWorkArea::FolderName, ".velmora");
    EXPECT_STREQ(TWorkArea::LockName, "lock");
    EXPECT_STREQ(TWorkArea::ReadLockName, "readlock");
    EXPECT_STREQ(TWorkArea::JournalName, "journal");
    EXPECT_STREQ(TWorkArea::NewName, "new");
    EXPECT_STREQ(TWorkArea::OldName, "old");
    EXPECT_STREQ(TWorkArea::BatchName, "batch");
    EXPECT_STREQ(TWorkArea::ManifestName, "manifest");
    EXPECT_EQ(TWorkArea("/db/").PathOf("FMSTATIO.DBF.x1.part"),
              "/db/.velmora/FMSTATIO.DBF.x1.part");
}

TEST(WorkAreaTest, SetAsideNamesCarryTheTimeThenANumber) {
    const struct {
        const char* name;
        int n;
        const char* aside;
    } cases[] = {
        {"journal", 1, "journal-20261213T051042"},
        {"new", 2, "new-20261213T051042-2"},
        {"old", 12, "old-20261213T051042-12"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TWorkArea::AsideName(c.name, "20261213T051042", c.n), c.aside);
    }
}

}  // namespace
