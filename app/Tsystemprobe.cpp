/*
 * Answers the update's questions about the machine with POSIX calls. Free space comes from
 * statvfs, the mount point and the same-file-system test from stat's device number, and the write
 * test from a temporary file. Busy files are answered from a snapshot of open files that is taken
 * once and reused. A path that does not exist yet is resolved to its nearest existing parent
 * first.
 */
#include "app/Tsystemprobe.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "common/Diskdirectoryutil.h"
#include "common/Filelayer.h"

namespace fs = std::filesystem;

namespace kv {
namespace {

// The path itself when it exists, else its nearest existing parent.
fs::path Existing(const std::string& path) {
    std::error_code error;
    fs::path p = fs::absolute(path, error);
    // The loop climbs until something exists, and stops at the root, whose parent is itself.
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
    // f_bavail counts the blocks free to unprivileged users, in units of f_frsize; for example,
    // 1000 blocks of 4096 bytes give 4,096,000.
    return static_cast<long long>(info.f_bavail) * static_cast<long long>(info.f_frsize);
}

std::string TSystemProbe::Drive(const std::string& path) {
    fs::path current = Existing(path);
    dev_t device = 0;
    if (!DeviceOf(current, device)) {
        // A path that cannot be stat'ed is returned as its resolved self rather than a mount
        // point.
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
    // The answer is also false when either path cannot be stat'ed, so an unknown counts as
    // different.
    return DeviceOf(Existing(a), first) && DeviceOf(Existing(b), second) && first == second;
}

void TSystemProbe::SnapshotOpenFiles() {
    OpenFiles = std::make_unique<TOpenFileSnapshot>();
}

bool TSystemProbe::IsBusy(const std::string& file) {
    // The first IsBusy takes a snapshot if none exists. Later calls reuse it until
    // SnapshotOpenFiles is called again, so files opened after it are not seen.
    if (!OpenFiles) {
        SnapshotOpenFiles();
    }
    return OpenFiles->IsBusy(file);
}

bool TSystemProbe::MakeDirectory(const std::string& folder) {
    // With 0700, only this user may enter the folder; mkdir also fails, with EEXIST, when the
    // folder is already there.
    return ::mkdir(folder.c_str(), 0700) == 0;
}

std::string TSystemProbe::WriteProbe(const std::string& folder) {
    std::string name = (folder.empty() || folder.back() == '/' ? folder : folder + "/") +
                       ".velmora-write-check.XXXXXX";
    // mkostemp replaces the six X characters with a unique suffix and creates the file
    // exclusively.
    TOwnedFd file(::mkostemp(name.data(), O_CLOEXEC));
    if (!file.Valid()) {
        return SystemErrorText(errno);
    }
    // The file is removed at once, so the check leaves nothing behind when both steps work.
    if (::unlink(name.c_str()) != 0) {
        return SystemErrorText(errno);
    }
    return "";
}

void TSystemProbe::Pause(int milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

}  // namespace kv
