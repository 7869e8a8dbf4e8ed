#pragma once
// Replays a saved fuzz corpus folder through a fuzz target's body, as an ordinary test: every
// file must pass the body's checks (it returns 0). Gives how many files were read, so a test
// can tell an empty or missing folder from a passing one.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace kvtest {

inline size_t ReplayCorpus(const std::filesystem::path& folder,
                           int (*body)(const uint8_t*, size_t)) {
    size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<uint8_t> bytes(std::istreambuf_iterator<char>(in), {});
        EXPECT_EQ(body(bytes.data(), bytes.size()), 0) << entry.path();
        ++count;
    }
    return count;
}

// The same for the folder `name` of a suite's corpus root.
inline size_t ReplayCorpus(const std::filesystem::path& root, const char* name,
                           int (*body)(const uint8_t*, size_t)) {
    return ReplayCorpus(root / name, body);
}

}  // namespace kvtest
