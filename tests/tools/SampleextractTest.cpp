/*
 * Exercises the sample-extract generator and the sampleextract command. Before each test the
 * fixture writes the tables with seed 7 and 60 FM, 20 TV and 12 AM stations. The tests read those
 * tables back in several ways: through the engine as trimmed UTF-8 strings (ReadTable), as raw
 * file bytes, and through an outside Perl reader. They check the field layouts, the cross-table
 * references and the code-page encoding. Other tests run the command itself to check that a seed
 * reproduces the archive byte for byte, that the archive's members match the tables, and how the
 * command rejects bad arguments.
 */
#include <gtest/gtest.h>
#include <zip.h>

#include <filesystem>
#include <set>

#include "ToolsTestSupport.h"
#include "tools/Tsampleextract.h"
#include "xbase/Tdbffile.h"
#include "xbase/Txbcontext.h"
#include "xbase/Txbfield.h"

namespace {

using namespace toolstest;
namespace fs = std::filesystem;

// Strips leading and trailing blanks: "  AB " gives "AB", and an all-blank or empty string gives
// "". If a non-blank character exists, find_last_not_of cannot return npos, so the length stays
// valid.
std::string Trim(const std::string& s) {
    const size_t first = s.find_first_not_of(' ');
    return first == std::string::npos ? "" : s.substr(first, s.find_last_not_of(' ') - first + 1);
}

// A whole table through the engine: each record's fields by name, trimmed, in UTF-8.
std::vector<std::map<std::string, std::string>> ReadTable(const std::string& path) {
    // ReadOnly keeps the engine from writing to the table files that later tests compare byte for
    // byte.
    kv::TXbContext context;
    context.ReadOnly = true;
    context.ErrorDisplay = false;
    kv::TXbTable* table = context.Open(path);
    // A failed open is a non-fatal failure, and the empty result makes callers' loops see no rows.
    if (table == nullptr) {
        ADD_FAILURE() << context.ErrorMessage();
        return {};
    }
    std::vector<std::map<std::string, std::string>> rows;
    for (bool ok = table->Top(); ok; ok = table->Skip(1)) {
        auto& row = rows.emplace_back();
        for (const kv::TDbfField& f : table->File().Fields()) {
            // Every value is kept as trimmed text, numbers included, so later comparisons are
            // string comparisons such as "THEORETICAL" or PATT_KEY as text.
            row[f.Name] = Trim(kv::TXbField(*table, f.Name).Str());
        }
    }
    return rows;
}

// Member names come back in the archive's index order, and the comparison with TableFiles depends
// on that order.
std::vector<std::string> ZipMembers(const std::string& zip) {
    int error = 0;
    zip_t* archive = zip_open(zip.c_str(), ZIP_RDONLY, &error);
    if (archive == nullptr) {
        ADD_FAILURE() << "cannot open " << zip;
        return {};
    }
    std::vector<std::string> names;
    // The count uses flags 0, so entries the archive marks as deleted are also included.
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        names.push_back(zip_get_name(archive, static_cast<zip_uint64_t>(i), 0));
    }
    zip_close(archive);
    return names;
}

// The fixture rebuilds the tables in a fresh TempDir before each test, so no test sees changes
// made by another.
class SampleExtractTest : public ::testing::Test {
  protected:
    // Passes seed 7; the command-line test reproduces these exact files by running the command
    // with --seed 7 and the same counts.
    void SetUp() override { Counts = WriteSampleTables(Dir.Dir(), 7, Size); }
    std::string Table(const std::string& name) const { return Dir.Path(name); }
    TempDir Dir;
    // The three numbers are the FM, TV and AM station counts, in the order WriteSampleTables
    // passes them to the generator.
    SampleSize Size{60, 20, 12};
    std::map<std::string, uint32_t> Counts;
};

