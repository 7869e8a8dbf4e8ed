#include "common/Tfolderlock.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>

namespace kv {

bool TFolderLock::TryLock(const std::string& lockFile) {
    Fd.Reset();
    // Close-on-exec: the index batch must not inherit the lock and keep it past our end.
    TOwnedFd fd(::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644));
    if (!fd.Valid()) {
        ThrowFileError("Cannot open " + lockFile);
    }
    while (::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) {
            return false;
        }
        if (errno != EINTR) {
            ThrowFileError("Cannot lock " + lockFile);
        }
    }
    Fd = std::move(fd);
    return true;
}

}  // namespace kv
