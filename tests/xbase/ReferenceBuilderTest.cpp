// The index builder (bounded memory, spilled runs, streamed trees) writes the same bytes as the
// simplest builder there is, kept here: every key evaluated into memory, sorted with
// std::stable_sort, the trees laid out level by level in one byte vector. And a build that
// spills its runs writes the same file as one that sorts in memory.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "XbTestSupport.h"
#include "xbase/Tdbffile.h"
#include "xbase/Tmdxfile.h"
#include "xbase/Tndxfile.h"
#include "xbase/Txbexpression.h"
#include "xbase/Xbkeys.h"

namespace {

using kv::TDbfFile;
using kv::TMdxFile;
using kv::TXbTagDesc;

struct Key {
    uint32_t RecNo;
    std::string Bytes;  // as stored
    double Number;      // what numbers and dates sort by
};

// The keys of an index, in its order: evaluated for every record, filtered, sorted (equal keys
// in record order) and, for a unique index, the first record of each stored key kept.
std::vector<Key> ReferenceKeys(TDbfFile& table, const TXbTagDesc& tag, bool mdx) {
    kv::TXbExpression expression(tag.Expression, &table);
    std::unique_ptr<kv::TXbExpression> filter;
    if (!tag.Filter.empty()) {
        filter = std::make_unique<kv::TXbExpression>(tag.Filter, &table);
    }
    const char type = expression.Type();
    std::vector<Key> keys;
    for (uint32_t recno = 1; recno <= table.RecordCount(); ++recno) {
        const uint8_t* record = table.Record(recno);
        if (filter && !filter->EvaluateLogical(record, recno)) {
            continue;
        }
        const kv::TXbValue& value = expression.Evaluate(record, recno);
        Key key{recno, "", value.Num};
        if (type == 'C') {
            key.Bytes = value.Str;
            key.Bytes.resize(static_cast<size_t>(expression.Length()), ' ');
        } else {
            if (type == 'D' && mdx) {
                key.Number = kv::MdxDateKey(value.Num);
            }
            if (type == 'N' && mdx) {
                uint8_t bcd[kv::kBcdKeyLength];
                kv::EncodeBcd(key.Number, bcd);
                key.Bytes.assign(reinterpret_cast<const char*>(bcd), sizeof bcd);
            } else {
                key.Bytes.assign(reinterpret_cast<const char*>(&key.Number), sizeof key.Number);
            }
        }
        keys.push_back(key);
    }
    std::stable_sort(keys.begin(), keys.end(), [&](const Key& a, const Key& b) {
        if (type == 'C') {
            return tag.Descending ? b.Bytes < a.Bytes : a.Bytes < b.Bytes;
        }
        return tag.Descending ? b.Number < a.Number : a.Number < b.Number;
    });
    if (tag.Unique) {
        std::vector<Key> kept;
        for (const Key& key : keys) {
            if (kept.empty() || kept.back().Bytes != key.Bytes) {
                kept.push_back(key);
            }
        }
        keys = kept;
    }
    return keys;
}

// Some powers of 0 written "-0.00": a key of -0 sorts as 0 (by record) but keeps its sign
// where the index stores the number itself.
void AddSignedZeros(std::vector<xbtest::SampleRow>& rows) {
    for (size_t i = 0; i < rows.size(); i += 40) {
        rows[i].Power = "-0.00";
        if (i + 20 < rows.size()) {
            rows[i + 20].Power = "0.00";
        }
    }
}

void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    xbtest::Put32(b, at, v);
}

