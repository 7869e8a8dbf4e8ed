// Queries answered from a tag's key range give exactly the rows of the full scan, in the same
// order: random queries over a generated table, each run both ways.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "XbTestSupport.h"
#include "common/Cp1252.h"
#include "common/Numbers.h"
#include "xbase/Txbcontext.h"
#include "xbase/Txbexpression.h"
#include "xbase/Txbrelation.h"
#include "xbase/Txbtablecache.h"
#include "xbase/Xbtagrange.h"

namespace {

using kv::TXbContext;
using kv::TXbRelation;
using kv::TXbTable;

// Cities in code page 1252: accented letters sort above every unaccented one; "MONT" is a
// prefix of others, and one is lower case.
const char* const kCities[] = {
    "MONTR\xC9"
    "AL",
    "MONTREAL",
    "Montr\xE9"
    "al-Nord",
    "MONT",
    "QU\xC9"
    "BEC",
    "Laval",
    "\xC9PERNAY",
    "TROIS-RIVI\xC8RES",
    ""};

class TagRangeQueryTest : public testing::Test {
  protected:
    void SetUp() override {
        Path = Dir.Path("STATIONS.DBF");
        auto rows = xbtest::SampleRows(1500, 7);
        std::mt19937 random(11);
        for (auto& row : rows) row.City = kCities[random() % 9];
        xbtest::WriteSampleTable(Path, rows);
        TXbContext builder;
        builder.AutoOpen = false;
        builder.ErrorDisplay = false;
        builder.Safety = false;
        TXbTable* table = builder.Open(Path);
        ASSERT_NE(table, nullptr) << builder.ErrorMessage();
        kv::TXbTagInfo tags;
        tags.Add("CITY", "UPPER(CITY)");
        tags.Add("NAME", "NAME");
        tags.Add("CHANNEL", "CHANNEL");
        tags.Add("POWER", "POWER");
        tags.Add("OPENED", "OPENED");
        tags.Add("OPENEDTEXT", "DTOS(OPENED)");
        tags.Add("CITYNAME", "CITY+NAME");
        // Tags that do not hold every record in key order must serve nothing.
        tags.Add("HIGHCHAN", "CHANNEL", "CHANNEL > 150");
        tags.Add("ONECITY", "CITY", "", true);
        tags.Add("POWERDOWN", "POWER", "", false, true);
        ASSERT_EQ(builder.CreateIndex(table, tags), 0) << builder.ErrorMessage();
        builder.CloseAll();
        Reader.ReadOnly = true;
        Reader.ErrorDisplay = false;
        Table = Reader.Open(Path);
        ASSERT_NE(Table, nullptr) << Reader.ErrorMessage();
        ASSERT_NE(Table->Index(), nullptr);
    }

    // The records the relation gives, in its order (the relation takes UTF-8; the queries here
    // are code page 1252, as the engine compiles them).
    std::vector<uint32_t> Select(const std::string& query, const std::string& sort, bool tags) {
        TXbRelation relation(*Table);
        relation.UseTags = tags;
        EXPECT_TRUE(relation.QuerySet(kv::Cp1252ToUtf8(query)))
            << query << ": " << relation.Error();
        EXPECT_TRUE(relation.SortSet(sort)) << sort;
        std::vector<uint32_t> records;
        for (bool more = relation.Top(); more; more = relation.Skip()) {
            records.push_back(Table->RecNo());
        }
        return records;
    }
    std::vector<uint32_t> Scan(const std::string& query) {
        return xbtest::ScanQuery(Table->File(), query);
    }

