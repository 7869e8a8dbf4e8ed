// The extract reader on a small extract written by our engine in a fresh folder. Lists are
// checked against a scan of the same tables by an independent reader (Perl's XBase module),
// records field by field against values written out by hand.

#include "data/Tdm_zelb.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "common/Changefolder.h"
#include "common/Cp1252.h"
#include "common/DateTime.h"
#include "common/Exceptions.h"
#include "common/Getnextrecord.h"
#include "common/Numbers.h"
#include "common/Showmsg.h"
#include "common/Tfolderlock.h"
#include "common/Tmru.h"
#include "data/Tstationexport.h"
#include "model/Gcdist.h"
#include "model/Geobox.h"
#include "model/Geoconst.h"
#include "model/Ingeobox.h"
#include "support/Readback.h"
#include "xbase/Tdbffile.h"
#include "xbase/Txbcontext.h"
#include "xbase/Txbexpression.h"
#include "xbase/Txbfield.h"
#include "xbase/Txbtaginfo.h"
#include "xbase/Xbtagrange.h"

namespace fs = std::filesystem;
using kv::TDbfField;
using Row = std::vector<std::string>;

namespace {

// Builds a character field descriptor of the given width and no decimals; the tables below list
// these descriptors in the exact order their rows give their values, since rows are positional.
TDbfField C(const char* name, int length) {
    return {name, 'C', length, 0, 0, false};
}
// Builds a numeric field descriptor; decimals defaults to 0, so N("CHANNEL", 4) holds whole
// numbers and N("FREQUENCY", 7, 3) holds values like "88.100".
TDbfField N(const char* name, int length, int decimals = 0) {
    return {name, 'N', length, decimals, 0, false};
}

// Writes a dBase table at path with the given layout and rows. Tests call it again on an existing
// name, such as FMSTATIO.DBF, to put their own rows in place of the fixture's table.
void WriteTable(const fs::path& path, const std::vector<TDbfField>& fields,
                const std::vector<Row>& rows) {
    // Each cell is converted from UTF-8 to CP1252 before it is appended. The table therefore holds
    // one byte per accented letter: "MONTRÉAL" is 8 bytes. The reader and Scan both convert back
    // with Cp1252ToUtf8.
    auto file = kv::TDbfFile::Create(path.string(), fields);
    for (const Row& row : rows) {
        Row bytes;
        for (const std::string& v : row) bytes.push_back(kv::Utf8ToCp1252(v));
        file->AppendRecord(bytes);
    }
    // Flushes before returning, so a reader or the scan opened right after this call sees every
    // appended record.
    file->Flush();
}

// Layout of the FM station table: 21 fields, matching the 21 values that Fm and each literal row
// supply. LATITUDE and LONGITUDE hold packed DDMMSS.s values, with longitude west positive, as
// Degrees further down shows.
const std::vector<TDbfField> kFmFields = {
    C("CALL_SIGN", 12),   C("BANNER", 2),        C("CITY", 30),        C("PROVINCE", 2),
    N("CHANNEL", 4),      N("FREQUENCY", 7, 3),  C("CLASS", 3),        N("ERPHAV", 9, 1),
    N("ERPHPK", 9, 1),    N("ERPVAV", 9, 1),     N("ERPVPK", 9, 1),    N("LATITUDE", 8, 1),
    N("LONGITUDE", 9, 1), C("ANT_MODE", 1),      N("BEAM_TILT", 5, 1), C("SS_CODE", 5),
    N("EHAATT", 7, 1),    N("GROUND_LEV", 7, 1), N("OVERALL_H", 6, 1), N("RAD_CENTER", 7, 1),
    C("NETWORK", 4)};

// One FM row with fixed filler values for everything the list tests ignore. Only call, banner,
// city, province, channel and the position vary. The default position 450000.0 / 750000.0 is
// 45°00'00" N, 75°00'00" W.
Row Fm(const std::string& call, const std::string& banner, const std::string& city,
       const std::string& province, int channel, const std::string& lat = "450000.0",
       const std::string& lon = "750000.0") {
    // The order must follow kFmFields exactly. The sixth value fills FREQUENCY, the 14th fills
    // ANT_MODE with "O", and the 16th fills SS_CODE with an empty text.
    return {call, banner, city, province, std::to_string(channel),
            "0",  "A",    "1",  "2",      "3",
            "4",  lat,    lon,  "O",      "0",
            "",   "0",    "0",  "0",      "0",
            ""};
}

// Fifteen FM rows. They cover accented and plain spellings of one city, a row left out by banner
// XX, two rows with the same call sign, a station with a US province, and stations on both sides
// of the 180° meridian. Lower-case text and quotes and brackets inside values are also included.
// Only CXXX-FM carries banner XX, so the listing tests expect 14 rows.
const std::vector<Row> kFmRows = {
    {"CBF-FM", "",       "MONTRÉAL", "QC",    "201",      "88.100",   "B",
     "1000.5", "2000.0", "500.0",    "700.0", "453030.0", "733400.0", "D",
     "1.5",    "AB",     "150.5",    "30.0",  "100.0",    "120.0",    "SRC"},
    Fm("CKOI-FM", "", "Montreal", "QC", 250),
    Fm("CHMP-FM", "", "Montréal-Nord", "QC", 220),
    Fm("CFLO-FM", "", "MONT-LAURIER", "QC", 230),
    Fm("CXXX-FM", "XX", "MONTREAL", "QC", 201),
    Fm("CJDUP", "", "Laval", "QC", 210),
    Fm("CJDUP", "", "Laval", "QC", 211),
    Fm("CKNY-FM", "", "PLATTSBURGH", "NY", 201, "444200.0", "732700.0"),
    Fm("CKMY-FM", "", "MONTMAGNY", "QC", 201, "465900.0", "703300.0"),
    Fm("CFEAST", "", "EAST OF 180", "QC", 230, "520000.0", "-1795900"),
    Fm("CFWEST", "", "WEST OF 180", "QC", 230, "520100.0", "1795800.0"),
    Fm("CFFAR", "", "FAR", "QC", 230, "530000.0", "1770000.0"),
    Fm("cblow", "", "québec", "QC", 240),
    Fm("CKQ", "", "Q'U\"B", "QC", 240),
    Fm("CK\"'[]", "", "L'\"ÎLE[S]\"", "QC", 241),
};

// Layout of the TV table: 25 fields. The last five (NETWORK, OFFSET, OFF_PREC, ALLOC_ZONE, ERPATA)
// feed the zone, offset and modulation rules checked by the TV find test.
const std::vector<TDbfField> kTvFields = {
    C("CALL_SIGN", 12),    C("BANNER", 2),       C("CITY", 30),         C("PROVINCE", 2),
    N("CHANNEL", 4),       N("FREQUENCY", 8, 3), C("CLASS", 3),         N("ERPAAV", 10, 1),
    N("ERPAPK", 10, 1),    N("ERPVAV", 10, 1),   N("ERPVPK", 10, 1),    N("LATITUDE", 8, 1),
    N("LONGITUDE", 9, 1),  C("ANT_MODE", 1),     N("BEAM_TILT", 5, 1),  N("EHAATT", 7, 1),
    N("GROUND_LEV", 7, 1), N("OVERALL_H", 6, 1), N("RAD_CENTER", 7, 1), C("LIMITE", 5),
    C("NETWORK", 4),       C("OFFSET", 1),       C("OFF_PREC", 1),      N("ALLOC_ZONE", 1),
    N("ERPATA", 1)};

// Three TV rows. ANT_MODE is D, O and Q. ALLOC_ZONE is 1, 2 and 3, and ERPATA is 0, 3 and 1. The
// find test expects these to map to directional/omni/other, to zones 0, 1 and 1, and to analog,
// digital and digital.
const std::vector<Row> kTvRows = {
    {"CBFT",  "",     "MONTRÉAL", "QC",       "2", "57.000", "A",     "10.0", "20.0",
     "30.0",  "40.0", "453000.0", "733500.0", "D", "0.5",    "250.0", "40.0", "300.0",
     "330.0", "GB",   "SRC",      "+",        "T", "1",      "0"},
    {"CFTM", "",  "MONTREAL", "QC", "10", "0", "A", "1",   "2", "3", "4", "453000.0", "733500.0",
     "O",    "0", "0",        "0",  "0",  "0", "",  "TVA", "-", "F", "2", "3"},
    {"CIVM", "",  "MONTREAL", "QC", "17", "0", "A", "1",  "2", "3", "4", "453000.0", "733500.0",
     "Q",    "0", "0",        "0",  "0",  "0", "",  "TQ", "",  "",  "3", "1"},
};

// Layout of the AM table. Its field order differs from the FM and TV tables (PROVINCE first), so
// any reader must find fields by name, not by position.
const std::vector<TDbfField> kAmFields = {
    C("PROVINCE", 2),     C("CITY", 30),        C("CALL_SIGN", 12), C("BANNER", 2),
    C("CLASS", 3),        C("STATUS1", 2),      C("STATUS2", 2),    N("LATITUDE", 8, 1),
    N("LONGITUDE", 9, 1), N("FREQUENCY", 6, 1), N("CHANNEL", 4),    C("NETWORK", 4)};

// Four AM rows. CBM's seconds carry tenths (30.7, 00.9), which the AM find cuts to whole seconds.
// CXAM has banner X, which AM lists leave out, and CXXAM has banner XX, which AM lists keep.
const std::vector<Row> kAmRows = {
    {"QC", "MONTRÉAL", "CBM", "", "A", "OP", "AP", "453030.7", "733400.9", "940.0", "94", "CBC"},
    {"NY", "PLATTSBURGH", "WXYZ", "", "B", "OP", "OP", "444200.0", "732700.0", "1070.0", "107", ""},
    {"QC", "MONTREAL", "CXAM", "X", "B", "OP", "OP", "453000.0", "733000.0", "600.0", "60", ""},
    {"QC", "MONTREAL", "CXXAM", "XX", "B", "OP", "OP", "453000.0", "733000.0", "690.0", "69", ""},
};

// Contour rows out of azimuth order. CALLS_BANR is the call sign padded to 12 characters followed
// by a blank 2-character banner, 14 characters in all. The CKOI-FM row and the GRDA row must not
// appear in CBF-FM's HAAT pattern.
const std::vector<Row> kContourRows = {
    {"CBF-FM      ", "90", "12.5", "HAAT"},  {"CBF-FM      ", "0", "10.0", "HAAT"},
    {"CKOI-FM     ", "0", "99.0", "HAAT"},   {"CBF-FM      ", "270", "14.0", "HAAT"},
    {"CBF-FM      ", "180", "13.0", "HAAT"}, {"CBF-FM      ", "0", "55.0", "GRDA"},
};

// Gives each test a fresh temporary folder holding the extract, remembered as the most recent
// folder. Message boxes are answered from Answer and recorded in Boxes, so tests can check both
// the answer path and the text shown.
class ExtractReaderTest : public testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp replaces the trailing XXXXXX in place, which is why it works on folder.data()
        // and why Dir is only set after it succeeds.
        std::string folder = (fs::temp_directory_path() / "kv_extract_XXXXXX").string();
        ASSERT_NE(::mkdtemp(folder.data()), nullptr);
        Dir = folder;
        ::setenv("VELMORA_REGISTRY", (Dir / "user.reg").c_str(), 1);
        Extract = Dir / "extract";
        fs::create_directories(Extract);
        WriteTable(Extract / "FMSTATIO.DBF", kFmFields, kFmRows);
        WriteTable(Extract / "TVSTATIO.DBF", kTvFields, kTvRows);
        WriteTable(Extract / "AMSTATIO.DBF", kAmFields, kAmRows);
        // The contour table gets its own layout inline. Only CALLS_BANR, AZIMUTH, VALU_DIST and
        // NAME are needed for the HAAT and grade tests.
        WriteTable(Extract / "CONTOURS.DBF",
                   {C("CALLS_BANR", 14), N("AZIMUTH", 5, 1), N("VALU_DIST", 8, 2), C("NAME", 4)},
                   kContourRows);
        // Two provinces with different countries, so a find can be checked to take the country
        // from this table: QC gives CA, NY gives US.
        WriteTable(Extract / "PROVINCE.DBF",
                   {C("PROVINCE", 2), C("COUNTRY", 2), C("ENGDESC", 30), C("FRNDESC", 30)},
                   {{"QC", "CA", "Quebec", "Québec"}, {"NY", "US", "New York", "New York"}});
        // Stores the extract as the remembered folder. Tests that remember a missing folder
        // afterwards push this one down the list.
        Remember(Extract.string());
        // The previous handler is kept so TearDown can put it back. Each box is recorded as
        // "caption|text", and the dialog answers with Answer, which is IDNO unless a test changes
        // it.
        previousBox = kv::SetMessageBoxHandler(
            [this](const std::string& text, const std::string& caption, int flags) {
                Boxes.push_back(caption + "|" + text);
                (void)flags;
                return Answer;
            });
    }
    // Undoes SetUp in reverse: restores the message box handler, clears any folder chooser a test
    // installed, drops the registry variable and deletes the folder with everything written into
    // it.
    void TearDown() override {
        kv::SetMessageBoxHandler(previousBox);
        kv::SetChangeFolderHandler(nullptr);
        ::unsetenv("VELMORA_REGISTRY");
        fs::remove_all(Dir);
    }
    // Adds a folder to the remembered folder list under ZELBDir (up to 3 entries) and saves it.
    // Tests use it to make the engine connect to a folder that does not exist.
    static void Remember(const std::string& folder) {
        kv::TMRU mru("Software\\Orvant\\Misc", "ZELBDir", 3, false);
        mru.Add(folder);
        mru.SaveToRegistry();
    }

    // Every live record of a table as the independent reader sees it, fields by name.
    std::vector<std::map<std::string, std::string>> Scan(const std::string& table) const {
        // The script skips any record whose first returned value, the deleted flag, is true. It
        // prints one line per live record as NAME=value cells separated by tabs, printing an empty
        // text for undefined values.
        const std::string command =
            "perl -MXBase -e 'my $t = XBase->new(shift) or die XBase->errstr; "
            "my @n = $t->field_names; for my $i (0 .. $t->last_record) { "
            "my @r = $t->get_record($i); next if $r[0]; "
            "print join(\"\\t\", map { \"$n[$_]=\" . (defined $r[$_ + 1] ? $r[$_ + 1] : \"\") } "
            "0 .. $#n), \"\\n\" }' '" +
            (Extract / table).string() + "'";
        FILE* pipe = ::popen(command.c_str(), "r");
        EXPECT_NE(pipe, nullptr);
        std::vector<std::map<std::string, std::string>> rows;
        std::string line;
        int c;
        // The output is read one character at a time. A line is only parsed on its line feed, so
        // the last record must end with "\n", which the script prints.
        while ((c = std::fgetc(pipe)) != EOF) {
            if (c != '\n') {
                line += static_cast<char>(c);
                continue;
            }
            std::map<std::string, std::string> row;
            size_t start = 0;
            // Using <= rather than < handles the cell after the last tab. Once the final cell ends
            // at line.size(), start becomes size+1 and the loop stops. For "CALL_SIGN=CBF-FM
            // \tBANNER=  " this yields CALL_SIGN "CBF-FM" and BANNER "".
            while (start <= line.size()) {
                size_t end = line.find('\t', start);
                if (end == std::string::npos)
                    end = line.size();
                std::string cell = line.substr(start, end - start);
                size_t eq = cell.find('=');
                // Splits at the first '=' only, so a value containing '=' stays whole. Values are
                // trimmed of dBase padding and converted from CP1252, so they compare with what
                // the engine returns.
                row[cell.substr(0, eq)] = kv::Cp1252ToUtf8(kv::Trim(cell.substr(eq + 1)));
                start = end + 1;
            }
            rows.push_back(row);
            line.clear();
        }
        // A failing script, such as a missing module or an unreadable table, shows up here as a
        // non-zero status and fails the test.
        EXPECT_EQ(::pclose(pipe), 0);
        return rows;
    }

    // The call signs of the station dataset from its first row to its last.
    static std::vector<std::string> Listed(kv::TClientDataSet& d) {
        // Walks the dataset from First to Next in its current order. Trimming drops the call
        // sign's field padding.
        std::vector<std::string> out;
        for (bool more = d.First(); more; more = d.Next())
            out.push_back(kv::Trim(d.GetText("CallSign")));
        return out;
    }

    // Rows the reader must list: not left out by banner, passing `keep`, in order of `key`
    // (equal keys in table order).
    template <class Keep, class Key>
    std::vector<std::string> Expected(const std::string& table, const std::string& leftOut,
                                      Keep keep, Key key) const {
        // Scans the table each time it is called. Tests that run many prefixes over a large table
        // scan once and filter the rows themselves instead.
        auto rows = Scan(table);
        using K = decltype(key(rows.front()));
        // K is whatever the key lambda returns (a city text, a call sign, a channel or a
        // longitude), so one helper serves every sort order.
        std::vector<std::pair<K, std::string>> kept;
        for (auto& r : rows)
            if (kv::UpperCase(r["BANNER"]) != leftOut && keep(r))
                kept.emplace_back(key(r), r["CALL_SIGN"]);
        // A stable sort keeps rows with equal keys in table order. A constant key of 0, as in the
        // channel lists, therefore leaves every kept row in table order.
        std::stable_sort(kept.begin(), kept.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<std::string> out;
        for (auto& r : kept) out.push_back(r.second);
        return out;
    }

    // Dir is the temporary root and Extract the extract folder inside it. Tests put files beside
    // Extract, in Dir, to make a table disappear and later return.
    fs::path Dir, Extract;
    // Boxes holds each message box shown, as caption|text. Answer is what the box handler returns:
    // IDNO declines browsing for a folder, IDYES accepts.
    std::vector<std::string> Boxes;
    int Answer = kv::IDNO;
    kv::MessageBoxHandler previousBox;
};

