#pragma once
// Mapped reads and replacing writes of the index files, the formats' little-endian helpers and
// the sort items' big-endian ones.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/Filelayer.h"

namespace kv {

// What tells one version of a file from another: the file (device, inode) and its size and
// modification time to the nanosecond. A file renamed over another has another inode; a file
// rewritten in place another size or time.
struct TXbFileIdentity {
    uint64_t Device = 0;
    uint64_t Inode = 0;
    uint64_t Size = 0;
    int64_t ModifiedSeconds = 0;
    int64_t ModifiedNanoseconds = 0;
    bool operator==(const TXbFileIdentity&) const = default;
};

// The identity of the file a path names now; false (errno set) when it cannot be stat'ed.
bool XbFileIdentity(const std::string& path, TXbFileIdentity& identity);

// A whole file mapped read-only for the life of the object: a large index costs no memory
// until its blocks are read. The descriptor is closed before the constructor returns, and no
// lock is taken on the file: the mapping alone keeps the pages, counts for no "open file" of
// another process's check, and survives the file being renamed over or removed. Throws
// EXbaseError(xbOpen / xbRead).
class TXbMappedFile {
  public:
    explicit TXbMappedFile(const std::string& path);
    // The same, and the identity of the file mapped (from the descriptor mapped, so it names
    // exactly the mapped version even when the path is being replaced meanwhile).
    TXbMappedFile(const std::string& path, TXbFileIdentity* identity);
    ~TXbMappedFile();
    TXbMappedFile(const TXbMappedFile&) = delete;
    TXbMappedFile& operator=(const TXbMappedFile&) = delete;
    const uint8_t* data() const { return data_; }
    size_t size() const { return size_; }

  private:
    const uint8_t* data_ = nullptr;
    size_t size_ = 0;
    void* map_ = nullptr;
};

// Where the blocks of an index go: byte offsets of the file being written.
class TXbBlockSink {
  public:
    virtual ~TXbBlockSink() = default;
    virtual void Write(uint64_t offset, const uint8_t* data, size_t size) = 0;
};

// An index file replaced the one way files are replaced (TFileReplacement), with the engine's
// error codes.
class TXbReplacement : public TXbBlockSink {
  public:
    // Throws EXbaseError(xbCreate).
    explicit TXbReplacement(const std::string& path);
    ~TXbReplacement() override;
    TXbReplacement(const TXbReplacement&) = delete;
    TXbReplacement& operator=(const TXbReplacement&) = delete;
    // Throws EXbaseError(xbWrite).
    void Write(uint64_t offset, const uint8_t* data, size_t size) override;
    void Commit();

  private:
    std::string path_;
    std::unique_ptr<TFileReplacement> file_;
};

// Little-endian helpers for the file formats.
inline uint16_t XbGet16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t XbGet32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline void XbPut16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline void XbPut32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        p[i] = static_cast<uint8_t>(v >> (8 * i));
    }
}

// Big-endian helpers for sort items, whose byte order is their order.
inline uint32_t XbGetBig32(const uint8_t* p) {
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | p[3];
}
inline void XbPutBig32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        p[i] = static_cast<uint8_t>(v >> (24 - 8 * i));
    }
}
inline uint64_t XbGetBig64(const uint8_t* p) {
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) {
        v = (v << 8) | p[i];
    }
    return v;
}
inline void XbPutBig64(uint8_t* p, uint64_t v) {
    for (int i = 0; i < 8; ++i) {
        p[i] = static_cast<uint8_t>(v >> (56 - 8 * i));
    }
}

}  // namespace kv
