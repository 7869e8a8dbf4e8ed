// Replays the saved fuzz corpus (fuzz-corpus/<target>/) through the common layer's fuzz targets'
// bodies: the seeds, and every input that once broke a parser, must pass their checks.

#include <gtest/gtest.h>

#include <filesystem>

#include "common/fuzz/Commonfuzztargets.h"
#include "support/FuzzCorpus.h"

TEST(FuzzCorpusTest, RegistryFilesReadBackAsWritten) {
    EXPECT_GT(kvtest::ReplayCorpus(COMMON_CORPUS, "registry", kv::FuzzRegistryFile), 0u);
}

TEST(FuzzCorpusTest, MinisignKeysAndSignaturesKeepTheirChecks) {
    EXPECT_GT(kvtest::ReplayCorpus(COMMON_CORPUS, "minisign", kv::FuzzMinisign), 0u);
}
