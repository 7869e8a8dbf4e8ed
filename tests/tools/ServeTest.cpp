/*
 * Starts the serve command as a child process on a temporary folder and reads the address it
 * prints on its first output line. Over HTTP it checks that a 300000-byte file comes back whole
 * for GET, and with only its length for HEAD. Missing files, the root and path-traversal attempts
 * must get 404. Each pass stops the server with SIGTERM or SIGINT and expects a clean exit 0. A
 * second test checks the exit codes for a bad folder and for a missing argument.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <string>

#include "ToolsTestSupport.h"

namespace {

using namespace toolstest;

// The server as a child process; its first line of output is its address.
class ServeProcess {
  public:
    // The child's stdout goes into the pipe and its stderr to /dev/null. Exit 127 marks a failed
    // exec. The parent reads one byte at a time up to the first newline or EOF, so the constructor
    // blocks until the server announces itself. If the child dies first, Url stays empty.
    explicit ServeProcess(const std::string& folder) {
        int out[2];
        if (::pipe(out) != 0) {
            throw std::runtime_error("pipe failed");
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(out[1], 1);
            ::close(out[0]);
            ::close(out[1]);
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 2);
            ::execl(TOOLS_SERVE, TOOLS_SERVE, folder.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(out[1]);
        char c = 0;
        while (::read(out[0], &c, 1) == 1 && c != '\n') {
            Url += c;
        }
        ::close(out[0]);
    }
    // Kills and reaps the child if Stop was never reached, for example after a failed ASSERT. Stop
    // sets pid_ to -1 so that no second kill is sent.
    ~ServeProcess() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    // Sends the signal and returns the exit code (128 + signal when it did not stop by itself).
    int Stop(int signal) {
        ::kill(pid_, signal);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        // A child killed by SIGTERM (15) without handling it would report 143, which fails the
        // expected 0.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    std::string Url;

  private:
    pid_t pid_ = -1;
};

TEST(ServeTest, ServesTheFilesOfOneFolderUntilStopped) {
    TempDir dir;
    std::string content;
    // Byte i is i*7 mod 251, so the file is binary data of known length rather than text.
    for (int i = 0; i < 300'000; ++i) {
        content += static_cast<char>(i * 7 % 251);
    }
    WriteFile(dir.Path("baserad.zip"), content);
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        ServeProcess server(dir.Dir());
        ASSERT_EQ(server.Url.rfind("http://127.0.0.1:", 0), 0u) << server.Url;
        ASSERT_EQ(server.Url.back(), '/');
        // The trailing '/' is dropped because the client takes a base address and each request
        // supplies its own leading slash.
        httplib::Client client(server.Url.substr(0, server.Url.size() - 1));

        const auto head = client.Head("/baserad.zip");
        ASSERT_TRUE(head);
        EXPECT_EQ(head->status, 200);
        EXPECT_EQ(head->get_header_value("Content-Length"), "300000");
        EXPECT_TRUE(head->body.empty());

        const auto get = client.Get("/baserad.zip");
        ASSERT_TRUE(get);
        EXPECT_EQ(get->status, 200);
        EXPECT_EQ(get->get_header_value("Content-Length"), "300000");
        EXPECT_TRUE(get->body == content);

        // Both a literal ".." and a percent-encoded one must fail to leave the served folder.
        for (const char* path : {"/missing.zip", "/", "/../etc/passwd", "/%2e%2e/etc/passwd"}) {
            const auto missing = client.Get(path);
            ASSERT_TRUE(missing) << path;
            EXPECT_EQ(missing->status, 404) << path;
        }
        EXPECT_EQ(server.Stop(signal), 0);
    }
}

TEST(ServeTest, RefusesAFolderThatIsNotThere) {
    const ProcessResult r = RunProcess({TOOLS_SERVE, "/no/such/folder"});
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_NE(r.Err.find("/no/such/folder is not a folder"), std::string::npos);
    // With no folder argument the command exits with the usage code 2.
    EXPECT_EQ(RunProcess({TOOLS_SERVE}).ExitCode, 2);
}

}  // namespace
