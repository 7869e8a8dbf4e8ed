#pragma once
// The install journal of the database folder: which names an install replaces, adds and
// removes, written and synced in the working folder before the first of them changes. Every
// step is a rename whose state can be read back from the folder, so a journal left by a dead
// run is rolled back (or, once it holds its commit record, completed) and the folder is again
// exactly the old extract or exactly the new one.
//
// The working folder DatabaseDir + ".velmora/" holds: "lock" (the run's folder lock),
// "readlock" (shared by readers of the extract, exclusive around an install's moves),
// "journal", "new/" (the staged files), "old/" (what the install replaced or removed) and
// "batch" (the process group of a running index batch).

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace kv {

struct TJournalEntry {
    enum TKind { Replace, Add, Remove };
    TKind Kind = Add;
    std::string Name;  // the name in the database folder
};

class TInstallJournal {
  public:
    static constexpr const char* WorkFolderName = ".velmora";

    // `databaseDir` ends in '/'.
    explicit TInstallJournal(std::string databaseDir);

    std::string WorkDir() const { return Db + WorkFolderName + "/"; }
    std::string NewDir() const { return WorkDir() + "new/"; }
    std::string OldDir() const { return WorkDir() + "old/"; }
    std::string JournalPath() const { return WorkDir() + "journal"; }
    std::string LockPath() const { return WorkDir() + "lock"; }
    std::string BatchPath() const { return WorkDir() + "batch"; }

    std::vector<TJournalEntry> Entries;
    bool Committed = false;

    // Writes the entries, synced; throws kv::Exception.
    void Write();
    // Reads a journal left in the working folder; false when there is none. Throws
    // kv::Exception for one that cannot be read.
    bool Load();
    // Carries out step `i` (its renames); throws kv::Exception ("what: system reason").
    void Apply(std::size_t i);
    // Makes every step durable (throws kv::Exception when it cannot: the install may still be
    // rolled back), then appends the commit record, synced. False when the record could not be
    // written for sure: from then on rolling back could lose files, so the journal is left for
    // the next run, which completes the install or rolls it back whole.
    bool Commit();
    // Undoes whatever steps were carried out, newest first. True when the folder is back as
    // it was and the journal is gone; false leaves the journal for the next run.
    bool RollBack();
    // After the commit record: drops the replaced files, the journal and the staging folders.
    // True when no working file is left.
    bool Finish();
    // Removes staging and backup folders and partial files that no journal refers to.
    bool RemoveLeftovers();

    // The index batch's process group, so a run killed while it builds still has it ended by
    // the next one.
    void RecordBatch(pid_t group);
    void ForgetBatch();
    // Ends a batch group a dead run left behind (only when it is still the same processes);
    // true when one was ended.
    bool EndRecordedBatch();

    // Called after each journal step with its number (0: journal written, 1..n: steps,
    // n + 1: commit record); the test hook pauses there.
    std::function<void(int step)> AfterStep;

  private:
    bool Exists(const std::string& path) const;
    std::string Db;
};

}  // namespace kv
