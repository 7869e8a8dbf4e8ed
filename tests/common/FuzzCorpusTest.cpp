// Replays the saved fuzz corpus (fuzz-corpus/<target>/) through the common layer's fuzz targets'
// bodies: the seeds, and every input that once broke a parser, must pass their checks.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "common/fuzz/Commonfuzztargets.h"

namespace {

size_t Replay(const std::string& folder, int (*target)(const uint8_t*, size_t)) {
    size_t count = 0;
    for (const auto& entry :
         std::filesystem::directory_iterator(std::string(COMMON_CORPUS) + "/" + folder)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<uint8_t> bytes(std::istreambuf_iterator<char>(in), {});
        EXPECT_EQ(target(bytes.data(), bytes.size()), 0) << entry.path();
        ++count;
    }
    return count;
}

}  // namespace

TEST(FuzzCorpusTest, RegistryFilesReadBackAsWritten) {
    EXPECT_GT(Replay("registry", kv::FuzzRegistryFile), 0u);
}
