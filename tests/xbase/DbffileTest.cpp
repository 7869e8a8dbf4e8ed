// Tables: the header and records we write, read back by our reader, TDbf and DBD::XBase; the
// production-index flag; and tables whose header lies, which must give an engine error.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "XbTestSupport.h"
#include "xbase/Tdbffile.h"
#include "xbase/Xberror.h"

using kv::TDbfFile;

namespace {

// One table with every field type, the second record deleted; "\xE9" is e-acute in cp1252.
void WriteAllTypes(const std::string& path) {
    // Each field is given as name, type letter, width and, for N and F, decimals. The widths add
    // up to 43 bytes of data per record.
    auto table = TDbfFile::Create(path, {{"NAME", 'C', 10},
                                         {"AMOUNT", 'N', 8, 2},
                                         {"RATIO", 'F', 6, 3},
                                         {"WHEN", 'D', 8},
                                         {"OK", 'L', 1},
                                         {"NOTES", 'M', 10}});
    // The literal is split because the hex escape "\xE9" would otherwise swallow the following "a"
    // as another hex digit.
    table->AppendRecord(
        {"Montr\xE9"
         "al",
         "12.50", "0.125", "19991231", "T", "7"});
    // The trailing true marks this record deleted, so its first byte becomes '*' instead of a
    // space.
    table->AppendRecord({"Gone", "-3.00", "1.000", "20000229", "F", ""}, true);
    table->AppendRecord({"", "", "", "", "?", ""});
    table->Flush();
}

}  // namespace

TEST(DbffileTest, WritesTheDbaseHeaderRecordsAndEndMark) {
    xbtest::TempDir dir;
    const std::string path = dir.Path("ALLTYPES.DBF");
    WriteAllTypes(path);
    const std::vector<uint8_t> b = xbtest::ReadBytes(path);
    // The header is 32 fixed bytes, plus one 32-byte descriptor per field, plus a terminator byte:
    // 32 + 192 + 1 = 225.
    const size_t headerLength = 32 + 6 * 32 + 1;
    // One deletion-flag byte plus the field widths gives 1 + 43 = 44. The whole file is then 225 +
    // 3 × 44 + 1 = 358 bytes, the last being the 0x1A end mark.
    const size_t recordLength = 1 + 10 + 8 + 6 + 8 + 1 + 10;
    ASSERT_EQ(b.size(), headerLength + 3 * recordLength + 1);
    EXPECT_EQ(b[0], 0x03);
    EXPECT_EQ(b[4] | (b[5] << 8), 3);
    EXPECT_EQ(b[8] | (b[9] << 8), static_cast<int>(headerLength));
    EXPECT_EQ(b[10] | (b[11] << 8), static_cast<int>(recordLength));
    EXPECT_EQ(b[28], 0);     // no production index yet
    EXPECT_EQ(b[29], 0x57);  // code page 1252 language driver
    const char types[] = "CNFDLM";
    const int lengths[] = {10, 8, 6, 8, 1, 10};
    // Descriptor i starts at 32 + 32 × i. Its type letter sits at offset 11 and its width at
    // offset 16.
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(b[32 + 32 * i + 11], types[i]);
        EXPECT_EQ(b[32 + 32 * i + 16], lengths[i]);
    }
    EXPECT_EQ(b[32 + 32 + 17], 2);  // AMOUNT decimals
    EXPECT_EQ(b[headerLength - 1], 0x0D);
    EXPECT_EQ(b.back(), 0x1A);
    // Text is left-aligned and space-padded, while numbers and the memo block number are
    // right-aligned. For example, "12.50" becomes "   12.50" in 8 bytes and "7" becomes nine
    // spaces and 7.
    const std::string first(b.begin() + headerLength, b.begin() + headerLength + recordLength);
    EXPECT_EQ(first,
              " Montr\xE9"
              "al     12.50 0.12519991231T         7");
    EXPECT_EQ(b[headerLength + recordLength], '*');
}

TEST(DbffileTest, OurReaderTdbfAndPerlSeeTheSameRecords) {
    xbtest::TempDir dir;
    const std::string path = dir.Path("ALLTYPES.DBF");
    WriteAllTypes(path);
    // The first flag opens the table read-only, as ReadOnlyTableRefusesWrites below relies on.
    auto table = TDbfFile::Open(path, true, false);
    ASSERT_EQ(table->RecordCount(), 3u);
    ASSERT_EQ(table->Fields().size(), 6u);
    // Field lookup ignores case, and records are numbered from 1.
    EXPECT_EQ(table->FieldIndex("amount"), 1);
    EXPECT_EQ(table->FieldBytes(table->Record(1), 0),
              "Montr\xE9"
              "al  ");
    EXPECT_EQ(table->FieldBytes(table->Record(2), 1), "   -3.00");
    EXPECT_TRUE(table->Deleted(2));
    EXPECT_FALSE(table->Deleted(3));

    const std::vector<std::string> perl = xbtest::PerlDump(path);
    ASSERT_EQ(perl.size(), 3u);
    // Perl gives numbers as numbers and leaves memo blocks unread.
    EXPECT_EQ(perl[0],
              " |Montr\xE9"
              "al|12.5|0.125|19991231|1|");
    EXPECT_EQ(perl[1].substr(0, 6), "*|Gone");
    const std::vector<std::string> tdbf = xbtest::TdbfDump(path);
    ASSERT_EQ(tdbf.size(), 3u);
    // TDbf trims text, shows dates in its default d-m-yy form and has no memo file to read.
    EXPECT_EQ(tdbf[0],
              " |Montr\xE9"
              "al|12.5|0.125|31-12-99|True|");
    EXPECT_EQ(tdbf[1], "*|Gone|-3|1|29-2-00|False|");
    // The blank third record reads back empty, and its "?" logical comes out False in TDbf.
    EXPECT_EQ(tdbf[2], " |||||False|");
}