// The fields every reader of the extract opens, with their types.
TEST_F(SampleExtractTest, TablesHoldTheFieldsTheReadersUse) {
    // Each word is NAME:TYPE. FM and TV share these station fields and append their own; AM lists
    // its fields separately.
    const std::string station =
        "CALL_SIGN:C BANNER:C CITY:C PROVINCE:C CHANNEL:N FREQUENCY:N CLASS:C LATITUDE:N "
        "LONGITUDE:N ANT_MODE:C BEAM_TILT:N EHAATT:N GROUND_LEV:N OVERALL_H:N RAD_CENTER:N "
        "NETWORK:C";
    const std::map<std::string, std::string> expected{
        {"FMSTATIO.DBF", station + " ERPHAV:N ERPHPK:N ERPVAV:N ERPVPK:N SS_CODE:C"},
        {"TVSTATIO.DBF", station + " ERPAAV:N ERPAPK:N ERPVAV:N ERPVPK:N LIMITE:C OFFSET:C "
                                   "OFF_PREC:C ALLOC_ZONE:N ERPATA:N"},
        {"AMSTATIO.DBF",
         "PROVINCE:C CITY:C CALL_SIGN:C BANNER:C CLASS:C STATUS1:C STATUS2:C "
         "LATITUDE:N LONGITUDE:N FREQUENCY:N CHANNEL:N NETWORK:C"},
        {"CONTOURS.DBF", "CALLS_BANR:C AZIMUTH:N VALU_DIST:N NAME:C"},
        {"PROVINCE.DBF", "PROVINCE:C COUNTRY:C ENGDESC:C FRNDESC:C"},
        {"APATSTAT.DBF", "CALLS_BANR:C PATT_KEY:N"},
        {"APATDESC.DBF", "PATT_KEY:N HOR_VER:C PATT_TYPE:C NUMPOINTS:N PATT_DATE:D"},
        {"APATDAT.DBF", "PATT_KEY:N ANGLE:N GAIN:N"},
        {"APATKEY.DBF", "PATT_KEY:N S_NAME:C"},
        {"LOOKUP.DBF", "FIELDNAME:C CODE:C ENGDESC:C FRNDESC:C"},
        {"CTRYDESC.DBF", "COUNTRY_CO:C DESCRIPTIO:C"},
    };
    // The expectation table lists eleven files, and requiring TableFiles to match that count
    // ensures no generated table goes unchecked.
    ASSERT_EQ(kv::TSampleExtract::TableFiles().size(), expected.size());
    for (const auto& [file, fields] : expected) {
        SCOPED_TRACE(file);
        auto table = kv::TDbfFile::Open(Table(file), true, false);
        EXPECT_EQ(table->Language(), kv::TDbfFile::kLanguageAnsi);
        std::istringstream words(fields);
        for (std::string word; words >> word;) {
            // For "CHANNEL:N" the name is "CHANNEL" and the expected type is the last character,
            // 'N'.
            const std::string name = word.substr(0, word.find(':'));
            const int i = table->FieldIndex(name);
            ASSERT_GE(i, 0) << name;
            EXPECT_EQ(table->Fields()[static_cast<size_t>(i)].Type, word.back()) << name;
        }
        EXPECT_EQ(table->RecordCount(), Counts.at(file));
    }
    EXPECT_EQ(Counts.at("FMSTATIO.DBF"), 60u);
    EXPECT_EQ(Counts.at("TVSTATIO.DBF"), 20u);
    EXPECT_EQ(Counts.at("AMSTATIO.DBF"), 12u);
    // Eight HAAT radials and two contours of twelve points per FM and TV station.
    EXPECT_EQ(Counts.at("CONTOURS.DBF"), 32u * (60 + 20));
    // An even count is needed for the English/French pairing checked in the next test.
    EXPECT_EQ(Counts.at("CTRYDESC.DBF") % 2, 0u);
}

