#pragma once
// External sort of fixed-width items in memcmp order, in bounded memory: items gather in a run
// buffer; a full buffer is sorted and written to a spill file beside the index being built; the
// sorted runs are merged at the end. A spill file is unlinked as soon as it is made, so nothing
// is left behind whatever happens to the process.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "xbase/Xbbuffer.h"

namespace kv {

class TXbBuildMonitor;

class TXbKeySorter {
  public:
    // `memoryBytes` bounds the run buffer and its sorting arrays together; spill files go to
    // `spillFolder`. Items that agree on their first `orderBytes` bytes keep the order in which
    // they were appended (callers append in the order the rest of the item would give, such as
    // record numbers, and save the sort from comparing it). Throws EXbaseError(xbParameter) for
    // an item width of 0.
    TXbKeySorter(size_t itemBytes, size_t orderBytes, size_t memoryBytes, std::string spillFolder);
    ~TXbKeySorter();
    TXbKeySorter(const TXbKeySorter&) = delete;
    TXbKeySorter& operator=(const TXbKeySorter&) = delete;

    size_t ItemBytes() const { return itemBytes_; }
    // The memory one item takes while its run is gathered and sorted.
    size_t ItemCost() const;
    // A new bound for the run buffer; before the first Append.
    void SetMemory(size_t memoryBytes);
    // Room for `items` items at once (within the run size), so a table whose size is known
    // fills one allocation instead of growing one.
    void Reserve(size_t items);
    // Whether `items` items fit in one run, sorted in memory without spilling.
    bool Fits(size_t items) const { return items <= capacity_; }
    // Gives sorters that each take at most `items` items, all in one run, their memory in one
    // allocation: each its items, and one scratch array that they share (they sort one after
    // another, on one thread). One allocation leaves less of its last huge page unused than one
    // per array. Before their first Append.
    static void ShareMemory(const std::vector<TXbKeySorter*>& sorters, size_t items);
    // Where the sorting, spilling and merging count their work (null: nowhere); before Append.
    void SetMonitor(TXbBuildMonitor* monitor) { monitor_ = monitor; }
    // A slot for the next item, to be filled in place (valid until the next call).
    uint8_t* Append();

    // Tells whether two items (in order) hold the same key.
    using TSameKey = std::function<bool(const uint8_t*, const uint8_t*)>;
    // Ends the input; from then on Next() gives the items in order. With `same`, of a row of
    // items holding the same key only the first is kept, and Count() is the number kept.
    // Throws EXbaseError(xbCreate / xbWrite / xbRead) when a spill file fails.
    void Finish(TSameKey same = nullptr);
    size_t Count() const { return count_; }
    // The next item in order, or null at the end.
    const uint8_t* Next();

  private:
    struct Run;
    // Sorts the run buffer in place.
    void SortBuffer();
    size_t ScratchBytes(size_t items) const;
    void SetArrays(uint8_t* items, size_t allocated, uint8_t* scratch, size_t sortable);
    void Spill();
    void ReleaseMemory();
    void MergeInto(std::unique_ptr<Run>& target, const TSameKey& same);
    const uint8_t* NextMerged();
    bool Before(size_t a, size_t b) const;
    void SiftDown(size_t at);

    size_t itemBytes_;
    size_t orderBytes_;
    // Items of twelve bytes ordered by their first eight (numbers, dates) are sorted by a
    // least-significant-byte radix sort; others by a most-significant-byte one.
    bool inPlace_;
    size_t capacity_;  // items in the run buffer
    std::string folder_;
    // The run buffer and the sort's scratch array: either this sorter's own or memory shared
    // with other sorters, kept from one run to the next (fresh memory costs page faults).
    TXbBuffer ownItems_;
    TXbBuffer ownScratch_;
    std::shared_ptr<TXbBuffer> shared_;
    uint8_t* items_ = nullptr;
    uint8_t* scratch_ = nullptr;
    size_t allocated_ = 0;  // items the run buffer holds
    size_t sortable_ = 0;   // items the scratch array serves
    size_t used_ = 0;
    std::vector<std::unique_ptr<Run>> runs_;
    // Reading: either the sorted buffer, or a merge of the runs.
    size_t position_ = 0;
    bool merging_ = false;
    TSameKey same_;
    std::vector<uint8_t> last_;
    bool haveLast_ = false;
    std::vector<size_t> heap_;  // run indices, a heap by their current items
    bool advance_ = false;      // the top run's current item was given out
    size_t count_ = 0;
    TXbBuildMonitor* monitor_ = nullptr;
};

}  // namespace kv
