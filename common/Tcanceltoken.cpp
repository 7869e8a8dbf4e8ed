/*
 * Keeps the whole cancel state in one atomic word: the cancelled, signalled and holding flags in
 * the low byte and, from bit 8 up, the first signal noted during a hold. Each change is a single
 * atomic operation or a compare-exchange loop, so a signal handler may call Signal at any moment.
 * TCancelOnSignals routes the four signals through a global token pointer, saving the previous
 * pointer and handlers so that nested instances restore them in reverse order.
 */
#include "common/Tcanceltoken.h"

#include <signal.h>

#include <cstddef>
#include <memory>

namespace kv {

void TCancelToken::Cancel() noexcept {
    FState.fetch_or(kCancelled);
}

bool TCancelToken::IsCancelled() const noexcept {
    return (FState.load() & kCancelled) != 0;
}

// Outside a hold it sets cancelled and signalled; while holding it stores only the first signal
// number, e.g. state 4 with signal 2 becomes 4 | 2 << 8 = 0x204, and a later signal leaves the
// word unchanged.
void TCancelToken::Signal(int signal) noexcept {
    unsigned state = FState.load();
    for (;;) {
        unsigned next = state;
        if ((state & kHolding) == 0) {
            next |= kCancelled | kSignalled;
        } else if ((state >> kHeldShift) == 0) {
            next |= static_cast<unsigned>(signal) << kHeldShift;
        }
        // An unchanged word needs no exchange; a failed weak exchange reloads `state`, so the next
        // pass recomputes from the current word.
        if (next == state || FState.compare_exchange_weak(state, next)) {
            return;
        }
    }
}

void TCancelToken::Reset() noexcept {
    unsigned state = FState.load();
    for (;;) {
        // The held signal number is dropped in both branches; only the holding bit and, after a
        // signal, the cancel survive.
        const unsigned next = (state & kSignalled) != 0
                                  ? (state & kHolding) | kSignalled | kCancelled
                                  : state & kHolding;
        if (FState.compare_exchange_weak(state, next)) {
            return;
        }
    }
}

void TCancelToken::BeginHold() noexcept {
    unsigned state = FState.load();
    // Keeps the low flags, clears the noted signal number and sets holding.
    while (!FState.compare_exchange_weak(state, (state & kFlags) | kHolding)) {
    }
}

void TCancelToken::EndHold() noexcept {
    // The noted signal stays readable through HeldSignal after the hold ends; it never turns into
    // a cancel here.
    FState.fetch_and(~kHolding);
}

int TCancelToken::HeldSignal() const noexcept {
    return static_cast<int>(FState.load() >> kHeldShift);
}

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};
constexpr std::size_t kSignalCount = sizeof kSignals / sizeof kSignals[0];

// A handler has no other way to find its token.
std::atomic<TCancelToken*> gToken{nullptr};
static_assert(std::atomic<TCancelToken*>::is_always_lock_free);

void OnSignal(int signal) {
    if (TCancelToken* token = gToken.load()) {
        token->Signal(signal);
    }
}

}  // namespace

struct TCancelOnSignals::TSaved {
    TCancelToken* Token = nullptr;
    struct sigaction Previous[kSignalCount];
};

TCancelOnSignals::TCancelOnSignals(TCancelToken& token) : FSaved(std::make_unique<TSaved>()) {
    // The previous token is saved before any handler is installed, so the destructor can hand the
    // signals back to it.
    FSaved->Token = gToken.exchange(&token);
    // Value-initialised, so sa_flags is zero and SA_RESTART is not set: a blocking call
    // interrupted by one of these signals can fail with EINTR.
    struct sigaction handler {};
    handler.sa_handler = OnSignal;
    sigemptyset(&handler.sa_mask);
    for (std::size_t i = 0; i < kSignalCount; ++i) {
        ::sigaction(kSignals[i], &handler, &FSaved->Previous[i]);
    }
}

TCancelOnSignals::~TCancelOnSignals() {
    for (std::size_t i = 0; i < kSignalCount; ++i) {
        ::sigaction(kSignals[i], &FSaved->Previous[i], nullptr);
    }
    gToken.store(FSaved->Token);
}

}  // namespace kv
