// Tables and indexes kept between reads (TXbTableCache): reused while the files stay the same
// version, mapped again when the path names another file (even one of the same size and time),
// a table without an index, errors as an engine context gives them, and nothing of a kept table
// that another process could take for an open or locked file.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "XbTestSupport.h"
#include "xbase/Tdbffile.h"
#include "xbase/Txbcontext.h"
#include "xbase/Txbfield.h"
#include "xbase/Txbrelation.h"
#include "xbase/Txbtablecache.h"
#include "xbase/Txbtaginfo.h"
#include "xbase/Xberror.h"

namespace fs = std::filesystem;

namespace {

// A table of one field NAME C(8), one record per name; with its production index (tag NAME)
// when asked.
void MakeTable(const std::string& path, const std::vector<std::string>& names, bool indexed) {
    {
        auto table = kv::TDbfFile::Create(path, {{"NAME", 'C', 8, 0, 0, false}});
        for (const std::string& name : names) {
            table->AppendRecord({name});
        }
        table->Flush();
    }
    if (indexed) {
        kv::TXbContext context;
        context.UseForBuilding();
        kv::TXbTable* table = context.Open(path);
        ASSERT_NE(table, nullptr) << context.ErrorMessage();
        kv::TXbTagInfo tags;
        tags.Add("NAME", "NAME");
        ASSERT_EQ(context.CreateIndex(table, tags), 0) << context.ErrorMessage();
    }
}

// Every name in record order, and the records a query answers (from the tag when there is one).
std::vector<std::string> Names(kv::TXbTable& table) {
    std::vector<std::string> names;
    kv::TXbField name(table, "NAME");
    for (bool more = table.Top(); more; more = table.Skip()) {
        names.push_back(name.Str());
    }
    return names;
}
std::vector<uint32_t> Query(kv::TXbTable& table, const std::string& query) {
    kv::TXbRelation relation(table);
    EXPECT_TRUE(relation.QuerySet(query)) << relation.Error();
    std::vector<uint32_t> records;
    for (bool more = relation.Top(); more; more = relation.Skip()) {
        records.push_back(table.RecNo());
    }
    return records;
}

struct timespec ModifiedAt(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0);
    return st.st_mtim;
}
void SetModified(const std::string& path, struct timespec when) {
    const struct timespec times[2] = {when, when};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}
