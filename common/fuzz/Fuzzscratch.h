#pragma once
// What the fuzz targets that need real files share: a fresh folder for one run of a body, and a
// registry of their own, so that a fuzzer never writes into its user's settings.

#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace kv {

inline std::string FuzzTempRoot() {
    const char* tmp = std::getenv("TMPDIR");
    return tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
}

// A folder made for one run of a body and removed with it.
class TFuzzScratch {
  public:
    TFuzzScratch() {
        std::string pattern = FuzzTempRoot() + "/kv_fuzz_XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::abort();  // no folder, no check: a fuzzer must not report a clean run
        }
        Dir = pattern;
    }
    ~TFuzzScratch() {
        std::error_code ignored;
        std::filesystem::remove_all(Dir, ignored);
    }
    TFuzzScratch(const TFuzzScratch&) = delete;
    TFuzzScratch& operator=(const TFuzzScratch&) = delete;

    // The folder, ending in '/'.
    std::string Folder() const { return Dir.string() + "/"; }
    std::string Path(const std::string& name) const { return (Dir / name).string(); }
    std::string Write(const std::string& name, const uint8_t* data, size_t size) const {
        const std::string path = Path(name);
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        out.close();
        if (!out) {
            std::abort();
        }
        return path;
    }
    std::string Write(const std::string& name, const std::string& bytes) const {
        return Write(name, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    }

  private:
    std::filesystem::path Dir;
};

// Points the registry (and the credentials file beside it) at a fresh temporary folder,
// removed at exit, unless the environment already names a registry file (the test suite's own).
inline void UsePrivateRegistry() {
    static std::string dir;
    if (!dir.empty() || std::getenv("VELMORA_REGISTRY") != nullptr) {
        return;
    }
    std::string pattern = FuzzTempRoot() + "/kv_fuzz_reg_XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::abort();
    }
    dir = pattern;
    ::setenv("VELMORA_REGISTRY", (dir + "/user.reg").c_str(), 1);
    ::setenv("VELMORA_REGISTRY_MACHINE", (dir + "/machine.reg").c_str(), 1);
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    });
}

}  // namespace kv
