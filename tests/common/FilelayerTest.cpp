// The file layer: a replacement is all or nothing, leaves no stray file, keeps the mode asked
// for, and names what failed with the system's reason.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/Diskdirectoryutil.h"
#include "common/Filelayer.h"

namespace {

class FileLayer : public ::testing::Test {
  protected:
    void SetUp() override {
        char templ[] = "/tmp/velmora-filelayer-XXXXXX";
        ASSERT_NE(::mkdtemp(templ), nullptr);
        Dir = templ;
    }
    void TearDown() override { std::filesystem::remove_all(Dir); }

    std::string Path(const std::string& name) const { return Dir + "/" + name; }
    std::string Read(const std::string& name) const {
        std::ifstream in(Path(name), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    void Write(const std::string& name, const std::string& text) const {
        std::ofstream(Path(name), std::ios::binary) << text;
    }
    std::vector<std::string> Names() const { return kv::FolderFileNames(Dir + "/"); }

    std::string Dir;
};

TEST_F(FileLayer, ReplacementIsAllOrNothing) {
    Write("table.ndx", "old");
    {
        kv::TFileReplacement dropped(Path("table.ndx"));
        dropped.Write("new content", 11);
        // Never committed: an exception or an early return drops it.
    }
    EXPECT_EQ(Read("table.ndx"), "old");
    EXPECT_EQ(Names(), std::vector<std::string>{"table.ndx"});

    kv::TFileReplacement kept(Path("table.ndx"), 0600);
    // Pieces written out of order land at their offsets.
    kept.WriteAt(4, "5678", 4);
    kept.WriteAt(0, "1234", 4);
    EXPECT_EQ(Read("table.ndx"), "old");  // readers see the old file until the commit
    kept.Commit();
    EXPECT_EQ(Read("table.ndx"), "12345678");
    EXPECT_EQ(Names(), std::vector<std::string>{"table.ndx"});
    struct stat info {};
    ASSERT_EQ(::stat(Path("table.ndx").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);

    kv::ReplaceFileSynced(Path("fresh.txt"), "line\n");
    EXPECT_EQ(Read("fresh.txt"), "line\n");
    ASSERT_EQ(::stat(Path("fresh.txt").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0644u);
}

TEST_F(FileLayer, ErrorsNameWhatFailedAndWhy) {
    const std::string missing = Path("no-such-folder/file.txt");
    try {
        kv::ReplaceFileSynced(missing, "x");
        FAIL() << "a file in a missing folder was written";
    } catch (const kv::Exception& e) {
        const std::string text = e.what();
        EXPECT_EQ(text.rfind("Cannot create " + missing + ".", 0), 0u) << text;
        const std::string reason = ": " + kv::SystemErrorText(ENOENT);
        EXPECT_TRUE(text.ends_with(reason)) << text;
    }
    EXPECT_EQ(kv::FileErrorText("Cannot open a.txt", EACCES),
              "Cannot open a.txt: " + kv::SystemErrorText(EACCES));
}

// A device that takes nothing more (a file size limit stands in for a full disk): the write
// fails with the reason, the old file stays and nothing is left beside it. In a child process,
// since the limit is the process's own.
TEST_F(FileLayer, FullDeviceKeepsTheOldFile) {
    Write("registry.reg", "old");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{1024, 1024};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        try {
            kv::ReplaceFileSynced(Path("registry.reg"), std::string(4096, 'x'));
        } catch (const kv::Exception& e) {
            const bool named = std::string(e.what()).ends_with(kv::SystemErrorText(EFBIG));
            std::_Exit(named ? 0 : 2);
        }
        std::_Exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the write succeeded, 2: the reason was lost";
    EXPECT_EQ(Read("registry.reg"), "old");
    EXPECT_EQ(Names(), std::vector<std::string>{"registry.reg"});
}

TEST_F(FileLayer, CopyKeepsBytesAndMode) {
    std::string bytes;
    for (unsigned i = 0; i < (3u << 20) + 17; ++i) {  // more than one copy buffer
        bytes += static_cast<char>(i * 7919 % 251);
    }
    Write("from.bin", bytes);
    ASSERT_TRUE(kv::CopyFileSynced(Path("from.bin"), Path("to.bin"), 0755));
    EXPECT_TRUE(Read("to.bin") == bytes);
    struct stat info {};
    ASSERT_EQ(::stat(Path("to.bin").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0755u);

    EXPECT_FALSE(kv::CopyFileSynced(Path("absent.bin"), Path("copy.bin"), 0644));
    EXPECT_EQ(errno, ENOENT);
    EXPECT_FALSE(std::filesystem::exists(Path("copy.bin")));
}

TEST_F(FileLayer, RemoveOwnFolderTakesEverythingAndFollowsNoLink) {
    const std::string outside = Path("outside.txt");
    Write("outside.txt", "not ours");
    const std::string root = Path("run/");
    std::filesystem::create_directories(root + "a/b");
    std::ofstream(root + "a/b/file") << "x";
    std::filesystem::create_symlink(outside, root + "a/link");
    std::filesystem::create_directory_symlink(Dir, root + "folderlink");
    EXPECT_TRUE(kv::RemoveOwnFolder(root));
    EXPECT_FALSE(std::filesystem::exists(root));
    EXPECT_EQ(Read("outside.txt"), "not ours");
    EXPECT_TRUE(kv::RemoveOwnFolder(root));  // nothing there: nothing stays

    // A link in place of the folder is not ours to empty.
    std::filesystem::create_directory_symlink(Dir, Path("planted"));
    EXPECT_FALSE(kv::RemoveOwnFolder(Path("planted/")));
    EXPECT_EQ(Read("outside.txt"), "not ours");
    EXPECT_FALSE(kv::RemoveOwnFolder("/proc/self/fd/"));  // cannot go
}

}  // namespace
