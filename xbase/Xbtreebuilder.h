#pragma once
// Writes the B-tree of one .MDX tag or one .NDX file from its keys in order, as the tree walker
// reads it: leaves filled completely, then each branch level with at most `MaxKeys` children to
// a node (room for one more key), the children of a level spread evenly over its nodes. The
// shape follows from the number of keys alone, so every block's place in the file is known
// before the first key arrives: keys stream in, blocks stream out, and only one node per level
// is held in memory.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "xbase/Txbtreewalker.h"
#include "xbase/Xbfileio.h"

namespace kv {

class TXbBuildMonitor;

class TXbTreeBuilder {
  public:
    // The tree of `count` keys in `layout` (Mdx, BlockBytes, PageBytes, KeyLength, EntryBytes),
    // `maxKeys` keys to a leaf, its first block at page `firstPage`.
    TXbTreeBuilder(const TXbTreeLayout& layout, size_t maxKeys, size_t count, uint32_t firstPage,
                   TXbBlockSink& sink);

    // Blocks the tree takes, leaves and branches.
    static size_t Blocks(size_t count, size_t maxKeys);

    // Where each finished block is counted (null: nowhere).
    void SetMonitor(TXbBuildMonitor* monitor) { monitor_ = monitor; }

    // The next key in order, with its record number; KeyLength bytes.
    void Add(uint32_t recno, const uint8_t* key);
    // After the last key: writes what remains. Throws EXbaseError(xbParameter) when fewer or
    // more keys came than announced.
    void Finish();

    uint32_t RootPage() const { return root_; }
    uint32_t FirstLeafPage() const { return firstPage_; }
    uint32_t LastLeafPage() const;
    uint32_t PagesUsed() const;

  private:
    struct Level {
        size_t Nodes = 0;        // nodes of this level
        uint32_t FirstPage = 0;  // page of its first node
        size_t Node = 0;         // node being filled
        size_t Children = 0;     // children (branch) or keys (leaf) in it so far
        // Blocks not yet written, in order; the last one is the node being filled when Open.
        std::vector<uint8_t> Pending;
        bool Open = false;
        uint64_t PendingOffset = 0;
    };
    size_t Planned(size_t level, size_t node) const;
    void CloseNode(size_t level, const uint8_t* lastKey);
    void AddChild(size_t level, uint32_t page, const uint8_t* lastKey);
    uint8_t* OpenBlock(Level& level);
    void Flush(Level& level);
    uint32_t PageOf(const Level& level, size_t node) const;

    TXbTreeLayout layout_;
    size_t maxKeys_;
    size_t count_;
    size_t added_ = 0;
    uint32_t firstPage_;
    uint32_t root_ = 0;
    size_t header_;    // bytes before the first entry of a node
    size_t recordAt_;  // offset of the record number in an entry
    size_t keyAt_;     // offset of the key in an entry
    uint32_t pagesPerBlock_;
    std::vector<Level> levels_;  // 0: leaves
    TXbBlockSink& sink_;
    TXbBuildMonitor* monitor_ = nullptr;
};

}  // namespace kv
