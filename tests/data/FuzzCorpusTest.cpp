// Replays the saved fuzz corpus (fuzz-corpus/<target>/) through the readers' fuzz target's body:
// the seeds, and every input that once broke a check, must pass.

#include <gtest/gtest.h>

#include <filesystem>

#include "data/fuzz/Datafuzztargets.h"
#include "support/FuzzCorpus.h"

TEST(FuzzCorpusTest, SearchTextsMatchThemselvesLiterallyInTheCentralDatabase) {
    EXPECT_GT(kvtest::ReplayCorpus(std::filesystem::path(DATA_CORPUS) / "like-pattern",
                                   kv::FuzzLikePattern),
              0u);
}
