// Sexagesimal angles to radians and back, and the packed and display texts.

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "common/Cp1252.h"
#include "common/Exceptions.h"
#include "model/Geoconst.h"
#include "model/Rad2sexag.h"
#include "model/Rad2sexagfmt.h"
#include "model/Rad2sexagstring.h"
#include "model/Rad2sexagstringint.h"
#include "model/Sexag2rad.h"

namespace kv {
namespace {

// Radians of an angle given in degrees, minutes and seconds, computed independently of the code
// under test (long double, then rounded).
double Rad(double degrees, double minutes = 0.0, double seconds = 0.0) {
    // Sums the fields as degrees in long double and then scales by pi over 180. For example, 45,
    // 20, 30 gives 45 + 0.3333… + 0.008333… = 45.341666… degrees, about 0.79136 radians.
    const long double deg = degrees + minutes / 60.0L + seconds / 3600.0L;
    return static_cast<double>(deg * 3.14159265358979323846264338327950288L / 180.0L);
}

// One second of arc in radians, about 4.848e-6. The round-trip tolerances below are counted in it.
constexpr double ArcSecond = DegToRad / 3600.0;

// The four-argument integer form is the reference. The packed integer, packed double,
// double-seconds, packed-text and separate-field-text forms must all equal it exactly, not just
// nearly.
TEST(Sexag2RadTest, EveryFormOfOneAngleGivesTheSameRadians) {
    const double expected = Sexag2Rad(45, 20, 30, true);
    EXPECT_NEAR(expected, Rad(45, 20, 30), 1e-15);
    // A packed value reads as degrees × 10000 + minutes × 100 + seconds, so 452030 is 45°20'30".
    EXPECT_EQ(Sexag2Rad(452030), expected);
    EXPECT_EQ(Sexag2Rad(452030.0), expected);
    EXPECT_EQ(Sexag2Rad(45, 20, 30.0, true), expected);
    EXPECT_EQ(Sexag2Rad(std::string("452030")), expected);
    // Blanks around a packed text and trailing zero hundredths leave the value unchanged.
    EXPECT_EQ(Sexag2Rad(std::string(" 452030.00 ")), expected);
    EXPECT_EQ(Sexag2Rad(std::string("452030"), true), expected);
    EXPECT_EQ(Sexag2Rad(std::string("45"), std::string("20"), std::string("30"), true), expected);
}

// A negative packed value, a leading minus in the text and a false flag each give the same radians
// with the sign flipped.
TEST(Sexag2RadTest, TheSignGivesTheHemisphere) {
    const double north = Sexag2Rad(452030);
    EXPECT_EQ(Sexag2Rad(-452030), -north);
    EXPECT_EQ(Sexag2Rad(-452030.0), -north);
    EXPECT_EQ(Sexag2Rad(45, 20, 30, false), -north);
    EXPECT_EQ(Sexag2Rad(std::string("-452030")), -north);
    EXPECT_EQ(Sexag2Rad(std::string("452030"), false), -north);
    // The flag negates whatever the text says: a negative text with false is positive.
    EXPECT_EQ(Sexag2Rad(std::string("-452030"), false), north);
}

TEST(Sexag2RadTest, PackedValuesSplitIntoTheirFields) {
    struct Case {
        double packed;
        int degrees;
        int minutes;
        double seconds;
    };
    const Case cases[] = {
        {452030.5, 45, 20, 30.5}, {1795959.99, 179, 59, 59.99}, {895959.0, 89, 59, 59.0},
        {10203.0, 1, 2, 3.0},     {5.25, 0, 0, 5.25},           {3000.0, 0, 30, 0.0},
        {1800000.0, 180, 0, 0.0}, {452099.0, 45, 20, 99.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.packed);
        EXPECT_EQ(Sexag2Rad(c.packed), Sexag2Rad(c.degrees, c.minutes, c.seconds, true));
    }
    // 1800000 splits into 180 degrees, which must land on pi.
    EXPECT_NEAR(Sexag2Rad(1800000), Pi, 1e-15);
}

// Fields beyond 59 are added as they stand: 70 minutes is 1°10', 90 seconds is 1'30", and packed
// 7000 splits into 0 degrees and 70 minutes.
TEST(Sexag2RadTest, FieldsAreNotRangeChecked) {
    EXPECT_NEAR(Sexag2Rad(0, 70, 0, true), Rad(0, 70), 1e-16);
    EXPECT_NEAR(Sexag2Rad(0, 0, 90.0, true), Rad(0, 1, 30), 1e-16);
    EXPECT_NEAR(Sexag2Rad(7000), Rad(0, 70), 1e-16);
}

// Degree and minute texts that are not whole numbers count as 0 instead of throwing. "x", "" and
// even "4.5" become 0, while blanks around a valid field are trimmed.
TEST(Sexag2RadTest, BadDegreeAndMinuteTextsCountAsZeroPaddedOnesAreRead) {
    EXPECT_EQ(Sexag2Rad(std::string(" 45 "), std::string("20  "), std::string(" 30.5 "), true),
              Sexag2Rad(45, 20, 30.5, true));
    EXPECT_EQ(Sexag2Rad(std::string("x"), std::string("20"), std::string("30"), true),
              Sexag2Rad(0, 20, 30, true));
    EXPECT_EQ(Sexag2Rad(std::string("45"), std::string(""), std::string("30"), true),
              Sexag2Rad(45, 0, 30, true));
    EXPECT_EQ(Sexag2Rad(std::string("4.5"), std::string("20"), std::string("30.5"), false),
              Sexag2Rad(0, 20, 30.5, false));
}

// Each bad text is tried as a packed text, as a packed text with a flag and as the seconds of the
// field form. Only the first is checked for its message, which quotes the text between
// apostrophes.
TEST(Sexag2RadTest, BadSecondsAndPackedTextsThrowTheConversionError) {
    const std::string bad[] = {"",    "abc", "12a", "1,5,0", "1.2,5", "0x10", "inf",
                               "nan", "- 5", "+-5", "++5",   "1e999", " "};
    for (const std::string& text : bad) {
        SCOPED_TRACE(text);
        try {
            Sexag2Rad(text);
            ADD_FAILURE() << "no exception";
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message, "'" + text + "' is not a valid floating point value");
        }
        EXPECT_THROW(Sexag2Rad(text, true), EConvertError);
        EXPECT_THROW(Sexag2Rad(std::string("45"), std::string("20"), text, true), EConvertError);
    }
    // A leading sign, a missing leading digit and an exponent are read. "+3.05e3" is packed 3050,
    // that is 0°30'50", and "-.5" is minus half a second.
    EXPECT_EQ(Sexag2Rad(std::string("+3.05e3")), Sexag2Rad(3050));
    EXPECT_EQ(Sexag2Rad(std::string("-.5")), -Sexag2Rad(0.5));
}

// Texts typed on a French desktop carry a decimal comma; files from others a point.
TEST(Sexag2RadTest, SecondsAndPackedTextsTakeEitherDecimalSeparator) {
    // A decimal comma reads like a point, in the packed form with or without a flag and in the
    // seconds field.
    EXPECT_EQ(Sexag2Rad(std::string("453012,50")), Sexag2Rad(453012.5));
    EXPECT_EQ(Sexag2Rad(std::string("-453012,5"), true), -Sexag2Rad(453012.5));
    EXPECT_EQ(Sexag2Rad(std::string("45"), std::string("30"), std::string("12,5"), false),
              Sexag2Rad(45, 30, 12.5, false));
    EXPECT_EQ(Sexag2Rad(std::string("453012.50")), Sexag2Rad(453012.5));
}

// The integer-seconds overload rounds to whole seconds and the double overload to hundredths, each
// carrying into minutes and degrees. 44°59'59.9996" becomes 45°0'0" in both, while 10°59'59.6"
// carries only in whole seconds. A negative angle gives the fields of its magnitude.
TEST(Rad2SexagTest, FieldsWithCarries) {
    struct Case {
        const char* name;
        double rad;
        int wholeDeg, wholeMin, wholeSec;  // whole seconds
        int deg, min;                      // seconds to 0.01
        double sec;
    };
    // 0.7944 rad is 45.51577 degrees. Then 0.51577 × 60 = 30.946 minutes and 0.946 × 60 = 56.76
    // seconds, which is 57 in whole seconds.
    const Case cases[] = {
        {"45 20 30", Rad(45, 20, 30), 45, 20, 30, 45, 20, 30.0},
        {"0.7944 rad", 0.7944, 45, 30, 57, 45, 30, 56.76},
        {"44 59 59.9996", Rad(44, 59, 59.9996), 45, 0, 0, 45, 0, 0.0},
        {"10 59 59.6", Rad(10, 59, 59.6), 11, 0, 0, 10, 59, 59.6},
        {"south 33 0 29.6", -Rad(33, 0, 29.6), 33, 0, 30, 33, 0, 29.6},
        {"180", Pi, 180, 0, 0, 180, 0, 0.0},
        {"0", 0.0, 0, 0, 0, 0, 0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Fields start at -1, so a field the call does not set fails the checks.
        int d = -1;
        int m = -1;
        int s = -1;
        Rad2Sexag(c.rad, d, m, s);
        EXPECT_EQ(d, c.wholeDeg);
        EXPECT_EQ(m, c.wholeMin);
        EXPECT_EQ(s, c.wholeSec);
        // Starts at -1 for the same reason, so an unwritten seconds field is caught.
        double sec = -1.0;
        Rad2Sexag(c.rad, d, m, sec);
        EXPECT_EQ(d, c.deg);
        EXPECT_EQ(m, c.min);
        EXPECT_NEAR(sec, c.sec, 1e-9);
    }
}

// The packed double carries no sign: -75°15' gives 751500, so callers keep the sign apart.
TEST(Rad2SexagTest, PackedValueAndTextsOfTheMagnitude) {
    EXPECT_NEAR(Rad2Sexag(Rad(45, 20, 30.5)), 452030.5, 1e-9);
    EXPECT_NEAR(Rad2Sexag(-Rad(75, 15, 0)), 751500.0, 1e-9);
    EXPECT_NEAR(Rad2Sexag(Pi), 1800000.0, 1e-9);

    struct Case {
        double rad;
        const char *deg, *min, *sec;
    };
    // The text overload writes the fields of the magnitude. Degrees and minutes are unpadded, and
    // seconds have one decimal.
    const Case cases[] = {
        {Rad(45, 20, 30.5), "45", "20", "30.5"},
        {-Rad(7, 3, 5.25), "7", "3", "5.3"},  // half up, as the figures read
        {Rad(120, 0, 9.04), "120", "0", "9.0"},
        {Rad(1, 2, 59.96), "1", "2", "60.0"},  // rounded to one decimal only, no carry
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sec);
        std::string d, m, s;
        Rad2Sexag(c.rad, d, m, s);
        EXPECT_EQ(d, c.deg);
        EXPECT_EQ(m, c.min);
        EXPECT_EQ(s, c.sec);
    }
}

// Degrees take two digits, or three zero-padded ones once the rounded degrees pass 90: 95 is "095"
// but 90 stays "90". Minutes take two digits and seconds a width of four with one decimal, rounded
// with carry. So 59.96 and 59.95 seconds both carry into the minute, and 90°59'59.99" becomes
// "091".
TEST(Rad2SexagFmtTest, DisplayTexts) {
    struct Case {
        double rad;
        const char* text;
    };
    const Case cases[] = {
        {Rad(45, 20, 5), "45\u00B0 20'  5.0\""},
        {-Rad(45, 20, 5), "45\u00B0 20'  5.0\""},  // no sign: the caller adds N/S or E/W
        {Rad(120.5), "120\u00B0 30'  0.0\""},
        {Rad(95), "095\u00B0 00'  0.0\""},
        {Rad(90), "90\u00B0 00'  0.0\""},
        {Rad(0), "00\u00B0 00'  0.0\""},
        {Rad(3, 4, 12.34), "03\u00B0 04' 12.3\""},
        {Rad(3, 4, 12.35), "03\u00B0 04' 12.4\""},
        {Rad(10, 20, 59.96), "10\u00B0 21'  0.0\""},
        {Rad(10, 20, 59.95), "10\u00B0 21'  0.0\""},
        {Rad(10, 20, 59.94), "10\u00B0 20' 59.9\""},
        {Rad(59, 59, 59.97), "60\u00B0 00'  0.0\""},
        {Rad(90, 59, 59.99), "091\u00B0 00'  0.0\""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Rad2SexagFmt(c.rad), c.text);
    }
}

// The degree sign is two bytes in the UTF-8 result and the single byte 0xB0 in code page 1252.
// Converting back restores the same text.
TEST(Rad2SexagFmtTest, TheDegreeSignIsByte0xB0InCodePage1252) {
    const std::string bytes = Utf8ToCp1252(Rad2SexagFmt(Rad(45, 20, 5)));
    EXPECT_EQ(bytes, "45\xB0 20'  5.0\"");
    EXPECT_EQ(Cp1252ToUtf8(bytes), Rad2SexagFmt(Rad(45, 20, 5)));
}

// The hundredths text is a sign, at least two degree digits, two minute digits and seconds to
// 0.01. The whole-seconds text rounds the magnitude half up (3.5 to 4, 0.5 to 1, 7.5 south to 8).
// An angle that rounds to zero loses its sign.
TEST(Rad2SexagStringTest, PackedTexts) {
    struct Case {
        double rad;
        const char* withHundredths;
        const char* wholeSeconds;
    };
    const Case cases[] = {
        {Rad(45, 20, 5.25), "452005.25", "452005"},
        {-Rad(45, 20, 5.25), "-452005.25", "-452005"},
        {Rad(45, 20, 30), "452030.00", "452030"},
        {-Rad(75, 15, 0), "-751500.00", "-751500"},
        {Rad(120, 5, 3.5), "1200503.50", "1200504"},
        {-Rad(100), "-1000000.00", "-1000000"},
        {Pi, "1800000.00", "1800000"},
        {-Rad(5), "-050000.00", "-050000"},
        {Rad(0, 0, 0.5), "000000.50", "000001"},
        {0.0, "000000.00", "000000"},
        {-Rad(44, 59, 59.9996), "-450000.00", "-450000"},
        // Above -1 degree the sign is written apart from the zero degree field.
        {-Rad(0, 30), "-003000.00", "-003000"},
        {-Rad(0, 0, 7.5), "-000007.50", "-000008"},
        {-Rad(0, 0, 0.001), "000000.00", "000000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.withHundredths);
        EXPECT_EQ(Rad2SexagString(c.rad), c.withHundredths);
        // Both text functions are checked on every case.
        EXPECT_EQ(Rad2SexagStringInt(c.rad), c.wholeSeconds);
    }
}

// Converting to sexagesimal and back loses at most half the last unit kept.
TEST(SexagesimalRoundTripTest, RandomAnglesComeBackWithinHalfTheLastUnit) {
    // A fixed seed keeps the 20000 angles the same on every run.
    std::mt19937_64 random(20261213);
    std::uniform_real_distribution<double> angle(-Pi, Pi);
    const double slack = 1e-13;  // rounding of the arithmetic itself
    for (int i = 0; i < 20000; ++i) {
        const double rad = angle(random);
        SCOPED_TRACE(rad);
        // The field forms carry only the magnitude, so the sign is passed back as the flag.
        const bool positive = rad >= 0.0;

        int d = 0;
        int m = 0;
        int s = 0;
        Rad2Sexag(rad, d, m, s);
        // After rounding and carrying, seconds and minutes never reach 60.
        ASSERT_LT(s, 60);
        ASSERT_LT(m, 60);
        // Whole seconds lose at most half an arc second, plus the arithmetic slack.
        ASSERT_NEAR(Sexag2Rad(d, m, s, positive), rad, 0.5 * ArcSecond + slack);
        ASSERT_NEAR(Sexag2Rad(Rad2SexagStringInt(rad)), rad, 0.5 * ArcSecond + slack);

        double sec = 0.0;
        Rad2Sexag(rad, d, m, sec);
        ASSERT_LT(sec, 60.0);
        ASSERT_NEAR(Sexag2Rad(d, m, sec, positive), rad, 0.005 * ArcSecond + slack);
        ASSERT_NEAR(Sexag2Rad(Rad2SexagString(rad)), rad, 0.005 * ArcSecond + slack);
        const double packed = Rad2Sexag(rad);
        // The packed double is a magnitude, so the sign is put back before reading it.
        ASSERT_NEAR(Sexag2Rad(positive ? packed : -packed), rad, 0.005 * ArcSecond + slack);

        // The texts round the 0.01-second value once more, to 0.1.
        std::string ds, ms, ss;
        Rad2Sexag(rad, ds, ms, ss);
        ASSERT_NEAR(Sexag2Rad(ds, ms, ss, positive), rad, 0.055 * ArcSecond + slack);
    }
}

}  // namespace
}  // namespace kv