// The tree of `keys` laid out from page `firstPage` on: full leaves, then each branch level,
// at most `maxKeys` children to a node, the children spread evenly. Returns the tree's bytes
// (from its first page on) and the root page.
std::vector<uint8_t> ReferenceTree(const std::vector<Key>& keys, bool mdx, size_t keyLength,
                                   size_t entryBytes, size_t maxKeys, uint32_t firstPage,
                                   uint32_t& root) {
    const size_t block = mdx ? 1024 : 512;
    const size_t header = mdx ? 8 : 4;
    const size_t pointer = mdx ? 4 : 8;
    const size_t recordAt = mdx ? 0 : 4;
    std::vector<uint8_t> bytes;
    auto newBlock = [&]() {
        const uint32_t page = firstPage + static_cast<uint32_t>(bytes.size() / 512);
        bytes.resize(bytes.size() + block, 0);
        return page;
    };
    auto at = [&](uint32_t page) { return static_cast<size_t>(page - firstPage) * 512; };
    struct Child {
        uint32_t Page;
        size_t LastKey;
    };
    std::vector<Child> level;
    for (size_t start = 0; start < keys.size() || level.empty(); start += maxKeys) {
        const size_t n = std::min(maxKeys, keys.size() - start);
        const uint32_t page = newBlock();
        Put32(bytes, at(page), static_cast<uint32_t>(n));
        for (size_t i = 0; i < n; ++i) {
            const size_t e = at(page) + header + i * entryBytes;
            Put32(bytes, e + recordAt, keys[start + i].RecNo);
            std::memcpy(&bytes[e + pointer], keys[start + i].Bytes.data(), keyLength);
        }
        level.push_back(Child{page, n > 0 ? start + n - 1 : 0});
        if (keys.empty()) {
            break;
        }
    }
    while (level.size() > 1) {
        const size_t groups = (level.size() + maxKeys - 1) / maxKeys;
        std::vector<Child> parents;
        size_t next = 0;
        for (size_t g = 0; g < groups; ++g) {
            const size_t n = level.size() / groups + (g < level.size() % groups ? 1 : 0);
            const uint32_t page = newBlock();
            Put32(bytes, at(page), static_cast<uint32_t>(n - 1));
            for (size_t i = 0; i < n; ++i) {
                const size_t e = at(page) + header + i * entryBytes;
                Put32(bytes, e, level[next + i].Page);
                if (i + 1 < n) {
                    std::memcpy(&bytes[e + pointer], keys[level[next + i].LastKey].Bytes.data(),
                                keyLength);
                }
            }
            parents.push_back(Child{page, level[next + n - 1].LastKey});
            next += n;
        }
        level = std::move(parents);
    }
    root = level.front().Page;
    return bytes;
}

std::vector<TXbTagDesc> Tags() {
    return {
        {"NAME", "NAME", "", false, false},
        {"CITYNAME", "CITY+NAME", "", false, true},
        {"POWER", "POWER", "", false, false},
        {"UPOWER", "POWER", "", true, false},
        {"DPOWER", "POWER*3", "", false, true},
        {"OPENED", "OPENED", "", false, false},
        {"UCITY", "UPPER(CITY)", "POWER > 0", true, false},
        {"LONGKEY", "CITY+NAME+NAME+NAME", "", false, false},
        {"CASES", "LOWER(NAME)+UPPER(CITY)", "", false, false},
        {"NESTED", "UPPER(LOWER(CITY))+NAME", "", false, true},
    };
}

TEST(ReferenceBuilderTest, MdxTagsMatchTheReferenceAndSpillingChangesNoByte) {
    xbtest::TempDir dir;
    auto rows = xbtest::SampleRows(6000, 5);
    // Letters of code page 1252 beyond ASCII, whose case UPPER and LOWER change as dBASE does.
    for (size_t i = 0; i < rows.size(); i += 3) {
        rows[i].City = i % 2 ? "Montr\xe9"
                               "al \xff\x9a"
                             : "L\xc9VIS \xdf\x8a";
    }
    AddSignedZeros(rows);
    const std::string inMemory = dir.Path("MEM.DBF");
    const std::string spilled = dir.Path("SPILL.DBF");
    xbtest::WriteSampleTable(inMemory, rows);
    xbtest::WriteSampleTable(spilled, rows);
    {
        auto table = TDbfFile::Open(inMemory, false, true);
        TMdxFile::Create(*table, Tags(), TMdxFile::PathFor(inMemory));
    }
    {
        // 64 KB of sort memory for ten tags: every tag sorts in several runs.
        auto table = TDbfFile::Open(spilled, false, true);
        TMdxFile::Create(*table, Tags(), TMdxFile::PathFor(spilled), 64 << 10);
    }
    std::vector<uint8_t> a = xbtest::ReadBytes(dir.Path("MEM.MDX"));
    std::vector<uint8_t> b = xbtest::ReadBytes(dir.Path("SPILL.MDX"));
    ASSERT_EQ(a.size(), b.size());
    // The header names its table; all else is the same.
    std::memset(&a[4], 0, 16);
    std::memset(&b[4], 0, 16);
    EXPECT_TRUE(a == b);
    // No sort file is left beside the index.
    for (const auto& entry : std::filesystem::directory_iterator(dir.Dir())) {
        EXPECT_EQ(entry.path().filename().string().find(".xbsort"), std::string::npos)
            << entry.path();
    }

    auto table = TDbfFile::Open(inMemory, true, false);
    const TMdxFile mdx(dir.Path("MEM.MDX"));
    for (const TXbTagDesc& desc : Tags()) {
        SCOPED_TRACE(desc.Name);
        const TMdxFile::TTag& tag = *mdx.FindTag(desc.Name);
        const std::vector<Key> keys = ReferenceKeys(*table, desc, true);
        uint32_t root = 0;
        const uint32_t firstPage = tag.HeaderPage + 2;
        const std::vector<uint8_t> tree = ReferenceTree(
            keys, true, static_cast<size_t>(tag.KeyLength), static_cast<size_t>(tag.EntryBytes),
            static_cast<size_t>(tag.MaxKeys), firstPage, root);
        EXPECT_EQ(tag.RootPage, root);
        const size_t from = static_cast<size_t>(firstPage) * 512;
        ASSERT_LE(from + tree.size(), a.size());
        EXPECT_TRUE(std::equal(tree.begin(), tree.end(), a.begin() + static_cast<long>(from)));
    }
}

