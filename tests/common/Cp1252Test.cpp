#include "common/Cp1252.h"

#include <gtest/gtest.h>

#include <locale.h>
#include <wctype.h>

namespace {

TEST(Cp1252, EveryByteSurvivesARoundTrip) {
    std::string all;
    for (int b = 0; b < 256; ++b) {
        all += static_cast<char>(b);
    }
    const std::string utf8 = kv::Cp1252ToUtf8(all);
    EXPECT_EQ(kv::Utf8ToCp1252(utf8), all);
    for (int b = 0; b < 256; ++b) {
        const std::string one(1, static_cast<char>(b));
        EXPECT_EQ(kv::Utf8ToCp1252(kv::Cp1252ToUtf8(one)), one) << "byte " << b;
    }
}

TEST(Cp1252, BytesMapToTheirCharacters) {
    struct Case {
        unsigned char byte;
        const char* utf8;
    };
    const Case cases[] = {
        {0x41, "A"},        {0x80, "\u20AC"},   {0x8C, "\u0152"},   {0x9C, "\u0153"},
        {0x9F, "\u0178"},   {0xB0, "\u00B0"},   {0xC9, "\u00C9"},   {0xE9, "\u00E9"},
        {0xFF, "\u00FF"},  // the unassigned bytes become the C1 controls of the same value
        {0x81, "\xC2\x81"}, {0x8D, "\xC2\x8D"}, {0x8F, "\xC2\x8F"}, {0x90, "\xC2\x90"},
        {0x9D, "\xC2\x9D"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kv::Cp1252ToUtf8(std::string(1, static_cast<char>(c.byte))), c.utf8)
            << "byte " << int(c.byte);
        EXPECT_EQ(kv::Cp1252ToCodePoint(c.byte) < 0x80, c.byte < 0x80);
    }
}

TEST(Cp1252, TextOutsideTheCodePageBecomesQuestionMarks) {
    EXPECT_EQ(kv::Utf8ToCp1252("Montr\u00E9al \u0141\u00F3d\u017A \U0001F4FB"),
              "Montr\xE9"
              "al ?\xF3"
              "d? ?");
    // Malformed UTF-8: a lone continuation byte, a truncated sequence, an overlong '/'.
    EXPECT_EQ(kv::Utf8ToCp1252("a\x80"
                               "b"),
              "a?b");
    EXPECT_EQ(kv::Utf8ToCp1252("c\xC3"), "c?");
    EXPECT_EQ(kv::Utf8ToCp1252("\xE0\x80\xAF"), "???");
}

// The case rule against the C library's Unicode case mapping: a byte changes exactly when its
// character's other case is a character of the code page.
TEST(Cp1252, TheCaseRuleIsUnicodesWithinTheCodePage) {
    const locale_t unicode = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(nullptr));
    ASSERT_NE(unicode, locale_t(nullptr));
    auto expected = [&](unsigned char byte, bool upper) {
        const char32_t cp = kv::Cp1252ToCodePoint(byte);
        const wint_t other = upper ? ::towupper_l(static_cast<wint_t>(cp), unicode)
                                   : ::towlower_l(static_cast<wint_t>(cp), unicode);
        for (int b = 0; b < 256; ++b) {
            if (kv::Cp1252ToCodePoint(static_cast<unsigned char>(b)) ==
                static_cast<char32_t>(other)) {
                return static_cast<unsigned char>(b);
            }
        }
        return byte;  // no such character in the code page (µ, ß): the byte stays
    };
    for (int b = 0; b < 256; ++b) {
        const auto byte = static_cast<unsigned char>(b);
        EXPECT_EQ(kv::Cp1252UpperByte(byte), expected(byte, true)) << "byte " << b;
        EXPECT_EQ(kv::Cp1252LowerByte(byte), expected(byte, false)) << "byte " << b;
    }
    ::freelocale(unicode);
}

TEST(Cp1252, UpperAndLowerCaseOfTextKeepWhatTheCodePageLacks) {
    struct Case {
        const char* text;
        const char* upper;
        const char* lower;
    };
    const Case cases[] = {
        {"Montr\u00E9al", "MONTR\u00C9AL", "montr\u00E9al"},
        {"\u0153uvre \u00FFves", "\u0152UVRE \u0178VES", "\u0153uvre \u00FFves"},
        {"stra\u00DFe \u00B5", "STRA\u00DFE \u00B5", "stra\u00DFe \u00B5"},
        // ł and ź are not in the code page: they stay as they are, never '?'.
        {"\u0142\u00F3d\u017A \U0001F4FB", "\u0142\u00D3D\u017A \U0001F4FB",
         "\u0142\u00F3d\u017A \U0001F4FB"},
        {"\u017Eupa \u0161", "\u017DUPA \u0160", "\u017Eupa \u0161"},
        {"Trois-Rivi\u00E8res", "TROIS-RIVI\u00C8RES", "trois-rivi\u00E8res"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kv::UpperCase(c.text), c.upper) << c.text;
        EXPECT_EQ(kv::LowerCase(c.text), c.lower) << c.text;
        EXPECT_EQ(kv::Cp1252UpperCase(kv::Utf8ToCp1252(c.text)), kv::Utf8ToCp1252(c.upper))
            << c.text;
        EXPECT_EQ(kv::Cp1252LowerCase(kv::Utf8ToCp1252(c.text)), kv::Utf8ToCp1252(c.lower))
            << c.text;
    }
}

}  // namespace
