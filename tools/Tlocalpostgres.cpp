/*
 * Starts a private PostgreSQL cluster for one process and hands out ODBC connection strings to it.
 * Start picks the installed server binaries and makes a temporary folder that holds the cluster,
 * its Unix socket and two logs. It runs initdb and pg_ctl through As, which puts runuser in front
 * of the command when the process is root. Every command's output is appended to commands.log, and
 * its tail is returned as the reason on failure. The TImpl destructor stops the server and TFolder
 * then removes the folder, while a detached shell watchdog does both if the process dies first.
 */
#include "tools/Tlocalpostgres.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <vector>

namespace kv {

namespace {

namespace fs = std::filesystem;

// Owns a new directory under $TMPDIR, or /tmp when that is unset or empty, made by mkdtemp, which
// replaces the trailing XXXXXX. Path stays empty when mkdtemp fails, and the destructor removes
// the whole tree, ignoring errors.
class TFolder {
  public:
    TFolder() {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern =
            std::string(tmp != nullptr && *tmp ? tmp : "/tmp") + "/velmora-pg.XXXXXX";
        if (::mkdtemp(pattern.data()) != nullptr)
            path_ = pattern;
    }
    ~TFolder() {
        std::error_code ignored;
        if (!path_.empty())
            fs::remove_all(path_, ignored);
    }
    const std::string& Path() const { return path_; }

  private:
    std::string path_;
};

// Runs a program (no shell), its output appended to `log`; returns its exit status (-1 when it
// could not run).
int Run(const std::vector<std::string>& argv, const std::string& log, bool wait = true) {
    const pid_t pid = ::fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        // In the child, stdout and stderr are appended to the log, so each command's output
        // follows the previous one; if the log cannot be opened the output stays where it was.
        const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (fd >= 0) {
            ::dup2(fd, 1);
            ::dup2(fd, 2);
        }
        // setsid puts a detached child in its own session and process group, apart from this
        // process.
        if (!wait)
            ::setsid();
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    // A detached command is not waited for and counts as success.
    if (!wait)
        return 0;
    int status = 0;
    // A child killed by a signal, or a failed wait, gives -1; a program that execvp could not
    // start exits with 127.
    if (::waitpid(pid, &status, 0) < 0 || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// Binding port 0 on the loopback address lets the kernel choose an unused port, which getsockname
// reads back before the socket is closed; 0 when binding fails.
int FreePort() {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    int port = 0;
    if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &n) == 0)
        port = ntohs(a.sin_port);
    ::close(s);
    return port;
}

// The last 1500 characters of a log, to show why a command failed without copying the whole log
// into the message.
std::string Tail(const std::string& file) {
    std::ifstream in(file);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    return text.size() > 1500 ? text.substr(text.size() - 1500) : text;
}

}  // namespace

class TLocalPostgres::TImpl {
  public:
    // Empty when running; otherwise why the server could not be started.
    std::string Start() {
        std::string bin;
        std::error_code ec;
        // Of the installed versions holding bin/pg_ctl, the path greatest as a string wins, e.g.
        // /usr/lib/postgresql/16 over /usr/lib/postgresql/15.
        if (fs::exists("/usr/lib/postgresql", ec))
            for (const auto& e : fs::directory_iterator("/usr/lib/postgresql", ec))
                if (fs::exists(e.path() / "bin" / "pg_ctl") && e.path().string() > bin)
                    bin = e.path().string();
        if (bin.empty())
            return "no PostgreSQL server installed (/usr/lib/postgresql/*/bin/pg_ctl)";
        bin += "/bin/";
        folder_ = std::make_unique<TFolder>();
        if (folder_->Path().empty())
            return "cannot make a temporary folder";
        data_ = folder_->Path() + "/data";
        log_ = folder_->Path() + "/commands.log";
        const std::string serverLog = folder_->Path() + "/server.log";
        if (::geteuid() == 0) {
            // The server refuses to run as root: an unprivileged account runs it.
            for (const char* name : {"postgres", "nobody"}) {
                if (const passwd* pw = ::getpwnam(name)) {
                    user_ = name;
                    // The folder is given to the account so that initdb, run as it, can create the
                    // data directory inside.
                    if (::chown(folder_->Path().c_str(), pw->pw_uid, pw->pw_gid) != 0)
                        return "cannot give the test folder to " + user_;
                    break;
                }
            }
            if (user_.empty())
                return "no unprivileged account to run the server";
        }
        port_ = FreePort();
        if (port_ == 0)
            return "no free port on 127.0.0.1";
        // The superuser is named owner, and -N skips syncing to disk. pg_hba.conf is rewritten
        // right after, replacing the rules initdb wrote.
        if (As({bin + "initdb", "-D", data_, "-U", "owner", "-A", "trust", "-E", "UTF8",
                "--locale=C.UTF-8", "-N"}) != 0)
            return "initdb failed: " + Tail(log_);
        {
            // The owner may connect without a password; every other user must give one.
            std::ofstream hba(data_ + "/pg_hba.conf", std::ios::trunc);
            hba << "local all all trust\n"
                   "host all owner 127.0.0.1/32 trust\n"
                   "host all all 127.0.0.1/32 scram-sha-256\n";
        }
        // -w waits up to 60 seconds for the server to accept connections, and -k puts its Unix
        // socket in the temporary folder.
        if (As({bin + "pg_ctl", "-D", data_, "-l", serverLog, "-w", "-t", "60", "-o",
                "-p " + std::to_string(port_) + " -k " + folder_->Path() +
                    " -c listen_addresses=127.0.0.1 -c fsync=off",
                "start"}) != 0)
            return "the server did not start: " + Tail(log_) + Tail(serverLog);
        // The watchdog runs detached so it outlives this process; it checks /proc once a second
        // and stops in immediate mode, while the destructor uses fast mode and waits.
        running_ = true;
        // Stops the server when this process is gone, even killed.
        As({"/bin/sh", "-c",
            "while [ -d /proc/" + std::to_string(::getpid()) + " ]; do sleep 1; done; " + bin +
                "pg_ctl -D " + data_ + " -m immediate stop; rm -rf " + folder_->Path()},
           false);
        stopCommand_ = {bin + "pg_ctl", "-D", data_, "-m", "fast", "-w", "stop"};
        return std::string();
    }

    // Members are destroyed after this body, so the server is stopped before TFolder removes its
    // folder.
    ~TImpl() {
        if (running_)
            As(stopCommand_);
    }

    std::string Connection(const std::string& database, const std::string& user) const {
        return "Driver={PostgreSQL ANSI};Server=127.0.0.1;Port=" + std::to_string(port_) +
               ";Database=" + database + ";UID=" + user;
    }

  private:
    // argv is taken by value so the runuser prefix never changes the caller's vector, such as
    // stopCommand_.
    int As(std::vector<std::string> argv, bool wait = true) {
        if (!user_.empty())
            argv.insert(argv.begin(), {"runuser", "-u", user_, "--"});
        return Run(argv, log_, wait);
    }

    std::unique_ptr<TFolder> folder_;
    std::string data_, log_, user_;
    std::vector<std::string> stopCommand_;
    int port_ = 0;
    bool running_ = false;
};

TLocalPostgres::TLocalPostgres() : impl_(std::make_unique<TImpl>()) {}
TLocalPostgres::~TLocalPostgres() = default;

std::string TLocalPostgres::Start() {
    return impl_->Start();
}

std::string TLocalPostgres::Connection(const std::string& database, const std::string& user) const {
    return impl_->Connection(database, user);
}

}  // namespace kv
