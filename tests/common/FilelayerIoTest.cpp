// The file layer's reads, writes and copies: a read or write cut short goes on where it stopped,
// a signal that interrupts one (a handler installed without SA_RESTART) does not end it, and a
// copy keeps every byte. Pipes give the short reads and writes: a pipe's read returns what is
// there, and a blocked write to it that a signal interrupts returns what it took.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "common/Diskdirectoryutil.h"
#include "common/Filelayer.h"

namespace {

// Bytes that show a piece lost, doubled or out of place.
std::string Pattern(std::size_t size, unsigned seed = 1) {
    std::string bytes(size, '\0');
    std::uint32_t x = seed * 2654435761u + 1;
    for (char& c : bytes) {
        x = x * 1664525u + 1013904223u;
        c = static_cast<char>(x >> 24);
    }
    return bytes;
}

struct Pipe {
    Pipe() {
        int ends[2] = {-1, -1};
        EXPECT_EQ(::pipe2(ends, O_CLOEXEC), 0);
        Read.Reset(ends[0]);
        Write.Reset(ends[1]);
    }
    kv::TOwnedFd Read, Write;
};

// Writes `bytes` into `fd` in pieces of `piece` bytes, pausing now and then so that the reader
// finds the pipe empty, then closes it.
void Trickle(kv::TOwnedFd fd, const std::string& bytes, std::size_t piece) {
    for (std::size_t at = 0, n = 0; at < bytes.size(); at += piece, ++n) {
        const std::size_t size = std::min(piece, bytes.size() - at);
        if (!kv::WriteAll(fd.Get(), bytes.data() + at, size)) {
            ADD_FAILURE() << "the feeding write failed: " << kv::SystemErrorText(errno);
            return;
        }
        if (n % 16 == 0) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }
}

// Everything `fd` gives until its end, read in small pieces.
std::string Drain(int fd) {
    std::string all;
    char buffer[3001];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return all;
        }
        all.append(buffer, static_cast<std::size_t>(n));
    }
}

TEST(FileLayerIo, ShortReadsAreJoined) {
    const std::string bytes = Pattern((1 << 20) + 3);
    {
        Pipe pipe;
        std::thread feeder(Trickle, std::move(pipe.Write), bytes, 4093);
        std::string first(1000, '\0'), rest(bytes.size(), '\0');
        // Each request is filled whole, though the pipe gives a few kilobytes at a time; at the
        // end of the data a request gets what is left, then nothing.
        EXPECT_EQ(kv::ReadFull(pipe.Read.Get(), first.data(), first.size()), 1000);
        EXPECT_EQ(kv::ReadFull(pipe.Read.Get(), rest.data(), rest.size()),
                  static_cast<ssize_t>(bytes.size() - 1000));
        EXPECT_EQ(kv::ReadFull(pipe.Read.Get(), rest.data(), rest.size()), 0);
        Drain(pipe.Read.Get());  // lets the feeder finish, whatever came before
        feeder.join();
        rest.resize(bytes.size() - 1000);
        EXPECT_TRUE(first + rest == bytes);
    }
    {
        Pipe pipe;
        std::thread feeder(Trickle, std::move(pipe.Write), bytes, 777);
        std::string all = "stale";
        EXPECT_TRUE(kv::ReadAll(pipe.Read.Get(), all));
        Drain(pipe.Read.Get());  // lets the feeder finish, whatever came before
        feeder.join();
        EXPECT_EQ(all.size(), bytes.size());
        EXPECT_TRUE(all == bytes);
    }
    {
        // One byte more than the limit is refused.
        Pipe pipe;
        std::thread feeder(Trickle, std::move(pipe.Write), bytes, 5000);
        std::string all;
        errno = 0;
        EXPECT_FALSE(kv::ReadAll(pipe.Read.Get(), all, bytes.size() - 1));
        EXPECT_EQ(errno, EFBIG);
        Drain(pipe.Read.Get());  // lets the feeder finish, whatever came before
        feeder.join();
    }
    std::string none;
    EXPECT_EQ(kv::ReadFull(-1, none.data(), 0), 0);
    char byte = 0;
    EXPECT_EQ(kv::ReadFull(-1, &byte, 1), -1);
    EXPECT_EQ(errno, EBADF);
}

std::atomic<int> Interruptions{0};
void CountInterruption(int) {
    ++Interruptions;
}

// SIGUSR1 handled without SA_RESTART while it lives, so that it interrupts the system calls of
// the thread it is sent to; and a thread that sends it to `target` every few microseconds.
class Interrupter {
  public:
    explicit Interrupter(pthread_t target) {
        struct sigaction action {};
        action.sa_handler = CountInterruption;
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0;  // no SA_RESTART: an interrupted read or write fails with EINTR
        EXPECT_EQ(::sigaction(SIGUSR1, &action, &Previous), 0);
        Sender = std::thread([this, target] {
            while (!Stop) {
                ::pthread_kill(target, SIGUSR1);
                std::this_thread::sleep_for(std::chrono::microseconds(50));
            }
        });
    }
    ~Interrupter() {
        Stop = true;
        Sender.join();
        ::sigaction(SIGUSR1, &Previous, nullptr);
    }

  private:
    struct sigaction Previous {};
    std::atomic<bool> Stop{false};
    std::thread Sender;
};