TEST(DbffileTest, ProductionIndexFlagIsBitZeroOfByte28) {
    xbtest::TempDir dir;
    const std::string path = dir.Path("FLAG.DBF");
    WriteAllTypes(path);
    {
        auto table = TDbfFile::Open(path, false, true);
        EXPECT_FALSE(table->HasProductionIndex());
        // The per-field flags follow field order, so {false, true} flags AMOUNT only. The block
        // ends the writable table before the file is read back.
        table->SetProductionIndex(true, {false, true});
    }
    std::vector<uint8_t> b = xbtest::ReadBytes(path);
    EXPECT_EQ(b[28], 1);
    // Byte 31 of each descriptor is its index flag: NAME's descriptor starts at 32 and AMOUNT's at
    // 64.
    EXPECT_EQ(b[32 + 31], 0);
    EXPECT_EQ(b[64 + 31], 1);  // AMOUNT is flagged as indexed
    auto table = TDbfFile::Open(path, true, false);
    EXPECT_TRUE(table->HasProductionIndex());
    EXPECT_TRUE(table->Fields()[1].IndexFlag);
}

TEST(DbffileTest, ReadOnlyTableRefusesWrites) {
    xbtest::TempDir dir;
    const std::string path = dir.Path("RO.DBF");
    WriteAllTypes(path);
    auto table = TDbfFile::Open(path, true, false);
    try {
        table->AppendRecord({"a", "1", "1", "", "T", ""});
        FAIL() << "a read-only table took a record";
    } catch (const kv::EXbaseError& e) {
        EXPECT_EQ(e.Code, kv::xbReadOnly);
    }
}

// Each case damages a valid table; opening it must give the engine error, not a crash.
struct BrokenTable {
    const char* Name;
    // Damage edits a valid table's bytes in place before they are written back; Code is the error
    // expected on opening.
    void (*Damage)(std::vector<uint8_t>&);
    int Code;
};

class DbffileBrokenTest : public ::testing::TestWithParam<BrokenTable> {};

TEST_P(DbffileBrokenTest, GivesAnEngineError) {
    xbtest::TempDir dir;
    const std::string path = dir.Path("BROKEN.DBF");
    WriteAllTypes(path);
    std::vector<uint8_t> bytes = xbtest::ReadBytes(path);
    GetParam().Damage(bytes);
    xbtest::WriteBytes(path, bytes);
    try {
        TDbfFile::Open(path, true, false);
        FAIL() << "opened a broken table";
    } catch (const kv::EXbaseError& e) {
        EXPECT_EQ(e.Code, GetParam().Code) << e.Message;
        // The message must name the damaged file's path.
        EXPECT_NE(e.Message.find(path), std::string::npos) << e.Message;
    }
}

// The cases work as follows. A 20-byte file is shorter than the 32-byte header. Setting byte 5 to
// 0x10 makes the record count 3 + 4096 = 4099 records, far past the file. Setting byte 9 to 0x7F
// makes the header length 0x7FE1, past the 358-byte file. Adding 1 to byte 10 makes the record
// length 45 against the fields' 44. Byte 224 is where the 0x0D terminator belongs.
INSTANTIATE_TEST_SUITE_P(
    Cases, DbffileBrokenTest,
    ::testing::Values(
        BrokenTable{"Truncated", [](std::vector<uint8_t>& b) { b.resize(20); }, kv::xbData},
        BrokenTable{"RecordCountTooLarge", [](std::vector<uint8_t>& b) { b[5] = 0x10; },
                    kv::xbRead},
        BrokenTable{"FieldLengthZero", [](std::vector<uint8_t>& b) { b[32 + 16] = 0; }, kv::xbData},
        BrokenTable{"UnknownFieldType", [](std::vector<uint8_t>& b) { b[32 + 11] = 'X'; },
                    kv::xbData},
        BrokenTable{"HeaderLengthPastEnd", [](std::vector<uint8_t>& b) { b[9] = 0x7F; },
                    kv::xbData},
        BrokenTable{"RecordLengthLies", [](std::vector<uint8_t>& b) { b[10] += 1; }, kv::xbData},
        BrokenTable{"NoTerminator", [](std::vector<uint8_t>& b) { b[32 + 6 * 32] = 'Z'; },
                    kv::xbData},
        BrokenTable{"UnknownVersion", [](std::vector<uint8_t>& b) { b[0] = 0x31; }, kv::xbData}),
    [](const auto& info) { return std::string(info.param.Name); });
