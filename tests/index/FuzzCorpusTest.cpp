// Replays the saved fuzz corpus (fuzz-corpus/<target>/) through the index creator's fuzz
// target's body: the seeds, and every input that once broke the reader, must pass its checks.

#include <gtest/gtest.h>

#include <filesystem>

#include "index/fuzz/Indexfuzztargets.h"
#include "support/FuzzCorpus.h"

TEST(FuzzCorpusTest, MdxListingsNameOnlyTablesThatAreThere) {
    EXPECT_GT(kvtest::ReplayCorpus(std::filesystem::path(INDEX_CORPUS) / "mdx-listing",
                                   kv::FuzzMdxListing),
              0u);
}
