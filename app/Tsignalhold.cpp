/*
 * Installs one handler for SIGINT, SIGTERM, SIGHUP and SIGPIPE that records the first signal into
 * a shared flag, and restores the saved handlers on destruction. Because those handlers are saved
 * in one static array, only one hold may be live at a time.
 */
#include "app/Tsignalhold.h"

#include <signal.h>

#include <cstddef>

namespace kv {
namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};
volatile sig_atomic_t gHeld = 0;
struct sigaction gPrevious[sizeof kSignals / sizeof kSignals[0]];

void Note(int signal) {
    // Later signals are dropped, so Pending reports the first.
    if (gHeld == 0) {
        gHeld = signal;
    }
}

}  // namespace

TSignalHold::TSignalHold() {
    gHeld = 0;
    struct sigaction hold {};
    hold.sa_handler = Note;
    sigemptyset(&hold.sa_mask);
    for (std::size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i) {
        ::sigaction(kSignals[i], &hold, &gPrevious[i]);
    }
}

TSignalHold::~TSignalHold() {
    for (std::size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i) {
        ::sigaction(kSignals[i], &gPrevious[i], nullptr);
    }
}

void TSignalHold::Clear() {
    gHeld = 0;
}

int TSignalHold::Pending() {
    return gHeld;
}

}  // namespace kv
