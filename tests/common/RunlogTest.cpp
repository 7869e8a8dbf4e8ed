// The run log: appended lines with their timestamps, owner-only, rotated by size.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <regex>

#include "common/Textlines.h"
#include "common/Trunlog.h"
#include "support/FileContent.h"

namespace {

namespace fs = std::filesystem;

using kvtest::ReadFile;

// Each test gets a fresh folder from mkdtemp, which replaces the XXXXXX in the pattern in place.
// The folder is removed afterwards.
class RunLogTest : public testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "kv_runlog_XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        Root = pattern;
    }
    void TearDown() override { fs::remove_all(Root); }
    fs::path Root;
};

// Open creates the missing state/orvant folders. A second TRunLog appends rather than truncating.
// "two\nlines" becomes two lines, each with its own stamp, so the file ends with four lines.
TEST_F(RunLogTest, LinesAreAppendedWithTheirTimeInOwnerOnlyFiles) {
    const fs::path path = Root / "state" / "orvant" / "velmora.log";
    {
        kv::TRunLog log;
        log.Open(path.string());
        log.Line("first");
        log.Line("two\nlines");
    }
    kv::TRunLog again;
    again.Open(path.string());
    again.Line("after");
    const std::vector<std::string> lines = kv::SplitLines(ReadFile(path));
    ASSERT_EQ(lines.size(), 4u);
    // Each line starts with a date, a T, a time with seconds, a numeric UTC offset and one space,
    // and what follows is exactly the logged text.
    const std::regex stamp(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d{4} )");
    const std::vector<std::string> texts = {"first", "two", "lines", "after"};
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::smatch match;
        ASSERT_TRUE(std::regex_search(lines[i], match, stamp)) << lines[i];
        EXPECT_EQ(match.position(0), 0);
        EXPECT_EQ(match.suffix().str(), texts[i]);
    }
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // The log file is readable and writable by its owner only, and the folder created for it is
    // owner-only too.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(path.parent_path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

// Open(path, 100, 2) sets a size limit of 100 bytes and keeps two old files. Every line exceeds
// 100 bytes, so each run after the first rotates. After run 5 the log holds run 5, .1 holds run 4
// and .2 holds run 3, while runs 1 and 2 have been dropped.
TEST_F(RunLogTest, ALargeLogIsRotatedKeepingTheNewestOldFiles) {
    const std::string path = (Root / "velmora.log").string();
    // Each run opens the log, finds it full (100 bytes or more) and rotates it first.
    for (int run = 1; run <= 5; ++run) {
        kv::TRunLog log;
        log.Open(path, 100, 2);
        log.Line("run " + std::to_string(run) + " " + std::string(100, '.'));
    }
    EXPECT_NE(ReadFile(path).find("run 5 "), std::string::npos);
    EXPECT_NE(ReadFile(path + ".1").find("run 4 "), std::string::npos);
    EXPECT_NE(ReadFile(path + ".2").find("run 3 "), std::string::npos);
    EXPECT_FALSE(fs::exists(path + ".3"));
    // A small log is appended to.
    kv::TRunLog log;
    log.Open((Root / "small.log").string(), 1000, 2);
    log.Line("a");
    kv::TRunLog more;
    more.Open((Root / "small.log").string(), 1000, 2);
    more.Line("b");
    EXPECT_EQ(kv::SplitLines(ReadFile(Root / "small.log")).size(), 2u);
    EXPECT_FALSE(fs::exists(Root / "small.log.1"));
}

// An absolute XDG_STATE_HOME is used as the state folder. A relative one falls back to
// HOME/.local/state. The old value is copied because setenv can invalidate the getenv pointer.
TEST_F(RunLogTest, TheStateFolderFollowsXdgStateHome) {
    const char* saved = std::getenv("XDG_STATE_HOME");
    const std::string keep = saved != nullptr ? saved : "";
    ::setenv("XDG_STATE_HOME", "/var/lib/someone", 1);
    EXPECT_EQ(kv::TRunLog::DefaultPath(), "/var/lib/someone/orvant/velmora.log");
    ::setenv("XDG_STATE_HOME", "relative", 1);  // not absolute: ignored, as the standard says
    ::setenv("HOME", "/home/u", 1);
    EXPECT_EQ(kv::TRunLog::DefaultPath(), "/home/u/.local/state/orvant/velmora.log");
    if (saved != nullptr) {
        ::setenv("XDG_STATE_HOME", keep.c_str(), 1);
    } else {
        ::unsetenv("XDG_STATE_HOME");
    }
}

}  // namespace
