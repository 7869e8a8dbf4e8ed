#pragma once
// The one cancel request of an update run: set by the Cancel and Quit buttons and by the
// signals that would end the process, read by every step, the .MDX builder and the .NDX batch's
// runner. One lock-free word, so setting it is safe from a signal handler and from any thread.
//
// While the files are installed the signals are held: a signal then does not cancel, it is only
// noted (the first one), and the install decides whether to roll back or to finish.

#include <atomic>
#include <memory>
#include <optional>

namespace kv {

class TCancelToken {
  public:
    TCancelToken() = default;
    TCancelToken(const TCancelToken&) = delete;
    TCancelToken& operator=(const TCancelToken&) = delete;

    // Asks whoever runs to stop at its next test. Async-signal-safe.
    void Cancel() noexcept;
    bool IsCancelled() const noexcept;
    // A signal asked the process to end: cancels, or while held only notes it. Async-signal-safe.
    void Signal(int signal) noexcept;
    // A new run: a Cancel of the earlier one is forgotten, a signal is not (the process was told
    // to end, and the run must not outlive it).
    void Reset() noexcept;

    // The hold of the install: from BeginHold to EndHold a signal is noted instead of
    // cancelling. BeginHold forgets a signal an earlier hold noted.
    void BeginHold() noexcept;
    void EndHold() noexcept;
    // The first signal that arrived while held, 0 when none.
    int HeldSignal() const noexcept;

  private:
    // The bits of the word; the held signal's number above them.
    static constexpr unsigned kCancelled = 1u;
    static constexpr unsigned kSignalled = 2u;  // cancelled by a signal: outlives Reset
    static constexpr unsigned kHolding = 4u;
    static constexpr unsigned kHeldShift = 8u;
    static constexpr unsigned kFlags = (1u << kHeldShift) - 1;

    std::atomic<unsigned> FState{0};
    static_assert(std::atomic<unsigned>::is_always_lock_free,
                  "a signal handler may only touch a lock-free atomic");
};

// For its lifetime SIGINT, SIGTERM, SIGHUP and SIGPIPE go to `token.Signal` instead of ending
// the process; the handlers and the token they went to before come back at its end. Nested
// ones hand the signals over to the innermost and back.
class TCancelOnSignals {
  public:
    explicit TCancelOnSignals(TCancelToken& token);
    ~TCancelOnSignals();
    TCancelOnSignals(const TCancelOnSignals&) = delete;
    TCancelOnSignals& operator=(const TCancelOnSignals&) = delete;

  private:
    struct TSaved;
    std::unique_ptr<TSaved> FSaved;
};

// The hold of the install, for its scope: the signals reach `token` (whatever handled them
// before) and are held.
class TSignalHold {
  public:
    explicit TSignalHold(TCancelToken& token) : FToken(token) {
        FToken.BeginHold();
        FSignals.emplace(token);
    }
    // The handlers of before come back first: a signal in between is still only held, never a
    // cancel that would outlive the run.
    ~TSignalHold() {
        FSignals.reset();
        FToken.EndHold();
    }
    TSignalHold(const TSignalHold&) = delete;
    TSignalHold& operator=(const TSignalHold&) = delete;

  private:
    TCancelToken& FToken;
    std::optional<TCancelOnSignals> FSignals;
};

}  // namespace kv
