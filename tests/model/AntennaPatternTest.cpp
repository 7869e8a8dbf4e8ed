// Antenna patterns: gain units, theoretical curves, texts, reduction, stream forms and files.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <iomanip>
#include <random>
#include <sstream>

#include "PatternTestSupport.h"
#include "StationTestSupport.h"
#include "common/DateTime.h"
#include "common/Exceptions.h"
#include "model/Tantennapattern.h"

namespace kv {
namespace {

using testing_support::ExpectSameAntennaPattern;
using testing_support::ExpectSamePoints;
using testing_support::FailureOf;
using testing_support::Fixture;
using testing_support::ReadFileBytes;
using testing_support::TempFolder;

// Pi computed here, apart from the library constant, for the independent array factor.
const double kPi = std::acos(-1.0);

// The table pins each conversion: dB to field is 10^(dB/20) and to power 10^(dB/10), and field and
// power go back through 20 and 10 times log10. So -6 dB is a field of about 0.501 and 20 dB a
// power of 100. A zero or negative field gives the -80 dB floor, a dB value of -2,000,000 is also
// replaced by -80, and unit values outside the three leave the value as it is.
TEST(ConvertGainTest, TheTableOfConversions) {
    struct Case {
        TGainUnits from;
        TGainUnits to;
        double value;
        double expected;
    };
    for (const Case& c : {
             Case{guDb, guDb, -3, -3},
             Case{guDb, guRelativeField, -6, std::pow(10.0, -0.3)},
             Case{guDb, guRelativePower, -10, 0.1},
             Case{guDb, guRelativePower, 20, 100},
             Case{guRelativeField, guDb, 0.5, 20 * std::log10(0.5)},
             Case{guRelativeField, guDb, 0, -80},   // log of 0
             Case{guRelativeField, guDb, -1, -80},  // not a number
             Case{guRelativeField, guRelativePower, 0.5, 0.25},
             Case{guRelativePower, guDb, 0.5, -3.0102999566398120},
             Case{guRelativePower, guDb, 1e-200, -2000},  // kept: above -1,000,000
             Case{guRelativePower, guRelativeField, 0.25, 0.5},
             Case{guDb, guDb, -2e6, -80},
             Case{static_cast<TGainUnits>(3), guDb, 0.5, 0.5},  // no conversion defined
             Case{guDb, static_cast<TGainUnits>(9), -6, -6},
         }) {
        EXPECT_NEAR(ConvertGain(c.from, c.to, c.value), c.expected, 1e-9)
            << int(c.from) << "->" << int(c.to) << " " << c.value;
    }
}

// Each dB value is first expressed in unit from, then taken to unit to and back. The tolerance is
// 1e-12 relative to the value, or 1e-12 absolute when the value is below 1.
TEST(ConvertGainTest, RoundTripsBetweenEveryPairOfUnits) {
    // Gains as a value of each unit: dB anywhere, fields and powers positive.
    const std::vector<double> dbValues = {-60, -20.5, -3, 0, 0.7, 10};
    // 0 to 2 are cast to the three gain units.
    for (int from = 0; from < 3; ++from) {
        for (int to = 0; to < 3; ++to) {
            for (double db : dbValues) {
                const double value = ConvertGain(guDb, static_cast<TGainUnits>(from), db);
                const double there =
                    ConvertGain(static_cast<TGainUnits>(from), static_cast<TGainUnits>(to), value);
                const double back =
                    ConvertGain(static_cast<TGainUnits>(to), static_cast<TGainUnits>(from), there);
                EXPECT_NEAR(back, value, 1e-12 * std::max(1.0, std::fabs(value)))
                    << from << "->" << to << " " << db;
            }
        }
    }
}

// |sum of n unit phasors one wavelength apart| / n, times the element's cos(a): the array
// factor summed term by term, independent of the closed form the pattern uses.
double ArrayGainDb(int n, double degrees) {
    // Converts degrees to radians.
    const double a = degrees * kPi / 180.0;
    std::complex<double> sum = 0;
    for (int k = 0; k < n; ++k) {
        // Element k lags by 2πk sin(a), one wavelength apart. For 4 bays at 30 degrees the phases
        // are 0, π, 2π and 3π, and the phasors cancel to 0.
        sum += std::polar(1.0, 2.0 * kPi * k * std::sin(a));
    }
    const double f = std::cos(a) * std::abs(sum);
    // A field under 1e-8 is reported as -80 dB, the value the pattern gives at exact nulls.
    return f > 1e-8 ? 20.0 * std::log10(f / n) : -80.0;
}

// Each bay count n from 1 to 12 must give 181 points from 0 to 90 degrees in half-degree steps.
// Each also gets key n + 1, name "BAY-" with two digits, vertical orientation, dB and today's
// date.
TEST(TheoreticalPatternTest, BaysFollowTheArrayFactor) {
    for (int n = 1; n <= 12; ++n) {
        const TAntennaPattern pattern(static_cast<TAntennaPatternTheoreticalType>(n));
        ASSERT_EQ(pattern.Size(), 181) << n;
        EXPECT_EQ(pattern.GetKey(), n + 1);
        EXPECT_EQ(pattern.GetCallSignBanner(), (n < 10 ? "BAY-0" : "BAY-") + std::to_string(n));
        EXPECT_EQ(pattern.GetOrientation(), poVertical);
        EXPECT_EQ(pattern.GetUnit(), guDb);
        EXPECT_EQ(pattern.GetDate(), Today());
        for (int i = 0; i < pattern.Size(); ++i) {
            const TPolarPoint& p = *pattern.GetPoint(i);
            EXPECT_EQ(p.GetAngle(), 0.5 * i);
            const double expected = ArrayGainDb(n, p.GetAngle());
            // Near a null both computations fall steeply and differ widely in dB. Below -60 dB
            // only a level under -55 is required.
            if (expected > -60.0) {
                EXPECT_NEAR(p.GetValue(), expected, 1e-7) << n << " bays at " << p.GetAngle();
            } else {
                EXPECT_LT(p.GetValue(), -55.0) << n << " bays at " << p.GetAngle();
            }
        }
    }
    // The figures of hand computation: 4 bays null at 90 degrees and at asin(2/4) = 30 degrees;
    // 1 bay is the element alone, 20 log10(cos 60) = -6.0206 dB at 60 degrees.
    const TAntennaPattern four(static_cast<TAntennaPatternTheoreticalType>(4));
    double v = 0;
    // GetValue reports success and writes the value into its out-parameter.
    ASSERT_TRUE(four.GetValue(0, v));
    EXPECT_EQ(v, 0.0);
    ASSERT_TRUE(four.GetValue(90, v));
    EXPECT_EQ(v, -80.0);
    // asin(2/4) is 30 degrees, the first null of four bays.
    ASSERT_TRUE(four.GetValue(std::asin(2.0 / 4.0) * 180.0 / kPi, v));
    EXPECT_EQ(v, -80.0);
    const TAntennaPattern one(attBay01);
    ASSERT_TRUE(one.GetValue(60, v));
    EXPECT_NEAR(v, -6.0206, 1e-4);
    EXPECT_NEAR(v, 20 * std::log10(0.5), 1e-12);
}

// The omnidirectional pattern has key 1 and eight points, and gives 0 dB at every angle, even
// between stored points.
TEST(TheoreticalPatternTest, OmniAndUnitsAndTypes) {
    TAntennaPattern omni(attOmni);
    EXPECT_EQ(omni.GetKey(), 1);
    EXPECT_EQ(omni.GetCallSignBanner(), "OMNI");
    EXPECT_EQ(omni.GetOrientation(), poHorizontal);
    EXPECT_EQ(omni.Size(), 8);
    EXPECT_EQ(omni.AtAngleNorm(123.4), 0.0);

    // Computed with the unit set to relative field, the curve comes out in relative field.
    TAntennaPattern field;
    // The unit is set before the curve is computed, so the dB curve comes out converted: 0 dB is a
    // field of 1 and -80 dB is 10^-4.
    field.SetUnit(guRelativeField);
    field.SetTheoType(static_cast<TAntennaPatternTheoreticalType>(4));
    EXPECT_EQ(field.GetUnit(), guRelativeField);
    double v = 0;
    ASSERT_TRUE(field.GetValue(0, v));
    EXPECT_EQ(v, 1.0);
    ASSERT_TRUE(field.GetValue(90, v));
    EXPECT_NEAR(v, 1e-4, 1e-18);  // -80 dB
    ASSERT_TRUE(field.GetValue(10, v));
    EXPECT_NEAR(v, std::pow(10.0, ArrayGainDb(4, 10) / 20.0), 1e-12);
    EXPECT_EQ(field.GetTheoType(), 4);
    EXPECT_EQ(field.GetType(), aptDefault);  // only 14 makes the type theoretical

    // Each case calls SetType, then SetTheoType. A user type becomes theoretical once a
    // theoretical type is set. On a theoretical pattern, not-applicable becomes unknown. A brief
    // pattern keeps not-applicable.
    struct Case {
        TAntennaPatternType type;
        TAntennaPatternTheoreticalType theo;
        TAntennaPatternType typeAfter;
        TAntennaPatternTheoreticalType theoAfter;
    };
    for (const Case& c : {Case{aptUser, attUnknown, aptTheoretical, attUnknown},
                          Case{aptTheoretical, attNotApplicable, aptTheoretical, attUnknown},
                          Case{aptBrief, attNotApplicable, aptBrief, attNotApplicable}}) {
        TAntennaPattern pattern;
        pattern.SetType(c.type);
        pattern.SetTheoType(c.theo);
        EXPECT_EQ(pattern.GetType(), c.typeAfter);
        EXPECT_EQ(pattern.GetTheoType(), c.theoAfter);
    }
    // Setting a type also sets the theoretical type: theoretical gives unknown and precise gives
    // not applicable.
    TAntennaPattern typed;
    typed.SetType(aptTheoretical);
    EXPECT_EQ(typed.GetTheoType(), attUnknown);
    typed.SetType(aptPrecise);
    EXPECT_EQ(typed.GetTheoType(), attNotApplicable);
}

TEST(TheoreticalPatternTest, ABadBayCountLeavesThePatternUntouched) {
    // Only a stored value can be out of range: the stream form carries it as it stands.
    std::istringstream in(ReadFileBytes(Fixture("current.HorAntPat")));
    TAntennaPattern pattern;
    in >> pattern;
    pattern.SetUnit(guRelativePower);
    std::stringstream withBadType;
    withBadType << pattern;
    std::string text = withBadType.str();
    // "TheoType: 13" and "TheoType: 20" are both 12 characters, so only the value changes.
    text.replace(text.find("TheoType: 13"), 12, "TheoType: 20");
    std::istringstream bad(text);
    bad >> pattern;
    ASSERT_EQ(pattern.GetTheoType(), 20);
    // A copy taken before the failing calls, to show they change nothing.
    const TAntennaPattern before(pattern);
    try {
        pattern.CalculateTheoAntPat();
        ADD_FAILURE();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message, "Invalid theoretical antenna pattern");
    }
    ExpectSameAntennaPattern(pattern, before);
    try {
        pattern.SetTheoType(static_cast<TAntennaPatternTheoreticalType>(15));
        ADD_FAILURE();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message, "Invalid theoretical antenna pattern");
    }
    ExpectSameAntennaPattern(pattern, before);
}

