/*
 * Checks the shared text helpers, each through a table of cases run in a loop: reading keyed
 * records from a stream, writing and reading quoted strings, parsing year-first dates, removing
 * accents from capitals, reading lines with either ending, and a save helper that reports failure
 * instead of throwing. The streams hold code page 1252 bytes where a file would, while the
 * expected values are UTF-8, so several cases also check the conversion on the way in. The save
 * test swaps in its own message box handler and puts the previous one back before asserting.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "common/Cp1252.h"
#include "common/DateTime.h"
#include "common/Exceptions.h"
#include "common/Extractdate.h"
#include "common/Getnextrecord.h"
#include "common/Removeaccents.h"
#include "common/Showmsg.h"
#include "common/Stringtostream.h"
#include "common/Textlines.h"

namespace {

TEST(GetNextRecord, ReturnsTheRestOfTheLineAfterTheKey) {
    struct Case {
        const char* stream;
        const char* key;
        const char* value;
    };
    // Trailing blanks and control characters are cut while leading ones are kept, so "Zone:  3
    // \n" yields "  3". The code page 1252 byte of the last case comes back as UTF-8.
    const Case cases[] = {
        {"Zone:  3   \nnext", "Zone:", "  3"},   // leading blanks kept, trailing removed
        {"Channel:201\r\n", "Channel:", "201"},  // carriage return is trailing control
        {"Name:\tA\t \n", "Name:", "\tA"},
        {"Zone:", "Zone:", ""},                     // last line without a line feed
        {"Any text here \n", "", "Any text here"},  // an empty key matches every line
        {"", "", ""},                               // end of stream with an empty key
        {"City:Montr\xE9"
         "al\n",
         "City:", "Montr\u00E9al"},  // code page 1252 in the stream
    };
    for (const Case& c : cases) {
        std::istringstream in(c.stream);
        // Starting from "untouched" shows that an empty expected value was written by the call and
        // not left over.
        std::string value = "untouched";
        kv::GetNextRecord(in, c.key, value);
        EXPECT_EQ(value, c.value) << '"' << c.stream << '"';
    }
}

// A failure throws kv::Exception naming the key without its trailing colon. The match is exact and
// case sensitive.
TEST(GetNextRecord, AMissingKeyThrowsNamingTheVariableAndConsumesTheLine) {
    struct Case {
        const char* stream;
        const char* key;
        const char* message;
    };
    const Case cases[] = {
        {"Country:CAN\nZone:3\n",
         "Zone:", "kv::GetNextRecord has failed.\nVariable Zone Not Found"},
        {"Zon\n", "Zone:", "kv::GetNextRecord has failed.\nVariable Zone Not Found"},  // too short
        {"zone:3\n", "Zone:", "kv::GetNextRecord has failed.\nVariable Zone Not Found"},  // case
        {"", "Erp (kW):", "kv::GetNextRecord has failed.\nVariable Erp (kW) Not Found"},
    };
    for (const Case& c : cases) {
        std::istringstream in(c.stream);
        std::string value = "untouched";
        try {
            kv::GetNextRecord(in, c.key, value);
            ADD_FAILURE() << "no exception for " << c.stream;
        } catch (const kv::Exception& e) {
            EXPECT_EQ(e.Message, c.message);
        }
        // The output string is left untouched by every failed read.
        EXPECT_EQ(value, "untouched");
    }
    // The first line lacks the key, so the first call throws after reading it. The second call
    // then meets "Zone:3" as the next line, which shows that exactly one line was consumed.
    std::istringstream in("Country:CAN\nZone:3\n");
    std::string value;
    EXPECT_THROW(kv::GetNextRecord(in, "Zone:", value), kv::Exception);
    kv::GetNextRecord(in, "Zone:", value);  // the failed call consumed the first line
    EXPECT_EQ(value, "3");
}

TEST(GetNextRecord, StreamFailuresBecomeUndefinedErrors) {
    std::istringstream in("");
    // With failbit in the exception mask, reading the empty stream makes the stream itself throw.
    // GetNextRecord reports that as "Undefined error" rather than "Not Found".
    in.exceptions(std::ios::failbit | std::ios::badbit);
    std::string value;
    try {
        kv::GetNextRecord(in, "Zone:", value);
        FAIL() << "no exception";
    } catch (const kv::Exception& e) {
        EXPECT_EQ(e.Message, "kv::GetNextRecord has failed.\nUndefined error");
    }
}

TEST(QuotedStrings, WriteThenReadGivesTheTextBack) {
    const std::string texts[] = {" leading blank and an ' inside", "", "trailing  ", "Qu\u00E9bec"};
    for (const std::string& text : texts) {
        std::stringstream stream;
        // The text is wrapped in apostrophes and converted to code page 1252. The newline written
        // after it ends the line the reader takes. An inner apostrophe and outer blanks must
        // survive the reader's trim because they sit inside the quotes.
        kv::WriteStringToStream(stream, text);
        stream << '\n';
        EXPECT_EQ(kv::ReadStringFromStream(stream), text);
    }
    std::stringstream stream;
    kv::WriteStringToStream(stream, "\u00C9t\u00E9");
    EXPECT_EQ(stream.str(), "'\xC9t\xE9'");  // code page 1252 on the stream
}

TEST(QuotedStrings, ReaderTrimsTheLineAndDropsTheQuotes) {
    struct Case {
        const char* line;
        const char* text;
    };
    // The line is trimmed before the quotes come off, and a blank line reads as empty text. "''"
    // with no line feed also gives empty text.
    const Case cases[] = {{"   \n", ""}, {"\n", ""}, {"  'a b'  \r\n", "a b"}, {"''", ""}};
    for (const Case& c : cases) {
        std::istringstream in(c.line);
        EXPECT_EQ(kv::ReadStringFromStream(in), c.text) << '"' << c.line << '"';
    }
}

// Only an apostrophe at each end is a pair of quotes; a value without them (written by hand, or
// cut short) is read as it stands, and no character loses a byte.
TEST(QuotedStrings, OnlyAMatchingPairOfQuotesIsRemoved) {
    struct Case {
        const char* line;
        const char* text;
    };
    // An apostrophe at one end only, a lone apostrophe and double quotes all stay. In "'it's'"
    // only the outer pair goes. The last case has an unmatched opening apostrophe followed by code
    // page 1252 bytes, which must still be converted.
    const Case cases[] = {
        {"Ottawa\n", "Ottawa"},
        {"  Ottawa  \r\n", "Ottawa"},
        {"'Ottawa\n", "'Ottawa"},
        {"Ottawa'\n", "Ottawa'"},
        {"'\n", "'"},
        {"'it's'\n", "it's"},
        {"\"Ottawa\"\n", "\"Ottawa\""},
        {"Qu\xE9"
         "bec \xE9t\xE9\n",
         "Qu\u00E9bec \u00E9t\u00E9"},  // code page 1252 bytes
        {"'Trois-Rivi\xE8res \xC9\n", "'Trois-Rivi\u00E8res \u00C9"},
    };
    for (const Case& c : cases) {
        std::istringstream in(c.line);
        const std::string text = kv::ReadStringFromStream(in);
        EXPECT_EQ(text, c.text) << '"' << c.line << '"';
        // The round trip through code page 1252 gives the same string back only if no multi-byte
        // character was split.
        EXPECT_EQ(kv::Cp1252ToUtf8(kv::Utf8ToCp1252(text)), text) << "not whole UTF-8";
    }
}

// Fields are year, month and day, separated by any run of non-digits, with letters after a field
// ignored. A two-digit 70 becomes 2070 and 71 becomes 1971, so the century switches between them.
// A year above 3000, a month or day of zero or out of range, a missing field or no digits at all
// give today's date.
TEST(ExtractDate, ReadsYearFirstDatesOrFallsBackToToday) {
    struct Case {
        const char* text;
        int y, m, d;  // 0 0 0: today
    };
    const Case cases[] = {
        {"99/12/31", 1999, 12, 31},   {"70-01-02", 2070, 1, 2},
        {"71.1.2", 1971, 1, 2},       {"2003-11-24", 2003, 11, 24},
        {"03/11/24", 2003, 11, 24},   {"//03--11..24", 2003, 11, 24},
        {"3000/12/31", 3000, 12, 31}, {"2003x/11/24y", 2003, 11, 24},
        {"00/00/00", 0, 0, 0},        {"2003/13/01", 0, 0, 0},
        {"3001-01-01", 0, 0, 0},      {"", 0, 0, 0},
        {"2003/11", 0, 0, 0},         {"ab/cd/ef", 0, 0, 0},
        {"2003/11/32", 0, 0, 0},
    };
    for (const Case& c : cases) {
        // Today is read before and after the call, so a case that runs across midnight passes with
        // either day.
        const double before = kv::Today();
        const double date = kv::ExtractDateYY_MM_DD(c.text);
        if (c.y == 0) {
            EXPECT_TRUE(date == before || date == kv::Today()) << '"' << c.text << '"';
        } else {
            EXPECT_EQ(date, kv::EncodeDate(c.y, c.m, c.d)) << '"' << c.text << '"';
        }
    }
}

// When every field is in range but the day does not exist in that month, the parser throws
// EConvertError instead of falling back to today. 2004 is a leap year, so its 29 February parses,
// and the caller's string comes back unchanged.
TEST(ExtractDate, PlausibleButImpossibleDatesAreConversionErrors) {
    for (const char* text : {"03/02/30", "2003-02-29", "2024/04/31"}) {
        EXPECT_THROW(kv::ExtractDateYY_MM_DD(text), kv::EConvertError) << text;
    }
    std::string text = "2004-02-29";
    kv::ExtractDateYY_MM_DD(text);
    EXPECT_EQ(text, "2004-02-29");
}

// The input is UTF-8, so each two-byte accented capital in the table shrinks to one ASCII letter,
// as "ETE A ILE C" shows. Lower-case letters, the OE ligature and the characters of the fifth case
// have no entry and pass through.
TEST(RemoveUpperCaseAccents, ReplacesOnlyTheUpperCaseTable) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"\u00C9T\u00C9 \u00C0 \u00CELE \u00C7", "ETE A ILE C"},
        {"\u00E9 \u0152 \u00E0", "\u00E9 \u0152 \u00E0"},  // lower case and OE stay
        {"\u00C0\u00C1\u00C2\u00C3\u00C4\u00C5\u00C8\u00CA\u00CB\u00CC\u00CD\u00CF\u00D1",
         "AAAAAAEEEIIIN"},
        {"\u00D2\u00D3\u00D4\u00D5\u00D6\u00D9\u00DA\u00DB\u00DC", "OOOOOUUUU"},
        {"\u00C6\u00D0\u00D7\u00D8\u00DD\u00DE\u00DF",
         "\u00C6\u00D0\u00D7\u00D8\u00DD\u00DE\u00DF"},
        {"", ""},
    };
    for (const Case& c : cases) {
        std::string text = c.in;
        kv::RemoveUpperCaseAccents(text);
        EXPECT_EQ(text, c.out);
    }
}

// A line ends at LF or CRLF, and the CR of CRLF is dropped. A lone CR ends a line only when the
// third argument is true. The call returns false at end of input, so an empty stream yields no
// line while "\n" yields one empty line.
TEST(ReadTextLine, TakesLinesEndedEitherWay) {
    struct Case {
        const char* text;
        bool bareCr;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"a\r\nb\nc", false, {"a", "b", "c"}},
        {"a\r\n\r\nb\r\n", false, {"a", "", "b"}},
        {"one\rtwo\n", false, {"one\rtwo"}},  // a lone CR is data unless asked
        {"one\rtwo\r\nthree\r", true, {"one", "two", "three"}},
        {"", false, {}},
        {"\n", false, {""}},
    };
    for (const Case& c : cases) {
        std::istringstream in(c.text);
        std::vector<std::string> lines;
        std::string line;
        while (kv::ReadTextLine(in, line, c.bareCr)) {
            lines.push_back(line);
        }
        EXPECT_EQ(lines, c.lines) << c.text;
    }
}

TEST(GetNextRecord, KeyedLinesOfFilesMadeOnTheOtherPlatformLoseTheirCr) {
    std::istringstream in(
        "Channel:  201 \r\nCity:Montr\xE9"
        "al\r\n");
    std::string value;
    kv::GetNextRecord(in, "Channel:", value);
    EXPECT_EQ(value, "  201");  // what follows the key, its trailing blanks and CR dropped
    // After the keyed read the stream stands at the next line. ReadLine returns that line without
    // its CR and converted from code page 1252.
    EXPECT_EQ(kv::ReadLine(in), "City:Montr\u00E9al");
}

// Saving from a destructor must not end the program: the failure goes to the message box.
TEST(SaveReportingFailure, AFailedSaveIsShownNotThrown) {
    // Collects every text shown. The handler also checks that the error icon flag is set.
    std::vector<std::string> shown;
    const kv::MessageBoxHandler previous =
        kv::SetMessageBoxHandler([&](const std::string& text, const std::string&, int flags) {
            shown.push_back(text);
            EXPECT_EQ(flags & kv::MB_ICONERROR, kv::MB_ICONERROR);
            return kv::IDOK;
        });
    // Destructors are noexcept by default, so an exception escaping here would terminate the
    // program. SaveReportingFailure catches it and shows its title, a newline, then the
    // exception's message.
    struct SavesOnDestruction {
        ~SavesOnDestruction() {
            kv::SaveReportingFailure("Unable to save the list.", [] {
                throw kv::ERegistryException("Registry file 'x' line 3: a line must be ...");
            });
        }
    };
    { SavesOnDestruction object; }
    // A save that succeeds runs its lambda and shows nothing, which the single shown text
    // confirms.
    bool ran = false;
    kv::SaveReportingFailure("Unused.", [&] { ran = true; });
    // The previous handler is restored before the ASSERT, because an early return would otherwise
    // leave installed a lambda that refers to this frame's vector.
    kv::SetMessageBoxHandler(previous);
    EXPECT_TRUE(ran);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], "Unable to save the list.\nRegistry file 'x' line 3: a line must be ...");
}

}  // namespace
