// The hot list: French order of cities, and every search checked against a scan of all entries.

#include "data/Tcchotlist.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "common/Cp1252.h"
#include "common/Removeaccents.h"
#include "common/Showmsg.h"

using kv::TCCHotList;
using kv::TStringListBox;

namespace {

// One test station; every text is UTF-8, and the lists below rely on an empty Banner meaning the
// shown line keeps only blank columns for it.
struct Station {
    const char* CallSign;
    const char* Banner;
    const char* City;
};

// Near-duplicates on purpose: the same city with and without accents or in capitals, cities
// sharing a prefix such as "Mont", and two call signs each for Montebello and Toronto, so searches
// must return several entries.
const std::vector<Station> kStations = {
    {"CBF-FM", "", "Montréal"},
    {"CKOI-FM", "", "MONTREAL"},
    {"CHMP-FM", "", "Montréal-Nord"},
    {"CFLO-FM", "", "Mont-Laurier"},
    {"CIME-FM", "", "Mont-Tremblant"},
    {"CKMN-FM", "", "Montmagny"},
    {"CBV-FM", "", "Québec"},
    {"CHRC", "", "Quebec City"},
    {"CKJF-FM", "", "Lévis"},
    {"CJLV", "", "Laval"},
    {"CHAA-FM", "", "Longueuil"},
    {"CIEU-FM", "", "Îles-de-la-Madeleine"},
    {"CFIM-FM", "", "Iles-de-la-Madeleine"},
    {"CHOX-FM", "XX", "La Tuque"},
    {"CKVD", "", "Val-d'Or"},
    {"CJMM-FM", "", "Rouyn-Noranda"},
    {"CBAF-FM", "", "Moncton"},
    {"CKRO-FM", "", "Montebello"},
    {"CKMB", "01", "Montebello"},
    {"CBL", "", "Toronto"},
    {"CBLA-FM", "", "Toronto"},
    {"CBLA-FM-2", "", "Paris"},
    {"CJBC", "", "Saint-Jérôme"},
    {"CIBL", "", "Sainte-Thérèse"},
};

// The comparison form of a text, written out for the test: upper case, accents and hyphens gone.
std::string Folded(const std::string& text) {
    std::string s = kv::UpperCase(text);
    kv::RemoveUpperCaseAccents(s);
    s.erase(std::remove(s.begin(), s.end(), '-'), s.end());
    return s;
}

// Every prefix of every city and call sign, as typed in lower case and as written.
std::set<std::string> Prefixes(bool cities) {
    std::set<std::string> out;
    for (const Station& s : kStations) {
        std::u32string chars;
        std::string text = cities ? s.City : s.CallSign;
        // Cut by characters, not bytes, so accented letters stay whole.
        std::string prefix;
        // A byte of the form 110xxxxx starts a two-byte UTF-8 character, so it is taken with its
        // continuation byte; any other byte advances by one. "Lé" gives "L" and then "Lé", never
        // half of the "é".
        for (size_t i = 0; i < text.size();) {
            size_t len = (static_cast<unsigned char>(text[i]) & 0xE0) == 0xC0 ? 2 : 1;
            prefix += text.substr(i, len);
            i += len;
            out.insert(prefix);
            // The set drops duplicates, so "cbl", which comes from both "CBL" and "CBLA-FM", is
            // searched once.
            out.insert(kv::LowerCase(prefix));
        }
    }
    return out;
}

// Init attaches the box before any entry is added, and the search key is chosen only once the list
// is full.
TCCHotList& Filled(TCCHotList& list, TStringListBox& box, bool byCallSign) {
    list.Init(&box);
    for (const Station& s : kStations) list.BuildList(s.CallSign, s.Banner, s.City);
    list.ByCallSign(byCallSign);
    return list;
}

}  // namespace

// Each prefix is checked against a brute-force scan of the folded cities. Multisets keep repeated
// call signs counted. For example, "mont" must show the eight stations whose folded city starts
// with MONT, and must not show Moncton.
TEST(HotListTest, EverySearchByCityShowsExactlyTheCitiesThatBeginWithTheText) {
    TCCHotList list;
    TStringListBox box;
    Filled(list, box, false);
    for (const std::string& typed : Prefixes(true)) {
        list.ShowMatchingCallSigns(typed.c_str());
        std::multiset<std::string> shown, expected;
        for (int i : list.Shown()) shown.insert(list.Entry(i).CallSign);
        for (const Station& s : kStations)
            if (Folded(s.City).starts_with(Folded(typed)))
                expected.insert(s.CallSign);
        EXPECT_EQ(shown, expected) << "typed " << typed;
        // Every shown entry must also have exactly one line in the box.
        EXPECT_EQ(box.Items.size(), shown.size());
    }
}