// The call sign is trimmed, upper-cased and cut or padded to 12 characters, and the banner is
// trimmed, upper-cased and cut to 2. Characters are counted, not bytes. So "abcdefghijklmnop"
// keeps "ABCDEFGHIJKL", "xyz" keeps "XY", and accented letters are upper-cased.
TEST(AntennaPatternTest, CallSignAndBannerMakeFourteenCharacters) {
    struct Case {
        const char* callSign;
        const char* banner;
        const char* name;
    };
    for (const Case& c :
         {Case{"  cfra  ", " fm ", "CFRA        FM"},
          Case{"abcdefghijklmnop", "xyz", "ABCDEFGHIJKLXY"}, Case{"", "", "              "},
          Case{" montréal-québec", "é", "MONTRÉAL-QUÉÉ "}}) {
        TAntennaPattern pattern;
        pattern.SetCallSignBanner(c.callSign, c.banner);
        EXPECT_EQ(pattern.GetCallSignBanner(), c.name) << c.callSign;
    }
    TAntennaPattern pattern;
    // SetCallSignBanner2 stores the text as given, with no trimming, case change or width.
    pattern.SetCallSignBanner2("  as is ");
    EXPECT_EQ(pattern.GetCallSignBanner(), "  as is ");
}

// Type values past 4 fall back to "Default", and units past 2 fall back to "Unknown".
TEST(AntennaPatternTest, TextsInBothLanguages) {
    struct TypeCase {
        int type;
        const char* english;
        const char* french;
    };
    for (const TypeCase& c :
         {TypeCase{0, "Brief", "Bref"}, TypeCase{1, "Precise", "Précis"},
          TypeCase{2, "Theoretical", "Théorique"}, TypeCase{3, "User", "Usager"},
          TypeCase{4, "Default", "Défaut"}, TypeCase{9, "Default", "Défaut"}}) {
        TAntennaPattern pattern;
        pattern.SetType(static_cast<TAntennaPatternType>(c.type));
        EXPECT_EQ(pattern.GetTypeString(lgEnglish), c.english);
        EXPECT_EQ(pattern.GetTypeString(lgFrench), c.french);
    }
    struct TheoCase {
        int theo;
        const char* english;
        const char* french;
    };
    for (const TheoCase& c :
         {TheoCase{0, "Omni", "Omni"}, TheoCase{1, "Bay01", "Baie01"},
          TheoCase{7, "Bay07", "Baie07"}, TheoCase{12, "Bay12", "Baie12"},
          TheoCase{13, "Not Applicable", "Non applicable"}, TheoCase{14, "Unknown", "Inconnu"},
          TheoCase{40, "Unknown", "Inconnu"}}) {
        // Each value is written into a default pattern's stream form in place of "TheoType: 13"
        // and read back. This also carries values the setter refuses, such as 40.
        std::ostringstream text;
        text << TAntennaPattern();
        std::string form = text.str();
        form.replace(form.find("TheoType: 13"), 12, "TheoType: " + std::to_string(c.theo));
        std::istringstream in(form);
        TAntennaPattern pattern;
        in >> pattern;
        EXPECT_EQ(pattern.GetTheoTypeString(lgEnglish), c.english);
        EXPECT_EQ(pattern.GetTheoTypeString(lgFrench), c.french);
    }
    struct UnitCase {
        int unit;
        const char* english;
        const char* french;
    };
    for (const UnitCase& c :
         {UnitCase{0, "dB", "dB"}, UnitCase{1, "Relative Fields", "Champs relatif"},
          UnitCase{2, "Relative Power", "Puissance relative"}, UnitCase{3, "Unknown", "Inconnu"}}) {
        TAntennaPattern pattern;
        pattern.SetUnit(static_cast<TGainUnits>(c.unit));
        EXPECT_EQ(pattern.GetUnitString(lgEnglish), c.english);
        EXPECT_EQ(pattern.GetUnitString(lgFrench), c.french);
    }
}

