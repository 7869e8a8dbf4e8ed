#include "xbase/Xbbuffer.h"

#include <sys/mman.h>

#include <new>
#include <utility>

namespace kv {

namespace {
constexpr size_t kHugePage = size_t{2} << 20;
}  // namespace

TXbBuffer::TXbBuffer(size_t bytes) : bytes_(bytes) {
    if (bytes == 0) {
        return;
    }
    // A huge page only maps at a boundary of its size: ask for one more, start at the boundary.
    const bool huge = bytes >= kHugePage;
    mapped_ = huge ? ((bytes + kHugePage - 1) & ~(kHugePage - 1)) + kHugePage : bytes;
    map_ = ::mmap(nullptr, mapped_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (map_ == MAP_FAILED) {
        map_ = nullptr;
        throw std::bad_alloc();
    }
    const uintptr_t at = reinterpret_cast<uintptr_t>(map_);
    data_ = static_cast<uint8_t*>(map_);
    if (huge) {
        const uintptr_t aligned = (at + kHugePage - 1) & ~(kHugePage - 1);
        data_ += aligned - at;
        // Only a hint: without huge pages the memory is the same, only slower to fault in.
        ::madvise(data_, (bytes + kHugePage - 1) & ~(kHugePage - 1), MADV_HUGEPAGE);
    }
}

TXbBuffer::~TXbBuffer() {
    Release();
}

TXbBuffer::TXbBuffer(TXbBuffer&& other) noexcept
    : map_(std::exchange(other.map_, nullptr)),
      mapped_(std::exchange(other.mapped_, 0)),
      data_(std::exchange(other.data_, nullptr)),
      bytes_(std::exchange(other.bytes_, 0)) {}

TXbBuffer& TXbBuffer::operator=(TXbBuffer&& other) noexcept {
    if (this != &other) {
        Release();
        map_ = std::exchange(other.map_, nullptr);
        mapped_ = std::exchange(other.mapped_, 0);
        data_ = std::exchange(other.data_, nullptr);
        bytes_ = std::exchange(other.bytes_, 0);
    }
    return *this;
}

void TXbBuffer::Release() {
    if (map_ != nullptr) {
        ::munmap(map_, mapped_);
    }
    map_ = nullptr;
    mapped_ = 0;
    data_ = nullptr;
    bytes_ = 0;
}

}  // namespace kv
