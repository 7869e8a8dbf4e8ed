#include "common/Filelayer.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "common/Diskdirectoryutil.h"

namespace kv {

std::string FileErrorText(const std::string& what, int error) {
    return what + ": " + SystemErrorText(error);
}

void ThrowFileError(const std::string& what) {
    throw Exception(FileErrorText(what, errno));
}

TOwnedFd& TOwnedFd::operator=(TOwnedFd&& other) noexcept {
    if (this != &other) {
        Reset(other.Release());
    }
    return *this;
}

int TOwnedFd::Release() {
    const int fd = Fd;
    Fd = -1;
    return fd;
}

void TOwnedFd::Reset(int fd) {
    if (Fd >= 0) {
        ::close(Fd);
    }
    Fd = fd;
}

bool TOwnedFd::Close() {
    if (Fd < 0) {
        return true;
    }
    const int result = ::close(Fd);
    Fd = -1;
    return result == 0;
}

bool WriteAll(int fd, const void* data, std::size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool SyncFolder(const std::string& folder) {
    TOwnedFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.Valid()) {
        return false;
    }
    return ::fsync(fd.Get()) == 0;
}

bool CopyFileSynced(const std::string& from, const std::string& to, mode_t mode) {
    TOwnedFd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
    if (!in.Valid()) {
        return false;
    }
    TOwnedFd out(
        ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, mode & 07777));
    if (!out.Valid()) {
        return false;
    }
    std::vector<char> buffer(1 << 20);
    bool ok = true;
    while (ok) {
        const ssize_t n = ::read(in.Get(), buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        ok = WriteAll(out.Get(), buffer.data(), static_cast<std::size_t>(n));
    }
    ok = ok && ::fchmod(out.Get(), mode & 07777) == 0 && ::fsync(out.Get()) == 0;
    ok = out.Close() && ok;
    if (!ok) {
        const int error = errno;
        ::unlink(to.c_str());
        errno = error;
    }
    return ok;
}

bool ReadWholeFile(const std::string& path, std::string& content) {
    TOwnedFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!fd.Valid()) {
        return false;
    }
    content.clear();
    char buffer[1 << 14];
    for (;;) {
        const ssize_t n = ::read(fd.Get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return false;
        }
        if (n == 0) {
            return true;
        }
        content.append(buffer, static_cast<std::size_t>(n));
    }
}

void ReplaceFileSynced(const std::string& path, const std::string& content, mode_t mode) {
    const std::string partial = path + ".part";
    // A partial file left by a crash keeps its mode when opened again: made anew instead.
    ::unlink(partial.c_str());
    TOwnedFd fd(
        ::open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode));
    if (!fd.Valid()) {
        ThrowFileError("Cannot create " + partial);
    }
    if (!WriteAll(fd.Get(), content.data(), content.size()) || ::fsync(fd.Get()) != 0 ||
        !fd.Close()) {
        const int error = errno;
        ::unlink(partial.c_str());
        throw Exception(FileErrorText("Cannot write " + partial, error));
    }
    if (::rename(partial.c_str(), path.c_str()) != 0) {
        const int error = errno;
        ::unlink(partial.c_str());
        throw Exception(FileErrorText("Cannot rename " + partial, error));
    }
    const std::string folder = path.substr(0, path.find_last_of('/') + 1);
    if (!SyncFolder(folder.empty() ? "." : folder)) {
        ThrowFileError("Cannot sync " + folder);
    }
}

std::vector<std::string> FolderFileNames(const std::string& folder, bool hidden) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        return names;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == ".." || (!hidden && name[0] == '.')) {
            continue;
        }
        struct stat info {};
        if (::lstat((folder + name).c_str(), &info) == 0 && !S_ISDIR(info.st_mode)) {
            names.push_back(name);
        }
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

bool RemoveOwnFolder(const std::string& folder) {
    struct stat self {};
    const std::string bare =
        folder.size() > 1 && folder.back() == '/' ? folder.substr(0, folder.size() - 1) : folder;
    if (::lstat(bare.c_str(), &self) != 0) {
        return errno == ENOENT;
    }
    if (!S_ISDIR(self.st_mode)) {
        return false;
    }
    bool ok = true;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        return false;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        struct stat info {};
        const std::string path = folder + name;
        if (::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
            ok = RemoveOwnFolder(path + "/") && ok;
        } else {
            ok = ::unlink(path.c_str()) == 0 && ok;
        }
    }
    ::closedir(dir);
    return ::rmdir(bare.c_str()) == 0 && ok;
}

}  // namespace kv
