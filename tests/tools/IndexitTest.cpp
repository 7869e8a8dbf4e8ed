/*
 * Runs the indexit tool as a child process in a temporary folder of sample tables, then checks the
 * NDX files it writes with the engine's own readers: the stored expression, the record order from
 * WalkNdx, and the keys recomputed with TXbExpression. The cases cover character, numeric and date
 * keys, the unique option, failure messages and exit codes, and the help text. Leftovers lets each
 * test check which files besides the tables remain in the folder.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "ToolsTestSupport.h"
#include "xbase/Tdbffile.h"
#include "xbase/Tndxfile.h"
#include "xbase/Txbexpression.h"

namespace {

using namespace toolstest;
namespace fs = std::filesystem;

class IndexitTest : public ::testing::Test {
  protected:
    // Each test gets freshly written sample tables in its own folder.
    void SetUp() override { Counts = WriteSampleTables(Dir.Dir()); }
    ProcessResult Indexit(const std::vector<std::string>& args) {
        std::vector<std::string> all{TOOLS_INDEXIT};
        all.insert(all.end(), args.begin(), args.end());
        // The tool's path comes first, then the arguments, and the tool runs with the test's
        // folder as its working folder.
        return RunProcess(all, Dir.Dir());
    }
    // Every file of the folder but the tables.
    std::set<std::string> Leftovers() const {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(Dir.Dir())) {
            // The extension test is case-sensitive, so only upper-case ".DBF" files count as
            // tables. This is also why NOTATABLE.DBF never shows up as a leftover.
            if (e.path().extension() != ".DBF") {
                names.insert(e.path().filename().string());
            }
        }
        return names;
    }
    TempDir Dir;
    std::map<std::string, uint32_t> Counts;
};

// Each index visits every record once, in the order of the key its expression gives (computed
// here record by record with the engine's expression evaluator), equal keys by record number.
TEST_F(IndexitTest, BuildsAnIndexThatVisitsEveryRecordInKeyOrder) {
    struct Case {
        std::string Table, Expression;
        char Type;
    };
    const std::vector<Case> cases{
        {"FMSTATIO.DBF", "CALL_SIGN+BANNER", 'C'}, {"FMSTATIO.DBF", "UPPER(CITY)", 'C'},
        {"FMSTATIO.DBF", "CHANNEL", 'N'},          {"AMSTATIO.DBF", "FREQUENCY", 'N'},
        {"APATDESC.DBF", "DTOS(PATT_DATE)", 'C'},  {"APATDESC.DBF", "PATT_DATE", 'D'},
        {"CONTOURS.DBF", "CALLS_BANR+NAME", 'C'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Table + " " + c.Expression);
        // An index already there is replaced.
        WriteFile(Dir.Path("TEST.NDX"), "not an index");
        const ProcessResult r = Indexit({c.Table, "TEST.NDX", c.Expression});
        ASSERT_EQ(r.ExitCode, 0) << r.Err;
        EXPECT_NE(r.Out.find("TEST.NDX"), std::string::npos);
        EXPECT_EQ(kv::TNdxFile(Dir.Path("TEST.NDX")).Expression(), c.Expression);

        const std::vector<uint32_t> order = WalkNdx(Dir.Path("TEST.NDX"));
        auto table = kv::TDbfFile::Open(Dir.Path(c.Table), true, false);
        ASSERT_EQ(order.size(), table->RecordCount());
        std::vector<uint32_t> sorted = order;
        std::sort(sorted.begin(), sorted.end());
        // After sorting, the record numbers must be exactly 1..N, so no record is missing or
        // repeated. For example, the order {3,1,2} sorts to {1,2,3}.
        for (uint32_t i = 0; i < sorted.size(); ++i) {
            ASSERT_EQ(sorted[i], i + 1);
        }
        kv::TXbExpression expression(c.Expression, table.get());
        ASSERT_EQ(expression.Type(), c.Type);
        kv::TXbValue previous;
        for (size_t i = 0; i < order.size(); ++i) {
            const kv::TXbValue key = expression.Evaluate(table->Record(order[i]), order[i]);
            if (i > 0) {
                // Only 'C' keys compare as strings. 'N' and 'D' keys both compare by Num.
                const bool equal =
                    c.Type == 'C' ? key.Str == previous.Str : key.Num == previous.Num;
                const bool less = c.Type == 'C' ? key.Str < previous.Str : key.Num < previous.Num;
                ASSERT_FALSE(less) << "record " << order[i] << " is out of order";
                // Ties must come in rising record order.
                if (equal) {
                    ASSERT_LT(order[i - 1], order[i]);
                }
            }
            previous = key;
        }
    }
    // After all cases, only the one index remains, so the tool leaves no scratch files behind.
    EXPECT_EQ(Leftovers(), std::set<std::string>{"TEST.NDX"});
}

TEST_F(IndexitTest, UniqueKeepsOneRecordPerKey) {
    const ProcessResult r = Indexit({"--unique", "FMSTATIO.DBF", "PROV.NDX", "PROVINCE"});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    auto table = kv::TDbfFile::Open(Dir.Path("FMSTATIO.DBF"), true, false);
    const int field = table->FieldIndex("PROVINCE");
    std::set<std::string> provinces;
    for (uint32_t recno = 1; recno <= table->RecordCount(); ++recno) {
        // The raw stored bytes of each record are collected in a set, which gives the number of
        // distinct keys the unique index must hold.
        provinces.insert(std::string(table->FieldBytes(table->Record(recno), field)));
    }
    // Requiring more than one province keeps a one-entry index from passing by chance.
    EXPECT_GT(provinces.size(), 1u);
    EXPECT_EQ(WalkNdx(Dir.Path("PROV.NDX")).size(), provinces.size());
    EXPECT_TRUE(kv::TNdxFile(Dir.Path("PROV.NDX")).Unique());
}

// Failures name what failed on standard error, exit non-zero and leave no index behind.
TEST_F(IndexitTest, FailsWithAMessageAndNoFile) {
    struct Case {
        std::vector<std::string> Args;
        int ExitCode;
        std::string Message;
    };
    // Usage errors exit with 2, and failures while opening or building exit with 1.
    const std::vector<Case> cases{
        {{"NOTHERE.DBF", "X.NDX", "CALL_SIGN"}, 1, "cannot open the table NOTHERE.DBF"},
        {{"FMSTATIO.DBF", "X.NDX", "CALL_SIGN+"}, 1, "cannot build X.NDX of FMSTATIO.DBF"},
        {{"FMSTATIO.DBF", "X.NDX", "NO_SUCH_FLD"}, 1, "cannot build X.NDX of FMSTATIO.DBF"},
        {{"FMSTATIO.DBF", "X.NDX", "CHANNEL>3"}, 1, "cannot build X.NDX of FMSTATIO.DBF"},
        {{"FMSTATIO.DBF", "NOFOLDER/X.NDX", "CALL_SIGN"}, 1, "cannot build NOFOLDER/X.NDX"},
        {{"PROVINCE.DBF", "X.NDX"}, 2, "usage: indexit.exe"},
        {{}, 2, "usage: indexit.exe"},
        {{"--fast", "FMSTATIO.DBF", "X.NDX", "CALL_SIGN"}, 2, "unknown option --fast"},
    };
    WriteFile(Dir.Path("NOTATABLE.DBF"), "garbage");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Message);
        const ProcessResult r = Indexit(c.Args);
        EXPECT_EQ(r.ExitCode, c.ExitCode);
        EXPECT_NE(r.Err.find(c.Message), std::string::npos) << r.Err;
        // Even cases with a valid table must leave no X.NDX.
        EXPECT_TRUE(Leftovers().empty());
    }
    const ProcessResult garbage = Indexit({"NOTATABLE.DBF", "X.NDX", "NAME"});
    EXPECT_EQ(garbage.ExitCode, 1);
    EXPECT_NE(garbage.Err.find("cannot open the table NOTATABLE.DBF"), std::string::npos);
}

TEST_F(IndexitTest, HelpShowsTheUsage) {
    const ProcessResult r = Indexit({"--help"});
    EXPECT_EQ(r.ExitCode, 0);
    // rfind at position 0 checks that the output begins with the usage line.
    EXPECT_EQ(r.Out.rfind("usage: indexit.exe [--unique] TABLE.DBF INDEX.NDX EXPRESSION", 0), 0u);
}

}  // namespace
