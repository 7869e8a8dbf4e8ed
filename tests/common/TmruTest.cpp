// The recently-used list, read back from the registry file after each operation.

#include "common/Tmru.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "common/Exceptions.h"
#include "common/Registry.h"
#include "common/Showmsg.h"

namespace fs = std::filesystem;

namespace {

// The registry file stores this key lower-cased under a hkey_current_user prefix, which is how
// Stored looks it up.
const char* const kKey = "Software\\Orvant\\Misc";
using Values = std::map<std::string, std::string>;
using List = std::vector<std::string>;

// Each test gets a fresh temporary folder and points the registry at a file inside it through an
// environment variable. TRegistry and TMRU then touch only that file, and TearDown clears the
// variable and removes the folder.
class TmruTest : public testing::Test {
  protected:
    void SetUp() override {
        std::string folder = (fs::temp_directory_path() / "kv_mru_XXXXXX").string();
        // mkdtemp replaces the XXXXXX in place and creates the folder, so the string must be
        // writable and holds the real name afterwards.
        ASSERT_NE(::mkdtemp(folder.data()), nullptr);
        Dir = folder;
        File = Dir / "registry.reg";
        ::setenv("VELMORA_REGISTRY", File.c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("VELMORA_REGISTRY");
        fs::remove_all(Dir);
    }
    // The string values of the list's key as the file holds them.
    Values Stored() const {
        Values values;
        // Parses the file on disk, so each check sees what a save actually wrote.
        const kv::TRegistryData data = kv::ReadRegistryFile(File.string());
        const auto key = data.find("hkey_current_user\\software\\orvant\\misc");
        if (key != data.end()) {
            for (const kv::TRegValue& value : key->second.Values) {
                // Integer values read as "dword:" plus the number, so they cannot pass for texts.
                values[value.Name] = value.Type == kv::TRegDataType::rdString
                                         ? value.Text
                                         : "dword:" + std::to_string(value.Dword);
            }
        }
        return values;
    }
    // Writes each value as a string, creating the key if needed. Other values under the key stay.
    void Store(const Values& values) {
        kv::TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(kKey, true));
        for (const auto& [name, text] : values) {
            reg.WriteString(name, text);
        }
    }
    // The raw bytes of the file, used to show that a failed save left it unchanged.
    std::string ReadAll() const {
        std::ifstream in(File, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    static List Entries(const kv::TMRU& mru) {
        List entries;
        mru.GetList(entries);
        return entries;
    }

    fs::path Dir, File;
};

// The asked maximum is clamped to 2..100: 0 and 1 become 2, and 500 becomes 100. After 120
// additions the list holds exactly the maximum, with the last one added first.
TEST_F(TmruTest, TheMaximumStaysWithinTwoAndAHundred) {
    for (auto [asked, kept] : {std::pair{0, 2}, {1, 2}, {2, 2}, {50, 50}, {100, 100}, {500, 100}}) {
        kv::TMRU mru(kKey, "Dir", asked, false);
        EXPECT_EQ(mru.GetMaximum(), kept) << asked;
        for (int i = 0; i < 120; ++i) {
            mru.Add("/folder/" + std::to_string(i));
        }
        EXPECT_EQ(mru.Size(), kept) << asked;
        EXPECT_EQ(mru[0], "/folder/119");
    }
}

// Add puts the entry in front and first removes an entry equal to it ignoring case, keeping the
// new spelling. This holds for accented letters too. With a maximum of 3, the oldest entry falls
// off the end.
TEST_F(TmruTest, AddingPutsInFrontAndReplacesTheSameEntryIgnoringCase) {
    kv::TMRU mru(kKey, "Dir", 3, false);
    for (const char* entry : {"alpha", "beta", "gamma"}) {
        mru.Add(entry);
    }
    EXPECT_EQ(Entries(mru), (List{"gamma", "beta", "alpha"}));
    mru.Add("delta");
    EXPECT_EQ(Entries(mru), (List{"delta", "gamma", "beta"}));
    mru.Add("BETA");
    EXPECT_EQ(Entries(mru), (List{"BETA", "delta", "gamma"}));
    mru.Add("/données/ÉTÉ");
    mru.Add("/DONNÉES/été");
    EXPECT_EQ(Entries(mru), (List{"/DONNÉES/été", "BETA", "delta"}));
    mru.SaveToRegistry();
    // Each value is named by the prefix and a two-digit index, with 00 the newest.
    EXPECT_EQ(Stored(), (Values{{"Dir00", "/DONNÉES/été"}, {"Dir01", "BETA"}, {"Dir02", "delta"}}));

    // Deleting by text also ignores case.
    mru.Delete("/données/ÉTÉ");
    EXPECT_EQ(Entries(mru), (List{"BETA", "delta"}));
    // Indices outside 0..Size()-1 are ignored by Delete, and operator[] returns an empty string
    // for them.
    mru.Delete(5);
    mru.Delete(-1);
    EXPECT_EQ(mru.Size(), 2);
    mru.Delete(1);
    EXPECT_EQ(Entries(mru), (List{"BETA"}));
    EXPECT_EQ(mru[0], "BETA");
    EXPECT_EQ(mru[1], "");
    EXPECT_EQ(mru[-1], "");
    mru.SaveToRegistry();
    EXPECT_EQ(Stored(), (Values{{"Dir00", "BETA"}}));
}

// Saving writes the current entries and deletes the higher-numbered values left by the earlier,
// longer list. A value of another name under the same key is kept. Clearing and then saving
// removes every value of the list.
TEST_F(TmruTest, SavingAShorterListLeavesOnlyItsValues) {
    Store({{"Other", "kept"}});
    kv::TMRU mru(kKey, "ZELBDir", 10, false);
    mru.SetList({"a", "b", "c", "d", "e"});
    mru.SaveToRegistry();
    EXPECT_EQ(Stored(), (Values{{"Other", "kept"},
                                {"ZELBDir00", "a"},
                                {"ZELBDir01", "b"},
                                {"ZELBDir02", "c"},
                                {"ZELBDir03", "d"},
                                {"ZELBDir04", "e"}}));
    mru.SetList({"x", "y"});
    mru.SaveToRegistry();
    EXPECT_EQ(Stored(), (Values{{"Other", "kept"}, {"ZELBDir00", "x"}, {"ZELBDir01", "y"}}));
    mru.Clear();
    mru.SaveToRegistry();
    EXPECT_EQ(Stored(), (Values{{"Other", "kept"}}));
}

TEST_F(TmruTest, StaleValuesBehindAGapAreDeletedToo) {
    // 00, 01 and 03: a list cleared and saved must not bring 03 back on the next read.
    Store({{"Dir00", "a"}, {"Dir01", "b"}, {"Dir03", "d"}});
    // Reading skips the missing 02 and packs the entries. After the first is deleted, the save
    // writes 00 and 01 and must also remove the stale 03.
    kv::TMRU mru(kKey, "Dir", 5, false);
    EXPECT_EQ(Entries(mru), (List{"a", "b", "d"}));
    mru.Delete(0);
    mru.SaveToRegistry();
    EXPECT_EQ(Stored(), (Values{{"Dir00", "b"}, {"Dir01", "d"}}));
    mru.Clear();
    mru.SaveToRegistry();
    EXPECT_EQ(Stored(), Values{});
    // A fresh list reads nothing back, which shows 03 is gone from the file.
    EXPECT_EQ(kv::TMRU(kKey, "Dir", 5, false).Size(), 0);

    // Values a longer list left beyond this one's maximum go while they follow on.
    Store({{"Dir00", "a"}, {"Dir05", "f"}, {"Dir06", "g"}, {"Dir09", "j"}});
    // With a maximum of 5, only 00..04 are read, so the list is just "a". The save removes 05 and
    // 06 because they follow on from the maximum, while 09 stays behind the gap at 07.
    kv::TMRU shorter(kKey, "Dir", 5, false);
    EXPECT_EQ(Entries(shorter), (List{"a"}));
    shorter.SaveToRegistry();
    EXPECT_EQ(Stored(), (Values{{"Dir00", "a"}, {"Dir09", "j"}}));
}

// Indices are scanned up to the maximum, skipping absent and empty values, so 05 lies past a
// maximum of 5 and is ignored. GetListFromRegistry replaces the vector's contents and returns the
// count.
TEST_F(TmruTest, ReadingSkipsGapsAndEmptyValuesUpToTheMaximum) {
    Store({{"Dir00", "first"},
           {"Dir02", "third"},
           {"Dir03", ""},
           {"Dir04", "fifth"},
           {"Dir05", "beyond"}});
    kv::TMRU mru(kKey, "Dir", 5, false);
    EXPECT_EQ(Entries(mru), (List{"first", "third", "fifth"}));
    List read{"left over"};
    EXPECT_EQ(mru.GetListFromRegistry(read), 3);
    EXPECT_EQ(read, (List{"first", "third", "fifth"}));

    // A key that does not exist reads as zero entries and empties the vector.
    kv::TMRU absent("Software\\Orvant\\Nothing", "Dir", 5, false);
    EXPECT_EQ(absent.GetListFromRegistry(read), 0);
    EXPECT_TRUE(read.empty());
}

// An empty text is no entry: the list never holds one, so it never writes an empty value, and
// what it saves reads back as the same list.
TEST_F(TmruTest, EmptyTextsAreNeverEntriesNorWrittenValues) {
    kv::TMRU mru(kKey, "Dir", 3, false);
    mru.Add("/a/");
    // Add ignores an empty text.
    mru.Add("");
    mru.Add("/b/");
    EXPECT_EQ(Entries(mru), (List{"/b/", "/a/"}));
    mru.SaveToRegistry();
    EXPECT_EQ(Stored(), (Values{{"Dir00", "/b/"}, {"Dir01", "/a/"}}));

    // Empty texts are dropped before the first three entries are taken.
    mru.SetList({"", "/x/", "", "/y/", "/z/", "/w/"});
    EXPECT_EQ(Entries(mru), (List{"/x/", "/y/", "/z/"}));
    mru.SaveToRegistry();
    EXPECT_EQ(Stored(), (Values{{"Dir00", "/x/"}, {"Dir01", "/y/"}, {"Dir02", "/z/"}}));
    EXPECT_EQ(Entries(kv::TMRU(kKey, "Dir", 3, false)), Entries(mru));

    const List defaults{"", "/d/"};
    // Defaults are filtered of empty texts in the same way.
    kv::TMRU fromDefaults("Software\\Orvant\\Nothing", "Dir", 3, false, &defaults);
    EXPECT_EQ(Entries(fromDefaults), (List{"/d/"}));
}

TEST_F(TmruTest, DefaultsFillAListTheRegistryDoesNotHave) {
    const List defaults{"/a/", "/b/", "/c/", "/d/"};
    // Defaults are used only when the registry holds no value of the list, and they are cut to the
    // maximum. Constructing the list only reads, so no file exists yet.
    kv::TMRU fresh(kKey, "Dir", 3, false, &defaults);
    EXPECT_EQ(Entries(fresh), (List{"/a/", "/b/", "/c/"}));
    EXPECT_FALSE(fs::exists(File));  // reading creates nothing

    // One stored value, even at index 01 alone, replaces the defaults completely.
    Store({{"Dir01", "/stored/"}});
    kv::TMRU stored(kKey, "Dir", 3, false, &defaults);
    EXPECT_EQ(Entries(stored), (List{"/stored/"}));
}

TEST_F(TmruTest, TheFirstEntryIsTheDatabaseFolderOfTheSettings) {
    Store({{"ZELBDir00", "/home/u/broadcast/"}, {"UpdateTool", "other value"}});
    {
        // True as the fourth argument makes the list save itself on destruction. The second block
        // passes false, so its addition never reaches the file.
        kv::TMRU mru(kKey, "ZELBDir", 10, true);
        EXPECT_EQ(mru[0], "/home/u/broadcast/");
        mru.Add("/mnt/extract/");
    }  // saved on destruction
    EXPECT_EQ(Stored(), (Values{{"UpdateTool", "other value"},
                                {"ZELBDir00", "/mnt/extract/"},
                                {"ZELBDir01", "/home/u/broadcast/"}}));
    {
        kv::TMRU mru(kKey, "ZELBDir", 10, false);
        mru.Add("/not/saved/");
    }
    EXPECT_EQ(Stored().at("ZELBDir00"), "/mnt/extract/");
}

TEST_F(TmruTest, RegistryErrorsReachTheCallerButNeverLeaveADestructor) {
    {
        kv::TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(kKey, true));
        // An integer where the list expects text makes the constructor throw ERegistryException
        // naming that value.
        reg.WriteInteger("Dir01", 7);
    }
    try {
        kv::TMRU mru(kKey, "Dir", 5, false);
        ADD_FAILURE() << "a number where a text belongs was read";
    } catch (const kv::ERegistryException& e) {
        EXPECT_EQ(e.Message, "Invalid data type for 'Dir01'");
    }

    fs::remove(File);
    std::vector<std::string> shown;
    auto previous = kv::SetMessageBoxHandler([&](const std::string& text, const std::string&, int) {
        shown.push_back(text);
        return kv::IDOK;
    });
    {
        kv::TMRU mru(kKey, "Dir", 5, true);
        mru.Add("/x/");
        // The file is replaced with non-registry text while the list is still alive, so the save
        // in its destructor fails. The failure is shown once, mentioning the list, and the file
        // keeps its content.
        std::ofstream(File) << "not a registry file\n";
    }  // the save fails: reported, not thrown
    // Restored before the assertions, so an early return cannot leave the capturing lambda
    // installed.
    kv::SetMessageBoxHandler(previous);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find("recently used list"), std::string::npos) << shown[0];
    EXPECT_EQ(ReadAll(), "not a registry file\n");  // and the file is not overwritten
}

}  // namespace
