/*
 * Runs a batch and collects its output. Launch spawns the shell on the batch file in a new process
 * group, with its standard output and error sent into pipes. One thread drains both pipes into
 * line buffers under ErrorMutex, while another waits for the process and reports through
 * OnFinished or OnError. Terminate signals the whole group by its negative id and sends SIGKILL
 * only if the leader has not been reaped within two seconds. TakeOutput and LastErrorLine read
 * what the reader gathered, and TakeOutput adds the unfinished last line only once Join has ended
 * the reader.
 */
#include "app/Tlauncher.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <sstream>

#include "common/Diskdirectoryutil.h"
#include "common/Filelayer.h"
#include "common/Textlines.h"

extern char** environ;

namespace kv {

// A joinable std::thread that is destroyed calls std::terminate, and joining alone would wait
// until the batch exits, so the group is ended first.
TLauncher::~TLauncher() {
    if (Worker.joinable()) {
        Terminate();
        Join();
    }
}

void TLauncher::Launch() {
    // Reset so that Terminate does not take the previous run's end for this one's.
    Ended = false;
    std::vector<std::string> arguments = {Shell, FileName};
    arguments.insert(arguments.end(), Parameters.begin(), Parameters.end());
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        // argv points into `arguments`, which must outlive posix_spawn; data() gives the non-const
        // char* that posix_spawn takes.
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_addchdir_np(&actions, StartDir.c_str());
    // The batch's output comes through us: its standard error's last word is kept for the
    // message, and both go where the caller says (a log, not the user's standard output).
    TOwnedFd outputRead, outputWrite, errorRead, errorWrite;
    {
        std::lock_guard lock(ErrorMutex);
        // Output of a previous run is dropped before the new pipes exist.
        ErrorTail.clear();
        PartialLine.clear();
        Lines.clear();
    }
    // Both ends are close-on-exec, and dup2 clears that flag only on the target descriptor, so the
    // child keeps just the target. When pipe2 fails, no dup2 is added: the child writes to the
    // stream it inherits from us, and the read end stays invalid.
    const auto pipeTo = [&actions](TOwnedFd& readEnd, TOwnedFd& writeEnd, int target) {
        int ends[2] = {-1, -1};
        if (::pipe2(ends, O_CLOEXEC) == 0) {
            readEnd.Reset(ends[0]);
            writeEnd.Reset(ends[1]);
            posix_spawn_file_actions_adddup2(&actions, ends[1], target);
        }
    };
    pipeTo(outputRead, outputWrite, STDOUT_FILENO);
    pipeTo(errorRead, errorWrite, STDERR_FILENO);
    // A process group id of 0 gives the child a new group whose id is its own pid, which is why
    // Terminate can signal -Pid.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    pid_t pid = -1;
    const int error =
        ::posix_spawn(&pid, Shell.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // Only the batch writes into the pipes now: their ends come once it and its children exit.
    outputWrite.Reset();
    errorWrite.Reset();
    // Release hands both ends to the reader thread. An end whose pipe failed arrives as -1, which
    // poll ignores and the loop counts as closed.
    if (outputRead.Valid() || errorRead.Valid()) {
        OutputReader = std::thread([this, out = outputRead.Release(), err = errorRead.Release()] {
            ReadOutput(out, err);
        });
    }

    Worker = std::thread([this, pid, error] {
        // On a failed spawn, pid was never filled in, so nothing is waited for; Ended is set
        // before the callback runs.
        if (error != 0) {
            Ended = true;
            if (OnError) {
                OnError(error);
            }
            return;
        }
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        Ended = true;
        // For example, an exit with code 3 reports 3, and death by SIGKILL (9) reports 137.
        const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (OnFinished) {
            OnFinished(code);
        }
    });
    // -1 after a failed spawn, so Terminate returns at once.
    Pid = error == 0 ? pid : -1;
}

bool TLauncher::Terminate() {
    if (Pid <= 0 || Ended) {
        return true;
    }
    // ESRCH means the group is already gone, and that counts as success.
    if (::kill(-Pid, SIGTERM) != 0 && errno != ESRCH) {
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    // Ended is set only when the worker reaps the leader, checked every 10 ms.
    while (!Ended && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!Ended && ::kill(-Pid, SIGKILL) != 0 && errno != ESRCH) {
        return false;
    }
    return true;
}

bool TLauncher::TerminateIfCancelled(bool& terminated) {
    // No token, or no cancel request: the batch is left running and `terminated` is not touched.
    if (CancelToken == nullptr || !CancelToken->IsCancelled()) {
        return false;
    }
    terminated = Terminate();
    return true;
}

void TLauncher::Join() {
    if (Worker.joinable()) {
        // The reader finishes only when both pipes reach end of file, which needs the batch and
        // every child that holds them to exit.
        Worker.join();
    }
    if (OutputReader.joinable()) {
        OutputReader.join();
    }
    Pid = -1;
}

void TLauncher::ReadOutput(int outputEnd, int errorEnd) {
    // Owned here so that both ends are closed however the loop ends.
    TOwnedFd owned[2] = {TOwnedFd(outputEnd), TOwnedFd(errorEnd)};
    pollfd ends[2] = {{outputEnd, POLLIN, 0}, {errorEnd, POLLIN, 0}};
    char buffer[4096];
    while (ends[0].fd >= 0 || ends[1].fd >= 0) {
        // No timeout: poll wakes on data, on hang-up, or on an error of either end.
        if (::poll(ends, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (ends[i].fd < 0 || ends[i].revents == 0) {
                continue;
            }
            const ssize_t n = ReadSome(ends[i].fd, buffer, sizeof buffer);
            if (n < 0 && errno == EAGAIN) {
                continue;
            }
            // End of file, or a read error other than EAGAIN, closes that end for good.
            if (n <= 0) {
                owned[i].Reset();
                ends[i].fd = -1;  // poll skips it from now on
                continue;
            }
            AddOutput(buffer, static_cast<std::size_t>(n), i == 1);
        }
    }
}

void TLauncher::AddOutput(const char* data, std::size_t size, bool error) {
    constexpr std::size_t kLongestLine = 4096;  // a line without end is cut there
    std::lock_guard lock(ErrorMutex);
    if (error) {
        ErrorTail.append(data, size);
        // Past 8192 bytes only the last 4096 are kept: at 9000 bytes, 4904 are erased.
        if (ErrorTail.size() > 8192) {
            ErrorTail.erase(0, ErrorTail.size() - 4096);
        }
    }
    for (std::size_t i = 0; i < size; ++i) {
        // A line with no newline is cut at 4096 characters: 5000 such characters give one
        // 4096-character line, and 904 stay pending.
        if (data[i] == '\n' || PartialLine.size() >= kLongestLine) {
            if (!PartialLine.empty() && PartialLine.back() == '\r') {
                PartialLine.pop_back();
            }
            Lines.push_back(std::move(PartialLine));
            PartialLine.clear();
            if (data[i] == '\n') {
                continue;
            }
        }
        PartialLine += data[i];
    }
}

std::vector<std::string> TLauncher::TakeOutput() {
    std::lock_guard lock(ErrorMutex);
    std::vector<std::string> lines = std::move(Lines);
    // A moved-from vector's state is unspecified, so it is cleared before reuse.
    Lines.clear();
    // The reader may still append to PartialLine until it is joined, so the unfinished line is
    // handed over only after that.
    if (!OutputReader.joinable() && !PartialLine.empty()) {
        lines.push_back(std::move(PartialLine));
        PartialLine.clear();
    }
    return lines;
}

std::string TLauncher::LastErrorLine() const {
    std::lock_guard lock(ErrorMutex);
    // The tail is split into lines and scanned from the last one back. Since the tail is trimmed
    // by bytes, its first line may begin mid-line.
    for (const std::string& line : [&] {
             std::vector<std::string> lines;
             std::istringstream in(ErrorTail);
             for (std::string l; ReadTextLine(in, l);) {
                 lines.push_back(l);
             }
             return std::vector<std::string>(lines.rbegin(), lines.rend());
         }()) {
        // Returns the first line holding anything but spaces and tabs, and "" when there is none.
        if (line.find_first_not_of(" \t") != std::string::npos) {
            return line;
        }
    }
    return "";
}

std::string TLauncher::ErrorText(int code) {
    // The usual spawn failures get short texts; any other code uses the system's text.
    switch (code) {
        case ENOENT:
            return "File was not found";
        case EACCES:
            return "Access denied";
        case ENOEXEC:
            return "Invalid executable file";
        case ENOMEM:
            return "Not enough memory";
        default:
            return SystemErrorText(code);
    }
}

}  // namespace kv
