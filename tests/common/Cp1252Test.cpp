#include "common/Cp1252.h"

#include <gtest/gtest.h>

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

}  // namespace