// A language that does not exist has no texts: each operation gives its own default text
// ("Default" for the type, "Unknown" for the theoretical type and the unit), never the English
// text of the value as if the language were English.
TEST(AntennaPatternTest, ALanguageThatDoesNotExistGetsTheDefaultTexts) {
    // The values 2, 3 and 255 are cast to the language type.
    for (const int language : {2, 3, 255}) {
        const TLanguage other = static_cast<TLanguage>(language);
        for (const int type : {0, 1, 2, 3, 4, 9}) {
            TAntennaPattern pattern;
            pattern.SetType(static_cast<TAntennaPatternType>(type));
            EXPECT_EQ(pattern.GetTypeString(other), "Default") << language << " " << type;
        }
        // The same pattern has its English name, so only the language makes the text fall back.
        TAntennaPattern bays(static_cast<TAntennaPatternTheoreticalType>(4));
        EXPECT_EQ(bays.GetTheoTypeString(lgEnglish), "Bay04");
        EXPECT_EQ(bays.GetTheoTypeString(other), "Unknown") << language;
        TAntennaPattern omni(attOmni);
        EXPECT_EQ(omni.GetTheoTypeString(other), "Unknown") << language;
        for (const int unit : {0, 1, 2}) {
            TAntennaPattern pattern;
            pattern.SetUnit(static_cast<TGainUnits>(unit));
            EXPECT_EQ(pattern.GetUnitString(other), "Unknown") << language << " " << unit;
        }
    }
}

