/*
 * Checks the tag listing against a generated sample extract. ListingEntries parses the listing
 * into one Entry per line, keeping the listing's order. The test then opens each named table and
 * evaluates each expression over every record. Next it groups the entries by table and builds one
 * index per table through a TXbContext, and checks that the built tag names match the listing in
 * the same order. Last, it walks CTRYDESC along its COUNTRY tag and checks the tags that the
 * station readers select by name.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "ToolsTestSupport.h"
#include "tools/Tsampleextract.h"
#include "xbase/Tdbffile.h"
#include "xbase/Tmdxfile.h"
#include "xbase/Txbcontext.h"
#include "xbase/Txbexpression.h"
#include "xbase/Txbfield.h"

namespace {

using namespace toolstest;

// One listing line split into its three blank-separated fields.
struct Entry {
    std::string Table, Tag, Expression;
};

// The listing read by its rules: "/" in the first column starts a comment, blank lines are
// ignored, an entry is three fields separated by blanks.
std::vector<Entry> ListingEntries() {
    // Entries keep the listing's order, which the grouping check in the test relies on.
    std::vector<Entry> entries;
    std::istringstream listing(ReadFile(TOOLS_LISTMDX));
    for (std::string line; std::getline(listing, line);) {
        // A listing saved with CRLF endings would otherwise leave a '\r' on the last field.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        // find_first_not_of(' ') also returns npos for a line of only spaces, so such lines are
        // skipped as if blank.
        if (line.empty() || line[0] == '/' || line.find_first_not_of(' ') == std::string::npos) {
            continue;
        }
        // These are non-fatal checks: a line with a tab or more than 259 characters is reported,
        // but its entry is still read.
        EXPECT_EQ(line.find('\t'), std::string::npos) << line;
        EXPECT_LE(line.size(), 259u);
        std::istringstream fields(line);
        Entry e;
        std::string rest;
        // A fourth word lands in rest, so an expression that contains a blank shows up as an extra
        // field. For example, "A B C D" gives Expression "C" and rest "D".
        fields >> e.Table >> e.Tag >> e.Expression >> rest;
        EXPECT_TRUE(rest.empty()) << "a fourth field in: " << line;
        entries.push_back(e);
    }
    return entries;
}

// Every entry names a table the extract holds and an expression over its fields, and each
// table's group of tags builds its production index.
TEST(ListmdxTest, EveryEntryIndexesATableOfTheExtract) {
    TempDir dir;
    const auto counts = WriteSampleTables(dir.Dir());
    const std::vector<Entry> entries = ListingEntries();
    ASSERT_FALSE(entries.empty());

    std::vector<std::string> groups;  // tables in listing order, one per group
    std::map<std::string, std::vector<Entry>> tags;
    for (const Entry& e : entries) {
        SCOPED_TRACE(e.Table + " " + e.Tag + " " + e.Expression);
        // This is fatal, so the test never tries to open a table file that the extract did not
        // write; the keys of counts carry the ".DBF" suffix.
        ASSERT_TRUE(counts.count(e.Table + ".DBF"));
        EXPECT_LE(e.Tag.size(), 10u);
        for (const std::string* text : {&e.Table, &e.Tag, &e.Expression}) {
            // The lambda returns an upper-cased copy, so each of the three fields must already be
            // entirely upper case.
            EXPECT_EQ(*text, [&] {
                std::string u = *text;
                for (char& c : u) {
                    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
                }
                return u;
            }());
        }
        // A new group starts only when the table changes from the previous line. A table that
        // comes back after another table adds a duplicate, which the set-size check below catches.
        if (groups.empty() || groups.back() != e.Table) {
            groups.push_back(e.Table);
        }
        tags[e.Table].push_back(e);

        auto table = kv::TDbfFile::Open(dir.Path(e.Table + ".DBF"), true, false);
        kv::TXbExpression expression(e.Expression, table.get());
        EXPECT_NE(expression.Type(), 'L');
        // Record numbers run from 1 to RecordCount. The results are discarded; only evaluating
        // each record's values is exercised.
        for (uint32_t recno = 1; recno <= table->RecordCount(); ++recno) {
            expression.Evaluate(table->Record(recno), recno);
        }
    }
    // A table whose lines were split would lose its first group's tags.
    EXPECT_EQ(std::set<std::string>(groups.begin(), groups.end()).size(), groups.size());
    EXPECT_EQ(groups.size(), kv::TSampleExtract::TableFiles().size());

    // This entries shadows the full listing and holds one table's tags in listing order, because
    // std::map keeps each vector's insertion order.
    for (const auto& [name, entries] : tags) {
        SCOPED_TRACE(name);
        kv::TXbContext context;
        context.AutoOpen = false;
        context.Exclusive = true;
        context.Safety = false;
        context.ErrorDisplay = false;
        kv::TXbTagInfo info;
        for (const Entry& e : entries) {
            // Tags are added in listing order, and the check on built below requires the index to
            // report them in that same order.
            info.Add(e.Tag, e.Expression, "", false, false);
        }
        kv::TXbTable* table = context.Open(dir.Path(name + ".DBF"));
        ASSERT_NE(table, nullptr) << context.ErrorMessage();
        // CreateIndex reports success as 0; any other value fails with the context's message.
        ASSERT_EQ(context.CreateIndex(table, info), 0) << context.ErrorMessage();
        ASSERT_NE(table->Index(), nullptr);
        std::vector<std::string> built;
        for (const auto& tag : table->Index()->Tags()) {
            built.push_back(tag.Name);
        }
        std::vector<std::string> wanted;
        for (const Entry& e : entries) {
            wanted.push_back(e.Tag);
        }
        EXPECT_EQ(built, wanted);
        if (name == "CTRYDESC") {
            // The country readers take the records in pairs along this tag: English, French.
            table->SelectTag(table->Tag("COUNTRY"));
            std::vector<std::string> descriptions;
            for (bool ok = table->Top(); ok; ok = table->Skip(1)) {
                std::string d = kv::TXbField(*table, "DESCRIPTIO").Str();
                // find_last_not_of returns npos for an all-blank value, and npos + 1 wraps to 0,
                // so the trimmed string is empty rather than an error.
                descriptions.push_back(d.substr(0, d.find_last_not_of(' ') + 1));
            }
            EXPECT_EQ(descriptions,
                      (std::vector<std::string>{
                          "Canada", "Canada", "Mexico", "Mexique", "Saint Pierre and Miquelon",
                          "Saint-Pierre-et-Miquelon", "United States", "États-Unis"}));
        }
    }
    // The tags the station readers select by name.
    EXPECT_TRUE(std::any_of(tags["APATDESC"].begin(), tags["APATDESC"].end(),
                            [](const Entry& e) { return e.Tag == "PATTERNKEY"; }));
    // Both lookups go through operator[], which creates an empty group for a table missing from
    // the listing, so the any_of simply fails.
    EXPECT_TRUE(std::any_of(tags["CTRYDESC"].begin(), tags["CTRYDESC"].end(),
                            [](const Entry& e) { return e.Tag == "COUNTRY"; }));
}

}  // namespace
