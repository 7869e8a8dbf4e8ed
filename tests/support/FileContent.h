#pragma once
// The whole content of a file as a test compares it: "" when it cannot be read.

#include <filesystem>
#include <string>

#include "common/Filelayer.h"

namespace kvtest {

inline std::string ReadFile(const std::filesystem::path& path) {
    std::string content;
    return kv::ReadWholeFile(path.string(), content) ? content : std::string();
}

}  // namespace kvtest
