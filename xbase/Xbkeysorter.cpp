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
#include "xbase/Xbfileio.h"

namespace kv {

namespace {

// A twelve-byte item ordered by its first eight bytes, as it is sorted in place: those bytes as
// a number (integer order is memcmp order) and its last four. Packed to 12 bytes.
#pragma pack(push, 4)
struct SortEntry {
    uint64_t Chunk;
    uint32_t Rest;
};
#pragma pack(pop)
static_assert(sizeof(SortEntry) == 12);

constexpr size_t kSmallGroup = 64;           // sorted by comparisons below this size
constexpr size_t kIoBytes = 1 << 20;         // write buffer of a spill
constexpr size_t kRunReadBytes = 256 << 10;  // read buffer of each run while merging
constexpr size_t kTick = 4096;               // items between two counts of the work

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

// LSD radix sort of entries by Chunk, stable; passes over bytes that every entry shares are
// skipped (numbers of one magnitude).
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

// Stable insertion sort of a few items by their bytes [depth, orderBytes); `held` holds one.
void InsertionSortItems(uint8_t* items, size_t n, size_t width, size_t depth, size_t orderBytes,
                        uint8_t* held) {
    const size_t bytes = orderBytes - depth;
    for (size_t i = 1; i < n; ++i) {
        uint8_t* item = items + i * width;
        if (std::memcmp(item - width + depth, item + depth, bytes) <= 0) {
            continue;
        }
        std::memcpy(held, item, width);
        size_t j = i;
        do {
            --j;
        } while (j > 0 && std::memcmp(items + (j - 1) * width + depth, held + depth, bytes) > 0);
        std::memmove(items + (j + 1) * width, items + j * width, (i - j) * width);
        std::memcpy(items + j * width, held, width);
    }
}

// Stable most-significant-byte-first radix sort of items by their bytes [depth, orderBytes),
// moving the items themselves through `scratch` (as large as the items): the sorted run is then
// read in order, where reading it through an array of indices cost a cache miss per item. A
// byte that every item of a group shares costs one counting pass and no move.
void ItemRadixSort(uint8_t* items, size_t n, size_t width, size_t depth, size_t orderBytes,
                   uint8_t* scratch, Ticker& tick) {
    for (; depth < orderBytes; ++depth) {
        if (n < kSmallGroup) {
            InsertionSortItems(items, n, width, depth, orderBytes, scratch);
            tick(n);
            return;
        }
        size_t count[256] = {};
        for (size_t from = 0; from < n; from += kTick) {
            const size_t to = std::min(n, from + kTick);
            for (size_t i = from; i < to; ++i) {
                ++count[items[i * width + depth]];
            }
            tick(to - from);
        }
        if (count[items[depth]] == n) {
            continue;
        }
        size_t next[256];
        size_t at = 0;
        for (size_t v = 0; v < 256; ++v) {
            next[v] = at;
            at += count[v];
        }
        for (size_t from = 0; from < n; from += kTick) {
            const size_t to = std::min(n, from + kTick);
            for (size_t i = from; i < to; ++i) {
                const uint8_t* item = items + i * width;
                std::memcpy(scratch + (next[item[depth]]++) * width, item, width);
            }
            tick(to - from);
        }
        std::memcpy(items, scratch, n * width);
        // Each group of one byte value, sorted by the bytes after it.
        size_t first = 0;
        for (size_t v = 0; v < 256; ++v) {
            if (count[v] > 1) {
                ItemRadixSort(items + first * width, count[v], width, depth + 1, orderBytes,
                              scratch, tick);
            }
            first += count[v];
        }
        return;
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
        Write(out_.data(), out_.size());
        out_.clear();
    }
    // Straight to the file, past the buffer (empty it first).
    void Write(const uint8_t* data, size_t bytes) {
        if (!WriteAll(fd_, data, bytes)) {
            SpillError(xbWrite, "cannot write a sort file in " + folder_);
        }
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
    return itemBytes_ + ScratchBytes(1);
}

size_t TXbKeySorter::ScratchBytes(size_t items) const {
    return items * (inPlace_ ? sizeof(SortEntry) : itemBytes_);
}

void TXbKeySorter::SetMemory(size_t memoryBytes) {
    capacity_ = std::max<size_t>(1024, memoryBytes / ItemCost());
    capacity_ = std::min<size_t>(capacity_, 0xFFFFFFFFu);
}

TXbKeySorter::~TXbKeySorter() = default;

void TXbKeySorter::SetArrays(uint8_t* items, size_t allocated, uint8_t* scratch, size_t sortable) {
    items_ = items;
    allocated_ = allocated;
    scratch_ = scratch;
    sortable_ = sortable;
}

void TXbKeySorter::ShareMemory(const std::vector<TXbKeySorter*>& sorters, size_t items) {
    auto rounded = [](size_t bytes) { return (bytes + 63) & ~size_t{63}; };
    size_t scratch = 0;
    size_t total = 0;
    for (const TXbKeySorter* sorter : sorters) {
        scratch = std::max(scratch, rounded(sorter->ScratchBytes(items)));
        total += rounded(items * sorter->itemBytes_);
    }
    auto memory = std::make_shared<TXbBuffer>(total + scratch);
    uint8_t* at = memory->data() + scratch;
    for (TXbKeySorter* sorter : sorters) {
        sorter->shared_ = memory;
        sorter->SetArrays(at, items, memory->data(), items);
        at += rounded(items * sorter->itemBytes_);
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

void TXbKeySorter::SortBuffer() {
    const size_t n = used_;
    if (n == 0) {
        return;
    }
    if (sortable_ < n) {
        ownScratch_ = TXbBuffer();
        ownScratch_ = TXbBuffer(ScratchBytes(n));
        scratch_ = ownScratch_.data();
        sortable_ = n;
    }
    Ticker tick(monitor_);
    if (!inPlace_) {
        ItemRadixSort(items_, n, itemBytes_, 0, orderBytes_, scratch_, tick);
        return;
    }
    // Each item becomes its own sort entry, in place, and back to its bytes once sorted.
    SortEntry* entries = reinterpret_cast<SortEntry*>(items_);
    for (size_t i = 0; i < n; ++i) {
        const uint8_t* item = items_ + i * itemBytes_;
        uint32_t rest;
        std::memcpy(&rest, item + 8, sizeof rest);
        entries[i] = SortEntry{XbGetBig64(item), rest};
    }
    tick(n);
    RadixSort(entries, entries + n, reinterpret_cast<SortEntry*>(scratch_), tick);
    for (size_t i = 0; i < n; ++i) {
        uint8_t* item = items_ + i * itemBytes_;
        const SortEntry entry = entries[i];
        XbPutBig64(item, entry.Chunk);
        std::memcpy(item + 8, &entry.Rest, sizeof entry.Rest);
    }
    tick(n);
}

void TXbKeySorter::Spill() {
    SortBuffer();
    auto run = std::make_unique<Run>();
    SpillFile file(folder_);
    Ticker tick(monitor_);
    // The sorted run lies in order in the buffer: it is written as it is.
    for (size_t from = 0; from < used_; from += kTick) {
        const size_t to = std::min(used_, from + kTick);
        file.Write(items_ + from * itemBytes_, (to - from) * itemBytes_);
        tick(to - from);
    }
    run->Fd = file.Release();
    run->Items = used_;
    runs_.push_back(std::move(run));
    used_ = 0;
}

void TXbKeySorter::ReleaseMemory() {
    ownItems_ = TXbBuffer();
    ownScratch_ = TXbBuffer();
    shared_.reset();
    SetArrays(nullptr, 0, nullptr, 0);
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
                const uint8_t* item = items_ + i * itemBytes_;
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
    for (size_t i = heap_.size(); i-- > 0;) {
        SiftDown(i);
    }
    advance_ = false;
    merging_ = true;
    position_ = 0;
}

// Whether run a's current item comes before run b's: by the ordering bytes, then by the order
// in which the runs were made (an earlier run holds items appended earlier).
bool TXbKeySorter::Before(size_t a, size_t b) const {
    const int order = std::memcmp(runs_[a]->Current(), runs_[b]->Current(), orderBytes_);
    return order < 0 || (order == 0 && a < b);
}

void TXbKeySorter::SiftDown(size_t at) {
    const size_t n = heap_.size();
    const size_t moving = heap_[at];
    for (;;) {
        size_t child = 2 * at + 1;
        if (child >= n) {
            break;
        }
        if (child + 1 < n && Before(heap_[child + 1], heap_[child])) {
            ++child;
        }
        if (!Before(heap_[child], moving)) {
            break;
        }
        heap_[at] = heap_[child];
        at = child;
    }
    heap_[at] = moving;
}

const uint8_t* TXbKeySorter::NextMerged() {
    // The item given last stays in its run's buffer until now: step past it.
    if (advance_) {
        advance_ = false;
        Run& run = *runs_[heap_.front()];
        ++run.Read;
        run.Offset += itemBytes_;
        if (run.Offset >= run.Filled &&
            !Refill(run.Fd, run.Buffer, itemBytes_, run.Items - run.Read, run.FileOffset,
                    run.Filled, run.Offset, folder_)) {
            heap_.front() = heap_.back();
            heap_.pop_back();
        }
        if (!heap_.empty()) {
            SiftDown(0);
        }
    }
    if (heap_.empty()) {
        return nullptr;
    }
    advance_ = true;
    return runs_[heap_.front()]->Current();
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
        const uint8_t* item = items_ + position_ * itemBytes_;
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