// The city as the dataset holds it: cut to 20 characters.
std::string City20(const std::string& city) {
    // The cut is made on CP1252 bytes, so an accented letter counts as one character. Two cities
    // that match in their first 20 bytes get equal keys and stay in table order.
    return kv::Cp1252ToUtf8(kv::Utf8ToCp1252(city).substr(0, 20));
}

// Both texts are upper-cased and the prefix is trimmed. A prefix of "   " therefore becomes empty
// and matches every city.
bool BeginsWith(const std::string& text, const std::string& prefix) {
    return kv::UpperCase(text).starts_with(kv::UpperCase(kv::Trim(prefix)));
}

// Exit status and the captured output of one zelbtool run.
struct ToolResult {
    int Code;
    std::string Out;
};

// Runs zelbtool with the arguments (single-quoted for the shell), standard error included unless
// only standard output is asked for.
ToolResult RunTool(const std::vector<std::string>& args, bool withErrors = true) {
    // ZELBTOOL is the tool's path, supplied when the test is built. Each argument is wrapped in
    // single quotes so empty arguments, spaces and quotes reach the tool as separate words.
    std::string command = ZELBTOOL;
    for (const std::string& a : args) command += " '" + a + "'";
    // "2>&1" merges errors into Out. "2>/dev/null" keeps only standard output, which the format
    // tests parse as CSV or JSON.
    command += withErrors ? " 2>&1" : " 2>/dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    std::string out;
    int c;
    while ((c = std::fgetc(pipe)) != EOF) out += static_cast<char>(c);
    int status = ::pclose(pipe);
    // WEXITSTATUS takes the tool's own exit code out of the status that pclose returns.
    return {WEXITSTATUS(status), out};
}

}  // namespace

TEST_F(ExtractReaderTest, CityListsHoldEveryCityThatBeginsWithThePrefixSortedByCity) {
    kv::TDM_ZELB db;
    // Each prefix is checked against the scan: plain and accented spellings, mixed case, a
    // trailing hyphen, blanks, no match, and texts carrying quotes, brackets and .OR. that must
    // match literally.
    for (const std::string prefix :
         {"MONTR", "montré", "Mont", "MONTRÉAL-", "laval", "Q", "   ", "Z", "X\" .OR. \"A\" = \"A",
          "X' .OR. 'A' = 'A", "Q'U\"", "]", "L'\"îLE[S]", "l'\"île[s]\"", "\"']"}) {
        // found must be true exactly when the expected list is non-empty.
        bool found = db.FmStationListCity(prefix);
        // The reader sorts city lists by the 20-character city, so City20 is the key. Banner XX
        // rows are left out.
        auto expected = Expected(
            "FMSTATIO.DBF", "XX", [&](auto& r) { return BeginsWith(r["CITY"], prefix); },
            [](auto& r) { return City20(r["CITY"]); });
        EXPECT_EQ(Listed(db.ClientDataSetFm), expected) << prefix;
        EXPECT_EQ(found, !expected.empty()) << prefix;
    }
    // The accented spellings the old byte range missed.
    ASSERT_TRUE(db.FmStationListCity("MONTR"));
    // With "MONTR", the accented MONTRÉAL and Montréal-Nord are listed along with the plain
    // Montreal. MONTREAL itself is missing only because its row has banner XX. The order follows
    // each city's first 20 bytes.
    EXPECT_EQ(Listed(db.ClientDataSetFm),
              (std::vector<std::string>{"CBF-FM", "CKOI-FM", "CHMP-FM"}));
}

TEST_F(ExtractReaderTest, TvAndAmListsMatchTheScanWithTheirOwnBannerRule) {
    kv::TDM_ZELB db;
    // An empty prefix lists every row of each table that its banner rule keeps.
    for (const std::string prefix : {"MONT", "montré", "P", ""}) {
        db.TvStationListCity(prefix);
        EXPECT_EQ(Listed(db.ClientDataSetTv),
                  Expected(
                      "TVSTATIO.DBF", "XX", [&](auto& r) { return BeginsWith(r["CITY"], prefix); },
                      [](auto& r) { return City20(r["CITY"]); }))
            << prefix;
        db.AmStationListCity(prefix);
        // AM lists leave out banner X only, so CXXAM (banner XX) appears while CXAM does not.
        EXPECT_EQ(Listed(db.ClientDataSetAm),
                  Expected(
                      "AMSTATIO.DBF", "X", [&](auto& r) { return BeginsWith(r["CITY"], prefix); },
                      [](auto& r) { return City20(r["CITY"]); }))
            << prefix;
        // For a non-empty prefix the call-sign list always uses "C"; for the empty prefix it lists
        // every call sign. The expected rows follow the same rule, sorted by call sign.
        db.AmStationListCallSign(prefix.empty() ? "" : "C");
        EXPECT_EQ(Listed(db.ClientDataSetAm),
                  Expected(
                      "AMSTATIO.DBF", "X",
                      [&](auto& r) { return prefix.empty() || BeginsWith(r["CALL_SIGN"], "C"); },
                      [](auto& r) { return r["CALL_SIGN"]; }));
    }
}

TEST_F(ExtractReaderTest, InjectedTextChangesNothingInTheExpression) {
    kv::TDM_ZELB db;
    // If pasted unquoted into the filter expression, this prefix would make the expression true
    // for every record. Kept as one literal text, it matches no city, so the list is empty.
    EXPECT_FALSE(db.FmStationListCity("X\" .OR. \"A\" = \"A"));
    EXPECT_EQ(db.FmStationListRecordCount(), 0);
    EXPECT_FALSE(db.FmStationListCallSign("X\" .OR. .T. .OR. \"A"));
    kv::TFm station;
    EXPECT_FALSE(db.FmStationFind("CBF-FM\" .OR. .T. .OR. \"", "", station, false));
    // A text holding every delimiter is still one value, pieced together with CHR(34).
    EXPECT_FALSE(db.FmStationListCity("L'\"ÎLE[S]\" .OR. .T. .OR. \"]"));
    EXPECT_FALSE(db.FmStationListCallSign("\"') .OR. .T. .OR. ([\""));
    // "ck\"'[" matches CK"'[] whatever the case, which shows the quotes and bracket reached the
    // comparison as plain characters.
    ASSERT_TRUE(db.FmStationListCallSign("ck\"'["));
    EXPECT_EQ(Listed(db.ClientDataSetFm), std::vector<std::string>{"CK\"'[]"});
    ASSERT_TRUE(db.FmStationFind("CK\"'[]", "", station, false));
    EXPECT_EQ(station.GetChannel(), 241);
    // Appending an always-true clause to a call sign that exists still finds nothing, because the
    // whole text is the sought call sign.
    EXPECT_FALSE(db.FmStationFind("CK\"'[]\" .OR. .T. .OR. \"", "", station, false));
}

