/*
 * Writes a B-tree bottom-up from keys that arrive already sorted, streaming each finished block to
 * the sink. The constructor works out every level's node count from the key count alone and places
 * the levels one after another from `firstPage`: leaves first, the root last. Add fills leaves;
 * each full node is closed by CloseNode, which passes its page and last key to AddChild on the
 * level above, and the same chain runs up to the root. Each level gathers consecutive finished
 * blocks in Pending and writes them in one call. Finish must come after the last Add.
 */
#include "xbase/Xbtreebuilder.h"

#include <algorithm>
#include <cstring>

#include "xbase/Txbbuildmonitor.h"
#include "xbase/Xberror.h"
#include "xbase/Xbfileio.h"

namespace kv {

namespace {

// Finished blocks of a level written together. Small enough that the buffers of one tree are
// taken again from the heap by the next, not faulted in afresh.
constexpr size_t kPendingBytes = 64 << 10;

// Example: count 10, maxKeys 4 gives {3, 1}: three leaves under one root. Zero keys still give one
// leaf.
std::vector<size_t> LevelNodes(size_t count, size_t maxKeys) {
    // With maxKeys 1, ceil(n / 1) is n, so the loop below would never end.
    std::vector<size_t> nodes{std::max<size_t>(1, (count + maxKeys - 1) / maxKeys)};
    while (nodes.back() > 1) {
        nodes.push_back((nodes.back() + maxKeys - 1) / maxKeys);
    }
    return nodes;
}

}  // namespace

size_t TXbTreeBuilder::Blocks(size_t count, size_t maxKeys) {
    size_t blocks = 0;
    for (size_t n : LevelNodes(count, maxKeys)) {
        blocks += n;
    }
    return blocks;
}

TXbTreeBuilder::TXbTreeBuilder(const TXbTreeLayout& layout, size_t maxKeys, size_t count,
                               uint32_t firstPage, TXbBlockSink& sink)
    : layout_(layout),
      maxKeys_(maxKeys),
      count_(count),
      firstPage_(firstPage),
      header_(layout.Mdx ? 8 : 4),
      recordAt_(layout.Mdx ? 0 : 4),
      keyAt_(layout.Mdx ? 4 : 8),
      pagesPerBlock_(static_cast<uint32_t>(layout.BlockBytes / layout.PageBytes)),
      sink_(sink) {
    // Rejecting maxKeys below 2 keeps LevelNodes from looping forever, and the size test makes
    // sure a full node fits in one block.
    if (maxKeys_ < 2 || header_ + maxKeys_ * layout_.EntryBytes > layout_.BlockBytes) {
        throw EXbaseError(xbParameter, "impossible keys per block");
    }
    uint32_t page = firstPage;
    for (size_t nodes : LevelNodes(count, maxKeys)) {
        Level level;
        level.Nodes = nodes;
        level.FirstPage = page;
        // The reserve covers the most blocks a level can hold before CloseNode flushes it.
        // Example: BlockBytes 512 gives 129 blocks, and the flush comes at 128. So Pending never
        // reallocates, and `block` pointers stay valid while a node is filled.
        level.Pending.reserve(std::min(nodes, kPendingBytes / layout_.BlockBytes + 1) *
                              layout_.BlockBytes);
        // Each level takes a contiguous run of pages. This keeps a level's pending blocks adjacent
        // in the file, so one offset is enough for them.
        page += static_cast<uint32_t>(nodes) * pagesPerBlock_;
        levels_.push_back(std::move(level));
    }
}

uint32_t TXbTreeBuilder::PageOf(const Level& level, size_t node) const {
    return level.FirstPage + static_cast<uint32_t>(node) * pagesPerBlock_;
}

uint32_t TXbTreeBuilder::LastLeafPage() const {
    return PageOf(levels_.front(), levels_.front().Nodes - 1);
}

uint32_t TXbTreeBuilder::PagesUsed() const {
    const Level& top = levels_.back();
    return top.FirstPage + static_cast<uint32_t>(top.Nodes) * pagesPerBlock_ - firstPage_;
}

// Keys in a leaf, or children of a branch, that node `node` of `level` takes.
size_t TXbTreeBuilder::Planned(size_t level, size_t node) const {
    if (level == 0) {
        // The clamp handles the last leaf. Example: count 10, maxKeys 4, node 2 gives min(4, 10 -
        // 8) = 2. Past the end it gives 0.
        return std::min(maxKeys_, count_ - std::min(count_, node * maxKeys_));
    }
    const size_t below = levels_[level - 1].Nodes;
    const size_t nodes = levels_[level].Nodes;
    // The first below % nodes nodes take one child more. Example: 9 children over 2 nodes gives 5
    // and 4.
    return below / nodes + (node < below % nodes ? 1 : 0);
}

uint8_t* TXbTreeBuilder::OpenBlock(Level& level) {
    if (!level.Open) {
        if (level.Pending.empty()) {
            // The offset is taken only when a run starts; blocks appended later follow it in the
            // file.
            level.PendingOffset =
                static_cast<uint64_t>(PageOf(level, level.Node)) * layout_.PageBytes;
        }
        // The node is built where it waits to be written, its unused bytes zero.
        level.Pending.resize(level.Pending.size() + layout_.BlockBytes, 0);
        level.Open = true;
    }
    return level.Pending.data() + level.Pending.size() - layout_.BlockBytes;
}

void TXbTreeBuilder::Flush(Level& level) {
    if (!level.Pending.empty()) {
        sink_.Write(level.PendingOffset, level.Pending.data(), level.Pending.size());
        level.Pending.clear();
    }
}

void TXbTreeBuilder::CloseNode(size_t index, const uint8_t* lastKey) {
    Level& level = levels_[index];
    uint8_t* block = OpenBlock(level);
    // A branch records one key fewer than it has children.
    const size_t keys = index == 0 ? level.Children : level.Children - 1;
    XbPut32(block, static_cast<uint32_t>(keys));
    const uint32_t page = PageOf(level, level.Node);
    level.Open = false;
    level.Children = 0;
    ++level.Node;
    if (monitor_ != nullptr) {
        monitor_->Block();
    }
    // The page and last key go up to the parent. On the top level, the node just closed is the
    // root.
    if (index + 1 < levels_.size()) {
        AddChild(index + 1, page, lastKey);
    } else {
        root_ = page;
    }
    // Flushing happens only after AddChild, so the parent's write never splits this level's run.
    if (level.Pending.size() >= kPendingBytes) {
        Flush(level);
    }
}

void TXbTreeBuilder::AddChild(size_t index, uint32_t page, const uint8_t* lastKey) {
    Level& level = levels_[index];
    uint8_t* block = OpenBlock(level);
    const size_t planned = Planned(index, level.Node);
    uint8_t* entry = block + header_ + level.Children * layout_.EntryBytes;
    XbPut32(entry, page);
    // A branch holds one key fewer than children: the last child's key is its parent's.
    if (level.Children + 1 < planned) {
        std::memcpy(entry + keyAt_, lastKey, layout_.KeyLength);
    }
    if (++level.Children == planned) {
        CloseNode(index, lastKey);
    }
}

void TXbTreeBuilder::Add(uint32_t recno, const uint8_t* key) {
    // Checking before writing keeps an extra key from reaching a leaf beyond the planned shape.
    if (added_ == count_) {
        throw EXbaseError(xbParameter, "more keys than the tree was built for");
    }
    ++added_;
    Level& leaves = levels_.front();
    uint8_t* block = OpenBlock(leaves);
    uint8_t* entry = block + header_ + leaves.Children * layout_.EntryBytes;
    XbPut32(entry + recordAt_, recno);
    std::memcpy(entry + keyAt_, key, layout_.KeyLength);
    // The leaf closes as soon as it holds its planned number of keys. The last leaf may close
    // short.
    if (++leaves.Children == Planned(0, leaves.Node)) {
        CloseNode(0, key);
    }
}

void TXbTreeBuilder::Finish() {
    if (added_ != count_) {
        throw EXbaseError(xbParameter, "fewer keys than the tree was built for");
    }
    // With no keys, Add never closes the single leaf. Here CloseNode opens it, writes a count of
    // 0, and makes it the root.
    if (count_ == 0) {
        const std::vector<uint8_t> none(layout_.KeyLength, 0);
        CloseNode(0, none.data());  // one empty leaf is the whole tree
    }
    // Every level is flushed, because blocks can remain pending on each one.
    for (Level& level : levels_) {
        Flush(level);
    }
}

}  // namespace kv
