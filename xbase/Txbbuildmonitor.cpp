#include "xbase/Txbbuildmonitor.h"

#include <algorithm>
#include <chrono>

#include "xbase/Xberror.h"

namespace kv {

namespace {
// The caller's thread calls again after a quarter of the most allowed, so that its workers
// seldom have to wait for it.
constexpr uint64_t kCallAfter = kXbProgressStep / 4;
// While it only waits for its workers, the caller's thread is called at least this often.
constexpr auto kIdleCall = std::chrono::milliseconds(50);
}  // namespace

TXbBuildMonitor::TXbBuildMonitor(TXbBuildCallback callback)
    : callback_(std::move(callback)), owner_(std::this_thread::get_id()) {}

void TXbBuildMonitor::AddRecordsTotal(uint64_t records) {
    std::lock_guard<std::mutex> lock(mutex_);
    recordsTotal_ += records;
}

void TXbBuildMonitor::AddKeysTotal(uint64_t keys, uint64_t blocks) {
    std::lock_guard<std::mutex> lock(mutex_);
    keysTotal_ += keys;
    blocksTotal_ += blocks;
}

bool TXbBuildMonitor::Fits(Counter counter, uint64_t n) const {
    const uint64_t most = counter == kBlocks ? kXbProgressBlocks : kXbProgressStep;
    return done_[counter] + n - atCall_[counter] <= most;
}

bool TXbBuildMonitor::Due() const {
    for (int c = 0; c < kCounters; ++c) {
        const uint64_t after = c == kBlocks ? kXbProgressBlocks / 4 : kCallAfter;
        if (done_[c] - atCall_[c] >= after) {
            return true;
        }
    }
    return false;
}

void TXbBuildMonitor::Add(Counter counter, uint64_t n) {
    if (!callback_) {
        return;  // nobody to report to: no bookkeeping, and no worker ever waits
    }
    std::unique_lock<std::mutex> lock(mutex_);
    if (stopped_) {
        ThrowCancelled();
    }
    if (OnOwner()) {
        // Workers go on while the callback runs: look again after each call.
        while (!Fits(counter, n)) {
            if (!Call(lock)) {
                ThrowCancelled();
            }
        }
        done_[counter] += n;
        if (Due() && !Call(lock)) {
            ThrowCancelled();
        }
        return;
    }
    // A worker runs at most one step ahead of the last call; the caller's thread answers at
    // its own next count, or at once while it serves.
    while (!stopped_ && !Fits(counter, n)) {
        ++waiting_;
        changed_.notify_all();
        changed_.wait(lock);
        --waiting_;
    }
    if (stopped_) {
        ThrowCancelled();
    }
    done_[counter] += n;
    if (Due()) {
        changed_.notify_all();
    }
}

bool TXbBuildMonitor::Call(std::unique_lock<std::mutex>& lock) {
    TXbBuildProgress progress;
    progress.RecordsRead = done_[kRecords];
    progress.RecordsTotal = recordsTotal_;
    progress.ItemsSorted = done_[kItems];
    progress.KeysWritten = done_[kKeys];
    progress.KeysTotal = keysTotal_;
    progress.BlocksWritten = done_[kBlocks];
    progress.BlocksTotal = blocksTotal_;
    std::copy(std::begin(done_), std::end(done_), std::begin(atCall_));
    lock.unlock();
    bool goOn = true;
    try {
        goOn = callback_(progress);
    } catch (...) {
        lock.lock();
        stopped_ = true;
        changed_.notify_all();
        throw;
    }
    lock.lock();
    if (!goOn) {
        stopped_ = true;
    }
    changed_.notify_all();
    return !stopped_;
}

void TXbBuildMonitor::Serve(const std::function<bool()>& finished) {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!finished()) {
        // A worker's count may have come (or a worker begun to wait) before this thread got here:
        // look before sleeping.
        changed_.wait_for(lock, kIdleCall,
                          [&] { return finished() || (!stopped_ && (Due() || waiting_ > 0)); });
        if (!finished() && !stopped_ && callback_) {
            try {
                Call(lock);
            } catch (...) {
                failure_ = std::current_exception();  // the workers stop; thrown once they have
            }
        }
    }
}

void TXbBuildMonitor::Wake() {
    std::lock_guard<std::mutex> lock(mutex_);
    changed_.notify_all();
}

void TXbBuildMonitor::Checkpoint() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!stopped_ && callback_) {
        Call(lock);
    }
    if (stopped_) {
        ThrowCancelled();
    }
}

void TXbBuildMonitor::ThrowIfStopped() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (failure_) {
        std::rethrow_exception(failure_);
    }
    if (stopped_) {
        ThrowCancelled();
    }
}

bool TXbBuildMonitor::Stopped() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return stopped_;
}

void TXbBuildMonitor::ThrowCancelled() const {
    throw EXbaseError(xbCancelled, "");
}

}  // namespace kv
