// Lists of antenna patterns: the default, deletion by position and by address, iteration, the
// stream forms and the list files.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>

#include "PatternTestSupport.h"
#include "common/DateTime.h"
#include "common/Exceptions.h"
#include "model/Tantennapatternlist.h"

namespace kv {
namespace {

using testing_support::ExpectSameAntennaPattern;
using testing_support::Fixture;
using testing_support::ReadFileBytes;
using testing_support::TempFolder;

// Builds a pattern with the given key and one point at angle 0 whose value is that key, so
// patterns from different keys also differ in their points.
TAntennaPattern Keyed(int key) {
    TAntennaPattern pattern;
    pattern.SetKey(key);
    pattern.Add(0, key);
    return pattern;
}

// Runs the action and returns the message of the Exception it throws, or "(no failure)". A missing
// throw then shows as a mismatched message instead of passing.
std::string MessageOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const Exception& e) {
        return e.Message;
    }
    return "(no failure)";
}

// The counts are asserted first so the loop never indexes past the shorter list. Patterns are then
// compared position by position.
void ExpectSameList(const TAntennaPatternList& actual, const TAntennaPatternList& expected) {
    ASSERT_EQ(actual.GetCount(), expected.GetCount());
    EXPECT_EQ(actual.GetDefaultIndex(), expected.GetDefaultIndex());
    for (int i = 0; i < expected.GetCount(); ++i) {
        ExpectSameAntennaPattern(actual[i], expected[i]);
    }
}

// An empty list has default -1 and a null Default(). AddDefault marks the pattern it appends
// (index 2 here). Deleting an earlier pattern moves the default index down with it (2 to 1), and
// deleting the default itself clears it to -1.
TEST(TAntennaPatternListTest, TheDefaultFollowsAddingAndDeleting) {
    TAntennaPatternList list;
    EXPECT_EQ(list.GetDefaultIndex(), -1);
    EXPECT_EQ(list.Default(), nullptr);
    list.Add(Keyed(10));
    list.Add(Keyed(11));
    list.AddDefault(Keyed(12));
    EXPECT_EQ(list.GetDefaultIndex(), 2);
    EXPECT_EQ(list.Default()->GetKey(), 12);
    list.Delete(0);
    EXPECT_EQ(list.GetDefaultIndex(), 1);
    EXPECT_EQ(list.Default()->GetKey(), 12);
    list.Delete(1);
    EXPECT_EQ(list.GetDefaultIndex(), -1);
    EXPECT_EQ(list.Default(), nullptr);
    ASSERT_EQ(list.GetCount(), 1);
    EXPECT_EQ(list[0].GetKey(), 11);

    list.SetDefault(0);
    EXPECT_TRUE(list.IsDefault(&list[0]));
    // -1 clears the default. Any index below -1, or at or past the count, is refused with the same
    // message.
    list.SetDefault(-1);
    EXPECT_FALSE(list.IsDefault(&list[0]));
    EXPECT_EQ(MessageOf([&] { list.SetDefault(-2); }),
              "Unable to set default pattern.\nIndex out of range.");
    EXPECT_EQ(MessageOf([&] { list.SetDefault(1); }),
              "Unable to set default pattern.\nIndex out of range.");
    // Clear also resets the default index.
    list.Clear();
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(list.GetDefaultIndex(), -1);
}

// GetIndex, Delete and SetDefault taking a pointer look the pattern up by address. A pattern equal
// by == but held elsewhere is not found, and null has its own message.
TEST(TAntennaPatternListTest, PatternsAreNamedByAddressNotByEquality) {
    TAntennaPatternList list;
    list.Add(Keyed(1));
    list.Add(Keyed(2));
    const TAntennaPattern equal = Keyed(2);
    EXPECT_TRUE(equal == list[1]);
    EXPECT_EQ(list.GetIndex(&equal), -1);
    EXPECT_EQ(list.GetIndex(&list[1]), 1);
    EXPECT_EQ(MessageOf([&] { list.Delete(&equal); }),
              "Unable to delete pattern.\nPattern was not found.");
    EXPECT_EQ(MessageOf([&] { list.Delete(static_cast<const TAntennaPattern*>(nullptr)); }),
              "Unable to delete pattern.\nNULL Pointer.");
    EXPECT_EQ(MessageOf([&] { list.SetDefault(&equal); }),
              "Unable to set default pattern.\nPattern was not found.");
    EXPECT_EQ(MessageOf([&] { list.SetDefault(static_cast<const TAntennaPattern*>(nullptr)); }),
              "Unable to set default pattern.\nNULL Pointer.");

    // Addresses stay put while others are added.
    const TAntennaPattern* second = &list[1];
    // Adding 37 more patterns grows the list to 39, while the pointer taken earlier still finds
    // index 1.
    for (int key = 3; key < 40; ++key) {
        list.Add(Keyed(key));
    }
    EXPECT_EQ(list.GetIndex(second), 1);
    list.SetDefault(second);
    EXPECT_EQ(list.GetDefaultIndex(), 1);
    // Deleting the default through its pointer clears the default, and the later patterns move up,
    // so key 3 is now at index 1.
    list.Delete(second);
    EXPECT_EQ(list.GetDefaultIndex(), -1);
    EXPECT_EQ(list[1].GetKey(), 3);

    // With 38 patterns left, indices 0 to 37 are valid. Index 40, index -1 through the const
    // operator and deletion at 38 are each refused, and the access messages name the index.
    EXPECT_EQ(
        MessageOf([&] { list[40]; }),
        "Unable to get antenna pattern with index 40 from pattern list.\nIndex out of range.");
    EXPECT_EQ(
        MessageOf([&] { std::as_const(list)[-1]; }),
        "Unable to get antenna pattern with index -1 from pattern list.\nIndex out of range.");
    EXPECT_EQ(MessageOf([&] { list.Delete(38); }),
              "Unable to delete antenna pattern.\nIndex out of range.");
}

