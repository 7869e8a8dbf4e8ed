/*
 * Tests of TMdxCreator, which reads a listing of lines "TABLE TAG EXPRESSION" (with "/" comment
 * lines and blank lines), checks its settings and tables in ValidateMdxListingFile, and builds
 * each listed table's production index in CreateMdx. Validation fills the entries that the listing
 * form of CreateMdx builds and then empties. The fixture makes two three-field tables in a
 * temporary folder and records every message box. A Label sink records the texts shown during a
 * build. Other tests cover the settings checked first, the log, aborting through three hooks,
 * errors with and without stopping, and the one-tag overload.
 */
#include "index/Tmdxcreator.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "common/Diskdirectoryutil.h"
#include "common/Exceptions.h"
#include "common/Processmessages.h"
#include "common/Showmsg.h"
#include "xbase/Tdbffile.h"
#include "xbase/Txbcontext.h"

namespace fs = std::filesystem;

namespace {

// Collects what the creator shows.
class Label : public kv::TTextSink {
  public:
    // Each text is kept, and then OnText lets a test act at the moment a label appears, before
    // that entry's build begins.
    void SetText(const std::string& text) override {
        Texts.push_back(text);
        if (OnText) {
            OnText(text);
        }
    }
    std::vector<std::string> Texts;
    std::function<void(const std::string&)> OnText;
};

class MdxCreatorTest : public testing::Test {
  protected:
    void SetUp() override {
        // The process id and the test's name keep runs and tests apart, and remove_all clears what
        // an interrupted earlier run left behind.
        Dir = fs::temp_directory_path() /
              ("kv_mdx_" + std::to_string(::getpid()) + "_" +
               testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(Dir);
        fs::create_directories(Dir / "db");
        Db = (Dir / "db").string() + "/";
        for (const char* name : {"AAA", "BBB"}) {
            auto table = kv::TDbfFile::Create(
                Db + name + ".DBF", {{"NAME", 'C', 20}, {"NUM", 'N', 5}, {"DAY", 'D', 8}});
            table->AppendRecord(
                {"Montr\xE9"
                 "al",
                 "3", "20240131"});
            table->AppendRecord(
                {"Qu\xE9"
                 "bec",
                 "1", "19991231"});
            table->AppendRecord({"Gasp\xE9", "2", "20100615"});
            table->Flush();
        }
        Listing = (Dir / "listmdx.dat").string();
        Creator.SetMdxListingFile(Listing);
        Creator.SetDatabasePath(Db);
        Creator.SetLogFile((Dir / "log.txt").string());
        // This is process-wide: each box's text is stored and answered IDOK without waiting.
        // TearDown puts back the handler it replaces.
        Previous =
            kv::SetMessageBoxHandler([this](const std::string& text, const std::string&, int) {
                Boxes.push_back(text);
                return kv::IDOK;
            });
    }
    void TearDown() override {
        kv::SetMessageBoxHandler(Previous);
        // The hook is global and an abort test's lambda captures that test's locals, so it must
        // not outlive the test.
        kv::SetProcessMessagesHook(nullptr);
        std::error_code ignored;
        // The error_code overloads keep cleanup from throwing in TearDown. Restoring the folder's
        // permissions lets the removal reach its contents.
        fs::permissions(Dir, fs::perms::all, fs::perm_options::add, ignored);
        fs::remove_all(Dir, ignored);
    }
    void WriteListing(const std::string& text) { std::ofstream(Listing, std::ios::binary) << text; }
    // The tags of a table's production index, in their order.
    std::vector<std::string> Tags(const std::string& table) {
        kv::TXbContext context;
        kv::TXbTable* open = context.Open(Db + table + ".DBF");
        std::vector<std::string> names;
        if (open != nullptr && open->Index() != nullptr) {
            for (const auto& tag : open->Index()->Tags()) {
                names.push_back(tag.Name);
            }
        }
        return names;
    }
    // The result is kept in Valid, so callers that only need the message can ignore it.
    std::string Validate() {
        std::string message;
        Valid = Creator.ValidateMdxListingFile(message);
        return message;
    }

    fs::path Dir;
    std::string Db, Listing;
    kv::TMdxCreator Creator;
    Label Sink;
    bool Valid = false;
    std::vector<std::string> Boxes;
    kv::MessageBoxHandler Previous;
};

TEST_F(MdxCreatorTest, GroupsOfEntriesGiveEachTableItsTags) {
    WriteListing(
        "/ tags of the sample tables\r\n"
        "  aaa   byname   upper(name)  anything after is ignored\r\n"
        "AAA BYNUM NUM\n"
        "\t \r\n"
        "BBB BYDAY DTOS(DAY)\r"
        "BBB A_VERY_LONG_TAG_NAME NAME\n");
    // Valid; the cut tag name is remarked on.
    EXPECT_EQ(Validate(), Listing +
                              ", line 6: the tag name A_VERY_LONG_TAG_NAME is cut to A_VERY_LON "
                              "(10 characters).\n");
    EXPECT_TRUE(Valid);
    // The blank line drops out, so the four entries are the four table lines, each with the full
    // table path and an upper-cased tag and expression.
    ASSERT_EQ(Creator.Entries().size(), 4u);
    EXPECT_EQ(Creator.Entries()[0].Table, Db + "AAA.DBF");
    EXPECT_EQ(Creator.Entries()[0].Tag, "BYNAME");
    EXPECT_EQ(Creator.Entries()[0].Expression, "UPPER(NAME)");
    Creator.CreateMdx(&Sink);
    EXPECT_EQ(Tags("AAA"), std::vector<std::string>({"BYNAME", "BYNUM"}));
    EXPECT_EQ(Tags("BBB"), std::vector<std::string>({"BYDAY", "A_VERY_LON"}));
    // One label per entry rather than per table, so AAA and BBB each appear twice before the
    // total.
    EXPECT_EQ(
        Sink.Texts,
        std::vector<std::string>(
            {"Now creating index for " + Db + "AAA.DBF", "Now creating index for " + Db + "AAA.DBF",
             "Now creating index for " + Db + "BBB.DBF", "Now creating index for " + Db + "BBB.DBF",
             "Done. 4 index on 4 were created successfully."}));
    EXPECT_TRUE(Creator.Entries().empty());  // consumed
}

TEST_F(MdxCreatorTest, ALaterGroupOfATableReplacesItsEarlierTags) {
    WriteListing("AAA FIRST NAME\nBBB OTHER NAME\nAAA THIRD NUM\n");
    Creator.SetLanguage(kv::lgFrench);
    Validate();
    Creator.CreateMdx(&Sink);
    EXPECT_EQ(Tags("AAA"), std::vector<std::string>({"THIRD"}));
    EXPECT_EQ(Sink.Texts.back(), "Terminé. 3 index sur 3 ont bien été créés.");
}

TEST_F(MdxCreatorTest, CommentsOnlyValidateAndBuildNothing) {
    WriteListing("/ nothing to build\n\n   \n");
    // Only comments and blank lines is valid but says no table was found. An empty file is
    // invalid.
    EXPECT_EQ(Validate(), "Haven't found any dBase table in " + Db + "\n");
    EXPECT_TRUE(Valid);
    Creator.CreateMdx(&Sink);
    EXPECT_EQ(Sink.Texts,
              std::vector<std::string>({"Done. 0 index on 0 were created successfully."}));
    WriteListing("");
    EXPECT_EQ(Validate(), Listing + " is empty.\n");
    EXPECT_FALSE(Valid);
}

TEST_F(MdxCreatorTest, SettingsAndTheListingAreCheckedFirst) {
    struct Case {
        std::string listing, path;
        kv::TLanguage language;
        std::string message;
    };
    // Order of checks: listing name, database path given, path exists, then the listing file
    // exists. These messages carry no trailing newline. WriteListing writes the fixture's listing,
    // so the ".none" cases name a file that is truly absent.
    const Case cases[] = {
        {"", Db, kv::lgEnglish, "You must specify the MDX listing file name."},
        {Listing, "", kv::lgFrench, "Vous devez spécifier le chemin menant à la base de données."},
        {Listing, "/no/such/folder", kv::lgEnglish, "Invalid database path"},
        {Listing + ".none", Db, kv::lgEnglish, Listing + ".none does not exist"},
        {Listing + ".none", Db, kv::lgFrench, Listing + ".none n'existe pas"},
    };
    for (const Case& c : cases) {
        Creator.SetMdxListingFile(c.listing);
        Creator.SetDatabasePath(c.path);
        Creator.SetLanguage(c.language);
        WriteListing("AAA T NAME\n");
        EXPECT_EQ(Validate(), c.message);
        EXPECT_FALSE(Valid);
    }
    // Surrounding spaces and tabs are trimmed, and one slash is added unless already there. An
    // empty path stays empty.
    const std::pair<const char*, const char*> paths[] = {
        {"", ""}, {"/srv/db", "/srv/db/"}, {"/srv/db/", "/srv/db/"}, {"  /srv/db \t", "/srv/db/"}};
    for (const auto& [given, stored] : paths) {
        Creator.SetDatabasePath(given);
        EXPECT_EQ(Creator.GetDatabasePath(), stored);
    }
}

// A log that cannot be written fails with the system's reason.
TEST_F(MdxCreatorTest, ALogThatCannotBeWrittenSaysWhy) {
    const std::string log = (Dir / "no-such-folder" / "log.txt").string();
    Creator.SetLogFile(log);
    // With log info the empty-listing message goes to the log, forcing a write into the missing
    // folder.
    Creator.SetLogInfo(true);
    WriteListing("");  // an empty listing is logged
    try {
        Validate();
        ADD_FAILURE() << "the log was written into a missing folder";
    } catch (const kv::Exception& e) {
        // The message must end with ": " and the system's text for ENOENT, and must name the log's
        // path.
        const std::string reason = ": " + kv::SystemErrorText(ENOENT);
        EXPECT_NE(e.Message.find(log), std::string::npos) << e.Message;
        EXPECT_TRUE(e.Message.size() > reason.size() &&
                    e.Message.compare(e.Message.size() - reason.size(), reason.size(), reason) == 0)
            << e.Message;
    }
}

TEST_F(MdxCreatorTest, WithoutLogInfoEveryProblemFailsTheValidation) {
    // CCC's two lines yield one report. Each problem is followed by its own closing line, and
    // AAA's sound entry is dropped too.
    WriteListing("AAA T1 NAME\nCCC T2 NAME\nCCC T3 NUM\nBBB T4 NAME\nBBB T5 NUM\n");
    fs::permissions(Db + "BBB.DBF", fs::perms(0444));
    EXPECT_EQ(Validate(), Db +
                              "CCC.DBF is missing.\n"
                              "Cannot create index for missing dBase tables.\n" +
                              Db +
                              "BBB.DBF is read-only\n"
                              "Cannot create index for read-only files.\n");
    EXPECT_FALSE(Valid);
    EXPECT_TRUE(Creator.Entries().empty());
}

TEST_F(MdxCreatorTest, WithLogInfoProblemTablesAreDroppedAndLogged) {
    // With log info, CCC and BBB are left out and only AAA's entry stays. The total of 3 still
    // counts the dropped lines.
    WriteListing("AAA T1 NAME\nCCC T2 NAME\nBBB T3 NAME\n");
    fs::permissions(Db + "BBB.DBF", fs::perms(0444));
    Creator.SetLogInfo(true);
    Validate();
    EXPECT_TRUE(Valid);
    ASSERT_EQ(Creator.Entries().size(), 1u);
    Creator.CreateMdx(&Sink);
    EXPECT_EQ(Tags("AAA"), std::vector<std::string>({"T1"}));
    EXPECT_EQ(Sink.Texts.back(), "Done. 1 index on 3 were created successfully.");
    // The log words differ from the validation's message ("if dBase file is ...") and are written
    // to the file with "\r\n" endings.
    const std::vector<std::string> log = {
        Db + "CCC.DBF is missing", "Cannot create index if dBase file is missing.",
        Db + "BBB.DBF is read-only", "Cannot create index if dBase file is read-only",
        "Done. 1 index on 3 were created successfully."};
    EXPECT_EQ(Creator.GetLogLines(), log);
    std::ifstream in(Dir / "log.txt", std::ios::binary);
    std::string saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(saved.substr(0, (Db + "CCC.DBF is missing\r\n").size()),
              Db + "CCC.DBF is missing\r\n");
}

// Where the user's Cancel reaches the creator while it runs: between two entries (the poll
// before each), or during a build (the label's text is shown just before the entry's build
// starts; the engine's callback runs inside it).
enum class AbortAt { PollBeforeEntry, LabelBeforeBuild, ProgressCallback, ProgressAnswer };

struct AbortCase {
    const char* Name;
    AbortAt Where;
    // Counted from 1 among the three listing entries. The expected text and AAA's tags follow from
    // it.
    int Entry;  // 1-based
    const char* Text;
    std::vector<std::string> TagsOfAaa;
};

class MdxCreatorAbortTest : public MdxCreatorTest, public testing::WithParamInterface<AbortCase> {};

TEST_P(MdxCreatorAbortTest, AbortStopsTheRunWithoutAnExceptionKeepingWhatWasBuilt) {
    const AbortCase& c = GetParam();
    // T1 and T2 build AAA's index and T3 builds BBB's, so BBB never gets an index in any case.
    WriteListing("AAA T1 NAME\nAAA T2 NUM\nBBB T3 NAME\n");
    Validate();
    int entry = 0;
    int polls = 0;
    kv::SetProcessMessagesHook([&] {
        // Two polls an entry: before it, and after its label.
        if (c.Where == AbortAt::PollBeforeEntry && ++polls == 2 * c.Entry - 1) {
            Creator.SetAbort(true);
        }
    });
    Sink.OnText = [&](const std::string& text) {
        // The counter is also read by the progress callback to know which entry is building.
        if (text.rfind("Now creating", 0) == 0 && ++entry == c.Entry &&
            c.Where == AbortAt::LabelBeforeBuild) {
            Creator.SetAbort(true);
        }
    };
    int calls = 0;
    // Setting the flag here stands for Cancel during a build. Returning false is the engine's own
    // way to stop.
    Creator.SetProgress([&](const kv::TXbBuildProgress&) {
        ++calls;
        if (entry == c.Entry && c.Where == AbortAt::ProgressCallback) {
            Creator.SetAbort(true);  // as Cancel does, from the events processed here
        }
        return !(entry == c.Entry && c.Where == AbortAt::ProgressAnswer);
    });
    Creator.CreateMdx(&Sink);
    EXPECT_EQ(Sink.Texts.back(), c.Text);
    EXPECT_TRUE(Creator.GetAbort());
    EXPECT_EQ(Tags("AAA"), c.TagsOfAaa);
    EXPECT_EQ(Tags("BBB"), std::vector<std::string>{});
    EXPECT_EQ(fs::exists(Db + "BBB.MDX"), false);
    // An abort inside AAA's first build leaves no AAA.MDX, and the table is not marked as having a
    // production index.
    if (c.Where != AbortAt::PollBeforeEntry && c.Entry == 1) {
        EXPECT_FALSE(fs::exists(Db + "AAA.MDX"));
        EXPECT_EQ(kv::TDbfFile::Open(Db + "AAA.DBF", true, false)->HasProductionIndex(), false);
    }
    // The callback ran at least once in every case, including those that abort between entries.
    EXPECT_GT(calls, 0);

    // The next build through the library starts afresh: the abort was for the last one only.
    Sink.OnText = nullptr;
    // The hooks are cleared so the second run sees no abort trigger. Its result shows the flag set
    // last time was cleared.
    kv::SetProcessMessagesHook(nullptr);
    Creator.SetProgress(nullptr);
    Validate();
    Creator.CreateMdx(&Sink);
    EXPECT_FALSE(Creator.GetAbort());
    EXPECT_EQ(Sink.Texts.back(), "Done. 3 index on 3 were created successfully.");
    EXPECT_EQ(Tags("AAA"), std::vector<std::string>({"T1", "T2"}));
    EXPECT_EQ(Tags("BBB"), std::vector<std::string>({"T3"}));
}

INSTANTIATE_TEST_SUITE_P(Cases, MdxCreatorAbortTest,
                         testing::Values(AbortCase{"BetweenEntries",
                                                   AbortAt::PollBeforeEntry,
                                                   2,
                                                   "Abort. 1 index on 3 were created correctly.",
                                                   {"T1"}},
                                         AbortCase{"SecondBuildFromTheLabel",
                                                   AbortAt::LabelBeforeBuild,
                                                   2,
                                                   "Abort. 1 index on 3 were created correctly.",
                                                   {"T1"}},
                                         AbortCase{"SecondBuildFromTheCallback",
                                                   AbortAt::ProgressCallback,
                                                   2,
                                                   "Abort. 1 index on 3 were created correctly.",
                                                   {"T1"}},
                                         AbortCase{"FirstBuildFromTheCallback",
                                                   AbortAt::ProgressCallback,
                                                   1,
                                                   "Abort. 0 index on 3 were created correctly.",
                                                   {}},
                                         AbortCase{"FirstBuildByItsAnswer",
                                                   AbortAt::ProgressAnswer,
                                                   1,
                                                   "Abort. 0 index on 3 were created correctly.",
                                                   {}},
                                         AbortCase{"ThirdBuildByItsAnswer",
                                                   AbortAt::ProgressAnswer,
                                                   3,
                                                   "Abort. 2 index on 3 were created correctly.",
                                                   {"T1", "T2"}}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(MdxCreatorTest, AFailingEntryStopsTheRunOrIsReportedAndSkipped) {
    // AAA.DBF becomes a file that is not a table, and BBB's T2 names an unknown field.
    std::ofstream(Db + "AAA.DBF", std::ios::binary) << "not a table at all";
    WriteListing("AAA T1 NAME\nBBB T2 NOSUCHFIELD\nBBB T3 NAME\n");
    Validate();
    try {
        Creator.CreateMdx(&Sink);
        // By default the first failure throws and ends the run, with no box shown.
        FAIL() << "no exception";
    } catch (const kv::Exception& e) {
        // The engine's reason follows on the next line.
        EXPECT_EQ(e.Message.rfind("Error opening table " + Db +
                                      "AAA.DBF\nFile is not a valid data "
                                      "file\n",
                                  0),
                  0u)
            << e.Message;
    }
    // The label's last text names the failing table.
    EXPECT_EQ(Sink.Texts.back(), "Aborted. Error creating index for " + Db + "AAA.DBF");
    EXPECT_TRUE(Boxes.empty());

    // Going on after errors: each failure is shown, the table's later entries are skipped.
    Creator.SetStopOnError(false);
    // The first run consumed the entries, so the listing is validated again.
    Validate();
    Sink.Texts.clear();
    Creator.CreateMdx(&Sink);
    // Two boxes, one per failure. T3 follows T2's failure on BBB and is skipped, so no index of
    // the 3 is built.
    ASSERT_EQ(Boxes.size(), 2u);
    EXPECT_EQ(Boxes[0].rfind("Error opening table " + Db + "AAA.DBF\n", 0), 0u);
    EXPECT_EQ(Boxes[1], "Error creating index for " + Db +
                            "BBB.DBF\nExpression error\nunknown field name NOSUCHFIELD at "
                            "position 1 in \"NOSUCHFIELD\"");
    EXPECT_EQ(Sink.Texts.back(), "Done. 0 index on 3 were created successfully.");
}

TEST_F(MdxCreatorTest, OneTagForOneTable) {
    // The table is named relative to the database path, and the tag is upper-cased.
    Creator.CreateMdx("AAA.DBF", "byname", "UPPER(NAME)");
    EXPECT_EQ(Tags("AAA"), std::vector<std::string>({"BYNAME"}));
    // A bad expression throws. A missing table, a read-only table or a bad database path only
    // shows a box, in the order expected below.
    EXPECT_THROW(Creator.CreateMdx("AAA.DBF", "bad", "NOSUCHFIELD"), kv::Exception);
    Creator.CreateMdx("CCC.DBF", "t", "NAME");
    fs::permissions(Db + "BBB.DBF", fs::perms(0444));
    Creator.CreateMdx("BBB.DBF", "t", "NAME");
    Creator.SetDatabasePath("/no/such/folder");
    Creator.CreateMdx("AAA.DBF", "t", "NAME");
    EXPECT_EQ(Boxes,
              std::vector<std::string>({"The dBase table does not exist in the database path",
                                        "The dBase table is read-only\nCannot create index.",
                                        "You must specify a valid database path."}));
}

}  // namespace