// A find converts the last matching record in table order, whatever order a list left behind.
TEST_F(ExtractReaderTest, AFindAfterASortedListTakesTheLastRecordInTableOrder) {
    // Three rows share one call sign but differ in city, channel and longitude. Each list below
    // leaves them in a different order, yet the find must still convert MU, the last row in the
    // table.
    WriteTable(Extract / "FMSTATIO.DBF", kFmFields,
               {Fm("CZDUP", "", "ZETA", "QC", 260, "450000.0", "700000.0"),
                Fm("CZDUP", "", "ALPHA", "QC", 261, "450000.0", "800000.0"),
                Fm("CZDUP", "", "MU", "QC", 259, "450000.0", "750000.0")});
    kv::TDM_ZELB db;
    kv::TFm station;
    kv::TGeoCoord centre;
    centre.SetLatDeg(45);
    centre.SetLonDeg(-75);
    // City order puts ALPHA, MU, ZETA; channel order puts 259, 260, 261; the "A" list keeps only
    // ALPHA. All three lie within 500 km of 45° N 75° W: 5° of longitude at 45° is about 390 km.
    // The last entry lists nothing, so the find runs on whatever state the previous list left.
    const std::vector<std::function<bool()>> lists = {
        [&] { return db.FmStationListAllCity(); }, [&] { return db.FmStationListAllChannels(); },
        [&] { return db.FmStationListCity("A"); },
        [&] { return db.FmStationListCircle(500, centre); }, [] { return true; }};
    for (size_t i = 0; i < lists.size(); ++i) {
        ASSERT_TRUE(lists[i]()) << i;
        // The call sign is given in lower case, so the find also has to ignore case.
        ASSERT_TRUE(db.FmStationFind("czdup", "", station, false)) << i;
        EXPECT_EQ(station.GetChannel(), 259) << i;
        EXPECT_EQ(station.GetName(), "MU") << i;
    }
}

TEST_F(ExtractReaderTest, CallSignChannelAndAllListsMatchTheScan) {
    kv::TDM_ZELB db;
    for (const std::string prefix : {"CB", "cj", "CBF-FM", "CK", "W"}) {
        db.FmStationListCallSign(prefix);
        EXPECT_EQ(
            Listed(db.ClientDataSetFm),
            Expected(
                "FMSTATIO.DBF", "XX", [&](auto& r) { return BeginsWith(r["CALL_SIGN"], prefix); },
                [](auto& r) { return r["CALL_SIGN"]; }))
            << prefix;
    }
    EXPECT_TRUE(db.FmStationListAllCallSign());
    // Fifteen rows minus CXXX-FM, the one with banner XX, gives 14.
    EXPECT_EQ(db.FmStationListRecordCount(), static_cast<int>(kFmRows.size()) - 1);
    for (int channel : {201, 230, 999}) {
        // 999 matches no row, so the expected list is empty. A constant key keeps matching rows in
        // table order.
        db.FmStationListChannels(channel);
        EXPECT_EQ(
            Listed(db.ClientDataSetFm),
            Expected(
                "FMSTATIO.DBF", "XX", [&](auto& r) { return std::stoi(r["CHANNEL"]) == channel; },
                [](auto&) { return 0; }))
            << channel;
    }
    db.FmStationListAllChannels();
    EXPECT_EQ(Listed(db.ClientDataSetFm), Expected(
                                              "FMSTATIO.DBF", "XX", [](auto&) { return true; },
                                              [](auto& r) { return std::stoi(r["CHANNEL"]); }));
    // AM leaves out banner X only, and sorts all channels by frequency.
    db.AmStationListAllChannels();
    EXPECT_EQ(Listed(db.ClientDataSetAm), (std::vector<std::string>{"CXXAM", "CBM", "WXYZ"}));
    // Byte order puts "MONTREAL" (CXXAM) before "MONTRÉAL" (CBM), because É's byte is above E's.
    // PLATTSBURGH comes last.
    db.AmStationListAllCity();
    EXPECT_EQ(Listed(db.ClientDataSetAm), (std::vector<std::string>{"CXXAM", "CBM", "WXYZ"}));
}

TEST_F(ExtractReaderTest, CircleListsTheStationsOfTheBoxOnBothSidesOf180) {
    kv::TDM_ZELB db;
    struct Case {
        double Lat, Lon, Radius;
    } cases[] = {{52.0, 180.0, 60.0}, {45.5, -73.5, 150.0}, {45.5, -73.5, 5.0}, {53.0, -177.0, 10}};
    for (const Case& c : cases) {
        kv::TGeoCoord centre;
        centre.SetLatDeg(c.Lat);
        centre.SetLonDeg(c.Lon);
        kv::TGeoCoord sw, ne;
        bool northPole = false, southPole = false;
        // The expected list is built from the same box the reader is meant to use, so it checks
        // the box filter. The loop further down checks the true radius.
        kv::GeoBox(centre, c.Radius, sw, ne, northPole, southPole);
        db.FmStationListCircle(c.Radius, centre);
        auto expected = Expected(
            "FMSTATIO.DBF", "XX",
            [&](auto& r) {
                kv::TGeoCoord p;
                p.SetLat(kv::StrToFloat(r["LATITUDE"]));
                // The extract's longitudes are west positive, so they are negated before the box
                // test. This matches how the reader's coordinates run east positive.
                p.SetLon(-kv::StrToFloat(r["LONGITUDE"]));
                return kv::InGeoBox(p, sw, ne);
            },
            [](auto& r) { return kv::StrToFloat(r["LONGITUDE"]); });
        auto listed = Listed(db.ClientDataSetFm);
        EXPECT_EQ(listed, expected) << c.Lat << " " << c.Lon;
        // Every station within the radius is listed.
        for (auto& r : Scan("FMSTATIO.DBF")) {
            kv::TGeoCoord p;
            p.SetLat(kv::StrToFloat(r["LATITUDE"]));
            p.SetLon(-kv::StrToFloat(r["LONGITUDE"]));
            // Every station within the great-circle radius must be in the list, whatever its
            // position in the box. Stations with banner XX are excluded from the check.
            if (kv::GcDist(centre, p) <= c.Radius && r["BANNER"] != "XX") {
                EXPECT_NE(std::find(listed.begin(), listed.end(), r["CALL_SIGN"]), listed.end())
                    << r["CALL_SIGN"];
            }
        }
    }
    kv::TGeoCoord dateLine;
    dateLine.SetLatDeg(52.0);
    dateLine.SetLonDeg(180.0);
    // A box crossing the 180° meridian has to be joined from two longitude ranges, so its
    // expression holds .OR.
    EXPECT_NE(db.GetExpressionStationCircle(60.0, dateLine).find(".OR."), std::string::npos);
    ASSERT_TRUE(db.FmStationListCircle(60.0, dateLine));
    EXPECT_EQ(Listed(db.ClientDataSetFm), (std::vector<std::string>{"CFEAST", "CFWEST"}));
}

TEST_F(ExtractReaderTest, FindFillsTheFmRecordFieldByField) {
    kv::TDM_ZELB db;
    kv::TFm fm;
    // The call sign is given with blanks and in lower case; the find trims it and ignores case,
    // yet the record gets the stored "CBF-FM".
    ASSERT_TRUE(db.FmStationFind(" cbf-fm ", "", fm, false));
    EXPECT_EQ(fm.GetCallSign(), "CBF-FM");
    EXPECT_EQ(fm.GetBannerCode(), "");
    EXPECT_EQ(fm.GetName(), "MONTRÉAL");
    EXPECT_EQ(fm.GetProvinceCode(), "QC");
    // The country is not an FM field. It comes from PROVINCE.DBF through QC, which maps to CA.
    EXPECT_EQ(fm.GetCountryCode(), "CA");
    EXPECT_EQ(fm.GetChannel(), 201);
    EXPECT_DOUBLE_EQ(fm.GetFrequency_MHz(), 88.1);
    EXPECT_EQ(fm.GetClassCode(), "B");
    EXPECT_DOUBLE_EQ(fm.GetHorAvgErp_W(), 1000.5);
    EXPECT_DOUBLE_EQ(fm.GetHorPeakErp_W(), 2000);
    EXPECT_DOUBLE_EQ(fm.GetVerAvgErp_W(), 500);
    EXPECT_DOUBLE_EQ(fm.GetVerPeakErp_W(), 700);
    // 453030.0 unpacks to 45° 30' 30", which is 45.508333... degrees.
    EXPECT_NEAR(fm.GetCoord().GetLatDeg(), 45 + 30 / 60.0 + 30 / 3600.0, 1e-9);
    // 733400.0 west positive becomes 73° 34' west, so the record holds -73.566666...
    EXPECT_NEAR(fm.GetCoord().GetLonDeg(), -(73 + 34 / 60.0), 1e-9);
    EXPECT_EQ(fm.GetAntMode(), kv::samDirectional);
    EXPECT_DOUBLE_EQ(fm.GetBeamTilt_deg(), 1.5);
    EXPECT_EQ(fm.GetLimitsCode(), "AB");
    EXPECT_DOUBLE_EQ(fm.GetEHaat_mAgl(), 150.5);
    EXPECT_DOUBLE_EQ(fm.GetGroundLevel_mAmsl(), 30);
    EXPECT_DOUBLE_EQ(fm.GetOverallHeight_mAgl(), 100);
    EXPECT_DOUBLE_EQ(fm.GetRadCenter_mAmsl(), 120);
    EXPECT_EQ(fm.GetNetworkCode(), "SRC");

    // The later of two equal rows fills the record; the dataset keeps both.
    ASSERT_TRUE(db.FmStationFind("CJDUP", "", fm, false));
    EXPECT_EQ(fm.GetChannel(), 211);
    // The find leaves both CJDUP rows in the dataset, but the record is filled from the later one,
    // channel 211.
    EXPECT_EQ(db.FmStationListRecordCount(), 2);
    ASSERT_TRUE(db.FmStationFind("CKNY-FM", "", fm, false));
    EXPECT_EQ(fm.GetCountryCode(), "US");
    // The find is given banner XX explicitly and still fails: rows with that banner are excluded
    // from FM reads entirely.
    EXPECT_FALSE(db.FmStationFind("CXXX-FM", "XX", fm, false));  // left out by its banner
    EXPECT_FALSE(db.FmStationFind("NONE", "", fm, false));
}

TEST_F(ExtractReaderTest, FindFillsTheTvRecordWithItsZoneAndModulationRules) {
    kv::TDM_ZELB db;
    kv::TTv tv;
    ASSERT_TRUE(db.TvStationFind("CBFT", "", tv, false));
    EXPECT_EQ(tv.GetChannel(), 2);
    EXPECT_DOUBLE_EQ(tv.GetAuralAvgErp_W(), 10);
    EXPECT_DOUBLE_EQ(tv.GetAuralPeakErp_W(), 20);
    EXPECT_DOUBLE_EQ(tv.GetVisualAvgErp_W(), 30);
    EXPECT_DOUBLE_EQ(tv.GetVisualPeakErp_W(), 40);
    EXPECT_NEAR(tv.GetCoord().GetLatDeg(), 45.5, 1e-9);
    EXPECT_NEAR(tv.GetCoord().GetLonDeg(), -(73 + 35 / 60.0), 1e-9);
    EXPECT_EQ(tv.GetAntMode(), kv::samDirectional);
    EXPECT_DOUBLE_EQ(tv.GetBeamTilt_deg(), 0.5);
    EXPECT_DOUBLE_EQ(tv.GetEHaat_mAgl(), 250);
    EXPECT_DOUBLE_EQ(tv.GetGroundLevel_mAmsl(), 40);
    EXPECT_DOUBLE_EQ(tv.GetOverallHeight_mAgl(), 300);
    EXPECT_DOUBLE_EQ(tv.GetRadCenter_mAmsl(), 330);
    EXPECT_EQ(kv::Trim(tv.GetLimitsCode()), "GB");
    EXPECT_EQ(tv.GetNetworkCode(), "SRC");
    EXPECT_EQ(tv.GetOffsetPrec(), "+");
    EXPECT_TRUE(tv.GetOffsetPrecInd());
    // ALLOC_ZONE 1 in the table is TTvZone(0) in the record.
    EXPECT_EQ(tv.GetZone(), kv::TTvZone(0));  // zone 1 of the table
    EXPECT_EQ(tv.GetModulationType(), kv::tvmAnalog);
    EXPECT_EQ(tv.GetCountryCode(), "CA");

    struct Case {
        const char* Call;
        kv::TTvZone Zone;
        kv::TTvModulationType Modulation;
        bool OffsetInd;
        kv::TStationAntennaMode Mode;
    } cases[] = {{"CFTM", kv::TTvZone(1), kv::tvmDigital, false, kv::samOmni},
                 {"CIVM", kv::TTvZone(1), kv::tvmDigital, false, kv::samOther}};
    for (const Case& c : cases) {
        ASSERT_TRUE(db.TvStationFind(c.Call, "", tv, false));
        EXPECT_EQ(tv.GetZone(), c.Zone) << c.Call;
        EXPECT_EQ(tv.GetModulationType(), c.Modulation) << c.Call;
        EXPECT_EQ(tv.GetOffsetPrecInd(), c.OffsetInd) << c.Call;
        EXPECT_EQ(tv.GetAntMode(), c.Mode) << c.Call;
    }
}

