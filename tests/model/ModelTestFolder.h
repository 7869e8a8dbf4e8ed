/*
 * Creates a uniquely named directory under TMPDIR, or under /tmp when that variable is unset or
 * empty, and deletes it with everything inside when the object is destroyed. File paths inside it
 * are built from a bare name.
 */
#pragma once
// A fresh temporary folder owned by one test (removed with it), and whole-file writes.

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace kvtest {

class TempFolder {
  public:
    TempFolder() {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern =
            std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/kv_model_XXXXXX";
        // mkdtemp replaces the trailing XXXXXX inside the buffer itself, so after success pattern
        // holds the created directory's name.
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        Dir = pattern;
    }
    ~TempFolder() {
        std::error_code ignored;
        // The error_code overload keeps the destructor from throwing when removal fails.
        std::filesystem::remove_all(Dir, ignored);
    }
    // Copies are refused so that two objects never delete the same directory.
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    std::string Path(const std::string& name) const { return (Dir / name).string(); }
    std::string Write(const std::string& name, const std::string& bytes) const {
        const std::string path = Path(name);
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << bytes;
        // Checked after writing, so a file that could not be opened and a write that failed both
        // throw.
        if (!out) {
            throw std::runtime_error("cannot write " + path);
        }
        return path;
    }
    const std::filesystem::path& Folder() const { return Dir; }

  private:
    std::filesystem::path Dir;
};

inline std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened yields an empty string rather than an error.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace kvtest
