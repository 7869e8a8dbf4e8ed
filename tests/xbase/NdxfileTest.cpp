// dBASE III indexes: what we write is read in the same order by our reader, TDbf and
// DBD::XBase, and matches an order computed here; .NDX files written by TDbf; damaged files.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>

#include "XbTestSupport.h"
#include "common/Numbers.h"
#include "xbase/Tdbffile.h"
#include "xbase/Tndxfile.h"
#include "xbase/Xberror.h"
#include "xbase/Xbkeys.h"

using kv::TNdxFile;
using xbtest::Number;
using xbtest::Pad;
using xbtest::SampleRow;

namespace {

// The index is opened on each call, so for a damaged file the engine error may come from the
// constructor or from the walk.
std::vector<uint32_t> OurOrder(const std::string& path) {
    const TNdxFile ndx(path);
    std::vector<uint32_t> order;
    auto walker = ndx.Walker();
    for (bool ok = walker->First(); ok; ok = walker->Next()) {
        order.push_back(walker->RecNo());
    }
    return order;
}

template <typename Key>
std::vector<uint32_t> Expected(const std::vector<SampleRow>& rows,
                               std::function<Key(const SampleRow&)> key, bool unique = false) {
    // Record numbers run from 1 to the row count. Unlike the .MDX helper, there is no filter and
    // no descending order.
    std::vector<uint32_t> recnos(rows.size());
    for (uint32_t i = 0; i < rows.size(); ++i) {
        recnos[i] = i + 1;
    }
    // stable_sort keeps equal keys in ascending record order, the tie order each reader must give.
    std::stable_sort(recnos.begin(), recnos.end(),
                     [&](uint32_t a, uint32_t b) { return key(rows[a - 1]) < key(rows[b - 1]); });
    // For unique indexes, only the first record of each run of equal keys is kept: A(1), A(4),
    // B(2) gives 1, 2.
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

// The table handle is released when the function returns, before any reader opens the index.
void CreateNdx(const std::string& table, const std::string& expression, const std::string& path,
               bool unique = false) {
    auto file = kv::TDbfFile::Open(table, false, true);
    TNdxFile::Create(*file, expression, unique, path);
}

}  // namespace

TEST(NdxfileTest, OurReaderTdbfAndPerlWalkOurIndexesInTheExpectedOrder) {
    xbtest::TempDir dir;
    const std::string table = dir.Path("STATIONS.DBF");
    const auto rows = xbtest::SampleRows(3000, 11);
    xbtest::WriteSampleTable(table, rows);
    using S = std::string;
    // OPENED is keyed by the raw Julian day, unlike the .MDX DateOrder, so any date whose day
    // number is not positive sorts before every real date.
    const struct {
        const char* File;
        const char* Expression;
        bool Unique;
        std::vector<uint32_t> Order;
    } cases[] = {
        {"NAME.NDX", "NAME", false,
         Expected<S>(rows, [](const SampleRow& r) { return Pad(r.Name, 12); })},
        {"CITYNAME.NDX", "CITY+NAME", false,
         Expected<S>(rows, [](const SampleRow& r) { return Pad(r.City, 20) + Pad(r.Name, 12); })},
        {"POWER.NDX", "POWER", false,
         Expected<double>(rows, [](const SampleRow& r) { return Number(r.Power); })},
        {"OPENED.NDX", "OPENED", false,
         Expected<long>(rows, [](const SampleRow& r) { return kv::JulianFromDtos(r.Opened); })},
        {"UCITY.NDX", "CITY", true,
         Expected<S>(
             rows, [](const SampleRow& r) { return Pad(r.City, 20); }, true)},
    };
    // Each index is written once and must be walked in the same computed order by our reader,
    // DBD::XBase and TDbf.
    for (const auto& c : cases) {
        const std::string path = dir.Path(c.File);
        CreateNdx(table, c.Expression, path, c.Unique);
        EXPECT_EQ(OurOrder(path), c.Order) << c.File;
        EXPECT_EQ(xbtest::PerlWalkNdx(path), c.Order) << c.File;
        EXPECT_EQ(xbtest::TdbfWalkNdx(table, path), c.Order) << c.File;
    }
}

TEST(NdxfileTest, HeaderAndEntriesHaveTheDbaseIiiLayout) {
    xbtest::TempDir dir;
    const std::string table = dir.Path("STATIONS.DBF");
    const auto rows = xbtest::SampleRows(3000, 12);
    xbtest::WriteSampleTable(table, rows);
    CreateNdx(table, "CITY+NAME", dir.Path("CITYNAME.NDX"));
    CreateNdx(table, "POWER", dir.Path("POWER.NDX"));
    const std::vector<uint8_t> c = xbtest::ReadBytes(dir.Path("CITYNAME.NDX"));
    // Reads a 32-bit little-endian value starting at byte at.
    auto get32 = [](const std::vector<uint8_t>& b, size_t at) {
        return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (b[at + 3] << 24);
    };
    EXPECT_EQ(static_cast<size_t>(get32(c, 4)) * 512, c.size());  // pages in the file
    EXPECT_EQ(c[12], 32);                                         // key length
    // Keys per page: (512 - 4) / 40 = 12, since 508 / 40 = 12.7 and the division rounds down.
    EXPECT_EQ(c[14], (512 - 4) / 40);                             // keys per page
    EXPECT_EQ(c[16], 0);                                          // character keys
    // A 40-byte entry holds two 32-bit pointers and the 32-byte key.
    EXPECT_EQ(c[18], 40);                                         // entry: 2 pointers + key
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&c[24])), "CITY+NAME");
    // The root is a branch: its first entry points to a page, with no record number, and it
    // holds one pointer more than keys.
    const size_t root = get32(c, 0) * 512;
    // The first entry's page pointer sits at root + 4 and its record number at root + 8.
    EXPECT_NE(get32(c, root + 4), 0);
    EXPECT_EQ(get32(c, root + 8), 0);
    const uint32_t keys = get32(c, root);
    // The pointer just past the last key, at 4 + keys × 40, must be set. With 12 keys that is byte
    // 484 of the page.
    EXPECT_NE(get32(c, root + 4 + keys * 40), 0);

    const std::vector<uint8_t> p = xbtest::ReadBytes(dir.Path("POWER.NDX"));
    // POWER keys are 8 bytes long. The first key, copied into a double, must equal the Number of
    // that record's Power.
    EXPECT_EQ(p[12], 8);
    EXPECT_EQ(p[16], 1);  // numeric keys
    const TNdxFile ndx(dir.Path("POWER.NDX"));
    auto walker = ndx.Walker();
    ASSERT_TRUE(walker->First());
    double key;
    std::memcpy(&key, walker->Key(), 8);
    EXPECT_EQ(key, Number(rows[walker->RecNo() - 1].Power));
    EXPECT_EQ(ndx.Expression(), "POWER");
    EXPECT_EQ(ndx.KeyType(), 'N');
}

