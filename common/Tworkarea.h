#pragma once
// The update's working folder in a database folder, DatabaseDir + ".velmora/", and every name
// in it. The run, the readers of the extract and the journal that recovers a dead run must all
// agree on these names, and the files they name outlive the version that wrote them: they are
// spelled here once.
//
// The working folder holds:
//   lock       the update run's folder lock
//   readlock   taken shared by readers of the extract, exclusive around an install's moves
//   journal    the install journal
//   new/       the files staged for an install
//   old/       what the install replaced or removed
//   batch      the process group of a running index batch
//   manifest   what the last install put in the database folder
//   journal-STAMP, new-STAMP, old-STAMP: a journal not proven ours and its folders, set aside

#include <string>
#include <string_view>

namespace kv {

class TWorkArea {
  public:
    // The names alone, for opening relative to an open folder (openat) so that no link on the
    // way is followed.
    static constexpr const char* FolderName = ".velmora";
    static constexpr const char* LockName = "lock";
    static constexpr const char* ReadLockName = "readlock";
    static constexpr const char* JournalName = "journal";
    static constexpr const char* NewName = "new";
    static constexpr const char* OldName = "old";
    static constexpr const char* BatchName = "batch";
    static constexpr const char* ManifestName = "manifest";

    // `databaseDir` ends in '/'.
    explicit TWorkArea(std::string databaseDir);

    const std::string& DatabaseDir() const { return Db; }
    // The working folder, ending in '/'.
    std::string Dir() const;
    // The working folder without the trailing '/': a trailing '/' makes lstat and an
    // O_NOFOLLOW open follow a link standing there.
    std::string DirEntry() const;
    // The path of `name` in the working folder.
    std::string PathOf(std::string_view name) const;

    std::string LockPath() const { return PathOf(LockName); }
    std::string ReadLockPath() const { return PathOf(ReadLockName); }
    std::string JournalPath() const { return PathOf(JournalName); }
    std::string BatchPath() const { return PathOf(BatchName); }
    std::string ManifestPath() const { return PathOf(ManifestName); }
    // The staging and backup folders, ending in '/'.
    std::string NewDir() const { return PathOf(NewName) + "/"; }
    std::string OldDir() const { return PathOf(OldName) + "/"; }

    // The name `name` (the journal, "new" or "old") is set aside under: the time `stamp`, then
    // from the second try on its number ("journal-20261213T051042-2").
    static std::string AsideName(std::string_view name, std::string_view stamp, int n);

  private:
    std::string Db;
};

}  // namespace kv