    xbtest::TempDir Dir;
    std::string Path;
    TXbContext Reader;
    TXbTable* Table = nullptr;
};

// Queries the tags serve: the range holds every matching record and fewer than the table.
TEST_F(TagRangeQueryTest, ServedQueriesReadOnlyTheirRange) {
    const char* const served[] = {
        "UPPER(CITY) = \"MONTR\"",
        "upper( city )=\"MONTR\xC9\" .AND. ACTIVE",
        "CHANNEL = 17",
        "ACTIVE .AND. 17 = CHANNEL",
        "CHANNEL >= 100 .AND. CHANNEL < 110",
        "POWER > 1500.5",
        "POWER <= -150",
        "POWER >= -10.25 .AND. POWER <= -10.25",
        "OPENED = {}",
        "OPENED < {01/01/1955}",
        "OPENED >= {06/15/2015}",
        "DTOS(OPENED) = \"1960\"",
        "NAME = \"cjad\"",
        "CITY+NAME = \"Laval\"",
        "(CHANNEL = 5 .OR. POWER > 0) .AND. UPPER(CITY) >= \"TROIS\"",
        // The field a key begins with, and its upper case against every spelling.
        "CITY = \"MONT\"",
        "CITY < \"Laval\"",
        "UPPER(NAME) = \"CJAD-1\"",
        "UPPER(NAME) = \"cjad\"",
    };
    for (const char* query : served) {
        kv::TXbExpression expression(query, &Table->File());
        const auto range = kv::XbTagRangeRecords(*Table, expression);
        ASSERT_TRUE(range.has_value()) << query;
        EXPECT_LT(range->size(), Table->RecordCount()) << query;
        EXPECT_TRUE(std::is_sorted(range->begin(), range->end())) << query;
        for (const uint32_t r : Scan(query)) {
            EXPECT_TRUE(std::binary_search(range->begin(), range->end(), r)) << query << " " << r;
        }
    }
    // No tag serves these: an .OR. at the top, a comparison no tag's key is, a tag with a
    // filter, a unique tag, a descending tag, a constant that says nothing about the range, a
    // case-blind range.
    const char* const scanned[] = {
        "CHANNEL = 5 .OR. UPPER(CITY) = \"MONT\"",
        "TRIM(CITY) = \"MONT\"",
        "UPPER(NAME) >= \"CB\"",
        "CHANNEL <> 5",
        "CHANNEL + 1 = 6",
        "UPPER(CITY) = \"\"",
        "\"MONT\" = UPPER(CITY)",
        "ACTIVE",
    };
    for (const char* query : scanned) {
        kv::TXbExpression expression(query, &Table->File());
        EXPECT_FALSE(kv::XbTagRangeRecords(*Table, expression).has_value()) << query;
    }
}

// Random queries: the relation with tags and without gives the same records in the same order,
// and the same as the brute-force scan.
TEST_F(TagRangeQueryTest, RandomQueriesGiveTheFullScansRowsInItsOrder) {
    std::mt19937 random(2024);
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    const char* const ops[] = {"=", "<", "<=", ">", ">="};
    auto text = [&] {
        std::string city = kCities[pick(9)];
        std::string upper = kv::Cp1252UpperCase(city);
        std::string prefix =
            upper.substr(0, static_cast<size_t>(pick(static_cast<int>(upper.size()) + 2)));
        if (pick(6) == 0) {
            prefix += std::string(static_cast<size_t>(pick(30)), ' ');
        }
        return "\"" + prefix + "\"";
    };
    auto date = [&] {
        if (pick(8) == 0) {
            return std::string("{}");
        }
        return kv::FormatC("{%02d/%02d/%04d}", 1 + pick(12), 1 + pick(28), 1945 + pick(80));
    };
    auto conjunct = [&]() -> std::string {
        const std::string op = ops[pick(5)];
        switch (pick(13)) {
            case 0:
                return "UPPER(CITY) " + op + " " + text();
            case 1:
                return "CHANNEL " + op + " " + std::to_string(pick(320) - 10);
            case 2:
                return std::to_string(pick(320)) + " " + op + " CHANNEL";
            case 3:
                return "POWER " + op + " " + kv::FormatC("%.2f", (pick(220000) - 30000) / 100.0);
            case 4:
                return "OPENED " + op + " " + date();
            case 5:
                return "DTOS(OPENED) " + op + " \"" + std::to_string(1940 + pick(90)) + "\"";
            case 6:
                return "NAME " + op + " \"" + std::string("CBCKcjCH").substr(pick(4) * 2, 2) + "\"";
            case 7:
                return "CITY+NAME " + op + " " + text();
            case 8:
                return pick(2) ? "ACTIVE" : ".NOT. ACTIVE";
            case 9:
                return "(CHANNEL < " + std::to_string(pick(300)) + " .OR. UPPER(CITY) = " + text() +
                       ")";
            case 10:
                return "CITY " + op + " " + text();
            case 11:
                return "UPPER(NAME) = \"" +
                       std::string("CBcjCKchCI").substr(pick(5) * 2, 1 + pick(2)) + "\"";
            default:
                return "-POWER " + op + " " + std::to_string(pick(1000));
        }
    };
    const char* const sorts[] = {"", "", "UPPER(CITY)", "POWER", "OPENED"};
    for (int i = 0; i < 400; ++i) {
        std::string query = conjunct();
        for (int n = pick(3); n > 0; --n) {
            query = pick(4) == 0 ? "(" + query + ") .AND. " + conjunct()
                                 : query + " .AND. " + conjunct();
        }
        const std::string sort = sorts[pick(5)];
        const std::vector<uint32_t> scanned = Select(query, sort, false);
        EXPECT_EQ(Select(query, sort, true), scanned) << query << " / " << sort;
        if (sort.empty()) {
            EXPECT_EQ(scanned, Scan(query)) << query;
        }
    }
}

// Through kept files (a reader's), the case-blind searches of a tag, once they have paid for a
// walk of it, seek only the spellings whose bytes its keys hold at each position: on keys in mixed
// case
// ("cj" among "CB", "CK"), accented and not, every search still gives the full scan's records.
TEST_F(TagRangeQueryTest, KeptIndexesSearchTheSpellingsTheKeysHold) {
    kv::TXbTableCache cache;
    const std::vector<std::string> queries = {
        "UPPER(NAME) = \"CJ\"", "UPPER(NAME) = \"C\"", "UPPER(NAME) = \"CB\"",
        "UPPER(NAME) = \"CK \"", "UPPER(NAME) = \"JC\"", "UPPER(NAME) = \"cj\"",
        "UPPER(CITY) = \"MONTR\xC9\"", "UPPER(CITY) = \"MONTREAL\"", "UPPER(CITY) = \"LAVAL  \"",
        "UPPER(CITY) = \"\xC9P\"", "UPPER(CITY) = \"MONT\" .AND. UPPER(NAME) = \"CJ\"",
        // A city over its whole width: CITYNAME's range follows the name too.
        "UPPER(CITY) = \"MONTREAL" + std::string(12, ' ') + "\" .AND. UPPER(NAME) = \"CJ\"",
        "UPPER(CITY) = \"MONTR\xC9"
        "AL" +
            std::string(12, ' ') + "\" .AND. UPPER(NAME) = \"CB\"",
        "UPPER(NAME) = \"CKAC\" .AND. UPPER(CITY) = \"LAVAL" + std::string(15, ' ') + "\"",
        "UPPER(CITY) = \"MONT" + std::string(16, ' ') + "\" .AND. UPPER(NAME) = \"CBF-\""};
    // Enough rounds for each tag's walk (after a sixteenth of the table's records in searches).
    for (int round = 0; round < 12; ++round) {
        for (const std::string& query : queries) {
            auto table = cache.Open(Path);
            TXbRelation relation(*table);
            ASSERT_TRUE(relation.QuerySet(kv::Cp1252ToUtf8(query))) << relation.Error();
            std::vector<uint32_t> records;
            for (bool more = relation.Top(); more; more = relation.Skip()) {
                records.push_back(table->RecNo());
            }
            EXPECT_EQ(records, Scan(query)) << query << " (round " << round << ")";
        }
    }
    // The searches above did use what the walks found.
    auto table = cache.Open(Path);
    // The whole city and the name's beginning: the range is exactly the matching records.
    const std::string both =
        "UPPER(CITY) = \"MONTREAL" + std::string(12, ' ') + "\" .AND. UPPER(NAME) = \"CJ\"";
    const kv::TXbExpression compiled(both, &table->File());
    const auto range = kv::XbTagRangeRecords(*table, compiled);
    ASSERT_TRUE(range.has_value());
    EXPECT_FALSE(range->empty());
    EXPECT_EQ(*range, Scan(both));
    ASSERT_NE(table->TagKeys(), nullptr);
    size_t walked = 0;
    for (const auto& seen : table->TagKeys()->Seen) {
        walked += seen.AtPosition.empty() ? 0 : 1;
    }
    EXPECT_GE(walked, 2u);  // NAME's tag and CITYNAME's
}

}  // namespace
