// The engine interface as the index builder and the extract reader use it: settings, error codes
// and texts, exclusive opening seen by other processes, index creation, walking by tag, fields,
// and queries with a sort.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <set>

#include "XbTestSupport.h"
#include "common/Convert.h"
#include "common/Showmsg.h"
#include "xbase/Tmdxfile.h"
#include "xbase/Txbcontext.h"
#include "xbase/Txbfield.h"
#include "xbase/Txbrelation.h"
#include "xbase/Xberror.h"

using kv::TXbContext;
using kv::TXbTable;
using xbtest::Number;
using xbtest::Pad;
using xbtest::SampleRow;

namespace {

// Whether another process can take a shared lock on the file right now, of either kind: a BSD
// lock, or a POSIX record lock.
bool OtherProcessCanLock(const std::string& path, bool recordLock = false) {
    // The probe runs in a child so the answer is what another process sees; POSIX record locks
    // held by one process never conflict with each other, so the test process could not check them
    // on its own tables.
    const pid_t pid = fork();
    if (pid == 0) {
        const int fd = ::open(path.c_str(), O_RDONLY);
        // Zero-initialised, the lock starts at offset 0 with length 0, which covers the whole file
        // however long it grows.
        struct flock record {};
        record.l_type = F_RDLCK;
        record.l_whence = SEEK_SET;
        // F_SETLK and LOCK_NB fail at once instead of waiting, so a busy file gives a quick "no".
        // A file that cannot even be opened also counts as not lockable.
        const bool locked = fd >= 0 && (recordLock ? ::fcntl(fd, F_SETLK, &record) == 0
                                                   : ::flock(fd, LOCK_SH | LOCK_NB) == 0);
        // _exit skips atexit handlers and stdio flushing, so the forked copy of the test runner
        // does not write its buffered output or run teardown a second time.
        _exit(locked ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A child that dies from a signal, or exits with any code other than 0, is read as "could not
    // lock".
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Message boxes are recorded instead of shown.
class BoxRecorder {
  public:
    // The previous handler is kept so the destructor can put it back. The recorder must therefore
    // be declared before the contexts whose boxes it records.
    BoxRecorder() {
        previous_ = kv::SetMessageBoxHandler(
            [this](const std::string& text, const std::string& caption, int) {
                Texts.push_back(text);
                Captions.push_back(caption);
                return kv::IDOK;
            });
    }
    ~BoxRecorder() { kv::SetMessageBoxHandler(previous_); }
    std::vector<std::string> Texts, Captions;

  private:
    kv::MessageBoxHandler previous_;
};

// The index builder's settings.
}  // namespace

// A text must differ from the fallback text for an unknown code, and from every other listed
// code's text. The set drops duplicates, so its size equals the 15 codes only when all the texts
// are distinct.
TEST(XbcontextTest, EveryErrorCodeHasItsOwnText) {
    const int codes[] = {kv::xbCreate,     kv::xbOpen,      kv::xbBusy,     kv::xbRead,
                         kv::xbWrite,      kv::xbReadOnly,  kv::xbData,     kv::xbFieldName,
                         kv::xbIndex,      kv::xbTagName,   kv::xbTagInfo,  kv::xbFileExists,
                         kv::xbExpression, kv::xbParameter, kv::xbCancelled};
    std::set<std::string> texts;
    for (int code : codes) {
        const std::string text = kv::XbErrorText(code);
        EXPECT_NE(text, kv::XbErrorText(-12345)) << code;
        texts.insert(text);
    }
    EXPECT_EQ(texts.size(), std::size(codes));
    EXPECT_EQ(kv::XbErrorText(-12345), "Unknown error code");
    EXPECT_EQ(kv::XbErrorText(0), "No error");
}

// By default a context shows a failure in a box; ErrorDisplay = false keeps the code and message
// but shows nothing.
TEST(XbcontextTest, FailedOpenLeavesCodeAndTextAndShowsTheBoxOnlyWhenAsked) {
    xbtest::TempDir dir;
    BoxRecorder boxes;
    TXbContext shown;
    EXPECT_EQ(shown.Open(dir.Path("MISSING.DBF")), nullptr);
    EXPECT_EQ(shown.ErrorCode(), kv::xbOpen);
    // rfind with position 0 is a prefix test: the message must start with "Opening file", a
    // newline and the path, and may go on after that.
    EXPECT_EQ(shown.ErrorMessage().rfind("Opening file\n" + dir.Path("MISSING.DBF"), 0), 0u)
        << shown.ErrorMessage();
    ASSERT_EQ(boxes.Captions.size(), 1u);
    EXPECT_EQ(boxes.Captions[0], "CODEBASE ERROR");
    EXPECT_EQ(boxes.Texts[0], shown.ErrorMessage());

    TXbContext quiet;
    quiet.ErrorDisplay = false;
    EXPECT_EQ(quiet.Open(dir.Path("MISSING.DBF")), nullptr);
    EXPECT_EQ(quiet.ErrorCode(), kv::xbOpen);
    // The quiet context adds no box, so the count stays at the single box from the first open.
    EXPECT_EQ(boxes.Captions.size(), 1u);
}

TEST(XbcontextTest, ExclusiveOpenMakesOtherProcessesSeeTheTableBusy) {
    xbtest::TempDir dir;
    const std::string path = dir.Path("BUSY.DBF");
    xbtest::WriteSampleTable(path, xbtest::SampleRows(5, 1));
    // This is the baseline before any open: with the table closed, another process can lock it.
    EXPECT_TRUE(OtherProcessCanLock(path));
    {
        TXbContext owner;
        // UseForBuilding makes the next open exclusive. Both lock kinds are refused to other
        // processes, and even a second context in this process gets xbBusy.
        owner.UseForBuilding();
        ASSERT_NE(owner.Open(path), nullptr);
        EXPECT_FALSE(OtherProcessCanLock(path));
        EXPECT_FALSE(OtherProcessCanLock(path, true));
        TXbContext other;
        other.ErrorDisplay = false;
        EXPECT_EQ(other.Open(path), nullptr);
        EXPECT_EQ(other.ErrorCode(), kv::xbBusy);
        owner.CloseAll();
        EXPECT_TRUE(OtherProcessCanLock(path));
        // After CloseAll the other context opens, and its error code is back to 0, so a successful
        // open clears the earlier xbBusy.
        EXPECT_NE(other.Open(path), nullptr);
        EXPECT_EQ(other.ErrorCode(), 0);
    }
    // A shared open lets other readers in but keeps an exclusive opener out.
    TXbContext reader;
    // ReadOnly opens the table shared: other processes still take shared locks, but an exclusive
    // builder open is refused with xbBusy.
    reader.ReadOnly = true;
    ASSERT_NE(reader.Open(path), nullptr);
    EXPECT_TRUE(OtherProcessCanLock(path));
    EXPECT_TRUE(OtherProcessCanLock(path, true));
    TXbContext builder;
    builder.UseForBuilding();
    EXPECT_EQ(builder.Open(path), nullptr);
    EXPECT_EQ(builder.ErrorCode(), kv::xbBusy);
}

TEST(XbcontextTest, CreatesTheProductionIndexLikeTheIndexBuilder) {
    xbtest::TempDir dir;
    const std::string path = dir.Path("FMSTATIO.DBF");
    const auto rows = xbtest::SampleRows(200, 2);
    xbtest::WriteSampleTable(path, rows);
    // An old index under another case is replaced, not left beside the new one.
    std::filesystem::copy_file(path, dir.Path("fmstatio.mdx"));

    kv::TXbTagInfo tags;
    // Tag names are trimmed and upper-cased, and cut to 10 characters: "  name " becomes NAME and
    // "cityandname" becomes CITYANDNAM.
    tags.Add("  name ", "NAME");
    tags.Add("cityandname", "UPPER(CITY)+NAME");
    EXPECT_EQ(tags.Tags()[0].Name, "NAME");
    EXPECT_EQ(tags.Tags()[1].Name, "CITYANDNAM");
    {
        TXbContext c;
        c.UseForBuilding();
        TXbTable* table = c.Open(path);
        ASSERT_NE(table, nullptr) << c.ErrorMessage();
        EXPECT_EQ(c.CreateIndex(table, tags), 0) << c.ErrorMessage();
        // The lookup by tag name ignores case.
        EXPECT_NE(table->Tag("cityandnam"), nullptr);
        c.CloseAll();
    }
    EXPECT_TRUE(std::filesystem::exists(dir.Path("FMSTATIO.MDX")));
    EXPECT_FALSE(std::filesystem::exists(dir.Path("fmstatio.mdx")));
    // The independent TDbf reader must see both tags, in the order they were added.
    const xbtest::TdbfWalk tdbf = xbtest::TdbfWalkTags(path, {"NAME"});
    EXPECT_EQ(tdbf.TagNames, (std::vector<std::string>{"NAME", "CITYANDNAM"}));

    // With safety on an existing index is kept; with it off a new tag set replaces it.
    tags.Free();
    tags.Add("Power", "POWER");
    TXbContext c;
    c.UseForBuilding();
    // With Safety on, CreateIndex refuses with xbFileExists because an index already exists. With
    // Safety off, the new set replaces the old one, so only the tag POWER (upper-cased from
    // "Power") is left.
    c.Safety = true;
    TXbTable* table = c.Open(path);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(c.CreateIndex(table, tags), kv::xbFileExists);
    c.Safety = false;
    EXPECT_EQ(c.CreateIndex(table, tags), 0);
    ASSERT_NE(table->Index(), nullptr);
    ASSERT_EQ(table->Index()->Tags().size(), 1u);
    EXPECT_EQ(table->Index()->Tags()[0].Name, "POWER");

    // Faults come back as codes with the engine's text.
    tags.Free();
    // An empty tag list is refused with xbTagInfo before any expression is parsed.
    EXPECT_EQ(c.CreateIndex(table, tags), kv::xbTagInfo);
    tags.Add("BAD", "NAME +");
    EXPECT_EQ(c.CreateIndex(table, tags), kv::xbExpression);
    // "NAME +" has 6 characters. Positions count from 1, so an error at the end of the text is
    // reported one past the last character, at 7.
    EXPECT_NE(c.ErrorMessage().find("at position 7"), std::string::npos) << c.ErrorMessage();
}

// An index write that fails in the build folder (a device that takes nothing more: a file size
// limit in a child process stands in for it) keeps the old index, bytes and all, and leaves no
// other file there for an install to pick up.
TEST(XbcontextTest, FailedIndexWriteKeepsTheOldIndexAndLeavesNoFile) {
    xbtest::TempDir dir;
    const std::string path = dir.Path("FMSTATIO.DBF");
    xbtest::WriteSampleTable(path, xbtest::SampleRows(3000, 5));
    // A single narrow numeric tag keeps the old index files small, well under the limit set below.
    kv::TXbTagInfo small;
    small.Add("CHANNEL", "CHANNEL");
    {
        TXbContext c;
        c.UseForBuilding();
        TXbTable* table = c.Open(path);
        ASSERT_NE(table, nullptr) << c.ErrorMessage();
        ASSERT_EQ(c.CreateIndex(table, small), 0) << c.ErrorMessage();
        // The .NDX is first built on CHANNEL so its old bytes are small. The child rebuilds it
        // under the same name with a wide key.
        ASSERT_EQ(c.CreateNdx(table, dir.Path("CITY.NDX"), "CHANNEL"), 0) << c.ErrorMessage();
    }
    const std::vector<uint8_t> oldMdx = xbtest::ReadBytes(dir.Path("FMSTATIO.MDX"));
    const std::vector<uint8_t> oldNdx = xbtest::ReadBytes(dir.Path("CITY.NDX"));
    const std::vector<uint8_t> table = xbtest::ReadBytes(path);
    // The new indexes are larger than the limit; the old ones and the table are not.
    const rlim_t limit = std::max({oldMdx.size(), oldNdx.size(), table.size()}) + 512;

    for (const bool mdx : {true, false}) {
        SCOPED_TRACE(mdx ? ".MDX" : ".NDX");
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // With SIGXFSZ ignored, a write past the size limit fails with an error instead of
            // killing the child, so the engine's handling of that error is what gets tested.
            std::signal(SIGXFSZ, SIG_IGN);
            // The soft and hard limits are both set, so the child cannot raise its own limit
            // again.
            const rlimit max{limit, limit};
            ::setrlimit(RLIMIT_FSIZE, &max);
            TXbContext c;
            c.UseForBuilding();
            TXbTable* opened = c.Open(path);
            kv::TXbTagInfo large;
            large.Add("CITYNAME", "CITY+NAME+DTOS(OPENED)+STR(POWER,9,2)");
            large.Add("NAMECITY", "NAME+CITY+DTOS(OPENED)");
            // If the table does not open, the child reports 1, which the parent also sees as a
            // failure.
            const int code = opened == nullptr ? 1
                             : mdx             ? c.CreateIndex(opened, large)
                                               : c.CreateNdx(opened, dir.Path("CITY.NDX"),
                                                             "CITY+NAME+DTOS(OPENED)+STR(POWER,9,2)");
            // _Exit skips destructors, so nothing runs after the failed build; the files left are
            // exactly what the failed build left. xbWrite maps to 0, success to 2, and any other
            // code to 3.
            std::_Exit(code == kv::xbWrite ? 0 : code == 0 ? 2 : 3);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "2: the build passed the limit, 3: another error";
        EXPECT_EQ(xbtest::ReadBytes(dir.Path("FMSTATIO.MDX")), oldMdx);
        EXPECT_EQ(xbtest::ReadBytes(dir.Path("CITY.NDX")), oldNdx);
        EXPECT_EQ(xbtest::ReadBytes(path), table);
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir.Dir())) {
            names.insert(entry.path().filename().string());
        }
        // Exactly the three original files must remain, so no partial or temporary index is left
        // beside them.
        EXPECT_EQ(names, (std::set<std::string>{"FMSTATIO.DBF", "FMSTATIO.MDX", "CITY.NDX"}));
    }
}

TEST(XbcontextTest, ReadOnlyContextWalksATagAndReadsFields) {
    xbtest::TempDir dir;
    const std::string path = dir.Path("CTRYDESC.DBF");
    {
        auto table = kv::TDbfFile::Create(path, {{"COUNTRY_CO", 'C', 3}, {"DESCRIPTIO", 'C', 12}});
        table->AppendRecord({"USA", "\xC9tats-Unis"});
        table->AppendRecord({"CAN", "Canada"});
        table->AppendRecord({"CAN", "Canada"});
        table->AppendRecord({"USA", "United State"});
        table->Flush();
        // The table object is destroyed at the closing brace, so its file is closed before the
        // context opens it.
        kv::TMdxFile::Create(*table, {{"COUNTRY", "COUNTRY_CO", "", false, false}},
                             kv::TMdxFile::PathFor(path));
    }
    TXbContext c;
    c.ReadOnly = true;
    c.ErrorDisplay = false;
    TXbTable* table = c.Open(path);
    ASSERT_NE(table, nullptr) << c.ErrorMessage();
    EXPECT_EQ(table->Tag("NOSUCH"), nullptr);
    // The tag is named in another case than it was created with, so the lookup ignores case.
    table->SelectTag(table->Tag("Country"));
    std::vector<std::string> seen;
    // Top and Skip return false once past the last key. Records come in tag order, and the
    // duplicate keys come in record-number order: CAN is records 2 and 3, then USA is records 1
    // and 4.
    for (bool ok = table->Top(); ok; ok = table->Skip(1)) {
        // Field names are found whatever their case.
        seen.push_back(kv::TXbField(*table, "COUNTRY_CO").Str() + "/" +
                       kv::TXbField(*table, "descriptio").Str());
    }
    EXPECT_TRUE(table->Eof());
    // The stored one-byte accented character comes back as two bytes. The padding stays at the two
    // blanks that follow the field's 10 stored bytes in its 12.
    EXPECT_EQ(seen, (std::vector<std::string>{"CAN/Canada      ", "CAN/Canada      ",
                                              "USA/\xC3\x89tats-Unis  ", "USA/United State"}));
    EXPECT_THROW(kv::TXbField(*table, "NOSUCH"), kv::EXbaseError);
    // Seek lands on the first of the duplicate USA keys in tag order, which is record 1.
    ASSERT_TRUE(table->Seek("USA"));
    EXPECT_EQ(table->RecNo(), 1u);

    // Opening a read-only table does not let it be indexed.
    kv::TXbTagInfo tags;
    tags.Add("X", "COUNTRY_CO");
    c.Safety = false;
    // A context opened read-only refuses to index with xbReadOnly, even with Safety off.
    EXPECT_EQ(c.CreateIndex(table, tags), kv::xbReadOnly);

    // A table that says it has a production index which is missing does not open.
    c.CloseAll();
    std::filesystem::remove(kv::TMdxFile::PathFor(path));
    // The table still says it has a production index, so with the .MDX gone the open fails with
    // xbOpen. With AutoOpen off, the index is not looked for and the open succeeds.
    EXPECT_EQ(c.Open(path), nullptr);
    EXPECT_EQ(c.ErrorCode(), kv::xbOpen);
    c.AutoOpen = false;
    EXPECT_NE(c.Open(path), nullptr);
}

TEST(XbcontextTest, QuerySelectsRecordsInTheOrderOfTheSort) {
    xbtest::TempDir dir;
    const std::string path = dir.Path("FMSTATIO.DBF");
    const auto rows = xbtest::SampleRows(400, 3);
    xbtest::WriteSampleTable(path, rows);
    TXbContext c;
    c.ReadOnly = true;
    TXbTable* table = c.Open(path);
    ASSERT_NE(table, nullptr);

    // Each case gives a query, a sort expression, a brute-force filter over the rows, and the key
    // the sort compares.
    const struct {
        const char* Query;
        const char* Sort;
        bool (*Keep)(const SampleRow&);
        std::string (*Key)(const SampleRow&);
    } cases[] = {
        // The city-prefix range of the extract reader, closed by the broken bar (U+00A6).
        {" UPPER(CITY) >= \"MONT\" .AND.  UPPER(CITY) < \"MONT\u00A6\"", "NAME",
         [](const SampleRow& r) { return r.City.rfind("MONT", 0) == 0; },
         [](const SampleRow& r) { return Pad(r.Name, 12); }},
        {"CHANNEL < 12", "", [](const SampleRow& r) { return kv::StrToInt(r.Channel) < 12; },
         [](const SampleRow&) { return std::string(); }},
        {"", "CITY", [](const SampleRow&) { return true; },
         [](const SampleRow& r) { return Pad(r.City, 20); }},
        {"UPPER(CITY) = \"LAVAL\" .AND. .NOT. DELETED()", "DTOS(OPENED)",
         [](const SampleRow& r) { return r.City == "Laval" && !r.Deleted; },
         [](const SampleRow& r) { return r.Opened.empty() ? std::string(8, ' ') : r.Opened; }},
    };
    // Row i is record i + 1. stable_sort keeps record order among equal keys, so the relation must
    // break sort ties by record number. An empty sort key makes all rows equal, which leaves plain
    // record order. Deleted rows are included unless the query tests DELETED().
    for (const auto& q : cases) {
        std::vector<uint32_t> expected;
        for (uint32_t i = 0; i < rows.size(); ++i) {
            if (q.Keep(rows[i])) {
                expected.push_back(i + 1);
            }
        }
        std::stable_sort(expected.begin(), expected.end(), [&](uint32_t a, uint32_t b) {
            return q.Key(rows[a - 1]) < q.Key(rows[b - 1]);
        });
        kv::TXbRelation relation(*table);
        ASSERT_TRUE(relation.QuerySet(q.Query)) << relation.Error();
        ASSERT_TRUE(relation.SortSet(q.Sort)) << relation.Error();
        std::vector<uint32_t> got;
        for (bool ok = relation.Top(); ok; ok = relation.Skip(1)) {
            got.push_back(table->RecNo());
        }
        EXPECT_TRUE(relation.Eof());
        // A case that selects nothing could pass without proving anything, so each case must
        // select at least one record.
        EXPECT_FALSE(expected.empty()) << q.Query;
        EXPECT_EQ(got, expected) << q.Query;
    }

    kv::TXbRelation relation(*table);
    // NAME is a character value, so it is refused as a query. An incomplete query is refused with
    // a position, and a sort on an unknown field is refused.
    EXPECT_FALSE(relation.QuerySet("NAME"));
    EXPECT_NE(relation.Error().find("not a logical expression"), std::string::npos);
    EXPECT_FALSE(relation.QuerySet("NAME = "));
    EXPECT_NE(relation.Error().find("at position"), std::string::npos);
    EXPECT_FALSE(relation.SortSet("NOSUCH"));
}

// The index path takes the table's extension case: "Dbf" gives "Mdx", and a name without an
// extension gets ".MDX" in upper case.
TEST(XbcontextTest, ProductionIndexNameFollowsTheTableAndIsFoundWhateverItsCase) {
    const struct {
        const char* Table;
        const char* Index;
    } names[] = {
        {"/db/FMSTATIO.DBF", "/db/FMSTATIO.MDX"},
        {"/db/fmstatio.dbf", "/db/fmstatio.mdx"},
        {"/db/Fmstatio.Dbf", "/db/Fmstatio.Mdx"},
        {"/db/NOEXT", "/db/NOEXT.MDX"},
    };
    for (const auto& n : names) {
        EXPECT_EQ(kv::TMdxFile::PathFor(n.Table), n.Index);
    }
    xbtest::TempDir dir;
    EXPECT_EQ(kv::TMdxFile::Find(dir.Path("AMSTATIO.DBF")), "");
    // A directory whose name only begins with the index name is passed over. The real file is
    // found though its case matches neither the table's nor any single case.
    std::filesystem::create_directory(dir.Path("amstatio.mdx.d"));
    { std::ofstream(dir.Path("AmStatio.mdX")) << "x"; }
    EXPECT_EQ(kv::TMdxFile::Find(dir.Path("AMSTATIO.DBF")), dir.Path("AmStatio.mdX"));
}

TEST(XbcontextTest, SlaveRelationPairsEachMasterWithItsMatchingRecords) {
    xbtest::TempDir dir;
    const std::string masterPath = dir.Path("APATSTAT.DBF");
    const std::string slavePath = dir.Path("APATDESC.DBF");
    {
        // Master keys by record are 1, 2, 2, 5, 3. Slave keys by record are 2, 1, 2, 4, and the
        // slave's tag orders them by key.
        auto master =
            kv::TDbfFile::Create(masterPath, {{"CALLS_BANR", 'C', 14}, {"PATT_KEY", 'N', 6}});
        master->AppendRecord({"CBFT        FM", "1"});
        master->AppendRecord({"CKAC        AM", "2"});
        master->AppendRecord({"CJAD        AM", "2"});
        master->AppendRecord({"CHOM        FM", "5"});
        master->AppendRecord({"XXXX        FM", "3"});
        master->Flush();
        auto slave = kv::TDbfFile::Create(slavePath, {{"PATT_KEY", 'N', 6}, {"HOR_VER", 'C', 1}});
        slave->AppendRecord({"2", "H"});
        slave->AppendRecord({"1", "V"});
        slave->AppendRecord({"2", "V"});
        slave->AppendRecord({"4", "H"});
        slave->Flush();
        kv::TMdxFile::Create(*slave, {{"PATTERNKEY", "PATT_KEY", "", false, false}},
                             kv::TMdxFile::PathFor(slavePath));
    }
    TXbContext c;
    c.ReadOnly = true;
    TXbTable* master = c.Open(masterPath);
    TXbTable* slave = c.Open(slavePath);
    ASSERT_NE(master, nullptr);
    ASSERT_NE(slave, nullptr);

    const struct {
        kv::TXbRelationType Type;
        std::vector<std::pair<uint32_t, uint32_t>> Pairs;
    } cases[] = {
        {kv::TXbRelationType::Scan, {{1, 2}, {2, 1}, {2, 3}, {3, 1}, {3, 3}}},
        {kv::TXbRelationType::Exact, {{1, 2}, {2, 1}, {3, 1}}},
        // The first key not less: 3 finds 4, 5 finds nothing.
        {kv::TXbRelationType::Approximate, {{1, 2}, {2, 1}, {3, 1}, {5, 4}}},
    };
    for (const auto& k : cases) {
        kv::TXbRelation relation(*master);
        // The master expression is evaluated on each master record and looked up in the slave's
        // tag, which is named here in mixed case.
        ASSERT_TRUE(relation.CreateSlave(*slave, "PATT_KEY", "PatternKey", k.Type))
            << relation.Error();
        // "XXXX" is not below "X", so master 5 is filtered out before its slave is looked up.
        ASSERT_TRUE(relation.QuerySet(" UPPER(CALLS_BANR) < \"X\""));
        std::vector<std::pair<uint32_t, uint32_t>> pairs;
        for (bool ok = relation.Top(); ok; ok = relation.Skip(1)) {
            pairs.emplace_back(master->RecNo(), slave->RecNo());
            EXPECT_EQ(relation.SlaveRecNo(), slave->RecNo());
        }
        if (k.Type == kv::TXbRelationType::Approximate) {
            // The query keeps master 5 out; without it the pair (5, 4) appears.
            EXPECT_EQ(pairs, (std::vector<std::pair<uint32_t, uint32_t>>{{1, 2}, {2, 1}, {3, 1}}));
            // An empty query removes the filter, so master 5 (key 3) reaches the approximate
            // search and finds slave 4 (key 4).
            ASSERT_TRUE(relation.QuerySet(""));
            pairs.clear();
            for (bool ok = relation.Top(); ok; ok = relation.Skip(1)) {
                pairs.emplace_back(master->RecNo(), slave->RecNo());
            }
        }
        EXPECT_EQ(pairs, k.Pairs);
    }
    kv::TXbRelation relation(*master);
    EXPECT_FALSE(relation.CreateSlave(*slave, "PATT_KEY", "NOSUCH"));
    // A character master expression against the tag's numeric PATT_KEY keys is refused.
    EXPECT_FALSE(relation.CreateSlave(*slave, "CALLS_BANR", "PATTERNKEY"));
}
