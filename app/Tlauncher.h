#pragma once
// Starts a batch with the shell in a start folder and waits for it on a worker thread of its
// own, reporting its end or its start failure through callbacks that run on that thread.

#include <sys/types.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/Tcanceltoken.h"

namespace kv {

class TLauncher {
  public:
    TLauncher() = default;
    TLauncher(const TLauncher&) = delete;
    TLauncher& operator=(const TLauncher&) = delete;
    ~TLauncher();

    // Spawns `Shell FileName Parameters...` in StartDir, in a process group of its own, and
    // returns at once. OnFinished gets the exit code (128 + signal for a killed process),
    // OnError an errno value when the process could not be started.
    void Launch();
    // Ends the running batch and everything it started: SIGTERM to its group, SIGKILL when it
    // has not ended within a grace period. False, with errno set, when it could not be signalled.
    bool Terminate();
    // When the cancel token is set: ends the batch as Terminate does, `terminated` telling
    // whether it could be signalled (errno set when not), and returns true.
    bool TerminateIfCancelled(bool& terminated);
    // Waits for the worker thread.
    void Join();
    // The text for an error code of OnError.
    static std::string ErrorText(int code);
    // The last line the batch wrote on its standard error that was not blank (its own reason
    // for failing). Valid after Join.
    std::string LastErrorLine() const;
    // The lines the batch wrote on its standard output and standard error since the last call,
    // in the order they came; after Join, the unfinished last line too. Nothing it writes
    // reaches our own output: the caller decides where it goes.
    std::vector<std::string> TakeOutput();
    // The batch's process group, -1 when none runs.
    pid_t ProcessGroup() const { return Pid; }

    std::string Shell = "/bin/sh";
    std::string FileName;
    std::vector<std::string> Parameters;
    std::string StartDir;
    std::function<void(int exitCode)> OnFinished;
    std::function<void(int errorCode)> OnError;
    // The run's cancel request; none: only Terminate ends the batch early.
    const TCancelToken* CancelToken = nullptr;

  private:
    // Reads the batch's two output pipes until both are closed.
    void ReadOutput(int outputEnd, int errorEnd);
    void AddOutput(const char* data, std::size_t size, bool error);

    std::thread Worker;
    std::thread OutputReader;
    std::string ErrorTail;
    std::string PartialLine;
    std::vector<std::string> Lines;
    pid_t Pid = -1;
    std::atomic<bool> Ended{false};
    mutable std::mutex ErrorMutex;
};

}  // namespace kv
