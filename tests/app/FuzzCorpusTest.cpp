// Replays the saved fuzz corpus (fuzz-corpus/<target>/) through the update's fuzz targets'
// bodies: the seeds, and every input that once broke a reader, must pass their checks.

#include <gtest/gtest.h>

#include <filesystem>

#include "app/fuzz/Appfuzztargets.h"
#include "support/FuzzCorpus.h"

namespace {

size_t Replay(const char* folder, int (*body)(const uint8_t*, size_t)) {
    return kvtest::ReplayCorpus(std::filesystem::path(APP_CORPUS) / folder, body);
}

}  // namespace

TEST(FuzzCorpusTest, ManifestsReadBackAsWritten) {
    EXPECT_GT(Replay("manifest", kv::FuzzManifest), 0u);
}

TEST(FuzzCorpusTest, InstallJournalsReadBackAsWrittenOrLeaveTheEntriesAlone) {
    EXPECT_GT(Replay("install-journal", kv::FuzzInstallJournal), 0u);
}

TEST(FuzzCorpusTest, ArchiveMembersLandUnderNamesOfTheirOwn) {
    EXPECT_GT(Replay("zip-members", kv::FuzzZipMembers), 0u);
}