// Stations are unique, their codes are in the code tables, contours and patterns belong to
// stations, every pattern with points has as many points as its description says.
TEST_F(SampleExtractTest, TablesAgreeWithEachOther) {
    const auto provinces = ReadTable(Table("PROVINCE.DBF"));
    const auto lookup = ReadTable(Table("LOOKUP.DBF"));
    std::set<std::string> provinceCodes, codes;
    for (const auto& p : provinces) {
        provinceCodes.insert(p.at("PROVINCE"));
    }
    for (const auto& l : lookup) {
        codes.insert(l.at("FIELDNAME") + "/" + l.at("CODE"));
    }
    std::set<std::string> stationKeys;
    for (const std::string kind : {"FM", "TV", "AM"}) {
        const auto stations = ReadTable(Table(kind + "STATIO.DBF"));
        std::set<std::string> keys;
        for (const auto& s : stations) {
            // The key is the call sign padded to 12 columns, then the banner, then padded or cut
            // to 14. For example, "CBC" with banner "FM" gives "CBC" plus nine blanks plus "FM".
            // Padding again is needed because ReadTable trimmed the fields.
            std::string key = s.at("CALL_SIGN");
            // Padding to 12 assumes a call sign of at most 12 characters; a longer one would be
            // cut here.
            key.resize(12, ' ');
            key += s.at("BANNER");
            key.resize(14, ' ');
            EXPECT_TRUE(keys.insert(key).second) << key;
            EXPECT_TRUE(provinceCodes.count(s.at("PROVINCE"))) << s.at("PROVINCE");
            for (const std::string field : {"BANNER", "CLASS", "NETWORK"}) {
                // Lookup keys have the form FIELDNAME/CODE, for example "FMCLASS/" followed by the
                // station's class, so each kind has its own code families.
                EXPECT_TRUE(codes.count(kind + field + "/" + s.at(field)))
                    << kind << field << " " << s.at(field);
            }
            EXPECT_FALSE(s.at("CITY").empty());
        }
        // AM keys are left out, so every contour and every pattern link must belong to an FM or TV
        // station.
        if (kind != "AM") {
            stationKeys.insert(keys.begin(), keys.end());
        }
    }
    std::map<std::string, int> contourPoints;
    for (const auto& c : ReadTable(Table("CONTOURS.DBF"))) {
        std::string key = c.at("CALLS_BANR");
        // CALLS_BANR is re-padded to 14 because Trim removed the trailing blanks that the station
        // keys keep.
        key.resize(14, ' ');
        EXPECT_TRUE(stationKeys.count(key)) << key;
        ++contourPoints[c.at("NAME")];
    }
    EXPECT_EQ(contourPoints["HAAT"], 8 * (60 + 20));
    // The 80 stations have 160 contours of 12 points each, named either "500" or "GRDB", which
    // gives 960 points.
    EXPECT_EQ(contourPoints["500"] + contourPoints["GRDB"], 12 * (60 + 20));

    std::map<std::string, std::map<std::string, std::string>> descriptions;
    for (const auto& d : ReadTable(Table("APATDESC.DBF"))) {
        // emplace returns false for a PATT_KEY already seen, so this enforces one description per
        // pattern.
        EXPECT_TRUE(descriptions.emplace(d.at("PATT_KEY"), d).second) << d.at("PATT_KEY");
    }
    std::map<std::string, int> points;
    for (const auto& p : ReadTable(Table("APATDAT.DBF"))) {
        ++points[p.at("PATT_KEY")];
        EXPECT_LE(std::stod(p.at("GAIN")), 0.0);
    }
    for (const auto& [key, d] : descriptions) {
        // Theoretical patterns must have no points in APATDAT. The others need exactly NUMPOINTS
        // points, where points[key] defaults to 0 for a pattern with none.
        const int expected = d.at("PATT_TYPE") == "THEORETICAL" ? 0 : std::stoi(d.at("NUMPOINTS"));
        EXPECT_EQ(points[key], expected) << key;
    }
    int links = 0;
    for (const auto& l : ReadTable(Table("APATSTAT.DBF"))) {
        std::string key = l.at("CALLS_BANR");
        key.resize(14, ' ');
        EXPECT_TRUE(stationKeys.count(key)) << key;
        EXPECT_TRUE(descriptions.count(l.at("PATT_KEY"))) << l.at("PATT_KEY");
        ++links;
    }
    EXPECT_GT(links, 0);
    std::set<std::string> names;
    for (const auto& k : ReadTable(Table("APATKEY.DBF"))) {
        // at() throws for a key with no description; gtest reports that as a failure of this test.
        EXPECT_EQ(descriptions.at(k.at("PATT_KEY")).at("PATT_TYPE"), "THEORETICAL");
        names.insert(k.at("S_NAME"));
    }
    EXPECT_TRUE(names.count("OMNI") && names.count("BAY-01") && names.count("BAY-12"));
    for (const char* family : {"FMBANNER", "TVBANNER", "AMBANNER", "FMCLASS", "TVCLASS", "AMCLASS",
                               "FMNETWORK", "TVNETWORK", "AMNETWORK"}) {
        EXPECT_TRUE(std::any_of(lookup.begin(), lookup.end(), [&](const auto& l) {
            return l.at("FIELDNAME") == family;
        })) << family;
    }
    // Two records per country, the English description first.
    const auto countries = ReadTable(Table("CTRYDESC.DBF"));
    // The bound i + 1 < size keeps the pair check inside the vector when the count is odd.
    for (size_t i = 0; i + 1 < countries.size(); i += 2) {
        EXPECT_EQ(countries[i].at("COUNTRY_CO"), countries[i + 1].at("COUNTRY_CO"));
    }
    EXPECT_EQ(countries[0].at("DESCRIPTIO"), "United States");
    EXPECT_EQ(countries[1].at("DESCRIPTIO"), "États-Unis");
}

