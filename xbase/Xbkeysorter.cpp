#include "xbase/Xbkeysorter.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "common/Diskdirectoryutil.h"
#include "common/Filelayer.h"
#include "xbase/Txbbuildmonitor.h"
#include "xbase/Xberror.h"

namespace kv {

namespace {

// An item's place in the sort: a chunk of its ordering bytes and its index in the run buffer
// (or, sorting in place, its last four bytes). Packed to 12 bytes: fresh memory is the dearest
// part of a sort.
#pragma pack(push, 4)
struct SortEntry {
    uint64_t Chunk;  // eight item bytes, big-endian, so integer order is memcmp order
    uint32_t Index;
};
#pragma pack(pop)
static_assert(sizeof(SortEntry) == 12);

constexpr size_t kSmallGroup = 64;           // sorted by comparisons below this size
constexpr size_t kIoBytes = 1 << 20;         // write buffer of a spill
constexpr size_t kRunReadBytes = 256 << 10;  // read buffer of each run while merging
constexpr size_t kTick = 4096;               // items between two counts of the work
// Items in sorted order are scattered over the run buffer: each is fetched this many items
// before it is read.
constexpr size_t kAhead = 16;

// Counts the sort's work for the build's monitor, kTick items at a time.
class Ticker {
  public:
    explicit Ticker(TXbBuildMonitor* monitor) : monitor_(monitor) {}
    void operator()(size_t items = 1) {
        if (monitor_ == nullptr) {
            return;
        }
        pending_ += items;
        while (pending_ >= kTick) {
            const size_t now = std::min<size_t>(pending_, kXbProgressStep);
            monitor_->Items(now);
            pending_ -= now;
        }
    }

  private:
    TXbBuildMonitor* monitor_;
    size_t pending_ = 0;
};

// Eight bytes of an item from `offset` on, as a big-endian number; bytes past `bytes` count 0.
uint64_t Chunk(const uint8_t* item, size_t bytes, size_t offset) {
    if (offset + 8 <= bytes) {
        uint64_t value;
        std::memcpy(&value, item + offset, sizeof value);
        return __builtin_bswap64(value);
    }
    uint64_t value = 0;
    for (size_t i = 0; i < 8; ++i) {
        value = (value << 8) | (offset + i < bytes ? item[offset + i] : 0);
    }
    return value;
}

// Stable insertion sort of a small group by its chunk, then by the rest of the ordering bytes.
void InsertionSort(SortEntry* first, SortEntry* last, const uint8_t* items, size_t itemBytes,
                   size_t offset, size_t orderBytes) {
    const size_t rest = offset + 8 < orderBytes ? orderBytes - offset - 8 : 0;
    auto less = [&](const SortEntry& a, const SortEntry& b) {
        if (a.Chunk != b.Chunk) {
            return a.Chunk < b.Chunk;
        }
        return rest > 0 &&
               std::memcmp(items + static_cast<size_t>(a.Index) * itemBytes + offset + 8,
                           items + static_cast<size_t>(b.Index) * itemBytes + offset + 8, rest) < 0;
    };
    for (SortEntry* i = first + 1; i < last; ++i) {
        const SortEntry moving = *i;
        SortEntry* j = i;
        while (j > first && less(moving, *(j - 1))) {
            *j = *(j - 1);
            --j;
        }
        *j = moving;
    }
}

// LSD radix sort of entries by Chunk, stable; passes over bytes that every entry shares are
// skipped (numbers of one magnitude, text of one prefix).
void RadixSort(SortEntry* first, SortEntry* last, SortEntry* scratch, Ticker& tick) {
    const size_t n = static_cast<size_t>(last - first);
    size_t counts[8][256] = {};
    for (size_t from = 0; from < n; from += kTick) {
        const size_t to = std::min(n, from + kTick);
        for (const SortEntry* e = first + from; e != first + to; ++e) {
            for (int b = 0; b < 8; ++b) {
                ++counts[b][(e->Chunk >> (8 * b)) & 0xFF];
            }
        }
        tick(to - from);
    }
    SortEntry* from = first;
    SortEntry* to = scratch;
    for (int b = 0; b < 8; ++b) {
        size_t* count = counts[b];
        if (count[(first->Chunk >> (8 * b)) & 0xFF] == n) {
            continue;
        }
        size_t offset = 0;
        for (size_t v = 0; v < 256; ++v) {
            const size_t c = count[v];
            count[v] = offset;
            offset += c;
        }
        for (size_t begin = 0; begin < n; begin += kTick) {
            const size_t end = std::min(n, begin + kTick);
            for (size_t i = begin; i < end; ++i) {
                to[count[(from[i].Chunk >> (8 * b)) & 0xFF]++] = from[i];
            }
            tick(end - begin);
        }
        std::swap(from, to);
    }
    if (from != first) {
        std::copy(from, from + n, first);
    }
}

[[noreturn]] void SpillError(int code, const std::string& what) {
    throw EXbaseError(code, what + ": " + SystemErrorText(errno));
}

// A new sort file in `folder`, unlinked at once so that it goes with the process, whatever
// happens to it; its items written through a buffer.
class SpillFile {
  public:
    explicit SpillFile(const std::string& folder) : folder_(folder) {
        std::string templ = (folder.empty() ? std::string(".") : folder) + "/.xbsort.XXXXXX";
        fd_ = ::mkostemp(templ.data(), O_CLOEXEC);
        if (fd_ < 0) {
            SpillError(xbCreate, "cannot make a sort file in " + folder);
        }
        ::unlink(templ.c_str());
        out_.reserve(kIoBytes);
    }
    void Add(const uint8_t* item, size_t bytes) {
        out_.insert(out_.end(), item, item + bytes);
        if (out_.size() + bytes > kIoBytes) {
            Flush();
        }
    }
    void Flush() {
        if (!WriteAll(fd_, out_.data(), out_.size())) {
            SpillError(xbWrite, "cannot write a sort file in " + folder_);
        }
        out_.clear();
    }
    // The descriptor, handed to the run that reads it back.
    int Release() {
        Flush();
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    ~SpillFile() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }

  private:
    std::string folder_;
    int fd_ = -1;
    std::vector<uint8_t> out_;
};

}  // namespace

struct TXbKeySorter::Run {
    int Fd = -1;
    size_t Items = 0;
    size_t Read = 0;  // items read so far
    std::vector<uint8_t> Buffer;
    size_t Offset = 0;  // in Buffer
    size_t Filled = 0;
    uint64_t FileOffset = 0;
    ~Run() {
        if (Fd >= 0) {
            ::close(Fd);
        }
    }
    const uint8_t* Current() const { return Buffer.data() + Offset; }
};

TXbKeySorter::TXbKeySorter(size_t itemBytes, size_t orderBytes, size_t memoryBytes,
                           std::string spillFolder)
    : itemBytes_(itemBytes),
      orderBytes_(std::min(orderBytes, itemBytes)),
      inPlace_(itemBytes_ == sizeof(SortEntry) && orderBytes_ == sizeof(uint64_t)),
      folder_(std::move(spillFolder)) {
    if (itemBytes_ == 0) {
        throw EXbaseError(xbParameter, "an item of no bytes cannot be sorted");
    }
    SetMemory(memoryBytes);
}

size_t TXbKeySorter::ItemCost() const {
    return inPlace_ ? itemBytes_ + sizeof(SortEntry) : itemBytes_ + 2 * sizeof(SortEntry);
}

void TXbKeySorter::SetMemory(size_t memoryBytes) {
    capacity_ = std::max<size_t>(1024, memoryBytes / ItemCost());
    capacity_ = std::min<size_t>(capacity_, 0xFFFFFFFFu);
}

TXbKeySorter::~TXbKeySorter() = default;

void TXbKeySorter::SetArrays(uint8_t* items, size_t allocated, uint8_t* entries,
                             uint8_t* scratch) {
    items_ = items;
    allocated_ = allocated;
    entries_ = entries;
    scratch_ = scratch;
    sortable_ = allocated;
}

void TXbKeySorter::ShareMemory(const std::vector<TXbKeySorter*>& sorters, size_t items) {
    auto rounded = [](size_t bytes) { return (bytes + 63) & ~size_t{63}; };
    size_t total = rounded(items * sizeof(SortEntry));  // the scratch array
    for (const TXbKeySorter* sorter : sorters) {
        total += rounded(items * sorter->itemBytes_);
        total += sorter->inPlace_ ? 0 : rounded(items * sizeof(SortEntry));
    }
    auto memory = std::make_shared<TXbBuffer>(total);
    uint8_t* at = memory->data();
    uint8_t* scratch = at;
    at += rounded(items * sizeof(SortEntry));
    for (TXbKeySorter* sorter : sorters) {
        uint8_t* own = at;
        at += rounded(items * sorter->itemBytes_);
        uint8_t* entries = nullptr;
        if (!sorter->inPlace_) {
            entries = at;
            at += rounded(items * sizeof(SortEntry));
        }
        sorter->shared_ = memory;
        sorter->SetArrays(own, items, entries, scratch);
    }
}

void TXbKeySorter::Reserve(size_t items) {
    items = std::min(items, capacity_);
    if (items > allocated_) {
        TXbBuffer larger(items * itemBytes_);
        if (used_ > 0) {
            std::memcpy(larger.data(), items_, used_ * itemBytes_);
        }
        ownItems_ = std::move(larger);
        items_ = ownItems_.data();
        allocated_ = items;
    }
}

uint8_t* TXbKeySorter::Append() {
    if (used_ == capacity_) {
        Spill();
    }
    if (used_ == allocated_) {
        // Grows by doubling up to the run size, so small tables take little memory.
        Reserve(std::max<size_t>(used_ * 2, 4096));
    }
    return items_ + (used_++) * itemBytes_;
}

const uint8_t* TXbKeySorter::ItemAt(size_t i) const {
    if (inPlace_) {
        return items_ + i * itemBytes_;
    }
    const SortEntry* entries = reinterpret_cast<const SortEntry*>(entries_);
    return items_ + static_cast<size_t>(entries[i].Index) * itemBytes_;
}

void TXbKeySorter::Prefetch(size_t i) const {
    if (i < used_ && !inPlace_) {
        const uint8_t* item = ItemAt(i);
        __builtin_prefetch(item);
        __builtin_prefetch(item + itemBytes_ - 1);
    }
}

void TXbKeySorter::SortBuffer() {
    const size_t n = used_;
    if (n == 0) {
        return;
    }
    if (sortable_ < n) {
        ownEntries_ = TXbBuffer();
        ownScratch_ = TXbBuffer();
        if (!inPlace_) {
            ownEntries_ = TXbBuffer(n * sizeof(SortEntry));
        }
        ownScratch_ = TXbBuffer(n * sizeof(SortEntry));
        entries_ = ownEntries_.data();
        scratch_ = ownScratch_.data();
        sortable_ = n;
    }
    SortEntry* scratch = reinterpret_cast<SortEntry*>(scratch_);
    Ticker tick(monitor_);
    if (inPlace_) {
        // Each item becomes its own sort entry, in place, and back to its bytes once sorted.
        SortEntry* entries = reinterpret_cast<SortEntry*>(items_);
        for (size_t i = 0; i < n; ++i) {
            const uint8_t* item = items_ + i * itemBytes_;
            uint32_t rest;
            std::memcpy(&rest, item + 8, sizeof rest);
            entries[i] = SortEntry{Chunk(item, 8, 0), rest};
        }
        tick(n);
        RadixSort(entries, entries + n, scratch, tick);
        for (size_t i = 0; i < n; ++i) {
            uint8_t* item = items_ + i * itemBytes_;
            const uint64_t chunk = __builtin_bswap64(entries[i].Chunk);
            const uint32_t rest = entries[i].Index;
            std::memcpy(item, &chunk, sizeof chunk);
            std::memcpy(item + 8, &rest, sizeof rest);
        }
        tick(n);
        return;
    }
    SortEntry* entries = reinterpret_cast<SortEntry*>(entries_);
    const uint8_t* items = items_;
    for (size_t i = 0; i < n; ++i) {
        entries[i] =
            SortEntry{Chunk(items + i * itemBytes_, orderBytes_, 0), static_cast<uint32_t>(i)};
        tick();
    }
    // Sort by the first eight bytes, then each group of equal chunks by the next eight, and so
    // on up to the ordering bytes: most items are told apart by their first chunk. Every pass
    // is stable, so items equal in their ordering bytes stay in the order they came.
    struct Group {
        size_t First, Last, Offset;
    };
    std::vector<Group> groups{{0, n, 0}};
    while (!groups.empty()) {
        const Group g = groups.back();
        groups.pop_back();
        SortEntry* first = entries + g.First;
        SortEntry* last = entries + g.Last;
        if (g.Offset > 0) {
            for (SortEntry* e = first; e != last; ++e) {
                e->Chunk = Chunk(items + static_cast<size_t>(e->Index) * itemBytes_, orderBytes_,
                                 g.Offset);
                tick();
            }
        }
        if (g.Last - g.First < kSmallGroup) {
            InsertionSort(first, last, items, itemBytes_, g.Offset, orderBytes_);
            tick(g.Last - g.First);
            continue;
        }
        RadixSort(first, last, scratch, tick);
        if (g.Offset + 8 >= orderBytes_) {
            continue;  // the rest is in the order of appending already
        }
        for (size_t i = g.First; i < g.Last;) {
            size_t j = i + 1;
            while (j < g.Last && entries[j].Chunk == entries[i].Chunk) {
                ++j;
                tick();
            }
            if (j - i > 1) {
                groups.push_back(Group{i, j, g.Offset + 8});
            }
            i = j;
        }
    }
}

void TXbKeySorter::Spill() {
    SortBuffer();
    auto run = std::make_unique<Run>();
    SpillFile file(folder_);
    Ticker tick(monitor_);
    for (size_t i = 0; i < used_; ++i) {
        Prefetch(i + kAhead);
        file.Add(ItemAt(i), itemBytes_);
        tick();
    }
    run->Fd = file.Release();
    run->Items = used_;
    runs_.push_back(std::move(run));
    used_ = 0;
}

void TXbKeySorter::ReleaseMemory() {
    ownItems_ = TXbBuffer();
    ownEntries_ = TXbBuffer();
    ownScratch_ = TXbBuffer();
    shared_.reset();
    SetArrays(nullptr, 0, nullptr, nullptr);
}

namespace {

// Refills a run's read buffer; false at the end of the run.
bool Refill(int fd, std::vector<uint8_t>& buffer, size_t itemBytes, size_t itemsLeft,
            uint64_t& fileOffset, size_t& filled, size_t& offset, const std::string& folder) {
    if (itemsLeft == 0) {
        return false;
    }
    const size_t perRead = std::max<size_t>(1, kRunReadBytes / itemBytes);
    const size_t want = std::min(perRead, itemsLeft) * itemBytes;
    buffer.resize(want);
    size_t got = 0;
    while (got < want) {
        const ssize_t n =
            ::pread(fd, buffer.data() + got, want - got, static_cast<off_t>(fileOffset + got));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            throw EXbaseError(xbRead,
                              "cannot read a sort file in " + folder + ": " +
                                  (n == 0 ? std::string("it ends early") : SystemErrorText(errno)));
        }
        got += static_cast<size_t>(n);
    }
    fileOffset += want;
    filled = want;
    offset = 0;
    return true;
}

}  // namespace

