// Production indexes: what we write is walked by TDbf in the same order as by our reader, and
// both match an order computed here; the byte layout of headers and keys; .MDX files written by
// TDbf; and damaged files, which must give an engine error.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <numeric>
#include <random>
#include <string>

#include "XbTestSupport.h"
#include "common/Numbers.h"
#include "xbase/Tdbffile.h"
#include "xbase/Tmdxfile.h"
#include "xbase/Xberror.h"
#include "xbase/Xbkeys.h"

using kv::TMdxFile;
using kv::TXbTagDesc;
using xbtest::Number;
using xbtest::Pad;
using xbtest::SampleRow;

namespace {

// Walks the tag from First through Next and collects record numbers in walk order. A missing tag
// records a test failure and yields an empty order, so the caller's comparison fails too instead
// of dereferencing null.
std::vector<uint32_t> OurOrder(const TMdxFile& mdx, const std::string& tag) {
    const TMdxFile::TTag* t = mdx.FindTag(tag);
    EXPECT_NE(t, nullptr) << tag;
    std::vector<uint32_t> order;
    if (t == nullptr) {
        return order;
    }
    auto walker = mdx.Walker(*t);
    for (bool ok = walker->First(); ok; ok = walker->Next()) {
        order.push_back(walker->RecNo());
    }
    return order;
}

// The order a tag must give, computed from the rows: keys compared by `less`, equal keys by
// record number; `keep` filters; `unique` keeps the first record of each key.
template <typename Key>
std::vector<uint32_t> Expected(const std::vector<SampleRow>& rows,
                               std::function<Key(const SampleRow&)> key, bool descending = false,
                               std::function<bool(const SampleRow&)> keep = nullptr,
                               bool unique = false) {
    // Record numbers are one-based: row i becomes record i + 1, so the comparator and the unique
    // pass index rows with r - 1. Rows rejected by keep never enter the order.
    std::vector<uint32_t> recnos;
    for (uint32_t i = 0; i < rows.size(); ++i) {
        if (!keep || keep(rows[i])) {
            recnos.push_back(i + 1);
        }
    }
    // stable_sort keeps ascending record order among equal keys, which is the tie order a tag must
    // give. The descending flag swaps only the key comparison, so ties stay ascending even in a
    // descending tag: keys 5, 3, 5 at records 1, 2, 3 give 1, 3, 2.
    std::stable_sort(recnos.begin(), recnos.end(), [&](uint32_t a, uint32_t b) {
        const Key ka = key(rows[a - 1]);
        const Key kb = key(rows[b - 1]);
        return descending ? kb < ka : ka < kb;
    });
    // After sorting, equal keys sit in runs, and only the first record of each run is kept. Each
    // record is compared with the last kept one: A(1), A(4), B(2) gives 1, 2.
    if (unique) {
        std::vector<uint32_t> kept;
        for (uint32_t r : recnos) {
            if (kept.empty() || key(rows[kept.back() - 1]) != key(rows[r - 1])) {
                kept.push_back(r);
            }
        }
        return kept;
    }
    return recnos;
}

// A date's place in a dBASE IV date tag: its day number, and after every real date when blank.
double DateOrder(const SampleRow& r) {
    // Any day number that is not positive maps to infinity, so blank dates sort after every real
    // date in an ascending tag and before them in a descending one; among themselves they stay in
    // record order.
    const long julian = kv::JulianFromDtos(r.Opened);
    return julian > 0 ? static_cast<double>(julian) : std::numeric_limits<double>::infinity();
}

// Each description gives the tag name, expression and filter, then two flags. The checks below
// expect UNAME, whose fourth flag is set, to be unique, and CHANDESC, whose fifth flag is set, to
// be descending.
std::vector<TXbTagDesc> SampleTags() {
    return {
        {"NAME", "NAME", "", false, false},
        {"CITYNAME", "CITY+NAME", "", false, false},
        {"POWER", "POWER", "", false, false},
        {"CHANDESC", "CHANNEL", "", false, true},
        {"OPENED", "OPENED", "", false, false},
        {"UNAME", "NAME", "", true, false},
        {"BIGCITY", "CITY", "CHANNEL > 100", false, false},
    };
}

// Character keys are rebuilt as fields padded to fixed widths, 12 for NAME and 20 for CITY, so
// plain string comparison matches the stored fixed-width keys. Numeric keys compare as the doubles
// Number reads.
void CheckSampleOrders(const std::vector<SampleRow>& rows, const TMdxFile& mdx) {
    using S = std::string;
    EXPECT_EQ(OurOrder(mdx, "NAME"),
              Expected<S>(rows, [](const SampleRow& r) { return Pad(r.Name, 12); }));
    EXPECT_EQ(OurOrder(mdx, "CITYNAME"), Expected<S>(rows, [](const SampleRow& r) {
                  return Pad(r.City, 20) + Pad(r.Name, 12);
              }));
    EXPECT_EQ(OurOrder(mdx, "POWER"),
              Expected<double>(rows, [](const SampleRow& r) { return Number(r.Power); }));
    EXPECT_EQ(OurOrder(mdx, "CHANDESC"),
              Expected<double>(
                  rows, [](const SampleRow& r) { return Number(r.Channel); }, true));
    EXPECT_EQ(OurOrder(mdx, "OPENED"), Expected<double>(rows, DateOrder));
    EXPECT_EQ(OurOrder(mdx, "UNAME"),
              Expected<S>(
                  rows, [](const SampleRow& r) { return Pad(r.Name, 12); }, false, nullptr, true));
    // Only rows whose CHANNEL exceeds 100 enter, matching the tag filter text "CHANNEL > 100";
    // they are ordered by city alone.
    EXPECT_EQ(OurOrder(mdx, "BIGCITY"),
              Expected<S>(
                  rows, [](const SampleRow& r) { return Pad(r.City, 20); }, false,
                  [](const SampleRow& r) { return Number(r.Channel) > 100; }));
}

// Depth of a tag's tree, checking on the way down that no branch block is full (our writer
// leaves room for one more key). A leaf has no child pointer after its last key, where a
// branch has one, full block or not.
int TreeDepth(const std::vector<uint8_t>& file, const TMdxFile::TTag& tag) {
    // Nodes start on 512-byte pages with a 32-bit key count, and entries begin 8 bytes in. The
    // first 4 bytes of an entry are read as a child page.
    int depth = 1;
    uint32_t page = tag.RootPage;
    for (;;) {
        const size_t at = static_cast<size_t>(page) * 512;
        const uint32_t count = xbtest::Get32(file, at);
        // slot is the entry just past the last key: with count 10 and EntryBytes 12 it lies 8 +
        // 120 = 128 bytes into the page. A zero pointer there marks a leaf.
        const size_t slot = at + 8 + count * static_cast<size_t>(tag.EntryBytes);
        if (xbtest::Get32(file, slot) == 0) {
            return depth;
        }
        // Only branches reach this point, and each must have room for at least one more key.
        EXPECT_LT(count, static_cast<uint32_t>(tag.MaxKeys));
        // The descent follows the first entry's child, so the depth is measured along the leftmost
        // path.
        page = xbtest::Get32(file, at + 8);
        ++depth;
    }
}

}  // namespace

