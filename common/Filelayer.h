#pragma once
// The one file layer: an owning descriptor, whole writes and copies, synced folders, and one
// error text form ("what: system reason"). Whatever must survive a crash goes through here, so
// the durability rule lives in one place.

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/Exceptions.h"

namespace kv {

// "what: system reason" for an errno value.
std::string FileErrorText(const std::string& what, int error);
// Throws kv::Exception with FileErrorText(what, errno).
[[noreturn]] void ThrowFileError(const std::string& what);

// A descriptor closed with its owner.
class TOwnedFd {
  public:
    TOwnedFd() = default;
    explicit TOwnedFd(int fd) : Fd(fd) {}
    TOwnedFd(TOwnedFd&& other) noexcept : Fd(other.Release()) {}
    TOwnedFd& operator=(TOwnedFd&& other) noexcept;
    TOwnedFd(const TOwnedFd&) = delete;
    TOwnedFd& operator=(const TOwnedFd&) = delete;
    ~TOwnedFd() { Reset(); }

    int Get() const { return Fd; }
    bool Valid() const { return Fd >= 0; }
    int Release();
    void Reset(int fd = -1);
    // close() with its result (a write error of a network file system shows only there).
    bool Close();

  private:
    int Fd = -1;
};

// The rules for reading and writing a descriptor live here alone: EINTR is retried, a short
// read or write goes on where it stopped, a read of 0 bytes is the end of the file.

// One read of at most `size` bytes, retried on EINTR: the count read (0 at the end of the file),
// or -1 with errno set. For a caller that waits on several descriptors itself (poll).
ssize_t ReadSome(int fd, void* data, std::size_t size);
// Reads until `size` bytes are in or the file ends: the count read, smaller than `size` only at
// the end of the file; -1 with errno set.
ssize_t ReadFull(int fd, void* data, std::size_t size);
// Reads `fd` from where it stands to its end, handing each block read to `take`, which returns
// false to stop (the result is then false, with the errno `take` left). False with errno set.
template <class Take>
bool ReadBlocks(int fd, std::size_t blockSize, Take&& take);
// The rest of `fd` from where it stands, in place of `content`; false with errno set (EFBIG when
// it holds more than `limit` bytes).
bool ReadAll(int fd, std::string& content, std::size_t limit = SIZE_MAX);
// Writes all of `size` bytes (retrying short writes and EINTR); false with errno set (ENOSPC
// when the device takes nothing more).
bool WriteAll(int fd, const void* data, std::size_t size);
// The same at a file offset.
bool WriteAllAt(int fd, std::uint64_t offset, const void* data, std::size_t size);
// Copies the rest of `in` from where it stands onto `out` where it stands; false with errno set.
bool CopyAll(int in, int out);
// fsync of a folder, so renames and new names in it survive a crash; false with errno set.
bool SyncFolder(const std::string& folder);
// Copies `from` to `to` (created or replaced, mode `mode`), synced before it is closed; false
// with errno set, and nothing left at `to` that was not there.
bool CopyFileSynced(const std::string& from, const std::string& to, mode_t mode);
// The whole content of a small file; false with errno set.
bool ReadWholeFile(const std::string& path, std::string& content);
// Whether `name` names an entry of a folder itself, as a record read from a file may give it:
// not empty, not "." or "..", and without '/' or NUL (which would name another file, or cut the
// name short).
bool IsNameInFolder(const std::string& name);

// The one way a file is replaced: a new file written beside `path` under a unique name, and on
// Commit() synced, renamed over `path` and the folder synced, so readers see the old or the new
// file, never half of one, and a crash after Commit() keeps the new one. Dropped (removed) when
// never committed. Errors throw kv::Exception with FileErrorText.
// The name of the file being written ends with kPartialSuffix, so a cleanup after a crash can
// find it.
inline constexpr const char* kPartialSuffix = ".part";
class TFileReplacement {
  public:
    explicit TFileReplacement(const std::string& path, mode_t mode = 0644);
    ~TFileReplacement();
    TFileReplacement(const TFileReplacement&) = delete;
    TFileReplacement& operator=(const TFileReplacement&) = delete;

    const std::string& Path() const { return FPath; }
    void Write(const void* data, std::size_t size);
    void WriteAt(std::uint64_t offset, const void* data, std::size_t size);
    void Commit();

  private:
    std::string FPath;
    std::string FTemporary;
    TOwnedFd FFd;
};

// Replaces `path` with `content` through TFileReplacement. The new file is made owner-only and
// given `mode` before anything is written (a secret's file is never readable by others, not even
// for a moment).
void ReplaceFileSynced(const std::string& path, const std::string& content, mode_t mode = 0644);

// The file names (not folders) of a folder, sorted; entries starting with "." excluded when
// `hidden` is false.
std::vector<std::string> FolderFileNames(const std::string& folder, bool hidden = true);
// Deletes every file of a folder of ours and the folder; symbolic links are removed, never
// followed. False when anything stays.
bool RemoveOwnFolder(const std::string& folder);

template <class Take>
bool ReadBlocks(int fd, std::size_t blockSize, Take&& take) {
    std::vector<char> buffer(blockSize);
    for (;;) {
        const ssize_t n = ReadSome(fd, buffer.data(), buffer.size());
        if (n < 0) {
            return false;
        }
        if (n == 0) {
            return true;
        }
        if (!take(static_cast<const char*>(buffer.data()), static_cast<std::size_t>(n))) {
            return false;
        }
    }
}

}  // namespace kv