void TXbKeySorter::Finish(TSameKey same) {
    same_ = std::move(same);
    haveLast_ = false;
    if (runs_.empty()) {
        // Everything fits in memory: walk the sorted buffer.
        SortBuffer();
        position_ = 0;
        merging_ = false;
        count_ = used_;
        if (same_) {
            // Count what the walk will keep.
            size_t kept = 0;
            const uint8_t* previous = nullptr;
            Ticker tick(monitor_);
            for (size_t i = 0; i < used_; ++i) {
                tick();
                Prefetch(i + kAhead);
                const uint8_t* item = ItemAt(i);
                if (previous == nullptr || !same_(previous, item)) {
                    ++kept;
                    previous = item;
                }
            }
            count_ = kept;
        }
        return;
    }
    if (used_ > 0) {
        Spill();
    }
    ReleaseMemory();
    if (same_) {
        // The number of kept items decides the tree's shape before it is written: merge once
        // into a run of its own, counting.
        const TSameKey same = std::move(same_);
        std::unique_ptr<Run> merged;
        MergeInto(merged, same);
        runs_.clear();
        runs_.push_back(std::move(merged));
        same_ = nullptr;
    }
    count_ = 0;
    for (const auto& run : runs_) {
        count_ += run->Items;
    }
    // Start the merge: every run's first item, then a heap of run indices.
    heap_.clear();
    for (size_t r = 0; r < runs_.size(); ++r) {
        Run& run = *runs_[r];
        run.FileOffset = 0;
        run.Read = 0;
        if (Refill(run.Fd, run.Buffer, itemBytes_, run.Items, run.FileOffset, run.Filled,
                   run.Offset, folder_)) {
            heap_.push_back(r);
        }
    }
    auto greater = [&](size_t a, size_t b) {
        return std::memcmp(runs_[a]->Current(), runs_[b]->Current(), itemBytes_) > 0;
    };
    std::make_heap(heap_.begin(), heap_.end(), greater);
    merging_ = true;
    position_ = 0;
}