TEST(MdxfileTest, SmallTableOrdersMatchTdbfAndTheExpectedOrder) {
    xbtest::TempDir dir;
    const std::string path = dir.Path("SAMPLE.DBF");
    const auto rows = xbtest::SampleRows(60, 1);
    xbtest::WriteSampleTable(path, rows);
    {
        auto table = kv::TDbfFile::Open(path, false, true);
        TMdxFile::Create(*table, SampleTags(), TMdxFile::PathFor(path));
    }
    // The index is read back as SAMPLE.MDX, the name the test expects PathFor to give for
    // SAMPLE.DBF.
    const TMdxFile mdx(dir.Path("SAMPLE.MDX"));
    CheckSampleOrders(rows, mdx);

    // OPENED is not walked here, yet TDbf must still list it, so TagNames expects all seven tags
    // in the order SampleTags gives them.
    const std::vector<std::string> walked{"NAME",     "CITYNAME", "POWER",
                                          "CHANDESC", "UNAME",    "BIGCITY"};
    const xbtest::TdbfWalk tdbf = xbtest::TdbfWalkTags(path, walked);
    EXPECT_EQ(tdbf.TagNames, (std::vector<std::string>{"NAME", "CITYNAME", "POWER", "CHANDESC",
                                                       "OPENED", "UNAME", "BIGCITY"}));
    for (const std::string& tag : walked) {
        // Orders.at throws if TDbf returned no order for a walked tag, which fails the test.
        EXPECT_EQ(tdbf.Orders.at(tag), OurOrder(mdx, tag)) << tag;
    }
    // 60 keys fit in one block: DBD::XBase reads that character tag too.
    EXPECT_EQ(xbtest::PerlWalkMdx(mdx.Path(), "NAME"), OurOrder(mdx, "NAME"));
}