TEST_F(ExtractReaderTest, FindFillsTheAmRecordWithTruncatedCoordinates) {
    kv::TDM_ZELB db;
    kv::TAm am;
    ASSERT_TRUE(db.AmStationFind("CBM", "", am));
    EXPECT_EQ(am.GetCallSign(), "CBM");
    EXPECT_EQ(am.GetClassCode(), "A");
    EXPECT_EQ(am.GetStatusCodeDay(), "OP");
    EXPECT_EQ(am.GetStatusCodeNight(), "AP");
    EXPECT_EQ(am.GetNetworkCode(), "CBC");
    EXPECT_EQ(am.GetName(), "MONTRÉAL");
    // The AM table stores 940.0, and the record reports it as 0.94 MHz.
    EXPECT_DOUBLE_EQ(am.GetFrequency_MHz(), 0.94);
    // 453030.7 and 733400.9 are cut to whole seconds.
    EXPECT_NEAR(am.GetCoord().GetLatDeg(), 45 + 30 / 60.0 + 30 / 3600.0, 1e-9);
    EXPECT_NEAR(am.GetCoord().GetLonDeg(), -(73 + 34 / 60.0), 1e-9);
    EXPECT_EQ(am.GetCountryCode(), "CA");
    ASSERT_TRUE(db.AmStationFind("wxyz", "", am));
    EXPECT_EQ(am.GetCountryCode(), "US");
    // AM finds exclude banner X but not banner XX, the reverse of where FM's rule draws the line.
    EXPECT_FALSE(db.AmStationFind("CXAM", "X", am));
    EXPECT_TRUE(db.AmStationFind("CXXAM", "XX", am));
}

// With the production indexes the update builds (the tags of tools/listmdx.dat), the engine
// answers the reader's expressions from tag ranges; every list is still the scan's.
TEST_F(ExtractReaderTest, ListsServedByTheExtractsTagsMatchTheScan) {
    // The tags a production index holds for each table. They are built here, so the reader can
    // answer its expressions from tag ranges instead of scanning.
    const std::map<std::string, std::vector<std::pair<std::string, std::string>>> tags = {
        {"FMSTATIO.DBF",
         {{"CALLSIGN", "CALL_SIGN+BANNER"},
          {"CITY", "UPPER(CITY)"},
          {"CHANNEL", "CHANNEL"},
          {"FREQUENCY", "FREQUENCY"}}},
        {"AMSTATIO.DBF",
         {{"CALLSIGN", "CALL_SIGN+BANNER"}, {"CITY", "UPPER(CITY)"}, {"FREQUENCY", "FREQUENCY"}}},
        {"CONTOURS.DBF", {{"CALLSBANR", "CALLS_BANR+NAME"}}},
    };
    for (const auto& [file, list] : tags) {
        // The builder's options are set before Open. Each table gets one index holding all of its
        // listed tags, and a non-zero result fails with the builder's message.
        kv::TXbContext builder;
        builder.AutoOpen = false;
        builder.ErrorDisplay = false;
        builder.Safety = false;
        kv::TXbTable* table = builder.Open((Extract / file).string());
        ASSERT_NE(table, nullptr) << builder.ErrorMessage();
        kv::TXbTagInfo info;
        for (const auto& [name, expression] : list) info.Add(name, expression);
        ASSERT_EQ(builder.CreateIndex(table, info), 0) << builder.ErrorMessage();
    }
    kv::TDM_ZELB db;
    // The reader's own expressions are the ones the tags serve.
    {
        kv::TXbContext context;
        context.ReadOnly = true;
        kv::TXbTable* fm = context.Open((Extract / "FMSTATIO.DBF").string());
        ASSERT_NE(fm, nullptr);
        for (const std::string& expression :
             {db.GetExpressionStationCity("montr"), db.GetExpressionStationCallSign("cb"),
              db.GetExpressionStationCallSignBanner("CBF-FM", ""),
              db.GetExpressionStationChannel(201)}) {
            // Each expression is converted to CP1252 before compiling, just as the table's bytes
            // are stored. A value from XbTagRangeRecords means a tag can serve it, so the lists
            // below really are answered from the index.
            const kv::TXbExpression compiled(kv::Utf8ToCp1252(expression), &fm->File());
            EXPECT_TRUE(kv::XbTagRangeRecords(*fm, compiled).has_value()) << expression;
        }
    }
    for (const std::string prefix : {"MONTR", "montré", "Mont", "MONTRÉAL-", "laval", "Q", "Z"}) {
        db.FmStationListCity(prefix);
        EXPECT_EQ(Listed(db.ClientDataSetFm),
                  Expected(
                      "FMSTATIO.DBF", "XX", [&](auto& r) { return BeginsWith(r["CITY"], prefix); },
                      [](auto& r) { return City20(r["CITY"]); }))
            << prefix;
    }
    // The same prefixes run against FM and AM call-sign lists, including a lower-case call and a
    // duplicate call, so the index path is checked against each table's banner rule.
    for (const std::string prefix : {"CB", "cj", "CBF-FM", "CK", "W", "cblow", "CJDUP"}) {
        db.FmStationListCallSign(prefix);
        EXPECT_EQ(
            Listed(db.ClientDataSetFm),
            Expected(
                "FMSTATIO.DBF", "XX", [&](auto& r) { return BeginsWith(r["CALL_SIGN"], prefix); },
                [](auto& r) { return r["CALL_SIGN"]; }))
            << prefix;
        db.AmStationListCallSign(prefix);
        EXPECT_EQ(
            Listed(db.ClientDataSetAm),
            Expected(
                "AMSTATIO.DBF", "X", [&](auto& r) { return BeginsWith(r["CALL_SIGN"], prefix); },
                [](auto& r) { return r["CALL_SIGN"]; }))
            << prefix;
    }
    for (int channel : {201, 230, 999}) {
        db.FmStationListChannels(channel);
        EXPECT_EQ(
            Listed(db.ClientDataSetFm),
            Expected(
                "FMSTATIO.DBF", "XX", [&](auto& r) { return std::stoi(r["CHANNEL"]) == channel; },
                [](auto&) { return 0; }))
            << channel;
    }
    kv::TFm station;
    ASSERT_TRUE(db.FmStationFind("cblow", "", station, false));
    EXPECT_EQ(station.GetCallSign(), "cblow");
    EXPECT_FALSE(db.FmStationFind("CXXX-FM", "XX", station, false));  // banner XX left out
    // Served from the index, the find still converts the later of the two rows, channel 211.
    ASSERT_TRUE(db.FmStationFind("CJDUP", "", station, false));
    EXPECT_EQ(station.GetChannel(), 211);  // the last of the two records
    kv::TPattern pattern;
    // Contours come from their own tag here. The fourth point is 270°, value 14.
    ASSERT_TRUE(db.HAAT("cbf-fm", "", pattern));
    ASSERT_EQ(pattern.Size(), 4);
    EXPECT_DOUBLE_EQ(pattern.GetPoint(3)->GetValue(), 14);
}

