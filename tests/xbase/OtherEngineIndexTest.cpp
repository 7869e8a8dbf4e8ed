// A production index another engine built (fixtures/other-engine): a table written by
// python3-dbf and the .MDX the commercial engine made over it, three levels deep with branch
// blocks filled to their last key, and the order that engine walks each tag. Our walker must
// give exactly that order, seeks must land where it says, and queries served by those tags must
// give exactly the rows of a scan of the table.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "XbTestSupport.h"
#include "common/Cp1252.h"
#include "common/Getnextrecord.h"
#include "support/FileContent.h"
#include "xbase/Txbcontext.h"
#include "xbase/Txbexpression.h"
#include "xbase/Txbrelation.h"
#include "xbase/Xbtagrange.h"

namespace {

using kv::TXbContext;
using kv::TXbTable;

const char* const kTags[] = {"NAME", "UCITY", "NAMECITY", "NUM", "INTF", "DT", "DTOSN"};
constexpr uint32_t kRecords = 12000;

class OtherEngineIndexTest : public testing::Test {
  protected:
    void SetUp() override {
        const xbtest::ToolResult tar = xbtest::Run(
            {"tar", "-xJf", std::string(XB_FIXTURES) + "/other-engine/deep-full-branches.tar.xz",
             "-C", Dir.Dir()},
            true);
        ASSERT_EQ(tar.ExitCode, 0) << tar.Out;
        Path = Dir.Path("PROOF.DBF");
        Context.ReadOnly = true;
        Context.ErrorDisplay = false;
        Table = Context.Open(Path);
        ASSERT_NE(Table, nullptr) << Context.ErrorMessage();
        ASSERT_NE(Table->Index(), nullptr);
        ASSERT_EQ(Table->RecordCount(), kRecords);
    }

    // The record numbers in the order the engine that built the index walks `tag`.
    std::vector<uint32_t> TheirOrder(const std::string& tag) const {
        return xbtest::ParseNumbers(kvtest::ReadFile(Dir.Path("order." + tag)));
    }

    // A field of a record as stored (code page 1252, blank-padded).
    std::string Field(uint32_t recno, const char* name) {
        kv::TDbfFile& file = Table->File();
        for (size_t i = 0; i < file.Fields().size(); ++i) {
            if (file.Fields()[i].Name == name) {
                return std::string(file.FieldBytes(file.Record(recno), static_cast<int>(i)));
            }
        }
        ADD_FAILURE() << "no field " << name;
        return "";
    }

    std::vector<uint32_t> Scan(const std::string& query) {
        return xbtest::ScanQuery(Table->File(), query);
    }

