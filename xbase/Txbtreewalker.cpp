#include "xbase/Txbtreewalker.h"

#include <cstring>
#include <string>

#include "xbase/Xberror.h"
#include "xbase/Xbkeys.h"

namespace kv {

namespace {

constexpr size_t kMaxDepth = 32;

uint32_t Get32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

}  // namespace

TXbTreeWalker::TXbTreeWalker(const uint8_t* file, size_t size, const TXbTreeLayout& layout,
                             uint32_t rootPage)
    : file_(file),
      size_(size),
      layout_(layout),
      root_(rootPage),
      pageHeader_(layout.Mdx ? 8 : 4),
      pointerBytes_(layout.Mdx ? 4 : 8) {
    if (layout_.EntryBytes < pointerBytes_ + layout_.KeyLength ||
        layout_.EntryBytes > layout_.BlockBytes - pageHeader_) {
        throw EXbaseError(xbIndex, "impossible key entry length");
    }
    slots_ = (layout_.BlockBytes - pageHeader_) / layout_.EntryBytes;
}

void TXbTreeWalker::Corrupt(const std::string& what, uint32_t page) const {
    throw EXbaseError(xbIndex, what + " (page " + std::to_string(page) + ")");
}

// A branch holds one child pointer more than keys, where the next entry would begin. An .MDX
// branch filled to its last key keeps it there too: the keys a block holds, (block - 12) /
// entry, always leave those 4 bytes. A block without room for the pointer is a leaf.
uint32_t TXbTreeWalker::LastChild(const uint8_t* node, uint32_t count) const {
    const size_t at = pageHeader_ + size_t{count} * layout_.EntryBytes;
    if (layout_.Mdx) {
        return at + 4 <= layout_.BlockBytes ? Get32(node + at) : 0;
    }
    return at + layout_.EntryBytes <= layout_.BlockBytes ? Child(node, count) : 0;
}

// The format's rule: a leaf has no pointer after its last key.
bool TXbTreeWalker::IsBranch(const uint8_t* node, uint32_t count) const {
    return LastChild(node, count) != 0;
}

const uint8_t* TXbTreeWalker::Node(uint32_t page) const {
    const uint64_t offset = static_cast<uint64_t>(page) * layout_.PageBytes;
    if (page == 0 || offset + layout_.BlockBytes > size_) {
        throw EXbaseError(xbIndex,
                          "a node points outside the file (page " + std::to_string(page) + ")");
    }
    return file_ + offset;
}

const uint8_t* TXbTreeWalker::Entry(const uint8_t* node, uint32_t i) const {
    return node + pageHeader_ + static_cast<size_t>(i) * layout_.EntryBytes;
}

uint32_t TXbTreeWalker::Child(const uint8_t* node, uint32_t i) const {
    return Get32(Entry(node, i));
}

uint32_t TXbTreeWalker::Record(const uint8_t* node, uint32_t i) const {
    return Get32(Entry(node, i) + (layout_.Mdx ? 0 : 4));
}

TXbTreeWalker::Level TXbTreeWalker::Load(uint32_t page) const {
    const uint8_t* node = Node(page);
    const uint32_t count = Get32(node);
    if (count > slots_) {
        Corrupt("a node holds more entries than fit in it", page);
    }
    bool leaf;
    if (layout_.Mdx) {
        leaf = !IsBranch(node, count);
    } else {
        leaf = Child(node, 0) == 0;
        if (!leaf && count + 1 > slots_) {
            Corrupt("a branch node is overfull", page);
        }
    }
    return Level{page, 0, count, leaf};
}

void TXbTreeWalker::Push(uint32_t page) {
    if (stack_.size() >= kMaxDepth) {
        throw EXbaseError(xbIndex, "the tree is deeper than its file allows (a loop?)");
    }
    stack_.push_back(Load(page));
    // A walk enters each node of a tree once; a node entered again would repeat its keys or
    // loop, and hide the node that should have been there.
    if (seen_.empty()) {
        seen_.assign(size_ / layout_.PageBytes / 64 + 1, 0);
    }
    const uint64_t bit = uint64_t{1} << (page % 64);
    if ((seen_[page / 64] & bit) != 0) {
        Corrupt("the tree reaches a node twice (a loop?)", page);
    }
    seen_[page / 64] |= bit;
    seenPages_.push_back(page);
    const Level& level = stack_.back();
    if (level.Leaf) {
        // In a B-tree every leaf lies at one depth; one that does not is a misread tree.
        if (leafDepth_ == 0) {
            leafDepth_ = stack_.size();
        } else if (stack_.size() != leafDepth_) {
            Corrupt("the leaves of the tree are not all at one depth", page);
        }
        TakeBounds();
    } else if (leafDepth_ != 0 && stack_.size() >= leafDepth_) {
        Corrupt("the leaves of the tree are not all at one depth", page);
    }
}

// The branch keys around the leaf just entered: the key of the entry that led down to it and
// the one before, from the nearest branches that have them. A seek trusts them to find its key,
// so a leaf whose keys lie outside them is a corrupt tree, not an empty range.
void TXbTreeWalker::TakeBounds() {
    lowest_ = nullptr;
    highest_ = nullptr;
    for (size_t d = stack_.size() - 1; d-- > 0 && (lowest_ == nullptr || highest_ == nullptr);) {
        const Level& level = stack_[d];
        const uint8_t* node = Node(level.Page);
        if (highest_ == nullptr && level.Index < level.Count) {
            highest_ = Entry(node, level.Index) + pointerBytes_;
        }
        if (lowest_ == nullptr && level.Index > 0) {
            lowest_ = Entry(node, level.Index - 1) + pointerBytes_;
        }
    }
}

// Moves from the current stack position to the next valid leaf entry, or to the end.
bool TXbTreeWalker::Settle() {
    while (!stack_.empty()) {
        Level& level = stack_.back();
        if (level.Leaf) {
            if (level.Index < level.Count) {
                const uint8_t* node = Node(level.Page);
                recno_ = Record(node, level.Index);
                key_ = Entry(node, level.Index) + pointerBytes_;
                if (checkRecords_ && (recno_ < 1 || recno_ > recordCount_)) {
                    Corrupt("the index names record " + std::to_string(recno_) +
                                " which the table does not hold",
                            level.Page);
                }
                const auto bound = [this](const uint8_t* key) {
                    return std::string_view(reinterpret_cast<const char*>(key), layout_.KeyLength);
                };
                if ((ordered_ && Compare(key_, previous_) < 0) ||
                    (lowest_ != nullptr && Compare(key_, bound(lowest_)) < 0) ||
                    (highest_ != nullptr && Compare(key_, bound(highest_)) > 0)) {
                    Corrupt("the index's keys are out of order", level.Page);
                }
                previous_.assign(reinterpret_cast<const char*>(key_), layout_.KeyLength);
                ordered_ = true;
                eof_ = false;
                return true;
            }
            stack_.pop_back();
            if (!stack_.empty()) {
                ++stack_.back().Index;
            }
            continue;
        }
        if (level.Index > level.Count) {
            stack_.pop_back();
            if (!stack_.empty()) {
                ++stack_.back().Index;
            }
            continue;
        }
        const uint8_t* node = Node(level.Page);
        const uint32_t child =
            level.Index == level.Count ? LastChild(node, level.Count) : Child(node, level.Index);
        Push(child);
    }
    eof_ = true;
    recno_ = 0;
    key_ = nullptr;
    return false;
}

void TXbTreeWalker::Restart() {
    stack_.clear();
    ordered_ = false;
    for (const uint32_t page : seenPages_) {
        seen_[page / 64] = 0;
    }
    seenPages_.clear();
}

bool TXbTreeWalker::First() {
    Restart();
    Push(root_);
    return Settle();
}

bool TXbTreeWalker::Next() {
    if (eof_ || stack_.empty()) {
        return false;
    }
    ++stack_.back().Index;
    return Settle();
}

int TXbTreeWalker::Compare(const uint8_t* stored, std::string_view key) const {
    int r;
    if (layout_.KeyType == 'C') {
        const size_t n = key.size() < layout_.KeyLength ? key.size() : layout_.KeyLength;
        r = n == 0 ? 0 : std::memcmp(stored, key.data(), n);
    } else {
        double a;
        double b;
        if (layout_.KeyLength == static_cast<size_t>(kBcdKeyLength) &&
            key.size() == static_cast<size_t>(kBcdKeyLength)) {
            a = DecodeBcd(stored);
            b = DecodeBcd(reinterpret_cast<const uint8_t*>(key.data()));
        } else if (key.size() == sizeof(double) && layout_.KeyLength == sizeof(double)) {
            std::memcpy(&a, stored, sizeof a);
            std::memcpy(&b, key.data(), sizeof b);
        } else {
            throw EXbaseError(xbParameter, "a search key does not match the tag's key form");
        }
        r = a < b ? -1 : (a > b ? 1 : 0);
    }
    return layout_.Descending ? -r : r;
}

bool TXbTreeWalker::Seek(std::string_view key) {
    // The descent from the root takes at each branch the first key not less than the sought
    // one. From a walker standing on a leaf, the nodes of its path down to the first branch
    // that would choose otherwise are the ones that descent would enter too: the search starts
    // there instead of at the root (the seeks of one query mostly land near each other). The
    // walk then starts afresh from the seek, as after a descent from the root.
    size_t keep = 0;
    if (!eof_ && !stack_.empty() && stack_.back().Leaf) {
        keep = 1;
        for (size_t d = 0; d + 1 < stack_.size(); ++d) {
            const Level& level = stack_[d];
            const uint8_t* node = Node(level.Page);
            const bool afterLow =
                level.Index == 0 || Compare(Entry(node, level.Index - 1) + pointerBytes_, key) < 0;
            const bool withinHigh = level.Index >= level.Count ||
                                    Compare(Entry(node, level.Index) + pointerBytes_, key) >= 0;
            if (!afterLow || !withinHigh) {
                break;
            }
            keep = d + 2;
        }
    }
    if (keep == 0) {
        Restart();
        Push(root_);
    } else {
        stack_.resize(keep);
        ordered_ = false;
        for (const uint32_t page : seenPages_) {
            seen_[page / 64] = 0;
        }
        seenPages_.clear();
        for (const Level& level : stack_) {
            seen_[level.Page / 64] |= uint64_t{1} << (level.Page % 64);
            seenPages_.push_back(level.Page);
        }
    }
    for (;;) {
        Level& level = stack_.back();
        const uint8_t* node = Node(level.Page);
        // The first entry not less than the key, by halving: a node's keys are in the tag's
        // order (a walk checks that order as it goes).
        uint32_t i = 0;
        uint32_t end = level.Count;
        while (i < end) {
            const uint32_t mid = i + (end - i) / 2;
            if (Compare(Entry(node, mid) + pointerBytes_, key) < 0) {
                i = mid + 1;
            } else {
                end = mid;
            }
        }
        level.Index = i;
        if (level.Leaf) {
            return Settle();
        }
        Push(i == level.Count ? LastChild(node, i) : Child(node, i));
    }
}

}  // namespace kv
