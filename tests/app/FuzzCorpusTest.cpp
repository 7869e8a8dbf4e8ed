// Replays the saved fuzz corpus (fuzz-corpus/<target>/) through the update's fuzz targets'
// bodies: the seeds, and every input that once broke a reader, must pass their checks.

#include <gtest/gtest.h>

#include <filesystem>

#include "app/fuzz/Appfuzztargets.h"
#include "support/FuzzCorpus.h"

TEST(FuzzCorpusTest, ManifestsReadBackAsWritten) {
    EXPECT_GT(kvtest::ReplayCorpus(APP_CORPUS, "manifest", kv::FuzzManifest), 0u);
}

TEST(FuzzCorpusTest, InstallJournalsReadBackAsWrittenOrLeaveTheEntriesAlone) {
    EXPECT_GT(kvtest::ReplayCorpus(APP_CORPUS, "install-journal", kv::FuzzInstallJournal), 0u);
}

TEST(FuzzCorpusTest, ArchiveMembersLandUnderNamesOfTheirOwn) {
    EXPECT_GT(kvtest::ReplayCorpus(APP_CORPUS, "zip-members", kv::FuzzZipMembers), 0u);
}
