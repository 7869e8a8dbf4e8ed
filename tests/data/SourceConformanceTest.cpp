// Both station readers over the same stations: a sample extract (with the production indexes of
// tools/listmdx.dat) read by the extract reader, and the central database made from it by
// extractcentral read by the central reader, on SQLite and on a PostgreSQL server where one can
// be started. One table of cases runs through both in both languages; what the two readers do
// differently on purpose is written once, in the block of known differences below, and every
// case compares what must still agree.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "CentralTestSupport.h"
#include "common/Cp1252.h"
#include "common/Exceptions.h"
#include "common/Getnextrecord.h"
#include "common/Numbers.h"
#include "common/Removeaccents.h"
#include "data/Tdm_korva.h"
#include "data/Tdm_zelb.h"
#include "data/Todbccentral.h"
#include "data/Tstationsource.h"
#include "model/Gcdist.h"
#include "model/Geobox.h"
#include "model/Ingeobox.h"
#include "tools/Textractcentral.h"
#include "tools/Tlocalpostgres.h"
#include "tools/Tsampleextract.h"
#include "xbase/Tdbffile.h"
#include "xbase/Txbcontext.h"
#include "xbase/Txbfield.h"
#include "xbase/Txbtable.h"
#include "xbase/Txbtaginfo.h"

namespace fs = std::filesystem;
using kv::TTxType;

