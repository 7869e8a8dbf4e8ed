// Station files of the earlier versions (2, 3 and 4), written by hand from the format: loaded,
// saved in the current form and reloaded unchanged; line ends of either platform; decimal
// commas; and every refusal with its layers of messages, the record left as it was.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "PatternTestSupport.h"
#include "StationTestSupport.h"
#include "common/Exceptions.h"
#include "model/Tfm.h"
#include "model/Ttv.h"

namespace kv {
namespace {

using testing_support::ExpectSameFm;
using testing_support::ExpectSameTv;
using testing_support::FailureOf;
using testing_support::Fixture;
using testing_support::ReadFileBytes;
using testing_support::TempFolder;

// Puts a CR before each LF, so "a\nb\n" becomes "a\r\nb\r\n". A CR already in front of an LF is
// kept, and a second one is added.
std::string WithCrLf(const std::string& bytes) {
    std::string converted;
    for (char c : bytes) {
        if (c == '\n') {
            converted += '\r';
        }
        converted += c;
    }
    return converted;
}

// The fixture's text with `from` (which must be there) replaced by `to`.
std::string Altered(const std::string& fixture, const std::string& from, const std::string& to) {
    std::string text = ReadFileBytes(Fixture(fixture));
    // Only the first occurrence is replaced. When `from` is missing, the test is marked failed but
    // goes on with the unchanged text, so the cases that follow still run.
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

std::string Write(const TempFolder& dir, const std::string& name, const std::string& bytes) {
    // Binary mode lets CR LF pairs reach the file exactly as given; the returned path feeds
    // straight into a load.
    const std::string path = dir / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

// Loads `path`, saves the record in the current form, reloads that file and expects the same
// record; returns the first load.
template <typename Record>
Record LoadSaveReload(const TempFolder& dir, const std::string& path) {
    Record record;
    record.LoadFromFile(path);
    // The record is saved without an extension into the test's own folder. Reloading it and
    // comparing catches any field that the current form drops or changes.
    record.SaveToFile(dir / "current");
    Record reloaded;
    reloaded.LoadFromFile(dir / "current");
    // if constexpr keeps the comparison for the other record type from being compiled, since each
    // helper takes only its own type.
    if constexpr (std::is_same_v<Record, TFm>) {
        ExpectSameFm(reloaded, record);
    } else {
        ExpectSameTv(reloaded, record);
    }
    return record;
}

void ExpectPoints(const TPattern& pattern, std::vector<std::pair<double, double>> points) {
    // The ASSERT stops the helper on a size mismatch before points[i] could be read past its end.
    // Angles and values are compared exactly, in the pattern's stored order.
    ASSERT_EQ(pattern.Size(), static_cast<int>(points.size()));
    for (int i = 0; i < pattern.Size(); ++i) {
        EXPECT_EQ(pattern.GetPoint(i)->GetAngle(), points[i].first) << i;
        EXPECT_EQ(pattern.GetPoint(i)->GetValue(), points[i].second) << i;
    }
}

TEST(OldStationFileTest, Version4FmFile) {
    // Each fixture is read once as written, with LF, and once converted to CR LF. The folder is
    // new for each pass, so the first pass's saved "current" file is not reused.
    for (const bool crlf : {false, true}) {
        SCOPED_TRACE(crlf ? "CR LF" : "LF");
        TempFolder dir;
        std::string bytes = ReadFileBytes(Fixture("olderv4.FM"));
        const TFm fm =
            LoadSaveReload<TFm>(dir, Write(dir, "old.FM", crlf ? WithCrLf(bytes) : bytes));
        EXPECT_EQ(fm.GetSource(), TDatabaseSource(3));
        EXPECT_EQ(fm.GetChannel(), 250);
        EXPECT_NEAR(fm.GetFrequency_MHz(), 97.9, 1e-12);
        EXPECT_EQ(fm.GetClassCode(), "B1");
        EXPECT_EQ(fm.GetCallSign(), "CKOI");
        EXPECT_EQ(fm.GetNetworkCode(), "NRJ");
        EXPECT_EQ(fm.GetBannerCode(), "FM");
        EXPECT_EQ(fm.GetCountryCode(), "CA");
        EXPECT_EQ(fm.GetProvinceCode(), "QC");
        EXPECT_EQ(fm.GetName(), "Montréal");
        EXPECT_EQ(fm.GetStatus(), TStationStatus(1));
        EXPECT_EQ(fm.GetLimitsCode(), "");  // read and ignored
        EXPECT_EQ(fm.GetAntMode(), samDirectional);
        EXPECT_EQ(fm.GetCoord().GetLatRad(), 0.7930);
        EXPECT_EQ(fm.GetCoord().GetLonRad(), -1.2890);
        EXPECT_EQ(fm.GetGroundLevel_mAmsl(), 35.5);  // written with a decimal comma
        EXPECT_EQ(fm.GetRadCenter_mAmsl(), 300.25);
        EXPECT_EQ(fm.GetBeamTilt_deg(), -1.5);
        EXPECT_EQ(fm.GetMinVerGain_percent(), 0.125);
        EXPECT_EQ(fm.GetEHaat_mAgl(), 250);
        EXPECT_EQ(fm.GetVerPeakErp_W(), 41400);
        EXPECT_EQ(fm.GetVerAvgErp_W(), 30000);
        EXPECT_EQ(fm.GetHorPeakErp_W(), 41400.5);
        EXPECT_EQ(fm.GetHorAvgErp_W(), 30000);
        ExpectPoints(fm.GetHaat(), {{0, 250}, {90, 240.5}, {180, 230}, {270, 245}});
        ExpectPoints(fm.GetErpContour(), {});
        ExpectPoints(fm.GetOptionnalContour500(), {{0, 55.5}, {180, 40}});
        ExpectPoints(fm.GetOptionnalContour3000(), {});
        ASSERT_EQ(fm.GetHorAntPatCount(), 1);
        const TAntennaPattern* horizontal = fm.GetDefaultHorAntPat();
        ASSERT_NE(horizontal, nullptr);
        EXPECT_EQ(horizontal->GetKey(), 1234);
        // The key text puts the banner code after the call sign, padded with spaces to twelve
        // characters.
        EXPECT_EQ(horizontal->GetCallSignBanner(), "CKOI        FM");
        EXPECT_EQ(horizontal->GetUnit(), guRelativeField);
        ExpectPoints(*horizontal, {{0, 1}, {120, 0.5}, {240, 0.25}});
        ASSERT_EQ(fm.GetVerAntPatCount(), 1);
        // One vertical pattern is held, yet none is reported as the default; it is reached through
        // the list instead.
        EXPECT_EQ(fm.GetDefaultVerAntPat(), nullptr);
        EXPECT_EQ(fm.GetVerAntPatList()[0].GetTheoType(), TAntennaPatternTheoreticalType(4));
        EXPECT_EQ(fm.GetVerAntPatList()[0].GetKey(), 5);
        ExpectPoints(fm.GetVerAntPatList()[0], {{0, 0}, {45, -10}, {90, -80}});
    }
}

TEST(OldStationFileTest, Version2FmFileWithoutKeys) {
    for (const bool crlf : {false, true}) {
        SCOPED_TRACE(crlf ? "CR LF" : "LF");
        TempFolder dir;
        std::string bytes = ReadFileBytes(Fixture("olderv2.FM"));
        const TFm fm =
            LoadSaveReload<TFm>(dir, Write(dir, "old.FM", crlf ? WithCrLf(bytes) : bytes));
        // Version 2 values sit on bare lines without labels, as the country case below edits them,
        // so they are taken by their position.
        EXPECT_EQ(fm.GetChannel(), 205);
        EXPECT_NEAR(fm.GetFrequency_MHz(), 88.9, 1e-12);
        EXPECT_EQ(fm.GetClassCode(), "A");
        EXPECT_EQ(fm.GetCallSign(), "CIMF");
        EXPECT_EQ(fm.GetNetworkCode(), "");
        EXPECT_EQ(fm.GetCountryCode(), "US");  // country number 1
        EXPECT_EQ(fm.GetProvinceCode(), "VT");
        EXPECT_EQ(fm.GetName(), "Burlington");
        EXPECT_EQ(fm.GetStatus(), TStationStatus(0));
        EXPECT_EQ(fm.GetAntMode(), samOmni);
        EXPECT_EQ(fm.GetCoord().GetLatRad(), 0.77);
        EXPECT_EQ(fm.GetCoord().GetLonRad(), -1.27);
        EXPECT_EQ(fm.GetGroundLevel_mAmsl(), 100);
        EXPECT_EQ(fm.GetMinVerGain_percent(), 0.1);  // empty: the reset value stays
        EXPECT_EQ(fm.GetMaxErp_W(), 3000);
        EXPECT_EQ(fm.GetAvgErp_W(), 3000);
        ExpectPoints(fm.GetHaat(), {});
        ExpectPoints(fm.GetOptionnalContour500(), {});
        ExpectPoints(fm.GetOptionnalContour3000(), {{0, 15}});
        // No antenna pattern of either orientation is loaded from this file.
        EXPECT_EQ(fm.GetAntPatCount(), 0);
    }
}

TEST(OldStationFileTest, Version2CountryNumbers) {
    struct Case {
        const char* line;
        const char* country;
    };
    // Only a line reading 1, also with a leading blank, yields US; an empty line, 0 and 2 all
    // yield CA.
    const Case cases[] = {{"", "CA"}, {"0", "CA"}, {"1", "US"}, {"2", "CA"}, {" 1", "US"}};
    for (const Case& c : cases) {
        TempFolder dir;
        TFm fm;
        fm.LoadFromFile(
            Write(dir, "c.FM",
                  Altered("olderv2.FM", "\n0\n1\nVT\n", std::string("\n0\n") + c.line + "\nVT\n")));
        EXPECT_EQ(fm.GetCountryCode(), c.country) << c.line;
    }
}

TEST(OldStationFileTest, Version3TvFileWithoutKeys) {
    for (const bool crlf : {false, true}) {
        SCOPED_TRACE(crlf ? "CR LF" : "LF");
        TempFolder dir;
        std::string bytes = ReadFileBytes(Fixture("olderv3.TV"));
        const TTv tv =
            LoadSaveReload<TTv>(dir, Write(dir, "old.TV", crlf ? WithCrLf(bytes) : bytes));
        EXPECT_EQ(tv.GetChannel(), 9);
        EXPECT_EQ(tv.GetFrequency_MHz(), 186);
        EXPECT_EQ(tv.GetClassCode(), "REG");
        EXPECT_EQ(tv.GetCallSign(), "CBMT");
        EXPECT_EQ(tv.GetNetworkCode(), "CBC");
        EXPECT_EQ(tv.GetBannerCode(), "TV");
        EXPECT_EQ(tv.GetZone(), TTvZone(2));  // the file holds the zone plus one
        EXPECT_EQ(tv.GetCountryCode(), "CA");
        EXPECT_EQ(tv.GetName(), "Montréal");
        EXPECT_EQ(tv.GetStatus(), TStationStatus(2));
        EXPECT_EQ(tv.GetAntMode(), samOther);  // neither D nor O
        EXPECT_EQ(tv.GetCoord().GetLatRad(), 0.7942);
        EXPECT_EQ(tv.GetGroundLevel_mAmsl(), 50);
        EXPECT_EQ(tv.GetRadCenter_mAmsl(), 300);
        EXPECT_EQ(tv.GetBeamTilt_deg(), 0.75);
        EXPECT_EQ(tv.GetMinVerGain_percent(), 0.9);
        EXPECT_EQ(tv.GetEHaat_mAgl(), 280);
        EXPECT_EQ(tv.GetVisualPeakErp_W(), 325000);
        EXPECT_EQ(tv.GetVisualAvgErp_W(), 162500);
        EXPECT_EQ(tv.GetAuralPeakErp_W(), 32500);
        EXPECT_EQ(tv.GetAuralAvgErp_W(), 16250.5);
        EXPECT_TRUE(tv.GetLimitGradeBContour());
        EXPECT_EQ(tv.GetOffsetPrec(), "");  // no such lines before version 4
        EXPECT_EQ(tv.GetModulationType(), tvmAnalog);
        ExpectPoints(tv.GetHaat(), {{0, 275}, {180, 260}});
        ExpectPoints(tv.GetErpContour(), {});
        // The third flag is grade B's, the fourth grade A's.
        ExpectPoints(tv.GetOptionnalContourGradeB(), {{0, 80}, {180, 70}});
        ExpectPoints(tv.GetOptionnalContourGradeA(), {{0, 60}});
    }
}

TEST(OldStationFileTest, Version4TvFile) {
    for (const bool crlf : {false, true}) {
        SCOPED_TRACE(crlf ? "CR LF" : "LF");
        TempFolder dir;
        std::string bytes = ReadFileBytes(Fixture("olderv4.TV"));
        const TTv tv =
            LoadSaveReload<TTv>(dir, Write(dir, "old.TV", crlf ? WithCrLf(bytes) : bytes));
        EXPECT_EQ(tv.GetChannel(), 24);
        EXPECT_EQ(tv.GetFrequency_MHz(), 530);
        // The file's line is Zone:3, as the refusal cases edit it, so version 4 also stores the
        // zone plus one.
        EXPECT_EQ(tv.GetZone(), TTvZone(2));
        EXPECT_EQ(tv.GetStatus(), TStationStatus(0));
        EXPECT_EQ(tv.GetCoord().GetLonRad(), -1.2853);
        EXPECT_EQ(tv.GetMinVerGain_percent(), 0.1);
        EXPECT_EQ(tv.GetVisualPeakErp_W(), 1000000);
        EXPECT_EQ(tv.GetVisualAvgErp_W(), 500000);
        EXPECT_EQ(tv.GetAuralPeakErp_W(), 100000);
        EXPECT_EQ(tv.GetAuralAvgErp_W(), 50000);
        EXPECT_FALSE(tv.GetLimitGradeBContour());
        // These offset lines exist only from version 4 on; here the text is "-" and its indicator
        // is set.
        EXPECT_EQ(tv.GetOffsetPrec(), "-");
        EXPECT_TRUE(tv.GetOffsetPrecInd());
        EXPECT_EQ(tv.GetModulationType(), tvmDigital);
    }
}

// An empty Fmtv value is accepted by both loaders, whereas 1 in an FM file and 0 in a TV file are
// refused in the cases further down.
TEST(OldStationFileTest, AnEmptyServiceLinePassesBothKinds) {
    TempFolder dir;
    TTv tv;
    tv.LoadFromFile(Write(dir, "e.TV", Altered("olderv4.TV", "Fmtv:1", "Fmtv:")));
    EXPECT_EQ(tv.GetCallSign(), "CFTM");
    TFm fm;
    fm.LoadFromFile(Write(dir, "e.FM", Altered("olderv4.FM", "Fmtv:0", "Fmtv:")));
    EXPECT_EQ(fm.GetCallSign(), "CKOI");
}

TEST(OldStationFileTest, ModulationLettersOfVersion4) {
    struct Case {
        const char* letter;
        TTvModulationType type;
    };
    // A letter other than A or D leaves the value of the freshly reset record.
    const Case cases[] = {{"A", tvmAnalog}, {"D", tvmDigital}, {"X", tvmAnalog}, {"", tvmAnalog}};
    for (const Case& c : cases) {
        TempFolder dir;
        TTv tv;
        tv.LoadFromFile(Write(
            dir, "m.TV",
            Altered("olderv4.TV", "ModulationType:D", std::string("ModulationType:") + c.letter)));
        EXPECT_EQ(tv.GetModulationType(), c.type) << c.letter;
    }
}

// One refused load: a trace label, the fixture to start from, the text to swap in it, and the
// exact message the exception must carry, with all its layers.
struct RefusalCase {
    const char* what;
    const char* fixture;
    std::string from;
    std::string to;
    std::string message;
};

// Each case runs with both LF and CR LF line ends. The record first holds a valid current-format
// station, so the comparison after the failure shows that a half-read old file leaves none of its
// fields behind.
void ExpectRefusals(const std::vector<RefusalCase>& cases) {
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.what);
        for (const bool crlf : {false, true}) {
            TempFolder dir;
            std::string bytes = Altered(c.fixture, c.from, c.to);
            // The fixture's suffix picks both the record type and the extension of the written
            // file.
            const bool isFm = std::string(c.fixture).ends_with(".FM");
            const std::string path =
                Write(dir, isFm ? "bad.FM" : "bad.TV", crlf ? WithCrLf(bytes) : bytes);
            if (isFm) {
                TFm fm;
                fm.LoadFromFile(Fixture("current.FM"));
                const TFm before(fm);
                // FailureOf runs the load and gives back the text it failed with, which is
                // compared whole.
                EXPECT_EQ(FailureOf([&] { fm.LoadFromFile(path); }), c.message);
                ExpectSameFm(fm, before);
                EXPECT_EQ(fm.GetFrequency_MHz(), 88.5);  // the record's own, not its channel's
            } else {
                TTv tv;
                tv.LoadFromFile(Fixture("current.TV"));
                const TTv before(tv);
                EXPECT_EQ(FailureOf([&] { tv.LoadFromFile(path); }), c.message);
                ExpectSameTv(tv, before);
            }
        }
    }
}

// An FM load reports two layers, the general load and the old-file step. A TV load adds only the
// general one, as the direct TTv call in the last test also shows.
const std::string kFm = "TFm::LoadFromFile has failed.\nTFm::LoadFromOldFile has failed.\n";
const std::string kTv = "TTv::LoadFromFile has failed.\n";
const std::string kNoVersion =
    "Error while loading the station's data. Cannot determinate the current version of "
    "station.\n";
// Unlike the other texts, this one ends without a line end, and the comparison is exact.
const std::string kUnsupported =
    "Failed to read the station data file.\nThe information is saved in a format no longer "
    "supported.";
const std::string kNoVertical =
    "Error while loading the station's data. The header [VERTICAL PATTERN] was not found\n";

TEST(OldStationFileTest, HeadersThatNameNoReadableVersionAreRefused) {
    // Versions 5 and 1 are numbers the reader recognises but declines, and X fails as an integer.
    // Headers with nothing or only one character after the v give no version at all.
    ExpectRefusals({
        {"version 5", "olderv4.FM", "[STATIONv4]", "[STATIONv5]", kFm + kUnsupported},
        {"version 1", "olderv4.TV", "[STATIONv4]", "[STATIONv1]", kTv + kUnsupported},
        {"version X", "olderv4.FM", "[STATIONv4]", "[STATIONvX]",
         kFm + "'X' is not a valid integer value"},
        // Headers too short to hold a version and its closing character.
        {"no closing character", "olderv4.FM", "[STATIONv4]", "[STATIONv4", kFm + kNoVersion},
        {"bare", "olderv4.FM", "[STATIONv4]", "[STATIONv", kFm + kNoVersion},
        {"no version", "olderv4.TV", "[STATIONv4]", "[STATIONv]", kTv + kNoVersion},
    });
}

TEST(OldStationFileTest, RecordsThatDoNotFitAreRefused) {
    // The Fmtv line tells FM from TV, numbers must convert whole, and keyed lines must carry their
    // exact key. The vertical section header is plural in version 4 but singular in versions 2 and
    // 3, so each form refuses the other's. A bad number inside a pattern keeps the pattern
    // loader's own message layers beneath the station's.
    ExpectRefusals({
        {"TV in an FM file", "olderv4.FM", "Fmtv:0", "Fmtv:1",
         kFm + "Error, this is not a fm file.\n"},
        {"FM in a TV file", "olderv4.TV", "Fmtv:1", "Fmtv:0",
         kTv + "Error, this is not a TV file.\n"},
        {"not a number", "olderv4.FM", "Channel:250", "Channel:2x0",
         kFm + "'2x0' is not a valid integer value"},
        {"empty TV zone", "olderv4.TV", "Zone:3", "Zone:", kTv + "'' is not a valid integer value"},
        {"float", "olderv4.FM", "RadCenter:300.25", "RadCenter:300.2.5",
         kFm + "'300.2.5' is not a valid floating point value"},
        {"missing key", "olderv4.FM", "Channel:250", "Chanel:250",
         kFm + "kv::GetNextRecord has failed.\nVariable Channel Not Found"},
        {"coordinates key", "olderv4.FM", "Coordinates:", "Coordinate:",
         kFm + "Error while loading the station's data. The variable Coordinates was not "
               "found\n"},
        {"pattern", "olderv4.FM", "4 H\n0 250", "4 H\n0 high",
         kFm + "Unable to load pattern from stream.\nAn undefined error has occured."},
        {"no horizontal header", "olderv4.FM", "[HORIZONTAL PATTERNS]", "[HORIZONTAL PATTERN]",
         kFm + "Error while loading the station's data. The header [HORIZONTAL PATTERN] was not "
               "found\n"},
        {"version 4 with the short header", "olderv4.TV", "[VERTICAL PATTERNS]",
         "[VERTICAL PATTERN]", kTv + kNoVertical},
        {"version 3 with the long header", "olderv3.TV", "[VERTICAL PATTERN]",
         "[VERTICAL PATTERNS]", kTv + kNoVertical},
        {"version 2 with the long header", "olderv2.FM", "[VERTICAL PATTERN]",
         "[VERTICAL PATTERNS]", kFm + kNoVertical},
    });
}

// Failures of the stream itself (a coordinate that does not read, a line over 39 characters, the
// end of the file where a line must be): refused like the others, the record as it was.
TEST(OldStationFileTest, StreamFailuresAreRefusedAndTheRecordIsRestored) {
    // A stream failure carries only the generic text under the load layers, with no line or field
    // named.
    const std::string fmUndefined = kFm + "An undefined error has occured.";
    const std::string tvUndefined = kTv + "An undefined error has occured.";
    // Forty dashes is one more than the 39 characters a line may hold. The last case removes the
    // closing [/STATION] line, so the file ends where a line is still expected.
    ExpectRefusals({
        {"coordinate", "olderv4.FM", "0.7930", "north", fmUndefined},
        {"coordinate v3", "olderv3.TV", "0.7942 -1.2853", "0.7942 west", tvUndefined},
        {"no colon", "olderv4.TV", "Coordinates:0.7942", "Coordinates 0.7942", tvUndefined},
        {"long separator", "olderv4.FM", "-------------------- scalars end", std::string(40, '-'),
         fmUndefined},
        {"end of file", "olderv3.TV", "[/ANTENNAPATTERNLIST] end\n[/STATION]\n",
         "[/ANTENNAPATTERNLIST] end\n", tvUndefined},
    });
}

TEST(OldStationFileTest, CoordinatesWithADecimalCommaAreRead) {
    TempFolder dir;
    TTv tv;
    // A decimal comma, a tab between the two numbers and trailing blanks are all accepted in the
    // coordinate line.
    tv.LoadFromFile(
        Write(dir, "c.TV", Altered("olderv3.TV", "0.7942 -1.2853", "0,7942\t-1,2853  ")));
    EXPECT_EQ(tv.GetCoord().GetLatRad(), 0.7942);
    EXPECT_EQ(tv.GetCoord().GetLonRad(), -1.2853);
    // Radians beyond the half turn are brought back as the coordinate's extraction does.
    tv.LoadFromFile(Write(dir, "d.TV", Altered("olderv3.TV", "0.7942 -1.2853", "0.5 4")));
    // 4 radians lies beyond pi, so one full turn is taken off: 4 − 2π ≈ −2.2832.
    EXPECT_NEAR(tv.GetCoord().GetLonRad(), 4 - 2 * M_PI, 1e-15);
}

TEST(OldStationFileTest, ASeparatorOf39CharactersIsRead) {
    TempFolder dir;
    TFm fm;
    // Exactly 39 dashes is the longest separator that still reads, against the 40 refused above.
    fm.LoadFromFile(
        Write(dir, "s.FM",
              Altered("olderv4.FM", "-------------------- scalars end", std::string(39, '-'))));
    EXPECT_EQ(fm.GetCallSign(), "CKOI");
}

TEST(OldStationFileTest, LoadFromOldFileAloneAlsoRestoresTheRecord) {
    TempFolder dir;
    const std::string path =
        Write(dir, "x", Altered("olderv4.FM", "[HORIZONTAL PATTERNS]", "[HORIZONTAL]"));
    TFm fm;
    fm.SetCallSign("KEEP");
    // Called directly, the old-file reader gives only its own layer and the cause, without
    // TFm::LoadFromFile's layer.
    EXPECT_EQ(FailureOf([&] { fm.LoadFromOldFile(path); }),
              "TFm::LoadFromOldFile has failed.\nError while loading the station's data. The "
              "header [HORIZONTAL PATTERN] was not found\n");
    // The call sign set beforehand and the still empty HAAT pattern show that nothing from the
    // partly read file was kept.
    EXPECT_EQ(fm.GetCallSign(), "KEEP");
    EXPECT_EQ(fm.GetHaat().Size(), 0);
    TTv tv;
    // TTv's old-file reader adds no layer of its own, so only the kind check's message comes back.
    EXPECT_EQ(FailureOf([&] { tv.LoadFromOldFile(path); }), "Error, this is not a TV file.\n");
    // The name is used as given: no extension is added.
    fm.LoadFromOldFile(Write(dir, "plain", ReadFileBytes(Fixture("olderv4.FM"))));
    EXPECT_EQ(fm.GetCallSign(), "CKOI");
}

}  // namespace
}  // namespace kv