TEST(ReferenceBuilderTest, NdxFilesMatchTheReferenceWithAndWithoutSpilling) {
    xbtest::TempDir dir;
    const std::string path = dir.Path("NDX.DBF");
    // 1764 = 42 × 42: the four-character keys fill 42 leaves and a root of 41 keys.
    auto rows = xbtest::SampleRows(1764, 9);
    AddSignedZeros(rows);
    xbtest::WriteSampleTable(path, rows);
    auto table = TDbfFile::Open(path, false, true);
    struct Case {
        const char* Expression;
        bool Unique;
    };
    // Four-character keys fill a page with 42 entries, one more than an .MDX-style reckoning
    // of a full block would allow: branches of 41 keys must still be read as branches.
    for (const Case& c :
         {Case{"CITY+NAME", false}, Case{"UPPER(NAME)", true}, Case{"POWER", false},
          Case{"OPENED", false}, Case{"POWER", true}, Case{"LEFT(CITY,4)", false}}) {
        SCOPED_TRACE(c.Expression);
        const std::string a = dir.Path("A.NDX");
        const std::string b = dir.Path("B.NDX");
        kv::TNdxFile::Create(*table, c.Expression, c.Unique, a);
        kv::TNdxFile::Create(*table, c.Expression, c.Unique, b, 32 << 10);
        const std::vector<uint8_t> built = xbtest::ReadBytes(a);
        EXPECT_TRUE(built == xbtest::ReadBytes(b));

        const TXbTagDesc desc{"X", c.Expression, "", c.Unique, false};
        const std::vector<Key> keys = ReferenceKeys(*table, desc, false);
        const kv::TNdxFile ndx(a);
        const size_t keyLength = static_cast<size_t>(xbtest::Get32(built, 12) & 0xFFFF);
        const size_t maxKeys = static_cast<size_t>(xbtest::Get32(built, 14) & 0xFFFF);
        const size_t entryBytes = static_cast<size_t>(xbtest::Get32(built, 18) & 0xFFFF);
        ASSERT_EQ(entryBytes, 8 + ((keyLength + 3) & ~size_t{3}));
        ASSERT_EQ(maxKeys, 508 / entryBytes);
        uint32_t root = 0;
        const std::vector<uint8_t> tree =
            ReferenceTree(keys, false, keyLength, entryBytes, maxKeys, 1, root);
        EXPECT_EQ(xbtest::Get32(built, 0), root);
        EXPECT_EQ(xbtest::Get32(built, 4), 1 + tree.size() / 512);  // pages in the file
        ASSERT_EQ(built.size(), 512 + tree.size());
        EXPECT_TRUE(std::equal(tree.begin(), tree.end(), built.begin() + 512));
        // And our reader walks it in the reference's order.
        std::vector<uint32_t> walked;
        auto walker = ndx.Walker();
        walker->SetRecordCount(table->RecordCount());
        for (bool ok = walker->First(); ok; ok = walker->Next()) {
            walked.push_back(walker->RecNo());
        }
        std::vector<uint32_t> expected;
        for (const Key& key : keys) {
            expected.push_back(key.RecNo);
        }
        EXPECT_EQ(walked, expected);
    }
}

}  // namespace
