// The progress-and-cancel callback of the index builds: it runs on the thread that started the
// build, never lets 65,536 records, sort items or keys (nor more than 64 blocks) pass between
// two calls, reaches the totals, and a stop at any point ends the build with xbCancelled, leaving
// the folder and the table as they were.

#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <stdexcept>
#include <thread>

#include "XbTestSupport.h"
#include "xbase/Tdbffile.h"
#include "xbase/Tmdxfile.h"
#include "xbase/Tndxfile.h"
#include "xbase/Txbbuildmonitor.h"
#include "xbase/Xberror.h"

namespace {

using kv::TMdxFile;
using kv::TXbBuildProgress;
using kv::TXbTagDesc;

constexpr uint64_t kStep = 65536;  // the promise, written out here on purpose

const std::vector<TXbTagDesc>& Tags() {
    static const std::vector<TXbTagDesc> tags{
        {"CITYNAME", "CITY+NAME", "", false, false},
        {"POWER", "POWER", "", false, false},
        {"OPENED", "OPENED", "", false, true},
    };
    return tags;
}

// One table per size for the whole suite: writing it is most of the cost.
const std::string& SharedTable(size_t records) {
    static xbtest::TempDir dir;
    static std::map<size_t, std::string> tables;
    std::string& path = tables[records];
    if (path.empty()) {
        path = dir.Path("T" + std::to_string(records) + ".DBF");
        xbtest::WriteSampleTable(path, xbtest::SampleRows(records, 15));
    }
    return path;
}

size_t OpenDescriptors() {
    size_t count = 0;
    DIR* fds = ::opendir("/proc/self/fd");
    while (::readdir(fds) != nullptr) {
        ++count;
    }
    ::closedir(fds);
    return count;
}

std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

enum class Kind { Mdx, Ndx };

// Builds the index of `table` (a copy in `dir`) with `callback`, the file at `index`.
void Build(Kind kind, const std::string& table, const std::string& index, size_t memory,
           const kv::TXbBuildCallback& callback) {
    auto file = kv::TDbfFile::Open(table, false, true);
    if (kind == Kind::Mdx) {
        TMdxFile::Create(*file, Tags(), index, memory, callback);
    } else {
        kv::TNdxFile::Create(*file, "CITY+NAME", false, index, memory, callback);
    }
}

struct RateCase {
    const char* Name;
    Kind Index;
    size_t Memory;  // bytes to sort in
};

class BuildProgressRateTest : public testing::TestWithParam<RateCase> {};

TEST_P(BuildProgressRateTest, CallsComeOnTheCallersThreadAtThePromisedRateAndReachTheTotals) {
    const RateCase& c = GetParam();
    constexpr size_t kRecords = 300000;
    xbtest::TempDir dir;
    const std::string table = dir.Path("T.DBF");
    std::filesystem::copy_file(SharedTable(kRecords), table);
    const std::string index = dir.Path(c.Index == Kind::Mdx ? "T.MDX" : "T.NDX");
    // The same table elsewhere, built without a callback (an .MDX holds its table's name).
    std::filesystem::create_directory(dir.Path("plain"));
    const std::string plainTable = dir.Path("plain/T.DBF");
    std::filesystem::copy_file(SharedTable(kRecords), plainTable);
    const std::string plain = dir.Path(c.Index == Kind::Mdx ? "plain/T.MDX" : "plain/T.NDX");

    std::vector<TXbBuildProgress> calls;
    bool elsewhere = false;
    const std::thread::id self = std::this_thread::get_id();
    Build(c.Index, table, index, c.Memory, [&](const TXbBuildProgress& p) {
        elsewhere = elsewhere || std::this_thread::get_id() != self;
        calls.push_back(p);
        return true;
    });
    EXPECT_FALSE(elsewhere);
    ASSERT_GT(calls.size(), 2u);

    TXbBuildProgress before;  // all zero
    for (size_t i = 0; i < calls.size(); ++i) {
        const TXbBuildProgress& p = calls[i];
        EXPECT_LE(p.RecordsRead - before.RecordsRead, kStep) << "call " << i;
        EXPECT_LE(p.ItemsSorted - before.ItemsSorted, kStep) << "call " << i;
        EXPECT_LE(p.KeysWritten - before.KeysWritten, kStep) << "call " << i;
        EXPECT_LE(p.BlocksWritten - before.BlocksWritten, kv::kXbProgressBlocks) << "call " << i;
        EXPECT_GE(p.RecordsRead, before.RecordsRead);
        EXPECT_GE(p.BlocksWritten, before.BlocksWritten);
        before = p;
    }
    // The totals: every record read on each pass, a key per record and tag, and every block of
    // the trees, which are the file less its header (2048 bytes; an .NDX's 512) and the tags'
    // header blocks.
    const TXbBuildProgress& last = calls.back();
    const size_t tags = c.Index == Kind::Mdx ? Tags().size() : 1;
    EXPECT_EQ(last.RecordsTotal % kRecords, 0u);
    EXPECT_GE(last.RecordsTotal, kRecords);
    EXPECT_LE(last.RecordsTotal, kRecords * tags);
    EXPECT_EQ(last.RecordsRead, last.RecordsTotal);
    EXPECT_EQ(last.KeysTotal, kRecords * tags);
    EXPECT_EQ(last.KeysWritten, last.KeysTotal);
    const uint64_t size = std::filesystem::file_size(index);
    const uint64_t treeBlocks =
        c.Index == Kind::Mdx ? (size - 2048) / 1024 - tags : (size - 512) / 512;
    EXPECT_EQ(last.BlocksTotal, treeBlocks);
    EXPECT_EQ(last.BlocksWritten, treeBlocks);
    EXPECT_GT(last.ItemsSorted, last.KeysTotal);  // every key went through the sort at least once

    // Watching the build changes no byte of it.
    Build(c.Index, plainTable, plain, c.Memory, nullptr);
    EXPECT_EQ(xbtest::ReadBytes(index), xbtest::ReadBytes(plain));
}

INSTANTIATE_TEST_SUITE_P(Cases, BuildProgressRateTest,
                         testing::Values(RateCase{"MdxInMemory", Kind::Mdx, kv::kXbSortMemory},
                                         RateCase{"MdxSpilling", Kind::Mdx, 2 << 20},
                                         RateCase{"NdxSpilling", Kind::Ndx, 1 << 20}),
                         [](const auto& info) { return std::string(info.param.Name); });

// Where a build is stopped: the answer of the callback to the progress it is given.
struct StopCase {
    const char* Name;
    Kind Index;
    size_t Memory;
    std::function<bool(const TXbBuildProgress&)> StopHere;
};

class BuildProgressStopTest : public testing::TestWithParam<StopCase> {};

TEST_P(BuildProgressStopTest, StopEndsTheBuildWithNothingLeftAndTheTableAsItWas) {
    const StopCase& c = GetParam();
    xbtest::TempDir dir;
    const std::string table = dir.Path("T.DBF");
    std::filesystem::copy_file(SharedTable(40000), table);
    const std::string index = dir.Path(c.Index == Kind::Mdx ? "T.MDX" : "T.NDX");
    const std::vector<uint8_t> tableBefore = xbtest::ReadBytes(table);
    const std::vector<std::string> namesBefore = Names(dir.Dir());
    const size_t descriptors = OpenDescriptors();

    bool stopped = false;
    size_t callsAfterStop = 0;
    try {
        Build(c.Index, table, index, c.Memory, [&](const TXbBuildProgress& p) {
            if (stopped) {
                ++callsAfterStop;
                return false;
            }
            stopped = c.StopHere(p);
            return !stopped;
        });
        ADD_FAILURE() << "the build ran to its end";
    } catch (const kv::EXbaseError& e) {
        EXPECT_EQ(e.Code, kv::xbCancelled) << e.what();
    }
    EXPECT_TRUE(stopped);
    EXPECT_EQ(callsAfterStop, 0u);
    EXPECT_EQ(Names(dir.Dir()), namesBefore);   // no index, no .part, no sort file
    EXPECT_EQ(OpenDescriptors(), descriptors);  // every sort file closed too
    EXPECT_EQ(xbtest::ReadBytes(table), tableBefore);
}

// Any call while the table is being read. Not "past half": a reader runs up to a whole step
// ahead of the last call, so on a loaded machine the calls may all fall before half.
bool Reading(const TXbBuildProgress& p) {
    return p.RecordsRead > 0 && p.RecordsRead < p.RecordsTotal;
}
bool Sorting(const TXbBuildProgress& p) {
    return p.RecordsRead == p.RecordsTotal && p.KeysTotal == 0 && p.ItemsSorted > 0;
}
bool Writing(const TXbBuildProgress& p) {
    return p.BlocksTotal > 0 && p.BlocksWritten >= p.BlocksTotal / 2;
}
bool AllWritten(const TXbBuildProgress& p) {
    return p.KeysTotal > 0 && p.KeysWritten == p.KeysTotal && p.BlocksWritten == p.BlocksTotal;
}
bool First(const TXbBuildProgress&) {
    return true;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BuildProgressStopTest,
    testing::Values(StopCase{"MdxAtOnce", Kind::Mdx, kv::kXbSortMemory, First},
                    StopCase{"MdxReading", Kind::Mdx, kv::kXbSortMemory, Reading},
                    StopCase{"MdxSorting", Kind::Mdx, kv::kXbSortMemory, Sorting},
                    StopCase{"MdxWriting", Kind::Mdx, kv::kXbSortMemory, Writing},
                    StopCase{"MdxAllWritten", Kind::Mdx, kv::kXbSortMemory, AllWritten},
                    StopCase{"MdxSpillingReading", Kind::Mdx, 1 << 20, Reading},
                    StopCase{"MdxMerging", Kind::Mdx, 1 << 20, Sorting},
                    StopCase{"MdxSpillingWriting", Kind::Mdx, 1 << 20, Writing},
                    StopCase{"NdxReading", Kind::Ndx, 512 << 10, Reading},
                    StopCase{"NdxMerging", Kind::Ndx, 512 << 10, Sorting},
                    StopCase{"NdxWriting", Kind::Ndx, 512 << 10, Writing},
                    StopCase{"NdxAllWritten", Kind::Ndx, 512 << 10, AllWritten}),
    [](const auto& info) { return std::string(info.param.Name); });

// A stopped rebuild leaves the index built before, and the table's flag that goes with it.
TEST(BuildProgressTest, StoppedRebuildKeepsTheIndexBeforeAndTheTablesFlag) {
    xbtest::TempDir dir;
    const std::string table = dir.Path("T.DBF");
    std::filesystem::copy_file(SharedTable(40000), table);
    const std::string index = dir.Path("T.MDX");
    Build(Kind::Mdx, table, index, kv::kXbSortMemory, nullptr);
    const std::vector<uint8_t> tableBefore = xbtest::ReadBytes(table);
    const std::vector<uint8_t> indexBefore = xbtest::ReadBytes(index);
    ASSERT_EQ(tableBefore[28] & 1, 1);  // the production-index flag

    EXPECT_THROW(Build(Kind::Mdx, table, index, kv::kXbSortMemory, Writing), kv::EXbaseError);
    EXPECT_EQ(Names(dir.Dir()), (std::vector<std::string>{"T.DBF", "T.MDX"}));
    EXPECT_EQ(xbtest::ReadBytes(table), tableBefore);
    EXPECT_EQ(xbtest::ReadBytes(index), indexBefore);
}

// An exception thrown by the callback ends the build the same way and comes out as it is.
TEST(BuildProgressTest, ExceptionFromTheCallbackEndsTheBuildAndComesOut) {
    xbtest::TempDir dir;
    const std::string table = dir.Path("T.DBF");
    std::filesystem::copy_file(SharedTable(40000), table);
    EXPECT_THROW(Build(Kind::Mdx, table, dir.Path("T.MDX"), 1 << 20,
                       [](const TXbBuildProgress& p) {
                           if (Sorting(p)) {
                               throw std::runtime_error("gone");
                           }
                           return true;
                       }),
                 std::runtime_error);
    EXPECT_EQ(Names(dir.Dir()), (std::vector<std::string>{"T.DBF"}));
}

}  // namespace