// Accented names are UTF-8 through the engine and code page 1252 bytes in the files.
TEST_F(SampleExtractTest, AccentsAreCodePage1252OnDiskAndUtf8InMemory) {
    const auto provinces = ReadTable(Table("PROVINCE.DBF"));
    EXPECT_TRUE(std::any_of(provinces.begin(), provinces.end(),
                            [](const auto& p) { return p.at("FRNDESC") == "Québec"; }));
    // The literal is split so that the hex escape stops after E9; otherwise the following 'b'
    // would be read as another hex digit.
    EXPECT_NE(ReadFile(Table("PROVINCE.DBF"))
                  .find("Qu\xE9"
                        "bec"),
              std::string::npos);
    // The two-byte UTF-8 form of the same letter must not appear in the file.
    EXPECT_EQ(ReadFile(Table("PROVINCE.DBF"))
                  .find("Qu\xC3\xA9"
                        "bec"),
              std::string::npos);

    std::set<std::string> cities;
    for (const std::string file : {"FMSTATIO.DBF", "TVSTATIO.DBF", "AMSTATIO.DBF"}) {
        for (const auto& s : ReadTable(Table(file))) {
            cities.insert(s.at("CITY"));
        }
    }
    EXPECT_TRUE(cities.count("Montréal"));
    std::string stations;
    for (const std::string file : {"FMSTATIO.DBF", "TVSTATIO.DBF", "AMSTATIO.DBF"}) {
        stations += ReadFile(Table(file));
    }
    // Split for the same reason: 'a' is a hex digit and would extend the escape.
    EXPECT_NE(stations.find("Montr\xE9"
                            "al"),
              std::string::npos);
    // A C3 byte anywhere in the three station files is taken as a UTF-8 lead byte, so every accent
    // in them must be single-byte.
    EXPECT_EQ(stations.find("\xC3"), std::string::npos) << "UTF-8 leaked into a table";
}

TEST_F(SampleExtractTest, TheSameSeedGivesTheSameArchive) {
    TempDir out;
    // Runs the command with the fixture's station counts and the given seed. Extra options go
    // before the output folder, which must come last, and the lambda returns the bytes of the
    // archive written there.
    const auto run = [&](const std::string& folder, const std::string& seed,
                         std::vector<std::string> more = {}) {
        std::vector<std::string> args{
            TOOLS_SAMPLEEXTRACT, "--fm", "60", "--tv", "20", "--am", "12", "--seed", seed};
        args.insert(args.end(), more.begin(), more.end());
        args.push_back(out.Path(folder));
        const ProcessResult r = RunProcess(args);
        EXPECT_EQ(r.ExitCode, 0) << r.Err;
        return ReadFile(out.Path(folder + "/baserad.zip"));
    };
    const std::string first = run("a", "7");
    ASSERT_FALSE(first.empty());
    // Same seed in a different folder must give an identical archive, and a different seed must
    // change it.
    EXPECT_EQ(run("b", "7"), first);
    EXPECT_NE(run("c", "8"), first);

    // The archive holds exactly the tables the generator writes for that seed.
    EXPECT_EQ(ZipMembers(out.Path("a/baserad.zip")), kv::TSampleExtract::TableFiles());
    // With --keep-tables the tables stay under tables/ beside the archive, and --subfolder puts
    // the archive members under dbf/.
    run("d", "7", {"--keep-tables", "--subfolder", "dbf"});
    for (const std::string& file : kv::TSampleExtract::TableFiles()) {
        // The command's tables match the library's tables byte for byte when both use seed 7 and
        // the same counts.
        EXPECT_EQ(ReadFile(out.Path("d/tables/" + file)), ReadFile(Table(file))) << file;
    }
    const auto members = ZipMembers(out.Path("d/baserad.zip"));
    ASSERT_EQ(members.size(), 11u);
    EXPECT_EQ(members[0], "dbf/FMSTATIO.DBF");
    // The header's date is the extract's, not the day of the run.
    const std::string header = ReadFile(Table("FMSTATIO.DBF")).substr(0, 4);
    // Only bytes 1 to 3 of the fixture's header are compared with fixed values.
    EXPECT_EQ(header.substr(1), std::string({char(126), char(12), char(1)}));
}