    xbtest::TempDir Dir;
    std::string Path;
    TXbContext Context;
    TXbTable* Table = nullptr;
};

TEST_F(OtherEngineIndexTest, EveryTagWalksInTheOrderOfTheEngineThatBuiltIt) {
    for (const char* name : kTags) {
        SCOPED_TRACE(name);
        const std::vector<uint32_t> expected = TheirOrder(name);
        ASSERT_EQ(expected.size(), kRecords);

        const kv::TMdxFile::TTag* tag = Table->Tag(name);
        ASSERT_NE(tag, nullptr);
        Table->SelectTag(tag);
        std::vector<uint32_t> walked;
        for (bool ok = Table->Top(); ok; ok = Table->Skip()) {
            walked.push_back(Table->RecNo());
        }
        EXPECT_EQ(walked, expected);

        const xbtest::ToolResult tool = xbtest::Run({XB_XBTOOL, "walk", Path, name}, true);
        EXPECT_EQ(tool.ExitCode, 0)
            << tool.Out.substr(tool.Out.size() - std::min<size_t>(tool.Out.size(), 300));
        EXPECT_EQ(xbtest::ParseNumbers(tool.Out), expected);
    }
}

// A seek lands on the first record of that engine's order whose key is not less than the
// search key, each key worked out here from the record as that engine keys it.
TEST_F(OtherEngineIndexTest, SeeksLandWhereThatEnginesOrderSays) {
    auto text = [this](const char* field, const std::string& probe) {
        return [this, field, probe](uint32_t r) {
            return Field(r, field).compare(0, probe.size(), probe) >= 0;
        };
    };
    auto number = [this](const char* field, double probe) {
        return [this, field, probe](uint32_t r) {
            return xbtest::Number(kv::Trim(Field(r, field))) >= probe;
        };
    };
    // That engine's UPPER() changes ASCII letters only.
    auto asciiUpperCity = [this](const std::string& probe) {
        return [this, probe](uint32_t r) {
            std::string city = Field(r, "CITY");
            for (char& c : city) {
                if (c >= 'a' && c <= 'z') {
                    c = static_cast<char>(c - 'a' + 'A');
                }
            }
            return city.compare(0, probe.size(), probe) >= 0;
        };
    };
    // Blank dates sort after every date.
    auto date = [this](const std::string& probe) {
        return [this, probe](uint32_t r) {
            const std::string dt = Field(r, "DT");
            return dt == "        " || dt >= probe;
        };
    };
    struct Case {
        const char* Tag;
        std::string Probe;  // as TXbTable::Seek takes it
        std::function<bool(uint32_t)> AtOrPast;
    };
    const std::vector<Case> cases{
        {"NAME", "same", text("NAME", "same")},
        {"NAME", "Qu", text("NAME", "Qu")},
        {"NAME", "é", text("NAME", "\xE9")},
        {"UCITY", "QU", asciiUpperCity("QU")},
        {"UCITY", "TORONTO", asciiUpperCity("TORONTO")},
        {"UCITY", "QUé", asciiUpperCity("QU\xE9")},
        {"NUM", "12.5", number("NUM", 12.5)},
        {"NUM", "-99999.99", number("NUM", -99999.99)},
        {"NUM", "999999.995", number("NUM", 999999.995)},
        {"INTF", "-50000", number("INTF", -50000)},
        {"DT", "21020610", date("21020610")},
        {"DT", "19000101", date("19000101")},
        {"DTOSN", "2019",
         [this](uint32_t r) {
             const std::string dt = Field(r, "DT");
             return (dt + Field(r, "NAME")).compare(0, 4, "2019") >= 0;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Tag) + " " + c.Probe);
        const std::vector<uint32_t> order = TheirOrder(c.Tag);
        const auto at = std::find_if(order.begin(), order.end(), c.AtOrPast);
        Table->SelectTag(Table->Tag(c.Tag));
        const bool found = Table->Seek(c.Probe);
        ASSERT_EQ(found, at != order.end());
        if (found) {
            EXPECT_EQ(Table->RecNo(), *at);
        }
    }
}

// Queries the tags serve (character, UPPER, numeric, date, DTOS+NAME keys) give exactly the
// rows of a scan, through the engine's relation and through xbtool. A scan evaluates UPPER()
// with our case rule, which changes accented letters too, while the UCITY keys hold that
// engine's upper case of ASCII letters only ("QUéBEC" for "Québec"): the scan is what the query
// means, so a query through UCITY must give its rows whatever case rule built the keys, accented
// search texts included.
TEST_F(OtherEngineIndexTest, QueriesThroughItsTagsGiveTheRowsOfAScan) {
    struct Case {
        const char* Query;
        bool Served = true;  // a tag's range serves it
    };
    const Case cases[] = {
        {"NAME = \"same\""},
        {"NAME = \"Qu\""},
        {"NAME >= \"x\" .AND. NAME < \"y\""},
        {"NAME = \"é\""},
        {"NAME < \"0\""},
        {"UPPER(CITY) = \"QU\""},
        {"UPPER(CITY) = \"QUEBEC\""},
        {"UPPER(CITY) = \"ILE\""},
        {"UPPER(CITY) >= \"OTTAWA\" .AND. UPPER(CITY) < \"TORONTO\""},
        {"NUM > 0 .AND. UPPER(CITY) = \"TORONTO\""},
        {"UPPER(CITY) = \"QUÉBEC\""},
        // No ASCII letter before the first accented one: no bound holds for every case rule,
        // so the table is scanned.
        {"UPPER(CITY) = \"ÎLE\"", false},
        {"UPPER(CITY) = \"SAINT-FÉLICIEN\""},
        {"UPPER(CITY) > \"QUÉ\" .AND. UPPER(CITY) <= \"SAINT-FÉ\""},
        {"NAME+CITY = \"same                Gasp\""},
        {"NAME+CITY >= \"Québec\" .AND. NAME+CITY < \"R\""},
        {"NUM = 12.5"},
        {"NUM > 999999"},
        {"NUM < -99999"},
        {"NUM >= -0.01 .AND. NUM <= 0.01"},
        {"INTF >= 500000 .AND. INTF < 510000"},
        {"INTF = 540627"},
        {"INTF < -50000"},
        {"DT = {}"},
        {"DT < {01/01/1920}"},
        {"DT >= {01/01/2100}"},
        {"DT = {06/10/2102}"},
        {"DTOS(DT)+NAME = \"2019\""},
        {"DTOS(DT)+NAME = \"19840629\""},
        {"DTOS(DT)+NAME >= \"2100\" .AND. DTOS(DT)+NAME < \"2101\""},
        {"DTOS(DT)+NAME = \"        \""},
    };
    for (const Case& c : cases) {
        const char* const query = c.Query;
        SCOPED_TRACE(query);
        const std::string cp1252 = kv::Utf8ToCp1252(query);
        const std::vector<uint32_t> scanned = Scan(cp1252);

        kv::TXbExpression expression(cp1252, &Table->File());
        const auto range = kv::XbTagRangeRecords(*Table, expression);
        ASSERT_EQ(range.has_value(), c.Served);
        if (range) {
            EXPECT_TRUE(std::includes(range->begin(), range->end(), scanned.begin(), scanned.end()))
                << "the tag's range misses records of the scan";
        }

        kv::TXbRelation relation(*Table);
        ASSERT_TRUE(relation.QuerySet(query)) << relation.Error();
        std::vector<uint32_t> selected;
        for (bool more = relation.Top(); more; more = relation.Skip()) {
            selected.push_back(Table->RecNo());
        }
        EXPECT_EQ(selected, scanned);

        const xbtest::ToolResult tool = xbtest::Run({XB_XBTOOL, "query", Path, query}, true);
        EXPECT_EQ(tool.ExitCode, 0) << tool.Out.substr(0, 300);
        EXPECT_EQ(xbtest::ParseNumbers(tool.Out), scanned);
    }
}

}  // namespace