TEST(MdxfileTest, LargeTableBuildsDeepTreesThatTdbfWalksToo) {
    xbtest::TempDir dir;
    const std::string path = dir.Path("LARGE.DBF");
    // 12000 rows are enough that the trees below must be several levels deep.
    const auto rows = xbtest::SampleRows(12000, 2);
    xbtest::WriteSampleTable(path, rows);
    // The expected LONGKEY key is 20 + 3 × 12 = 56 characters, so few entries fit a block and the
    // tree grows deepest.
    const std::vector<TXbTagDesc> tags{
        {"LONGKEY", "CITY+NAME+NAME+NAME", "", false, false},
        {"POWER", "POWER", "", false, false},
        {"OPENED", "OPENED", "", false, true},
    };
    {
        auto table = kv::TDbfFile::Open(path, false, true);
        TMdxFile::Create(*table, tags, TMdxFile::PathFor(path));
    }
    const TMdxFile mdx(dir.Path("LARGE.MDX"));
    const std::vector<uint8_t> file = xbtest::ReadBytes(mdx.Path());
    // TreeDepth also checks on its way down that no branch block is full.
    EXPECT_GE(TreeDepth(file, *mdx.FindTag("LONGKEY")), 4);
    EXPECT_GE(TreeDepth(file, *mdx.FindTag("POWER")), 3);
    EXPECT_GE(TreeDepth(file, *mdx.FindTag("OPENED")), 3);

    using S = std::string;
    const auto longKey = Expected<S>(rows, [](const SampleRow& r) {
        return Pad(r.City, 20) + Pad(r.Name, 12) + Pad(r.Name, 12) + Pad(r.Name, 12);
    });
    const auto power = Expected<double>(rows, [](const SampleRow& r) { return Number(r.Power); });
    EXPECT_EQ(OurOrder(mdx, "LONGKEY"), longKey);
    EXPECT_EQ(OurOrder(mdx, "POWER"), power);
    // OPENED is descending in this tag set, so blank dates, ordered as infinity, come first.
    EXPECT_EQ(OurOrder(mdx, "OPENED"), Expected<double>(rows, DateOrder, true));

    // Only LONGKEY and POWER are compared with TDbf. Both must match the computed order, not just
    // each other.
    const xbtest::TdbfWalk tdbf = xbtest::TdbfWalkTags(path, {"LONGKEY", "POWER"});
    EXPECT_EQ(tdbf.Orders.at("LONGKEY"), longKey);
    EXPECT_EQ(tdbf.Orders.at("POWER"), power);
}