// First and Next move one cursor kept by the list, and Next past the last pattern keeps returning
// null.
TEST(TAntennaPatternListTest, IterationAndOrderOfAdding) {
    // Added in an order the pattern comparison would change: the list keeps it.
    TAntennaPatternList list;
    for (int key : {5, 1, 4, 2}) {
        list.Add(Keyed(key));
    }
    std::vector<int> keys;
    for (TAntennaPattern* p = list.First(); p != nullptr; p = list.Next()) {
        keys.push_back(p->GetKey());
    }
    EXPECT_EQ(keys, (std::vector<int>{5, 1, 4, 2}));
    EXPECT_EQ(list.Next(), nullptr);

    list.First();
    list.Next();
    list.Next();
    list.Delete(3);  // iteration starts again from the first
    // After the deletion restarts the cursor, Next returns the second pattern, key 1.
    EXPECT_EQ(list.Next()->GetKey(), 1);

    // Assignment replaces the whole content, including the default pattern the target held before.
    const TAntennaPatternList copy(list);
    TAntennaPatternList assigned;
    assigned.AddDefault(Keyed(99));
    assigned = copy;
    ExpectSameList(assigned, list);
    EXPECT_NE(&assigned[0], &list[0]);  // copies, not shared patterns
    TAntennaPatternList empty;
    EXPECT_EQ(empty.First(), nullptr);
}

// Two patterns, the second being the default. The 36526.5 date is kept with its fraction in
// memory, but the file holds whole days, so a loaded copy has 36526.
TAntennaPatternList GoldenList() {
    TAntennaPatternList list;
    TAntennaPattern first;
    first.SetCallSignBanner("CJAB", "FM");
    first.SetType(aptBrief);
    first.SetDate(36525);
    first.SetUnit(guRelativeField);
    first.SetKey(17);
    first.Add(0, 1);
    first.Add(180, 0.25);
    list.Add(first);
    TAntennaPattern second;
    second.SetCallSignBanner("CJAB", "FM");
    second.SetType(aptTheoretical);
    second.SetDate(36526.5);
    second.SetKey(18);
    second.SetDescription("Theoretical");
    second.SetOrientation(poVertical);
    second.Add(0, 0);
    second.Add(90, -80);
    list.AddDefault(second);
    return list;
}

// The stream form must match the fixture byte for byte. SaveToFile appends ".ANTPATLIST" to a name
// without it and keeps a name already ending in that extension in lower case.
TEST(TAntennaPatternListTest, WritesTheCurrentFormByteForByte) {
    std::ostringstream out;
    out << GoldenList();
    EXPECT_EQ(out.str(), ReadFileBytes(Fixture("current.ANTPATLIST")));

    TempFolder folder;
    GoldenList().SaveToFile(folder / "golden");
    EXPECT_EQ(ReadFileBytes(folder / "golden.ANTPATLIST"),
              ReadFileBytes(Fixture("current.ANTPATLIST")));
    GoldenList().SaveToFile(folder / "kept.antpatlist");
    EXPECT_TRUE(std::filesystem::exists(folder / "kept.antpatlist"));

    TAntennaPatternList loaded;
    // The extension is appended on loading too, so "current" opens the fixture.
    loaded.LoadFromFile(Fixture("current"));
    TAntennaPatternList expected = GoldenList();
    expected[1].SetDate(36526);
    ExpectSameList(loaded, expected);
}