// An index built by another engine, its branch blocks filled to the last key: the station table
// gets the fixture's cities record for record, so the fixture's UPPER(CITY) tag serves the city
// lists, which must equal the scan. That engine's UPPER changes ASCII letters only, so the
// prefixes are ASCII: its keys and ours then select the same records.
TEST_F(ExtractReaderTest, CityListsOverAnotherEnginesIndexMatchTheScan) {
    const fs::path proof = Dir / "proof";
    fs::create_directories(proof);
    // Unpacks only PROOF.DBF and PROOF.MDX from the archive. A failing tar or a missing fixture
    // ends the test here.
    ASSERT_EQ(std::system(("tar xJf '" + std::string(OTHER_ENGINE_FIXTURE) + "' -C '" +
                           proof.string() + "' PROOF.DBF PROOF.MDX")
                              .c_str()),
              0);
    std::vector<std::string> cities;
    {
        kv::TXbContext context;
        context.ReadOnly = true;
        context.AutoOpen = false;
        kv::TXbTable* table = context.Open((proof / "PROOF.DBF").string());
        ASSERT_NE(table, nullptr) << context.ErrorMessage();
        kv::TXbField city(*table, "CITY");
        // Reads every city of the fixture in record order, so row i of the new station table
        // carries the city of the fixture's record i. The fixture's index keys then point to the
        // right records.
        for (bool more = table->Top(); more; more = table->Skip())
            cities.push_back(kv::Cp1252ToUtf8(city.Str()));
    }
    ASSERT_EQ(cities.size(), 12000u);
    std::vector<TDbfField> fields = kFmFields;
    // The city field is narrowed to 15 bytes to match the fixture's tag keys. The rest of the FM
    // layout is unchanged.
    fields[2] = C("CITY", 15);  // the fixture's width: its tag's keys are 15 bytes
    std::vector<Row> rows;
    // Every 11th row (C1, C12, C23...) gets banner XX, so banner filtering is tested alongside the
    // index. Channels cycle through 200 to 249.
    for (size_t i = 0; i < cities.size(); ++i)
        rows.push_back(Fm("C" + std::to_string(i + 1), i % 11 == 0 ? "XX" : "", cities[i], "QC",
                          200 + static_cast<int>(i % 50)));
    WriteTable(Extract / "FMSTATIO.DBF", fields, rows);
    fs::copy_file(proof / "PROOF.MDX", Extract / "FMSTATIO.MDX");
    {
        // The table announces its production index, as one written with it does.
        std::fstream dbf(Extract / "FMSTATIO.DBF", std::ios::in | std::ios::out | std::ios::binary);
        // Sets the header byte at offset 28 to 1. This is the dBase flag telling readers the table
        // has a production index.
        dbf.seekp(28);
        dbf.put(1);
    }
    kv::TDM_ZELB db;
    {
        kv::TXbContext context;
        context.ReadOnly = true;
        kv::TXbTable* fm = context.Open((Extract / "FMSTATIO.DBF").string());
        ASSERT_NE(fm, nullptr) << context.ErrorMessage();
        const kv::TXbExpression compiled(kv::Utf8ToCp1252(db.GetExpressionStationCity("QU")),
                                         &fm->File());
        // Fails early with a clear message if the reader would scan instead of using the fixture's
        // UPPER(CITY) tag. In that case the comparison below would prove nothing about the index.
        ASSERT_TRUE(kv::XbTagRangeRecords(*fm, compiled).has_value()) << "the tag serves no list";
    }
    auto scanned = Scan("FMSTATIO.DBF");  // once: 12,000 rows
    for (const std::string prefix : {"QU", "q", "Montr", "GASP", "T", "o", "Z", "VAL-D"}) {
        const bool found = db.FmStationListCity(prefix);
        std::vector<std::pair<std::string, std::string>> kept;
        // Repeats Expected's filter and stable sort on the single scan, to avoid 8 runs of the
        // independent reader over 12,000 rows.
        for (auto& r : scanned)
            if (r["BANNER"] != "XX" && BeginsWith(r["CITY"], prefix))
                kept.emplace_back(City20(r["CITY"]), r["CALL_SIGN"]);
        std::stable_sort(kept.begin(), kept.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<std::string> expected;
        for (auto& k : kept) expected.push_back(k.second);
        EXPECT_EQ(found, !expected.empty()) << prefix;
        EXPECT_EQ(Listed(db.ClientDataSetFm), expected) << prefix;
    }
    ToolResult tool = RunTool({"--folder", Extract.string(), "city", "fm", "QU"});
    EXPECT_EQ(tool.Code, 0) << tool.Out;
    // The tool must find the same index through the folder and print more than 100 stations for
    // "QU".
    EXPECT_GT(std::count(tool.Out.begin(), tool.Out.end(), '\n'), 100) << tool.Out;
}

// An index the engine cannot trust is an error naming the operation, never an empty list; the
// tool says so and exits non-zero.
TEST_F(ExtractReaderTest, ARefusedIndexIsAnErrorForEveryReadThatUsesIt) {
    kv::TXbContext builder;
    builder.AutoOpen = false;
    builder.ErrorDisplay = false;
    builder.Safety = false;
    kv::TXbTable* table = builder.Open((Extract / "FMSTATIO.DBF").string());
    ASSERT_NE(table, nullptr) << builder.ErrorMessage();
    kv::TXbTagInfo info;
    // Builds an index on the FM table with three tags. All four reads below use it.
    info.Add("CALLSIGN", "CALL_SIGN+BANNER");
    info.Add("CITY", "UPPER(CITY)");
    info.Add("CHANNEL", "CHANNEL");
    ASSERT_EQ(builder.CreateIndex(table, info), 0) << builder.ErrorMessage();
    builder.CloseAll();
    // Every block after the header and tag table turns into one that no tree can hold.
    const fs::path mdx = Extract / "FMSTATIO.MDX";
    const auto size = fs::file_size(mdx);
    {
        std::fstream f(mdx, std::ios::in | std::ios::out | std::ios::binary);
        // Overwrites every byte from offset 2048 to the end of the index with 0xFF. The header and
        // tag table stay readable, so the engine still finds the index but cannot walk any of its
        // blocks.
        for (std::uintmax_t at = 2048; at < size; ++at) {
            f.seekp(static_cast<std::streamoff>(at));
            f.put('\xff');
        }
    }
    kv::TDM_ZELB db;
    kv::TFm station;
    // One read per tag-served operation. The operation name must begin the error message, which is
    // how a user learns which read failed.
    const std::vector<std::pair<std::string, std::function<void()>>> reads = {
        {"FmStationListCity", [&] { db.FmStationListCity("MONTR"); }},
        {"FmStationListCallSign", [&] { db.FmStationListCallSign("CB"); }},
        {"FmStationListChannels", [&] { db.FmStationListChannels(201); }},
        {"FmStationFind", [&] { db.FmStationFind("CBF-FM", "", station, false); }},
    };
    for (const auto& [operation, read] : reads) {
        try {
            // A read that returns normally fails the test. An empty list here would look like "no
            // station" and hide the broken index.
            read();
            ADD_FAILURE() << operation << " read a refused index without a word";
        } catch (const kv::Exception& e) {
            EXPECT_TRUE(e.Message.starts_with("TDM_ZELB::" + operation + " has failed.\n"))
                << e.Message;
        }
    }
    // The tool reports the same failure, with a non-zero exit code and the "has failed." text.
    ToolResult tool = RunTool({"--folder", Extract.string(), "channel", "fm", "201"});
    EXPECT_NE(tool.Code, 0) << tool.Out;
    EXPECT_NE(tool.Out.find("has failed."), std::string::npos) << tool.Out;
}

TEST_F(ExtractReaderTest, ContoursArriveInAzimuthOrder) {
    kv::TDM_ZELB db;
    kv::TPattern pattern;
    ASSERT_TRUE(db.HAAT("cbf-fm", "", pattern));
    ASSERT_EQ(pattern.Size(), 4);
    // Expected points in ascending azimuth, although the table stores them as 90, 0, 270, 180.
    const double azimuths[] = {0, 90, 180, 270}, values[] = {10, 12.5, 13, 14};
    for (int i = 0; i < 4; ++i) {
        EXPECT_DOUBLE_EQ(pattern.GetPoint(i)->GetAngle(), azimuths[i]);
        EXPECT_DOUBLE_EQ(pattern.GetPoint(i)->GetValue(), values[i]);
    }
    // After grade A the pattern holds one point; after grade B, which finds no row, it holds none.
    // A failing call leaves the pattern emptied, not holding the previous result.
    EXPECT_TRUE(db.ContourGradeA("CBF-FM", "", pattern));
    EXPECT_EQ(pattern.Size(), 1);
    EXPECT_FALSE(db.ContourGradeB("CBF-FM", "", pattern));
    EXPECT_EQ(pattern.Size(), 0);
}

TEST_F(ExtractReaderTest, ProvincesMapToCountriesWithoutRegardToCase) {
    kv::TDM_ZELB db;
    // "qc" in lower case still maps to CA. An unknown province returns an empty text rather than
    // an error.
    EXPECT_EQ(db.GetCountryCodeForProvinceCode("qc"), "CA");
    EXPECT_EQ(db.GetCountryCodeForProvinceCode("NY"), "US");
    EXPECT_EQ(db.GetCountryCodeForProvinceCode("ZZ"), "");
}

TEST_F(ExtractReaderTest, AProvinceMapThatFailedIsBuiltAgainOnTheNextCall) {
    kv::TDM_ZELB db;
    // Connects first so the province read below fails on the missing table, not on the connection.
    db.GetDBasePath();
    fs::rename(Extract / "PROVINCE.DBF", Dir / "PROVINCE.DBF");
    // With PROVINCE.DBF moved aside the lookup throws. Once the file is back, the next call must
    // rebuild the map rather than keep the failed, empty one.
    EXPECT_THROW(db.GetCountryCodeForProvinceCode("QC"), kv::Exception);
    fs::rename(Dir / "PROVINCE.DBF", Extract / "PROVINCE.DBF");
    EXPECT_EQ(db.GetCountryCodeForProvinceCode("QC"), "CA");
}

TEST_F(ExtractReaderTest, ARefusedQueryIsAnErrorNotAnEmptyList) {
    // A table without CITY: the city list cannot compile its expression. It must throw with the
    // table and field named, not return an empty list.
    WriteTable(Extract / "FMSTATIO.DBF", {C("CALL_SIGN", 12), C("BANNER", 2)}, {{"CBF", ""}});
    kv::TDM_ZELB db;
    try {
        db.FmStationListCity("MONT");
        FAIL() << "no error";
    } catch (const kv::Exception& e) {
        EXPECT_TRUE(e.Message.starts_with(
            "TDM_ZELB::FmStationListCity has failed.\nUnable to open fmstatio.dbf\n"))
            << e.Message;
        EXPECT_NE(e.Message.find("CITY"), std::string::npos) << e.Message;
    }
    fs::remove(Extract / "TVSTATIO.DBF");
    // The same holds for a TV table that is missing altogether.
    EXPECT_THROW(db.TvStationListAllCity(), kv::Exception);
}

TEST_F(ExtractReaderTest, AMissingFolderDeclinedGivesTheLayeredMessageInBothLanguages) {
    // The remembered folder does not exist. Answer stays IDNO, so the browse offer is declined and
    // the engine gives up.
    Remember((Dir / "nowhere").string());
    struct Case {
        kv::TLanguage Language;
        std::string Message, Box;
    } cases[] = {
        {kv::lgEnglish,
         "TDM_ZELB::FmStationListCity has failed.\nUnable to open fmstatio.dbf\nConnection to "
         "dBase failed.\nFailed to locate the Broadcast DBase directory.",
         "Broadcast Database Directory Not Found|Failed to locate the Broadcast DBase "
         "directory.\nDo you want to browse your hard drives to locate the\nBroadcast DBase "
         "files ?"},
        {kv::lgFrench,
         "TDM_ZELB::FmStationListCity has failed.\nUnable to open fmstatio.dbf\nConnexion à "
         "dBase a échoué.\nNe peut trouver le répertoire base de données de radiodiffusion.",
         "Répertoire non trouvé|Ne peut trouver le répertoire base de données de "
         "radiodiffusion.\nDésirez-vous indiquer à quel endroit se trouve ce répertoire?"},
    };
    for (const Case& c : cases) {
        Boxes.clear();
        kv::TDM_ZELB db;
        db.SetLanguage(c.Language);
        try {
            db.FmStationListCity("MONT");
            FAIL() << "no error";
        } catch (const kv::Exception& e) {
            EXPECT_EQ(e.Message, c.Message);
        }
        // Exactly one box per attempt: the browse offer, declined.
        EXPECT_EQ(Boxes, std::vector<std::string>{c.Box});
        EXPECT_FALSE(db.IsConnected());
    }
}

TEST_F(ExtractReaderTest, AChosenFolderIsConnectedAndRemembered) {
    Remember((Dir / "nowhere").string());
    // IDYES accepts the browse offer, so the installed folder chooser is asked for a folder.
    Answer = kv::IDYES;
    std::vector<std::string> offered;
    kv::SetChangeFolderHandler([&](const kv::TChangeFolderRequest& r, std::string& chosen) {
        // The chooser receives the recent folders, most recent first, and answers with the extract
        // folder.
        offered = r.Recent;
        chosen = Extract.string();
        return true;
    });
    kv::TDM_ZELB db;
    EXPECT_TRUE(db.FmStationListCity("MONTR"));
    // The connected path ends with a separator.
    EXPECT_EQ(db.GetDBasePath(), Extract.string() + "/");
    EXPECT_EQ(offered.front(), (Dir / "nowhere").string());
    kv::TMRU mru("Software\\Orvant\\Misc", "ZELBDir", 3, false);
    // The chosen folder becomes the first remembered folder.
    EXPECT_EQ(mru[0], Extract.string());
    // Cancel in the dialog: nothing changes.
    kv::SetChangeFolderHandler([](const kv::TChangeFolderRequest&, std::string&) { return false; });
    // When the chooser returns false, ChangeDatabase reports no change and the connection keeps
    // its path.
    EXPECT_FALSE(db.ChangeDatabase());
    EXPECT_EQ(db.GetDBasePath(), Extract.string() + "/");
}

TEST_F(ExtractReaderTest, HotListsAreBuiltOncePerConnection) {
    kv::TDM_ZELB db;
    // A type value that BuildHotList rejects: it reports "not built" and throws on building.
    EXPECT_FALSE(db.IsHotListBuilt(kv::TTxType(7)));
    EXPECT_THROW(db.BuildHotList(kv::TTxType(7)), kv::Exception);
    db.BuildHotList(kv::ttFm);
    EXPECT_TRUE(db.IsHotListBuilt(kv::ttFm));
    // All 15 rows, banner XX included: hot lists apply no banner filter, unlike the station lists.
    EXPECT_EQ(db.FmHotList.Count(), static_cast<int>(kFmRows.size()));  // no banner filter
    fs::remove(Extract / "FMSTATIO.DBF");
    // Once built, the hot list is not read again for the same connection, so deleting the table
    // has no effect.
    EXPECT_NO_THROW(db.BuildHotList(kv::ttFm));
    db.Disconnect();
    // Disconnecting empties the hot list. The next build must read the table again, which is now
    // gone, so it throws.
    EXPECT_EQ(db.FmHotList.Count(), 0);
    EXPECT_THROW(db.BuildHotList(kv::ttFm), kv::Exception);
}

// An install holds the folder's read lock exclusively: a read waits for it, and fails with a
// clear message when it outlasts the wait; other readers never stop a read.
TEST_F(ExtractReaderTest, AReadWaitsForAnInstallAndSaysSoWhenItOutlastsTheWait) {
    // The working subfolder makes the engine take the folder's read lock. Without it, as in the
    // next test, no lock is taken.
    fs::create_directories(Extract / ".velmora");
    const std::string folder = Extract.string() + "/";
    const std::string lockPath = kv::TFolderLock::ReadLockPath(folder);
    const struct {
        kv::TLanguage Language;
        std::string Message;
    } cases[] = {
        {kv::lgEnglish,
         "TDM_ZELB::FmStationListCallSign has failed.\nUnable to open "
         "fmstatio.dbf\nThe broadcasting folder " +
             folder + " is being updated. Please try again when the update has ended."},
        {kv::lgFrench,
         "TDM_ZELB::FmStationListCallSign has failed.\nUnable to open "
         "fmstatio.dbf\nLe répertoire de radiodiffusion " +
             folder +
             " est en cours de mise à jour. Veuillez essayer à nouveau à la fin "
             "de la mise à jour."},
    };
    for (const auto& c : cases) {
        kv::TDM_ZELB dm;
        dm.SetLanguage(c.Language);
        dm.ConnectTo(Extract.string());
        // Limits the wait for the lock to 150 ms, so the test ends quickly while an install holds
        // the lock.
        dm.ReadLockWait = std::chrono::milliseconds(150);
        kv::TFolderLock install;
        // The test itself plays the install, holding the lock exclusively for the whole read
        // attempt.
        ASSERT_TRUE(install.TryLock(lockPath, kv::TFolderLock::Exclusive));
        std::string message;
        const auto start = std::chrono::steady_clock::now();
        try {
            dm.FmStationListCallSign("CBF");
        } catch (const kv::Exception& e) {
            message = e.Message;
        }
        // The read must have waited at least the full 150 ms before giving up.
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(150));
        EXPECT_EQ(message, c.Message);
        install.Unlock();
        // Once the install releases the lock, the same connection reads normally.
        EXPECT_TRUE(dm.FmStationListCallSign("CBF"));
        EXPECT_EQ(Listed(dm.ClientDataSetFm), std::vector<std::string>({"CBF-FM"}));
    }
    // Another reader holds it shared: no wait at all.
    kv::TFolderLock otherReader;
    ASSERT_TRUE(otherReader.TryLock(lockPath, kv::TFolderLock::Shared));
    kv::TDM_ZELB dm;
    dm.ConnectTo(Extract.string());
    // A zero wait still succeeds: a shared lock held by another reader does not block this read.
    dm.ReadLockWait = std::chrono::milliseconds(0);
    EXPECT_TRUE(dm.FmStationListCallSign("CBF"));
    // And the reader holds nothing between reads: an install may take the lock at once.
    otherReader.Unlock();
    kv::TFolderLock install;
    // The exclusive lock is free at once, so the reader kept no lock after its read returned.
    EXPECT_TRUE(install.TryLock(lockPath, kv::TFolderLock::Exclusive));
}