// A copy compares equal, and changing only the name makes it unequal.
TEST(AntennaPatternTest, ComparisonsFollowKeysNamesAndTypes) {
    TAntennaPattern a;
    a.SetKey(1);
    a.SetCallSignBanner("CFRA", "FM");
    TAntennaPattern b(a);
    EXPECT_TRUE(a == b);
    b.SetCallSignBanner("CFRB", "FM");
    EXPECT_FALSE(a == b);
    EXPECT_TRUE(a != 3);
    EXPECT_FALSE(a != aptDefault);

    // Equal keys are unordered whatever else differs, which breaks transitivity: a < b and
    // b < c while a and c are unordered. Nothing may sort with it.
    TAntennaPattern c;
    c.SetKey(1);
    c.SetOrientation(poVertical);
    b.SetKey(0);
    b.SetOrientation(poVertical);
    EXPECT_FALSE(a < c);
    EXPECT_FALSE(c < a);
    EXPECT_TRUE(a < b);  // by orientation
    EXPECT_TRUE(b < c);  // same orientation and type, by key
    TAntennaPattern d;
    d.SetKey(0);
    d.SetType(aptBrief);
    EXPECT_TRUE(d < a);  // same orientation, by type before key
}

// ResizeAntPattern removes points one at a time until the count is reached. Each time it removes
// the point deviating least from the line through its neighbours, wrapping around the ends. Asking
// for 5 of 4 points removes nothing.
TEST(AntennaPatternTest, ReductionRemovesThePointsThatLieClosestToTheirNeighboursLine) {
    // Deviations from the line between the circular neighbours (stored angles as they are):
    // A(0,0): 7.5; B(90,5): 0; C(180,10): 7.5; D(270,0): 15. B goes first; then among A, C, D
    // (30, 10, 15) C goes.
    TAntennaPattern pattern;
    for (auto [a, v] : {std::pair{0.0, 0.0}, {90.0, 5.0}, {180.0, 10.0}, {270.0, 0.0}}) {
        pattern.Add(a, v);
    }
    // Read before reducing, to show that reduction leaves the lookup cache alone.
    const double cached = pattern.AtAngleNorm(90);
    pattern.ResizeAntPattern(5);
    EXPECT_EQ(pattern.Size(), 4);
    pattern.ResizeAntPattern(3);
    ASSERT_EQ(pattern.Size(), 3);
    EXPECT_EQ(pattern.GetPoint(1)->GetAngle(), 180.0);
    pattern.ResizeAntPattern(2);
    ASSERT_EQ(pattern.Size(), 2);
    EXPECT_EQ(pattern.GetPoint(0)->GetAngle(), 0.0);
    EXPECT_EQ(pattern.GetPoint(1)->GetAngle(), 270.0);
    EXPECT_EQ(pattern.AtAngleNorm(90), cached);  // the cache is left as it was

    // Ties remove the earlier point.
    TAntennaPattern flat;
    for (double a : {0.0, 90.0, 180.0, 270.0}) {
        flat.Add(a, 1);
    }
    // All deviations tie at 0, so the point at 0 goes, then the one at 90, leaving 180 and 270.
    flat.ResizeAntPattern(2);
    ASSERT_EQ(flat.Size(), 2);
    EXPECT_EQ(flat.GetPoint(0)->GetAngle(), 180.0);

    // A negative count is 0, and stops once nothing is left.
    flat.ResizeAntPattern(-3);
    EXPECT_EQ(flat.Size(), 0);

    // No deviation below 999.9: the points stay, and the call ends.
    TAntennaPattern spiky;
    // Each point sits 2000 away from the line between its neighbours, over the 999.9 limit, so
    // none is removed.
    for (auto [a, v] : {std::pair{0.0, 0.0}, {90.0, 2000.0}, {180.0, 0.0}, {270.0, 2000.0}}) {
        spiky.Add(a, v);
    }
    spiky.ResizeAntPattern(1);
    EXPECT_EQ(spiky.Size(), 4);
}

