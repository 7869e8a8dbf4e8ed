#pragma once
// Walks the B-tree of one .MDX tag or one .NDX file held in memory: first key, next key, seek.
// What it reads is checked: page numbers against the file, entry counts against the block,
// every leaf at one depth, no node reached twice in a walk, keys in the tag's order along a
// walk and within the bounds its branches give (a branch's key is the last key below it), and
// record numbers against the table when the count is given. A corrupt or misread index is an
// engine error (xbIndex) with its reason, never a read outside the file, an endless walk or a
// silent wrong order.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

struct TXbTreeLayout {
    bool Mdx = true;           // .MDX: record/child first; .NDX: child, then record
    size_t BlockBytes = 1024;  // size of one node
    size_t PageBytes = 512;    // unit of page numbers in the file
    size_t KeyLength = 10;
    size_t EntryBytes = 16;  // one entry: pointer(s) and key, a multiple of 4
    char KeyType = 'C';      // C N D, as stored
    bool Descending = false;
};

class TXbTreeWalker {
  public:
    // `file` holds `size` bytes, the whole index file; it must outlive the walker.
    TXbTreeWalker(const uint8_t* file, size_t size, const TXbTreeLayout& layout, uint32_t rootPage);

    // Record numbers outside 1..count are then reported as corruption.
    void SetRecordCount(uint32_t count) {
        recordCount_ = count;
        checkRecords_ = true;
    }

    // Each returns false at the end of the tag.
    bool First();
    bool Next();
    // Positions on the first key not less than `key` (in the tag's order; a character key may be
    // shorter than the key length and then matches as a prefix). False when there is none.
    bool Seek(std::string_view key);

    bool Eof() const { return eof_; }
    uint32_t RecNo() const { return recno_; }
    const uint8_t* Key() const { return key_; }

    // Compares a stored key with a search key in the tag's order.
    int Compare(const uint8_t* stored, std::string_view key) const;

  private:
    struct Level {
        uint32_t Page;
        uint32_t Index;
        uint32_t Count;  // entries (leaf) or keys (branch)
        bool Leaf;
    };
    const uint8_t* Node(uint32_t page) const;
    Level Load(uint32_t page) const;
    const uint8_t* Entry(const uint8_t* node, uint32_t i) const;
    uint32_t Child(const uint8_t* node, uint32_t i) const;
    uint32_t Record(const uint8_t* node, uint32_t i) const;
    void Push(uint32_t page);
    void Restart();
    void TakeBounds();
    bool Settle();
    bool IsBranch(const uint8_t* node, uint32_t count) const;
    uint32_t LastChild(const uint8_t* node, uint32_t count) const;
    [[noreturn]] void Corrupt(const std::string& what, uint32_t page) const;

    const uint8_t* file_;
    size_t size_;
    TXbTreeLayout layout_;
    uint32_t root_;
    size_t pageHeader_;
    size_t pointerBytes_;
    size_t slots_;          // entries that fit in a block
    size_t leafDepth_ = 0;  // depth of the leaves (1 = the root), 0 until one is reached
    bool checkRecords_ = false;
    uint32_t recordCount_ = 0;
    bool ordered_ = false;  // a previous key of this walk is kept in previous_
    std::string previous_;
    // The keys of the current leaf lie between these branch keys (null: no bound).
    const uint8_t* lowest_ = nullptr;
    const uint8_t* highest_ = nullptr;
    std::vector<Level> stack_;
    // The pages this walk has entered, one bit each, and which bits to clear for the next.
    std::vector<uint64_t> seen_;
    std::vector<uint32_t> seenPages_;
    bool eof_ = true;
    uint32_t recno_ = 0;
    const uint8_t* key_ = nullptr;
};

}  // namespace kv