// A folder no update of ours works in (no working subfolder) is read without the lock, and the
// read leaves the folder as it was.
TEST_F(ExtractReaderTest, AFolderWithoutTheWorkingSubfolderIsReadWithoutTheLock) {
    kv::TDM_ZELB dm;
    dm.ConnectTo(Extract.string());
    dm.ReadLockWait = std::chrono::milliseconds(0);
    EXPECT_TRUE(dm.FmStationListCallSign("CBF"));
    // The lock-free read created no working subfolder.
    EXPECT_FALSE(fs::exists(Extract / ".velmora"));
}

TEST_F(ExtractReaderTest, TableDatesComeFromTheFiles) {
    kv::TDM_ZELB db;
    // WriteTable created the table today; floor drops the time of day from the file's date value.
    EXPECT_EQ(std::floor(db.GetFmDbDate()), kv::Today());
    // A missing table gives 0, not an error.
    EXPECT_EQ(db.GetDbDate("NOSUCH.DBF"), 0);
}

namespace {

// Antenna patterns and code tables beside the station tables.
class PatternTablesTest : public ExtractReaderTest {
  protected:
    // Adds the pattern and code tables on top of the station fixture.
    void SetUp() override {
        ExtractReaderTest::SetUp();
        const std::string cbf = "CBF-FM        ", ckoi = "CKOI-FM       ";
        // Station-to-pattern keys: CBF-FM has 1, 2 and 3, CKOI-FM has 4 and 5, and CBX-FM has 6
        // but no row in the FM table. The call signs are padded to 14 characters like CALLS_BANR.
        WriteTable(Extract / "APATSTAT.DBF", {C("CALLS_BANR", 14), N("PATT_KEY", 7)},
                   {{cbf, "1"},
                    {cbf, "2"},
                    {cbf, "3"},
                    {ckoi, "4"},
                    {ckoi, "5"},
                    {"CBX-FM        ", "6"}});
        // Key 1 is a precise 36-point pattern; key 2 is brief with no points and a blank date; key
        // 3 is vertical theoretical; key 4 has an all-zero date; key 5 is vertical theoretical
        // with 2 points.
        WriteTable(Extract / "APATDESC.DBF",
                   {N("PATT_KEY", 7),
                    C("HOR_VER", 1),
                    C("PATT_TYPE", 12),
                    N("NUMPOINTS", 4),
                    {"PATT_DATE", 'D', 8, 0, 0, false}},
                   {{"1", "H", "PRECISE", "36", "20200115"},
                    {"2", "H", "BRIEF", "0", ""},
                    {"3", "V", "THEORETICAL", "0", "20010203"},
                    {"4", "H", "THEORETICAL", "0", "00000000"},
                    {"5", "V", "THEORETICAL", "2", "20221231"},
                    {"6", "H", "BRIEF", "0", "20200101"}});
        std::vector<Row> points;
        // Points for key 1 are written from 350° down to 0°, so readers must sort them. The gain
        // is -angle/100: 350° gives -3.50, 10° gives -0.10.
        for (int angle = 350; angle >= 0; angle -= 10)
            points.push_back({"1", std::to_string(angle), kv::FormatC("%.2f", -angle / 100.0)});
        // Key 5's points are also stored in descending angle order, 90° before 0°.
        points.push_back({"5", "90", "1.50"});
        points.push_back({"5", "0", "-3.00"});
        WriteTable(Extract / "APATDAT.DBF", {N("PATT_KEY", 7), N("ANGLE", 6, 1), N("GAIN", 7, 2)},
                   points);
        // Theoretical names for keys 3, 4, 5, 7, 8 and 9. They include a lower-case "omni " with a
        // trailing blank, a bay count above 12, and "BAY-1" without a leading zero.
        WriteTable(Extract / "APATKEY.DBF", {N("PATT_KEY", 7), C("S_NAME", 12)},
                   {{"3", "BAY-04"},
                    {"4", "omni "},
                    {"5", "BAY-13"},
                    {"7", "BAY-12"},
                    {"8", "BAY-01"},
                    {"9", "BAY-1"}});
        // Codes are stored out of order (B2 before A1) and two tables are mixed in one file, so
        // code lists must filter on FIELDNAME and sort on CODE.
        WriteTable(Extract / "LOOKUP.DBF",
                   {C("FIELDNAME", 10), C("CODE", 5), C("ENGDESC", 40), C("FRNDESC", 40)},
                   {{"FMBANNER", "B2", "Banner two", "Bannière deux"},
                    {"TVBANNER", "T1", "TV one", "Télé un"},
                    {"FMBANNER", "A1", "Banner one", "Bannière un"},
                    {"FMCLASS", "C", "Class C", "Classe C"}});
        // Two descriptions per country. The table is indexed on COUNTRY_CO, so the country lists
        // below run against an indexed table.
        WriteTable(Extract / "CTRYDESC.DBF", {C("COUNTRY_CO", 2), C("DESCRIPTIO", 40)},
                   {{"US", "United States"},
                    {"US", "États-Unis"},
                    {"CA", "Canada"},
                    {"CA", "Canada (fr)"}});
        kv::TXbContext context;
        context.ErrorDisplay = false;
        kv::TXbTable* table = context.Open((Extract / "CTRYDESC.DBF").string());
        ASSERT_NE(table, nullptr) << context.ErrorMessage();
        kv::TXbTagInfo tags;
        tags.Add("Country", "COUNTRY_CO");
        ASSERT_EQ(context.CreateIndex(table, tags), 0) << context.ErrorMessage();
        context.CloseAll();
        // Replaces PROVINCE.DBF with three rows, adding ON, a second CA province, for the province
        // list test.
        WriteTable(Extract / "PROVINCE.DBF",
                   {C("PROVINCE", 2), C("COUNTRY", 2), C("ENGDESC", 30), C("FRNDESC", 30)},
                   {{"QC", "CA", "Quebec", "Québec"},
                    {"NY", "US", "New York", "État de New York"},
                    {"ON", "CA", "Ontario", "Ontario (fr)"}});
    }
};

}  // namespace

TEST_F(PatternTablesTest, AStationGetsItsPatternsAndTheLastNonEmptyAsDefault) {
    kv::TDM_ZELB db;
    kv::TFm fm;
    // The final true asks the find to load the station's antenna patterns as well.
    ASSERT_TRUE(db.FmStationFind("CBF-FM", "", fm, true));
    // Keys 1 and 2 are horizontal and key 3 is vertical, as APATDESC describes them.
    ASSERT_EQ(fm.GetHorAntPatCount(), 2);
    ASSERT_EQ(fm.GetVerAntPatCount(), 1);
    const kv::TAntennaPattern* hor = fm.GetDefaultHorAntPat();
    ASSERT_NE(hor, nullptr);
    EXPECT_EQ(hor->GetKey(), 1);  // 36 points, then 0 points: the first
    ASSERT_EQ(hor->Size(), 36);
    for (int i = 0; i < 36; ++i) {  // ascending angles whatever the table's order
        EXPECT_DOUBLE_EQ(hor->GetPoint(i)->GetAngle(), i * 10.0);
        // Point i lies at i*10° with gain -i/10: for i = 35, that is 350° and -3.5.
        EXPECT_NEAR(hor->GetPoint(i)->GetValue(), -i * 10 / 100.0, 1e-9);
    }
    EXPECT_EQ(hor->GetType(), kv::aptPrecise);
    // APATDESC's "20200115" becomes the encoded date of 15 January 2020.
    EXPECT_EQ(hor->GetDate(), kv::EncodeDate(2020, 1, 15));
    EXPECT_EQ(hor->GetCallSignBanner(), "CBF-FM");
    const kv::TAntennaPattern* ver = fm.GetVerAntPat(0);
    EXPECT_EQ(ver->GetType(), kv::aptTheoretical);
    // BAY-04 gives theoretical type 4.
    EXPECT_EQ(ver->GetTheoType(), kv::TAntennaPatternTheoreticalType(4));
    EXPECT_GT(ver->Size(), 0);  // computed by the model from its type, not read

    ASSERT_TRUE(db.FmStationFind("CKOI-FM", "", fm, true));
    kv::TAntennaPattern pattern;
    // Key 4 belongs to CKOI-FM. Its name "omni " matches OMNI although it is lower case and
    // padded.
    ASSERT_TRUE(db.AntPattern(4, pattern));
    EXPECT_EQ(pattern.GetTheoType(), kv::attOmni);  // "omni " in lower case
    // A theoretical pattern of this kind reads no points.
    EXPECT_TRUE(db.ClientDataSetPatternData.IsEmpty());
    // Key 2 has a description but no points: AntPattern fails while AntPatternDesc succeeds.
    EXPECT_FALSE(db.AntPattern(2, pattern));  // a pattern without points
    ASSERT_TRUE(db.AntPatternDesc(2, pattern));
    EXPECT_EQ(pattern.GetType(), kv::aptBrief);
    EXPECT_EQ(pattern.GetDate(), 0);  // a blank date
    EXPECT_EQ(pattern.Size(), 0);
    ASSERT_TRUE(db.AntPattern(5, pattern));
    EXPECT_EQ(pattern.GetTheoType(), kv::attUnknown);  // BAY-13: read from the points
    ASSERT_EQ(pattern.Size(), 2);
    EXPECT_DOUBLE_EQ(pattern.GetPoint(1)->GetValue(), 0.0);  // +1.5 dB arrives as 0
    // Both of CKOI-FM's vertical-capable keys are considered; key 5 has points, so it is the
    // default.
    EXPECT_EQ(fm.GetDefaultVerAntPat()->GetKey(), 5);
    EXPECT_FALSE(db.AntPattern(77, pattern));
    // The table holds no pattern keys for CJDUP.
    EXPECT_FALSE(db.AntPatternKeyList("CJDUP", ""));
}

// A station's pattern keys come from the installed table at every read: an install between two
// reads (new files renamed over the old) is never paired with keys kept from the old one.
TEST_F(PatternTablesTest, PatternKeysFollowATableReplacedBetweenReads) {
    kv::TDM_ZELB db;
    ASSERT_TRUE(db.AntPatternKeyList("CBF-FM", ""));
    EXPECT_EQ(db.AntPatternListRecordCount(), 3);
    // The new table is written under another name and renamed over the old one, as an install
    // replaces files. The next read must see the new keys, not the three kept from before.
    WriteTable(Extract / "APATSTAT.new", {C("CALLS_BANR", 14), N("PATT_KEY", 7)},
               {{"CKOI-FM       ", "4"}, {"CBF-FM        ", "6"}});
    fs::rename(Extract / "APATSTAT.new", Extract / "APATSTAT.DBF");
    ASSERT_TRUE(db.AntPatternKeyList("CBF-FM", ""));
    ASSERT_EQ(db.AntPatternListRecordCount(), 1);
    std::string callSignBanner;
    int key = 0;
    ASSERT_TRUE(db.AntPatternKeyFirst(callSignBanner, key));
    EXPECT_EQ(key, 6);
    // CBX-FM lost its only key in the new table.
    EXPECT_FALSE(db.AntPatternKeyList("CBX-FM", ""));
}

// The theoretical names: BAY-01 to BAY-12 are that many bays, OMNI omnidirectional, any other
// name (or none) unknown.
TEST_F(PatternTablesTest, TheoreticalPatternNamesGiveTheirBayCount) {
    kv::TDM_ZELB db;
    // Key 3 (BAY-04) gives 4 bays, key 7 (BAY-12) gives 12, key 8 (BAY-01) gives 1, and key 4 is
    // omni. BAY-13, BAY-1 and the absent key 77 all give unknown.
    const std::vector<std::pair<int, kv::TAntennaPatternTheoreticalType>> cases = {
        {3, kv::TAntennaPatternTheoreticalType(4)},
        {7, kv::TAntennaPatternTheoreticalType(12)},
        {8, kv::TAntennaPatternTheoreticalType(1)},
        {4, kv::attOmni},
        {5, kv::attUnknown},
        {9, kv::attUnknown},
        {77, kv::attUnknown}};
    for (const auto& [key, theo] : cases) EXPECT_EQ(db.GetPatternTheoType(key), theo) << key;
}

TEST_F(PatternTablesTest, PatternListByCallSignJoinsPatternsToExistingStations) {
    kv::TDM_ZELB db;
    // An empty prefix lists nothing and returns false.
    EXPECT_FALSE(db.PatternListByCallSign(kv::ttFm, ""));
    // "cb" matches CBF-FM and CBX-FM in APATSTAT. Only CBF-FM has a station row, so only its three
    // patterns are joined, with city, orientation, type and point count.
    ASSERT_TRUE(db.PatternListByCallSign(kv::ttFm, "cb"));
    kv::TClientDataSet& d = db.ClientDataSetPatternListByCallSign;
    std::vector<std::string> rows;
    for (bool more = d.First(); more; more = d.Next())
        rows.push_back(std::to_string(d.GetInt("PatternKey")) + " " + d.GetText("CallSign") + " " +
                       d.GetText("City") + " " + d.GetText("PatternOrientation") + " " +
                       d.GetText("PatternType") + " " +
                       std::to_string(d.GetInt("PatternPointsCount")));
    EXPECT_EQ(rows, (std::vector<std::string>{"1 CBF-FM MONTRÉAL H Precise 36",
                                              "2 CBF-FM MONTRÉAL H Brief 0",
                                              "3 CBF-FM MONTRÉAL V Theoretical 0"}));
    // Text trying to add a clause to the expression is matched literally and lists nothing.
    EXPECT_FALSE(db.PatternListByCallSign(kv::ttFm, "X\" .OR. .T. .OR. \""));
}