// Reset clears the unit, type, theoretical type, description, orientation and points. It keeps the
// key 4, the name and today's date set by the bay constructor.
TEST(AntennaPatternTest, ResetKeepsKeyNameAndDate) {
    TAntennaPattern pattern(static_cast<TAntennaPatternTheoreticalType>(3));
    pattern.SetDescription("d");
    pattern.SetUnit(guRelativePower);
    pattern.Reset();
    EXPECT_EQ(pattern.GetKey(), 4);
    EXPECT_EQ(pattern.GetCallSignBanner(), "BAY-03");
    EXPECT_EQ(pattern.GetDate(), Today());
    EXPECT_EQ(pattern.GetUnit(), guDb);
    EXPECT_EQ(pattern.GetType(), aptDefault);
    EXPECT_EQ(pattern.GetTheoType(), attNotApplicable);
    EXPECT_EQ(pattern.GetDescription(), "");
    EXPECT_EQ(pattern.GetOrientation(), poHorizontal);
    EXPECT_EQ(pattern.Size(), 0);
}

// Lower-case names are stored upper-case, and the description's accented letters must survive the
// file.
TAntennaPattern GoldenPattern() {
    TAntennaPattern pattern;
    pattern.SetCallSignBanner("cfra", "fm");
    pattern.SetType(aptPrecise);
    pattern.SetDate(38000.75);  // written as whole days
    pattern.SetKey(4711);
    pattern.SetDescription("Mesuré à Montréal");
    pattern.Add(0, 0);
    pattern.Add(120.5, -3.0103);
    pattern.Add(240, -0.1);
    return pattern;
}

