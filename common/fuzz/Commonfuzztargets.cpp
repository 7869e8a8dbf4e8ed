#include "common/fuzz/Commonfuzztargets.h"

#include <sys/mman.h>
#include <unistd.h>

#include <string>

#include "common/Exceptions.h"
#include "common/Filelayer.h"
#include "common/Registry.h"

namespace kv {

namespace {

// An in-memory file holding the bytes, reachable by path while it lives.
class TMemoryFile {
  public:
    explicit TMemoryFile(const std::string& bytes)
        : fd_(::memfd_create("commonfuzz", MFD_CLOEXEC)) {
        if (fd_ >= 0) {
            (void)WriteAll(fd_, bytes.data(), bytes.size());
        }
    }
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

}  // namespace

int FuzzRegistryFile(const uint8_t* data, size_t size) {
    const TMemoryFile input(std::string(reinterpret_cast<const char*>(data), size));
    std::string written;
    try {
        written = FormatRegistryFile(ReadRegistryFile(input.Path()));
    } catch (const ERegistryException&) {
        return 0;  // refused with its line: what a malformed file must get
    }
    try {
        const TMemoryFile output(written);
        return FormatRegistryFile(ReadRegistryFile(output.Path())) == written ? 0 : 1;
    } catch (const ERegistryException&) {
        return 1;  // we wrote a file we cannot read
    }
}

}  // namespace kv