TEST_F(PatternTablesTest, CodeListsInBothLanguages) {
    kv::TDM_ZELB db;
    std::vector<std::string> list;
    // Only FMBANNER rows, sorted by code: A1 before B2 although the table stores B2 first.
    db.GetFmBannerCodeList(list);
    EXPECT_EQ(list, (std::vector<std::string>{"A1", "B2"}));
    // French descriptions follow the same code order as the code list.
    db.GetFmBannerDescList(list, kv::lgFrench);
    EXPECT_EQ(list, (std::vector<std::string>{"Bannière un", "Bannière deux"}));
    // The lookup ignores case and defaults to English; an unknown code returns an empty text.
    EXPECT_EQ(db.GetFmBannerDesc("b2"), "Banner two");
    EXPECT_EQ(db.GetFmBannerDesc("ZZ"), "");
    EXPECT_EQ(db.GetTvBannerDesc("T1", kv::lgFrench), "Télé un");
    // Each country appears once although the table holds two rows per country.
    db.GetCountryCodeList(list);
    EXPECT_EQ(list, (std::vector<std::string>{"CA", "US"}));
    db.GetCountryDescList(list, kv::lgFrench);
    EXPECT_EQ(list, (std::vector<std::string>{"Canada (fr)", "États-Unis"}));
    // The country is trimmed and upper-cased before matching, and the provinces come sorted: ON
    // before QC.
    db.GetProvinceCodeList(list, " ca ");
    EXPECT_EQ(list, (std::vector<std::string>{"ON", "QC"}));
    EXPECT_EQ(db.GetProvinceDesc("qc", "CA", kv::lgFrench), "Québec");
    EXPECT_EQ(db.GetProvinceDesc("NY", "US"), "New York");
    // A one-letter country is no prefix of the others.
    db.GetProvinceCodeList(list, "C");
    EXPECT_TRUE(list.empty());
}

TEST_F(PatternTablesTest, ACodeListThatFailedIsLoadedAgainOnTheNextCall) {
    kv::TDM_ZELB db;
    // Connects before moving LOOKUP.DBF aside, so the failure below comes from the missing table
    // itself.
    db.GetDBasePath();
    fs::rename(Extract / "LOOKUP.DBF", Dir / "LOOKUP.DBF");
    std::vector<std::string> list;
    try {
        db.GetFmClassCodeList(list);
        FAIL() << "no error";
    } catch (const kv::Exception& e) {
        EXPECT_TRUE(e.Message.starts_with("TDM_ZELB::GetFmClassCodeList has failed.\n"))
            << e.Message;
    }
    fs::rename(Dir / "LOOKUP.DBF", Extract / "LOOKUP.DBF");
    // A failed load is not cached: the next call reads the restored table. The class list holds
    // only FMCLASS's single code.
    db.GetFmClassCodeList(list);
    EXPECT_EQ(list, std::vector<std::string>{"C"});
}

TEST_F(PatternTablesTest, TheToolListsFindsAndPrintsOrFailsWithACode) {
    const std::string folder = Extract.string();
    // Three FM cities begin with "montr" apart from the banner XX row, so there are three lines.
    // The first is CBF-FM, the first in city order.
    ToolResult list = RunTool({"--folder", folder, "city", "fm", "montr"});
    EXPECT_EQ(list.Code, 0) << list.Out;
    EXPECT_EQ(std::count(list.Out.begin(), list.Out.end(), '\n'), 3) << list.Out;
    EXPECT_TRUE(list.Out.starts_with("CBF-FM          MONTRÉAL  QC  channel 201")) << list.Out;

    ToolResult contour = RunTool({"--folder", folder, "contour", "CBF-FM", "", "HAAT"});
    EXPECT_EQ(contour.Code, 0);
    // The text contour prints one "angle value" line per point in azimuth order, with values cut
    // short where the decimals are zero.
    EXPECT_EQ(contour.Out, "0 10\n90 12.5\n180 13\n270 14\n");

    ToolResult find = RunTool({"--folder", folder, "find", "fm", "CBF-FM"});
    EXPECT_EQ(find.Code, 0);
    EXPECT_NE(find.Out.find("CallSign: 'CBF-FM'"), std::string::npos) << find.Out;

    // Standard output alone: the usage goes there only when asked for, and with exit code 0.
    struct Case {
        std::vector<std::string> Args;
        int Code;
        // When UsageOnOutput is set, the usage is expected on standard output with exit code 0.
        // Cases with code 2 must print nothing on standard output.
        bool UsageOnOutput = false;
    } cases[] = {
        {{"--folder", folder, "find", "fm", "NONE"}, 1},
        {{"--folder", (Dir / "nowhere").string(), "city", "fm", "A"}, 1},
        {{"--folder", folder, "city", "xx", "A"}, 2},
        {{"bogus"}, 2},
        {{"--bogus"}, 2},
        {{"--help"}, 0, true},
        {{"-h"}, 0, true},
        {{"--folder", folder, "--help", "city", "fm", "A"}, 0, true},
    };
    for (const Case& c : cases) {
        ToolResult result = RunTool(c.Args, false);
        EXPECT_EQ(result.Code, c.Code) << c.Args.back();
        if (c.UsageOnOutput) {
            EXPECT_TRUE(result.Out.starts_with("usage: zelbtool [--folder DIR | --central FILE]") &&
                        result.Out.ends_with("zelbtool --help\n"))
                << result.Out;
        } else if (c.Code == 2) {
            EXPECT_EQ(result.Out, "") << c.Args.back();
        }
    }
    // A wrong command line still shows the usage, on standard error.
    const ToolResult wrong = RunTool({"bogus"});
    EXPECT_TRUE(wrong.Out.starts_with("usage: zelbtool")) << wrong.Out;
}

// zelbtool's --format csv, json and geojson, read back by Python's csv and json modules and
// compared with what the library itself answers on the same extract (and with hand-worked
// positions); every JSON document checked against its schema. The suite runs again under
// fr_FR.UTF-8, where the tool takes the French locale too: decimal points must stay ".".
namespace {

// A city holding a comma, quotes, a line feed and an accented letter (0xE9 in the table).
const std::string kAwkwardCity = "\xC3\x89, \"Nord\"\nLac";

// Adds the row CAWK-FM, whose city holds a comma, quotes, a line feed and an accented letter, so
// the formats must quote and escape it.
class ExportFormatTest : public PatternTablesTest {
  protected:
    void SetUp() override {
        PatternTablesTest::SetUp();
        std::vector<Row> rows = kFmRows;
        rows.push_back(Fm("CAWK-FM", "", kAwkwardCity, "QC", 205, "453000.0", "733000.0"));
        WriteTable(Extract / "FMSTATIO.DBF", kFmFields, rows);
    }

    // Packed DDMMSS.s as decimal degrees, worked out here: DD + MM/60 + SS.s/3600 (AM tables:
    // whole seconds).
    static double Degrees(double packed, bool wholeSeconds) {
        // Works on the absolute value and puts the sign back at the end. For -1795900, this gives
        // 179 + 59/60 = 179.98333, returned as -179.98333.
        const double sign = packed < 0 ? -1 : 1;
        packed = std::abs(packed);
        // For 453030.7: degrees = floor(45.30307) = 45, minutes = floor(3030.7/100) = 30, seconds
        // = 30.7, or 30 when only whole seconds count.
        const double degrees = std::floor(packed / 10000);
        const double minutes = std::floor((packed - degrees * 10000) / 100);
        double seconds = packed - degrees * 10000 - minutes * 100;
        if (wholeSeconds)
            seconds = std::trunc(seconds);
        return sign * (degrees + minutes / 60 + seconds / 3600);
    }

    // The library's current row of the service's table, by field: text, and numbers as doubles,
    // the position in decimal degrees east positive (the extract's longitudes are west
    // positive).
    using Expected = std::map<std::string, std::variant<std::string, double>>;
    // Reads the row at the dataset's current position, so callers first position it with a find or
    // while walking a list.
    static Expected ExpectedRow(kv::TDM_ZELB& db, kv::TTxType kind) {
        kv::TClientDataSet& d = db.StationTable(kind);
        Expected row;
        // Each field of the dataset becomes one expected value. A field added to the dataset must
        // also appear in every export format, or the lookups by name fail.
        for (const kv::TFieldDef& f : d.Fields()) {
            if (f.Name == "Latitude")
                row[f.Name] = Degrees(d.GetFloat(f.Name), kind == kv::ttAm);
            else if (f.Name == "Longitude")
                row[f.Name] = -Degrees(d.GetFloat(f.Name), kind == kv::ttAm);
            else if (f.Type == kv::TFieldType::Text)
                row[f.Name] = d.GetText(f.Name);
            else
                row[f.Name] = d.GetFloat(f.Name);
        }
        return row;
    }

    // JsonValues prefixes texts with "s:" and numbers with "n:", while CSV cells are bare. typed
    // selects which form read must take.
    static void ExpectValue(const std::variant<std::string, double>& expected,
                            const std::string& read, bool typed, const std::string& where) {
        if (std::holds_alternative<std::string>(expected)) {
            EXPECT_EQ(read, (typed ? "s:" : "") + std::get<std::string>(expected)) << where;
            return;
        }
        std::string number = read;
        if (typed) {
            ASSERT_TRUE(read.starts_with("n:")) << where << ": " << read;
            number = read.substr(2);
        }
        // Positions go through the coordinate's radians, a few units in the last place off.
        EXPECT_NEAR(kv::StrToFloat(number), std::get<double>(expected),
                    1e-12 * (1 + std::abs(std::get<double>(expected))))
            << where << ": " << read;
    }
};

}  // namespace

TEST_F(ExportFormatTest, StationsInEveryFormatReadBackAsTheLibraryReadsThem) {
    using Q = kv::TStationQuery;
    kv::TGeoCoord centre;
    centre.SetLatDeg(45.5);
    centre.SetLonDeg(-73.5);
    const struct Case {
        std::vector<std::string> Args;
        kv::TTxType Kind;
        Q Query;
        bool Find = false;
    } cases[] = {
        {{"city", "fm", ""}, kv::ttFm, Q::Of(Q::City, "")},
        {{"callsign", "tv", ""}, kv::ttTv, Q::Of(Q::CallSign, "")},
        {{"channel", "am", "94"}, kv::ttAm, Q::Of(Q::Channel, {}, 94)},
        {{"circle", "fm", "45.5", "-73.5", "60"}, kv::ttFm, Q::Of(Q::Circle, {}, 0, 60, centre)},
        {{"find", "fm", "CBF-FM"}, kv::ttFm, {}, true},
        {{"find", "tv", "CBFT"}, kv::ttTv, {}, true},
    };
    kv::TDM_ZELB db;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Args[0] + " " + c.Args[1]);
        std::vector<Expected> expected;
        if (c.Find) {
            kv::TFm fm;
            kv::TTv tv;
            // For a find, the dataset's current row after the find is the single expected station.
            ASSERT_TRUE(c.Kind == kv::ttFm ? db.FmStationFind(c.Args[2], "", fm, false)
                                           : db.TvStationFind(c.Args[2], "", tv, false));
            expected.push_back(ExpectedRow(db, c.Kind));
        } else {
            ASSERT_TRUE(db.ListStations(c.Kind, c.Query));
            kv::TClientDataSet& d = db.StationTable(c.Kind);
            for (bool more = d.First(); more; more = d.Next())
                expected.push_back(ExpectedRow(db, c.Kind));
        }
        const std::vector<kv::TFieldDef> fields = db.StationTable(c.Kind).Fields();

        std::vector<std::string> args = {"--folder", Extract.string(), "--format", "csv"};
        args.insert(args.end(), c.Args.begin(), c.Args.end());
        const ToolResult csv = RunTool(args, false);
        // On failure, the tool is run again with errors included, so the message shows what went
        // wrong.
        ASSERT_EQ(csv.Code, 0) << RunTool(args).Out;
        const auto rows = kvtest::CsvRows(csv.Out);
        // One header row, then exactly one row per listed station.
        ASSERT_EQ(rows.size(), expected.size() + 1) << csv.Out;
        for (size_t f = 0; f < fields.size(); ++f) {
            // The CSV header must name the fields in the dataset's field order, and each cell must
            // hold the value of that field.
            EXPECT_EQ(rows[0][f], fields[f].Name);
            for (size_t r = 0; r < expected.size(); ++r)
                ExpectValue(expected[r].at(fields[f].Name), rows[r + 1].at(f), false,
                            "csv row " + std::to_string(r) + " " + fields[f].Name);
        }

        // args[3] is the value after --format. The same command is reused with the next format.
        args[3] = "json";
        const ToolResult json = RunTool(args, false);
        ASSERT_EQ(json.Code, 0) << json.Out;
        EXPECT_EQ(kvtest::SchemaFailures("zelbtool-stations.schema.json", json.Out), "");
        auto values = kvtest::JsonValues(json.Out);
        EXPECT_EQ(values["/service"], "s:" + c.Args[1]);
        for (size_t r = 0; r < expected.size(); ++r)
            for (const auto& [name, value] : expected[r]) {
                const std::string path = "/stations/" + std::to_string(r) + "/" + name;
                ExpectValue(value, values[path], true, path);
            }
        // No station follows the last expected one.
        EXPECT_FALSE(values.contains("/stations/" + std::to_string(expected.size()) + "/City"));

        args[3] = "geojson";
        const ToolResult geojson = RunTool(args, false);
        ASSERT_EQ(geojson.Code, 0) << geojson.Out;
        EXPECT_EQ(kvtest::SchemaFailures("zelbtool-stations.geojson.schema.json", geojson.Out), "");
        values = kvtest::JsonValues(geojson.Out);
        EXPECT_EQ(values["/type"], "s:FeatureCollection");
        for (size_t r = 0; r < expected.size(); ++r) {
            const std::string feature = "/features/" + std::to_string(r);
            EXPECT_EQ(values[feature + "/geometry/type"], "s:Point");
            // [longitude, latitude], as RFC 7946 orders them.
            ExpectValue(expected[r].at("Longitude"), values[feature + "/geometry/coordinates/0"],
                        true, feature);
            ExpectValue(expected[r].at("Latitude"), values[feature + "/geometry/coordinates/1"],
                        true, feature);
            for (const auto& [name, value] : expected[r])
                ExpectValue(value, values[feature + "/properties/" + name], true, feature + name);
        }
    }
}

