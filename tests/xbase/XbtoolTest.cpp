// xbtool: builds indexes other readers accept, prints tables, tags and queries, and reports
// errors on standard error with a non-zero exit code.

#include <gtest/gtest.h>

#include "XbTestSupport.h"
#include "common/Cp1252.h"
#include "common/Numbers.h"
#include "support/Readback.h"

namespace {

// Puts the tool's path XB_XBTOOL in front as the program name, so callers pass only the subcommand
// and its arguments. withErrors is passed on to xbtest::Run; the tests below expect Out to hold
// standard error only when it is true, since a usage error gives an empty Out without it and the
// message with it.
xbtest::ToolResult Xbtool(std::vector<std::string> args, bool withErrors = false) {
    args.insert(args.begin(), XB_XBTOOL);
    return xbtest::Run(args, withErrors);
}

}  // namespace

// Builds a production index with two tags, one of them filtered and descending, and checks the tag
// listing. It then checks xbtool's walk order against the one xbtest::TdbfWalkTags reads from the
// same file, and an NDX walk against xbtest::PerlWalkNdx.
TEST(XbtoolTest, BuildsAProductionIndexAndAnNdxThatTdbfReads) {
    xbtest::TempDir dir;
    const std::string table = dir.Path("AMSTATIO.DBF");
    xbtest::WriteSampleTable(table, xbtest::SampleRows(500, 21));
    // Tag names go in as lower case, but the listing shows NAME and BIGPOWER, and the later walk
    // by "name" finds NAME. So, as far as these tests go, tag names are stored in upper case and
    // found whatever their case.
    const auto build = Xbtool({"mdx", table, "--tag", "name", "NAME", "--tag", "bigpower", "POWER",
                               "--filter", "POWER > 500", "--descending"});
    ASSERT_EQ(build.ExitCode, 0) << build.Out;

    const auto tags = Xbtool({"tags", table});
    ASSERT_EQ(tags.ExitCode, 0);
    // These checks match whole padded lines, so any change to column widths or spacing in the text
    // listing breaks them. The FOR clause shows only on the tag built with --filter.
    EXPECT_NE(tags.Out.find("NAME       C        12 no     ascending  NAME"), std::string::npos)
        << tags.Out;
    EXPECT_NE(tags.Out.find("BIGPOWER   N        12 no     descending POWER  FOR POWER > 500"),
              std::string::npos)
        << tags.Out;

    const auto walk = Xbtool({"walk", table, "BIGPOWER"});
    ASSERT_EQ(walk.ExitCode, 0);
    const xbtest::TdbfWalk tdbf = xbtest::TdbfWalkTags(table, {"BIGPOWER", "NAME"});
    EXPECT_EQ(xbtest::ParseNumbers(walk.Out), tdbf.Orders.at("BIGPOWER"));
    // Stops the comparison above from passing when both readers agree on an empty order.
    EXPECT_FALSE(tdbf.Orders.at("BIGPOWER").empty());
    EXPECT_EQ(xbtest::ParseNumbers(Xbtool({"walk", table, "name"}).Out), tdbf.Orders.at("NAME"));

    const std::string ndx = dir.Path("CITY.NDX");
    // CITY+NAME joins two character fields into one key. xbtool's NDX walk must give the same
    // record numbers as a separate reader of that file.
    ASSERT_EQ(Xbtool({"ndx", table, ndx, "CITY+NAME"}).ExitCode, 0);
    EXPECT_EQ(xbtest::ParseNumbers(Xbtool({"walkndx", table, ndx}).Out), xbtest::PerlWalkNdx(ndx));
}

