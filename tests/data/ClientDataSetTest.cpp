// The in-memory table: sizes in code page 1252 characters, stable multi-field sort, cursor,
// range and observers.

#include "common/Exceptions.h"
#include "data/Tclientdataset.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using kv::TClientDataSet;
using kv::TFieldType;

namespace {

TClientDataSet MakeSet() {
    // City keeps at most five characters. The numeric fields give size 0.
    return TClientDataSet("Test", {{"City", TFieldType::Text, 5},
                                   {"Channel", TFieldType::SmallInt, 0},
                                   {"Value", TFieldType::Float, 0}});
}

void AddRow(TClientDataSet& d, const std::string& city, int channel, double value) {
    // Append makes the new row current, so the setters fill it by index in MakeSet's field order:
    // City, Channel, Value.
    d.Append();
    d.SetText(0, city);
    d.SetInt(1, channel);
    d.SetFloat(2, value);
}

std::vector<double> Values(TClientDataSet& d) {
    std::vector<double> out;
    // The walk moves the cursor and leaves it on the last row.
    for (bool more = d.First(); more; more = d.Next()) out.push_back(d.GetFloat("Value"));
    return out;
}

}  // namespace

TEST(ClientDataSetTest, TextIsCutToItsSizeInCodePageCharacters) {
    struct Case {
        std::string In, Stored;
    } cases[] = {
        {"ABC", "ABC"},        {"MONTREAL", "MONTR"},
        {"MONTRÉAL", "MONTR"}, {"ÉÉÉÉÉÉÉ", "ÉÉÉÉÉ"},  // two UTF-8 bytes each, one character each
        {"Lévis", "Lévis"},    {"", ""},
    };
    TClientDataSet d = MakeSet();
    for (const Case& c : cases) {
        AddRow(d, c.In, 0, 0);
        EXPECT_EQ(d.GetText("City"), c.Stored) << c.In;
    }
}

TEST(ClientDataSetTest, NumbersTakeTheFieldsType) {
    TClientDataSet d = MakeSet();
    AddRow(d, "A", 0, 0);
    // Storing 12.9 in the SmallInt field truncates it: it reads back as 12, not 13.
    d.SetFloat(1, 12.9);
    d.SetFloat(2, 12.9);
    EXPECT_EQ(d.GetInt("Channel"), 12);
    EXPECT_DOUBLE_EQ(d.GetFloat("Value"), 12.9);
    EXPECT_THROW(d.SetText(1, "12"), kv::Exception);
    EXPECT_THROW(d.FieldIndex("Nope"), kv::Exception);
    // Field names are matched without regard to case.
    EXPECT_EQ(d.FieldIndex("city"), 0);
}

TEST(ClientDataSetTest, SortIsStableOverSeveralFieldsAndKeepsTheCurrentRow) {
    TClientDataSet d = MakeSet();
    // Value numbers the rows in order of arrival.
    AddRow(d, "B", 2, 1);
    AddRow(d, "A", 9, 2);
    AddRow(d, "B", 1, 3);
    AddRow(d, "A", 9, 4);
    AddRow(d, "B", 2, 5);
    // MoveTo is zero-based, so index 2 is the third row appended.
    d.MoveTo(2);  // the row numbered 3
    d.SetIndexFieldNames("City;Channel");
    EXPECT_DOUBLE_EQ(d.GetFloat("Value"), 3);
    // Sorting by City then Channel gives A/9 rows 2 and 4 in arrival order, then B/1 row 3, then
    // B/2 rows 1 and 5, which shows the sort is stable.
    EXPECT_EQ(Values(d), (std::vector<double>{2, 4, 3, 1, 5}));
    d.SetIndexFieldNames("Channel");
    EXPECT_EQ(Values(d), (std::vector<double>{3, 1, 5, 2, 4}));
    // An empty field list brings back the order of arrival.
    d.SetIndexFieldNames("");
    EXPECT_EQ(Values(d), (std::vector<double>{1, 2, 3, 4, 5}));
    // Rows appended to a sorted set land in sort order.
    d.SetIndexFieldNames("Channel");
    AddRow(d, "C", 0, 6);
    // The new row with Channel 0 sorts before all others, so it comes first.
    EXPECT_EQ(Values(d), (std::vector<double>{6, 3, 1, 5, 2, 4}));
}

TEST(ClientDataSetTest, CursorStopsAtBothEnds) {
    TClientDataSet d = MakeSet();
    EXPECT_FALSE(d.First());
    EXPECT_FALSE(d.Last());
    EXPECT_FALSE(d.Next());
    EXPECT_EQ(d.RecordCount(), 0);
    AddRow(d, "A", 1, 1);
    AddRow(d, "B", 2, 2);
    EXPECT_EQ(d.RecordCount(), 2);
    EXPECT_TRUE(d.Last());
    EXPECT_FALSE(d.Next());
    EXPECT_TRUE(d.Eof());
    EXPECT_DOUBLE_EQ(d.GetFloat("Value"), 2);  // stays on the last row
    EXPECT_TRUE(d.First());
    EXPECT_TRUE(d.Next());
    EXPECT_DOUBLE_EQ(d.GetFloat("Value"), 2);
    d.EmptyDataSet();
    EXPECT_EQ(d.RecordCount(), 0);
    EXPECT_FALSE(d.First());
}

TEST(ClientDataSetTest, RangeKeepsRowsEqualToTheKeyIgnoringTrailingBlanks) {
    TClientDataSet d = MakeSet();
    AddRow(d, "AB  ", 1, 1);
    AddRow(d, "ABC", 1, 2);
    AddRow(d, "AB", 1, 3);
    AddRow(d, "A", 1, 4);
    d.SetIndexFieldNames("City");
    // "AB  " matches "AB" once trailing blanks are ignored; "ABC" and "A" do not match.
    // RecordCount then counts only the rows in the range.
    d.SetRange({std::string("AB")});
    EXPECT_EQ(d.RecordCount(), 2);
    EXPECT_DOUBLE_EQ(d.GetFloat("Value"), 1);  // the cursor is on the first row of the range
    EXPECT_EQ(Values(d), (std::vector<double>{1, 3}));
    d.SetRange({std::string("none")});
    EXPECT_EQ(d.RecordCount(), 0);
    d.CancelRange();
    EXPECT_EQ(d.RecordCount(), 4);
}

TEST(ClientDataSetTest, ObserversHearOnceWhenControlsAreEnabledAgain) {
    TClientDataSet d = MakeSet();
    int data = 0, cursor = 0;
    int id = d.AddObserver(
        [&](TClientDataSet::TChange c) { (c == TClientDataSet::TChange::Data ? data : cursor)++; });
    d.DisableControls();
    for (int i = 0; i < 10; ++i) AddRow(d, "A", i, i);
    d.First();
    EXPECT_EQ(data + cursor, 0);
    // Ten appends and a First while controls were off give one Data notification when they come
    // back on, and no Cursor one.
    d.EnableControls();
    EXPECT_EQ(data, 1);
    d.Next();
    EXPECT_EQ(cursor, 1);
    d.RemoveObserver(id);
    d.Next();
    EXPECT_EQ(cursor, 1);
}
