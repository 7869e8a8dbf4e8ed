// What the validation says of a listing it accepts although it surprises (groups that replace
// each other, tag names cut or not portable), and the tag name cut counted in the characters the
// index stores.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "common/Showmsg.h"
#include "index/Tmdxcreator.h"
#include "support/FileContent.h"
#include "xbase/Tdbffile.h"
#include "xbase/Txbcontext.h"
#include "xbase/Txbtaginfo.h"

namespace fs = std::filesystem;

namespace {

class MdxListingRemarksTest : public testing::Test {
  protected:
    void SetUp() override {
        Dir = fs::temp_directory_path() /
              ("kv_mdxremarks_" + std::to_string(::getpid()) + "_" +
               testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(Dir);
        fs::create_directories(Dir / "db");
        Db = (Dir / "db").string() + "/";
        for (const char* name : {"AAA", "BBB"}) {
            auto table = kv::TDbfFile::Create(Db + name + ".DBF", {{"NAME", 'C', 20}});
            table->AppendRecord(
                {"Montr\xE9"
                 "al"});
            table->AppendRecord({"Gasp\xE9"});
            table->Flush();
        }
        Listing = (Dir / "listmdx.dat").string();
        Creator.SetMdxListingFile(Listing);
        Creator.SetDatabasePath(Db);
        Creator.SetLogFile((Dir / "log.txt").string());
        Previous = kv::SetMessageBoxHandler(
            [](const std::string&, const std::string&, int) { return kv::IDOK; });
    }
    void TearDown() override {
        kv::SetMessageBoxHandler(Previous);
        fs::remove_all(Dir);
    }
    // The listing, written in code page 1252 as the program's file is.
    void WriteListing(const std::string& cp1252) {
        std::ofstream(Listing, std::ios::binary) << cp1252;
    }
    // The stored tag names (code page 1252) of a table's production index.
    std::vector<std::string> Tags(const std::string& table) {
        kv::TXbContext context;
        kv::TXbTable* open = context.Open(Db + table + ".DBF");
        std::vector<std::string> names;
        if (open != nullptr && open->Index() != nullptr) {
            for (const auto& tag : open->Index()->Tags()) {
                names.push_back(tag.Name);
            }
        }
        return names;
    }

    fs::path Dir;
    std::string Db, Listing;
    kv::TMdxCreator Creator;
    kv::MessageBoxHandler Previous;
};

TEST_F(MdxListingRemarksTest, AListingThatSurprisesIsBuiltAsItSaysAndEachLineIsNamed) {
    WriteListing(
        "/ tags\r\n"
        "AAA NAME NAME\r\n"
        "AAA ../../x NAME\r\n"
        "BBB NAME NAME\r\n"
        "\r\n"
        "aaa fr\xE9quence_mhz UPPER(NAME)\r\n"  // FRÉQUENCE_MHZ
        "AAA ABCDEFGHI\xC9X NAME\r\n"           // ABCDEFGHIÉX
        "BBB CITY NAME\r\n");
    std::string message;
    ASSERT_TRUE(Creator.ValidateMdxListingFile(message)) << message;
    const std::string at = Listing + ", line ";
    const std::string foreign =
        " holds characters other dBASE programs do not accept (a letter, then letters, digits "
        "and _).";
    const std::vector<std::string> remarks = {
        at + "3: the tag name ../../X" + foreign,
        at + "6: the tags of AAA from here replace those of its group of lines at line 2.",
        at + "6: the tag name FRÉQUENCE_MHZ is cut to FRÉQUENCE_ (10 characters).",
        at + "6: the tag name FRÉQUENCE_" + foreign,
        at + "7: the tag name ABCDEFGHIÉX is cut to ABCDEFGHIÉ (10 characters).",
        at + "7: the tag name ABCDEFGHIÉ" + foreign,
        at + "8: the tags of BBB from here replace those of its group of lines at line 4.",
    };
    EXPECT_EQ(Creator.GetRemarks(), remarks);
    std::string expected;
    for (const std::string& remark : remarks) {
        expected += remark + "\n";
    }
    EXPECT_EQ(message, expected);

    Creator.CreateMdx(nullptr);
    // Each later group made its table's index anew; the names keep 10 characters of the
    // stored form, accented letters whole.
    EXPECT_EQ(Tags("AAA"), (std::vector<std::string>{"FR\xC9QUENCE_", "ABCDEFGHI\xC9"}));
    EXPECT_EQ(Tags("BBB"), std::vector<std::string>{"CITY"});
    const std::string file = kvtest::ReadFile(Db + "AAA.MDX");
    EXPECT_NE(file.find(std::string("FR\xC9QUENCE_\0", 11)), std::string::npos);
    EXPECT_NE(file.find(std::string("ABCDEFGHI\xC9\0", 11)), std::string::npos);
}

TEST_F(MdxListingRemarksTest, FailuresKeepTheirTextsAndRemarksFollowTheLanguage) {
    // A missing table fails the validation with its own texts only.
    WriteListing("AAA NAME NAME\nCCC NAME NAME\nAAA TOOLONGTAGNAME NAME\n");
    std::string message;
    EXPECT_FALSE(Creator.ValidateMdxListingFile(message));
    EXPECT_EQ(message, Db + "CCC.DBF is missing.\nCannot create index for missing dBase tables.\n");

    // Accepted, in French; a tag name of a control character is shown without it.
    fs::copy_file(Db + "AAA.DBF", Db + "CCC.DBF");
    Creator.SetLanguage(kv::lgFrench);
    WriteListing("AAA NAME NAME\nCCC NAME NAME\nAAA TOOLONGTAGNAME NAME\nCCC A\x1B[2J NAME\n");
    ASSERT_TRUE(Creator.ValidateMdxListingFile(message)) << message;
    const std::string at = Listing + ", ligne ";
    EXPECT_EQ(
        message,
        at +
            "3: les index de AAA à partir d'ici remplacent ceux de son groupe de lignes de "
            "la ligne 1.\n" +
            at + "3: le nom d'index TOOLONGTAGNAME est coupé à TOOLONGTAG (10 caractères).\n" + at +
            "4: les index de CCC à partir d'ici remplacent ceux de son groupe de lignes de "
            "la ligne 2.\n" +
            at +
            "4: le nom d'index A?[2J contient des caractères que d'autres programmes "
            "dBASE n'acceptent pas (une lettre, puis des lettres, des chiffres et _).\n");

    // The lenient mode logs them too.
    Creator.SetLanguage(kv::lgEnglish);
    Creator.SetLogInfo(true);
    ASSERT_TRUE(Creator.ValidateMdxListingFile(message)) << message;
    const auto& log = Creator.GetLogLines();
    EXPECT_NE(std::find(log.begin(), log.end(),
                        Listing + ", line 3: the tag name TOOLONGTAGNAME is cut to TOOLONGTAG (10 "
                                  "characters)."),
              log.end());
}

TEST(XbTagInfo, NamesAreCutAtTenCharactersOfTheStoredForm) {
    kv::TXbTagInfo tags;
    for (const char* name : {"  abcdefghiéx ", "frÉquence_mhz", "€uro", "court"}) {
        tags.Add(name, "NAME");
    }
    std::vector<std::string> names;
    for (const auto& tag : tags.Tags()) {
        names.push_back(tag.Name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"ABCDEFGHIÉ", "FRÉQUENCE_", "€URO", "COURT"}));
}

}  // namespace
