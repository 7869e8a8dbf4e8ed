#include "app/Tsystemprobe.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace fs = std::filesystem;

namespace kv {
namespace {

// The path itself when it exists, else its nearest existing parent.
fs::path Existing(const std::string& path) {
    std::error_code error;
    fs::path p = fs::absolute(path, error);
    while (!p.empty() && !fs::exists(p, error)) {
        if (p == p.parent_path()) {
            break;
        }
        p = p.parent_path();
    }
    return fs::weakly_canonical(p, error);
}

bool DeviceOf(const fs::path& path, dev_t& device) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return false;
    }
    device = info.st_dev;
    return true;
}

}  // namespace

long long TSystemProbe::FreeBytes(const std::string& path) {
    struct statvfs info {};
    if (::statvfs(Existing(path).c_str(), &info) != 0) {
        return -1;
    }
    return static_cast<long long>(info.f_bavail) * static_cast<long long>(info.f_frsize);
}

std::string TSystemProbe::Drive(const std::string& path) {
    fs::path current = Existing(path);
    dev_t device = 0;
    if (!DeviceOf(current, device)) {
        return current.string();
    }
    // Climb while the parent is on the same device: the last such folder is the mount point.
    while (current != current.parent_path()) {
        dev_t parentDevice = 0;
        if (!DeviceOf(current.parent_path(), parentDevice) || parentDevice != device) {
            break;
        }
        current = current.parent_path();
    }
    return current.string();
}

bool TSystemProbe::SameDrive(const std::string& a, const std::string& b) {
    dev_t first = 0, second = 0;
    return DeviceOf(Existing(a), first) && DeviceOf(Existing(b), second) && first == second;
}

void TSystemProbe::SnapshotOpenFiles() {
    OpenFiles.clear();
    const std::string self = std::to_string(::getpid());
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) {
        return;
    }
    while (const dirent* process = ::readdir(proc)) {
        const std::string pid = process->d_name;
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
            if (fd->d_name[0] != '.' && ::stat((fdFolder + fd->d_name).c_str(), &info) == 0 &&
                S_ISREG(info.st_mode)) {
                OpenFiles.emplace(info.st_dev, info.st_ino);
            }
        }
        ::closedir(fds);
    }
    ::closedir(proc);
}

bool TSystemProbe::IsBusy(const std::string& file) {
    struct stat info {};
    if (::stat(file.c_str(), &info) == 0 && OpenFiles.count({info.st_dev, info.st_ino}) != 0) {
        return true;
    }
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return true;  // cannot even be opened
    }
    // A record lock or a whole-file lock of another program.
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    bool busy = ::fcntl(fd, F_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
    if (!busy && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        busy = true;
    }
    ::close(fd);  // also releases the probe's own flock
    return busy;
}

bool TSystemProbe::MakeDirectory(const std::string& folder) {
    return ::mkdir(folder.c_str(), 0700) == 0;
}

void TSystemProbe::Pause(int milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

bool IsReadOnly(const std::string& file) {
    struct stat info {};
    return ::stat(file.c_str(), &info) == 0 && (info.st_mode & S_IWUSR) == 0;
}

}  // namespace kv
