// Replays the saved fuzz corpus (fuzz-corpus/<target>/) through the fuzz targets' bodies: the
// inputs that once crashed or hung an engine reader, and the seeds, must now give engine errors
// or results, nothing else.

#include <gtest/gtest.h>

#include <filesystem>

#include "support/FuzzCorpus.h"
#include "xbase/fuzz/Xbfuzztargets.h"

namespace {

size_t Replay(const char* folder, int (*body)(const uint8_t*, size_t)) {
    return kvtest::ReplayCorpus(std::filesystem::path(XB_CORPUS) / folder, body);
}

}  // namespace

TEST(FuzzCorpusTest, TableReaderSurvivesTheCorpus) {
    EXPECT_GT(Replay("table", kv::FuzzTableReader), 0u);
}

TEST(FuzzCorpusTest, IndexReaderSurvivesTheCorpus) {
    EXPECT_GT(Replay("index", kv::FuzzIndexReader), 0u);
}

TEST(FuzzCorpusTest, ExpressionParserSurvivesTheCorpus) {
    EXPECT_GT(Replay("expression", kv::FuzzExpressionParser), 0u);
}

TEST(FuzzCorpusTest, QuotedLiteralsKeepEveryTextOfTheCorpus) {
    EXPECT_GT(Replay("literal", kv::FuzzQuotedLiteral), 0u);
}