// Call signs are compared without folding: the typed text is only upper-cased, and hyphens still
// count, so "cbla" shows CBLA-FM and CBLA-FM-2.
TEST(HotListTest, EverySearchByCallSignShowsExactlyTheCallSignsThatBeginWithTheText) {
    TCCHotList list;
    TStringListBox box;
    Filled(list, box, true);
    for (const std::string& typed : Prefixes(false)) {
        list.ShowMatchingCallSigns(typed.c_str());
        std::multiset<std::string> shown, expected;
        for (int i : list.Shown()) shown.insert(list.Entry(i).CallSign);
        for (const Station& s : kStations)
            if (std::string(s.CallSign).starts_with(kv::UpperCase(typed)))
                expected.insert(s.CallSign);
        EXPECT_EQ(shown, expected) << "typed " << typed;
    }
}

// Entries added after a sort are found by the next search, in their sorted place.
TEST(HotListTest, EntriesAddedAfterASortAreFoundByTheNextSearch) {
    // The same additions are checked in both search modes.
    for (const bool byCallSign : {true, false}) {
        TCCHotList list;
        TStringListBox box;
        Filled(list, box, byCallSign);
        // Nothing in the stations starts with "CZ" or "ZZ", so this first search shows nothing.
        list.ShowMatchingCallSigns(byCallSign ? "CZ" : "zz");
        EXPECT_TRUE(list.Shown().empty());
        list.BuildList("CZZB", "", "Zzyzx");
        // Both entries are added after Filled, out of call-sign order.
        list.BuildList("CZZA", "", "Zzyzx-Ouest");
        list.ShowMatchingCallSigns(byCallSign ? "CZ" : "zz");
        std::vector<std::string> shown;
        for (int i : list.Shown()) shown.push_back(list.Entry(i).CallSign);
        // By call sign, CZZA comes before CZZB. By city, Zzyzx comes before Zzyzx-Ouest, so CZZB
        // comes first.
        EXPECT_EQ(shown, byCallSign ? (std::vector<std::string>{"CZZA", "CZZB"})
                                    : (std::vector<std::string>{"CZZB", "CZZA"}))
            << byCallSign;
        EXPECT_EQ(box.Items.size(), 2u);
    }
}

TEST(HotListTest, CitiesSortInFrenchOrderAndEqualCitiesByCallSign) {
    TCCHotList list;
    TStringListBox box;
    const std::vector<Station> stations = {
        {"CB2", "", "Montréal"},  {"CA1", "", "Laval"},     {"CB1", "", "MONTREAL"},
        {"CC1", "", "Lévis"},     {"CD1", "", "Île"},       {"CE1", "", "Mont-Laurier"},
        {"CF1", "", "Iberville"}, {"CG1", "", "Longueuil"},
    };
    list.Init(&box);
    for (const Station& s : stations) list.BuildList(s.CallSign, s.Banner, s.City);
    // Montréal and MONTREAL fold to the same text, so their order is decided by call sign. CB1
    // must come before CB2 even though CB2 was added first.
    list.Sort(TCCHotList::soCity);
    std::vector<std::string> order;
    for (int i = 0; i < list.Count(); ++i) order.push_back(list.Entry(i).CallSign);
    // Iberville < Île < Laval < Lévis < Longueuil < Montlaurier < Montréal (CB1, CB2).
    EXPECT_EQ(order,
              (std::vector<std::string>{"CF1", "CD1", "CA1", "CC1", "CG1", "CE1", "CB1", "CB2"}));
}

TEST(HotListTest, LinesAndChosenItemFollowTheShownLines) {
    TCCHotList list;
    TStringListBox box;
    Filled(list, box, true);
    // The lower-case text finds the upper-case call signs.
    list.ShowMatchingCallSigns("cbla");
    // Call sign in 16 columns, two blanks, the (empty) banner, two blanks, the city.
    ASSERT_EQ(box.Items,
              (std::vector<std::string>{"CBLA-FM" + std::string(9, ' ') + "    Toronto",
                                        "CBLA-FM-2" + std::string(7, ' ') + "    Paris"}));
    // These starting values show whether GetItem wrote to its outputs.
    std::string call = "unchanged", banner = "unchanged", city = "unchanged";
    EXPECT_FALSE(list.GetItem(call, banner, city));  // nothing selected
    EXPECT_EQ(call, "unchanged");
    // The index refers to the shown lines, so 1 is the second line, CBLA-FM-2.
    box.Selected = 1;
    ASSERT_TRUE(list.GetItem(call, banner, city));
    EXPECT_EQ(call, "CBLA-FM-2");
    EXPECT_EQ(city, "Paris");
    // Each buffer is one byte longer than its field's limit of 12, 2 or 20 characters, leaving
    // room for the terminator.
    char c[13], b[3], t[21];
    // The char-buffer overload returns the city buffer it filled.
    EXPECT_EQ(list.GetItem(c, b, t), t);
    EXPECT_STREQ(c, "CBLA-FM-2");

    list.ByCallSign(false);
    // Accented typed text is folded too, so "montébel" finds both Montebello stations.
    list.ShowMatchingCallSigns("montébel");
    box.Selected = 0;
    ASSERT_TRUE(list.GetItem(call, banner, city));
    EXPECT_EQ(city, "Montebello");
    EXPECT_EQ(box.Items.size(), 2u);
    // An empty search leaves the box with no lines.
    list.ShowMatchingCallSigns("");
    EXPECT_TRUE(box.Items.empty());
}