// The written stream and the saved file match the fixture byte for byte. Loading gives the pattern
// back with its date cut to whole days.
TEST(AntennaPatternTest, WritesTheCurrentFormByteForByte) {
    std::ostringstream out;
    out << GoldenPattern();
    EXPECT_EQ(out.str(), ReadFileBytes(Fixture("current.HorAntPat")));

    TempFolder folder;
    GoldenPattern().SaveToFile(folder / "golden");
    EXPECT_EQ(ReadFileBytes(folder / "golden.HorAntPat"),
              ReadFileBytes(Fixture("current.HorAntPat")));
    TAntennaPattern loaded;
    loaded.LoadFromFile(folder / "golden.HorAntPat");
    TAntennaPattern expected = GoldenPattern();
    expected.SetDate(38000);
    ExpectSameAntennaPattern(loaded, expected);

    // SaveToFile adds ".VerAntPat" or ".HorAntPat" by orientation and keeps a name already ending
    // in the matching extension, whatever its case. When the name ends in the other extension, it
    // appends its own.
    TAntennaPattern vertical(static_cast<TAntennaPatternTheoreticalType>(2));
    vertical.SaveToFile(folder / "bay");
    vertical.SaveToFile(folder / "kept.verantpat");
    EXPECT_TRUE(std::filesystem::exists(folder / "bay.VerAntPat"));
    EXPECT_TRUE(std::filesystem::exists(folder / "kept.verantpat"));
    GoldenPattern().SaveToFile(folder / "bay.VerAntPat");  // horizontal: its own extension
    EXPECT_TRUE(std::filesystem::exists(folder / "bay.VerAntPat.HorAntPat"));
}

// Dates are truncated toward zero: 38000.75 is 38000, -0.5 is 0 and -1.5 is -1. Each is looked up
// together with the label's fixed leading blanks.
TEST(AntennaPatternTest, DatesAreWrittenAsWholeDays) {
    for (auto [date, text] :
         {std::pair{38000.75, "38000"}, {0.0, "0"}, {-0.5, "0"}, {-1.5, "-1"}}) {
        TAntennaPattern pattern;
        pattern.SetDate(date);
        std::ostringstream out;
        out << pattern;
        EXPECT_NE(out.str().find("                        Date: " + std::string(text) + "\n"),
                  std::string::npos)
            << date;
    }
}

TEST(AntennaPatternTest, ReadsTheOlderKeyedForms) {
    // The v2 fixture is in relative field, and its points must come back as (0, 1), (120, 0.5) and
    // (240, 0.25).
    TAntennaPattern v2;
    v2.LoadFromFile(Fixture("olderv2.HorAntPat"));
    EXPECT_EQ(v2.GetCallSignBanner(), "CKOI        FM");
    EXPECT_EQ(v2.GetType(), aptPrecise);
    EXPECT_EQ(v2.GetDate(), EncodeDate(2003, 11, 24));
    EXPECT_EQ(v2.GetUnit(), guRelativeField);
    EXPECT_EQ(v2.GetKey(), 1234);
    EXPECT_EQ(v2.GetTheoType(), attNotApplicable);
    TPattern points;
    points.Add(0, 1);
    points.Add(120, 0.5);
    points.Add(240, 0.25);
    ExpectSamePoints(v2, points);

    // Version 1: values without keys; a theoretical vertical pattern takes its bay count from
    // the name, which is then emptied; "00/00/00" leaves the date.
    TAntennaPattern v1;
    // The date is set beforehand so the fixture's "00/00/00" can be seen to leave it unchanged.
    v1.SetDate(12345);
    std::istringstream in(ReadFileBytes(Fixture("olderv1.VerAntPat")));
    in >> v1;
    EXPECT_EQ(v1.GetCallSignBanner(), "");
    EXPECT_EQ(v1.GetType(), aptTheoretical);
    EXPECT_EQ(v1.GetTheoType(), 4);
    EXPECT_EQ(v1.GetDate(), 12345);
    EXPECT_EQ(v1.GetKey(), 5);
    EXPECT_EQ(v1.GetOrientation(), poVertical);
    EXPECT_EQ(v1.Size(), 3);
    EXPECT_EQ(v1.AtAngle(45), -10.0);
}

