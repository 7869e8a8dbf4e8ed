// xbtool: builds indexes other readers accept, prints tables, tags and queries, and reports
// errors on standard error with a non-zero exit code.

#include <gtest/gtest.h>

#include "XbTestSupport.h"

namespace {

xbtest::ToolResult Xbtool(std::vector<std::string> args, bool withErrors = false) {
    args.insert(args.begin(), XB_XBTOOL);
    return xbtest::Run(args, withErrors);
}

}  // namespace

TEST(XbtoolTest, BuildsAProductionIndexAndAnNdxThatTdbfReads) {
    xbtest::TempDir dir;
    const std::string table = dir.Path("AMSTATIO.DBF");
    xbtest::WriteSampleTable(table, xbtest::SampleRows(500, 21));
    const auto build = Xbtool({"mdx", table, "--tag", "name", "NAME", "--tag", "bigpower", "POWER",
                               "--filter", "POWER > 500", "--descending"});
    ASSERT_EQ(build.ExitCode, 0) << build.Out;

    const auto tags = Xbtool({"tags", table});
    ASSERT_EQ(tags.ExitCode, 0);
    EXPECT_NE(tags.Out.find("NAME       C        12 no     ascending  NAME"), std::string::npos)
        << tags.Out;
    EXPECT_NE(tags.Out.find("BIGPOWER   N        12 no     descending POWER  FOR POWER > 500"),
              std::string::npos)
        << tags.Out;

    const auto walk = Xbtool({"walk", table, "BIGPOWER"});
    ASSERT_EQ(walk.ExitCode, 0);
    const xbtest::TdbfWalk tdbf = xbtest::TdbfWalkTags(table, {"BIGPOWER", "NAME"});
    EXPECT_EQ(xbtest::ParseNumbers(walk.Out), tdbf.Orders.at("BIGPOWER"));
    EXPECT_FALSE(tdbf.Orders.at("BIGPOWER").empty());
    EXPECT_EQ(xbtest::ParseNumbers(Xbtool({"walk", table, "name"}).Out), tdbf.Orders.at("NAME"));

    const std::string ndx = dir.Path("CITY.NDX");
    ASSERT_EQ(Xbtool({"ndx", table, ndx, "CITY+NAME"}).ExitCode, 0);
    EXPECT_EQ(xbtest::ParseNumbers(Xbtool({"walkndx", table, ndx}).Out), xbtest::PerlWalkNdx(ndx));
}

TEST(XbtoolTest, PrintsStructureRecordsAndQueries) {
    xbtest::TempDir dir;
    const std::string table = dir.Path("T.DBF");
    {
        auto t = kv::TDbfFile::Create(table, {{"CITY", 'C', 10}, {"CHANNEL", 'N', 4}});
        t->AppendRecord(
            {"Qu\xE9"
             "bec",
             "12"});
        t->AppendRecord({"Laval, QC", "7"}, true);
        t->AppendRecord(
            {"Montr\xE9"
             "al",
             "3"});
        t->Flush();
    }
    const auto structure = Xbtool({"structure", table});
    EXPECT_EQ(structure.ExitCode, 0);
    EXPECT_NE(structure.Out.find("records:           3"), std::string::npos) << structure.Out;
    EXPECT_NE(structure.Out.find("CHANNEL    N         4    0"), std::string::npos)
        << structure.Out;

    const auto records = Xbtool({"records", table});
    EXPECT_EQ(records.Out,
              "1  |Qu\xC3\xA9"
              "bec    |  12\n2 *|Laval, QC |   7\n3  |Montr\xC3\xA9"
              "al  |   3\n");
    const auto query = Xbtool({"query", table, "CHANNEL < 10", "CITY", "--csv"});
    EXPECT_EQ(query.Out,
              "RECNO,DELETED,CITY,CHANNEL\n2,*,\"Laval, QC\",7\n3,,Montr\xC3\xA9"
              "al,3\n");
}

TEST(XbtoolTest, ErrorsGoToStandardErrorWithAnExitCode) {
    xbtest::TempDir dir;
    const std::string table = dir.Path("T.DBF");
    xbtest::WriteSampleTable(table, xbtest::SampleRows(5, 22));
    const struct {
        std::vector<std::string> Args;
        int ExitCode;
        const char* Message;
    } cases[] = {
        {{"query", table, "NAME ="}, 1, "at position 7"},
        {{"structure", dir.Path("NONE.DBF")}, 1, "Opening file"},
        {{"walk", table, "NAME"}, 1, "no production index"},
        {{"mdx", table, "--tag", "X", "NOSUCH"}, 1, "unknown field name NOSUCH"},
        {{"frobnicate", table}, 2, "usage: xbtool"},
        {{"mdx", table, "--tag", "X"}, 2, "usage: xbtool"},
    };
    for (const auto& c : cases) {
        const auto result = Xbtool(c.Args, true);
        EXPECT_EQ(result.ExitCode, c.ExitCode) << c.Args[0];
        EXPECT_NE(result.Out.find(c.Message), std::string::npos) << result.Out;
    }
}

TEST(XbtoolTest, HelpPrintsTheUsageOnStandardOutputAndSucceeds) {
    const auto result = Xbtool({"--help"});  // standard output only
    EXPECT_EQ(result.ExitCode, 0);
    EXPECT_EQ(result.Out.rfind("usage: xbtool structure TABLE.DBF\n", 0), 0u) << result.Out;
}
