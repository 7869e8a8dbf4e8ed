/*
 * Tests small system helpers. They cover telling files from folders, setting and reading PATH, the
 * temp folder taken from TMPDIR, the four-part version record read from a file, message boxes, and
 * the message-pump hook. A message box answers with a default and writes to stderr unless a
 * handler is installed. Handlers and hooks return the previous one so a test can put it back.
 * ScopedEnv sets or removes one environment variable for a scope and restores the earlier state
 * when destroyed.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "common/Diskdirectoryutil.h"
#include "common/Exceptions.h"
#include "common/Getprojectversionnumber.h"
#include "common/Processmessages.h"
#include "common/Showmsg.h"

namespace fs = std::filesystem;

namespace {

// Name keeps only the pointer it is given, so the string must outlive the object. The callers here
// pass literals. A null value removes the variable for the scope.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const char* value) : Name(name) {
        const char* old = std::getenv(name);
        HadOld = old != nullptr;
        Old = HadOld ? old : "";
        value != nullptr ? ::setenv(name, value, 1) : ::unsetenv(name);
    }
    ~ScopedEnv() { HadOld ? ::setenv(Name, Old.c_str(), 1) : ::unsetenv(Name); }

  private:
    const char* Name;
    bool HadOld;
    std::string Old;
};

// A trailing slash after a file makes it neither a file nor a folder. A link to a folder counts as
// a folder. A dangling link, an empty path and a path that cannot exist count as neither.
TEST(ExistenceTests, TellFilesFromFolders) {
    const fs::path root = fs::temp_directory_path() / ("kv_exist_" + std::to_string(::getpid()));
    fs::create_directories(root / "folder");
    std::ofstream(root / "file.txt") << "x";
    fs::create_symlink(root / "folder", root / "link-to-folder");
    fs::create_symlink(root / "missing", root / "dangling");
    struct Case {
        fs::path path;
        bool isDirectory, isFile;
    };
    const Case cases[] = {
        {root / "folder", true, false},
        {root / "folder/", true, false},
        {root / "file.txt", false, true},
        {root / "file.txt/", false, false},
        {root / "missing", false, false},
        {root / "link-to-folder", true, false},
        {root / "dangling", false, false},
        {"", false, false},
        {"/proc/self/no/such/path", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kv::DirectoryExistsNoMsg(c.path.string()), c.isDirectory) << c.path;
        EXPECT_EQ(kv::FileExistsNoMsg(c.path.string()), c.isFile) << c.path;
    }
    fs::remove_all(root);
}

// ScopedEnv puts the original PATH back at the end. std::system starts a shell that exits 0 only
// if the PATH it inherited equals the one just set. Once PATH is unset, GetEnvPath returns an
// empty text.
TEST(EnvironmentPath, SetThenGetGivesTheValueAndReachesChildren) {
    ScopedEnv restore("PATH", std::getenv("PATH"));
    kv::SetEnvPath("/opt/one:/opt/two");
    EXPECT_EQ(kv::GetEnvPath(), "/opt/one:/opt/two");
    kv::SetEnvPath("/bin:/usr/bin");
    EXPECT_EQ(std::system("test \"$PATH\" = /bin:/usr/bin"), 0);
    ::unsetenv("PATH");
    EXPECT_EQ(kv::GetEnvPath(), "");
}

// A slash is appended only when one is missing. An empty TMPDIR is treated like an unset one and
// gives /tmp/.
TEST(TempPath, ComesFromTmpdirWithATrailingSeparator) {
    struct Case {
        const char* tmpdir;
        const char* expected;
    };
    const Case cases[] = {
        {"/var/tmp", "/var/tmp/"}, {"/var/tmp/", "/var/tmp/"}, {"", "/tmp/"}, {nullptr, "/tmp/"}};
    for (const Case& c : cases) {
        ScopedEnv env("TMPDIR", c.tmpdir);
        EXPECT_EQ(GetTempPathA(), c.expected);
    }
}

// The fixture path comes from the build. The call returns the dotted text and fills the four
// integers.
TEST(ProjectVersion, ReadsTheRecordEmbeddedByTheBuild) {
#ifdef VELMORA_EXE
    EXPECT_EQ(kv::GetProjectVersionNumber(VELMORA_EXE), VELMORA_FILE_VERSION);
#endif
    int major = -1, minor = -1, release = -1, build = -1;
    EXPECT_EQ(kv::GetProjectVersionNumber(VERSION_FIXTURE_2_0_1_25, major, minor, release, build),
              "2.0.1.25");
    EXPECT_EQ(std::vector<int>({major, minor, release, build}), std::vector<int>({2, 0, 1, 25}));
}

// The outputs start at -1 to prove they are written. The test's own executable, a short text file,
// a missing path and a folder all give an empty text and four zeros.
TEST(ProjectVersion, FilesWithoutARecordGiveEmptyAndZeros) {
    const fs::path text = fs::temp_directory_path() / ("kv_version_" + std::to_string(::getpid()));
    std::ofstream(text) << "\x7f"
                           "ELF but not really";
    // The test program itself is an ELF file built without a record.
    const std::string own = kv::GetOwnExecutablePath();
    for (const std::string& file :
         {own, text.string(), std::string("/no/such/file"), std::string("/proc/self")}) {
        int major = -1, minor = -1, release = -1, build = -1;
        EXPECT_EQ(kv::GetProjectVersionNumber(file, major, minor, release, build), "") << file;
        EXPECT_EQ(std::vector<int>({major, minor, release, build}), std::vector<int>(4, 0));
    }
    fs::remove(text);
}

// Exactly four dot-separated decimal parts are accepted. Too few or too many parts, a non-digit,
// an empty part or a trailing blank throws EConvertError.
TEST(ProjectVersion, SplittingNeedsFourDecimalParts) {
    int major = 0, minor = 0, release = 0, build = 0;
    kv::SplitVersionNumber("10.20.30.40", major, minor, release, build);
    EXPECT_EQ(std::vector<int>({major, minor, release, build}), std::vector<int>({10, 20, 30, 40}));
    for (const char* bad : {"1.2.3", "1.2", "1", "1.x.3.4", "1..3.4", "1.2.3.4.5", "1.2.3.4 "}) {
        try {
            kv::SplitVersionNumber(bad, major, minor, release, build);
            ADD_FAILURE() << bad << " was accepted";
        } catch (const kv::EConvertError& e) {
            EXPECT_NE(e.Message.find("is not a valid integer value"), std::string::npos);
        }
    }
    // A record with only three parts fails in the same way when it is read from a file.
    EXPECT_THROW(kv::GetProjectVersionNumber(VERSION_FIXTURE_1_2_3, major, minor, release, build),
                 kv::EConvertError);
}

#ifdef VELMORA_EXE
// Runs the built program with --version, redirects its output to a file, and checks the first
// line.
TEST(VersionOption, PrintsTheProgramNameAndVersion) {
    const fs::path out =
        fs::temp_directory_path() / ("kv_version_out_" + std::to_string(::getpid()));
    ASSERT_EQ(std::system((std::string(VELMORA_EXE) + " --version > " + out.string()).c_str()), 0);
    std::ifstream in(out);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, std::string("Velmora ") + VELMORA_FILE_VERSION);
    fs::remove(out);
}
#endif

// With no handler installed, the answer is the choice that commits to nothing: OK, No, Cancel, or
// Abort for Abort/Retry/Ignore. The text is written to stderr as "caption: text".
TEST(MessageBox, WithoutABoxTheSafeAnswerIsReturned) {
    struct Case {
        int flags, answer;
    };
    const Case cases[] = {
        {kv::MB_OK | kv::MB_ICONERROR, kv::IDOK}, {kv::MB_YESNO | kv::MB_ICONQUESTION, kv::IDNO},
        {kv::MB_RETRYCANCEL, kv::IDCANCEL},       {kv::MB_OKCANCEL, kv::IDCANCEL},
        {kv::MB_YESNOCANCEL, kv::IDCANCEL},       {kv::MB_ABORTRETRYIGNORE, kv::IDABORT}};
    testing::internal::CaptureStderr();
    for (const Case& c : cases) {
        EXPECT_EQ(kv::ShowMsg("text", "caption", c.flags), c.answer) << c.flags;
    }
    EXPECT_NE(testing::internal::GetCapturedStderr().find("caption: text"), std::string::npos);
}

TEST(MessageBox, AnInstalledBoxAnswersAndIsRemovedAgain) {
    std::vector<std::string> seen;
    // The handler receives text, caption and flags and decides the answer. The previous handler is
    // returned so it can be restored afterwards.
    auto previous = kv::SetMessageBoxHandler(
        [&](const std::string& text, const std::string& caption, int flags) {
            seen.push_back(caption + "|" + text + "|" + std::to_string(flags));
            return kv::IDYES;
        });
    EXPECT_EQ(kv::ShowMsg("Create it?", "Velmora", kv::MB_YESNO), kv::IDYES);
    // The flags reach the handler unchanged, and MB_YESNO arrives as 4.
    EXPECT_EQ(seen, std::vector<std::string>({"Velmora|Create it?|4"}));
    kv::SetMessageBoxHandler(previous);
    testing::internal::CaptureStderr();
    // Once the earlier handler is back, the default No returns and the recorded list stays at one
    // entry.
    EXPECT_EQ(kv::ShowMsg("Create it?", "Velmora", kv::MB_YESNO), kv::IDNO);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(seen.size(), 1u);
}

// Without a hook, ProcessMessages does nothing. Only the two calls made while the counting hook
// was installed are counted.
TEST(ProcessMessages, CallsTheInstalledPumpOnly) {
    int pumped = 0;
    kv::ProcessMessages();  // no pump installed: nothing happens
    auto previous = kv::SetProcessMessagesHook([&] { ++pumped; });
    kv::ProcessMessages();
    kv::ProcessMessages();
    kv::SetProcessMessagesHook(previous);
    kv::ProcessMessages();
    EXPECT_EQ(pumped, 2);
}

}  // namespace