// An older theoretical pattern names its bay count ("BAY-01" to "BAY-12", two digits); the
// top of that range and the two-digit counts beside it are read whole. A horizontal one is the
// omnidirectional pattern, whatever its name.
TEST(AntennaPatternTest, OlderTheoreticalNamesGiveTheirBayCount) {
    const std::string old = ReadFileBytes(Fixture("olderv1.VerAntPat"));
    struct Case {
        std::string name;
        char orientation;
        int theoType;
    };
    for (const Case& c : {
             Case{"BAY-01", 'V', 1},
             Case{"BAY-02", 'V', 2},
             Case{"BAY-09", 'V', 9},
             Case{"BAY-10", 'V', 10},
             Case{"BAY-11", 'V', 11},
             Case{"BAY-12", 'V', 12},
             Case{"BAY-12", 'H', 0},
             Case{"OMNI", 'H', 0},
         }) {
        std::string text = old;
        // The fixture's "BAY-04" and the orientation letter after "3 " are replaced, to try each
        // name with each orientation.
        text.replace(text.find("BAY-04"), 6, c.name);
        text.replace(text.find("3 V"), 3, std::string("3 ") + c.orientation);
        TAntennaPattern pattern;
        std::istringstream in(text);
        in >> pattern;
        // Every older name read this way gives a theoretical pattern with an emptied name.
        // Vertical ones take the bay count from two digits, and horizontal ones get type 0.
        EXPECT_EQ(pattern.GetType(), aptTheoretical) << c.name;
        EXPECT_EQ(static_cast<int>(pattern.GetTheoType()), c.theoType)
            << c.name << " " << c.orientation;
        EXPECT_EQ(pattern.GetOrientation(), c.orientation == 'H' ? poHorizontal : poVertical);
        EXPECT_EQ(pattern.GetCallSignBanner(), "") << c.name;
    }
}

// The cases are a header cut short, an unsupported v3 header, version 2 in the keyed form, and the
// name "BAY", whose empty digit text fails as an integer. Then come a v2 record with a misnamed
// variable and a version-1 keyed form cut after its type.
TEST(AntennaPatternTest, StreamFailuresNameTheirCause) {
    const std::string head = "Unable to load antenna pattern from stream.\n";
    const std::string old = ReadFileBytes(Fixture("olderv1.VerAntPat"));
    std::string shortName = old;
    shortName.replace(shortName.find("BAY-04"), 6, "BAY");
    struct Case {
        std::string text;
        std::string message;
    };
    for (const Case& c : {
             Case{"[ANTENNAPATTERNv", head + "Unknown or no longer supported version"},
             Case{"[ANTENNAPATTERNv3]\n", head + "Unknown or no longer supported version"},
             Case{"AntennaPattern_Version: 2\n", head + "Invalid version\n"},
             Case{shortName, head + "'' is not a valid integer value"},
             Case{"[ANTENNAPATTERNv2]\nCallSign:X\n",
                  head + "kv::GetNextRecord has failed.\nVariable CallSignBanner Not Found"},
             Case{"AntennaPattern_Version: 1\nCallSignBanner: 'X'\nType: 1\n",
                  head + "An undefined error has occured."},
         }) {
        TAntennaPattern pattern;
        std::istringstream in(c.text);
        try {
            in >> pattern;
            ADD_FAILURE() << c.text;
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message, c.message) << c.text;
        }
    }
}

// Ten rounds of random patterns of 3, 43, 83… points, with alternating orientation, keys from -500
// upward, accented names and descriptions, and types 0 to 4. Each goes through a stream and a file
// whose extension follows the orientation.
TEST(AntennaPatternTest, RandomPatternsRoundTripThroughEveryForm) {
    std::mt19937_64 random(99);
    std::uniform_int_distribution<int> small(0, 14);
    TempFolder folder;
    for (int round = 0; round < 10; ++round) {
        TAntennaPattern pattern;
        pattern.SetOrientation(round % 2 ? poVertical : poHorizontal);
        testing_support::FillRandom(pattern, random, 3 + round * 40);
        pattern.SetKey(static_cast<int>(random() % 100000) - 500);
        pattern.SetCallSignBanner("c" + std::to_string(round), "é");
        pattern.SetType(static_cast<TAntennaPatternType>(small(random) % 5));
        pattern.SetDate(36000 + round);
        pattern.SetDescription("Ligne d'été " + std::to_string(round));

        std::stringstream stream;
        stream << pattern;
        TAntennaPattern fromStream;
        stream >> fromStream;
        // The stream and file copies must match in every field ExpectSameAntennaPattern compares.
        ExpectSameAntennaPattern(fromStream, pattern);

        pattern.SaveToFile(folder / "random");
        TAntennaPattern fromFile;
        fromFile.LoadFromFile(folder / (round % 2 ? "random.VerAntPat" : "random.HorAntPat"));
        ExpectSameAntennaPattern(fromFile, pattern);
    }
}