// UPPER() and LOWER() over 29 characters or more made TDbf break its heap at random when it opened
// the index (tdbfwalk.pas says why); numeric keys with decimals sit beside them, as in the
// station tables. Every run must read every tag.
TEST(MdxfileTest, TdbfWalksLongUpperKeysBesideNumericKeysOnEveryRun) {
    xbtest::TempDir dir;
    const std::string path = dir.Path("STATIONS.DBF");
    const auto rows = xbtest::SampleRows(200, 6);
    xbtest::WriteSampleTable(path, rows);
    const std::vector<TXbTagDesc> tags{
        {"NAMECITY", "NAME+CITY", "", false, false},
        {"UCITYNAME", "UPPER(CITY+NAME)", "", false, false},
        {"POWER", "POWER", "", false, false},
        {"LNAMECITY", "LOWER(NAME+CITY)", "", false, true},
        {"CHANNEL", "CHANNEL", "", false, false},
    };
    {
        auto table = kv::TDbfFile::Open(path, false, true);
        TMdxFile::Create(*table, tags, TMdxFile::PathFor(path));
    }
    const TMdxFile mdx(dir.Path("STATIONS.MDX"));
    // Each character is cast to unsigned char before toupper or tolower, because a negative char
    // value passed to them is undefined behaviour.
    auto cased = [](std::string s, int (*change)(int)) {
        for (char& c : s) {
            c = static_cast<char>(change(static_cast<unsigned char>(c)));
        }
        return s;
    };
    using S = std::string;
    // UPPER(CITY+NAME) is expected to order by the uppercased concatenation of the padded fields.
    EXPECT_EQ(OurOrder(mdx, "UCITYNAME"), Expected<S>(rows, [&](const SampleRow& r) {
                  return cased(Pad(r.City, 20) + Pad(r.Name, 12), ::toupper);
              }));
    // LNAMECITY has its fifth flag set, so its lowercased keys are expected in descending order.
    EXPECT_EQ(
        OurOrder(mdx, "LNAMECITY"),
        Expected<S>(
            rows,
            [&](const SampleRow& r) { return cased(Pad(r.Name, 12) + Pad(r.City, 20), ::tolower); },
            true));
    EXPECT_EQ(OurOrder(mdx, "POWER"),
              Expected<double>(rows, [](const SampleRow& r) { return Number(r.Power); }));

    std::vector<std::string> names;
    for (const TXbTagDesc& t : tags) {
        names.push_back(t.Name);
    }
    // The TDbf failure appeared only on some runs, so the walk is repeated ten times. Any run
    // whose tag list differs stops the test at once.
    for (int run = 1; run <= 10; ++run) {
        const xbtest::TdbfWalk tdbf = xbtest::TdbfWalkTags(path, names);
        ASSERT_EQ(tdbf.TagNames, names) << "run " << run;
        for (const std::string& tag : names) {
            EXPECT_EQ(tdbf.Orders.at(tag), OurOrder(mdx, tag)) << tag << ", run " << run;
        }
    }
}