namespace {

constexpr TTxType kKinds[] = {kv::ttFm, kv::ttTv, kv::ttAm};
const char* KindName(TTxType kind) {
    return kind == kv::ttFm ? "FM" : kind == kv::ttTv ? "TV" : "AM";
}

// One station record as the cases compare it.
struct TRecord {
    std::string Key;  // call sign|banner
    std::map<std::string, std::string> Texts;
    std::map<std::string, double> Numbers;
    double Lat = 0, Lon = 0;  // radians
    std::vector<std::string> Patterns;
};

std::string PatternText(const kv::TAntennaPattern& p) {
    std::string text = kv::FormatC(
        "key=%d type=%d theo=%d orientation=%d unit=%d date=%.0f size=%d", p.GetKey(),
        static_cast<int>(p.GetType()), static_cast<int>(p.GetTheoType()),
        static_cast<int>(p.GetOrientation()), static_cast<int>(p.GetUnit()), p.GetDate(), p.Size());
    for (int i = 0; i < p.Size(); ++i)
        text += kv::FormatC(" %g:%g", p.GetPoint(i)->GetAngle(), p.GetPoint(i)->GetValue());
    return text;
}

void Common(TRecord& r, const kv::TTx& tx) {
    r.Texts["Name"] = tx.GetName();
    r.Texts["ProvinceCode"] = tx.GetProvinceCode();
    r.Texts["CountryCode"] = tx.GetCountryCode();
    r.Numbers["Frequency_MHz"] = tx.GetFrequency_MHz();
    r.Lat = tx.GetCoord().GetLatRad();
    r.Lon = tx.GetCoord().GetLonRad();
}

void Station(TRecord& r, kv::TStation& s) {
    Common(r, s);
    r.Key = s.GetCallSign() + "|" + s.GetBannerCode();
    r.Texts["CallSign"] = s.GetCallSign();
    r.Texts["BannerCode"] = s.GetBannerCode();
    r.Texts["ClassCode"] = s.GetClassCode();
    r.Texts["NetworkCode"] = s.GetNetworkCode();
    r.Texts["LimitsCode"] = s.GetLimitsCode();
    r.Numbers["Channel"] = s.GetChannel();
    r.Numbers["AntMode"] = static_cast<int>(s.GetAntMode());
    r.Numbers["GroundLevel"] = s.GetGroundLevel_mAmsl();
    r.Numbers["RadCenter"] = s.GetRadCenter_mAmsl();
    r.Numbers["BeamTilt"] = s.GetBeamTilt_deg();
    r.Numbers["EHaat"] = s.GetEHaat_mAgl();
    r.Numbers["OverallHeight"] = s.GetOverallHeight_mAgl();
    for (int i = 0; i < s.GetHorAntPatCount(); ++i)
        r.Patterns.push_back("H " + PatternText(*s.GetHorAntPat(i)));
    for (int i = 0; i < s.GetVerAntPatCount(); ++i)
        r.Patterns.push_back("V " + PatternText(*s.GetVerAntPat(i)));
    r.Patterns.push_back(kv::FormatC("defaults %d %d", s.GetHorAntPatList().GetDefaultIndex(),
                                     s.GetVerAntPatList().GetDefaultIndex()));
}

TRecord Snapshot(kv::TFm& fm) {
    TRecord r;
    Station(r, fm);
    r.Numbers["HorAvgErp"] = fm.GetHorAvgErp_W();
    r.Numbers["HorPeakErp"] = fm.GetHorPeakErp_W();
    r.Numbers["VerAvgErp"] = fm.GetVerAvgErp_W();
    r.Numbers["VerPeakErp"] = fm.GetVerPeakErp_W();
    return r;
}

TRecord Snapshot(kv::TTv& tv) {
    TRecord r;
    Station(r, tv);
    r.Numbers["AuralAvgErp"] = tv.GetAuralAvgErp_W();
    r.Numbers["AuralPeakErp"] = tv.GetAuralPeakErp_W();
    r.Numbers["VisualAvgErp"] = tv.GetVisualAvgErp_W();
    r.Numbers["VisualPeakErp"] = tv.GetVisualPeakErp_W();
    r.Texts["OffsetPrec"] = tv.GetOffsetPrec();
    r.Numbers["OffsetPrecInd"] = tv.GetOffsetPrecInd();
    r.Numbers["Zone"] = static_cast<int>(tv.GetZone());
    r.Numbers["ModulationType"] = static_cast<int>(tv.GetModulationType());
    return r;
}

TRecord Snapshot(kv::TAm& am) {
    TRecord r;
    Common(r, am);
    r.Key = am.GetCallSign() + "|" + am.GetBannerCode();
    r.Texts["CallSign"] = am.GetCallSign();
    r.Texts["BannerCode"] = am.GetBannerCode();
    r.Texts["ClassCode"] = am.GetClassCode();
    r.Texts["NetworkCode"] = am.GetNetworkCode();
    r.Texts["StatusCodeDay"] = am.GetStatusCodeDay();
    r.Texts["StatusCodeNight"] = am.GetStatusCodeNight();
    return r;
}

// =================================================================================================
// Known differences: what the two readers do differently on purpose. Every case below compares
// through these and nothing else may differ.
//
// 1. Positions. The central rows keep whole seconds of arc, the extract tenths: extractcentral
//    rounds to the nearest second, so FM and TV positions agree within half a second. The
//    extract reader truncates AM positions to the whole second (toward zero) where the central
//    position is the rounded one: AM positions agree within one second.
constexpr double kSecond = 3.14159265358979323846 / 180 / 3600;
double PositionTolerance(TTxType kind) {
    return (kind == kv::ttAm ? 1.0 : 0.5) * kSecond + 1e-12;
}
// 2. LimitsCode. The extract holds the code as written (USA, MEX, blank); the central reader
//    composes it from the indicators and the limitation code extractcentral wrote for it.
std::string CentralLimitsCode(TTxType kind, const std::string& extractCode) {
    const kv::TCentralLimitation l = kv::TExtractCentral::LimitationOf(extractCode);
    const std::string code = std::to_string(l.Code.value_or(0));
    if (kind == kv::ttTv)
        return "L" + code;
    return std::string(l.ToUsa ? "*" : " ") + (l.OverParams ? "O" : " ") + " " + code;
}
// 3. Circle. The extract lists the latitude-longitude box around the circle, the central reader
//    the circle itself: central rows are a subset of the extract's, and every row only the
//    extract lists lies inside the box but outside the circle. A station within a second of arc
//    of the box's edge, or within kCircleMargin of the circle, may fall either way through the
//    rounding of item 1.
constexpr double kCircleMargin = 0.05;  // km: more than one second of arc anywhere
// 4. City prefix. The extract compares the upper-cased city byte for byte; the central reader
//    folds the accents of capitals on both sides: the extract's rows are a subset of the
//    central's, and a row only the central lists matches the prefix only once accents are
//    folded.
std::string Folded(const std::string& text) {
    std::string t = kv::UpperCase(kv::Trim(text));
    kv::RemoveUpperCaseAccents(t);
    return t;
}
// 5. Order. TV and AM call-sign lists and every circle list come in no given order centrally:
//    they are compared as sets. The other lists are compared as sets too (rows of equal sort
//    keys may come in any order), and each reader's own order is checked on its sort key.
// 6. Several matching records. The extract's find converts the last matching record, the
//    central one the first; the central key is unique, so extractcentral keeps the first record
//    of a station and leaves out later ones with a warning (case FindWithSeveralRecords).
// 7. Hot lists. The extract's come from the station tables as stored (blank-padded, every
//    record), the central ones from station joined to ct_city (trimmed): the entries agree once
//    trimmed, as multisets.
// 8. Patterns by call sign. The central reader lists only patterns with points and gives the
//    type as stored ("THEO", "PRECISE"); the extract reader lists every pattern and writes the
//    type in lower case with a capital ("Theoretical", "Precise").
std::string CentralPatternType(const std::string& extractType) {
    const std::string upper = kv::UpperCase(kv::Trim(extractType));
    return upper == "THEORETICAL" ? "THEO" : upper;
}
// 9. Pattern points alone (AntPatternData). The extract reader gives the pattern the key of the
//    points it read; the central reader leaves the pattern's key as it was (a whole pattern,
//    AntPattern, reads the description first and has its key in both).
std::string WithoutKey(const std::string& pattern) {
    const size_t at = pattern.find("key="), end = pattern.find(' ', at);
    return at == std::string::npos ? pattern : pattern.substr(0, at) + pattern.substr(end + 1);
}
// =================================================================================================

// ---- Every call to a reader goes through the helpers of this block, over the readers' common
// type. ----

#define KV_BY_KIND(s, kind, Op, ...)                \
    ((kind) == kv::ttFm   ? (s).Fm##Op(__VA_ARGS__) \
     : (kind) == kv::ttTv ? (s).Tv##Op(__VA_ARGS__) \
                          : (s).Am##Op(__VA_ARGS__))

void SetLanguage(kv::TStationSource& s, kv::TLanguage language) {
    s.SetLanguage(language);
}

TRecord Current(kv::TStationSource& s, TTxType kind, bool withPatterns) {
    if (kind == kv::ttFm) {
        kv::TFm fm;
        s.RecordToFmStation(fm, withPatterns);
        return Snapshot(fm);
    }
    if (kind == kv::ttTv) {
        kv::TTv tv;
        s.RecordToTvStation(tv, withPatterns);
        return Snapshot(tv);
    }
    kv::TAm am;
    s.RecordToAmStation(am);
    return Snapshot(am);
}

bool Find(kv::TStationSource& s, TTxType kind, const std::string& call, const std::string& banner,
          bool withPatterns, TRecord& out) {
    bool found = false;
    if (kind == kv::ttFm) {
        kv::TFm fm;
        found = s.FmStationFind(call, banner, fm, withPatterns);
        out = Snapshot(fm);
    } else if (kind == kv::ttTv) {
        kv::TTv tv;
        found = s.TvStationFind(call, banner, tv, withPatterns);
        out = Snapshot(tv);
    } else {
        kv::TAm am;
        found = s.AmStationFind(call, banner, am);
        out = Snapshot(am);
    }
    return found;
}

enum class TList { City, AllCity, CallSign, AllCallSign, Channel, AllChannels, Circle };

struct TListArgs {
    std::string Text;
    int Channel = 0;
    double Radius = 0;
    kv::TGeoCoord Centre{};
};

// A list as the reader gives it: the result, the count, every row walked from First with Next,
// and the row Last moves to.
struct TListed {
    bool Result = false;
    int Count = 0;
    std::vector<TRecord> Rows;
    bool FirstMoved = false, NextAtEnd = true, LastMoved = false;
    TRecord LastRow;
};

TListed List(kv::TStationSource& s, TTxType kind, TList list, const TListArgs& a) {
    TListed out;
    switch (list) {
        case TList::City:
            out.Result = KV_BY_KIND(s, kind, StationListCity, a.Text);
            break;
        case TList::AllCity:
            out.Result = KV_BY_KIND(s, kind, StationListAllCity);
            break;
        case TList::CallSign:
            out.Result = KV_BY_KIND(s, kind, StationListCallSign, a.Text);
            break;
        case TList::AllCallSign:
            out.Result = KV_BY_KIND(s, kind, StationListAllCallSign);
            break;
        case TList::Channel:
            out.Result = KV_BY_KIND(s, kind, StationListChannels, a.Channel);
            break;
        case TList::AllChannels:
            out.Result = KV_BY_KIND(s, kind, StationListAllChannels);
            break;
        case TList::Circle:
            out.Result = KV_BY_KIND(s, kind, StationListCircle, a.Radius, a.Centre);
            break;
    }
    out.Count = KV_BY_KIND(s, kind, StationListRecordCount);
    out.FirstMoved = KV_BY_KIND(s, kind, StationFirst);
    for (bool more = out.FirstMoved; more; more = KV_BY_KIND(s, kind, StationNext)) {
        out.Rows.push_back(Current(s, kind, false));
        if (out.Rows.size() > 100000)
            break;
    }
    // Next on the last row stays there and says so.
    out.NextAtEnd = !KV_BY_KIND(s, kind, StationNext);
    out.LastMoved = KV_BY_KIND(s, kind, StationLast);
    if (out.LastMoved)
        out.LastRow = Current(s, kind, false);
    return out;
}

using TPoints = std::vector<std::pair<double, double>>;

TPoints Points(const kv::TPattern& p) {
    TPoints points;
    for (int i = 0; i < p.Size(); ++i)
        points.emplace_back(p.GetPoint(i)->GetAngle(), p.GetPoint(i)->GetValue());
    return points;
}

// name: HAAT, GRDA, GRDB, 3000, 500 through their own operations; any other through ReadContour.
bool Contour(kv::TStationSource& s, const std::string& name, const std::string& call,
             const std::string& banner, TPoints& points, bool throughReadContour) {
    kv::TPattern pattern;
    bool found = false;
    if (throughReadContour)
        found = s.ReadContour(call, banner, name, pattern);
    else if (name == "HAAT")
        found = s.HAAT(call, banner, pattern);
    else if (name == "GRDA")
        found = s.ContourGradeA(call, banner, pattern);
    else if (name == "GRDB")
        found = s.ContourGradeB(call, banner, pattern);
    else if (name == "3000")
        found = s.Contour3000(call, banner, pattern);
    else
        found = s.Contour500(call, banner, pattern);
    points = Points(pattern);
    return found;
}

// The station's pattern keys walked with First and Next, then Last.
std::vector<std::string> PatternKeys(kv::TStationSource& s, const std::string& call,
                                     const std::string& banner, bool& listed, std::string& last) {
    std::vector<std::string> keys;
    listed = s.AntPatternKeyList(call, banner);
    std::string callSignBanner;
    int key = -1;
    for (bool more = s.AntPatternKeyFirst(callSignBanner, key); more;
         more = s.AntPatternKeyNext(callSignBanner, key))
        keys.push_back(callSignBanner + "#" + std::to_string(key));
    keys.push_back("count " + std::to_string(s.AntPatternListRecordCount()));
    last = s.AntPatternKeyLast(callSignBanner, key) ? callSignBanner + "#" + std::to_string(key)
                                                    : "none";
    return keys;
}

enum class TPatternRead { Desc, Data, Whole };

std::string ReadPattern(kv::TStationSource& s, int key, TPatternRead read) {
    kv::TAntennaPattern pattern;
    bool found = false;
    switch (read) {
        case TPatternRead::Desc:
            found = s.AntPatternDesc(key, pattern);
            break;
        case TPatternRead::Data:
            found = s.AntPatternData(key, pattern);
            break;
        case TPatternRead::Whole:
            found = s.AntPattern(key, pattern);
            break;
    }
    return (found ? "found " : "missing ") + PatternText(pattern);
}

struct TPatternRow {
    int Key = 0, Points = 0;
    std::string CallSign, Banner, City, Orientation, Type;
    double Date = 0;
};

bool PatternsByCallSign(kv::TStationSource& s, TTxType kind, const std::string& prefix,
                        std::vector<TPatternRow>& rows) {
    const bool result = s.PatternListByCallSign(kind, prefix);
    kv::TClientDataSet& d = s.ClientDataSetPatternListByCallSign;
    for (bool more = d.First(); more; more = d.Next())
        rows.push_back({d.GetInt("PatternKey"), d.GetInt("PatternPointsCount"),
                        d.GetText("CallSign"), d.GetText("BannerCode"), d.GetText("City"),
                        d.GetText("PatternOrientation"), d.GetText("PatternType"),
                        d.GetFloat("PatternDate")});
    return result;
}

enum class TFamily {
    FmBanner,
    TvBanner,
    AmBanner,
    FmClass,
    TvClass,
    AmClass,
    FmNetwork,
    TvNetwork,
    AmNetwork,
    Country
};
constexpr TFamily kFamilies[] = {TFamily::FmBanner,  TFamily::TvBanner,  TFamily::AmBanner,
                                 TFamily::FmClass,   TFamily::TvClass,   TFamily::AmClass,
                                 TFamily::FmNetwork, TFamily::TvNetwork, TFamily::AmNetwork,
                                 TFamily::Country};

// One code family: its codes, its descriptions in the language given and in the reader's,
// and the description of each code (and of an unknown one) both ways.
std::vector<std::string> CodeFamily(kv::TStationSource& s, TFamily family, kv::TLanguage language) {
    std::vector<std::string> codes, given, own, out;
#define KV_FAMILY(Name)                                                          \
    case TFamily::Name:                                                          \
        s.Get##Name##CodeList(codes);                                            \
        s.Get##Name##DescList(given, language);                                  \
        s.Get##Name##DescList(own);                                              \
        for (std::string code : codes) {                                         \
            out.push_back(code + "=" + s.Get##Name##Desc(code, language) + "/" + \
                          s.Get##Name##Desc(kv::LowerCase(code)));               \
        }                                                                        \
        out.push_back("unknown=" + s.Get##Name##Desc("?Q", language) + "/" +     \
                      s.Get##Name##Desc("?Q"));                                  \
        break;
    switch (family) {
        KV_FAMILY(FmBanner)
        KV_FAMILY(TvBanner)
        KV_FAMILY(AmBanner)
        KV_FAMILY(FmClass)
        KV_FAMILY(TvClass)
        KV_FAMILY(AmClass)
        KV_FAMILY(FmNetwork)
        KV_FAMILY(TvNetwork)
        KV_FAMILY(AmNetwork)
        KV_FAMILY(Country)
    }
#undef KV_FAMILY
    for (const std::string& c : codes) out.push_back("code " + c);
    for (const std::string& d : given) out.push_back("given " + d);
    for (const std::string& d : own) out.push_back("own " + d);
    return out;
}

std::vector<std::string> Provinces(kv::TStationSource& s, const std::string& country,
                                   kv::TLanguage language) {
    std::vector<std::string> codes, given, own, out;
    s.GetProvinceCodeList(codes, country);
    s.GetProvinceDescList(given, country, language);
    s.GetProvinceDescList(own, country);
    for (const std::string& c : codes)
        out.push_back(c + "=" + s.GetProvinceDesc(c, country, language) + "/" +
                      s.GetProvinceDesc(kv::LowerCase(c), country));
    out.push_back("unknown=" + s.GetProvinceDesc("?Q", country, language));
    for (const std::string& c : codes) out.push_back("code " + c);
    for (const std::string& d : given) out.push_back("given " + d);
    for (const std::string& d : own) out.push_back("own " + d);
    return out;
}

std::multiset<std::string> HotList(kv::TStationSource& s, TTxType kind) {
    s.BuildHotList(kind);
    const kv::TCCHotList& list = kind == kv::ttFm   ? s.FmHotList
                                 : kind == kv::ttTv ? s.TvHotList
                                                    : s.AmHotList;
    std::multiset<std::string> entries;
    for (int i = 0; i < list.Count(); ++i)
        entries.insert(kv::TrimRight(list.Entry(i).CallSign) + "|" +
                       kv::TrimRight(list.Entry(i).Banner) + "|" +
                       kv::TrimRight(list.Entry(i).City));
    return entries;
}

#undef KV_BY_KIND

// ---- comparisons ----------------------------------------------------------------------------

// Field by field, through the known differences.
void ExpectSameRecord(TTxType kind, const TRecord& extract, const TRecord& central) {
    SCOPED_TRACE(std::string(KindName(kind)) + " " + extract.Key);
    EXPECT_EQ(extract.Key, central.Key);
    for (const auto& [field, value] : extract.Texts) {
        const std::string expected = field == "LimitsCode" ? CentralLimitsCode(kind, value) : value;
        EXPECT_EQ(expected, central.Texts.count(field) ? central.Texts.at(field) : "<none>")
            << field;
    }
    EXPECT_EQ(extract.Numbers, central.Numbers);
    EXPECT_NEAR(extract.Lat, central.Lat, PositionTolerance(kind));
    EXPECT_NEAR(extract.Lon, central.Lon, PositionTolerance(kind));
    EXPECT_EQ(extract.Patterns, central.Patterns);
}

std::map<std::string, TRecord> ByKey(const std::vector<TRecord>& rows) {
    std::map<std::string, TRecord> out;
    for (const TRecord& r : rows) EXPECT_TRUE(out.emplace(r.Key, r).second) << "twice: " << r.Key;
    return out;
}

void ExpectWellWalked(const TListed& l, const char* reader) {
    SCOPED_TRACE(reader);
    EXPECT_EQ(l.Result, !l.Rows.empty());
    EXPECT_EQ(l.Count, static_cast<int>(l.Rows.size()));
    EXPECT_EQ(l.FirstMoved, !l.Rows.empty());
    EXPECT_TRUE(l.NextAtEnd);
    EXPECT_EQ(l.LastMoved, !l.Rows.empty());
    if (!l.Rows.empty()) {
        EXPECT_EQ(l.LastRow.Key, l.Rows.back().Key);
    }
}

// Each reader's own order on a sort key.
template <typename Key>
void ExpectSortedBy(const std::vector<TRecord>& rows, Key key, const char* what) {
    for (size_t i = 1; i < rows.size(); ++i)
        EXPECT_LE(key(rows[i - 1]), key(rows[i])) << what << " at row " << i;
}

// Same rows, compared record by record, whatever their order.
void ExpectSameRows(TTxType kind, const TListed& extract, const TListed& central) {
    ExpectWellWalked(extract, "extract");
    ExpectWellWalked(central, "central");
    const auto e = ByKey(extract.Rows), c = ByKey(central.Rows);
    std::set<std::string> ek, ck;
    for (const auto& [k, r] : e) ek.insert(k);
    for (const auto& [k, r] : c) ck.insert(k);
    EXPECT_EQ(ek, ck);
    for (const auto& [k, r] : e)
        if (c.count(k))
            ExpectSameRecord(kind, r, c.at(k));
}

// ---- the sources -----------------------------------------------------------------------------

// Builds the production indexes listed in tools/listmdx.dat, as the update does.
void BuildIndexes(const std::string& folder) {
    std::ifstream listing(LISTMDX);
    ASSERT_TRUE(listing.good()) << LISTMDX;
    std::map<std::string, std::vector<std::pair<std::string, std::string>>> tags;
    std::vector<std::string> order;
    for (std::string line; std::getline(listing, line);) {
        std::istringstream words(line);
        std::string table, tag, expression;
        if (!(words >> table >> tag >> expression) || table[0] == '/')
            continue;
        if (!tags.count(table))
            order.push_back(table);
        tags[table].emplace_back(tag, expression);
    }
    ASSERT_FALSE(order.empty());
    for (const std::string& table : order) {
        kv::TXbContext builder;
        builder.UseForBuilding();
        kv::TXbTable* t = builder.Open(folder + "/" + table + ".DBF");
        ASSERT_NE(t, nullptr) << builder.ErrorMessage();
        kv::TXbTagInfo info;
        for (const auto& [name, expression] : tags[table]) info.Add(name, expression);
        ASSERT_EQ(builder.CreateIndex(t, info), 0) << table << ": " << builder.ErrorMessage();
    }
}

class SourceConformance : public ::testing::Test {
  protected:
    void SetUp() override {
        ::setenv("VELMORA_REGISTRY", (folder_.Path() + "/user.reg").c_str(), 1);
        Folder = folder_.Path() + "/extract";
        fs::create_directories(Folder);
        kv::TSampleExtract(kSeed, {200, 50, 20}).WriteTables(Folder);
        BeforeIndexes();
        BuildIndexes(Folder);
        File = folder_.Path() + "/central.db";
        Report = kv::TExtractCentral(Folder).WriteSqliteFile(File, false);
        Extract.ConnectTo(Folder);
    }
    void TearDown() override { ::unsetenv("VELMORA_REGISTRY"); }
    // A chance to change the tables before they are indexed and copied.
    virtual void BeforeIndexes() {}

    kv::TCentralSettings Sqlite() const {
        kv::TCentralSettings s;
        s.Database = File;
        return s;
    }

    static constexpr uint64_t kSeed = 5;
    centraltest::TTempFolder folder_;
    std::string Folder, File;
    kv::TExtractCentralReport Report;
    kv::TDM_ZELB Extract;
};

// ---- the table of cases ----------------------------------------------------------------------

kv::TGeoCoord Degrees(double lat, double lon) {
    kv::TGeoCoord c;
    c.SetLatRad(lat * 3.14159265358979323846 / 180);
    c.SetLonRad(lon * 3.14159265358979323846 / 180);
    return c;
}

// The stations of a kind, from the extract's call-sign list.
std::vector<std::pair<std::string, std::string>> AllStations(kv::TStationSource& s, TTxType kind) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const TRecord& r : List(s, kind, TList::AllCallSign, {}).Rows)
        out.emplace_back(r.Texts.at("CallSign"), r.Texts.at("BannerCode"));
    return out;
}

void FindCases(kv::TStationSource& extract, kv::TStationSource& central) {
    size_t compared = 0;
    for (TTxType kind : kKinds) {
        for (const auto& [call, banner] : AllStations(extract, kind)) {
            for (bool withPatterns : {false, true}) {
                if (withPatterns && kind == kv::ttAm)
                    continue;
                TRecord e, c;
                ASSERT_TRUE(Find(extract, kind, call, banner, withPatterns, e)) << call;
                ASSERT_TRUE(Find(central, kind, call, banner, withPatterns, c)) << call;
                ExpectSameRecord(kind, e, c);
                ++compared;
            }
        }
        // Typed as a user would, and a station that is not there.
        const auto [call, banner] = AllStations(extract, kind).at(3);
        TRecord e, c;
        EXPECT_TRUE(
            Find(extract, kind, " " + kv::LowerCase(call) + " ", kv::LowerCase(banner), false, e));
        EXPECT_TRUE(
            Find(central, kind, " " + kv::LowerCase(call) + " ", kv::LowerCase(banner), false, c));
        ExpectSameRecord(kind, e, c);
        EXPECT_FALSE(Find(extract, kind, "ZZZZ-FM", "OP", false, e));
        EXPECT_FALSE(Find(central, kind, "ZZZZ-FM", "OP", false, c));
    }
    EXPECT_GT(compared, 500u);
}

// A station of banner XX (X for AM) is in both databases and found by neither reader.
void DeletedBannerCases(kv::TStationSource& extract, kv::TStationSource& central,
                        const std::string& folder) {
    size_t seen = 0;
    for (TTxType kind : {kv::ttFm, kv::ttTv}) {
        const char* table = kind == kv::ttFm ? "/FMSTATIO.DBF" : "/TVSTATIO.DBF";
        kv::TXbContext context;
        context.ReadOnly = true;
        context.AutoOpen = false;
        kv::TXbTable* t = context.Open(folder + table);
        ASSERT_NE(t, nullptr);
        kv::TXbField callField(*t, "CALL_SIGN"), bannerField(*t, "BANNER");
        for (bool more = t->Top(); more; more = t->Skip()) {
            if (kv::Trim(bannerField.Str()) != "XX")
                continue;
            TRecord e, c;
            EXPECT_FALSE(Find(extract, kind, callField.Str(), "XX", false, e));
            EXPECT_FALSE(Find(central, kind, callField.Str(), "XX", false, c));
            ++seen;
        }
    }
    EXPECT_GT(seen, 0u);
}

void ListCases(kv::TStationSource& extract, kv::TStationSource& central) {
    for (TTxType kind : kKinds) {
        SCOPED_TRACE(KindName(kind));
        const auto city = [](const TRecord& r) { return r.Texts.at("Name"); };
        const auto callSign = [](const TRecord& r) { return r.Texts.at("CallSign"); };
        const auto channel = [](const TRecord& r) {
            return r.Numbers.count("Channel") ? r.Numbers.at("Channel")
                                              : r.Numbers.at("Frequency_MHz");
        };

        // Every list of all stations: the same rows, each reader in its own order.
        for (TList all : {TList::AllCity, TList::AllCallSign, TList::AllChannels}) {
            SCOPED_TRACE(static_cast<int>(all));
            const TListed e = List(extract, kind, all, {}), c = List(central, kind, all, {});
            ExpectSameRows(kind, e, c);
            EXPECT_GT(e.Rows.size(), 10u);
            if (all == TList::AllCity) {
                ExpectSortedBy(e.Rows, city, "extract city");
                ExpectSortedBy(c.Rows, city, "central city");
            } else if (all == TList::AllCallSign) {
                ExpectSortedBy(e.Rows, callSign, "extract call sign");
                if (kind == kv::ttFm)
                    ExpectSortedBy(c.Rows, callSign, "central call sign");
            } else {
                ExpectSortedBy(e.Rows, channel, "extract channel");
                ExpectSortedBy(c.Rows, channel, "central channel");
            }
        }

        // City prefixes: the central reader folds accents (known difference 4).
        for (const std::string prefix : {"MONT",
                                         "mont",
                                         "Q",
                                         "QUÉBEC",
                                         "québec",
                                         "QUEBEC",
                                         "LÉV",
                                         "lev",
                                         "SAINT-J",
                                         "SEPT-Î",
                                         "sept-i",
                                         "TROIS-RIVIERES",
                                         "st. john's",
                                         "L'É",
                                         "l'e",
                                         "SAINTE-É",
                                         "sainte-emelie-de-l'energie",
                                         "ÎLES",
                                         "iles",
                                         " ",
                                         "ZZZ"}) {
            SCOPED_TRACE("city " + prefix);
            const TListed e = List(extract, kind, TList::City, {prefix}),
                          c = List(central, kind, TList::City, {prefix});
            ExpectWellWalked(e, "extract");
            ExpectWellWalked(c, "central");
            ExpectSortedBy(e.Rows, city, "extract city");
            ExpectSortedBy(c.Rows, city, "central city");
            const auto ek = ByKey(e.Rows), ck = ByKey(c.Rows);
            const std::string upper = kv::UpperCase(kv::Trim(prefix));
            for (const auto& [key, row] : ek) {
                EXPECT_EQ(ck.count(key), 1u) << key << " " << city(row);
                if (ck.count(key))
                    ExpectSameRecord(kind, row, ck.at(key));
            }
            for (const auto& [key, row] : ck) {
                // The record's city is cut to 20 characters: it may be shorter than the prefix.
                const std::string fc = Folded(city(row)), fp = Folded(prefix);
                EXPECT_TRUE(fc.rfind(fp, 0) == 0 || fp.rfind(fc, 0) == 0)
                    << key << " " << city(row) << " listed centrally for " << prefix;
                if (!ek.count(key)) {
                    EXPECT_NE(kv::UpperCase(city(row)).rfind(upper, 0), 0u)
                        << key << " " << city(row) << " only listed centrally";
                }
            }
        }

        // Call-sign prefixes: the same rows (TV and AM unordered centrally, difference 5).
        for (const std::string prefix : {"CB", "cb", "CF", "W", "K", "FP", "CBAA", "Z"}) {
            SCOPED_TRACE("call sign " + prefix);
            const TListed e = List(extract, kind, TList::CallSign, {prefix}),
                          c = List(central, kind, TList::CallSign, {prefix});
            ExpectSameRows(kind, e, c);
            ExpectSortedBy(e.Rows, callSign, "extract call sign");
            if (kind == kv::ttFm)
                ExpectSortedBy(c.Rows, callSign, "central call sign");
        }

        // Channels: each that stations use, and one no station uses.
        std::set<int> channels;
        for (const TRecord& r : List(extract, kind, TList::AllCallSign, {}).Rows)
            channels.insert(static_cast<int>(
                r.Numbers.count("Channel") ? r.Numbers.at("Channel")
                                           : std::lround(r.Numbers.at("Frequency_MHz") * 100)));
        channels.insert(9999);
        for (int ch : channels) {
            SCOPED_TRACE("channel " + std::to_string(ch));
            TListArgs a;
            a.Channel = ch;
            const TListed e = List(extract, kind, TList::Channel, a),
                          c = List(central, kind, TList::Channel, a);
            ExpectSameRows(kind, e, c);
        }
    }
}

void CircleCases(kv::TStationSource& extract, kv::TStationSource& central) {
    struct TCircle {
        double Lat, Lon, Radius;
    };
    size_t boxOnly = 0, inCircle = 0;
    for (const TCircle circle : {TCircle{45.5017, -73.5673, 30}, TCircle{46.8139, -71.2080, 20},
                                 TCircle{48.43, -71.06, 45}, TCircle{45.42, -75.70, 60},
                                 TCircle{49.28, -123.12, 25}, TCircle{0, 0, 10}}) {
        TListArgs a;
        a.Centre = Degrees(circle.Lat, circle.Lon);
        a.Radius = circle.Radius;
        kv::TGeoCoord sw, ne;
        bool north = false, south = false;
        kv::GeoBox(a.Centre, a.Radius, sw, ne, north, south);
        for (TTxType kind : kKinds) {
            SCOPED_TRACE(kv::FormatC("%s circle %g %g %g", KindName(kind), circle.Lat, circle.Lon,
                                     circle.Radius));
            const TListed e = List(extract, kind, TList::Circle, a),
                          c = List(central, kind, TList::Circle, a);
            ExpectWellWalked(e, "extract");
            ExpectWellWalked(c, "central");
            // By the extract's longitude, counted west positive.
            ExpectSortedBy(
                e.Rows, [](const TRecord& r) { return -r.Lon; }, "extract longitude");
            const auto ek = ByKey(e.Rows), ck = ByKey(c.Rows);
            const auto nearEdge = [&](const TRecord& r) {
                const double tol = PositionTolerance(kind);
                return std::fabs(r.Lat - sw.GetLatRad()) <= tol ||
                       std::fabs(r.Lat - ne.GetLatRad()) <= tol ||
                       std::fabs(r.Lon - sw.GetLonRad()) <= tol ||
                       std::fabs(r.Lon - ne.GetLonRad()) <= tol;
            };
            for (const auto& [key, row] : ck) {
                EXPECT_LE(kv::GcDist(a.Centre, Degrees(row.Lat * 180 / 3.14159265358979323846,
                                                       row.Lon * 180 / 3.14159265358979323846)),
                          a.Radius + kCircleMargin)
                    << key;
                ++inCircle;
                if (ek.count(key))
                    ExpectSameRecord(kind, ek.at(key), row);
                else
                    EXPECT_TRUE(nearEdge(row)) << key << " listed centrally only";
            }
            for (const auto& [key, row] : ek) {
                kv::TGeoCoord at;
                at.SetLatRad(row.Lat);
                at.SetLonRad(row.Lon);
                EXPECT_TRUE(kv::InGeoBox(at, sw, ne)) << key;
                if (ck.count(key))
                    continue;
                ++boxOnly;
                EXPECT_GE(kv::GcDist(a.Centre, at), a.Radius - kCircleMargin)
                    << key << " inside the circle but not listed centrally";
            }
        }
    }
    // The cases hold both kinds of rows.
    EXPECT_GT(inCircle, 20u);
    EXPECT_GT(boxOnly, 0u);
}

void ContourCases(kv::TStationSource& extract, kv::TStationSource& central) {
    size_t found = 0;
    for (TTxType kind : kKinds)
        for (const auto& [call, banner] : AllStations(extract, kind))
            for (const char* name : {"HAAT", "GRDA", "GRDB", "3000", "500"})
                for (bool direct : {false, true}) {
                    SCOPED_TRACE(call + " " + banner + " " + name);
                    TPoints e, c;
                    const bool ef = Contour(extract, name, call, banner, e, direct);
                    const bool cf = Contour(central, name, call, banner, c, direct);
                    EXPECT_EQ(ef, cf);
                    EXPECT_EQ(e, c);
                    found += ef;
                }
    TPoints e, c;
    EXPECT_FALSE(Contour(extract, "XXXX", "CBAA-FM", "OP", e, true));
    EXPECT_FALSE(Contour(central, "XXXX", "CBAA-FM", "OP", c, true));
    EXPECT_GT(found, 500u);
}

void PatternCases(kv::TStationSource& extract, kv::TStationSource& central) {
    int maxKey = 0;
    size_t withPatterns = 0;
    for (TTxType kind : {kv::ttFm, kv::ttTv})
        for (const auto& [call, banner] : AllStations(extract, kind)) {
            SCOPED_TRACE(call + " " + banner);
            bool el = false, cl = false;
            std::string elast, clast;
            const std::vector<std::string> ek = PatternKeys(extract, call, banner, el, elast);
            const std::vector<std::string> ck = PatternKeys(central, call, banner, cl, clast);
            EXPECT_EQ(el, cl);
            EXPECT_EQ(ek, ck);
            EXPECT_EQ(elast, clast);
            withPatterns += el;
            for (const std::string& k : ek)
                if (k.find('#') != std::string::npos)
                    maxKey = std::max(maxKey, std::stoi(k.substr(k.find('#') + 1)));
        }
    EXPECT_GT(withPatterns, 20u);
    ASSERT_GT(maxKey, 13);
    for (int key = 0; key <= maxKey + 1; ++key)
        for (TPatternRead read : {TPatternRead::Desc, TPatternRead::Data, TPatternRead::Whole}) {
            SCOPED_TRACE(kv::FormatC("key %d read %d", key, static_cast<int>(read)));
            if (read == TPatternRead::Data)
                EXPECT_EQ(WithoutKey(ReadPattern(extract, key, read)),
                          WithoutKey(ReadPattern(central, key, read)));
            else
                EXPECT_EQ(ReadPattern(extract, key, read), ReadPattern(central, key, read));
        }

    // Patterns by call sign (known difference 8).
    for (TTxType kind : kKinds)
        for (const std::string prefix : {"C", "CB", "cf", "W", "CBAA-FM", "", "Z"}) {
            SCOPED_TRACE(std::string(KindName(kind)) + " patterns of " + prefix);
            std::vector<TPatternRow> e, c;
            const bool ef = PatternsByCallSign(extract, kind, prefix, e);
            const bool cf = PatternsByCallSign(central, kind, prefix, c);
            std::multiset<std::string> es, cs;
            for (const TPatternRow& r : e)
                if (r.Points > 0)
                    es.insert(kv::FormatC("%d|%d|%s|%s|%s|%s|%s|%.0f", r.Key, r.Points,
                                          r.CallSign.c_str(), r.Banner.c_str(), r.City.c_str(),
                                          r.Orientation.c_str(), CentralPatternType(r.Type).c_str(),
                                          r.Date));
            for (const TPatternRow& r : c)
                cs.insert(kv::FormatC("%d|%d|%s|%s|%s|%s|%s|%.0f", r.Key, r.Points,
                                      r.CallSign.c_str(), r.Banner.c_str(), r.City.c_str(),
                                      r.Orientation.c_str(), r.Type.c_str(), r.Date));
            EXPECT_EQ(es, cs);
            EXPECT_EQ(cf, !cs.empty());
            EXPECT_EQ(ef, !e.empty());
            if (prefix.empty()) {
                EXPECT_FALSE(ef || cf);
            }
        }
}

void CodeListCases(kv::TStationSource& extract, kv::TStationSource& central,
                   kv::TLanguage language) {
    for (TFamily family : kFamilies) {
        SCOPED_TRACE(static_cast<int>(family));
        const auto e = CodeFamily(extract, family, language);
        EXPECT_EQ(e, CodeFamily(central, family, language));
        EXPECT_GT(e.size(), 6u);
    }
    // The country held changes back and forth; letter case and blanks do not matter.
    for (const std::string country : {"CA", "US", "ca ", "MX", "PM", "ZZ", "", "CA"}) {
        SCOPED_TRACE("provinces of " + country);
        EXPECT_EQ(Provinces(extract, country, language), Provinces(central, country, language));
    }
}

void HotListCases(kv::TStationSource& extract, kv::TStationSource& central) {
    for (TTxType kind : kKinds) {
        SCOPED_TRACE(KindName(kind));
        const auto e = HotList(extract, kind);
        EXPECT_EQ(e, HotList(central, kind));
        EXPECT_GT(e.size(), 10u);
    }
}

// The whole table, for a second backend.
void AllCases(kv::TStationSource& extract, kv::TStationSource& central, const std::string& folder) {
    for (kv::TLanguage language : {kv::lgEnglish, kv::lgFrench}) {
        SCOPED_TRACE(language == kv::lgEnglish ? "English" : "French");
        SetLanguage(extract, language);
        SetLanguage(central, language);
        FindCases(extract, central);
        DeletedBannerCases(extract, central, folder);
        ListCases(extract, central);
        CircleCases(extract, central);
        ContourCases(extract, central);
        PatternCases(extract, central);
        CodeListCases(extract, central, language);
        HotListCases(extract, central);
    }
}

// ---- SQLite ----------------------------------------------------------------------------------

class SourceConformanceBothLanguages : public SourceConformance,
                                       public ::testing::WithParamInterface<kv::TLanguage> {
  protected:
    void SetUp() override {
        SourceConformance::SetUp();
        central_ = std::make_unique<kv::TDM_KORVA>(Sqlite());
        SetLanguage(Extract, GetParam());
        SetLanguage(*central_, GetParam());
    }
    std::unique_ptr<kv::TDM_KORVA> central_;
};

TEST_P(SourceConformanceBothLanguages, Finds) {
    EXPECT_TRUE(Report.Warnings.empty());
    FindCases(Extract, *central_);
    DeletedBannerCases(Extract, *central_, Folder);
}

TEST_P(SourceConformanceBothLanguages, Lists) {
    ListCases(Extract, *central_);
}

TEST_P(SourceConformanceBothLanguages, Circles) {
    CircleCases(Extract, *central_);
}

TEST_P(SourceConformanceBothLanguages, Contours) {
    ContourCases(Extract, *central_);
}

TEST_P(SourceConformanceBothLanguages, Patterns) {
    PatternCases(Extract, *central_);
}

TEST_P(SourceConformanceBothLanguages, CodeLists) {
    CodeListCases(Extract, *central_, GetParam());
}

TEST_P(SourceConformanceBothLanguages, HotLists) {
    HotListCases(Extract, *central_);
}

INSTANTIATE_TEST_SUITE_P(Languages, SourceConformanceBothLanguages,
                         ::testing::Values(kv::lgEnglish, kv::lgFrench), [](const auto& info) {
                             return std::string(info.param == kv::lgEnglish ? "English" : "French");
                         });

// Known difference 6: a station written twice in the extract. The extract reader's find takes
// the later record, the central database holds the earlier one.
class SourceConformanceDuplicate : public SourceConformance {
  protected:
    void BeforeIndexes() override {
        kv::TXbContext context;
        context.ReadOnly = true;
        context.AutoOpen = false;
        kv::TXbTable* t = context.Open(Folder + "/FMSTATIO.DBF");
        ASSERT_NE(t, nullptr);
        // A station the readers list (not of banner XX).
        uint32_t recno = 5;
        for (; t->Go(recno) && kv::Trim(kv::TXbField(*t, "BANNER").Raw()) == "XX"; ++recno) {
        }
        ASSERT_TRUE(t->Go(recno));
        std::vector<std::string> values;
        for (const kv::TDbfField& f : t->File().Fields()) {
            std::string v = kv::Trim(kv::TXbField(*t, f.Name).Raw());
            if (f.Name == "CITY")
                v = "Ailleurs";
            else if (f.Name == "CHANNEL")
                v = "299";
            values.push_back(v);
        }
        Call = kv::Trim(values[0]);
        Banner = kv::Trim(values[1]);
        context.CloseAll();
        auto table = kv::TDbfFile::Open(Folder + "/FMSTATIO.DBF", false, true);
        table->AppendRecord(values);
        table->Flush();
    }
    std::string Call, Banner;
};

TEST_F(SourceConformanceDuplicate, FindWithSeveralRecords) {
    ASSERT_EQ(Report.Warnings.size(), 1u);
    EXPECT_NE(Report.Warnings[0].find(Call), std::string::npos) << Report.Warnings[0];
    kv::TDM_KORVA central(Sqlite());
    TRecord e, c;
    ASSERT_TRUE(Find(Extract, kv::ttFm, Call, Banner, false, e));
    ASSERT_TRUE(Find(central, kv::ttFm, Call, Banner, false, c));
    EXPECT_EQ(e.Texts.at("Name"), "Ailleurs");  // the later record
    EXPECT_EQ(e.Numbers.at("Channel"), 299);
    EXPECT_NE(c.Texts.at("Name"), "Ailleurs");  // the earlier one
    EXPECT_NE(c.Numbers.at("Channel"), 299);
    // Apart from that record the extract's rows are the central ones.
    const TListed el = List(Extract, kv::ttFm, TList::CallSign, {Call});
    const TListed cl = List(central, kv::ttFm, TList::CallSign, {Call});
    EXPECT_EQ(el.Rows.size(), cl.Rows.size() + 1);
}

// ---- PostgreSQL ------------------------------------------------------------------------------

// The same table with the central database filled by the same tool on a PostgreSQL server the
// test starts itself (skipped, saying why, where none can be started).
TEST_F(SourceConformance, TheWholeTableOnPostgres) {
    kv::TLocalPostgres server;
    const std::string why = centraltest::StartWithFrenchKorva(server);
    if (!why.empty())
        GTEST_SKIP() << why;
    {
        kv::TOdbcCentral owner(server.Connection("korva", "owner"));
        owner.Open("", "");
        const kv::TExtractCentralReport report = kv::TExtractCentral(Folder).Write(
            owner, kv::TCentralDialect(kv::TCentralServer::PostgreSQL, "korva"));
        EXPECT_EQ(report.Rows, Report.Rows);
    }
    kv::TCentralSettings settings;
    settings.Backend = "odbc";
    settings.Database = server.Connection("korva", "owner");
    settings.Schema = "korva";
    kv::TDM_KORVA central(settings);
    AllCases(Extract, central, Folder);
}

}  // namespace

// Records of the kinds the sample never writes, appended to the extract before it is indexed
// and copied: a call sign with an apostrophe, a blank banner, southern and eastern positions, a
// position whose seconds round up into the next degree, limitation codes in lower case, as a
// number and unknown, blank numbers, a long accented city, a province no table lists, a record
// marked deleted.
class SourceConformanceEdgeRecords : public SourceConformance {
  protected:
    using TValues = std::map<std::string, std::string>;

