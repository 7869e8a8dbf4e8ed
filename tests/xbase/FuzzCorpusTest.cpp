// Replays the saved fuzz corpus (fuzz-corpus/<target>/) through the fuzz targets' bodies: the
// inputs that once crashed or hung an engine reader, and the seeds, must now give engine errors
// or results, nothing else.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "xbase/fuzz/Xbfuzztargets.h"

namespace {

size_t Replay(const std::string& folder, int (*target)(const uint8_t*, size_t)) {
    size_t count = 0;
    for (const auto& entry :
         std::filesystem::directory_iterator(std::string(XB_CORPUS) + "/" + folder)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<uint8_t> bytes(std::istreambuf_iterator<char>(in), {});
        EXPECT_EQ(target(bytes.data(), bytes.size()), 0) << entry.path();
        ++count;
    }
    return count;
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
