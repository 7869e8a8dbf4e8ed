/*
 * Wraps the system calls for reading, writing and replacing files. ReadSome and WriteLoop hold the
 * EINTR and short-transfer rules, and ReadBlocks, ReadAll, CopyAll and the writers build on them.
 * TOwnedFd gives each opened descriptor an owner that closes it. TFileReplacement writes into a
 * temporary sibling, and only Commit() syncs it, renames it over the target and syncs the folder.
 * The free functions report failure through their result and errno; TFileReplacement throws.
 */
#include "common/Filelayer.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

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

namespace {

// Calls `write(bytes, count, done)` until all of `size` bytes are written, retrying short
// writes and EINTR; a write that takes nothing is a full device.
template <class Write>
bool WriteLoop(const void* data, std::size_t size, Write&& write) {
    const char* p = static_cast<const char*>(data);
    std::uint64_t done = 0;
    while (size > 0) {
        // `done` lets the writer place the next piece, as WriteAllAt does with its offset.
        const ssize_t n = write(p, size, done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        // Without this, a write that keeps taking 0 bytes would loop forever.
        if (n == 0) {
            errno = ENOSPC;
            return false;
        }
        p += n;
        done += static_cast<std::uint64_t>(n);
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

ssize_t ReadSome(int fd, void* data, std::size_t size) {
    for (;;) {
        const ssize_t n = ::read(fd, data, size);
        if (n >= 0 || errno != EINTR) {
            return n;
        }
    }
}

ssize_t ReadFull(int fd, void* data, std::size_t size) {
    char* p = static_cast<char*>(data);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ReadSome(fd, p + done, size - done);
        if (n < 0) {
            return -1;
        }
        if (n == 0) {
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    return static_cast<ssize_t>(done);
}

bool ReadAll(int fd, std::string& content, std::size_t limit) {
    content.clear();
    return ReadBlocks(fd, 1 << 16, [&](const char* data, std::size_t size) {
        // Written as a subtraction so that SIZE_MAX as the limit cannot overflow; content never
        // exceeds limit, so the difference never wraps.
        if (size > limit - content.size()) {
            errno = EFBIG;
            return false;
        }
        content.append(data, size);
        return true;
    });
}

bool CopyAll(int in, int out) {
    // Each block is written whole before the next is read; a failed write stops the reading and
    // keeps the write's errno.
    return ReadBlocks(in, 1 << 20, [out](const char* data, std::size_t size) {
        return WriteAll(out, data, size);
    });
}

bool WriteAll(int fd, const void* data, std::size_t size) {
    return WriteLoop(data, size, [fd](const char* p, std::size_t n, std::uint64_t) {
        return ::write(fd, p, n);
    });
}

bool WriteAllAt(int fd, std::uint64_t offset, const void* data, std::size_t size) {
    return WriteLoop(data, size, [fd, offset](const char* p, std::size_t n, std::uint64_t done) {
        // Each retry goes to offset + done, so a short pwrite continues right after what landed.
        return ::pwrite(fd, p, n, static_cast<off_t>(offset + done));
    });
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
    // O_NOFOLLOW refuses a `to` that is a symbolic link; masking with 07777 keeps only the
    // permission, set-id and sticky bits.
    TOwnedFd out(
        ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, mode & 07777));
    if (!out.Valid()) {
        return false;
    }
    bool ok = CopyAll(in.Get(), out.Get());
    // The creation mode is narrowed by the umask, so fchmod sets `mode` itself; for an existing
    // `to` it also replaces the old mode.
    ok = ok && ::fchmod(out.Get(), mode & 07777) == 0 && ::fsync(out.Get()) == 0;
    // Close comes first so it runs even after an earlier failure, and a failing close turns ok
    // false.
    ok = out.Close() && ok;
    if (!ok) {
        // errno is saved around unlink so the caller sees the failure's reason, not unlink's.
        const int error = errno;
        ::unlink(to.c_str());
        errno = error;
    }
    return ok;
}

bool IsNameInFolder(const std::string& name) {
    // A two-byte string is needed to include the NUL, since the plain literal "/\0" would end at
    // it.
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string("/\0", 2)) == std::string::npos;
}

bool ReadWholeFile(const std::string& path, std::string& content) {
    TOwnedFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!fd.Valid()) {
        return false;
    }
    return ReadAll(fd.Get(), content);
}

namespace {

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    // "a/b" gives "a", "/x" gives "/", and a bare name gives ".".
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

TFileReplacement::TFileReplacement(const std::string& path, mode_t mode)
    : FPath(path), FTemporary(path + ".XXXXXX" + kPartialSuffix) {
    FFd.Reset(
        ::mkostemps(FTemporary.data(), static_cast<int>(std::strlen(kPartialSuffix)), O_CLOEXEC));
    if (!FFd.Valid()) {
        ThrowFileError("Cannot create " + FTemporary);
    }
    // mkostemps creates the file owner-only, and fchmod gives it `mode` before any byte is
    // written.
    if (::fchmod(FFd.Get(), mode & 07777) != 0) {
        const int error = errno;
        FFd.Reset();
        ::unlink(FTemporary.c_str());
        throw Exception(FileErrorText("Cannot create " + FTemporary, error));
    }
}

TFileReplacement::~TFileReplacement() {
    // FFd is valid only while uncommitted. Commit closes it on every path, so a committed file is
    // never removed here, while one abandoned after a failed Write is.
    if (FFd.Valid()) {
        FFd.Reset();
        ::unlink(FTemporary.c_str());
    }
}

void TFileReplacement::Write(const void* data, std::size_t size) {
    if (!WriteAll(FFd.Get(), data, size)) {
        ThrowFileError("Cannot write " + FTemporary);
    }
}

void TFileReplacement::WriteAt(std::uint64_t offset, const void* data, std::size_t size) {
    if (!WriteAllAt(FFd.Get(), offset, data, size)) {
        ThrowFileError("Cannot write " + FTemporary);
    }
}

void TFileReplacement::Commit() {
    // fsync's errno is saved before Close can overwrite it. The error reported is fsync's when
    // fsync failed, else close's.
    const bool written = ::fsync(FFd.Get()) == 0;
    const int error = errno;
    if (!FFd.Close() || !written) {
        const int reason = written ? errno : error;
        ::unlink(FTemporary.c_str());
        throw Exception(FileErrorText("Cannot write " + FTemporary, reason));
    }
    if (::rename(FTemporary.c_str(), FPath.c_str()) != 0) {
        const int reason = errno;
        ::unlink(FTemporary.c_str());
        throw Exception(FileErrorText("Cannot replace " + FPath, reason));
    }
    // When this fails, the new content is already in place under `path`; only its durability is in
    // doubt.
    if (!SyncFolder(FolderOf(FPath))) {
        ThrowFileError("Cannot sync " + FolderOf(FPath));
    }
}

void ReplaceFileSynced(const std::string& path, const std::string& content, mode_t mode) {
    TFileReplacement file(path, mode);
    file.Write(content.data(), content.size());
    file.Commit();
}

// `folder` must end with '/', since entry paths are built by appending the name. lstat makes a
// symbolic link count as a file even when it points at a folder.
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

// `folder` is expected with a trailing '/'. `bare` drops it because lstat of "link/" would follow
// a symbolic link, and rmdir takes the plain name.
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
            // ok is combined last, so one failure does not stop the removal of the remaining
            // entries.
            ok = RemoveOwnFolder(path + "/") && ok;
        } else {
            ok = ::unlink(path.c_str()) == 0 && ok;
        }
    }
    ::closedir(dir);
    return ::rmdir(bare.c_str()) == 0 && ok;
}

}  // namespace kv
