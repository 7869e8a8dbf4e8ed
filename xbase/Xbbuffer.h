#pragma once
// Large working memory of an index build (the keys being sorted and their sort arrays), taken
// from the kernel in huge pages where it offers them: every fresh 4 KB page costs a fault, and
// those faults were a third of a build's time. Left uninitialized: every byte is written before
// it is read.

#include <cstddef>
#include <cstdint>

namespace kv {

class TXbBuffer {
  public:
    TXbBuffer() = default;
    // Throws std::bad_alloc when the memory cannot be had.
    explicit TXbBuffer(size_t bytes);
    ~TXbBuffer();
    TXbBuffer(TXbBuffer&& other) noexcept;
    TXbBuffer& operator=(TXbBuffer&& other) noexcept;
    TXbBuffer(const TXbBuffer&) = delete;
    TXbBuffer& operator=(const TXbBuffer&) = delete;

    uint8_t* data() const { return data_; }
    size_t size() const { return bytes_; }
    template <typename T>
    T* As() const {
        return reinterpret_cast<T*>(data_);
    }

  private:
    void Release();

    void* map_ = nullptr;
    size_t mapped_ = 0;
    uint8_t* data_ = nullptr;
    size_t bytes_ = 0;
};

}  // namespace kv