TEST(XbtoolTest, PrintsStructureRecordsAndQueries) {
    xbtest::TempDir dir;
    const std::string table = dir.Path("T.DBF");
    {
        // The fields are given as name, type and length, so CITY is 10 characters wide and CHANNEL
        // 4.
        auto t = kv::TDbfFile::Create(table, {{"CITY", 'C', 10}, {"CHANNEL", 'N', 4}});
        // The literal is split after \xE9 because b is a hex digit, and "\xE9bec" would be read as
        // one longer escape. "Montr\xE9" "al" is split for the same reason.
        t->AppendRecord(
            {"Qu\xE9"
             "bec",
             "12"});
        // The true flag marks this record deleted. The record listing shows it as "*" after its
        // number, and the query below still returns it with "*" in DELETED.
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
    // The table holds code page 1252 (0xE9) and the output is UTF-8 (C3 A9). Québec has 6
    // characters, so it gets 4 blanks to fill CITY's width of 10. 12 is right-aligned in CHANNEL's
    // 4 columns as "  12".
    EXPECT_EQ(records.Out,
              "1  |Qu\xC3\xA9"
              "bec    |  12\n2 *|Laval, QC |   7\n3  |Montr\xC3\xA9"
              "al  |   3\n");
    // CHANNEL < 10 keeps records 2 (7) and 3 (3), and they come out in CITY order, so Laval comes
    // before Montréal. The CSV drops the padding, puts "Laval, QC" in quotes because of its comma,
    // and adds RECNO and DELETED in front of the fields.
    const auto query = Xbtool({"query", table, "CHANNEL < 10", "CITY", "--csv"});
    EXPECT_EQ(query.Out,
              "RECNO,DELETED,CITY,CHANNEL\n2,*,\"Laval, QC\",7\n3,,Montr\xC3\xA9"
              "al,3\n");
}

TEST(XbtoolTest, ErrorsGoToStandardErrorWithAnExitCode) {
    xbtest::TempDir dir;
    const std::string table = dir.Path("T.DBF");
    xbtest::WriteSampleTable(table, xbtest::SampleRows(5, 22));
    // Each case gives arguments, an expected exit code and a piece of text that must appear in the
    // output. Exit 1 is a failure of a well-formed command; exit 2 is a wrong command line.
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
        // withErrors is true so the message from standard error can be searched in Out.
        const auto result = Xbtool(c.Args, true);
        // Naming the subcommand shows which case failed.
        EXPECT_EQ(result.ExitCode, c.ExitCode) << c.Args[0];
        EXPECT_NE(result.Out.find(c.Message), std::string::npos) << result.Out;
    }
}

TEST(XbtoolTest, HelpPrintsTheUsageOnStandardOutputAndSucceeds) {
    const auto result = Xbtool({"--help"});  // standard output only
    EXPECT_EQ(result.ExitCode, 0);
    // rfind with position 0 can only match at the start, so this checks that the output begins
    // with the usage line.
    EXPECT_EQ(result.Out.rfind("usage: xbtool structure TABLE.DBF [--format text|json]\n", 0), 0u)
        << result.Out;
}

// --format csv and json (and --csv) read back by Python's csv and json modules against values
// written out by hand, in every command that prints records; structure and tags in JSON; every
// JSON document checked against its schema. Also under fr_FR.UTF-8: numbers keep their ".".
namespace {

// A text holding a comma, quotes, a line feed and é as code page 1252 stores it (0xE9).
const std::string kAwkward = "Saint-J\xE9r\xF4me, \"Nord\"\nQC";

// The four fields cover character, numeric with 2 decimals, logical and date. Record 2 is deleted,
// has a padded city, and leaves POWER and SINCE blank. Record 3 has "?" as its logical value.
std::string MakeFormatsTable(xbtest::TempDir& dir) {
    const std::string table = dir.Path("F.DBF");
    auto t = kv::TDbfFile::Create(table, {{"CITY", 'C', 30, 0, 0, false},
                                          {"POWER", 'N', 8, 2, 0, false},
                                          {"ON_AIR", 'L', 1, 0, 0, false},
                                          {"SINCE", 'D', 8, 0, 0, false}});
    t->AppendRecord({kAwkward, "1500.25", "T", "20200115"});
    t->AppendRecord({"  Laval", "", "F", ""}, true);
    t->AppendRecord(
        {"Montr\xE9"
         "al",
         "-0.5", "?", "19991231"});
    t->Flush();
    return table;
}

// The JSON expectations use the type-prefixed form of kvtest::JsonValues as it is used here: "n:"
// number, "s:" string, "b:" boolean and "z:" for the empty value that blank numbers and dates and
// the "?" logical become.
struct Record {
    std::string Recno, Deleted, City, Power, OnAir, Since;  // CSV's texts
    std::string JsonPower, JsonOnAir, JsonSince;            // JSON's values as read back
};

// Row 2 expects "Laval" in CSV while the JSON check below expects "  Laval", so the blanks are
// dropped in CSV and kept in JSON. Row 3's "?" stays as "?" in CSV but is "z:" in JSON.
const Record kRecords[] = {
    {"1", "", kv::Cp1252ToUtf8(kAwkward), "1500.25", "T", "20200115", "n:1500.25", "b:true",
     "s:20200115"},
    {"2", "*", "Laval", "", "F", "", "z:", "b:false", "z:"},
    {"3", "",
     "Montr\xC3\xA9"
     "al",
     "-0.5", "?", "19991231", "n:-0.5", "z:", "s:19991231"},
};

}  // namespace

