/*
 * Answers whether another program may be using a file. IsReadOnly checks only the owner's write
 * bit. TOpenFileSnapshot walks /proc once at construction, recording the device and inode of each
 * regular file other processes hold open. Each IsBusy call then compares against that set and
 * probes for locks.
 */
#include "common/Filestate.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/Filelayer.h"

namespace kv {

bool IsReadOnly(const std::string& file) {
    struct stat info {};
    return ::stat(file.c_str(), &info) == 0 && (info.st_mode & S_IWUSR) == 0;
}

TOpenFileSnapshot::TOpenFileSnapshot() {
    const std::string self = std::to_string(::getpid());
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) {
        return;
    }
    while (const dirent* process = ::readdir(proc)) {
        const std::string pid = process->d_name;
        // Numeric /proc entries are processes; this process's own entry is skipped.
        if (pid.find_first_not_of("0123456789") != std::string::npos || pid == self) {
            continue;
        }
        const std::string fdFolder = "/proc/" + pid + "/fd/";
        DIR* fds = ::opendir(fdFolder.c_str());
        if (fds == nullptr) {
            continue;  // gone, or not ours to look at
        }
        while (const dirent* fd = ::readdir(fds)) {
            struct stat info {};
            // stat follows the fd link to the open file, and matching by device and inode catches
            // the file under any of its names.
            if (fd->d_name[0] != '.' && ::stat((fdFolder + fd->d_name).c_str(), &info) == 0 &&
                S_ISREG(info.st_mode)) {
                Open.emplace(info.st_dev, info.st_ino);
            }
        }
        ::closedir(fds);
    }
    ::closedir(proc);
}

bool TOpenFileSnapshot::IsBusy(const std::string& file) const {
    struct stat info {};
    if (::stat(file.c_str(), &info) == 0 && Open.count({info.st_dev, info.st_ino}) != 0) {
        return true;
    }
    // Closed on return, which also releases the probe's own flock.
    const TOwnedFd owned(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    const int fd = owned.Get();
    if (fd < 0) {
        return true;  // cannot even be opened
    }
    // A record lock or a whole-file lock of another program.
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    // The zeroed length covers the whole file; F_GETLK reports a lock of another process that
    // would conflict with a write lock.
    bool busy = ::fcntl(fd, F_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
    if (!busy && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        busy = true;
    }
    return busy;
}

}  // namespace kv