ino_t Inode(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Replaces `path` the way an install does, by renaming another file over it, the new file given
// exactly the old one's modification time.
void ReplaceKeepingTime(const std::string& path, const std::string& replacement) {
    SetModified(replacement, ModifiedAt(path));
    ASSERT_EQ(fs::file_size(replacement), fs::file_size(path));
    ASSERT_EQ(std::rename(replacement.c_str(), path.c_str()), 0);
}

// What another process makes of the file: can it lock it exclusively, both ways?
bool AnotherProcessCanLockExclusively(const std::string& path) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int fd = ::open(path.c_str(), O_RDWR);
        struct flock record {};
        record.l_type = F_WRLCK;
        record.l_whence = SEEK_SET;
        const bool free = fd >= 0 && ::fcntl(fd, F_GETLK, &record) == 0 &&
                          record.l_type == F_UNLCK && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        ::_exit(free ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// This process's descriptors on the file.
int DescriptorsOn(const std::string& path) {
    int count = 0;
    const fs::path wanted = fs::canonical(path);
    for (const auto& fd : fs::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        if (fs::read_symlink(fd.path(), ec) == wanted && !ec) {
            ++count;
        }
    }
    return count;
}

// The code and message the cache gives for `path`, and those an engine context gives.
std::pair<int, std::string> CacheError(kv::TXbTableCache& cache, const std::string& path) {
    try {
        cache.Open(path);
    } catch (const kv::EXbaseError& e) {
        return {e.Code, e.Message};
    }
    return {0, ""};
}
std::pair<int, std::string> ContextError(const std::string& path) {
    kv::TXbContext context;
    context.ReadOnly = true;
    context.ErrorDisplay = false;
    context.Open(path);
    return {context.ErrorCode(), context.ErrorMessage()};
}

}  // namespace

TEST(TablecacheTest, AKeptTableIsReusedWhileItsFilesStayTheSame) {
    xbtest::TempDir dir;
    const std::string path = dir.Path("KEPT.DBF");
    MakeTable(path, {"CAAA", "CBBB", "CCCC"}, true);
    kv::TXbTableCache cache;
    for (int read = 0; read < 3; ++read) {
        auto table = cache.Open(path);
        ASSERT_NE(table->Index(), nullptr);
        EXPECT_EQ(Names(*table), std::vector<std::string>({"CAAA    ", "CBBB    ", "CCCC    "}));
        EXPECT_EQ(Query(*table, "NAME = \"CB\""), std::vector<uint32_t>({2}));
    }
    EXPECT_EQ(cache.Mapped(), 1u);
    EXPECT_EQ(cache.Reused(), 2u);
    EXPECT_EQ(cache.Size(), 1u);
}

// Same size, same modification time to the nanosecond, other content and inode: seen.
TEST(TablecacheTest, ATableAndIndexRenamedOverWithTheSameSizeAndTimeAreSeen) {
    xbtest::TempDir dir;
    const std::string path = dir.Path("SWAP.DBF");
    const std::string mdx = dir.Path("SWAP.MDX");
    MakeTable(path, {"CAAA", "CBBB", "CCCC"}, true);
    kv::TXbTableCache cache;
    {
        auto table = cache.Open(path);
        EXPECT_EQ(Query(*table, "NAME = \"CB\""), std::vector<uint32_t>({2}));
    }
    // The new extract, built elsewhere, renamed over the old files, index first.
    fs::create_directories(dir.Path("new"));
    const std::string newPath = dir.Path("new/SWAP.DBF");
    MakeTable(newPath, {"CBBB", "CZZZ", "CAAA"}, true);
    const ino_t oldTable = Inode(path);
    ReplaceKeepingTime(mdx, dir.Path("new/SWAP.MDX"));
    ReplaceKeepingTime(path, newPath);
    ASSERT_NE(Inode(path), oldTable);
    {
        auto table = cache.Open(path);
        EXPECT_EQ(Names(*table), std::vector<std::string>({"CBBB    ", "CZZZ    ", "CAAA    "}));
        EXPECT_EQ(Query(*table, "NAME = \"CB\""), std::vector<uint32_t>({1}));
        EXPECT_EQ(Query(*table, "NAME = \"CZ\""), std::vector<uint32_t>({2}));
    }
    EXPECT_EQ(cache.Mapped(), 2u);
    EXPECT_EQ(cache.Size(), 1u);
}

// The index replaced alone (an index rebuilt): the kept table stays, the new index is used.
TEST(TablecacheTest, AnIndexRenamedOverAloneIsSeen) {
    xbtest::TempDir dir;
    const std::string path = dir.Path("IDX.DBF");
    MakeTable(path, {"CAAA", "CBBB"}, true);
    kv::TXbTableCache cache;
    EXPECT_EQ(Query(*cache.Open(path), "NAME = \"CB\""), std::vector<uint32_t>({2}));
    // A copy of the table indexed on another expression: a different index of the same size.
    fs::create_directories(dir.Path("other"));
    fs::copy_file(path, dir.Path("other/IDX.DBF"));
    {
        kv::TXbContext context;
        context.UseForBuilding();
        kv::TXbTable* table = context.Open(dir.Path("other/IDX.DBF"));
        ASSERT_NE(table, nullptr);
        kv::TXbTagInfo tags;
        tags.Add("NAME", "NAME", "", false, true);  // descending: no range plan from it
        ASSERT_EQ(context.CreateIndex(table, tags), 0) << context.ErrorMessage();
    }
    const std::string mdx = dir.Path("IDX.MDX");
    ReplaceKeepingTime(mdx, dir.Path("other/IDX.MDX"));
    auto table = cache.Open(path);
    ASSERT_NE(table->Index(), nullptr);
    ASSERT_EQ(table->Index()->Tags().size(), 1u);
    EXPECT_TRUE(table->Index()->Tags()[0].Descending);
    EXPECT_EQ(Query(*table, "NAME = \"CB\""), std::vector<uint32_t>({2}));
    EXPECT_EQ(cache.Mapped(), 1u);  // the table itself was kept
}

TEST(TablecacheTest, ATableWithoutItsIndexIsKeptAndQueriedByScanning) {
    xbtest::TempDir dir;
    const std::string path = dir.Path("PLAIN.DBF");
    MakeTable(path, {"CAAA", "CBBB", "CBXX"}, false);
    kv::TXbTableCache cache;
    for (int read = 0; read < 2; ++read) {
        auto table = cache.Open(path);
        EXPECT_EQ(table->Index(), nullptr);
        EXPECT_EQ(Query(*table, "NAME = \"CB\""), std::vector<uint32_t>({2, 3}));
    }
    EXPECT_EQ(cache.Reused(), 1u);
}

// A table whose header says it has a production index that is not there: the context's error,
// whether the index was never there or went after the table was kept.
TEST(TablecacheTest, AMissingProductionIndexGivesTheContextsError) {
    xbtest::TempDir dir;
    const std::string path = dir.Path("NOIDX.DBF");
    MakeTable(path, {"CAAA"}, true);
    kv::TXbTableCache cache;
    ASSERT_NE(cache.Open(path)->Index(), nullptr);
    fs::remove(dir.Path("NOIDX.MDX"));
    const auto expected = ContextError(path);
    EXPECT_EQ(expected.first, kv::xbOpen);
    EXPECT_EQ(CacheError(cache, path), expected);
    EXPECT_EQ(cache.Size(), 0u);
    kv::TXbTableCache fresh;
    EXPECT_EQ(CacheError(fresh, path), expected);
}

// A file removed after it was kept: the same error as opening a missing file, then as before.
TEST(TablecacheTest, ARemovedFileGivesTheSameErrorAsBefore) {
    xbtest::TempDir dir;
    const std::string path = dir.Path("GONE.DBF");
    MakeTable(path, {"CAAA", "CBBB"}, true);
    kv::TXbTableCache cache;
    auto kept = cache.Open(path);
    fs::remove(path);
    const auto expected = ContextError(path);
    EXPECT_EQ(expected.first, kv::xbOpen);
    EXPECT_EQ(CacheError(cache, path), expected);
    EXPECT_EQ(cache.Size(), 0u);
    // A table still open from before reads on from the version it mapped.
    EXPECT_EQ(Names(*kept), std::vector<std::string>({"CAAA    ", "CBBB    "}));
    // A file that is no table: the context's error too.
    xbtest::WriteBytes(path, std::vector<uint8_t>(10, 'x'));
    EXPECT_EQ(CacheError(cache, path), ContextError(path));
}

// Appending in place changes the size and time: the records appended are seen.
TEST(TablecacheTest, ATableAppendedInPlaceIsMappedAgain) {
    xbtest::TempDir dir;
    const std::string path = dir.Path("GROW.DBF");
    MakeTable(path, {"CAAA"}, false);
    kv::TXbTableCache cache;
    EXPECT_EQ(cache.Open(path)->RecordCount(), 1u);
    {
        auto table = kv::TDbfFile::Open(path, false, false);
        table->AppendRecord({"CBBB"});
        table->Flush();
    }
    EXPECT_EQ(cache.Open(path)->RecordCount(), 2u);
}

// Between reads, and even while a table is open, no descriptor and no lock: other processes
// can lock the files exclusively, and an install's check finds them free.
TEST(TablecacheTest, AKeptTableHoldsNoDescriptorAndNoLock) {
    xbtest::TempDir dir;
    const std::string path = dir.Path("FREE.DBF");
    MakeTable(path, {"CAAA", "CBBB"}, true);
    kv::TXbTableCache cache;
    auto table = cache.Open(path);
    EXPECT_EQ(Query(*table, "NAME = \"CB\""), std::vector<uint32_t>({2}));
    EXPECT_EQ(DescriptorsOn(path), 0);
    EXPECT_EQ(DescriptorsOn(dir.Path("FREE.MDX")), 0);
    EXPECT_TRUE(AnotherProcessCanLockExclusively(path));
    EXPECT_TRUE(AnotherProcessCanLockExclusively(dir.Path("FREE.MDX")));
    table.reset();
    EXPECT_EQ(cache.Size(), 1u);
    EXPECT_TRUE(AnotherProcessCanLockExclusively(path));
}

TEST(TablecacheTest, KeepsNoMoreTablesThanItsLimitTheLeastRecentlyOpenedGoingFirst) {
    xbtest::TempDir dir;
    kv::TXbTableCache cache(2);
    for (const char* name : {"ONE.DBF", "TWO.DBF", "THREE.DBF"}) {
        MakeTable(dir.Path(name), {"CAAA"}, false);
    }
    cache.Open(dir.Path("ONE.DBF"));
    cache.Open(dir.Path("TWO.DBF"));
    cache.Open(dir.Path("ONE.DBF"));    // reused: now the most recent
    cache.Open(dir.Path("THREE.DBF"));  // TWO goes
    EXPECT_EQ(cache.Size(), 2u);
    EXPECT_EQ(cache.Mapped(), 3u);
    cache.Open(dir.Path("ONE.DBF"));
    EXPECT_EQ(cache.Reused(), 2u);
    cache.Open(dir.Path("TWO.DBF"));
    EXPECT_EQ(cache.Mapped(), 4u);
    cache.Clear();
    EXPECT_EQ(cache.Size(), 0u);
}
