#include "app/Tinstalljournal.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "app/Tmanifest.h"
#include "common/Numbers.h"
#include "support/ActionFixture.h"

namespace {

using namespace kvtest;
using kv::TInstallJournal;
using kv::TJournalEntry;

class InstallJournalTest : public ActionTest {
  protected:
    std::string Db() const { return Database.string() + "/"; }
    // The identity the journal records for a file holding `content`.
    kv::TFileIdentity Identity(const std::string& content) {
        const fs::path scratch = Root / "identity";
        WriteFile(scratch, content);
        kv::TFileIdentity identity;
        identity.Sha256 = kv::FileSha256(scratch.string(), &identity.Size);
        return identity;
    }
    TInstallJournal Fresh() {
        fs::remove_all(Database);
        fs::create_directories(Database / ".velmora" / "new");
        fs::create_directories(Database / ".velmora" / "old");
        return TInstallJournal(Db());
    }
};

TEST_F(InstallJournalTest, ReadsBackWhatItWroteAndOnlyAWholeCommitRecord) {
    TInstallJournal journal = Fresh();
    journal.Entries = {{TJournalEntry::Replace, "FMSTATIO.DBF", Identity("new"), Identity("old")},
                       {TJournalEntry::Add, "Québec DATA.DBF", Identity("new"), {}},
                       {TJournalEntry::Remove, "FMSTATI1.NDX", {}, Identity("index")}};
    journal.Write();
    TInstallJournal read(Db());
    ASSERT_TRUE(read.Load());
    ASSERT_EQ(read.Entries.size(), 3u);
    EXPECT_EQ(read.Entries[1].Kind, TJournalEntry::Add);
    EXPECT_EQ(read.Entries[1].Name, "Québec DATA.DBF");
    EXPECT_EQ(read.Entries[0].Old, Identity("old"));
    EXPECT_EQ(read.Entries[2].Old, Identity("index"));
    EXPECT_FALSE(read.Committed);
    const std::string path = journal.Area().JournalPath();
    // A record cut short by a crash does not count; a whole one does.
    WriteFile(path, ReadFile(path) + "comm");
    ASSERT_TRUE(read.Load());
    EXPECT_FALSE(read.Committed);
    WriteFile(path, ReadFile(path).substr(0, ReadFile(path).size() - 4) + "commit\r\n");
    ASSERT_TRUE(read.Load());
    EXPECT_TRUE(read.Committed);
    // Anything else is refused, never guessed at.
    const std::string sha = Identity("new").Sha256;
    const std::string header = "velmora install journal 2\n";
    for (const std::string& bad : std::vector<std::string>{
             header + "move A\n", header + "add 3 " + sha + " ../escape\n",
             header + "add 3 " + sha + "\n", header + "add 3 NOSHA A\n",
             header + "remove -3 " + sha + " A\n", header + "add FMSTATIO.DBF\n",
             "some other file\n",
             // the version before recorded no identities: nothing of it can be proven
             "velmora install journal 1\nadd A\n"}) {
        WriteFile(path, bad);
        EXPECT_THROW(read.Load(), kv::EJournalUnproven) << bad;
    }
    fs::remove(path);
    EXPECT_FALSE(read.Load());
}

// Every state a dead run can leave an entry in, rolled back or, after the commit record,
// completed: the folder is the old one or the new one, and no working file is left.
TEST_F(InstallJournalTest, EveryStateOfEveryStepSettlesWhole) {
    struct Case {
        const char* what;
        TJournalEntry::TKind kind;
        const char* inFolder;  // content of the database folder's file, "" when absent
        const char* staged;    // content of new/NAME, "" when absent
        const char* kept;      // content of old/NAME, "" when absent
        bool linked;           // old/NAME is a second name of the folder's file
        const char* rolledBack;
        const char* completed;
    };
    const Case cases[] = {
        {"replace, not begun", TJournalEntry::Replace, "old", "new", "", false, "old", nullptr},
        {"replace, old kept", TJournalEntry::Replace, "old", "new", "old", true, "old", nullptr},
        {"replace, done", TJournalEntry::Replace, "new", "", "old", false, "old", "new"},
        {"add, not begun", TJournalEntry::Add, "", "new", "", false, "", nullptr},
        {"add, done", TJournalEntry::Add, "new", "", "", false, "", "new"},
        {"remove, not begun", TJournalEntry::Remove, "index", "", "", false, "index", nullptr},
        {"remove, done", TJournalEntry::Remove, "", "", "index", false, "index", ""},
    };
    for (const Case& c : cases) {
        for (const bool commit : {false, true}) {
            if (commit && c.completed == nullptr) {
                continue;  // a commit record follows only a done step
            }
            TInstallJournal journal = Fresh();
            const bool removes = c.kind == TJournalEntry::Remove;
            journal.Entries = {
                {c.kind, "FILE.DBF", Identity("new"), Identity(removes ? "index" : "old")}};
            journal.Write();
            const std::string file = Db() + "FILE.DBF";
            if (*c.inFolder != '\0') {
                WriteFile(file, c.inFolder);
            }
            if (*c.staged != '\0') {
                WriteFile(journal.Area().NewDir() + "FILE.DBF", c.staged);
            }
            if (c.linked) {
                ASSERT_EQ(::link(file.c_str(), (journal.Area().OldDir() + "FILE.DBF").c_str()), 0);
            } else if (*c.kept != '\0') {
                WriteFile(journal.Area().OldDir() + "FILE.DBF", c.kept);
            }
            if (commit) {
                WriteFile(journal.Area().JournalPath(),
                          ReadFile(journal.Area().JournalPath()) + "commit\n");
            }
            TInstallJournal recovered(Db());
            ASSERT_TRUE(recovered.Load());
            EXPECT_TRUE(recovered.Committed ? recovered.Finish() : recovered.RollBack()) << c.what;
            const std::string expected = commit ? c.completed : c.rolledBack;
            EXPECT_EQ(fs::exists(file) ? ReadFile(file) : "", expected) << c.what << commit;
            EXPECT_EQ(WorkingFilesLeft(Database), std::vector<std::string>()) << c.what << commit;
        }
    }
}

// Every entry under a folder, working folders included: content, link target or "folder", with
// the permission bits.
std::map<std::string, std::string> Tree(const fs::path& folder) {
    std::map<std::string, std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        struct stat info {};
        ::lstat(entry.path().c_str(), &info);
        const std::string what = entry.is_symlink()     ? "link " + fs::read_symlink(entry).string()
                                 : entry.is_directory() ? "folder"
                                 : entry.is_regular_file() ? ReadFile(entry.path())
                                                           : "other";
        entries[fs::relative(entry.path(), folder).string()] =
            what + "|" + std::to_string(info.st_mode & 07777);
    }
    return entries;
}