TEST(HotListTest, TextsAreCutToTheirFields) {
    kv::TCC entry;
    // Each text is longer than its field: 14, 3 and 24 characters are cut to 12, 2 and 20.
    entry.Add("ABCDEFGHIJKLMN", "XYZ", "123456789012345678901234");
    EXPECT_STREQ(entry.CallSign, "ABCDEFGHIJKL");
    EXPECT_STREQ(entry.Banner, "XY");
    EXPECT_STREQ(entry.City, "12345678901234567890");
    char text[] = "MONT-\xC9TIENNE";  // code page 1252
    // The returned count is the input's 12 bytes, while the result keeps 11 characters once the
    // hyphen is dropped.
    EXPECT_EQ(kv::RemoveAccents(text), 12);
    EXPECT_STREQ(text, "MONTETIENNE");
}

TEST(HotListTest, AnUnknownSortOrderShowsTheMessageAndKeepsTheOrder) {
    std::vector<std::string> shown;
    // The replacement handler records the text and answers IDOK, so no dialog waits for a user.
    // The old handler is kept so it can be put back.
    auto previous = kv::SetMessageBoxHandler([&](const std::string& text, const std::string&, int) {
        shown.push_back(text);
        return kv::IDOK;
    });
    TCCHotList list;
    TStringListBox box;
    Filled(list, box, true);
    std::vector<std::string> before;
    for (int i = 0; i < list.Count(); ++i) before.push_back(list.Entry(i).CallSign);
    // 7 names no sort order.
    list.Sort(7);
    // The earlier handler is restored straight after the call, before any check runs.
    kv::SetMessageBoxHandler(previous);
    EXPECT_EQ(shown, (std::vector<std::string>{"Invalid sort order specified"}));
    std::vector<std::string> after;
    for (int i = 0; i < list.Count(); ++i) after.push_back(list.Entry(i).CallSign);
    EXPECT_EQ(after, before);
    // The list keeps the call-sign order that Filled set.
    EXPECT_TRUE(list.SortedByCallSign());
}

TEST(HotListTest, RandomNamesAgreeWithTheScanForEveryPrefix) {
    // Letters with and without accents, in both cases, with hyphens, blanks, apostrophes and
    // digits: every search must show exactly the entries whose folded city begins with the
    // folded text.
    const std::vector<std::string> pieces = {"a", "e", "E", "é", "É", "è", "ê", "o", "ô", "Ô",
                                             "-", " ", "'", "l", "L", "m", "M", "1", "ç", "Ç"};
    // A fixed seed produces the same 150 names on every run.
    std::mt19937 random(20);
    std::vector<std::string> cities;
    for (int i = 0; i < 150; ++i) {
        std::string city;
        // Each name has between 1 and 6 pieces, so some names fold to nothing or consist only of
        // blanks and apostrophes.
        const int length = 1 + static_cast<int>(random() % 6);
        for (int k = 0; k < length; ++k) city += pieces[random() % pieces.size()];
        cities.push_back(city);
    }
    TCCHotList list;
    TStringListBox box;
    list.Init(&box);
    for (size_t i = 0; i < cities.size(); ++i)
        list.BuildList(("C" + std::to_string(i)).c_str(), "", cities[i].c_str());
    list.Sort(TCCHotList::soCity);
    std::set<std::string> typed;
    for (const std::string& city : cities) {
        std::string prefix;
        // Names are cut the same way as in Prefixes, so no prefix ends in the middle of a two-byte
        // character.
        for (size_t i = 0; i < city.size();) {
            size_t len = (static_cast<unsigned char>(city[i]) & 0xE0) == 0xC0 ? 2 : 1;
            prefix += city.substr(i, len);
            i += len;
            typed.insert(prefix);
        }
    }
    for (const std::string& text : typed) {
        if (Folded(text).empty())
            continue;  // a lone hyphen folds to nothing
        list.ShowMatchingCallSigns(text.c_str());
        std::multiset<std::string> shown, expected;
        for (int i : list.Shown()) shown.insert(list.Entry(i).CallSign);
        // A brute-force scan of every name serves as the reference for the sorted search.
        for (size_t i = 0; i < cities.size(); ++i)
            if (Folded(cities[i]).starts_with(Folded(text)))
                expected.insert("C" + std::to_string(i));
        EXPECT_EQ(shown, expected) << "typed '" << text << "'";
    }
}
