// Numbers in files, streams and expressions read and write "." whatever the process locale (this
// suite also runs under fr_FR.UTF-8 after setlocale(LC_ALL, "")); texts shown to the user take
// the user's separator.

#include "common/Numbers.h"

#include <gtest/gtest.h>

#include <locale.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "common/Exceptions.h"

namespace {

// Blanks around the number, a leading plus, a bare leading or trailing point and either exponent
// letter are accepted. A comma, hex, inf, nan, doubled signs, an inner blank and an overflowing
// 1e999 are rejected. On rejection TryStrToFloat must leave the output at its old 7.0, and
// StrToFloat throws with the text quoted, e.g. "'1,5' is not a valid floating point value".
TEST(Numbers, StrictConversionTakesOnlyPlainDecimalNumbers) {
    struct Valid {
        const char* text;
        double value;
    };
    const Valid valid[] = {
        {"88.5", 88.5},   {" -1.5e3 ", -1500.0}, {"+.5", 0.5},
        {"5.", 5.0},      {"1E2", 100.0},        {"0", 0.0},
        {"-0.25", -0.25}, {"\t12\r\n", 12.0},    {"100.0004", 100.0004},
    };
    for (const Valid& c : valid) {
        EXPECT_EQ(kv::StrToFloat(c.text), c.value) << c.text;
    }
    for (const char* text :
         {"", " ", "1,5", "abc", "1.5x", "inf", "nan", "--1", "+-1", "1e999", "0x10", "1 2"}) {
        double untouched = 7.0;
        EXPECT_FALSE(kv::TryStrToFloat(text, untouched)) << text;
        EXPECT_EQ(untouched, 7.0) << text;
        try {
            kv::StrToFloat(text);
            // This line is reached only when StrToFloat accepted a text it should have refused.
            ADD_FAILURE() << "accepted: " << text;
        } catch (const kv::EConvertError& e) {
            EXPECT_EQ(e.Message, "'" + std::string(text) + "' is not a valid floating point value");
        }
    }
}

// A single comma or a single point both count as the decimal separator. Mixing the two, more than
// one separator, or a separator with no digits is refused, and StrToFloatAnySeparator throws
// EConvertError in those cases.
TEST(Numbers, TypedTextsTakeEitherDecimalSeparator) {
    struct Case {
        const char* text;
        bool ok;
        double value;
    };
    const Case cases[] = {
        {"1,5", true, 1.5},     {"1.5", true, 1.5},
        {"-0,25", true, -0.25}, {"453012,50", true, 453012.5},
        {"1,234.5", false, 0},  {"1,2,3", false, 0},
        {",", false, 0},        {"12", true, 12.0},
    };
    for (const Case& c : cases) {
        double value = 0;
        EXPECT_EQ(kv::TryStrToFloatAnySeparator(c.text, value), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(value, c.value) << c.text;
            EXPECT_EQ(kv::StrToFloatAnySeparator(c.text), c.value) << c.text;
        } else {
            EXPECT_THROW(kv::StrToFloatAnySeparator(c.text), kv::EConvertError) << c.text;
        }
    }
}

// used counts the leading blanks as well: "  42.5abc" gives 6, that is 2 blanks plus "42.5". The
// comma is not a separator here, so "7,5" stops at 7 with used 1. When no number is found the
// result is 0 with used 0. used starts at 99 so a call that never sets it is caught.
TEST(Numbers, PrefixParsingStopsWhereTheNumberEnds) {
    struct Case {
        const char* text;
        double value;
        std::size_t used;
    };
    const Case cases[] = {
        {"  42.5abc", 42.5, 6}, {"abc", 0.0, 0}, {"1.5E3x", 1500.0, 5},
        {"-.5", -0.5, 3},       {"7,5", 7.0, 1}, {"", 0.0, 0},
    };
    for (const Case& c : cases) {
        std::size_t used = 99;
        EXPECT_EQ(kv::ParseFloatPrefix(c.text, used), c.value) << c.text;
        EXPECT_EQ(used, c.used) << c.text;
    }
}

// Every prefix is read as the C library's strtod reads it under the C locale: plain decimals
// (read without it), and the forms around them that only strtod takes.
TEST(Numbers, PrefixParsingReadsAsStrtod) {
    // A separate C locale object makes strtod_l read "." even when the suite runs under fr_FR.
    const locale_t c = ::newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    ASSERT_NE(c, locale_t(nullptr));
    std::vector<std::string> texts = {
        "0",
        "-0",
        "123.",
        "-123.",
        "0.1",
        "00012.50",
        "1e5",
        "1E-3",
        "2e",
        "0x1A",
        "0X",
        "inf",
        "-nan",
        "infinity",
        "5p3",
        ".5",
        "-.",
        "-",
        "12.34.5",
        "9007199254740993",
        "179769313486231580793728971405303415079934132710037826936173778980444968292764750946649",
        "0.0000000000000000000000000000000000000000000000000000001",
        "12.5  ",
        "7-3",
        "3i",
        "3n"};
    // The fixed seed makes the 20000 generated texts the same on every run.
    std::mt19937 random(42);
    for (int i = 0; i < 20000; ++i) {
        // Field-like decimals: a sign, up to 20 digits, a point, up to 20 more, a tail.
        std::string t = random() % 3 == 0 ? "-" : "";
        for (unsigned n = random() % 21; n > 0; --n) t += static_cast<char>('0' + random() % 10);
        if (random() % 2) {
            t += '.';
            for (unsigned n = random() % 21; n > 0; --n)
                t += static_cast<char>('0' + random() % 10);
        }
        // The start is 0 to 6 and the length 0 or 1, so the tail is empty or one character. For
        // example, start 2 with length 1 adds "e", turning "-12.5" into "-12.5e".
        t += std::string(" eExX,a").substr(random() % 7, random() % 2);
        texts.push_back(t);
    }
    for (const std::string& t : texts) {
        char* end = nullptr;
        const double expected = ::strtod_l(t.c_str(), &end, c);
        const std::size_t expectedUsed = static_cast<std::size_t>(end - t.c_str());
        std::size_t used = 99;
        const double value = kv::ParseFloatPrefix(t, used);
        EXPECT_EQ(used, expectedUsed) << t;
        // When strtod consumes nothing, its result is not used, and the prefix parser must return
        // 0.
        if (expectedUsed == 0) {
            EXPECT_EQ(value, 0.0) << t;
        } else if (std::isnan(expected)) {
            EXPECT_TRUE(std::isnan(value)) << t;
        } else {
            EXPECT_EQ(value, expected) << t;
            // EXPECT_EQ treats -0.0 and 0.0 as equal, so signbit is checked to tell "-0" from "0".
            EXPECT_EQ(std::signbit(value), std::signbit(expected)) << t;
        }
    }
    ::freelocale(c);
}

// How the extract's fields read: a number at the start of a blank-padded text, 0 when none.
TEST(Numbers, LeadingNumbersOfFieldTexts) {
    struct Case {
        const char* text;
        int integer;
        double number;
    };
    // The integer reading clamps at 2147483647 and -2147483647, while the float reading keeps the
    // full value. A comma ends the number, so "\t3,5" gives 3.
    const Case cases[] = {
        {"   201", 201, 201.0},
        {"-12.5", -12, -12.5},
        {"+7 ", 7, 7.0},
        {"", 0, 0.0},
        {"      ", 0, 0.0},
        {"N/A", 0, 0.0},
        {"\t3,5", 3, 3.0},
        {"99999999999999", 2147483647, 99999999999999.0},
        {"-99999999999", -2147483647, -99999999999.0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kv::LeadingInteger(c.text), c.integer) << c.text;
        EXPECT_EQ(kv::LeadingFloat(c.text), c.number) << c.text;
    }
}

// FormatC takes printf-style formats and always writes a point. FormatFixed rounds 2193.775 to
// "2193.78" and keeps the sign of -0.5 as "-0". FloatToStrRoundTrip gives the shortest text, so
// 0.1 comes out as "0.1".
TEST(Numbers, FormattingWritesAPointWhateverTheLocale) {
    struct Case {
        std::string got;
        const char* expected;
    };
    const Case cases[] = {
        {kv::FormatC("%5.2f", 3.14159), " 3.14"},
        {kv::FormatC("%.15g", 0.1), "0.1"},
        {kv::FormatC("%2.2i%2.2i%5.2f", 45, 20, 5.0), "4520 5.00"},
        {kv::FormatC("%9.12f", 0.5), "0.500000000000"},
        {kv::FormatC("%.14e", 12345.678), "1.23456780000000e+04"},
        {kv::FormatC("%s=%d", "long", 12), "long=12"},
        {kv::FormatFixed(2193.775, 2), "2193.78"},
        {kv::FormatFixed(-0.5, 0), "-0"},
        {kv::FloatToStrRoundTrip(100.0004), "100.0004"},
        {kv::FloatToStrRoundTrip(0.1), "0.1"},
        {kv::FloatToStrRoundTrip(1e100), "1e+100"},
        {kv::FloatToStrRoundTrip(-2.5), "-2.5"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.got, c.expected);
    }
    // A text longer than any small buffer comes out whole.
    EXPECT_EQ(kv::FormatC("%300.1f", 1.0).size(), 300u);
    double read = 0;
    // ScanC returns how many conversions it filled. With one %lf, only 6.25 is stored and -73.5 is
    // left unread.
    ASSERT_EQ(kv::ScanC("  6.25 -73.5", "%lf", &read), 1);
    EXPECT_EQ(read, 6.25);
}

TEST(Numbers, ShortestTextsReadBackAsTheSameDouble) {
    std::mt19937_64 random(11);
    std::uniform_real_distribution<double> angle(-360.0, 360.0);
    for (int i = 0; i < 2000; ++i) {
        // Odd iterations scale by 2 raised to i % 80 - 40, which is an odd exponent from -39 to
        // 39. This covers values far smaller and larger than the angle range.
        const double value = i % 2 == 0 ? angle(random) : std::ldexp(angle(random), i % 80 - 40);
        const std::string text = kv::FloatToStrRoundTrip(value);
        EXPECT_EQ(kv::StrToFloat(text), value) << text;
    }
}

TEST(Numbers, DisplayTextsTakeTheUsersSeparator) {
    // The locale the user's environment names, as the C library picks it.
    std::string name;
    // LC_ALL is looked up before LC_NUMERIC, and LC_NUMERIC before LANG, and the first non-empty
    // one wins, as in the C library.
    for (const char* variable : {"LC_ALL", "LC_NUMERIC", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0') {
            name = value;
            break;
        }
    }
    std::string expected;
    if (name.rfind("fr_", 0) == 0) {
        expected = ",";
    } else if (name.empty() || name == "C" || name.rfind("C.", 0) == 0 || name == "POSIX") {
        expected = ".";
    } else {
        GTEST_SKIP() << "the environment names a locale this test does not know: " << name;
    }
    EXPECT_EQ(kv::DisplayDecimalSeparator(), expected);
    EXPECT_EQ(kv::FormatFixedForDisplay(2193.775, 2), "2193" + expected + "78");
    EXPECT_EQ(kv::ToDisplayDecimal("45 30 56.76"), "45 30 56" + expected + "76");
    // Files keep the point all the same.
    EXPECT_EQ(kv::FormatFixed(2193.775, 2), "2193.78");
}

}  // namespace
