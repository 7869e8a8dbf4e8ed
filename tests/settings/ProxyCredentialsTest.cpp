// The proxy's user name in the registry and its password in the owner-only credentials file,
// never in the registry file.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "common/Registry.h"
#include "settings/Tproxycredentials.h"
#include "settings/Tupdatezelboptions.h"
#include "support/FileContent.h"

namespace {

namespace fs = std::filesystem;

using kvtest::ReadFile;

// Returns the user, group and other permission bits of path, or 0 when stat fails. A missing file
// therefore fails the 0600 checks instead of passing them.
mode_t Mode(const fs::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 0777 : 0;
}

class ProxyCredentialsTest : public testing::Test {
  protected:
    // mkdtemp replaces the XXXXXX in place, so pattern holds the path of the new folder. Both
    // environment variables point the registry files into that folder, so Save and Load in each
    // test work on fresh files and never on the user's own.
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "kv_credentials_XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        Root = pattern;
        ::setenv("VELMORA_REGISTRY", (Root / "config" / "registry.reg").c_str(), 1);
        ::setenv("VELMORA_REGISTRY_MACHINE", (Root / "machine.reg").c_str(), 1);
    }
    // The variables are unset before the folder is removed, so no later code gets paths into a
    // folder that no longer exists.
    void TearDown() override {
        ::unsetenv("VELMORA_REGISTRY");
        ::unsetenv("VELMORA_REGISTRY_MACHINE");
        fs::remove_all(Root);
    }
    fs::path Root;
};

TEST_F(ProxyCredentialsTest, ThePasswordGoesToAnOwnerOnlyFileBesideTheRegistryFile) {
    const std::string secret = "s3cr3t pass%word";
    kv::TUpdateZelbOptions options;
    options.UseHttpProxy = true;
    options.HttpProxyServer = "proxy.lan";
    options.HttpProxyPort = 3128;
    options.HttpProxyUserName = "jean";
    options.HttpProxyPassword = secret;
    // Save splits the proxy login: the user name goes to the registry file and the password to the
    // credentials file.
    options.Save();

    const fs::path registry = Root / "config" / "registry.reg";
    const fs::path credentials = Root / "config" / "credentials";
    // The credentials file lives in the same config folder as registry.reg.
    EXPECT_EQ(kv::TProxyCredentials::FilePath(), credentials.string());
    EXPECT_NE(ReadFile(registry).find("\"HttpProxyUserName\"=\"jean\""), std::string::npos);
    EXPECT_EQ(ReadFile(registry).find("s3cr3t"), std::string::npos);
    EXPECT_EQ(Mode(credentials), 0600u);
    // An entry is the kind, host:port, the user and the percent-encoded password. The space
    // becomes %20 and the % becomes %25, so the password cannot break the space-separated fields
    // or the line.
    EXPECT_EQ(ReadFile(credentials), "proxy proxy.lan:3128 jean s3cr3t%20pass%25word\n");
    // 0077 & ~0044 is 0033, so only the group and other write and execute bits must be clear.
    // Others may read the registry file.
    EXPECT_EQ(Mode(registry) & 0077 & ~0044, 0u);  // the registry file holds nothing secret

    kv::TUpdateZelbOptions loaded;
    // Load finds the password again by matching server, port and user in the credentials file.
    loaded.Load();
    EXPECT_EQ(loaded.HttpProxyUserName, "jean");
    EXPECT_EQ(loaded.HttpProxyPassword, secret);

    // Another proxy or user has no password; clearing the user name removes the value.
    EXPECT_EQ(kv::TProxyCredentials::Password("proxy.lan", 8080, "jean"), "");
    EXPECT_EQ(kv::TProxyCredentials::Password("proxy.lan", 3128, "paul"), "");
    // Saving with an empty user name deletes the registry value instead of storing an empty
    // string.
    loaded.HttpProxyUserName.clear();
    loaded.Save();
    kv::TRegistry reg;
    ASSERT_TRUE(reg.OpenKeyReadOnly("Software\\Orvant\\Velmora"));
    EXPECT_FALSE(reg.ValueExists("HttpProxyUserName"));
}

TEST_F(ProxyCredentialsTest, EntriesAreReplacedOrRemovedOneByOne) {
    // A second Store for the same host, port and user replaces the first, so "a.lan" ends with
    // "two". Storing an empty password removes the entry. The newline in b.lan's password is
    // written as %0A, so each entry stays on one line.
    kv::TProxyCredentials::Store("a.lan", 80, "u", "one");
    kv::TProxyCredentials::Store("b.lan", 80, "u", "line\nbreak");
    kv::TProxyCredentials::Store("a.lan", 80, "u", "two");
    EXPECT_EQ(kv::TProxyCredentials::Password("a.lan", 80, "u"), "two");
    EXPECT_EQ(kv::TProxyCredentials::Password("b.lan", 80, "u"), "line\nbreak");
    kv::TProxyCredentials::Store("a.lan", 80, "u", "");
    EXPECT_EQ(kv::TProxyCredentials::Password("a.lan", 80, "u"), "");
    EXPECT_EQ(ReadFile(Root / "config" / "credentials"), "proxy b.lan:80 u line%0Abreak\n");

    // A file left readable by others (an older copy, a careless edit) is replaced owner-only.
    const fs::path credentials = Root / "config" / "credentials";
    ::chmod(credentials.c_str(), 0644);
    // Beside it is a ".part" file that others can read, as an interrupted write might leave. Store
    // must still succeed, and the result must be owner-only.
    std::ofstream(credentials.string() + ".part") << "left by a crash";
    ::chmod((credentials.string() + ".part").c_str(), 0644);
    kv::TProxyCredentials::Store("c.lan", 80, "u", "three");
    EXPECT_EQ(Mode(credentials), 0600u);
    EXPECT_EQ(kv::TProxyCredentials::Password("c.lan", 80, "u"), "three");
}

TEST_F(ProxyCredentialsTest, AServerPasswordWrittenByHandKeepsEveryPercentSignThatEscapesNothing) {
    // In a hand-written entry, decoding turns only % followed by two hex digits into a byte. "%41"
    // and "%4a" become "A" and "J", so lower-case hex is accepted. "%-1", "%+f", "%4" followed by
    // "%", and "%zz" stay as written.
    fs::create_directories(Root / "config");
    std::ofstream(Root / "config" / "credentials")
        << "server mirror.lan:443 reader %-1%+f%4%zz%41%4a\n";
    EXPECT_EQ(kv::TProxyCredentials::ServerPassword("mirror.lan", 443, "reader"), "%-1%+f%4%zzAJ");
}

}  // namespace
