#pragma once
// An in-memory file holding given bytes, reachable by path (/proc/self/fd/N) while it lives: the
// fuzz targets hand it to loaders that open the name they are given.

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/Filelayer.h"

namespace kv {

class TMemoryFile {
  public:
    TMemoryFile(const uint8_t* data, size_t size) : fd_(::memfd_create("fuzz", MFD_CLOEXEC)) {
        if (fd_.Valid()) {
            (void)WriteAll(fd_.Get(), data, size);  // a short file is one more malformed input
        }
    }
    explicit TMemoryFile(const std::string& bytes)
        : TMemoryFile(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()) {}
    std::string Path() const { return "/proc/self/fd/" + std::to_string(fd_.Get()); }

  private:
    TOwnedFd fd_;
};

}  // namespace kv
