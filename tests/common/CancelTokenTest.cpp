#include "common/Tcanceltoken.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <string>

namespace {

// What a run's requests leave in the token, one letter a request: C Cancel (the buttons),
// T and I a SIGTERM and a SIGINT (what the handler passes on), R the start of a new run,
// H and E the start and end of the install's hold.
TEST(CancelTokenTest, EachSequenceOfRequestsLeavesItsState) {
    struct Case {
        const char* requests;
        bool cancelled;
        int held;
    };
    const Case cases[] = {
        {"", false, 0},          {"C", true, 0}, {"CC", true, 0},
        {"CR", false, 0},         // a Cancel of the earlier run does not stop this one
        {"T", true, 0},           // a signal outside the hold cancels
        {"TR", true, 0},          // and outlives the start of a run: the process was told to end
        {"HT", false, SIGTERM},   // held: noted, nothing cancelled
        {"HTI", false, SIGTERM},  // the first held signal is the one kept
        {"HTE", false, SIGTERM},  // still there for the run to report once the hold is over
        {"HTEI", true, SIGTERM},  // after the hold a signal cancels again
        {"HTEH", false, 0},       // a new hold starts with nothing held
        {"HTER", false, 0},       // so does a new run
        {"HC", true, 0},          // Cancel while waiting for readers in the hold still cancels
        {"HE", false, 0},
    };
    for (const Case& c : cases) {
        kv::TCancelToken token;
        for (const char* r = c.requests; *r != '\0'; ++r) {
            switch (*r) {
                case 'C':
                    token.Cancel();
                    break;
                case 'T':
                    token.Signal(SIGTERM);
                    break;
                case 'I':
                    token.Signal(SIGINT);
                    break;
                case 'R':
                    token.Reset();
                    break;
                case 'H':
                    token.BeginHold();
                    break;
                case 'E':
                    token.EndHold();
                    break;
            }
        }
        EXPECT_EQ(token.IsCancelled(), c.cancelled) << c.requests;
        EXPECT_EQ(token.HeldSignal(), c.held) << c.requests;
    }
}

std::atomic<int> gOwnHandlerCalls{0};
void OwnHandler(int) {
    ++gOwnHandlerCalls;
}

// Real signals, raised in this process: they go to the token while routed, are held while the
// install holds them, and reach the handler that was there before once both are over.
TEST(CancelTokenTest, RealSignalsReachTheTokenAndTheHandlersBeforeComeBack) {
    struct sigaction own {
    }, saved[3]{};
    own.sa_handler = OwnHandler;
    sigemptyset(&own.sa_mask);
    const int signals[] = {SIGTERM, SIGHUP, SIGPIPE};
    for (int i = 0; i < 3; ++i) {
        ::sigaction(signals[i], &own, &saved[i]);
    }
    gOwnHandlerCalls = 0;

    kv::TCancelToken token;
    {
        kv::TCancelOnSignals routed(token);  // the headless run's, for the whole run
        {
            kv::TSignalHold hold(token);
            ::raise(SIGHUP);
            ::raise(SIGTERM);
            EXPECT_FALSE(token.IsCancelled());
            EXPECT_EQ(token.HeldSignal(), SIGHUP);
        }
        EXPECT_FALSE(token.IsCancelled());
        ::raise(SIGPIPE);
        EXPECT_TRUE(token.IsCancelled());
    }
    EXPECT_EQ(gOwnHandlerCalls, 0);

    // The dialog's case: nothing routes the signals but the hold itself.
    kv::TCancelToken dialog;
    {
        kv::TSignalHold hold(dialog);
        ::raise(SIGTERM);
        EXPECT_EQ(dialog.HeldSignal(), SIGTERM);
    }
    EXPECT_FALSE(dialog.IsCancelled());
    ::raise(SIGTERM);
    EXPECT_EQ(gOwnHandlerCalls, 1);
    EXPECT_FALSE(dialog.IsCancelled());
    EXPECT_EQ(token.HeldSignal(), SIGHUP);  // an ended hold keeps its note for the run

    for (int i = 0; i < 3; ++i) {
        ::sigaction(signals[i], &saved[i], nullptr);
    }
}

}  // namespace