TEST(FileLayerIo, ASignalDoesNotEndAReadOrAWrite) {
    const std::string bytes = Pattern(16 << 20, 2);
    {
        // The setup does interrupt: a bare read on an empty pipe fails with EINTR.
        Pipe pipe;
        Interrupter interrupter(::pthread_self());
        char byte = 0;
        errno = 0;
        EXPECT_EQ(::read(pipe.Read.Get(), &byte, 1), -1);
        EXPECT_EQ(errno, EINTR);
    }
    {
        // A large write into a pipe read slowly: interrupted while blocked, the write returns
        // what it took so far (a short write) or fails with EINTR.
        Pipe pipe;
        std::string received;
        std::thread reader([&] { received = Drain(pipe.Read.Get()); });
        Interruptions = 0;
        {
            Interrupter interrupter(::pthread_self());
            EXPECT_TRUE(kv::WriteAll(pipe.Write.Get(), bytes.data(), bytes.size()))
                << kv::SystemErrorText(errno);
        }
        EXPECT_GT(Interruptions, 0);
        pipe.Write.Reset();
        reader.join();
        EXPECT_EQ(received.size(), bytes.size());
        EXPECT_TRUE(received == bytes);
    }
    {
        // A large read from a pipe fed slowly: interrupted while it waits for data.
        Pipe pipe;
        std::thread feeder(Trickle, std::move(pipe.Write), bytes, 65536);
        std::string all;
        Interruptions = 0;
        {
            Interrupter interrupter(::pthread_self());
            EXPECT_TRUE(kv::ReadAll(pipe.Read.Get(), all)) << kv::SystemErrorText(errno);
        }
        EXPECT_GT(Interruptions, 0);
        Drain(pipe.Read.Get());  // lets the feeder finish, whatever came before
        feeder.join();
        EXPECT_EQ(all.size(), bytes.size());
        EXPECT_TRUE(all == bytes);
    }
}

class FileLayerCopy : public ::testing::Test {
  protected:
    void SetUp() override {
        char templ[] = "/tmp/velmora-filelayer-io-XXXXXX";
        ASSERT_NE(::mkdtemp(templ), nullptr);
        Dir = std::string(templ) + "/";
    }
    void TearDown() override { std::filesystem::remove_all(Dir); }
    std::string Read(const std::string& path) const {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    std::string Dir;
};

TEST_F(FileLayerCopy, ACopyKeepsEveryByte) {
    // Larger than many copy buffers, and not a multiple of any.
    const std::string bytes = Pattern((48 << 20) + 4099, 3);
    std::ofstream(Dir + "large.bin", std::ios::binary) << bytes;
    {
        kv::TOwnedFd in(::open((Dir + "large.bin").c_str(), O_RDONLY | O_CLOEXEC));
        kv::TOwnedFd out(::open((Dir + "copy.bin").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
        ASSERT_TRUE(in.Valid() && out.Valid());
        ASSERT_TRUE(kv::CopyAll(in.Get(), out.Get()));
        EXPECT_TRUE(out.Close());
    }
    const std::string copy = Read(Dir + "copy.bin");
    EXPECT_EQ(copy.size(), bytes.size());
    EXPECT_TRUE(copy == bytes);
    // cmp, a reader of its own, agrees.
    EXPECT_EQ(std::system(("cmp -s " + Dir + "large.bin " + Dir + "copy.bin").c_str()), 0);

    // From where the source stands, onto where the target stands.
    {
        kv::TOwnedFd in(::open((Dir + "large.bin").c_str(), O_RDONLY | O_CLOEXEC));
        kv::TOwnedFd out(::open((Dir + "tail.bin").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
        ASSERT_TRUE(in.Valid() && out.Valid());
        ASSERT_TRUE(kv::WriteAll(out.Get(), "head", 4));
        ASSERT_EQ(::lseek(in.Get(), 1'000'000, SEEK_SET), 1'000'000);
        ASSERT_TRUE(kv::CopyAll(in.Get(), out.Get()));
    }
    EXPECT_TRUE(Read(Dir + "tail.bin") == "head" + bytes.substr(1'000'000));

    // From a pipe, whose reads come short, into a file.
    {
        Pipe pipe;
        std::thread feeder(Trickle, std::move(pipe.Write), bytes.substr(0, 3 << 20), 10007);
        kv::TOwnedFd out(::open((Dir + "piped.bin").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
        ASSERT_TRUE(out.Valid());
        EXPECT_TRUE(kv::CopyAll(pipe.Read.Get(), out.Get()));
        Drain(pipe.Read.Get());  // lets the feeder finish, whatever came before
        feeder.join();
    }
    EXPECT_TRUE(Read(Dir + "piped.bin") == bytes.substr(0, 3 << 20));

    // A target that cannot be written fails the copy with the reason.
    {
        kv::TOwnedFd in(::open((Dir + "large.bin").c_str(), O_RDONLY | O_CLOEXEC));
        kv::TOwnedFd readOnly(::open((Dir + "copy.bin").c_str(), O_RDONLY | O_CLOEXEC));
        errno = 0;
        EXPECT_FALSE(kv::CopyAll(in.Get(), readOnly.Get()));
        EXPECT_EQ(errno, EBADF);
    }
}

}  // namespace
