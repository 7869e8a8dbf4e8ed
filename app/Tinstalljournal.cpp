#include "app/Tinstalljournal.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <sstream>
#include <thread>

#include "common/Exceptions.h"
#include "common/Filelayer.h"
#include "common/Numbers.h"
#include "common/Textlines.h"

namespace kv {
namespace {

constexpr const char* kHeader = "velmora install journal 1";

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

}  // namespace

TInstallJournal::TInstallJournal(std::string databaseDir) : Db(std::move(databaseDir)) {}

bool TInstallJournal::Exists(const std::string& path) const {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

void TInstallJournal::Write() {
    std::string text = std::string(kHeader) + "\n";
    for (const TJournalEntry& entry : Entries) {
        text += std::string(KindWord(entry.Kind)) + " " + entry.Name + "\n";
    }
    Committed = false;
    ReplaceFileSynced(JournalPath(), text);
    if (AfterStep) {
        AfterStep(0);
    }
}

bool TInstallJournal::Load() {
    std::string text;
    if (!ReadWholeFile(JournalPath(), text)) {
        if (errno == ENOENT) {
            return false;
        }
        ThrowFileError("Cannot read " + JournalPath());
    }
    // A last line without its end was being written when the writer died: it does not count.
    text.erase(text.find_last_of('\n') == std::string::npos ? 0 : text.find_last_of('\n') + 1);
    std::istringstream in(text);
    std::string line;
    if (!ReadTextLine(in, line) || line != kHeader) {
        throw Exception(JournalPath() + ": not an install journal of this program");
    }
    Entries.clear();
    Committed = false;
    while (ReadTextLine(in, line)) {
        if (line == "commit") {
            Committed = true;
            continue;
        }
        const std::size_t blank = line.find(' ');
        const std::string word = line.substr(0, blank);
        const std::string name = blank == std::string::npos ? "" : line.substr(blank + 1);
        TJournalEntry entry;
        if (word == "replace") {
            entry.Kind = TJournalEntry::Replace;
        } else if (word == "add") {
            entry.Kind = TJournalEntry::Add;
        } else if (word == "remove") {
            entry.Kind = TJournalEntry::Remove;
        } else {
            throw Exception(JournalPath() + ": unreadable line \"" + line + "\"");
        }
        if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") {
            throw Exception(JournalPath() + ": unreadable line \"" + line + "\"");
        }
        entry.Name = name;
        Entries.push_back(entry);
    }
    return true;
}

void TInstallJournal::Apply(std::size_t i) {
    const TJournalEntry& entry = Entries.at(i);
    const std::string target = Db + entry.Name;
    const std::string staged = NewDir() + entry.Name;
    const std::string backup = OldDir() + entry.Name;
    switch (entry.Kind) {
        case TJournalEntry::Replace: {
            // The old file stays in place under a second name until the new one replaces it in
            // one rename: other programs never find the table missing.
            if (::link(target.c_str(), backup.c_str()) != 0) {
                struct stat info {};
                if (errno == EEXIST || ::stat(target.c_str(), &info) != 0 ||
                    !CopyFileSynced(target, backup, info.st_mode)) {
                    ThrowFileError("Cannot keep a copy of " + target);
                }
            }
            if (!SyncFolder(OldDir())) {
                ThrowFileError("Cannot sync " + OldDir());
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
            if (::rename(target.c_str(), backup.c_str()) != 0) {
                ThrowFileError("Cannot remove " + target);
            }
            break;
    }
    if (AfterStep) {
        AfterStep(static_cast<int>(i) + 1);
    }
}

bool TInstallJournal::Commit() {
    for (const std::string& folder : {Db, OldDir(), NewDir()}) {
        if (!SyncFolder(folder)) {
            ThrowFileError("Cannot sync " + folder);
        }
    }
    TOwnedFd fd(::open(JournalPath().c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW));
    if (!fd.Valid()) {
        ThrowFileError("Cannot open " + JournalPath());
    }
    const std::string record = "commit\n";
    // A record that could not be written is not there (a partial line does not count), so the
    // install may still be rolled back; one written but not synced may or may not be.
    if (!WriteAll(fd.Get(), record.data(), record.size())) {
        ThrowFileError("Cannot write the commit record in " + JournalPath());
    }
    Committed = true;
    const bool synced = ::fsync(fd.Get()) == 0 && fd.Close();
    if (AfterStep) {
        AfterStep(static_cast<int>(Entries.size()) + 1);
    }
    return synced;
}

bool TInstallJournal::RollBack() {
    bool ok = true;
    for (std::size_t n = Entries.size(); n-- > 0;) {
        const TJournalEntry& entry = Entries[n];
        const std::string target = Db + entry.Name;
        const std::string staged = NewDir() + entry.Name;
        const std::string backup = OldDir() + entry.Name;
        switch (entry.Kind) {
            case TJournalEntry::Replace:
                if (Exists(backup)) {
                    // With the staged file still there, the old one never left its place.
                    const bool done = !Exists(staged);
                    ok = (done ? ::rename(backup.c_str(), target.c_str())
                               : ::unlink(backup.c_str())) == 0 &&
                         ok;
                }
                break;
            case TJournalEntry::Add:
                if (!Exists(staged) && Exists(target)) {
                    ok = ::unlink(target.c_str()) == 0 && ok;
                }
                break;
            case TJournalEntry::Remove:
                if (Exists(backup)) {
                    ok = ::rename(backup.c_str(), target.c_str()) == 0 && ok;
                }
                break;
        }
    }
    ok = ok && SyncFolder(Db);
    if (!ok) {
        return false;  // the journal stays: the next run takes it up again
    }
    return RemoveLeftovers();
}

bool TInstallJournal::Finish() {
    return RemoveLeftovers();
}

bool TInstallJournal::RemoveLeftovers() {
    bool ok = RemoveOwnFolder(NewDir());
    ok = RemoveOwnFolder(OldDir()) && ok;
    for (const std::string& name : FolderFileNames(WorkDir())) {
        if (name.ends_with(kPartialSuffix)) {
            ok = ::unlink((WorkDir() + name).c_str()) == 0 && ok;
        }
    }
    // The journal goes last: while it is there, the next run finishes the work.
    if (ok && ::unlink(JournalPath().c_str()) != 0 && errno != ENOENT) {
        ok = false;
    }
    return ok && SyncFolder(WorkDir());
}

void TInstallJournal::RecordBatch(pid_t group) {
    const std::string start = StartTime(group);
    try {
        ReplaceFileSynced(BatchPath(), std::to_string(group) + " " + start + "\n");
    } catch (const Exception&) {
        // Without the record only a killed run's batch could outlive it; the run goes on.
    }
}

void TInstallJournal::ForgetBatch() {
    ::unlink(BatchPath().c_str());
}

bool TInstallJournal::EndRecordedBatch() {
    std::string text;
    if (!ReadWholeFile(BatchPath(), text)) {
        return false;
    }
    ForgetBatch();
    std::istringstream in(text);
    std::string line, start;
    long long group = 0;
    if (!ReadTextLine(in, line) || ScanC(line.c_str(), "%lld", &group) != 1 || group <= 1) {
        return false;
    }
    start = line.substr(line.find(' ') + 1);
    const auto pgid = static_cast<pid_t>(group);
    // The group leader must be the very process that was recorded.
    if (start.empty() || StartTime(pgid) != start || ::getpgid(pgid) != pgid) {
        return false;
    }
    ::kill(-pgid, SIGTERM);
    for (int i = 0; i < 200 && ::kill(-pgid, 0) == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(-pgid, SIGKILL);
    return true;
}

}  // namespace kv