TEST(AntennaPatternTest, FileFailuresKeepThePatternAndSayWhy) {
    TempFolder folder;
    const TAntennaPattern golden = GoldenPattern();
    TAntennaPattern pattern = golden;
    try {
        // The missing-file message names the path and the object that could not be loaded.
        pattern.LoadFromFile(folder / "missing.HorAntPat");
        ADD_FAILURE();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message, "File '" + (folder / "missing.HorAntPat") +
                                 "' does not exist.\nCannot load antenna pattern.\n");
    }
    std::string text = ReadFileBytes(Fixture("current.HorAntPat"));
    // Dropping the last 10 bytes cuts into the last point, so only the leading lines of the
    // message are checked.
    text.resize(text.size() - 10);
    std::ofstream(folder / "cut.HorAntPat", std::ios::binary) << text;
    try {
        pattern.LoadFromFile(folder / "cut.HorAntPat");
        ADD_FAILURE();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message.rfind("TAntennaPattern::LoadFromFile has failed.\n"
                                  "Unable to load antenna pattern from stream.\n",
                                  0),
                  0u)
            << e.Message;
    }
    // Both failed loads leave the pattern as it was.
    ExpectSameAntennaPattern(pattern, golden);

    // /dev/full opens but refuses writes, while a folder that does not exist fails at opening.
    // Both must report SaveToFile first.
    std::filesystem::create_symlink("/dev/full", folder / "full.HorAntPat");
    for (const std::string& name : {folder / "none/p", folder / "full"}) {
        try {
            pattern.SaveToFile(name);
            ADD_FAILURE() << name;
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message.rfind("TAntennaPattern::SaveToFile has failed.\n", 0), 0u)
                << e.Message;
        }
    }
}

// A date or a gain that is not a finite number could not be read back: the pattern is refused
// before its file is opened, naming the field, and a file already there keeps its bytes.
TEST(AntennaPatternTest, NonFiniteDatesAndGainsAreNeverSaved) {
    TempFolder folder;
    const std::string path = folder / "keep.HorAntPat";
    GoldenPattern().SaveToFile(path);
    const std::string before = ReadFileBytes(path);

    TAntennaPattern undated = GoldenPattern();
    // A NaN date is the first value that cannot be stored.
    undated.SetDate(std::nan(""));
    EXPECT_EQ(FailureOf([&] { undated.SaveToFile(path); }),
              "TAntennaPattern::SaveToFile has failed.\nCannot store the Date of the antenna "
              "pattern: nan is not a finite number, which a file cannot hold.");
    // 5000 dB is a power beyond any double: the conversion gives an infinity.
    TAntennaPattern huge = GoldenPattern();
    ASSERT_TRUE(huge.Add(60, 5000));
    // Changing the unit converts the points already stored, which is how the infinite value gets
    // in.
    huge.SetUnit(guRelativePower);
    ASSERT_TRUE(std::isinf(huge.GetPoint(1)->GetValue()));
    EXPECT_EQ(FailureOf([&] { huge.SaveToFile(path); }),
              "TAntennaPattern::SaveToFile has failed.\nCannot store the value at 60 degrees of "
              "the antenna pattern: inf is not a finite number, which a file cannot hold.");
    // Neither refusal touches the file saved earlier.
    EXPECT_EQ(ReadFileBytes(path), before);

    // Writing to a stream refuses the NaN date before any byte is written.
    std::ostringstream stream;
    EXPECT_THROW(stream << undated, Exception);
    EXPECT_EQ(stream.str(), "");
}

TEST(AntennaPatternTest, AFileCutInItsLastNumberIsRefused) {
    TempFolder folder;
    std::string text = ReadFileBytes(Fixture("current.HorAntPat"));
    ASSERT_EQ(text.substr(text.size() - 6), " -0.1\n");
    text.resize(text.size() - 3);  // -0.1 becomes -0
    std::ofstream(folder / "cut.HorAntPat", std::ios::binary) << text;
    // The unterminated last line counts too, so a text with n line ends has n + 1 lines.
    const std::size_t lines = std::count(text.begin(), text.end(), '\n') + 1;
    TAntennaPattern pattern = GoldenPattern();
    EXPECT_EQ(FailureOf([&] { pattern.LoadFromFile(folder / "cut.HorAntPat"); }),
              "TAntennaPattern::LoadFromFile has failed.\nFile '" + (folder / "cut.HorAntPat") +
                  "' was cut short: its last line (line " + std::to_string(lines) +
                  ") has no line end.");
    ExpectSameAntennaPattern(pattern, GoldenPattern());
}

}  // namespace
}  // namespace kv
