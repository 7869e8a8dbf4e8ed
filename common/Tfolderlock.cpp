#include "common/Tfolderlock.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>
#include <thread>

#include "common/Tworkarea.h"

namespace kv {
namespace {

// Close-on-exec: the index batch must not inherit the lock and keep it past our end. A shared
// lock needs no write access, so a reader of a folder it may not write still opens an existing
// lock file.
TOwnedFd OpenLockFile(const std::string& lockFile, bool mayReadOnly) {
    TOwnedFd fd(::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644));
    if (!fd.Valid() && mayReadOnly && (errno == EACCES || errno == EROFS || errno == EPERM)) {
        fd = TOwnedFd(::open(lockFile.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    }
    return fd;
}

// One try: true when taken; false when held elsewhere; throws on any other failure.
bool TryFlock(int fd, TFolderLock::TMode mode, const std::string& lockFile) {
    const int operation = (mode == TFolderLock::Shared ? LOCK_SH : LOCK_EX) | LOCK_NB;
    while (::flock(fd, operation) != 0) {
        if (errno == EWOULDBLOCK) {
            return false;
        }
        if (errno != EINTR) {
            ThrowFileError("Cannot lock " + lockFile);
        }
    }
    return true;
}

}  // namespace

std::string TFolderLock::ReadLockPath(const std::string& databaseDir) {
    return TWorkArea(databaseDir).ReadLockPath();
}

bool TFolderLock::TryLock(const std::string& lockFile, TMode mode) {
    Fd.Reset();
    TOwnedFd fd = OpenLockFile(lockFile, mode == Shared);
    if (!fd.Valid()) {
        ThrowFileError("Cannot open " + lockFile);
    }
    if (!TryFlock(fd.Get(), mode, lockFile)) {
        return false;
    }
    Fd = std::move(fd);
    return true;
}

TFolderLock::TResult TFolderLock::Lock(
    const std::string& lockFile, TMode mode, std::chrono::milliseconds limit,
    const std::function<bool(std::chrono::milliseconds waited)>& keepWaiting, bool optional) {
    using namespace std::chrono;
    Fd.Reset();
    TOwnedFd fd = OpenLockFile(lockFile, mode == Shared);
    if (!fd.Valid()) {
        if (optional) {
            return Unavailable;
        }
        ThrowFileError("Cannot open " + lockFile);
    }
    // Polled rather than a blocking flock: the wait stays bounded and abortable, and a dialog
    // keeps processing its messages meanwhile.
    const auto start = steady_clock::now();
    for (;;) {
        if (TryFlock(fd.Get(), mode, lockFile)) {
            Fd = std::move(fd);
            return Locked;
        }
        const auto waited = duration_cast<milliseconds>(steady_clock::now() - start);
        if (waited >= limit) {
            return Busy;
        }
        if (keepWaiting && !keepWaiting(waited)) {
            return Stopped;
        }
        std::this_thread::sleep_for(milliseconds(20));
    }
}

}  // namespace kv
