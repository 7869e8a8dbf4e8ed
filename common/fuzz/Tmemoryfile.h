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
        if (fd_ >= 0) {
            (void)WriteAll(fd_, data, size);  // a short file is one more malformed input
        }
    }
    explicit TMemoryFile(const std::string& bytes)
        : TMemoryFile(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()) {}
    ~TMemoryFile() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    TMemoryFile(const TMemoryFile&) = delete;
    TMemoryFile& operator=(const TMemoryFile&) = delete;
    std::string Path() const { return "/proc/self/fd/" + std::to_string(fd_); }

  private:
    int fd_;
};

}  // namespace kv
