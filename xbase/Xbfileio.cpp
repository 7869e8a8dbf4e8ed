#include "xbase/Xbfileio.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "xbase/Xberror.h"

namespace kv {

TXbMappedFile::TXbMappedFile(const std::string& path) {
    const TOwnedFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.Valid()) {
        throw EXbaseError(xbOpen, FileErrorText(path, errno));
    }
    struct stat st {};
    if (::fstat(fd.Get(), &st) != 0) {
        throw EXbaseError(xbRead, FileErrorText(path, errno));
    }
    size_ = static_cast<size_t>(st.st_size);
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

void TXbReplacement::Commit() {
    try {
        file_->Commit();
    } catch (const Exception& e) {
        throw EXbaseError(xbWrite, e.what());
    }
}

}  // namespace kv