TEST(MdxfileTest, HeaderTagTableAndKeysHaveTheDbaseIvLayout) {
    xbtest::TempDir dir;
    const std::string path = dir.Path("SAMPLE.DBF");
    const auto rows = xbtest::SampleRows(30, 3);
    xbtest::WriteSampleTable(path, rows);
    {
        auto table = kv::TDbfFile::Open(path, false, true);
        TMdxFile::Create(*table, SampleTags(), TMdxFile::PathFor(path));
    }
    const std::vector<uint8_t> b = xbtest::ReadBytes(dir.Path("SAMPLE.MDX"));
    ASSERT_GE(b.size(), 2048u);
    EXPECT_EQ(b[0], 2);
    // The table's base name, without extension, is stored zero-terminated from byte 4.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[4])), "SAMPLE");
    EXPECT_EQ(b[20] | (b[21] << 8), 2);     // pages per block
    EXPECT_EQ(b[22] | (b[23] << 8), 1024);  // block size
    EXPECT_EQ(b[24], 1);                    // production index
    EXPECT_EQ(b[25], 48);
    EXPECT_EQ(b[26], 32);
    EXPECT_EQ(b[28] | (b[29] << 8), 7);
    // The 32-bit count at byte 32 times 512 must equal the file size exactly.
    EXPECT_EQ(xbtest::Get32(b, 32) * 512, b.size());  // pages in the file
    // Tag table: header page, name, key type; the name tree: CITYNAME < NAME, so left of it.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[544 + 4])), "NAME");
    EXPECT_EQ(b[544 + 20], 'C');
    EXPECT_EQ(b[544 + 16], 2);       // NAME's left child is tag 2, CITYNAME
    EXPECT_EQ(b[544 + 32 + 18], 1);  // whose parent is tag 1
    // 544 + 2 × 32 is the third entry, POWER, with numeric type 'N'; 544 + 4 × 32 is the fifth,
    // OPENED, with date type 'D'.
    EXPECT_EQ(b[544 + 2 * 32 + 20], 'N');
    EXPECT_EQ(b[544 + 4 * 32 + 20], 'D');

    const TMdxFile mdx(dir.Path("SAMPLE.MDX"));
    // The lowercase "opened" is expected to find OPENED, so tag lookup must ignore case.
    const TMdxFile::TTag& opened = *mdx.FindTag("opened");
    const size_t h = opened.HeaderPage * 512;
    EXPECT_EQ(b[h + 9], 'D');
    EXPECT_EQ(b[h + 12], 8);   // key length
    EXPECT_EQ(b[h + 16], 1);   // dates are the secondary key type 1
    EXPECT_EQ(b[h + 18], 12);  // entry: record number and key, on 4 bytes
    EXPECT_EQ(b[h + 480], 1);  // a single-field key
    // The first leaf entry holds the smallest date as a little-endian Julian day double.
    auto walker = mdx.Walker(opened);
    ASSERT_TRUE(walker->First());
    // smallest collects the lowest non-zero Julian day, with 0 meaning none found yet. A day
    // number of 0 marks a blank date.
    long smallest = 0;
    bool anyBlank = false;
    for (const SampleRow& r : rows) {
        const long j = kv::JulianFromDtos(r.Opened);
        anyBlank = anyBlank || j == 0;
        smallest = j != 0 && (smallest == 0 || j < smallest) ? j : smallest;
    }
    ASSERT_TRUE(anyBlank);  // the sample holds blank dates: their keys are checked below
    double stored;
    // memcpy copies the 8 key bytes into a double without reading through a cast pointer.
    std::memcpy(&stored, walker->Key(), 8);
    EXPECT_EQ(stored, static_cast<double>(smallest));
    // The 32-bit value at header offset 248 is read as the first leaf's page. Its first entry
    // starts 8 bytes in, and the key follows 4 bytes later, at +12.
    const size_t firstLeaf = xbtest::Get32(b, h + 248) * 512;
    EXPECT_EQ(std::memcmp(&b[firstLeaf + 12], walker->Key(), 8), 0);
    // Blank dates come last, keyed 1.0E100 as dBASE IV engines store them.
    const uint8_t kBlankDateKey[8] = {0x7d, 0xc3, 0x94, 0x25, 0xad, 0x49, 0xb2, 0x54};
    // Walking to the end keeps the last key. Blank dates sort last, and the sample is known to
    // hold one, so the last key must be the blank-date key.
    std::vector<uint8_t> lastKey;
    while (walker->Next()) {
        lastKey.assign(walker->Key(), walker->Key() + 8);
    }
    EXPECT_EQ(lastKey, std::vector<uint8_t>(kBlankDateKey, kBlankDateKey + 8));

    const TMdxFile::TTag& desc = *mdx.FindTag("CHANDESC");
    // The byte at header offset 8 holds the tag's flags.
    EXPECT_EQ(b[desc.HeaderPage * 512 + 8], 0x18);  // descending
    const TMdxFile::TTag& unique = *mdx.FindTag("UNAME");
    EXPECT_EQ(b[unique.HeaderPage * 512 + 8], 0x50);
    EXPECT_EQ(b[unique.HeaderPage * 512 + 23], 1);
    const TMdxFile::TTag& filtered = *mdx.FindTag("BIGCITY");
    // The filter text is read zero-terminated from header offset 762.
    EXPECT_EQ(b[filtered.HeaderPage * 512 + 245], 1);
    EXPECT_EQ(filtered.Filter, "CHANNEL > 100");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[filtered.HeaderPage * 512 + 762])),
              "CHANNEL > 100");
    EXPECT_EQ(mdx.FindTag("CITYNAME")->Expression, "CITY+NAME");

    // The table now says it has a production index, and which fields a tag covers alone.
    auto table = kv::TDbfFile::Open(path, true, false);
    EXPECT_TRUE(table->HasProductionIndex());
    EXPECT_TRUE(table->Fields()[0].IndexFlag);   // NAME
    // CITY appears alone only in the filtered BIGCITY tag, and only combined in CITYNAME, so its
    // flag stays clear.
    EXPECT_FALSE(table->Fields()[1].IndexFlag);  // CITY only under a filter
}

