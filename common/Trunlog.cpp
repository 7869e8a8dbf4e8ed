/*
 * Opens the run log for appending, first rotating it by size under a lock on the existing file,
 * and writes each text in one call with a timestamp before every line. Folders on the way are
 * created owner-only.
 */
#include "common/Trunlog.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>

#include "common/Exceptions.h"
#include "common/Numbers.h"

namespace kv {
namespace {

// Makes every missing folder of `folder` (no trailing '/'), owner-only.
void MakeFolders(const std::string& folder) {
    // Recursion stops at the first existing folder; for "/a/b" it goes up to "/a", where the slash
    // at position 0 ends it.
    if (folder.empty() || ::access(folder.c_str(), F_OK) == 0) {
        return;
    }
    const std::size_t slash = folder.find_last_of('/');
    if (slash != std::string::npos && slash > 0) {
        MakeFolders(folder.substr(0, slash));
    }
    // EEXIST is accepted because another run may create the folder between the check and this
    // call.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        ThrowFileError("Cannot create " + folder);
    }
}

std::string Timestamp() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    // tm_gmtoff is in seconds: 3600 gives 60 minutes and "+0100", -16200 gives -270 and "-0430".
    const long offset = local.tm_gmtoff / 60;
    return FormatC("%04d-%02d-%02dT%02d:%02d:%02d%c%02ld%02ld", local.tm_year + 1900,
                   local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                   offset < 0 ? '-' : '+', std::labs(offset) / 60, std::labs(offset) % 60);
}

}  // namespace

std::string TRunLog::DefaultPath() {
    const char* state = std::getenv("XDG_STATE_HOME");
    // Only an absolute XDG_STATE_HOME is used; an empty or relative one falls back to HOME.
    if (state != nullptr && state[0] == '/') {
        return std::string(state) + "/orvant/velmora.log";
    }
    const char* home = std::getenv("HOME");
    return std::string(home != nullptr ? home : "") + "/.local/state/orvant/velmora.log";
}

void TRunLog::Open(const std::string& path, long long maxBytes, int keep) {
    Fd.Reset();
    FPath = path;
    const std::size_t slash = path.find_last_of('/');
    if (slash != std::string::npos && slash > 0) {
        MakeFolders(path.substr(0, slash));
    }
    struct stat info {};
    // With `keep` at 0 the log is never rotated and keeps growing.
    if (::stat(path.c_str(), &info) == 0 && info.st_size >= maxBytes && keep > 0) {
        // Under the log's own lock, so that two runs starting together rotate once.
        TOwnedFd lock(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
        // Sizes are checked again under the lock: a run that waited finds the path renamed or
        // small and does not rotate a second time.
        if (lock.Valid() && ::flock(lock.Get(), LOCK_EX) == 0 && ::stat(path.c_str(), &info) == 0 &&
            info.st_size >= maxBytes) {
            // Renames from the oldest down so no kept file is overwritten: with keep 3, .2 becomes
            // .3, .1 becomes .2, then the log becomes .1; a missing file's failed rename is
            // ignored.
            for (int i = keep - 1; i >= 1; --i) {
                ::rename((path + "." + std::to_string(i)).c_str(),
                         (path + "." + std::to_string(i + 1)).c_str());
            }
            ::rename(path.c_str(), (path + ".1").c_str());
        }
    }
    Fd.Reset(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!Fd.Valid()) {
        ThrowFileError("Cannot open the log " + path);
    }
}

void TRunLog::Line(const std::string& text) {
    if (!Fd.Valid()) {
        return;
    }
    const std::string stamp = Timestamp() + " ";
    std::string all = stamp;
    for (const char c : text) {
        all += c;
        if (c == '\n') {
            // A stamp follows every line break, so "a\nb" becomes stamp "a", newline, stamp "b",
            // newline.
            all += stamp;
        }
    }
    all += '\n';
    (void)WriteAll(Fd.Get(), all.data(), all.size());
}

}  // namespace kv
