#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <regex>

#include "ToolsTestSupport.h"
#include "xbase/Tdbffile.h"
#include "xbase/Tndxfile.h"

namespace {

using namespace toolstest;
namespace fs = std::filesystem;

struct Listed {
    std::string Table, Ndx, Expression;
};

// The indexes the batch builds, read from its own lines: index TABLE NDX "EXPRESSION".
std::vector<Listed> ListedIndexes() {
    std::vector<Listed> listed;
    std::istringstream batch(ReadFile(TOOLS_LISTNDX));
    const std::regex line(R"re(^index (\S+) (\S+) "([^"]+)"$)re");
    for (std::string text; std::getline(batch, text);) {
        std::smatch m;
        if (std::regex_match(text, m, line)) {
            listed.push_back({m[1], m[2], m[3]});
        }
    }
    return listed;
}

// A temporary folder as the update leaves it: extracted tables, the batch and indexit.exe.
class ListndxTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Counts = WriteSampleTables(Dir.Dir());
        fs::copy_file(TOOLS_LISTNDX, Dir.Path("listndx.bat"));
        fs::copy_file(TOOLS_INDEXIT, Dir.Path("indexit.exe"));
    }
    ProcessResult Batch() {
        return RunProcess({"/bin/sh", "listndx.bat", "/", Dir.Dir() + "/"}, Dir.Dir());
    }
    void FakeIndexit(const std::string& script) {
        fs::remove(Dir.Path("indexit.exe"));
        WriteFile(Dir.Path("indexit.exe"), script);
        ::chmod(Dir.Path("indexit.exe").c_str(), 0755);
    }
    TempDir Dir;
    std::map<std::string, uint32_t> Counts;
};

TEST_F(ListndxTest, BuildsEveryListedIndexOfTheExtract) {
    const std::vector<Listed> listed = ListedIndexes();
    ASSERT_GE(listed.size(), 11u);
    const ProcessResult r = Batch();
    ASSERT_EQ(r.ExitCode, 0) << r.Out << r.Err;
    std::set<std::string> tables;
    for (const Listed& l : listed) {
        SCOPED_TRACE(l.Ndx);
        tables.insert(l.Table + ".DBF");
        // The table's name cut to seven characters, then one character.
        const std::string stem = l.Ndx.substr(0, l.Ndx.size() - 4);
        EXPECT_EQ(stem.substr(0, stem.size() - 1), l.Table.substr(0, 7));
        EXPECT_EQ(l.Ndx.substr(l.Ndx.size() - 4), ".NDX");
        ASSERT_TRUE(fs::exists(Dir.Path(l.Ndx)));
        EXPECT_EQ(kv::TNdxFile(Dir.Path(l.Ndx)).Expression(), l.Expression);
        EXPECT_EQ(WalkNdx(Dir.Path(l.Ndx)).size(), Counts.at(l.Table + ".DBF"));
    }
    // Every table of the extract gets at least one index.
    EXPECT_EQ(tables.size(), Counts.size());
}

TEST_F(ListndxTest, SkipsTablesMissingFromTheExtract) {
    fs::remove(Dir.Path("AMSTATIO.DBF"));
    fs::remove(Dir.Path("CTRYDESC.DBF"));
    const ProcessResult r = Batch();
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    for (const Listed& l : ListedIndexes()) {
        const bool present = l.Table != "AMSTATIO" && l.Table != "CTRYDESC";
        EXPECT_EQ(fs::exists(Dir.Path(l.Ndx)), present) << l.Ndx;
    }
    EXPECT_NE(r.Out.find("AMSTATIO.DBF is not in this extract"), std::string::npos);
}

// The first index that fails ends the batch with a non-zero exit code; nothing after it runs.
TEST_F(ListndxTest, StopsAtTheFirstFailure) {
    FakeIndexit("#!/bin/sh\necho \"$@\" >> calls.log\nexit 3\n");
    const ProcessResult fake = Batch();
    EXPECT_EQ(fake.ExitCode, 3);
    EXPECT_EQ(ReadFile(Dir.Path("calls.log")), "FMSTATIO.DBF FMSTATI1.NDX CALL_SIGN+BANNER\n");
    EXPECT_NE(fake.Err.find("building FMSTATI1.NDX failed"), std::string::npos);

    // The real program on a damaged table in the middle of the list.
    fs::copy_file(TOOLS_INDEXIT, Dir.Path("indexit.exe"), fs::copy_options::overwrite_existing);
    fs::remove(Dir.Path("calls.log"));
    WriteFile(Dir.Path("CONTOURS.DBF"), "not a table");
    const ProcessResult damaged = Batch();
    EXPECT_NE(damaged.ExitCode, 0);
    EXPECT_NE(damaged.Err.find("cannot open the table CONTOURS.DBF"), std::string::npos);
    EXPECT_TRUE(fs::exists(Dir.Path("AMSTATI1.NDX")));
    EXPECT_FALSE(fs::exists(Dir.Path("CONTOUR1.NDX")));
    EXPECT_FALSE(fs::exists(Dir.Path("APATSTA1.NDX")));
}

TEST_F(ListndxTest, AnIndexingProgramThatCannotRunFailsTheBatch) {
    fs::remove(Dir.Path("indexit.exe"));
    EXPECT_NE(Batch().ExitCode, 0);
}

}  // namespace
