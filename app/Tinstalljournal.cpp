#include "app/Tinstalljournal.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <sstream>
#include <thread>

#include "app/Tmanifest.h"
#include "app/Ttempfolder.h"
#include "common/Exceptions.h"
#include "common/Filelayer.h"
#include "common/Numbers.h"
#include "common/Textlines.h"

namespace kv {
namespace {

constexpr const char* kHeader = "velmora install journal 2";
// The journal of the version before, which recorded no identities of files.
constexpr const char* kFirstHeader = "velmora install journal 1";
// A journal lists a few dozen files; anything much longer is not one of ours.
constexpr off_t kLongestJournal = 16 << 20;

bool Known(const TFileIdentity& identity) {
    return identity.Size >= 0 && identity.Sha256.size() == 64 &&
           identity.Sha256.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// Owned by our user, and writable by no other.
bool OursAlone(const struct stat& info) {
    return info.st_uid == ::geteuid() && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// Whether anything stands at `name` in the open folder `folder` (not valid: nothing does).
bool Present(int folder, const std::string& name) {
    struct stat info {};
    return folder >= 0 && ::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
}

// A rename that never replaces what stands at the new name (false with errno EEXIST then).
bool RenameNoReplace(int fromFolder, const std::string& from, int toFolder, const std::string& to) {
    if (::renameat2(fromFolder, from.c_str(), toFolder, to.c_str(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    if (errno != EINVAL) {
        return false;
    }
    // A file system without that flag: look first.
    if (Present(toFolder, to)) {
        errno = EEXIST;
        return false;
    }
    return ::renameat(fromFolder, from.c_str(), toFolder, to.c_str()) == 0;
}

// Throws EJournalUnproven unless `name` in the open folder `folder` is a regular file of our
// user's and, when `identity` is given, holds exactly the recorded content. Data files keep the
// mode of the table they replace, so their write bits do not count; the folders holding them
// are ours alone.
void CheckFile(int folder, const std::string& name, const std::string& path,
               const TFileIdentity* identity) {
    TOwnedFd fd(::openat(folder, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    struct stat info {};
    if (!fd.Valid() || ::fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode) ||
        info.st_uid != ::geteuid()) {
        throw EJournalUnproven(path + " is not a file of our user's");
    }
    if (identity != nullptr && (!Known(*identity) || info.st_size != identity->Size ||
                                FileSha256(fd.Get(), path) != identity->Sha256)) {
        throw EJournalUnproven(path + " is not the file the journal recorded");
    }
}

// "replace NEWSIZE NEWSHA OLDSIZE OLDSHA NAME", "add NEWSIZE NEWSHA NAME" or
// "remove OLDSIZE OLDSHA NAME" (the name last: it may hold blanks).
bool ParseEntry(const std::string& line, TJournalEntry& entry) {
    std::size_t at = 0;
    auto word = [&](std::string& into) {
        const std::size_t blank = line.find(' ', at);
        if (blank == std::string::npos) {
            return false;
        }
        into = line.substr(at, blank - at);
        at = blank + 1;
        return !into.empty();
    };
    auto identity = [&](TFileIdentity& into) {
        std::string size;
        if (!word(size) || !word(into.Sha256) || size.size() > 18 ||
            size.find_first_not_of("0123456789") != std::string::npos) {
            return false;
        }
        into.Size = std::stoll(size);
        return Known(into);
    };
    std::string kind;
    if (!word(kind)) {
        return false;
    }
    if (kind == "replace") {
        entry.Kind = TJournalEntry::Replace;
    } else if (kind == "add") {
        entry.Kind = TJournalEntry::Add;
    } else if (kind == "remove") {
        entry.Kind = TJournalEntry::Remove;
    } else {
        return false;
    }
    if ((entry.Kind != TJournalEntry::Remove && !identity(entry.New)) ||
        (entry.Kind != TJournalEntry::Add && !identity(entry.Old))) {
        return false;
    }
    entry.Name = line.substr(at);
    return IsNameInFolder(entry.Name);
}

const char* KindWord(TJournalEntry::TKind kind) {
    switch (kind) {
        case TJournalEntry::Replace:
            return "replace";
        case TJournalEntry::Add:
            return "add";
        default:
            return "remove";
    }
}

// The start time of a process (field 22 of /proc/PID/stat), "" when it is gone; with the pid
// it names the process even after pids wrap around.
std::string StartTime(pid_t pid) {
    std::string stat;
    if (!ReadWholeFile("/proc/" + std::to_string(pid) + "/stat", stat)) {
        return "";
    }
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) {
        return "";
    }
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    for (int i = 3; i <= 22 && (fields >> field); ++i) {
    }
    return field;
}

// The arguments a process was started with.
std::vector<std::string> CommandLine(pid_t pid) {
    std::string text;
    std::vector<std::string> arguments;
    if (ReadWholeFile("/proc/" + std::to_string(pid) + "/cmdline", text)) {
        for (std::size_t start = 0; start < text.size();) {
            const std::size_t end = std::min(text.find('\0', start), text.size());
            arguments.push_back(text.substr(start, end - start));
            start = end + 1;
        }
    }
    return arguments;
}

// Where a symbolic link points ("" when it cannot be read).
std::string LinkTarget(const std::string& link) {
    char target[PATH_MAX];
    const ssize_t n = ::readlink(link.c_str(), target, sizeof target);
    return n > 0 && static_cast<std::size_t>(n) < sizeof target
               ? std::string(target, static_cast<std::size_t>(n))
               : "";
}

// A path with its links resolved ("" when it does not exist).
std::string RealPath(const std::string& path) {
    char* real = ::realpath(path.c_str(), nullptr);
    const std::string resolved = real != nullptr ? real : "";
    std::free(real);
    return resolved;
}

// Whether a process runs as our user (real and effective), from /proc/PID/status.
bool RunsAsUs(pid_t pid) {
    std::string status;
    if (!ReadWholeFile("/proc/" + std::to_string(pid) + "/status", status)) {
        return false;
    }
    const std::size_t at = status.find("\nUid:");
    unsigned long real = 0, effective = 0;
    return at != std::string::npos &&
           ScanC(status.c_str() + at + 5, "%lu %lu", &real, &effective) == 2 &&
           real == ::getuid() && effective == ::geteuid();
}

// Why `folder` (ending in '/') is not the temporary folder of one of our runs that has ended,
// "" when it is: our user's, owner-only, not a link, holding our marker, which no live run
// keeps locked.
std::string NotADeadRunsFolder(const std::string& folder) {
    struct stat info {};
    if (folder.size() < 2 || folder.front() != '/' || folder.back() != '/' ||
        ::lstat(folder.substr(0, folder.size() - 1).c_str(), &info) != 0 ||
        !S_ISDIR(info.st_mode)) {
        return folder + " is not a folder";
    }
    if (info.st_uid != ::geteuid() || (info.st_mode & 07777) != 0700) {
        return folder + " is not a private folder of ours";
    }
    const std::string marker = folder + TTempFolder::MarkerName;
    TOwnedFd fd(::open(marker.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (!fd.Valid() || ::fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode) ||
        info.st_uid != ::geteuid()) {
        return folder + " holds no marker of ours";
    }
    if (::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) {
        return "a live run uses " + folder;
    }
    return "";
}

}  // namespace

TInstallJournal::TInstallJournal(std::string databaseDir)
    : Db(std::move(databaseDir)), WorkArea(Db) {}

bool TInstallJournal::Exists(const std::string& path) const {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

void TInstallJournal::Identify() {
    for (TJournalEntry& entry : Entries) {
        if (entry.Kind != TJournalEntry::Remove) {
            entry.New.Sha256 = FileSha256(WorkArea.NewDir() + entry.Name, &entry.New.Size);
        }
        if (entry.Kind != TJournalEntry::Add) {
            entry.Old.Sha256 = FileSha256(Db + entry.Name, &entry.Old.Size);
        }
    }
}

void TInstallJournal::Write() {
    std::string text = std::string(kHeader) + "\n";
    for (const TJournalEntry& entry : Entries) {
        const bool replaces = entry.Kind != TJournalEntry::Add;
        const bool stages = entry.Kind != TJournalEntry::Remove;
        if ((stages && !Known(entry.New)) || (replaces && !Known(entry.Old))) {
            throw Exception(WorkArea.JournalPath() + ": the files of " + entry.Name +
                            " have not been identified");
        }
        text += KindWord(entry.Kind);
        if (stages) {
            text += " " + std::to_string(entry.New.Size) + " " + entry.New.Sha256;
        }
        if (replaces) {
            text += " " + std::to_string(entry.Old.Size) + " " + entry.Old.Sha256;
        }
        text += " " + entry.Name + "\n";
    }
    Committed = false;
    ReplaceFileSynced(WorkArea.JournalPath(), text);
    WrittenHere = true;
    if (AfterStep) {
        AfterStep(0);
    }
}

bool TInstallJournal::Load() {
    // What is read is taken only whole: a journal refused leaves the entries as they were.
    const std::string work = WorkArea.DirEntry();
    TOwnedFd folder(::open(work.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW));
    if (!folder.Valid() && errno == ENOENT) {
        return false;
    }
    if (!folder.Valid()) {
        ThrowFileError("Cannot open " + work);
    }
    // Not blocking: a pipe planted under the journal's name must not hold the run.
    TOwnedFd fd(::openat(folder.Get(), TWorkArea::JournalName,
                         O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (!fd.Valid()) {
        if (errno == ENOENT) {
            return false;
        }
        if (errno == ELOOP) {
            throw EJournalUnproven(WorkArea.JournalPath() + " is a symbolic link");
        }
        ThrowFileError("Cannot read " + WorkArea.JournalPath());
    }
    struct stat info {};
    if (::fstat(fd.Get(), &info) != 0) {
        ThrowFileError("Cannot read " + WorkArea.JournalPath());
    }
    if (!S_ISREG(info.st_mode) || !OursAlone(info)) {
        throw EJournalUnproven(WorkArea.JournalPath() +
                               " is not a file of our user's that only our user may write");
    }
    if (info.st_size > kLongestJournal) {
        throw EJournalUnproven(WorkArea.JournalPath() + " is too long for an install journal");
    }
    std::string text;
    if (!ReadAll(fd.Get(), text, static_cast<std::size_t>(kLongestJournal))) {
        if (errno == EFBIG) {
            throw EJournalUnproven(WorkArea.JournalPath() + " is too long for an install journal");
        }
        ThrowFileError("Cannot read " + WorkArea.JournalPath());
    }
    // A last line without its end was being written when the writer died: it does not count.
    text.erase(text.find_last_of('\n') == std::string::npos ? 0 : text.find_last_of('\n') + 1);
    std::istringstream in(text);
    std::string line;
    if (!ReadTextLine(in, line)) {
        line.clear();
    }
    if (line == kFirstHeader) {
        throw EJournalUnproven(WorkArea.JournalPath() +
                               " was written by an earlier version of this program, which did "
                               "not record the identities of its files");
    }
    if (line != kHeader) {
        throw EJournalUnproven(WorkArea.JournalPath() + ": not an install journal of this program");
    }
    std::vector<TJournalEntry> entries;
    bool committed = false;
    while (ReadTextLine(in, line)) {
        if (line == "commit") {
            committed = true;
            continue;
        }
        TJournalEntry entry;
        if (!ParseEntry(line, entry)) {
            throw EJournalUnproven(WorkArea.JournalPath() + ": unreadable line \"" + line + "\"");
        }
        entries.push_back(entry);
    }
    Entries = std::move(entries);
    Committed = committed;
    WrittenHere = false;
    return true;
}

struct TInstallJournal::TFolders {
    TOwnedFd Db, Work, New, Old;
};

TInstallJournal::TFolders TInstallJournal::OpenFolders() const {
    TFolders folders;
    folders.Db.Reset(::open(Db.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folders.Db.Valid()) {
        ThrowFileError("Cannot open " + Db);
    }
    auto open = [this](int parent, const char* name, TOwnedFd& into, const std::string& path,
                       bool mayBeMissing) {
        into.Reset(::openat(parent, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW));
        struct stat info {};
        if (!into.Valid() && errno == ENOENT && mayBeMissing) {
            return;
        }
        if (!into.Valid() || ::fstat(into.Get(), &info) != 0 ||
            (!WrittenHere && !OursAlone(info))) {
            throw EJournalUnproven(path +
                                   " is not a folder of our user's that only our user "
                                   "may write");
        }
    };
    open(folders.Db.Get(), TWorkArea::FolderName, folders.Work, WorkArea.Dir(), false);
    open(folders.Work.Get(), TWorkArea::NewName, folders.New, WorkArea.NewDir(), true);
    open(folders.Work.Get(), TWorkArea::OldName, folders.Old, WorkArea.OldDir(), true);
    return folders;
}

void TInstallJournal::Prove() const {
    const TFolders folders = OpenFolders();
    if (!Committed) {
        // Completing touches nothing outside the working folders; rolling back does.
        (void)PlanRollBack(folders);
    }
}

std::vector<TInstallJournal::TUndo> TInstallJournal::PlanRollBack(const TFolders& folders) const {
    std::vector<TUndo> plan;
    for (const TJournalEntry& entry : Entries) {
        const std::string& name = entry.Name;
        const std::string target = Db + name, kept = WorkArea.OldDir() + name;
        const bool stagedThere = Present(folders.New.Get(), name);
        const bool keptThere = Present(folders.Old.Get(), name);
        const bool targetThere = Present(folders.Db.Get(), name);
        TUndo undo = TUndo::Nothing;
        switch (entry.Kind) {
            case TJournalEntry::Replace:
                if (keptThere && stagedThere) {
                    // The old file never left its place: only the copy kept goes.
                    CheckFile(folders.Old.Get(), name, kept, nullptr);
                    undo = TUndo::DropKept;
                } else if (keptThere) {
                    CheckFile(folders.Old.Get(), name, kept, &entry.Old);
                    if (targetThere) {
                        CheckFile(folders.Db.Get(), name, target, &entry.New);
                    }
                    undo = TUndo::RestoreKept;
                }
                break;
            case TJournalEntry::Add:
                if (!stagedThere && targetThere) {
                    CheckFile(folders.Db.Get(), name, target, &entry.New);
                    undo = TUndo::RemoveAdded;
                }
                break;
            case TJournalEntry::Remove:
                if (keptThere && targetThere) {
                    // Copied aside but not yet removed.
                    CheckFile(folders.Db.Get(), name, target, &entry.Old);
                    CheckFile(folders.Old.Get(), name, kept, nullptr);
                    undo = TUndo::DropKept;
                } else if (keptThere) {
                    CheckFile(folders.Old.Get(), name, kept, &entry.Old);
                    undo = TUndo::RestoreKept;
                }
                break;
        }
        plan.push_back(undo);
    }
    return plan;
}

std::string TInstallJournal::SetAside() const {
    const std::string work = WorkArea.DirEntry();
    TOwnedFd folder(::open(work.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW));
    if (!folder.Valid()) {
        ThrowFileError("Cannot open " + work);
    }
    char stamp[32] = "";
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%S", &local);
    std::string journalAside;
    for (const std::string name :
         {TWorkArea::JournalName, TWorkArea::NewName, TWorkArea::OldName}) {
        if (!Present(folder.Get(), name)) {
            continue;
        }
        std::string aside;
        for (int n = 1;; ++n) {
            aside = TWorkArea::AsideName(name, stamp, n);
            if (RenameNoReplace(folder.Get(), name, folder.Get(), aside)) {
                break;
            }
            if (errno != EEXIST || n >= 100) {
                ThrowFileError("Cannot set " + WorkArea.Dir() + name + " aside");
            }
        }
        if (name == TWorkArea::JournalName) {
            journalAside = WorkArea.Dir() + aside;
        }
    }
    ::fsync(folder.Get());
    return journalAside;
}

void TInstallJournal::Apply(std::size_t i) {
    const TJournalEntry& entry = Entries.at(i);
    const std::string target = Db + entry.Name;
    const std::string staged = WorkArea.NewDir() + entry.Name;
    const std::string backup = WorkArea.OldDir() + entry.Name;
    struct stat info {};
    switch (entry.Kind) {
        case TJournalEntry::Replace: {
            // The old file stays in place under a second name until the new one replaces it in
            // one rename: other programs never find the table missing. The copy kept must be
            // ours for a later run to trust it: another user's file is copied, not linked.
            if (::stat(target.c_str(), &info) != 0) {
                ThrowFileError("Cannot keep a copy of " + target);
            }
            bool kept = false;
            if (info.st_uid == ::geteuid()) {
                kept = ::link(target.c_str(), backup.c_str()) == 0;
                if (!kept && errno == EEXIST) {
                    ThrowFileError("Cannot keep a copy of " + target);
                }
            }
            if (!kept && !CopyFileSynced(target, backup, info.st_mode)) {
                ThrowFileError("Cannot keep a copy of " + target);
            }
            if (!SyncFolder(WorkArea.OldDir())) {
                ThrowFileError("Cannot sync " + WorkArea.OldDir());
            }
            if (::rename(staged.c_str(), target.c_str()) != 0) {
                ThrowFileError("Cannot put " + target + " in place");
            }
            break;
        }
        case TJournalEntry::Add:
            if (Exists(target)) {
                errno = EEXIST;
                ThrowFileError("Cannot put " + target + " in place");
            }
            if (::rename(staged.c_str(), target.c_str()) != 0) {
                ThrowFileError("Cannot put " + target + " in place");
            }
            break;
        case TJournalEntry::Remove:
            if (::lstat(target.c_str(), &info) == 0 && info.st_uid != ::geteuid()) {
                // Another user's file: a copy of ours is kept, then it goes.
                if (!CopyFileSynced(target, backup, info.st_mode) ||
                    !SyncFolder(WorkArea.OldDir()) || ::unlink(target.c_str()) != 0) {
                    ThrowFileError("Cannot remove " + target);
                }
            } else if (::rename(target.c_str(), backup.c_str()) != 0) {
                ThrowFileError("Cannot remove " + target);
            }
            break;
    }
    if (AfterStep) {
        AfterStep(static_cast<int>(i) + 1);
    }
}

bool TInstallJournal::Commit() {
    for (const std::string& folder : {Db, WorkArea.OldDir(), WorkArea.NewDir()}) {
        if (!SyncFolder(folder)) {
            ThrowFileError("Cannot sync " + folder);
        }
    }
    TOwnedFd fd(
        ::open(WorkArea.JournalPath().c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW));
    if (!fd.Valid()) {
        ThrowFileError("Cannot open " + WorkArea.JournalPath());
    }
    const std::string record = "commit\n";
    // A record that could not be written is not there (a partial line does not count), so the
    // install may still be rolled back; one written but not synced may or may not be.
    if (!WriteAll(fd.Get(), record.data(), record.size())) {
        ThrowFileError("Cannot write the commit record in " + WorkArea.JournalPath());
    }
    Committed = true;
    const bool synced = ::fsync(fd.Get()) == 0 && fd.Close();
    if (AfterStep) {
        AfterStep(static_cast<int>(Entries.size()) + 1);
    }
    return synced;
}

bool TInstallJournal::RollBack() {
    // Every file checked before the first is touched; then each undone, newest first, through
    // the folders as they were opened and checked.
    const TFolders folders = OpenFolders();
    const std::vector<TUndo> plan = PlanRollBack(folders);
    bool ok = true;
    for (std::size_t n = Entries.size(); n-- > 0;) {
        const char* name = Entries[n].Name.c_str();
        switch (plan[n]) {
            case TUndo::Nothing:
                break;
            case TUndo::DropKept:
                ok = ::unlinkat(folders.Old.Get(), name, 0) == 0 && ok;
                break;
            case TUndo::RestoreKept:
                // Over the new file (replace), or where nothing stands (remove).
                ok = (Entries[n].Kind == TJournalEntry::Replace
                          ? ::renameat(folders.Old.Get(), name, folders.Db.Get(), name) == 0
                          : RenameNoReplace(folders.Old.Get(), name, folders.Db.Get(), name)) &&
                     ok;
                break;
            case TUndo::RemoveAdded:
                ok = ::unlinkat(folders.Db.Get(), name, 0) == 0 && ok;
                break;
        }
    }
    ok = ok && ::fsync(folders.Db.Get()) == 0;
    if (!ok) {
        return false;  // the journal stays: the next run takes it up again
    }
    return RemoveLeftovers();
}

bool TInstallJournal::Finish() {
    return RemoveLeftovers();
}

bool TInstallJournal::RemoveLeftovers() {
    bool ok = RemoveOwnFolder(WorkArea.NewDir());
    ok = RemoveOwnFolder(WorkArea.OldDir()) && ok;
    for (const std::string& name : FolderFileNames(WorkArea.Dir())) {
        if (name.ends_with(kPartialSuffix)) {
            ok = ::unlink(WorkArea.PathOf(name).c_str()) == 0 && ok;
        }
    }
    // The journal goes last: while it is there, the next run finishes the work.
    if (ok && ::unlink(WorkArea.JournalPath().c_str()) != 0 && errno != ENOENT) {
        ok = false;
    }
    return ok && SyncFolder(WorkArea.Dir());
}

void TInstallJournal::RecordBatch(pid_t group, const std::string& tempDir) {
    const std::string start = StartTime(group);
    try {
        ReplaceFileSynced(WorkArea.BatchPath(),
                          std::to_string(group) + " " + start + " " + tempDir + "\n");
    } catch (const Exception&) {
        // Without the record only a killed run's batch could outlive it; the run goes on.
    }
}

void TInstallJournal::ForgetBatch() {
    ::unlink(WorkArea.BatchPath().c_str());
}

TInstallJournal::TBatchEnd TInstallJournal::EndRecordedBatch(const std::string& shell,
                                                             std::string& why) {
    why.clear();
    std::string text;
    {
        // A small file of ours at most; anything else (a pipe that would never answer, a link)
        // names no batch.
        TOwnedFd fd(
            ::open(WorkArea.BatchPath().c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
        if (!fd.Valid() && errno == ENOENT) {
            return TBatchEnd::None;
        }
        struct stat info {};
        if (fd.Valid() && ::fstat(fd.Get(), &info) == 0 && S_ISREG(info.st_mode) &&
            info.st_size < 4096) {
            text.resize(static_cast<std::size_t>(info.st_size));
            const ssize_t n = ReadFull(fd.Get(), text.data(), text.size());
            text.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
        }
    }
    ForgetBatch();
    std::istringstream in(text);
    std::string line;
    long long group = 0;
    if (!ReadTextLine(in, line) || ScanC(line.c_str(), "%lld", &group) != 1 || group <= 1 ||
        group > std::numeric_limits<pid_t>::max()) {
        return TBatchEnd::None;
    }
    const auto pgid = static_cast<pid_t>(group);
    if (::kill(-pgid, 0) != 0 && errno == ESRCH) {
        return TBatchEnd::None;  // nothing runs in that group any more
    }
    // GROUP START FOLDER (the folder may hold blanks).
    const std::size_t first = line.find(' ');
    const std::size_t second = first == std::string::npos ? first : line.find(' ', first + 1);
    const std::string start =
        first == std::string::npos ? "" : line.substr(first + 1, second - first - 1);
    const std::string folder = second == std::string::npos ? "" : line.substr(second + 1);
    const std::string leader = "/proc/" + std::to_string(pgid) + "/";
    const std::vector<std::string> arguments = CommandLine(pgid);
    if (start.empty() || folder.empty()) {
        why = "the record names no start time and temporary folder";
    } else if (StartTime(pgid) != start || ::getpgid(pgid) != pgid) {
        why = "process " + std::to_string(pgid) + " is not the recorded leader of its group";
    } else if (!RunsAsUs(pgid)) {
        why = "process " + std::to_string(pgid) + " belongs to another user";
    } else if (RealPath(shell).empty() || LinkTarget(leader + "exe") != RealPath(shell) ||
               arguments.size() != 4 || arguments[0] != shell || arguments[1] != "listndx.bat" ||
               arguments[3] != folder) {
        why = "process " + std::to_string(pgid) + " does not run " + shell + " listndx.bat in " +
              folder;
    } else if (RealPath(LinkTarget(leader + "cwd")) + "/" != RealPath(folder) + "/") {
        why = "process " + std::to_string(pgid) + " does not run in " + folder;
    } else {
        why = NotADeadRunsFolder(folder);
    }
    if (!why.empty()) {
        return TBatchEnd::LeftAlone;
    }
    ::kill(-pgid, SIGTERM);
    for (int i = 0; i < 200 && ::kill(-pgid, 0) == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(-pgid, SIGKILL);
    return TBatchEnd::Ended;
}

}  // namespace kv