// For every command that prints records, runs --format csv, the older --csv and --format json, and
// checks each against kRecords in that command's order.
TEST(XbtoolTest, RecordsInCsvAndJsonReadBackWholeInEveryCommand) {
    xbtest::TempDir dir;
    const std::string table = MakeFormatsTable(dir);
    // The CITY tag and the POWER NDX give two more record orders to check besides the table's own
    // order.
    ASSERT_EQ(Xbtool({"mdx", table, "--tag", "CITY", "CITY"}).ExitCode, 0);
    const std::string ndx = dir.Path("POWER.NDX");
    ASSERT_EQ(Xbtool({"ndx", table, ndx, "POWER"}).ExitCode, 0);
    // Order lists positions in kRecords. For example {1, 2, 0} means "  Laval" first, then
    // Montréal, then Saint-Jérôme.
    const struct Case {
        std::vector<std::string> Args;
        std::vector<int> Order;  // indexes into kRecords
    } cases[] = {
        {{"records", table}, {0, 1, 2}},
        {{"walk", table, "CITY"}, {1, 2, 0}},  // "  Laval" sorts first by its blanks
        {{"walkndx", table, ndx}, {2, 1, 0}},  // -0.5, blank (0), 1500.25
        {{"query", table, "POWER < 2000", "CITY"}, {1, 2, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Args[0]);
        std::vector<std::string> args = c.Args;
        // Adding "--format" "csv" last lets the json run later replace only args.back().
        args.insert(args.end(), {"--format", "csv"});
        const auto csv = Xbtool(args);
        ASSERT_EQ(csv.ExitCode, 0);
        // The older --csv spelling must give exactly the same bytes as --format csv.
        EXPECT_EQ(Xbtool([&] {
                      auto old = c.Args;
                      old.push_back("--csv");
                      return old;
                  }())
                      .Out,
                  csv.Out);
        const auto rows = kvtest::CsvRows(csv.Out);
        // One header row plus one row for each expected record.
        ASSERT_EQ(rows.size(), c.Order.size() + 1) << csv.Out;
        EXPECT_EQ(rows[0], (std::vector<std::string>{"RECNO", "DELETED", "CITY", "POWER", "ON_AIR",
                                                     "SINCE"}));
        args.back() = "json";
        const auto json = Xbtool(args);
        ASSERT_EQ(json.ExitCode, 0);
        // An empty failure text means the document conforms to its schema.
        EXPECT_EQ(kvtest::SchemaFailures("xbtool-records.schema.json", json.Out), "");
        auto values = kvtest::JsonValues(json.Out);
        EXPECT_EQ(values["/table"], "s:" + table);
        EXPECT_EQ(values["/fields/1/name"], "s:POWER");
        EXPECT_EQ(values["/fields/1/decimals"], "n:2");
        // Row i of both outputs must be the record at c.Order[i], with CSV values as text and JSON
        // values typed.
        for (size_t i = 0; i < c.Order.size(); ++i) {
            const Record& r = kRecords[c.Order[i]];
            EXPECT_EQ(rows[i + 1], (std::vector<std::string>{r.Recno, r.Deleted, r.City, r.Power,
                                                             r.OnAir, r.Since}));
            const std::string at = "/records/" + std::to_string(i) + "/";
            EXPECT_EQ(values[at + "recno"], "n:" + r.Recno);
            // A "*" delete mark in CSV becomes true in JSON.
            EXPECT_EQ(values[at + "deleted"], r.Deleted.empty() ? "b:false" : "b:true");
            // JSON keeps a text's leading blanks; only the padding goes.
            EXPECT_EQ(values[at + "values/CITY"], r.Recno == "2" ? "s:  Laval" : "s:" + r.City);
            EXPECT_EQ(values[at + "values/POWER"], r.JsonPower);
            EXPECT_EQ(values[at + "values/ON_AIR"], r.JsonOnAir);
            EXPECT_EQ(values[at + "values/SINCE"], r.JsonSince);
        }
        // There is no record past the last one expected, so nothing extra was printed.
        EXPECT_FALSE(values.contains("/records/" + std::to_string(c.Order.size()) + "/recno"));
    }
}

TEST(XbtoolTest, StructureAndTagsInJson) {
    xbtest::TempDir dir;
    const std::string table = MakeFormatsTable(dir);
    // CITY is keyed on UPPER(CITY) and filtered by the logical ON_AIR. POWER is descending and
    // unique, and --filter applies only to the tag before it.
    ASSERT_EQ(Xbtool({"mdx", table, "--tag", "CITY", "UPPER(CITY)", "--filter", "ON_AIR", "--tag",
                      "POWER", "POWER", "--descending", "--unique"})
                  .ExitCode,
              0);
    const auto structure = Xbtool({"structure", table, "--format", "json"});
    ASSERT_EQ(structure.ExitCode, 0);
    EXPECT_EQ(kvtest::SchemaFailures("xbtool-structure.schema.json", structure.Out), "");
    auto values = kvtest::JsonValues(structure.Out);
    EXPECT_EQ(values["/records"], "n:3");
    EXPECT_EQ(values["/version"], "n:3");
    EXPECT_EQ(values["/language_driver"], "n:87");  // 0x57
    // The mdx run above gives the table a production index.
    EXPECT_EQ(values["/production_index"], "b:true");
    EXPECT_EQ(values["/record_length"], "n:48");   // 1 + 30 + 8 + 1 + 8
    EXPECT_EQ(values["/header_length"], "n:161");  // 32 + 4 x 32 + 1
    EXPECT_EQ(values["/fields/3/name"], "s:SINCE");
    EXPECT_EQ(values["/fields/3/type"], "s:D");
    // Field 1 is POWER, and its length is 8 as it was created.
    EXPECT_EQ(values["/fields/1/length"], "n:8");

    const auto tags = Xbtool({"tags", table, "--format", "json"});
    ASSERT_EQ(tags.ExitCode, 0);
    EXPECT_EQ(kvtest::SchemaFailures("xbtool-tags.schema.json", tags.Out), "");
    values = kvtest::JsonValues(tags.Out);
    EXPECT_EQ(values["/tags/0/name"], "s:CITY");
    EXPECT_EQ(values["/tags/0/expression"], "s:UPPER(CITY)");
    EXPECT_EQ(values["/tags/0/filter"], "s:ON_AIR");
    EXPECT_EQ(values["/tags/0/type"], "s:C");
    EXPECT_EQ(values["/tags/1/descending"], "b:true");
    EXPECT_EQ(values["/tags/1/unique"], "b:true");
    // A tag built without --filter gets a null filter, not an empty string.
    EXPECT_EQ(values["/tags/1/filter"], "z:");
    EXPECT_EQ(values["/tags/1/type"], "s:N");
    EXPECT_FALSE(values.contains("/tags/2/name"));
    // The text forms are as they were.
    EXPECT_EQ(Xbtool({"tags", table, "--format", "text"}).Out, Xbtool({"tags", table}).Out);
    EXPECT_EQ(Xbtool({"records", table, "--format", "text"}).Out, Xbtool({"records", table}).Out);
}

// A format a command cannot write is a wrong command line: exit code 2 and a message naming the
// formats that fit.
TEST(XbtoolTest, AFormatThatDoesNotFitIsAUsageError) {
    // Each case pairs a command line with the exact message expected.
    xbtest::TempDir dir;
    const std::string table = MakeFormatsTable(dir);
    const struct Case {
        std::vector<std::string> Args;
        std::string Message;
    } cases[] = {
        {{"structure", table, "--format", "csv"},
         "xbtool: --format csv does not fit structure; use text or json\n"},
        {{"records", table, "--format", "geojson"},
         "xbtool: --format geojson does not fit records; use text, csv or json\n"},
        {{"keys", table, "CITY", "--format", "json"}, "xbtool: keys takes no --format\n"},
        {{"records", table, "--csv", "--format", "json"},
         "xbtool: --csv and --format json disagree\n"},
    };
    for (const Case& c : cases) {
        // Nothing goes to standard output for a usage error; the message goes only to standard
        // error.
        EXPECT_EQ(Xbtool(c.Args).Out, "") << c.Args[0];
        const auto both = Xbtool(c.Args, true);
        EXPECT_EQ(both.ExitCode, 2);
        EXPECT_EQ(both.Out, c.Message);
    }
    // --format with no value after it is also a usage error.
    EXPECT_EQ(Xbtool({"records", table, "--format"}, true).ExitCode, 2);
}

// Each schema refuses what its program never writes: a member missing, one too many, a value of
// the wrong type.
TEST(XbtoolTest, TheSchemasRefuseWrongDocuments) {
    // Each document differs from what its program writes by one member or one value, so
    // SchemaFailures must report something for each of them.
    const std::pair<const char*, const char*> cases[] = {
        {"xbtool-records.schema.json", R"({"table":"T.DBF","fields":[]})"},
        {"xbtool-records.schema.json",
         R"({"table":"T.DBF","fields":[],"records":[{"recno":1,"deleted":"no","values":{}}]})"},
        {"xbtool-structure.schema.json",
         R"({"table":"T","version":3,"records":1,"header_length":1,"record_length":1,)"
         R"("language_driver":87,"production_index":false,"fields":[],"extra":1})"},
        {"xbtool-tags.schema.json",
         R"({"table":"T","index":"T.MDX","tags":[{"name":"A","type":"X","length":1,)"
         R"("unique":false,"descending":false,"expression":"A","filter":null}]})"},
        {"zelbtool-stations.schema.json", R"({"service":"fm","stations":[{"CallSign":"A"}]})"},
        {"zelbtool-stations.schema.json", R"({"service":"xx","stations":[]})"},
        {"zelbtool-stations.geojson.schema.json",
         R"({"type":"FeatureCollection","features":[{"type":"Feature","geometry":)"
         R"({"type":"Point","coordinates":[45.5]},"properties":{}}]})"},
        {"zelbtool-contour.schema.json",
         R"({"callsign":"A","banner":"","contour":"HAAT","points":[{"angle":"0","value":1}]})"},
        {"zelbtool-contour.geojson.schema.json",
         R"({"type":"Feature","geometry":{"type":"LineString","coordinates":[[1,2]]},)"
         R"("properties":{"CallSign":"A","BannerCode":"","Contour":"HAAT",)"
         R"("StationLatitude":1,"StationLongitude":2,"points":[]}})"},
        {"zelbtool-pattern.schema.json", R"({"key":1.5,"points":[]})"},
        {"velmora-run-report.schema.json",
         R"({"outcome":"updated","exit_code":0,"bytes_downloaded":1,"seconds":1,"steps":[],)"
         R"("files_installed":[],"signature":null,"message":""})"},
        {"velmora-verify-report.schema.json",
         R"({"outcome":"fine","exit_code":0,"folder":"/x","problems":[],"signature":null})"},
    };
    // A document the schema refuses gives a non-empty failure text.
    for (const auto& [schema, document] : cases)
        EXPECT_NE(kvtest::SchemaFailures(schema, document), "") << schema << " took " << document;
    // And a document of the right shape passes, so the refusals above are not the checker's.
    EXPECT_EQ(kvtest::SchemaFailures("zelbtool-pattern.schema.json",
                                     R"({"key":1,"points":[{"angle":0,"value":-1.5}]})"),
              "");
}