TEST(NdxfileTest, ReadsIndexesWrittenByTdbfInTdbfOrder) {
    xbtest::TempDir dir;
    const std::string table = dir.Path("THEIRS.DBF");
    xbtest::WriteSampleTable(table, xbtest::SampleRows(2500, 13));
    for (const auto& [file, expression] : std::vector<std::pair<std::string, std::string>>{
             {"TNAME.NDX", "NAME"}, {"TCITY.NDX", "CITY+NAME"}, {"TPOWER.NDX", "POWER"}}) {
        const std::string path = dir.Path(file);
        // With a separate .NDX path, TdbfCreateIndex writes a standalone index rather than a tag.
        xbtest::TdbfCreateIndex(table, path, expression);
        const std::vector<uint32_t> theirs = xbtest::TdbfWalkNdx(table, path);
        // Each index written by TDbf must hold all 2500 records, and our reader must walk them in
        // TDbf's order.
        EXPECT_EQ(theirs.size(), 2500u) << file;
        EXPECT_EQ(OurOrder(path), theirs) << file;
    }
}

struct BrokenNdx {
    const char* Name;
    void (*Damage)(std::vector<uint8_t>&);
};

class NdxfileBrokenTest : public ::testing::TestWithParam<BrokenNdx> {};

TEST_P(NdxfileBrokenTest, GivesAnEngineError) {
    xbtest::TempDir dir;
    const std::string table = dir.Path("T.DBF");
    xbtest::WriteSampleTable(table, xbtest::SampleRows(800, 14));
    const std::string path = dir.Path("T.NDX");
    // The damage is applied to a real index over 800 rows, and the damaged bytes are written back
    // before reading.
    CreateNdx(table, "NAME", path);
    std::vector<uint8_t> bytes = xbtest::ReadBytes(path);
    GetParam().Damage(bytes);
    xbtest::WriteBytes(path, bytes);
    try {
        // Any EXbaseError must carry the index error code. Any other exception escapes and fails
        // the test.
        OurOrder(path);
        FAIL() << "walked a broken index";
    } catch (const kv::EXbaseError& e) {
        EXPECT_EQ(e.Code, kv::xbIndex) << e.Message;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NdxfileBrokenTest,
    ::testing::Values(BrokenNdx{"Truncated", [](std::vector<uint8_t>& b) { b.resize(100); }},
                      BrokenNdx{"RootPastEnd", [](std::vector<uint8_t>& b) { b[2] = 0x7F; }},
                      BrokenNdx{"KeyLengthZero", [](std::vector<uint8_t>& b) { b[12] = 0; }},
                      BrokenNdx{"EntryShorterThanKey", [](std::vector<uint8_t>& b) { b[18] = 8; }},
                      BrokenNdx{"NodeCountTooLarge",
                                [](std::vector<uint8_t>& b) {
                                    // The root page is taken from the low two bytes of the 32-bit
                                    // value at offset 0.
                                    const size_t root = (b[0] | (b[1] << 8)) * 512;
                                    // Byte 1 of the root's key count is raised, adding 256 keys.
                                    b[root + 1] = 0x01;
                                }},
                      BrokenNdx{"BranchLoopsToItself",
                                [](std::vector<uint8_t>& b) {
                                    const size_t root = (b[0] | (b[1] << 8)) * 512;
                                    // The first entry's child pointer is set to the root's own
                                    // page number.
                                    b[root + 4] = b[0];
                                    b[root + 5] = b[1];
                                }},
                      BrokenNdx{"ChildPastEnd",
                                [](std::vector<uint8_t>& b) {
                                    const size_t root = (b[0] | (b[1] << 8)) * 512;
                                    // Byte 6 of the root page is the third byte of the first child
                                    // pointer. Setting it adds 0x330000 pages, past the end of the
                                    // file.
                                    b[root + 6] = 0x33;
                                }}),
    [](const auto& info) { return std::string(info.param.Name); });