// Usage errors exit with 2 and name the problem on stderr. A folder that cannot be used exits with
// 1 and a "sampleextract: " prefix. --help exits with 0 and prints usage on stdout.
TEST(SampleExtractCommandLine, RefusesWrongArgumentsAndExplainsItself) {
    struct Case {
        std::vector<std::string> Args;
        int ExitCode;
        std::string Message;
    };
    TempDir out;
    const std::vector<Case> cases{
        {{"--fm", "-3", out.Dir()}, 2, "--fm needs a whole number"},
        {{"--tv", "many", out.Dir()}, 2, "--tv needs a whole number"},
        {{"--am"}, 2, "--am needs a value"},
        {{}, 2, "the output folder is missing"},
        {{"--colour", out.Dir()}, 2, "unknown option --colour"},
        {{"--subfolder", "../x", out.Dir()}, 2, "--subfolder needs a relative folder name"},
    };
    // Each case runs alone, and the message is matched as a substring anywhere in stderr.
    for (const Case& c : cases) {
        std::vector<std::string> args{TOOLS_SAMPLEEXTRACT};
        args.insert(args.end(), c.Args.begin(), c.Args.end());
        const ProcessResult r = RunProcess(args);
        EXPECT_EQ(r.ExitCode, c.ExitCode) << c.Message;
        EXPECT_NE(r.Err.find(c.Message), std::string::npos) << r.Err;
    }
    // None of the rejected runs may leave an archive behind in the output folder.
    EXPECT_FALSE(fs::exists(out.Path("baserad.zip")));
    WriteFile(out.Path("file"), "x");
    // The output path names an existing regular file, which is a runtime failure rather than a
    // usage error.
    const ProcessResult blocked = RunProcess({TOOLS_SAMPLEEXTRACT, out.Path("file")});
    EXPECT_EQ(blocked.ExitCode, 1);
    // rfind(prefix, 0) == 0 is a starts-with test: the message must begin with the program name.
    EXPECT_EQ(blocked.Err.rfind("sampleextract: ", 0), 0u);
    const ProcessResult help = RunProcess({TOOLS_SAMPLEEXTRACT, "--help"});
    EXPECT_EQ(help.ExitCode, 0);
    EXPECT_EQ(help.Out.rfind("usage: sampleextract", 0), 0u);
}

}  // namespace

namespace {

// Perl's DBD::XBase, a reader that shares nothing with our engine, opens every table with the
// same fields and records, accents as code page 1252 bytes.
TEST_F(SampleExtractTest, AnIndependentReaderOpensEveryTable) {
    // The Perl script prints the record count (last_record + 1), then the space-joined field
    // names, then one '|'-joined line per record with undefined values as empty. A record it
    // cannot read makes the script die.
    const std::string script =
        "my $t = XBase->new(name => $ARGV[0]) or die XBase->errstr;"
        "print $t->last_record + 1, \"\\n\", join(' ', $t->field_names), \"\\n\";"
        "for my $i (0 .. $t->last_record) {"
        "  my ($deleted, @v) = $t->get_record($i); die $t->errstr unless defined $deleted;"
        "  print join('|', map { defined $_ ? $_ : '' } @v), \"\\n\"; }";
    for (const std::string& file : kv::TSampleExtract::TableFiles()) {
        SCOPED_TRACE(file);
        // A missing module or a table it rejects shows up as a non-zero exit, with Perl's message
        // in Err.
        const ProcessResult r = RunProcess({TOOLS_PERL, "-MXBase", "-e", script, Table(file)});
        ASSERT_EQ(r.ExitCode, 0) << r.Err;
        std::istringstream out(r.Out);
        std::string count, names;
        std::getline(out, count);
        std::getline(out, names);
        EXPECT_EQ(count, std::to_string(Counts.at(file)));
        // The field names must come in the same order from both readers, since they are compared
        // as one space-joined string.
        auto table = kv::TDbfFile::Open(Table(file), true, false);
        std::string ours;
        for (const kv::TDbfField& f : table->Fields()) {
            ours += (ours.empty() ? "" : " ") + f.Name;
        }
        EXPECT_EQ(names, ours);
        if (file == "PROVINCE.DBF") {
            // The Perl output holds raw file bytes, so the single-byte form must appear as the
            // value that ends a record line.
            EXPECT_NE(r.Out.find("|Qu\xE9"
                                 "bec\n"),
                      std::string::npos)
                << r.Out;
        }
    }
}

}  // namespace
