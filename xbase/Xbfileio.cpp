#include "xbase/Xbfileio.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "xbase/Xberror.h"

namespace kv {

TXbMappedFile::TXbMappedFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        throw EXbaseError(xbOpen, path + ": " + std::strerror(errno));
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const std::string reason = std::strerror(errno);
        ::close(fd);
        throw EXbaseError(xbRead, path + ": " + reason);
    }
    size_ = static_cast<size_t>(st.st_size);
    if (size_ > 0) {
        map_ = ::mmap(nullptr, size_, PROT_READ, MAP_SHARED, fd, 0);
        if (map_ == MAP_FAILED) {
            map_ = nullptr;
            const std::string reason = std::strerror(errno);
            ::close(fd);
            throw EXbaseError(xbRead, path + ": " + reason);
        }
        data_ = static_cast<const uint8_t*>(map_);
    }
    ::close(fd);  // the mapping keeps the file
}

TXbMappedFile::~TXbMappedFile() {
    if (map_ != nullptr) {
        ::munmap(map_, size_);
    }
}

TXbReplacement::TXbReplacement(const std::string& path)
    : path_(path), temporary_(path + ".XXXXXX") {
    fd_ = ::mkostemp(temporary_.data(), O_CLOEXEC);
    if (fd_ < 0) {
        throw EXbaseError(xbCreate, path + ": " + std::strerror(errno));
    }
    ::fchmod(fd_, 0644);
}

TXbReplacement::~TXbReplacement() {
    if (fd_ >= 0) {
        ::close(fd_);
        ::unlink(temporary_.c_str());
    }
}

void TXbReplacement::Write(uint64_t offset, const uint8_t* data, size_t size) {
    size_t done = 0;
    while (done < size) {
        const ssize_t n =
            ::pwrite(fd_, data + done, size - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            throw EXbaseError(xbWrite, path_ + ": " + std::strerror(n == 0 ? ENOSPC : errno));
        }
        done += static_cast<size_t>(n);
    }
}

void TXbReplacement::Commit() {
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 || std::rename(temporary_.c_str(), path_.c_str()) != 0) {
        const std::string reason = std::strerror(errno);
        ::unlink(temporary_.c_str());
        throw EXbaseError(xbWrite, path_ + ": " + reason);
    }
}

}  // namespace kv