const uint8_t* TXbKeySorter::NextMerged() {
    auto greater = [&](size_t a, size_t b) {
        return std::memcmp(runs_[a]->Current(), runs_[b]->Current(), itemBytes_) > 0;
    };
    if (heap_.empty()) {
        return nullptr;
    }
    std::pop_heap(heap_.begin(), heap_.end(), greater);
    const size_t r = heap_.back();
    Run& run = *runs_[r];
    last_.assign(run.Current(), run.Current() + itemBytes_);
    ++run.Read;
    run.Offset += itemBytes_;
    if (run.Offset >= run.Filled) {
        if (!Refill(run.Fd, run.Buffer, itemBytes_, run.Items - run.Read, run.FileOffset,
                    run.Filled, run.Offset, folder_)) {
            heap_.pop_back();
            return last_.data();
        }
    }
    std::push_heap(heap_.begin(), heap_.end(), greater);
    return last_.data();
}

void TXbKeySorter::MergeInto(std::unique_ptr<Run>& target, const TSameKey& same) {
    Finish();  // a plain merge of the runs
    target = std::make_unique<Run>();
    SpillFile file(folder_);
    std::vector<uint8_t> previous;
    size_t kept = 0;
    Ticker tick(monitor_);
    for (const uint8_t* item; (item = NextMerged()) != nullptr;) {
        tick();
        if (!previous.empty() && same(previous.data(), item)) {
            continue;
        }
        previous.assign(item, item + itemBytes_);
        file.Add(item, itemBytes_);
        ++kept;
    }
    target->Fd = file.Release();
    target->Items = kept;
}

const uint8_t* TXbKeySorter::Next() {
    if (merging_) {
        return NextMerged();
    }
    while (position_ < used_) {
        Prefetch(position_ + kAhead);
        const uint8_t* item = ItemAt(position_);
        ++position_;
        if (same_) {
            if (haveLast_ && same_(last_.data(), item)) {
                continue;
            }
            last_.assign(item, item + itemBytes_);
            haveLast_ = true;
        }
        return item;
    }
    return nullptr;
}

}  // namespace kv