TEST(MdxfileTest, NumericKeysUseDbaseIvBcd) {
    const struct {
        double Value;
        std::vector<uint8_t> Bytes;
    } cases[] = {
        {0, {0x34, 0x01}},
        {5, {0x35, 0x05, 0x50}},
        {-2, {0x35, 0x85, 0x20}},
        {123.45, {0x37, 0x15, 0x12, 0x34, 0x50}},
        {1200, {0x38, 0x11, 0x12, 0x00}},
        {0.5, {0x34, 0x05, 0x50}},
        {0.05, {0x33, 0x05, 0x50}},
        {-1234.5678, {0x38, 0xA1, 0x12, 0x34, 0x56, 0x78}},
    };
    // Each expected encoding is padded with zeros to 12 bytes, so EncodeBcd must clear every byte
    // after the digits, and decoding must give back the exact value.
    for (const auto& c : cases) {
        uint8_t out[12];
        kv::EncodeBcd(c.Value, out);
        std::vector<uint8_t> expected = c.Bytes;
        expected.resize(12, 0);
        EXPECT_EQ(std::vector<uint8_t>(out, out + 12), expected) << c.Value;
        EXPECT_EQ(kv::DecodeBcd(out), c.Value);
    }
}

// A numeric key decodes to the double nearest its decimal digits: the double strtod reads from
// the same digits, for every count of digits up to 15 and powers of ten inside and outside the
// range of exact powers.
TEST(MdxfileTest, BcdKeysDecodeToTheDoubleNearestTheirDigits) {
    // A fixed seed makes the 20000 drawn keys the same on every run.
    std::mt19937 random(5);
    for (int i = 0; i < 20000; ++i) {
        const int count = 1 + static_cast<int>(random() % 15);
        const int exponent = static_cast<int>(random() % 61) - 30;
        const bool negative = random() % 2 == 0;
        uint8_t key[kv::kBcdKeyLength] = {};
        // The value is digits × 10^exponent, and the first byte is 52 + digit count + exponent.
        // For 123.45, digits "12345" with exponent -2 give 55, the 0x37 in the case table.
        key[0] = static_cast<uint8_t>(52 + count + exponent);
        // The second byte holds the sign in 0x80, the digit count shifted left by 2, and a low bit
        // of 1. Five positive digits give 0x15, as for 123.45 above.
        key[1] = static_cast<uint8_t>((negative ? 0x80 : 0) | (count << 2) | 0x01);
        std::string digits;
        for (int d = 0; d < count; ++d) {
            const int digit = static_cast<int>(random() % 10);
            digits += static_cast<char>('0' + digit);
            // Digits are packed two per byte from key[2], even positions in the high nibble:
            // "12345" becomes 0x12 0x34 0x50.
            key[2 + d / 2] |= static_cast<uint8_t>(d % 2 == 0 ? digit << 4 : digit);
        }
        const std::string text = (negative ? "-" : "") + digits + "e" + std::to_string(exponent);
        // strtod reads the same digits as decimal text, and its correctly rounded double is the
        // reference the decode must equal.
        const double expected = std::strtod(text.c_str(), nullptr);
        EXPECT_EQ(kv::DecodeBcd(key), expected) << text;
    }
}