// Reading into a list that holds a pattern replaces its content. The stream stops right after the
// list, so the "after" line is left for the caller.
TEST(TAntennaPatternListTest, ReadsTheOlderForm) {
    TAntennaPatternList list;
    list.Add(Keyed(77));
    std::istringstream in(ReadFileBytes(Fixture("older.ANTPATLIST")) + "after\n");
    in >> list;
    ASSERT_EQ(list.GetCount(), 2);
    EXPECT_EQ(list.GetDefaultIndex(), 1);
    EXPECT_EQ(list[0].GetCallSignBanner(), "CKOI        FM");
    EXPECT_EQ(list[0].GetDate(), EncodeDate(2003, 11, 24));
    EXPECT_EQ(list[0].Size(), 3);
    EXPECT_EQ(list[1].GetTheoType(), 4);
    EXPECT_EQ(list[1].GetKey(), 5);
    std::string rest;
    std::getline(in, rest);
    EXPECT_EQ(rest, "after");
}

// Files written on the other platform end their lines with CR LF: every form reads the same.
TEST(TAntennaPatternListTest, CrLfFilesReadLikeLfFiles) {
    // Turns every LF of a fixture into CR LF.
    const auto crLf = [](const std::string& name) {
        std::string text;
        for (char c : ReadFileBytes(Fixture(name))) {
            text += c == '\n' ? std::string("\r\n") : std::string(1, c);
        }
        return text;
    };
    // The list forms first, then single antenna patterns and point patterns in each of their
    // forms. Each read from CR LF text must equal the same fixture loaded from file.
    for (const char* name : {"current.ANTPATLIST", "older.ANTPATLIST"}) {
        TAntennaPatternList lf;
        lf.LoadFromFile(Fixture(name));
        std::istringstream in(crLf(name));
        TAntennaPatternList crlf;
        in >> crlf;
        ExpectSameList(crlf, lf);
    }
    for (const char* name : {"current.HorAntPat", "olderv1.VerAntPat", "olderv2.HorAntPat"}) {
        TAntennaPattern lf;
        lf.LoadFromFile(Fixture(name));
        std::istringstream in(crLf(name));
        TAntennaPattern crlf;
        in >> crlf;
        ExpectSameAntennaPattern(crlf, lf);
    }
    for (const char* name : {"current.PATTERN", "sixdigits.PATTERN", "older.PATTERN"}) {
        TPattern lf;
        lf.LoadFromFile(Fixture(name));
        std::istringstream in(crLf(name));
        TPattern crlf;
        in >> crlf;
        testing_support::ExpectSamePoints(crlf, lf);
    }
}

// Each case is a malformed stream: a header cut short, an unsupported v2 header, version 3,
// default index 0 with no patterns, and a count of 1 with no pattern after it.
TEST(TAntennaPatternListTest, StreamFailuresNameTheirCause) {
    const std::string head = "Unable to load antenna pattern list from stream.\n";
    struct Case {
        std::string text;
        std::string message;
    };
    for (const Case& c : {
             Case{"[ANTENNAPATTERNLISTv", head + "Unknown or no longer supported version"},
             Case{"[ANTENNAPATTERNLISTv2]\n0 -1\n",
                  head + "Unknown or no longer supported version"},
             Case{"AntennaPatternList_Version: 3\n", head + "Invalid version\n"},
             Case{"AntennaPatternList_Version: 1\nDefaultIndex: 0\nAntPatternCount: 0\n",
                  head + "Unable to set default pattern.\nIndex out of range."},
             Case{"AntennaPatternList_Version: 1\nDefaultIndex: -1\nAntPatternCount: 1\n",
                  head + "Unable to load antenna pattern from stream.\n"
                         "An undefined error has occured."},
         }) {
        TAntennaPatternList list;
        std::istringstream in(c.text);
        EXPECT_EQ(MessageOf([&] { in >> list; }), c.message) << c.text;
    }
}

// Round r builds r + 1 random patterns of 10, 40, 70… points, with orientation alternating by
// round. Each list is checked through a stream and through a file.
TEST(TAntennaPatternListTest, RandomListsRoundTripThroughStreamsAndFiles) {
    std::mt19937_64 random(7);
    TempFolder folder;
    for (int round = 0; round < 5; ++round) {
        TAntennaPatternList list;
        for (int i = 0; i < round + 1; ++i) {
            TAntennaPattern pattern;
            pattern.SetOrientation(round % 2 ? poVertical : poHorizontal);
            testing_support::FillRandom(pattern, random, 10 + 30 * i);
            pattern.SetKey(i * 7 + round);
            pattern.SetCallSignBanner("CB" + std::to_string(i), "TV");
            pattern.SetDate(40000 + i);
            pattern.SetDescription("n° " + std::to_string(i));
            // The conditional picks AddDefault for the single pattern at index round / 2.
            i == round / 2 ? list.AddDefault(pattern) : list.Add(pattern);
        }
        std::stringstream stream;
        stream << list;
        TAntennaPatternList fromStream;
        stream >> fromStream;
        ExpectSameList(fromStream, list);

        list.SaveToFile(folder / "random");
        TAntennaPatternList fromFile;
        fromFile.LoadFromFile(folder / "random.ANTPATLIST");
        ExpectSameList(fromFile, list);
    }
}

