/*
 * Tests for TUpdateZelbOptions check the defaults its constructor sets, how Load fills the options
 * from the registry, and how Save writes them back. Each test runs with a ScopedRegistry fixture.
 * Store writes values under a key, and then a fresh options object calls Load. Load changes only
 * the values that are present and throws when a value has the wrong type. The default language
 * comes from the locale environment variables, not from the registry.
 */
#include "settings/Tupdatezelboptions.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "common/Exceptions.h"
#include "common/Registry.h"
#include "support/ScopedRegistry.h"

namespace {

const char* kKey = "Software\\Orvant\\Velmora";
const char* kMisc = "Software\\Orvant\\Misc";

// Opens `key` and creates it if it is missing, then lets the callback write values. ASSERT_TRUE
// only returns from this void helper, so a failed open skips `write` and marks the test failed.
void Store(const char* key, const std::function<void(kv::TRegistry&)>& write) {
    kv::TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(key, true));
    write(reg);
}

class SettingsTest : public testing::Test {
  protected:
    kvtest::ScopedRegistry Registry{"settings"};
};

TEST_F(SettingsTest, AnEmptyRegistryLeavesTheDefaults) {
    ::setenv("LANG", "en_CA.UTF-8", 1);
    kv::TUpdateZelbOptions options;
    options.Load();
    EXPECT_EQ(options.UpdateWebAddress,
              "http://broadcast.orvant.example/infoback/plkt/dbf/baserad.zip");
    EXPECT_EQ(options.GetDefaultZipUrl(), options.UpdateWebAddress);
    EXPECT_EQ(options.SetupUrl, "http://broadcast.orvant.example/infoback/plkt/dbf/setup.exe");
    EXPECT_FALSE(options.UseHttpProxy);
    EXPECT_EQ(options.HttpProxyServer, "");
    EXPECT_EQ(options.HttpProxyPort, 80);
    EXPECT_TRUE(options.CreateNdx);
    EXPECT_TRUE(options.CreateMdx);
    EXPECT_EQ(options.DatabaseDir, "");
    EXPECT_EQ(options.Language, kv::lgEnglish);
    // Load on an empty registry must not create the user file; only Save writes.
    EXPECT_FALSE(std::filesystem::exists(Registry.UserFile()));  // loading writes nothing
}

TEST_F(SettingsTest, TheDefaultLanguageFollowsTheLocale) {
    struct Case {
        const char* lcAll;
        const char* lang;
        kv::TLanguage expected;
    };
    // A non-empty LC_ALL wins over LANG: "fr_FR.UTF-8" with "en_US" gives French, and "C" with
    // "fr_CA" gives English. An empty LANG with an empty LC_ALL falls back to English. LC_MESSAGES
    // is unset below so it cannot change any case.
    const Case cases[] = {{"", "fr_CA.UTF-8", kv::lgFrench},
                          {"", "fr_BE", kv::lgFrench},
                          {"", "fr", kv::lgFrench},
                          {"", "en_US.UTF-8", kv::lgEnglish},
                          {"fr_FR.UTF-8", "en_US", kv::lgFrench},
                          {"C", "fr_CA", kv::lgEnglish},
                          {"", "", kv::lgEnglish}};
    ::unsetenv("LC_MESSAGES");
    for (const Case& c : cases) {
        ::setenv("LC_ALL", c.lcAll, 1);
        ::setenv("LANG", c.lang, 1);
        // No Load is called, so this is the language the constructor picks.
        EXPECT_EQ(kv::TUpdateZelbOptions().Language, c.expected) << c.lcAll << " " << c.lang;
    }
    ::unsetenv("LC_ALL");
}

TEST_F(SettingsTest, TheFolderGainsATrailingSeparator) {
    // Both spellings load as "/srv/broadcast/", so a stored folder with or without its trailing
    // '/' gives the same DatabaseDir. The folder lives under the Misc key as ZELBDir00.
    for (const auto& [stored, loaded] : {std::pair{"/srv/broadcast", "/srv/broadcast/"},
                                         std::pair{"/srv/broadcast/", "/srv/broadcast/"}}) {
        Store(kMisc, [&](kv::TRegistry& reg) { reg.WriteString("ZELBDir00", stored); });
        kv::TUpdateZelbOptions options;
        options.Load();
        EXPECT_EQ(options.DatabaseDir, loaded);
    }
}

TEST_F(SettingsTest, OnlyTheStoredValuesChange) {
    Store(kKey, [](kv::TRegistry& reg) {
        reg.WriteInteger("CreateMdx", 0);
        reg.WriteInteger("Language", 0x101);  // the low byte is the language
    });
    kv::TUpdateZelbOptions options;
    options.Load();
    // CreateNdx and HttpProxyPort were not stored, so they keep their defaults.
    EXPECT_TRUE(options.CreateNdx);
    EXPECT_FALSE(options.CreateMdx);
    EXPECT_EQ(options.Language, kv::lgFrench);
    EXPECT_EQ(options.HttpProxyPort, 80);
    EXPECT_EQ(options.UpdateWebAddress, options.DefaultZipUrl);
}

