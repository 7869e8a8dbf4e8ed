#pragma once
// Holds the signals that would end the process (SIGINT, SIGTERM, SIGHUP, SIGPIPE) while the
// database folder changes: the first one that arrives is only noted, and the install rolls back
// at its next step instead of stopping half way.

namespace kv {

class TSignalHold {
  public:
    TSignalHold();
    ~TSignalHold();
    TSignalHold(const TSignalHold&) = delete;
    TSignalHold& operator=(const TSignalHold&) = delete;

    // The first signal held since the hold began, 0 when none.
    static int Pending();
    // Forgets a signal held by an earlier hold.
    static void Clear();
};

}  // namespace kv