// The awkward city whole in every format, and positions worked out by hand: 45° 30' 30" N
// 73° 34' 00" W is 45.508333... and -73.566666...
TEST_F(ExportFormatTest, TextAndPositionsSurviveEveryFormat) {
    const std::string folder = Extract.string();
    // "\xC3\x89" is the UTF-8 prefix the awkward city begins with, so only CAWK-FM is listed.
    const ToolResult csv =
        RunTool({"--folder", folder, "--format", "csv", "city", "fm", "\xC3\x89"}, false);
    const auto rows = kvtest::CsvRows(csv.Out);
    ASSERT_EQ(rows.size(), 2u) << csv.Out;
    // The whole city, including its line feed and quotes, must come back as one CSV cell.
    EXPECT_EQ(rows[1][2], kAwkwardCity);
    const ToolResult json =
        RunTool({"--folder", folder, "--format", "json", "city", "fm", "\xC3\x89"}, false);
    EXPECT_EQ(kvtest::JsonValues(json.Out)["/stations/0/City"], "s:" + kAwkwardCity);

    const ToolResult cbf =
        RunTool({"--folder", folder, "--format", "geojson", "find", "fm", "CBF-FM"}, false);
    auto values = kvtest::JsonValues(cbf.Out);
    // The position is worked by hand rather than taken from the library. It must still read
    // 45.508333 and -73.566666.
    EXPECT_NEAR(kv::StrToFloat(values["/features/0/geometry/coordinates/1"].substr(2)),
                45 + 30 / 60.0 + 30 / 3600.0, 1e-9);
    EXPECT_NEAR(kv::StrToFloat(values["/features/0/geometry/coordinates/0"].substr(2)),
                -(73 + 34 / 60.0), 1e-9);
    // Numbers are written as their shortest form: 88.1, not 88.100.
    EXPECT_EQ(values["/features/0/properties/Frequency_MHz"], "n:88.1");
    EXPECT_EQ(values["/features/0/properties/HorAvgErp_W"], "n:1000.5");
}

TEST_F(ExportFormatTest, ContoursAndPatternsInEveryFormatMatchTheTextOutput) {
    const std::string folder = Extract.string();
    const struct Case {
        std::vector<std::string> Args;
        const char* Schema;
    } cases[] = {
        {{"contour", "CBF-FM", "", "HAAT"}, "zelbtool-contour.schema.json"},
        {{"contour", "CBF-FM", "", "GRDA"}, "zelbtool-contour.schema.json"},
        {{"pattern", "1"}, "zelbtool-pattern.schema.json"},
        {{"pattern", "5"}, "zelbtool-pattern.schema.json"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Args[0] + " " + c.Args.back());
        std::vector<std::string> args = {"--folder", folder};
        args.insert(args.end(), c.Args.begin(), c.Args.end());
        const ToolResult text = RunTool(args, false);
        ASSERT_EQ(text.Code, 0) << text.Out;
        std::vector<std::pair<double, double>> points;
        // The text output is read as pairs of angle and value until the stream runs out.
        std::istringstream lines(text.Out);
        for (std::string angle, value; lines >> angle >> value;)
            points.emplace_back(kv::StrToFloat(angle), kv::StrToFloat(value));
        ASSERT_FALSE(points.empty());

        // Inserts the format after "--folder DIR", so args[3] is the format value.
        args.insert(args.begin() + 2, {"--format", "csv"});
        const auto rows = kvtest::CsvRows(RunTool(args, false).Out);
        ASSERT_EQ(rows.size(), points.size() + 1);
        EXPECT_EQ(rows[0], (std::vector<std::string>{"angle", "value"}));
        args[3] = "json";
        const ToolResult json = RunTool(args, false);
        EXPECT_EQ(kvtest::SchemaFailures(c.Schema, json.Out), "");
        auto values = kvtest::JsonValues(json.Out);
        for (size_t i = 0; i < points.size(); ++i) {
            // The text shows 6 significant digits; CSV and JSON every digit.
            const std::string at = "/points/" + std::to_string(i) + "/";
            EXPECT_NEAR(kv::StrToFloat(rows[i + 1][0]), points[i].first, 1e-4);
            EXPECT_NEAR(kv::StrToFloat(rows[i + 1][1]), points[i].second, 1e-4);
            // JSON and CSV must carry exactly the same digits, so they are compared with
            // EXPECT_EQ, not within a tolerance.
            EXPECT_EQ(kv::StrToFloat(values[at + "angle"].substr(2)),
                      kv::StrToFloat(rows[i + 1][0]));
            EXPECT_EQ(kv::StrToFloat(values[at + "value"].substr(2)),
                      kv::StrToFloat(rows[i + 1][1]));
        }
        // A pattern document names its key, while a contour document names its contour type and
        // station.
        if (c.Args[0] == "pattern") {
            EXPECT_EQ(values["/key"], "n:" + c.Args[1]);
        } else {
            EXPECT_EQ(values["/contour"], "s:" + c.Args[3]);
            EXPECT_EQ(values["/callsign"], "s:CBF-FM");
        }
    }
}

// The contour on the map: four radials round the station are a closed counterclockwise ring; the
// ends due north and due south lie on the station's meridian at the distance's arc; one radial
// is a Point.
TEST_F(ExportFormatTest, AContourIsAPolygonRoundItsStation) {
    const std::string folder = Extract.string();
    const ToolResult haat = RunTool(
        {"--folder", folder, "--format", "geojson", "contour", "CBF-FM", "", "HAAT"}, false);
    ASSERT_EQ(haat.Code, 0) << haat.Out;
    EXPECT_EQ(kvtest::SchemaFailures("zelbtool-contour.geojson.schema.json", haat.Out), "");
    auto values = kvtest::JsonValues(haat.Out);
    EXPECT_EQ(values["/geometry/type"], "s:Polygon");
    std::vector<std::pair<double, double>> ring;  // longitude, latitude
    for (int i = 0; values.contains("/geometry/coordinates/0/" + std::to_string(i) + "/0"); ++i) {
        const std::string at = "/geometry/coordinates/0/" + std::to_string(i) + "/";
        ring.emplace_back(kv::StrToFloat(values[at + "0"].substr(2)),
                          kv::StrToFloat(values[at + "1"].substr(2)));
    }
    ASSERT_EQ(ring.size(), 5u);
    EXPECT_EQ(ring.front(), ring.back());
    // The shoelace sum over the closed ring: a positive result means counterclockwise with
    // longitude as x and latitude as y.
    double area = 0;
    for (size_t i = 0; i + 1 < ring.size(); ++i)
        area += ring[i].first * ring[i + 1].second - ring[i + 1].first * ring[i].second;
    EXPECT_GT(area, 0) << "the ring runs clockwise";
    const double lat = 45 + 30 / 60.0 + 30 / 3600.0, lon = -(73 + 34 / 60.0);
    // Converts kilometres along a great circle into degrees on a sphere of the library's earth
    // radius.
    const double degreesPerKm = 180 / kv::Pi / kv::EarthRadius_km;
    bool north = false, south = false;
    for (const auto& [x, y] : ring) {
        // Only points on the station's own meridian can be the due-north and due-south ends.
        if (std::abs(x - lon) > 1e-9)
            continue;
        // Azimuth 0 has value 10 and azimuth 180 has value 13, so the north end is 10 km and the
        // south end 13 km from the station.
        north |= std::abs(y - (lat + 10 * degreesPerKm)) < 1e-9;  // 0°: 10 km
        south |= std::abs(y - (lat - 13 * degreesPerKm)) < 1e-9;  // 180°: 13 km
    }
    EXPECT_TRUE(north && south) << haat.Out;

    const ToolResult grda = RunTool(
        {"--folder", folder, "--format", "geojson", "contour", "CBF-FM", "", "GRDA"}, false);
    EXPECT_EQ(kvtest::SchemaFailures("zelbtool-contour.geojson.schema.json", grda.Out), "");
    // The GRDA contour has a single radial, so it is written as a Point.
    EXPECT_EQ(kvtest::JsonValues(grda.Out)["/geometry/type"], "s:Point");
}

TEST(ContourGeometryTest, APolygonOnlyWhenTheRadialsGoRoundTheStation) {
    const struct Case {
        std::vector<double> Azimuths;
        bool Closed;
    } cases[] = {
        {{0, 90, 180, 270}, true},
        {{0, 179, 358}, true},
        {{10, 130, 250, 370}, true},
        {{0, 90}, false},
        {{0, 180, 270}, false},
        {{0, 90, 170}, false},
        {{5}, false},
        {{-90, 0, 90}, false},
        {{-120, 0, 120}, true},
    };
    for (const Case& c : cases) {
        kv::TPattern contour;
        // Every radial gets the same distance, so only the azimuths decide the outcome.
        for (double azimuth : c.Azimuths) contour.Add(azimuth, 10);
        EXPECT_EQ(kv::ContourGeometryIsClosed(contour), c.Closed) << c.Azimuths.size();
    }
}

// A format a command cannot write is a wrong command line: exit code 2, the formats that fit
// named on standard error, nothing on standard output.
TEST_F(ExportFormatTest, AFormatThatDoesNotFitIsAUsageError) {
    const std::string folder = Extract.string();
    const struct Case {
        std::vector<std::string> Args;
        std::string Message;
    } cases[] = {
        {{"--format", "geojson", "pattern", "1"},
         "zelbtool: --format geojson does not fit pattern; use text, csv or json\n"},
        {{"--format", "xml", "city", "fm", "A"},
         "zelbtool: --format xml does not fit city; use text, csv, json or geojson\n"},
        {{"--format", "kml", "contour", "CBF-FM", "", "HAAT"},
         "zelbtool: --format kml does not fit contour; use text, csv, json or geojson\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"--folder", folder};
        args.insert(args.end(), c.Args.begin(), c.Args.end());
        // Nothing may reach standard output for a format that does not fit the command.
        EXPECT_EQ(RunTool(args, false).Out, "");
        const ToolResult both = RunTool(args);
        EXPECT_EQ(both.Code, 2);
        // The full standard error text names the format, the command and the formats that do fit.
        EXPECT_EQ(both.Out, c.Message);
    }
    // The default is today's text, byte for byte the same as --format text.
    EXPECT_EQ(RunTool({"--folder", folder, "city", "fm", "montr"}).Out,
              RunTool({"--folder", folder, "--format", "text", "city", "fm", "montr"}).Out);
}
