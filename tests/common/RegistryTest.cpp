#include "common/Registry.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/Exceptions.h"

namespace fs = std::filesystem;

namespace {

// Reads the whole file as raw bytes, so the expected texts below are compared exactly, line ends
// included.
std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Each test gets its own registry files through the environment overrides.
class RegistryTest : public testing::Test {
  protected:
    // The folder name joins the process id and the test name, so concurrent runs and different
    // tests never share files. remove_all first clears anything an earlier aborted run left
    // behind. The two environment variables then point the user root and the machine root at files
    // in that folder.
    void SetUp() override {
        Dir = fs::temp_directory_path() /
              ("kv_registry_" + std::to_string(::getpid()) + "_" +
               testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(Dir);
        User = Dir / "user" / "registry.reg";  // the folder is created on first write
        Machine = Dir / "machine.reg";
        ::setenv("VELMORA_REGISTRY", User.c_str(), 1);
        ::setenv("VELMORA_REGISTRY_MACHINE", Machine.c_str(), 1);
    }
    // The overrides are removed so that code running after the fixture does not reach files that
    // are about to be deleted.
    void TearDown() override {
        ::unsetenv("VELMORA_REGISTRY");
        ::unsetenv("VELMORA_REGISTRY_MACHINE");
        fs::remove_all(Dir);
    }
    // Parent folders are created here because hand-written fixture files may go into the "user"
    // folder, which the registry itself only creates on its first write.
    void WriteFile(const fs::path& path, const std::string& text) {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }

    fs::path Dir, User, Machine;
};

// One accessor writes and closes. A fresh one then reads the file back, checks the lookup rules,
// and finds that a read-only open refuses writes.
TEST_F(RegistryTest, ValuesRoundTripThroughTheFile) {
    {
        kv::TRegistry reg;
        EXPECT_FALSE(reg.KeyExists("Software\\Orvant\\Velmora"));
        ASSERT_TRUE(reg.OpenKey("Software\\Orvant\\Velmora", true));
        reg.WriteString("UpdateWebAddress", "http://broadcast.orvant.example/a \"b\" c:\\d");
        reg.WriteInteger("HttpProxyPort", 8080);
        reg.WriteInteger("Negative", -2);
        reg.WriteBool("UseHttpProxy", true);
        reg.WriteString("City", "Montr\u00E9al");
        reg.WriteString("HttpProxyPort", "replaced by a string");
        reg.WriteInteger("HttpProxyPort", 3128);  // written again: still one value
        reg.CloseKey();
    }
    // Values appear in the order they were first written. HttpProxyPort keeps its first position
    // even though it was briefly a string. 3128 is written as dword:00000c38 (0xc38 = 3128), -2 as
    // the 32-bit two's complement fffffffe, and true as 1. Quotes and backslashes inside strings
    // are escaped with a backslash.
    EXPECT_EQ(ReadAll(User),
              "Windows Registry Editor Version 5.00\n"
              "\n"
              "[HKEY_CURRENT_USER\\Software\\Orvant\\Velmora]\n"
              "\"UpdateWebAddress\"=\"http://broadcast.orvant.example/a \\\"b\\\" c:\\\\d\"\n"
              "\"HttpProxyPort\"=dword:00000c38\n"
              "\"Negative\"=dword:fffffffe\n"
              "\"UseHttpProxy\"=dword:00000001\n"
              "\"City\"=\"Montr\u00E9al\"\n");
    kv::TRegistry reg;
    EXPECT_TRUE(reg.KeyExists("Software\\Orvant"));
    // Leading and trailing backslashes are ignored in key paths, just as letter case is.
    EXPECT_TRUE(reg.KeyExists("\\software\\ORVANT\\velmora\\"));  // names ignore case
    ASSERT_TRUE(reg.OpenKeyReadOnly("Software\\Orvant\\Velmora"));
    EXPECT_EQ(reg.ReadString("updatewebaddress"), "http://broadcast.orvant.example/a \"b\" c:\\d");
    EXPECT_EQ(reg.ReadInteger("HttpProxyPort"), 3128);
    EXPECT_EQ(reg.ReadInteger("Negative"), -2);
    EXPECT_TRUE(reg.ReadBool("UseHttpProxy"));
    EXPECT_EQ(reg.ReadString("City"), "Montr\u00E9al");
    EXPECT_TRUE(reg.ValueExists("City"));
    EXPECT_FALSE(reg.ValueExists("Missing"));
    // A missing value read as a string gives an empty text. The next test shows that ReadInteger
    // throws instead.
    EXPECT_EQ(reg.ReadString("Missing"), "");
    EXPECT_EQ(reg.GetValueNames(), std::vector<std::string>({"UpdateWebAddress", "HttpProxyPort",
                                                             "Negative", "UseHttpProxy", "City"}));
    EXPECT_THROW(reg.WriteString("City", "x"), kv::ERegistryException);  // read-only
    // Only the user root was written, so the machine root's file was never created.
    EXPECT_FALSE(fs::exists(Machine));  // the other root has its own file
}

// A type mismatch throws ERegistryException with "Invalid data type for '<name>'". A missing value
// read as an integer throws with "Failed to get data for '<name>'".
TEST_F(RegistryTest, ReadingTheWrongTypeNamesTheValue) {
    kv::TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("Software\\Orvant\\Velmora", true));
    reg.WriteString("HttpProxyPort", "80");
    reg.WriteInteger("Language", 1);
    struct Case {
        std::function<void()> read;
        const char* message;
    };
    const Case cases[] = {
        {[&] { reg.ReadInteger("HttpProxyPort"); }, "Invalid data type for 'HttpProxyPort'"},
        {[&] { reg.ReadBool("HttpProxyPort"); }, "Invalid data type for 'HttpProxyPort'"},
        {[&] { reg.ReadString("Language"); }, "Invalid data type for 'Language'"},
        {[&] { reg.ReadInteger("Absent"); }, "Failed to get data for 'Absent'"},
    };
    for (const Case& c : cases) {
        try {
            c.read();
            ADD_FAILURE() << "no exception for " << c.message;
        } catch (const kv::ERegistryException& e) {
            EXPECT_EQ(e.Message, c.message);
        }
    }
}

// OpenKey with false fails on a missing key. A path without a leading backslash is taken relative
// to the key already open, and one with a leading backslash starts from the root.
TEST_F(RegistryTest, KeysOpenRelativelyAndCanBeDeleted) {
    kv::TRegistry reg;
    EXPECT_FALSE(reg.OpenKey("Software\\Orvant\\Misc", false));
    ASSERT_TRUE(reg.OpenKey("Software\\Orvant", true));
    ASSERT_TRUE(reg.OpenKey("Misc", true));  // relative to the open key
    EXPECT_EQ(reg.CurrentPath(), "Software\\Orvant\\Misc");
    reg.WriteString("ZELBDir00", "/home/u/broadcast/");
    reg.WriteString("ZELBDir01", "/srv/broadcast/");
    // Value names ignore case when deleting. The second delete finds nothing and returns false.
    EXPECT_TRUE(reg.DeleteValue("zelbdir01"));
    EXPECT_FALSE(reg.DeleteValue("ZELBDir01"));
    ASSERT_TRUE(reg.OpenKey("\\Software\\Orvant\\Velmora", true));  // absolute
    ASSERT_TRUE(reg.OpenKey("\\Software\\Orvant", false));
    EXPECT_EQ(reg.GetKeyNames(), std::vector<std::string>({"Misc", "Velmora"}));
    // After CloseKey no key is open, so the write at the end of this test must throw.
    reg.CloseKey();
    EXPECT_TRUE(reg.DeleteKey("Software\\Orvant\\Misc"));
    EXPECT_FALSE(reg.KeyExists("Software\\Orvant\\Misc"));
    EXPECT_TRUE(reg.KeyExists("Software\\Orvant\\Velmora"));
    EXPECT_FALSE(reg.DeleteKey("Software\\Orvant\\Misc"));
    EXPECT_THROW(reg.WriteString("x", "y"), kv::ERegistryException);  // no key open
}

// The user file uses the older header with CRLF line ends, a comment line and an @ default value.
// The machine file uses the newer header. Each root reads only its own file, so the user accessor
// cannot see the machine key.
TEST_F(RegistryTest, HandWrittenFilesInBothSyntaxesAreRead) {
    WriteFile(User,
              "\xEF\xBB\xBFREGEDIT4\r\n"
              "; a comment\r\n"
              "\r\n"
              "[HKEY_CURRENT_USER\\Software\\Orvant\\Velmora]\r\n"
              "\"CreateMdx\"=dword:0\r\n"
              "\"Path\"=\"C:\\\\broadcast\\\\\"\r\n"
              "@=\"default\"\r\n");
    WriteFile(Machine,
              "Windows Registry Editor Version 5.00\n\n"
              "[HKEY_LOCAL_MACHINE\\SOFTWARE\\ORACLE\\HOME1]\n\"ORACLE_HOME\"=\"/opt/oracle\"\n");
    kv::TRegistry user;
    ASSERT_TRUE(user.OpenKeyReadOnly("Software\\Orvant\\Velmora"));
    EXPECT_FALSE(user.ReadBool("CreateMdx"));
    EXPECT_EQ(user.ReadString("Path"), "C:\\broadcast\\");
    // The value written as @ is read back with an empty name.
    EXPECT_EQ(user.ReadString(""), "default");
    kv::TRegistry machine(kv::TRootKey::HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(machine.OpenKeyReadOnly("SOFTWARE\\ORACLE\\HOME1"));
    EXPECT_EQ(machine.ReadString("ORACLE_HOME"), "/opt/oracle");
    EXPECT_FALSE(user.KeyExists("SOFTWARE\\ORACLE\\HOME1"));
}

// Each malformed file must make OpenKey throw with a message that starts with the file path and
// the offending line number and contains the reason. The file must stay byte for byte as written,
// even though OpenKey was asked to create the key.
TEST_F(RegistryTest, ACorruptFileIsReportedWithItsLineAndNeverOverwritten) {
    struct Case {
        const char* text;
        int line;
        const char* reason;
    };
    const Case cases[] = {
        {"Not a registry\n", 1, "the first line must be"},
        {"REGEDIT4\n\n\"Orphan\"=\"x\"\n", 3, "a value stands before any key"},
        {"REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"Port\"=dword:123456789\n", 3, "one to eight"},
        {"REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"Name\"=hex:01,02\n", 3, "only string and dword"},
        {"REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"Name\"=\"unterminated\n", 3, "no closing quote"},
        {"REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"Name\"=\"bad \\n escape\"\n", 3, "unknown escape"},
        {"REGEDIT4\n[HKEY_CURRENT_USER\\A\n", 2, "malformed key line"},
        {"REGEDIT4\n[HKEY_USERS\\A]\n", 2, "unknown root key HKEY_USERS"},
        {"REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"N\"=\"v\" trailing\n", 3, "unexpected text"},
        {"REGEDIT4\n[HKEY_CURRENT_USER\\A]\njunk\n", 3, "a line must be"},
    };
    for (const Case& c : cases) {
        WriteFile(User, c.text);
        kv::TRegistry reg;
        try {
            reg.OpenKey("A", true);
            ADD_FAILURE() << "no exception for " << c.text;
        } catch (const kv::ERegistryException& e) {
            const std::string where =
                "Registry file '" + User.string() + "' line " + std::to_string(c.line) + ": ";
            // rfind(where, 0) returns 0 only when the message begins with the prefix.
            EXPECT_EQ(e.Message.rfind(where, 0), 0u) << e.Message;
            EXPECT_NE(e.Message.find(c.reason), std::string::npos) << e.Message;
        }
        EXPECT_EQ(ReadAll(User), c.text);  // nothing lost
    }
}

// Deleting a key also removes its nested keys. Misco shares Misc as a text prefix but survives, so
// deletion matches whole path components.
TEST_F(RegistryTest, DeletingAKeyTakesItsSubkeysAlong) {
    kv::TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("Software\\Orvant\\Misc\\Deep\\Deeper", true));
    reg.WriteString("X", "1");
    ASSERT_TRUE(reg.OpenKey("\\Software\\Orvant\\Misco", true));  // a sibling sharing a prefix
    reg.WriteString("Y", "2");
    reg.CloseKey();
    EXPECT_TRUE(reg.DeleteKey("Software\\Orvant\\Misc"));
    EXPECT_FALSE(reg.KeyExists("Software\\Orvant\\Misc\\Deep"));
    EXPECT_FALSE(reg.KeyExists("Software\\Orvant\\Misc\\Deep\\Deeper"));
    EXPECT_TRUE(reg.KeyExists("Software\\Orvant\\Misco"));
    EXPECT_EQ(ReadAll(User).find("Deeper"), std::string::npos);
}

TEST_F(RegistryTest, ABatchReachesTheFileWholeAtCommitAndNotAtAllWithout) {
    kv::TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("Software\\Orvant\\Velmora", true));
    reg.WriteString("Kept", "before");
    const std::string before = ReadAll(User);
    {
        // From here until Commit, writes and deletes through reg are held in the batch and reads
        // see them. The file keeps its earlier text.
        kv::TRegistryUpdate update(reg);
        for (int i = 0; i < 100; ++i) {
            reg.WriteString("Item" + std::to_string(i), "value " + std::to_string(i));
        }
        EXPECT_TRUE(reg.DeleteValue("Kept"));
        // The batch's own view has the changes; the file has none of them yet.
        EXPECT_EQ(reg.ReadString("Item42"), "value 42");
        EXPECT_FALSE(reg.ValueExists("Kept"));
        EXPECT_EQ(ReadAll(User), before);
        // Meanwhile another program writes a value of its own: the commit must keep it.
        kv::TRegistry other;
        ASSERT_TRUE(other.OpenKey("Software\\Orvant\\Velmora", false));
        other.WriteString("Other", "kept");
        // Commit merges the batch into the file as it stands now. The result is 100 items plus
        // Other, which makes 101 values, and Kept is gone.
        update.Commit();
    }
    kv::TRegistry reader;
    ASSERT_TRUE(reader.OpenKeyReadOnly("Software\\Orvant\\Velmora"));
    EXPECT_EQ(reader.GetValueNames().size(), 101u);
    EXPECT_EQ(reader.ReadString("Item99"), "value 99");
    EXPECT_EQ(reader.ReadString("Other"), "kept");
    EXPECT_FALSE(reader.ValueExists("Kept"));

