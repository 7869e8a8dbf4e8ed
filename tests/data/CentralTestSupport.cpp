/*
 * These are the shared pieces of the central-reader suites. A mkdtemp folder is removed with its
 * contents on destruction, a SQLite sample database is written from kSeed, and Rows turns any
 * dataset into comparable text lines. MakeCases builds named cases; each drives a TDM_KORVA
 * through one group of list, find, contour, pattern, code-list or hot-list calls and returns the
 * text rows it read. Every injection text is then added as its own case, named by the text, that
 * feeds the text into many parameters. Cases builds this vector once and hands out the same one
 * after that. StartWithFrenchKorva returns a reason string instead of throwing when the local
 * PostgreSQL server cannot be started or reached.
 */
#include "CentralTestSupport.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "common/Cp1252.h"
#include "common/Numbers.h"
#include "data/Todbccentral.h"
#include "data/Tsqlitecentral.h"
#include "model/Tgeocoord.h"
#include "tools/Tsamplecentral.h"

namespace centraltest {

TTempFolder::TTempFolder() {
    const char* tmp = std::getenv("TMPDIR");
    // TMPDIR is used only when it is set and not empty. mkdtemp replaces the six X's in place,
    // which is why pattern.data() must be writable.
    std::string pattern = std::string(tmp != nullptr && *tmp ? tmp : "/tmp") + "/central.XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TTempFolder::~TTempFolder() {
    // The error_code overload keeps the destructor from throwing when removal fails.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

void WriteSqliteSample(const std::string& file) {
    kv::TSqliteCentral connection(file, false);
    connection.Open("", "");
    kv::TSampleCentral(kSeed, {}).Write(connection,
                                        kv::TCentralDialect(kv::TCentralServer::SQLite, ""));
}

// Rows reads each row by index through DisplayText, so the dataset's cursor is left where it was.
// Two fields CallSign and BannerCode give lines like "CallSign=...|BannerCode=..." with no
// separator before the first field.
std::vector<std::string> Rows(const kv::TClientDataSet& dataSet) {
    std::vector<std::string> rows;
    for (int r = 0; r < dataSet.RecordCount(); ++r) {
        std::string row;
        for (size_t f = 0; f < dataSet.Fields().size(); ++f)
            row += (f ? "|" : "") + dataSet.Fields()[f].Name + "=" +
                   dataSet.DisplayText(r, static_cast<int>(f));
        rows.push_back(row);
    }
    return rows;
}

const std::vector<std::string>& InjectionTexts() {
    // The texts cover a closing quote followed by an always-true test, a comment marker, a second
    // statement, the LIKE wildcards % and _, a wildcard after '!', and double-quoted text.
    static const std::vector<std::string> texts{
        "OP' OR '1'='1",   "' OR 1=1 --", "x'; DROP TABLE station; --", "%", "_", "!%",
        "X\" OR \"A\"=\"A"};
    return texts;
}

namespace {

using Rows_t = std::vector<std::string>;

kv::TGeoCoord Degrees(double lat, double lon) {
    kv::TGeoCoord c;
    // 0.017453292519943295 is pi / 180, which turns degrees into radians.
    c.SetLatRad(lat * 0.017453292519943295);
    c.SetLonRad(lon * 0.017453292519943295);
    return c;
}

// The call sign and banner of the n-th station of a kind in call-sign order.
std::pair<std::string, std::string> NthStation(kv::TDM_KORVA& db, kv::TTxType kind, int n) {
    kv::TClientDataSet& d = kind == kv::ttFm   ? db.ClientDataSetFm
                            : kind == kv::ttTv ? db.ClientDataSetTv
                                               : db.ClientDataSetAm;
    // Listing every station by call sign fixes the order before the move. MoveTo is zero-based, so
    // n = 5 lands on the sixth station.
    if (kind == kv::ttFm)
        db.FmStationListAllCallSign();
    else if (kind == kv::ttTv)
        db.TvStationListAllCallSign();
    else
        db.AmStationListAllCallSign();
    d.MoveTo(n);
    return {d.GetText("CallSign"), d.GetText("BannerCode")};
}

Rows_t PatternRows(const kv::TAntennaPattern& p) {
    // One summary line per pattern: enum values as integers, the date as a whole number through
    // %.0f, and Size() for the point count.
    Rows_t rows{kv::FormatC("type=%d theo=%d orientation=%d key=%d date=%.0f size=%d",
                            static_cast<int>(p.GetType()), static_cast<int>(p.GetTheoType()),
                            static_cast<int>(p.GetOrientation()), p.GetKey(), p.GetDate(),
                            p.Size())};
    return rows;
}

Rows_t Codes(const std::vector<std::string>& codes, const std::vector<std::string>& english,
             const std::vector<std::string>& french) {
    Rows_t rows;
    for (size_t i = 0; i < codes.size(); ++i)
        rows.push_back(codes[i] + "|" + (i < english.size() ? english[i] : "?") + "|" +
                       (i < french.size() ? french[i] : "?"));
    return rows;
}

std::vector<TCase> MakeCases() {
    using kv::TDM_KORVA;
    std::vector<TCase> cases{
        {"FmFind",
         [](TDM_KORVA& db) {
             const auto [call, banner] = NthStation(db, kv::ttFm, 5);
             kv::TFm fm;
             // The call sign is lower-cased and given a blank on each side. The case expects
             // FmStationFind to still find the station.
             std::string typed(1, ' ');
             typed += kv::LowerCase(call);
             typed += ' ';
             EXPECT_TRUE(db.FmStationFind(typed, banner, fm, true));
             Rows_t rows = Rows(db.ClientDataSetFm);
             // The found station's own call sign and pattern count are added, so the case compares
             // the filled TFm as well as the dataset.
             rows.push_back(fm.GetCallSign() + " " + std::to_string(fm.GetAntPatCount()));
             return rows;
         }},
        {"TvFind",
         [](TDM_KORVA& db) {
             const auto [call, banner] = NthStation(db, kv::ttTv, 3);
             kv::TTv tv;
             EXPECT_TRUE(db.TvStationFind(call, banner, tv, true));
             return Rows(db.ClientDataSetTv);
         }},
        {"AmFind",
         [](TDM_KORVA& db) {
             const auto [call, banner] = NthStation(db, kv::ttAm, 2);
             kv::TAm am;
             EXPECT_TRUE(db.AmStationFind(call, banner, am));
             return Rows(db.ClientDataSetAm);
         }},
        {"FmCityPrefix",
         [](TDM_KORVA& db) {
             db.FmStationListCity("montr");
             return Rows(db.ClientDataSetFm);
         }},
        {"FmCityWithoutAccents",
         [](TDM_KORVA& db) {
             db.FmStationListCity("MONTREAL");
             return Rows(db.ClientDataSetFm);
         }},
        {"FmCityCapitalAccent",
         [](TDM_KORVA& db) {
             db.FmStationListCity("sept-i");
             return Rows(db.ClientDataSetFm);
         }},
        {"TvCity",
         [](TDM_KORVA& db) {
             db.TvStationListCity("qu");
             return Rows(db.ClientDataSetTv);
         }},
        {"AmCity",
         [](TDM_KORVA& db) {
             db.AmStationListCity("s");
             return Rows(db.ClientDataSetAm);
         }},
        {"FmAllCity",
         [](TDM_KORVA& db) {
             db.FmStationListAllCity();
             return Rows(db.ClientDataSetFm);
         }},
        {"TvAllCity",
         [](TDM_KORVA& db) {
             db.TvStationListAllCity();
             return Rows(db.ClientDataSetTv);
         }},
        {"AmAllCity",
         [](TDM_KORVA& db) {
             db.AmStationListAllCity();
             return Rows(db.ClientDataSetAm);
         }},
        {"FmCallSign",
         [](TDM_KORVA& db) {
             db.FmStationListCallSign("cb");
             return Rows(db.ClientDataSetFm);
         }},
        {"TvCallSign",
         [](TDM_KORVA& db) {
             db.TvStationListCallSign("C");
             return Rows(db.ClientDataSetTv);
         }},
        {"AmCallSign",
         [](TDM_KORVA& db) {
             db.AmStationListCallSign("c");
             return Rows(db.ClientDataSetAm);
         }},
        {"FmAllCallSign",
         [](TDM_KORVA& db) {
             db.FmStationListAllCallSign();
             return Rows(db.ClientDataSetFm);
         }},
        {"TvAllCallSign",
         [](TDM_KORVA& db) {
             db.TvStationListAllCallSign();
             return Rows(db.ClientDataSetTv);
         }},
        {"AmAllCallSign",
         [](TDM_KORVA& db) {
             db.AmStationListAllCallSign();
             return Rows(db.ClientDataSetAm);
         }},
        {"FmChannel",
         [](TDM_KORVA& db) {
             db.FmStationListChannels(229);
             return Rows(db.ClientDataSetFm);
         }},
        {"TvChannel",
         [](TDM_KORVA& db) {
             db.TvStationListChannels(10);
             return Rows(db.ClientDataSetTv);
         }},
        {"AmChannel",
         [](TDM_KORVA& db) {
             db.AmStationListChannels(100);
             return Rows(db.ClientDataSetAm);
         }},
        {"FmAllChannels",
         [](TDM_KORVA& db) {
             db.FmStationListAllChannels();
             return Rows(db.ClientDataSetFm);
         }},
        {"TvAllChannels",
         [](TDM_KORVA& db) {
             db.TvStationListAllChannels();
             return Rows(db.ClientDataSetTv);
         }},
        {"AmAllChannels",
         [](TDM_KORVA& db) {
             db.AmStationListAllChannels();
             return Rows(db.ClientDataSetAm);
         }},
        {"FmCircle",
         [](TDM_KORVA& db) {
             db.FmStationListCircle(60, Degrees(45.5, -73.6));
             return Rows(db.ClientDataSetFm);
         }},
        {"TvCircle",
         [](TDM_KORVA& db) {
             db.TvStationListCircle(250.5, Degrees(46.8, -71.2));
             return Rows(db.ClientDataSetTv);
         }},
        {"AmCircle",
         [](TDM_KORVA& db) {
             db.AmStationListCircle(800, Degrees(47, -70));
             return Rows(db.ClientDataSetAm);
         }},
        {"CircleAcross180",
         [](TDM_KORVA& db) {
             // A circle of radius 80 centred at longitude 179.8 reaches past the 180 meridian.
             db.FmStationListCircle(80, Degrees(50, 179.8));
             return Rows(db.ClientDataSetFm);
         }},
        {"Contours",
         [](TDM_KORVA& db) {
             const auto [call, banner] = NthStation(db, kv::ttFm, 7);
             Rows_t rows;
             kv::TPattern p;
             db.HAAT(call, banner, p);
             for (auto& r : Rows(db.ClientDataSetContour)) rows.push_back("HAAT " + r);
             // The HAAT and 3000 contours are copied out as full rows. The 500 and grade A
             // contours are checked only by list count, and grade B only by the pattern size.
             db.Contour3000(call, banner, p);
             for (auto& r : Rows(db.ClientDataSetContour)) rows.push_back("3000 " + r);
             db.Contour500(call, banner, p);
             rows.push_back("500 count " + std::to_string(db.ContourListRecordCount()));
             const auto [tvCall, tvBanner] = NthStation(db, kv::ttTv, 1);
             db.ContourGradeA(tvCall, tvBanner, p);
             rows.push_back("GRDA count " + std::to_string(db.ContourListRecordCount()));
             db.ContourGradeB(tvCall, tvBanner, p);
             rows.push_back("GRDB count " + std::to_string(p.Size()));
             return rows;
         }},
        {"Patterns",
         [](TDM_KORVA& db) {
             Rows_t rows;
             db.FmStationListAllCallSign();
             std::vector<std::pair<std::string, std::string>> stations;
             // The call-sign and banner pairs are copied out first, so the pattern calls below
             // work from a fixed list whatever they do to ClientDataSetFm's cursor.
             for (bool more = db.FmStationFirst(); more; more = db.FmStationNext())
                 stations.emplace_back(db.ClientDataSetFm.GetText("CallSign"),
                                       db.ClientDataSetFm.GetText("BannerCode"));
             for (const auto& [call, banner] : stations) {
                 // A station for which AntPatternKeyList returns false adds no rows.
                 if (!db.AntPatternKeyList(call, banner))
                     continue;
                 for (const auto& r : Rows(db.ClientDataSetPatternList)) rows.push_back(r);
                 std::string name;
                 int key = 0;
                 std::vector<int> keys;
                 // The keys are gathered before any AntPattern call, so reading a pattern cannot
                 // disturb the key walk.
                 for (bool more = db.AntPatternKeyFirst(name, key); more;
                      more = db.AntPatternKeyNext(name, key))
                     keys.push_back(key);
                 for (int k : keys) {
                     kv::TAntennaPattern p;
                     db.AntPattern(k, p);
                     for (auto& r : PatternRows(p)) rows.push_back(r);
                     for (auto& r : Rows(db.ClientDataSetPatternDesc)) rows.push_back(r);
                 }
             }
             return rows;
         }},
        {"PatternPoints",
         [](TDM_KORVA& db) {
             kv::TAntennaPattern p;
             db.AntPatternData(14, p);
             return Rows(db.ClientDataSetPatternData);
         }},
        {"PatternListByCallSign",
         [](TDM_KORVA& db) {
             Rows_t rows;
             db.PatternListByCallSign(kv::ttFm, "c");
             rows = Rows(db.ClientDataSetPatternListByCallSign);
             db.PatternListByCallSign(kv::ttAm, "CB");
             for (auto& r : Rows(db.ClientDataSetPatternListByCallSign)) rows.push_back("AM " + r);
             return rows;
         }},
        {"CodeLists",
         [](TDM_KORVA& db) {
             Rows_t rows;
             std::vector<std::string> c, e, f;
             // The comma operator runs the three calls left to right: codes, then English, then
             // French descriptions.
             db.GetFmBannerCodeList(c), db.GetFmBannerDescList(e, kv::lgEnglish),
                 db.GetFmBannerDescList(f, kv::lgFrench);
             for (auto& r : Codes(c, e, f)) rows.push_back("FmBanner " + r);
             db.GetAmBannerCodeList(c), db.GetAmBannerDescList(e, kv::lgEnglish),
                 db.GetAmBannerDescList(f, kv::lgFrench);
             for (auto& r : Codes(c, e, f)) rows.push_back("AmBanner " + r);
             db.GetTvClassCodeList(c), db.GetTvClassDescList(e, kv::lgEnglish),
                 db.GetTvClassDescList(f, kv::lgFrench);
             for (auto& r : Codes(c, e, f)) rows.push_back("TvClass " + r);
             db.GetFmNetworkCodeList(c), db.GetFmNetworkDescList(e, kv::lgEnglish),
                 db.GetFmNetworkDescList(f, kv::lgFrench);
             for (auto& r : Codes(c, e, f)) rows.push_back("FmNetwork " + r);
             db.GetCountryCodeList(c), db.GetCountryDescList(e, kv::lgEnglish),
                 db.GetCountryDescList(f, kv::lgFrench);
             for (auto& r : Codes(c, e, f)) rows.push_back("Country " + r);
             // The code list is asked with "ca" and the descriptions with "CA", so both spellings
             // of the country take part. "nothing" below is a code that matches no row.
             db.GetProvinceCodeList(c, "ca"), db.GetProvinceDescList(e, "CA", kv::lgEnglish),
                 db.GetProvinceDescList(f, "CA", kv::lgFrench);
             for (auto& r : Codes(c, e, f)) rows.push_back("Province " + r);
             rows.push_back("desc " + db.GetAmClassDesc("b", kv::lgFrench) + "|" +
                            db.GetProvinceDesc("qc", "CA", kv::lgFrench) + "|" +
                            db.GetTvNetworkDesc("nothing"));
             return rows;
         }},
        {"HotLists",
         [](TDM_KORVA& db) {
             Rows_t rows;
             for (kv::TTxType kind : {kv::ttFm, kv::ttTv, kv::ttAm}) {
                 db.BuildHotList(kind);
                 const kv::TCCHotList& list = kind == kv::ttFm   ? db.FmHotList
                                              : kind == kv::ttTv ? db.TvHotList
                                                                 : db.AmHotList;
                 // IsHotListBuilt's bool becomes "0" or "1" through to_string.
                 rows.push_back(std::to_string(list.Count()) + " " +
                                std::to_string(db.IsHotListBuilt(kind)));
             }
             return rows;
         }},
    };
    // Every parameter with every injection text: nothing found, nothing changed.
    for (const std::string& text : InjectionTexts()) {
        cases.push_back(
            {text, [text](TDM_KORVA& db) {
                 Rows_t rows;
                 kv::TFm fm;
                 kv::TTv tv;
                 kv::TAm am;
                 kv::TPattern p;
                 // Each call's result becomes a "0"/"1" row, or a count for the code list, or the
                 // raw description for the country. A backend that let the text change a query's
                 // meaning would give rows different from the others.
                 rows.push_back(std::to_string(db.FmStationFind(text, "OP", fm, false)));
                 rows.push_back(std::to_string(db.FmStationFind("CBAA-FM", text, fm, false)));
                 rows.push_back(std::to_string(db.TvStationFind(text, text, tv, false)));
                 rows.push_back(std::to_string(db.AmStationFind(text, "O", am)));
                 rows.push_back(std::to_string(db.FmStationListCity(text)));
                 rows.push_back(std::to_string(db.TvStationListCallSign(text)));
                 rows.push_back(std::to_string(db.HAAT(text, "OP", p)));
                 rows.push_back(std::to_string(db.ReadContour("CBAA-FM", "OP", text, p)));
                 rows.push_back(std::to_string(db.AntPatternKeyList(text, text)));
                 rows.push_back(std::to_string(db.PatternListByCallSign(kv::ttFm, text)));
                 std::vector<std::string> codes;
                 db.GetProvinceCodeList(codes, text);
                 rows.push_back(std::to_string(codes.size()));
                 rows.push_back(db.GetCountryDesc(text));
                 return rows;
             }});
    }
    return cases;
}

}  // namespace

const std::vector<TCase>& Cases() {
    // A function-local static is built once, on the first call, even with several threads. Every
    // later call returns the same vector.
    static const std::vector<TCase> cases = MakeCases();
    return cases;
}

std::string StartWithFrenchKorva(kv::TLocalPostgres& server) {
    // Start returns an empty string on success and a reason otherwise.
    const std::string why = server.Start();
    if (!why.empty())
        return "PostgreSQL could not be started here: " + why;
    // The admin connection goes to the "postgres" database as "owner", because "korva" does not
    // exist yet.
    kv::TOdbcCentral admin(server.Connection("postgres", "owner"));
    try {
        admin.Open("", "");
    } catch (const kv::Exception& e) {
        return std::string("the PostgreSQL ODBC driver cannot reach the server started here: ") +
               e.what();
    }
    // City lists must still sort as SQLite's under the French collation.
    admin.Execute(
        "CREATE DATABASE korva ENCODING 'UTF8' LC_COLLATE 'fr_FR.UTF-8'"
        " LC_CTYPE 'fr_FR.UTF-8' TEMPLATE template0");
    // An empty string tells the caller that the server and database are ready.
    return std::string();
}

}  // namespace centraltest