TEST(MdxfileTest, ReadsTagsWrittenByTdbfInTdbfOrder) {
    xbtest::TempDir dir;
    const std::string path = dir.Path("THEIRS.DBF");
    xbtest::WriteSampleTable(path, xbtest::SampleRows(3000, 4));
    xbtest::TdbfCreateIndex(path, "NAME", "NAME");
    xbtest::TdbfCreateIndex(path, "CITYNAME", "CITY+NAME");
    xbtest::TdbfCreateIndex(path, "POWER", "POWER");
    xbtest::TdbfCreateIndex(path, "CHANNEL", "CHANNEL", true);
    xbtest::TdbfCreateIndex(path, "UCITYNAME", "UPPER(CITY+NAME)");
    const std::vector<std::string> tags{"NAME", "CITYNAME", "POWER", "CHANNEL", "UCITYNAME"};
    const xbtest::TdbfWalk tdbf = xbtest::TdbfWalkTags(path, tags);
    // Find locates the production index from the table's path, and it must list exactly the five
    // tags TDbf created.
    const TMdxFile mdx(TMdxFile::Find(path));
    ASSERT_EQ(mdx.Tags().size(), tags.size());
    for (const std::string& tag : tags) {
        EXPECT_EQ(OurOrder(mdx, tag), tdbf.Orders.at(tag)) << tag;
        EXPECT_EQ(OurOrder(mdx, tag).size(), 3000u);
    }
}

TEST(MdxfileTest, SeekFindsTheFirstKeyNotLess) {
    xbtest::TempDir dir;
    const std::string path = dir.Path("SAMPLE.DBF");
    const auto rows = xbtest::SampleRows(2000, 5);
    xbtest::WriteSampleTable(path, rows);
    {
        auto table = kv::TDbfFile::Open(path, false, true);
        TMdxFile::Create(*table, SampleTags(), TMdxFile::PathFor(path));
    }
    const TMdxFile mdx(dir.Path("SAMPLE.MDX"));
    auto walker = mdx.Walker(*mdx.FindTag("CITYNAME"));
    // "QUEBEC" is shorter than the 32-character CITY+NAME key. Seek must stop at the first entry
    // not less than it, the same record the full walk reaches first for that city.
    ASSERT_TRUE(walker->Seek("QUEBEC"));
    EXPECT_EQ(rows[walker->RecNo() - 1].City, "QUEBEC");
    const auto order = OurOrder(mdx, "CITYNAME");
    const auto first = std::find_if(order.begin(), order.end(),
                                    [&](uint32_t r) { return rows[r - 1].City == "QUEBEC"; });
    EXPECT_EQ(walker->RecNo(), *first);
    // A seek past every key must report that nothing was found.
    EXPECT_FALSE(walker->Seek("\xFF"));

    auto power = mdx.Walker(*mdx.FindTag("POWER"));
    uint8_t key[12];
    // The encoded zero is passed as a 12-character string with an explicit length, so embedded
    // zero bytes are kept.
    kv::EncodeBcd(0, key);
    ASSERT_TRUE(power->Seek(std::string(reinterpret_cast<char*>(key), 12)));
    // The first POWER key not less than zero must belong to a row with non-negative power.
    EXPECT_GE(Number(rows[power->RecNo() - 1].Power), 0);
}

// Each case damages a valid index; reading or walking it must give an engine error.
struct BrokenIndex {
    // Each case's Damage edits the intact index bytes, and may use the tag's header and root pages
    // to find where.
    const char* Name;
    void (*Damage)(std::vector<uint8_t>&, const TMdxFile::TTag&);
};

class MdxfileBrokenTest : public ::testing::TestWithParam<BrokenIndex> {};

