#pragma once
// Progress and cancel of an index build. The caller of a build gives a callback; the build calls
// it only on the caller's own thread (a GUI processes its events there), at least once for every
// kXbProgressStep records read, items sorted or merged, or keys written, and kXbProgressBlocks
// index blocks written. Work done on other threads is counted here and gathered by the caller's
// thread; a worker that runs too far ahead of the last call waits for the next one, so the promise
// holds however the work is shared. A callback that answers false stops the whole build, its
// workers included, with EXbaseError(xbCancelled).

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

namespace kv {

// What a build has done so far. Totals that are not known yet are 0.
struct TXbBuildProgress {
    uint64_t RecordsRead = 0;   // records read, over every pass through the table
    uint64_t RecordsTotal = 0;  // the table's records times the passes through it
    uint64_t ItemsSorted = 0;   // keys sorted, spilled and merged (work, not a count of keys)
    uint64_t KeysWritten = 0;
    uint64_t KeysTotal = 0;  // once the keys are sorted
    uint64_t BlocksWritten = 0;
    uint64_t BlocksTotal = 0;  // once the keys are sorted
};

// True to go on, false to stop the build.
using TXbBuildCallback = std::function<bool(const TXbBuildProgress&)>;

// The most records, sort items or keys a build goes through between two calls of its callback.
constexpr uint64_t kXbProgressStep = 65536;
// The most index blocks it writes between two calls (64 KB of an .MDX): a call for every block
// kept the workers waiting on the calling thread, and a build with a callback half again as slow.
constexpr uint64_t kXbProgressBlocks = 64;

class TXbBuildMonitor {
  public:
    // The calling thread is the one the callback runs on. An empty callback still lets the
    // build be stopped through Stop().
    explicit TXbBuildMonitor(TXbBuildCallback callback);
    TXbBuildMonitor(const TXbBuildMonitor&) = delete;
    TXbBuildMonitor& operator=(const TXbBuildMonitor&) = delete;

    void AddRecordsTotal(uint64_t records);
    void AddKeysTotal(uint64_t keys, uint64_t blocks);

    // Work done, from any thread of the build; each `n` at most kXbProgressStep. Throws
    // EXbaseError(xbCancelled) once the build is stopped.
    void Records(uint64_t n) { Add(kRecords, n); }
    void Items(uint64_t n) { Add(kItems, n); }
    void Keys(uint64_t n) { Add(kKeys, n); }
    void Block() { Add(kBlocks, 1); }

    // On the caller's thread while its workers run: serves their calls until `finished`, which
    // is looked at after each Wake(). A stop raised meanwhile (or an exception of the callback)
    // is left for ThrowIfStopped.
    void Serve(const std::function<bool()>& finished);
    // From a worker whose state `finished` looks at.
    void Wake();
    // One more call now (the phases' ends), then throws when the build was stopped.
    void Checkpoint();
    // Throws what the callback threw while served, or EXbaseError(xbCancelled) after a stop.
    void ThrowIfStopped();
    bool Stopped() const;

  private:
    enum Counter { kRecords, kItems, kKeys, kBlocks, kCounters };
    void Add(Counter counter, uint64_t n);
    bool OnOwner() const { return std::this_thread::get_id() == owner_; }
    // Whether `counter` may grow by `n` without a call in between.
    bool Fits(Counter counter, uint64_t n) const;
    bool Due() const;
    // Calls the callback with the lock released; false when it stopped the build.
    bool Call(std::unique_lock<std::mutex>& lock);
    [[noreturn]] void ThrowCancelled() const;

    TXbBuildCallback callback_;
    std::thread::id owner_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    uint64_t done_[kCounters] = {};
    uint64_t atCall_[kCounters] = {};  // the counts the last call reported
    uint64_t recordsTotal_ = 0;
    uint64_t keysTotal_ = 0;
    uint64_t blocksTotal_ = 0;
    bool stopped_ = false;
    int waiting_ = 0;             // workers waiting for a call
    std::exception_ptr failure_;  // thrown by the callback while served
};

}  // namespace kv
