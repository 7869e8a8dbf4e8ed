// Replays the saved fuzz corpus (fuzz-corpus/<target>/) through the fuzz targets' bodies: the
// inputs that once crashed or hung an engine reader, and the seeds, must now give engine errors
// or results, nothing else.

#include <gtest/gtest.h>

#include <filesystem>

#include "support/FuzzCorpus.h"
#include "xbase/fuzz/Xbfuzztargets.h"

TEST(FuzzCorpusTest, TableReaderSurvivesTheCorpus) {
    EXPECT_GT(kvtest::ReplayCorpus(XB_CORPUS, "table", kv::FuzzTableReader), 0u);
}

TEST(FuzzCorpusTest, IndexReaderSurvivesTheCorpus) {
    EXPECT_GT(kvtest::ReplayCorpus(XB_CORPUS, "index", kv::FuzzIndexReader), 0u);
}

TEST(FuzzCorpusTest, ExpressionParserSurvivesTheCorpus) {
    EXPECT_GT(kvtest::ReplayCorpus(XB_CORPUS, "expression", kv::FuzzExpressionParser), 0u);
}

TEST(FuzzCorpusTest, QuotedLiteralsKeepEveryTextOfTheCorpus) {
    EXPECT_GT(kvtest::ReplayCorpus(XB_CORPUS, "literal", kv::FuzzQuotedLiteral), 0u);
}
