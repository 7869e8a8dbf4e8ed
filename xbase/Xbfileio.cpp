/*
 * Wraps POSIX file access for the index files. XbFileIdentity and the mapping constructor both
 * take device, inode, size and modification time from a stat result, using IdentityOf.
 * TXbMappedFile maps a whole file read-only and unmaps it in its destructor. TXbReplacement
 * forwards writes and the commit to TFileReplacement, and turns its Exception into EXbaseError
 * with the engine's codes.
 */
#include "xbase/Xbfileio.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "xbase/Xberror.h"

namespace kv {

namespace {

// Nanoseconds come from st_mtim, so two writes within the same second still give different
// identities.
TXbFileIdentity IdentityOf(const struct stat& st) {
    TXbFileIdentity id;
    id.Device = static_cast<uint64_t>(st.st_dev);
    id.Inode = static_cast<uint64_t>(st.st_ino);
    id.Size = static_cast<uint64_t>(st.st_size);
    id.ModifiedSeconds = static_cast<int64_t>(st.st_mtim.tv_sec);
    id.ModifiedNanoseconds = static_cast<int64_t>(st.st_mtim.tv_nsec);
    return id;
}

}  // namespace

bool XbFileIdentity(const std::string& path, TXbFileIdentity& identity) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        return false;
    }
    identity = IdentityOf(st);
    return true;
}

TXbMappedFile::TXbMappedFile(const std::string& path) : TXbMappedFile(path, nullptr) {}

// TOwnedFd closes the descriptor when the constructor leaves, on a throw as well as on a normal
// return.
TXbMappedFile::TXbMappedFile(const std::string& path, TXbFileIdentity* identity) {
    const TOwnedFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.Valid()) {
        throw EXbaseError(xbOpen, FileErrorText(path, errno));
    }
    struct stat st {};
    if (::fstat(fd.Get(), &st) != 0) {
        throw EXbaseError(xbRead, FileErrorText(path, errno));
    }
    if (identity != nullptr) {
        *identity = IdentityOf(st);
    }
    size_ = static_cast<size_t>(st.st_size);
    // An empty file is not mapped, because mmap rejects a length of zero; data() then stays null
    // with size() 0.
    if (size_ > 0) {
        map_ = ::mmap(nullptr, size_, PROT_READ, MAP_SHARED, fd.Get(), 0);
        if (map_ == MAP_FAILED) {
            map_ = nullptr;
            throw EXbaseError(xbRead, FileErrorText(path, errno));
        }
        data_ = static_cast<const uint8_t*>(map_);
    }
    // the mapping keeps the file when the descriptor closes
}

TXbMappedFile::~TXbMappedFile() {
    if (map_ != nullptr) {
        ::munmap(map_, size_);
    }
}

// A failure to create the replacement becomes xbCreate, keeping the original message.
TXbReplacement::TXbReplacement(const std::string& path) : path_(path) {
    try {
        file_ = std::make_unique<TFileReplacement>(path);
    } catch (const Exception& e) {
        throw EXbaseError(xbCreate, e.what());
    }
}

TXbReplacement::~TXbReplacement() = default;

void TXbReplacement::Write(uint64_t offset, const uint8_t* data, size_t size) {
    try {
        file_->WriteAt(offset, data, size);
    } catch (const Exception& e) {
        throw EXbaseError(xbWrite, e.what());
    }
}

// A failure to commit is reported as xbWrite, the same code a failed Write gives.
void TXbReplacement::Commit() {
    try {
        file_->Commit();
    } catch (const Exception& e) {
        throw EXbaseError(xbWrite, e.what());
    }
}

}  // namespace kv