TEST_P(MdxfileBrokenTest, GivesAnEngineError) {
    // A one-tag index over 500 rows is built, then read once intact to learn its pages.
    xbtest::TempDir dir;
    const std::string path = dir.Path("SAMPLE.DBF");
    xbtest::WriteSampleTable(path, xbtest::SampleRows(500, 6));
    {
        auto table = kv::TDbfFile::Open(path, false, true);
        TMdxFile::Create(*table, {{"NAME", "NAME", "", false, false}}, TMdxFile::PathFor(path));
    }
    const std::string mdxPath = dir.Path("SAMPLE.MDX");
    std::vector<uint8_t> bytes = xbtest::ReadBytes(mdxPath);
    // The tag is copied out of a temporary TMdxFile, which is destroyed at the end of the
    // statement, before the damaged bytes are written back.
    const TMdxFile::TTag tag = *TMdxFile(mdxPath).FindTag("NAME");
    GetParam().Damage(bytes, tag);
    xbtest::WriteBytes(mdxPath, bytes);
    // The error may come from opening the file or from walking it. Reaching FAIL means the whole
    // walk finished, and an exception of any other type escapes and fails the test.
    try {
        const TMdxFile mdx(mdxPath);
        auto walker = mdx.Walker(mdx.Tags().at(0));
        for (bool ok = walker->First(); ok; ok = walker->Next()) {
        }
        FAIL() << "walked a broken index";
    } catch (const kv::EXbaseError& e) {
        EXPECT_EQ(e.Code, kv::xbIndex) << e.Message;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MdxfileBrokenTest,
    ::testing::Values(BrokenIndex{"TruncatedHeader", [](std::vector<uint8_t>& b,
                                                        const TMdxFile::TTag&) { b.resize(1000); }},
                      BrokenIndex{"NotAnMdx",
                                  [](std::vector<uint8_t>& b, const TMdxFile::TTag&) { b[0] = 7; }},
                      BrokenIndex{"TagTablePastEnd",
                                  [](std::vector<uint8_t>& b, const TMdxFile::TTag&) {
                                      // This patches byte 2 of the first tag-table entry at 544.
                                      b[544 + 2] = 0x40;
                                  }},
                      BrokenIndex{"TooManyTags", [](std::vector<uint8_t>& b,
                                                    const TMdxFile::TTag&) { b[28] = 200; }},
                      BrokenIndex{"RootPastEnd",
                                  [](std::vector<uint8_t>& b, const TMdxFile::TTag& t) {
                                      // This patches byte 2 of the tag header page.
                                      b[t.HeaderPage * 512 + 2] = 0x7F;
                                  }},
                      BrokenIndex{"KeyLengthZero",
                                  [](std::vector<uint8_t>& b, const TMdxFile::TTag& t) {
                                      b[t.HeaderPage * 512 + 12] = 0;
                                  }},
                      BrokenIndex{"NodeCountTooLarge",
                                  [](std::vector<uint8_t>& b, const TMdxFile::TTag& t) {
                                      // Byte 1 of the root's 32-bit key count is raised, adding
                                      // 0x1000 = 4096 keys, far more than a 512-byte page holds.
                                      b[t.RootPage * 512 + 1] = 0x10;
                                  }},
                      BrokenIndex{"BranchLoopsToItself",
                                  [](std::vector<uint8_t>& b, const TMdxFile::TTag& t) {
                                      // The root page number is written little-endian into the
                                      // first entry's child pointer, so the root's first child is
                                      // the root itself.
                                      const size_t root = t.RootPage * 512;
                                      for (int i = 0; i < 4; ++i) {
                                          b[root + 8 + i] =
                                              static_cast<uint8_t>(t.RootPage >> (8 * i));
                                      }
                                  }},
                      BrokenIndex{"TruncatedNodes",
                                  [](std::vector<uint8_t>& b, const TMdxFile::TTag& t) {
                                      // The file is cut 700 bytes before the root page begins, so
                                      // the root and every page after it lie past the end.
                                      b.resize(t.RootPage * 512 - 700);
                                  }}),
    [](const auto& info) { return std::string(info.param.Name); });

// With no rows, each of the seven tags must walk empty in both readers, and TDbf must still list
// all seven.
TEST(MdxfileTest, EmptyTableGivesEmptyTagsThatTdbfOpens) {
    xbtest::TempDir dir;
    const std::string path = dir.Path("EMPTY.DBF");
    xbtest::WriteSampleTable(path, {});
    {
        auto table = kv::TDbfFile::Open(path, false, true);
        TMdxFile::Create(*table, SampleTags(), TMdxFile::PathFor(path));
    }
    const TMdxFile mdx(dir.Path("EMPTY.MDX"));
    for (const TMdxFile::TTag& tag : mdx.Tags()) {
        EXPECT_TRUE(OurOrder(mdx, tag.Name).empty()) << tag.Name;
    }
    const xbtest::TdbfWalk tdbf = xbtest::TdbfWalkTags(path, {"NAME", "POWER"});
    EXPECT_EQ(tdbf.TagNames.size(), 7u);
    EXPECT_TRUE(tdbf.Orders.at("NAME").empty());
    EXPECT_TRUE(tdbf.Orders.at("POWER").empty());
}