    void Append(const std::string& table, const std::vector<TValues>& records) {
        auto file = kv::TDbfFile::Open(Folder + "/" + table, false, true);
        for (const TValues& r : records) {
            std::vector<std::string> values;
            for (const kv::TDbfField& f : file->Fields())
                values.push_back(kv::Utf8ToCp1252(r.count(f.Name) ? r.at(f.Name) : ""));
            file->AppendRecord(values);
        }
        file->Flush();
    }

    void BeforeIndexes() override {
        const TValues fm{{"CLASS", "A"},       {"ERPHAV", "100.5"},   {"ERPHPK", "200"},
                         {"ERPVAV", "50"},     {"ERPVPK", "60"},      {"ANT_MODE", "O"},
                         {"BEAM_TILT", "1.5"}, {"EHAATT", "90"},      {"GROUND_LEV", "12"},
                         {"OVERALL_H", "40"},  {"RAD_CENTER", "50"},  {"NETWORK", "COMR"},
                         {"CHANNEL", "250"},   {"FREQUENCY", "97.9"}, {"PROVINCE", "QC"}};
        const auto with = [](TValues base, const TValues& changes) {
            for (const auto& [k, v] : changes) base[k] = v;
            return base;
        };
        Append("FMSTATIO.DBF", {with(fm, {{"CALL_SIGN", "CK'Q-FM"},
                                          {"BANNER", "OP"},
                                          {"CITY", "L'Épiphanie"},
                                          {"LATITUDE", "455959.7"},
                                          {"LONGITUDE", "733000.0"},
                                          {"SS_CODE", "mex"}}),
                                with(fm, {{"CALL_SIGN", "CKBLANK"},
                                          {"BANNER", ""},
                                          {"CITY", "Sainte-Émélie-de-l'Énergie"},
                                          {"LATITUDE", "461900.4"},
                                          {"LONGITUDE", "733900.5"},
                                          {"SS_CODE", "7"},
                                          {"CHANNEL", ""},
                                          {"FREQUENCY", ""},
                                          {"BEAM_TILT", ""}}),
                                with(fm, {{"CALL_SIGN", "VLSYD-FM"},
                                          {"BANNER", "OP"},
                                          {"CITY", "Sydney"},
                                          {"PROVINCE", "ZZ"},
                                          {"LATITUDE", "-335200"},
                                          {"LONGITUDE", "-1511300"},
                                          {"SS_CODE", "ABC"}})});
        // Marked deleted: the extract reader shows it like any other record.
        {
            auto file = kv::TDbfFile::Open(Folder + "/FMSTATIO.DBF", false, true);
            std::vector<std::string> values;
            const TValues deleted = with(fm, {{"CALL_SIGN", "CKDEL-FM"},
                                              {"BANNER", "OP"},
                                              {"CITY", "Laval"},
                                              {"LATITUDE", "453500.0"},
                                              {"LONGITUDE", "734500.0"}});
            for (const kv::TDbfField& f : file->Fields())
                values.push_back(deleted.count(f.Name) ? deleted.at(f.Name) : "");
            file->AppendRecord(values, true);
            file->Flush();
        }
        Append("TVSTATIO.DBF", {{{"CALL_SIGN", "CKEDGE-DT"},
                                 {"BANNER", "OP"},
                                 {"CITY", "Îles-de-la-Madeleine"},
                                 {"PROVINCE", "QC"},
                                 {"CHANNEL", "21"},
                                 {"FREQUENCY", "513.25"},
                                 {"CLASS", "A"},
                                 {"LATITUDE", "472300.0"},
                                 {"LONGITUDE", "615200.0"},
                                 {"ANT_MODE", "X"},
                                 {"LIMITE", "usa"},
                                 {"NETWORK", "IND"},
                                 {"OFFSET", "+"},
                                 {"OFF_PREC", "t"},
                                 {"ALLOC_ZONE", ""},
                                 {"ERPATA", "2"}}});
        Append("AMSTATIO.DBF", {{{"PROVINCE", "QC"},
                                 {"CITY", "Québec"},
                                 {"CALL_SIGN", "CKEDGE"},
                                 {"BANNER", "O"},
                                 {"CLASS", "B"},
                                 {"STATUS1", "UN"},
                                 {"STATUS2", "DA"},
                                 {"LATITUDE", "464859.9"},
                                 {"LONGITUDE", "711259.9"},
                                 {"FREQUENCY", "1570.0"},
                                 {"CHANNEL", "157"},
                                 {"NETWORK", "IND"}}});
    }
};

TEST_F(SourceConformanceEdgeRecords, FindsListsAndHotListsAgree) {
    // The unknown limitation code is the only record extractcentral could not carry over as is.
    ASSERT_EQ(Report.Warnings.size(), 1u);
    EXPECT_NE(Report.Warnings[0].find("\"ABC\""), std::string::npos) << Report.Warnings[0];
    kv::TDM_KORVA central(Sqlite());
    const std::vector<std::tuple<TTxType, std::string, std::string>> stations{
        {kv::ttFm, "CK'Q-FM", "OP"},  {kv::ttFm, "CKBLANK", ""},     {kv::ttFm, "VLSYD-FM", "OP"},
        {kv::ttFm, "CKDEL-FM", "OP"}, {kv::ttTv, "CKEDGE-DT", "OP"}, {kv::ttAm, "CKEDGE", "O"}};
    for (kv::TLanguage language : {kv::lgEnglish, kv::lgFrench}) {
        SetLanguage(Extract, language);
        SetLanguage(central, language);
        for (const auto& [kind, call, banner] : stations) {
            SCOPED_TRACE(call);
            TRecord e, c;
            ASSERT_TRUE(Find(Extract, kind, call, banner, kind != kv::ttAm, e));
            ASSERT_TRUE(Find(central, kind, call, banner, kind != kv::ttAm, c));
            ExpectSameRecord(kind, e, c);
        }
        TRecord sydney;
        ASSERT_TRUE(Find(central, kv::ttFm, "VLSYD-FM", "OP", false, sydney));
        EXPECT_LT(sydney.Lat, 0);  // south
        EXPECT_GT(sydney.Lon, 0);  // east
        EXPECT_EQ(sydney.Texts.at("CountryCode"), "");
        ListCases(Extract, central);
        HotListCases(Extract, central);
        // Around Sydney, and a circle across the 180th meridian.
        for (const auto& [lat, lon, radius, expected] :
             std::vector<std::tuple<double, double, double, size_t>>{{-33.87, 151.21, 20, 1},
                                                                     {52.0, 179.95, 40, 0}}) {
            TListArgs a;
            a.Centre = Degrees(lat, lon);
            a.Radius = radius;
            const TListed e = List(Extract, kv::ttFm, TList::Circle, a);
            const TListed c = List(central, kv::ttFm, TList::Circle, a);
            ExpectSameRows(kv::ttFm, e, c);
            EXPECT_EQ(c.Rows.size(), expected);
        }
        for (const std::string prefix : {"CK'", "ck'q"}) {
            ExpectSameRows(kv::ttFm, List(Extract, kv::ttFm, TList::CallSign, {prefix}),
                           List(central, kv::ttFm, TList::CallSign, {prefix}));
        }
    }
}