// A registry written before the key existed: everything loads, and the key stays empty (unsigned
// archives keep being accepted).
TEST_F(SettingsTest, AnOlderRegistryWithoutThePublicKeyKeepsItEmpty) {
    Store(kKey, [](kv::TRegistry& reg) {
        reg.WriteString("UpdateWebAddress", "http://mirror.example/extract.zip");
        reg.WriteString("SetupUrl", "http://mirror.example/setup.exe");
        reg.WriteInteger("UseHttpProxy", 0);
        reg.WriteString("HttpProxyServer", "");
        reg.WriteInteger("HttpProxyPort", 80);
        reg.WriteInteger("CreateNdx", 1);
        reg.WriteInteger("CreateMdx", 1);
        reg.WriteInteger("Language", 0);
    });
    kv::TUpdateZelbOptions options;
    options.Load();
    EXPECT_EQ(options.UpdateWebAddress, "http://mirror.example/extract.zip");
    EXPECT_EQ(options.UpdatePublicKey, "");
}

// Administrators may tune the transfer limits in the registry; the program never writes them.
TEST_F(SettingsTest, TransferLimitsComeFromTheRegistryWhenSet) {
    struct Case {
        int connect, stall;  // -1: not set
        int wantConnect, wantStall;
    };
    // Unset values give 30 and 60; a stored stall of 0 stays 0 rather than falling back to 60.
    const Case cases[] = {{-1, -1, 30, 60}, {5, 0, 5, 0}, {-1, 600, 30, 600}};
    for (const Case& c : cases) {
        {
            kv::TRegistry reg;
            // Deleting the key drops the values of the previous case, so a -1 really means absent.
            reg.DeleteKey(kKey);
            ASSERT_TRUE(reg.OpenKey(kKey, true));
            if (c.connect >= 0) {
                reg.WriteInteger("ConnectTimeout", c.connect);
            }
            if (c.stall >= 0) {
                reg.WriteInteger("StallTimeout", c.stall);
            }
        }
        kv::TUpdateZelbOptions options;
        options.Load();
        EXPECT_EQ(options.ConnectTimeout, c.wantConnect);
        EXPECT_EQ(options.StallTimeout, c.wantStall);
    }
}

// The ten values are the nine names under kKey plus ZELBDir00 under the Misc key.
TEST_F(SettingsTest, SaveWritesAllTenValuesThatLoadReadsBack) {
    kv::TUpdateZelbOptions options;
    options.DatabaseDir = "/home/u/broadcast/";
    options.UpdateWebAddress = "http://127.0.0.1:8080/baserad.zip";
    // Made by `minisign -G -W -p pub -s sec` (the second line of pub).
    options.UpdatePublicKey = "RWTBtGLnrsUsQx4r41aubTUBDJsPY/krhoLT3l+Z09YA+MSSJa97ZbBz";
    options.UseHttpProxy = true;
    options.HttpProxyServer = "proxy.local";
    options.HttpProxyPort = 3128;
    options.CreateNdx = false;
    options.Language = kv::lgFrench;
    options.Save();

    kv::TRegistry reg;
    ASSERT_TRUE(reg.OpenKeyReadOnly(kKey));
    // The names come back in the order Save writes them. ConnectTimeout and StallTimeout are not
    // among them.
    EXPECT_EQ(reg.GetValueNames(),
              std::vector<std::string>({"UpdateWebAddress", "UpdatePublicKey", "SetupUrl",
                                        "UseHttpProxy", "HttpProxyServer", "HttpProxyPort",
                                        "CreateNdx", "CreateMdx", "Language"}));
    // SetupUrl was never assigned, so Save writes the default.
    EXPECT_EQ(reg.ReadString("SetupUrl"), options.DefaultSetupUrl);
    EXPECT_EQ(reg.GetDataType("UpdatePublicKey"), kv::TRegDataType::rdString);
    EXPECT_EQ(reg.GetDataType("UseHttpProxy"), kv::TRegDataType::rdInteger);
    // lgFrench is saved as the integer 1.
    EXPECT_EQ(reg.ReadInteger("Language"), 1);
    ASSERT_TRUE(reg.OpenKeyReadOnly("\\" + std::string(kMisc)));
    EXPECT_EQ(reg.ReadString("ZELBDir00"), "/home/u/broadcast/");

    kv::TUpdateZelbOptions loaded;
    loaded.Load();
    EXPECT_EQ(loaded.UpdateWebAddress, options.UpdateWebAddress);
    EXPECT_EQ(loaded.UpdatePublicKey, "RWTBtGLnrsUsQx4r41aubTUBDJsPY/krhoLT3l+Z09YA+MSSJa97ZbBz");
    EXPECT_TRUE(loaded.UseHttpProxy);
    EXPECT_EQ(loaded.HttpProxyServer, "proxy.local");
    EXPECT_EQ(loaded.HttpProxyPort, 3128);
    EXPECT_FALSE(loaded.CreateNdx);
    // CreateMdx was left at its default true and reads back the same.
    EXPECT_TRUE(loaded.CreateMdx);
    EXPECT_EQ(loaded.Language, kv::lgFrench);
    EXPECT_EQ(loaded.DatabaseDir, "/home/u/broadcast/");
}

TEST_F(SettingsTest, AValueOfTheWrongTypeMakesLoadThrow) {
    // The port is stored as text where Load expects an integer, so Load throws before finishing.
    Store(kKey, [](kv::TRegistry& reg) { reg.WriteString("HttpProxyPort", "8080"); });
    kv::TUpdateZelbOptions options;
    try {
        options.Load();
        // Reached only if Load returns without throwing.
        FAIL() << "no exception";
    } catch (const kv::ERegistryException& e) {
        // The message names the offending value.
        EXPECT_EQ(e.Message, "Invalid data type for 'HttpProxyPort'");
    }
}

}  // namespace
