#include "app/Tlauncher.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <sstream>

#include "common/Diskdirectoryutil.h"
#include "common/Filelayer.h"
#include "common/Textlines.h"

extern char** environ;

namespace kv {

TLauncher::~TLauncher() {
    if (Worker.joinable()) {
        Terminate();
        Join();
    }
}

void TLauncher::Launch() {
    Ended = false;
    std::vector<std::string> arguments = {Shell, FileName};
    arguments.insert(arguments.end(), Parameters.begin(), Parameters.end());
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_addchdir_np(&actions, StartDir.c_str());
    // The batch's standard error comes through us, so its last word is kept for the message.
    int errors[2] = {-1, -1};
    {
        std::lock_guard lock(ErrorMutex);
        ErrorTail.clear();
    }
    if (::pipe2(errors, O_CLOEXEC) == 0) {
        posix_spawn_file_actions_adddup2(&actions, errors[1], STDERR_FILENO);
    }
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    pid_t pid = -1;
    const int error =
        ::posix_spawn(&pid, Shell.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (errors[1] >= 0) {
        ::close(errors[1]);
        const int readEnd = errors[0];
        ErrorReader = std::thread([this, readEnd] {
            char buffer[4096];
            ssize_t n = 0;
            while ((n = ::read(readEnd, buffer, sizeof buffer)) != 0) {
                if (n < 0) {
                    if (errno == EINTR) {
                        continue;
                    }
                    break;
                }
                (void)WriteAll(STDERR_FILENO, buffer, static_cast<std::size_t>(n));
                std::lock_guard lock(ErrorMutex);
                ErrorTail.append(buffer, static_cast<std::size_t>(n));
                if (ErrorTail.size() > 8192) {
                    ErrorTail.erase(0, ErrorTail.size() - 4096);
                }
            }
            ::close(readEnd);
        });
    }

    Worker = std::thread([this, pid, error] {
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
        const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (OnFinished) {
            OnFinished(code);
        }
    });
    Pid = error == 0 ? pid : -1;
}

bool TLauncher::Terminate() {
    if (Pid <= 0 || Ended) {
        return true;
    }
    if (::kill(-Pid, SIGTERM) != 0 && errno != ESRCH) {
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!Ended && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!Ended && ::kill(-Pid, SIGKILL) != 0 && errno != ESRCH) {
        return false;
    }
    return true;
}

void TLauncher::Join() {
    if (Worker.joinable()) {
        Worker.join();
    }
    if (ErrorReader.joinable()) {
        ErrorReader.join();
    }
    Pid = -1;
}

std::string TLauncher::LastErrorLine() const {
    std::lock_guard lock(ErrorMutex);
    for (const std::string& line : [&] {
             std::vector<std::string> lines;
             std::istringstream in(ErrorTail);
             for (std::string l; ReadTextLine(in, l);) {
                 lines.push_back(l);
             }
             return std::vector<std::string>(lines.rbegin(), lines.rend());
         }()) {
        if (line.find_first_not_of(" \t") != std::string::npos) {
            return line;
        }
    }
    return "";
}

std::string TLauncher::ErrorText(int code) {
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
