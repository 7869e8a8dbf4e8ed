#pragma once
// The install journal of the database folder: which names an install replaces, adds and
// removes, written and synced in the working folder before the first of them changes. Every
// step is a rename whose state can be read back from the folder, so a journal left by a dead
// run is rolled back (or, once it holds its commit record, completed) and the folder is again
// exactly the old extract or exactly the new one.
//
// The journal and its folders are in the working folder of the database folder: see
// common/Tworkarea.h for what it holds.
//
// Anyone who may write the database folder may plant files there, a journal included, and a
// checksum would not tell ours from theirs. So a journal is acted on only when it, its working
// folders and their files are our user's and writable by no one else, nothing on the way is a
// symbolic link, and every file moved into or out of the database folder is the very one the
// journal recorded (size and SHA-256, taken when it was staged or kept). Any other journal is
// set aside, renamed with the time, and the folder left as it is.

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "common/Exceptions.h"
#include "common/Tworkarea.h"

namespace kv {

// The size and SHA-256 of a file's content; unknown until taken.
struct TFileIdentity {
    long long Size = -1;
    std::string Sha256;  // lower-case hexadecimal
    bool operator==(const TFileIdentity&) const = default;
};

struct TJournalEntry {
    enum TKind { Replace, Add, Remove };
    TJournalEntry() = default;
    TJournalEntry(TKind kind, std::string name, TFileIdentity staged = {},
                  TFileIdentity replaced = {})
        : Kind(kind), Name(std::move(name)), New(std::move(staged)), Old(std::move(replaced)) {}
    TKind Kind = Add;
    std::string Name;   // the name in the database folder
    TFileIdentity New;  // the staged file (replace, add)
    TFileIdentity Old;  // the file replaced or removed (replace, remove)
    bool operator==(const TJournalEntry&) const = default;
};

// A journal this program cannot prove its own, or whose files are not those it recorded.
class EJournalUnproven : public Exception {
  public:
    using Exception::Exception;
};

class TInstallJournal {
  public:
    // `databaseDir` ends in '/'.
    explicit TInstallJournal(std::string databaseDir);

    // The working folder the journal, its staging and backup folders and the batch record are in.
    const TWorkArea& Area() const { return WorkArea; }

    std::vector<TJournalEntry> Entries;
    bool Committed = false;

    // Takes the identities of the files the entries name: the staged ones and those the
    // install replaces or removes. Before Write; throws kv::Exception naming a file it cannot read.
    void Identify();
    // Writes the entries, synced; throws kv::Exception.
    void Write();
    // Reads a journal left in the working folder; false when there is none. Throws
    // EJournalUnproven for one that is not proven ours (another user's, writable by others, a
    // link, not a journal of this version), kv::Exception for one that cannot be read.
    bool Load();
    // Checks, before anything changes, that settling the loaded journal (rolling it back, or
    // completing it once committed) touches only what it recorded; throws EJournalUnproven.
    void Prove() const;
    // Renames the journal and its staging and backup folders aside in the working folder, with
    // the time ("journal-20261213T051042"), so later runs go on; returns the journal's new path.
    // Throws kv::Exception when they cannot be moved.
    std::string SetAside() const;
    // Carries out step `i` (its renames); throws kv::Exception ("what: system reason").
    void Apply(std::size_t i);
    // Makes every step durable (throws kv::Exception when it cannot: the install may still be
    // rolled back), then appends the commit record, synced. False when the record could not be
    // written for sure: from then on rolling back could lose files, so the journal is left for
    // the next run, which completes the install or rolls it back whole.
    bool Commit();
    // Undoes whatever steps were carried out, newest first, once Prove has passed (else it
    // throws EJournalUnproven and changes nothing). True when the folder is back as it was and
    // the journal is gone; false leaves the journal for the next run.
    bool RollBack();
    // After the commit record: drops the replaced files, the journal and the staging folders.
    // True when no working file is left.
    bool Finish();
    // Removes staging and backup folders and partial files that no journal refers to.
    bool RemoveLeftovers();

    // The index batch's process group and the temporary folder it runs in, so a run killed
    // while it builds still has it ended by the next one. The record is one line: the group,
    // its leader's start time, the folder.
    void RecordBatch(pid_t group, const std::string& tempDir);
    void ForgetBatch();
    // What became of the batch a record names.
    enum class TBatchEnd { None, Ended, LeftAlone };
    // Ends the batch group a dead run left behind, when it is proven to be that run's own: its
    // leader is our user's process started at the recorded time, running `shell` on
    // listndx.bat in the recorded temporary folder, and that folder is ours (our user's,
    // owner-only, its marker in place and no longer held by a live run). Anyone can write a
    // process group into a file; a group that is not proven a dead run's batch is left alone,
    // `why` telling why. None: no record, or nothing runs in its group any more.
    TBatchEnd EndRecordedBatch(const std::string& shell, std::string& why);

    // Called after each journal step with its number (0: journal written, 1..n: steps,
    // n + 1: commit record); the test hook pauses there.
    std::function<void(int step)> AfterStep;

  private:
    // The database folder and the working folders, opened without following links and checked
    // to be ours alone; the staging and backup folders are not valid when missing.
    struct TFolders;
    enum class TUndo { Nothing, DropKept, RestoreKept, RemoveAdded };
    TFolders OpenFolders() const;
    // What undoing each entry does in the folders as they stand, every file it touches
    // checked; throws EJournalUnproven.
    std::vector<TUndo> PlanRollBack(const TFolders& folders) const;
    bool Exists(const std::string& path) const;
    std::string Db;
    TWorkArea WorkArea;
    // The journal was written by this process, not read from the folder: its own folders are
    // not suspected (the install itself went through them), its files still are.
    bool WrittenHere = false;
};

}  // namespace kv