// A journal whose files are no longer those it recorded, or whose files or folders others could
// have put there: the roll-back refuses before it touches anything.
TEST_F(InstallJournalTest, ARollBackTouchesNothingWhenAFileIsNotTheRecordedOne) {
    struct Case {
        const char* what;
        TJournalEntry::TKind kind;
        const char* inFolder;  // content of the database folder's file, "" when absent
        const char* kept;      // content of old/NAME, "" when absent
        std::function<void(const TInstallJournal&)> arrange;
    };
    const Case cases[] = {
        {"an added file changed since", TJournalEntry::Add, "someone's file", "", nullptr},
        {"a kept copy changed since", TJournalEntry::Replace, "new", "tampered", nullptr},
        {"a replacing file changed since", TJournalEntry::Replace, "someone's file", "old",
         nullptr},
        {"a kept copy of a removed index changed since", TJournalEntry::Remove, "", "tampered",
         nullptr},
        {"another file where an index was removed", TJournalEntry::Remove, "someone's index",
         "index", nullptr},
        {"a kept copy that is a link to the right content", TJournalEntry::Replace, "new", "",
         [&](const TInstallJournal& j) {
             WriteFile(Root / "elsewhere", "old");
             fs::create_symlink(Root / "elsewhere", j.Area().OldDir() + "FILE.DBF");
         }},
        {"a folder of kept copies others may write", TJournalEntry::Replace, "new", "old",
         [](const TInstallJournal& j) { fs::permissions(j.Area().OldDir(), fs::perms(0777)); }},
        {"a working folder others may write", TJournalEntry::Add, "new", "",
         [](const TInstallJournal& j) { fs::permissions(j.Area().Dir(), fs::perms(0775)); }},
    };
    for (const Case& c : cases) {
        TInstallJournal journal = Fresh();
        const bool removes = c.kind == TJournalEntry::Remove;
        journal.Entries = {
            {c.kind, "FILE.DBF", Identity("new"), Identity(removes ? "index" : "old")}};
        journal.Write();
        if (*c.inFolder != '\0') {
            WriteFile(Db() + "FILE.DBF", c.inFolder);
        }
        if (*c.kept != '\0') {
            WriteFile(journal.Area().OldDir() + "FILE.DBF", c.kept);
        }
        if (c.arrange) {
            c.arrange(journal);
        }
        const auto before = Tree(Database);
        TInstallJournal recovered(Db());
        ASSERT_TRUE(recovered.Load()) << c.what;
        EXPECT_THROW(recovered.Prove(), kv::EJournalUnproven) << c.what;
        EXPECT_THROW(recovered.RollBack(), kv::EJournalUnproven) << c.what;
        EXPECT_EQ(Tree(Database), before) << c.what;
    }
    // A journal others may write is not read at all.
    TInstallJournal journal = Fresh();
    journal.Entries = {{TJournalEntry::Add, "FILE.DBF", Identity("new")}};
    journal.Write();
    fs::permissions(journal.Area().JournalPath(), fs::perms(0664));
    EXPECT_THROW(TInstallJournal(Db()).Load(), kv::EJournalUnproven);
}

// The download's progress shows the user's decimal separator (the suite also runs in French),
// whatever the process locale.
TEST(ProgressTextLocale, TakesTheUsersDecimalSeparator) {
    const std::string comma = kv::DisplayDecimalSeparator();
    const char* language = std::getenv("LC_ALL");
    EXPECT_EQ(comma,
              language != nullptr && std::string(language).rfind("fr_FR", 0) == 0 ? "," : ".");
    EXPECT_EQ(kv::TUpdateRun::ProgressText(1'000'000, 2'000'000, 12.5, kv::lgFrench),
              "50% de 2000" + comma + "00K (à 12" + comma + "50K/sec)");
}

}  // namespace