TEST(TAntennaPatternListTest, AFailedLoadLeavesTheListAsItWas) {
    TempFolder folder;
    TAntennaPatternList list = GoldenList();
    // The missing-file message names the full path with its appended extension.
    EXPECT_EQ(MessageOf([&] { list.LoadFromFile(folder / "none"); }),
              "File '" + (folder / "none.ANTPATLIST") +
                  "' does not exist.\nCannot load antenna pattern list.\n");
    // A list whose second pattern is cut short.
    std::string text = ReadFileBytes(Fixture("current.ANTPATLIST"));
    // Dropping the last 20 bytes ends the text inside the second pattern's points. The message
    // therefore chains the list, pattern and point readers.
    text.resize(text.size() - 20);
    std::ofstream(folder / "cut.ANTPATLIST", std::ios::binary) << text;
    EXPECT_EQ(MessageOf([&] { list.LoadFromFile(folder / "cut"); }),
              "TAntennaPatternList::LoadFromFile has failed.\n"
              "Unable to load antenna pattern list from stream.\n"
              "Unable to load antenna pattern from stream.\n"
              "Unable to load pattern from stream.\nAn undefined error has occured.");
    // After the failed loads the list still equals the golden one.
    ExpectSameList(list, GoldenList());

    // /dev/full opens for writing but every write to it fails. So both a folder that does not
    // exist and a full device must make SaveToFile throw with the same leading line.
    std::filesystem::create_symlink("/dev/full", folder / "full.ANTPATLIST");
    for (const std::string& name : {folder / "none/l", folder / "full"}) {
        EXPECT_EQ(MessageOf([&] {
                      list.SaveToFile(name);
                  }).rfind("TAntennaPatternList::SaveToFile has failed.\n", 0),
                  0u)
            << name;
    }
}

// A negative pattern count would leave the patterns unread and load an empty list: refused in
// both forms, and the list keeps what it held.
TEST(TAntennaPatternListTest, ANegativePatternCountIsRefused) {
    // "DefaultIndex: 1" is 15 characters and "AntPatternCount: 2" is 18. The default becomes -1 so
    // that the count, not the index, is what fails.
    TempFolder folder;
    std::string current = ReadFileBytes(Fixture("current.ANTPATLIST"));
    current.replace(current.find("DefaultIndex: 1"), 15, "DefaultIndex: -1");
    current.replace(current.find("AntPatternCount: 2"), 18, "AntPatternCount: -2");
    std::string older = ReadFileBytes(Fixture("older.ANTPATLIST"));
    // The older form holds the count and the default index together on one line, "2 1".
    older.replace(older.find("\n2 1\n"), 5, "\n-2 -1\n");
    for (const std::string& text : {current, older}) {
        std::ofstream(folder / "negative.ANTPATLIST", std::ios::binary) << text;
        TAntennaPatternList list = GoldenList();
        EXPECT_EQ(MessageOf([&] { list.LoadFromFile(folder / "negative"); }),
                  "TAntennaPatternList::LoadFromFile has failed.\n"
                  "Unable to load antenna pattern list from stream.\n"
                  "Invalid pattern count -2: a count cannot be negative.");
        ExpectSameList(list, GoldenList());
    }
}

TEST(TAntennaPatternListTest, AFileCutInItsLastNumberIsRefused) {
    TempFolder folder;
    std::string text = ReadFileBytes(Fixture("current.ANTPATLIST"));
    ASSERT_EQ(text.substr(text.size() - 4), "-80\n");
    text.resize(text.size() - 2);  // -80 becomes -8
    std::ofstream(folder / "cut.ANTPATLIST", std::ios::binary) << text;
    // The unterminated last line counts too, so a text with n line ends has n + 1 lines.
    const std::size_t lines = std::count(text.begin(), text.end(), '\n') + 1;
    TAntennaPatternList list = GoldenList();
    EXPECT_EQ(MessageOf([&] { list.LoadFromFile(folder / "cut"); }),
              "TAntennaPatternList::LoadFromFile has failed.\nFile '" +
                  (folder / "cut.ANTPATLIST") + "' was cut short: its last line (line " +
                  std::to_string(lines) + ") has no line end.");
    ExpectSameList(list, GoldenList());
}

}  // namespace
}  // namespace kv
