// Replays the saved fuzz corpus (fuzz-corpus/<target>/) through the common layer's fuzz targets'
// bodies: the seeds, and every input that once broke a parser, must pass their checks.

#include <gtest/gtest.h>

#include <filesystem>

#include "common/fuzz/Commonfuzztargets.h"
#include "support/FuzzCorpus.h"

namespace {

size_t Replay(const char* folder, int (*body)(const uint8_t*, size_t)) {
    return kvtest::ReplayCorpus(std::filesystem::path(COMMON_CORPUS) / folder, body);
}

}  // namespace

TEST(FuzzCorpusTest, RegistryFilesReadBackAsWritten) {
    EXPECT_GT(Replay("registry", kv::FuzzRegistryFile), 0u);
}