    // A batch left by an exception is dropped: the file keeps what it had.
    const std::string committed = ReadAll(User);
    try {
        // Leaving this scope by an exception destroys the batch without Commit. Its changes are
        // dropped, and reg reads the file's values again.
        kv::TRegistryUpdate update(reg);
        reg.WriteString("Item0", "changed");
        reg.WriteString("Half", "written");
        throw std::runtime_error("failure half way");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(ReadAll(User), committed);
    EXPECT_EQ(reg.ReadString("Item0"), "value 0");
    EXPECT_FALSE(reg.ValueExists("Half"));
    reg.WriteString("After", "1");  // and the accessor writes at once again
    EXPECT_NE(ReadAll(User).find("\"After\"=\"1\""), std::string::npos);
}

// Each write rereads the file before saving. So second, opened before A existed, still keeps A
// when it writes B, and first keeps B when it writes C.
TEST_F(RegistryTest, AWriteRereadsTheFileSoOtherWritersAreKept) {
    kv::TRegistry first;
    kv::TRegistry second;
    ASSERT_TRUE(first.OpenKey("Software\\Orvant\\Velmora", true));
    ASSERT_TRUE(second.OpenKey("Software\\Orvant\\Velmora", true));
    first.WriteString("A", "1");
    second.WriteString("B", "2");  // opened before A was written, must not drop it
    first.WriteString("C", "3");
    kv::TRegistry reader;
    ASSERT_TRUE(reader.OpenKeyReadOnly("Software\\Orvant\\Velmora"));
    EXPECT_EQ(reader.GetValueNames(), std::vector<std::string>({"A", "B", "C"}));
    // A string containing a line break is refused with ERegistryException.
    EXPECT_THROW(first.WriteString("Multi", "line\nbreak"), kv::ERegistryException);
}

// Two forked children each write 40 integers at the same time. All 80 must survive with their
// values, which shows that concurrent writers do not overwrite each other.
TEST_F(RegistryTest, TwoProcessesWritingAtOnceLoseNothing) {
    constexpr int kValuesEach = 40;
    pid_t children[2];
    for (int child = 0; child < 2; ++child) {
        children[child] = ::fork();
        ASSERT_GE(children[child], 0);
        if (children[child] == 0) {
            int status = 0;
            // Any exception in a child becomes exit status 1. The child ends with _exit, so the
            // test framework's exit handling and the output buffers it inherited are not run
            // twice.
            try {
                kv::TRegistry reg;
                reg.OpenKey("Software\\Orvant\\Velmora", true);
                for (int i = 0; i < kValuesEach; ++i) {
                    reg.WriteInteger("P" + std::to_string(child) + "_" + std::to_string(i), i);
                }
            } catch (...) {
                status = 1;
            }
            ::_exit(status);
        }
    }
    for (pid_t pid : children) {
        int status = -1;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    kv::TRegistry reg;
    ASSERT_TRUE(reg.OpenKeyReadOnly("Software\\Orvant\\Velmora"));
    EXPECT_EQ(reg.GetValueNames().size(), 2u * kValuesEach);
    for (int child = 0; child < 2; ++child) {
        for (int i = 0; i < kValuesEach; ++i) {
            EXPECT_EQ(reg.ReadInteger("P" + std::to_string(child) + "_" + std::to_string(i)), i);
        }
    }
}

// With the overrides removed, the user file lies under XDG_CONFIG_HOME when it is set, otherwise
// under HOME/.config. The machine file is always under /etc. The earlier XDG_CONFIG_HOME is copied
// first because setenv can invalidate the pointer getenv returned, and it is restored at the end.
TEST_F(RegistryTest, DefaultFileFollowsTheConfigFolder) {
    ::unsetenv("VELMORA_REGISTRY");
    ::unsetenv("VELMORA_REGISTRY_MACHINE");
    const char* oldConfig = std::getenv("XDG_CONFIG_HOME");
    const std::string saved = oldConfig ? oldConfig : "";
    ::setenv("XDG_CONFIG_HOME", "/home/someone/.cfg", 1);
    EXPECT_EQ(kv::TRegistry::FileName(kv::TRootKey::HKEY_CURRENT_USER),
              "/home/someone/.cfg/orvant/registry.reg");
    ::unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(kv::TRegistry::FileName(kv::TRootKey::HKEY_CURRENT_USER),
              std::string(std::getenv("HOME")) + "/.config/orvant/registry.reg");
    EXPECT_EQ(kv::TRegistry::FileName(kv::TRootKey::HKEY_LOCAL_MACHINE),
              "/etc/orvant/registry.reg");
    oldConfig ? ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1) : ::unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
