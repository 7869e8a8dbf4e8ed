#pragma once
// A lock on a folder: flock on a lock file, so the kernel releases it when the process ends,
// however it ends. Exclusive for a whole update run (a second run is refused); the database
// folder's read lock is taken shared by every read of the extract and exclusive by an install
// around its moves only, so a read never sees a half-installed folder.

#include <chrono>
#include <functional>
#include <string>

#include "common/Filelayer.h"

namespace kv {

class TFolderLock {
  public:
    enum TMode { Exclusive, Shared };
    enum TResult { Locked, Busy, Stopped, Unavailable };

    // The read lock of a database folder (ending in '/'): in the update's working subfolder,
    // beside the run's own "lock", which readers never touch.
    static std::string ReadLockPath(const std::string& databaseDir);

    // Takes the lock of `lockFile` (created when missing) without waiting. False when another
    // open of it holds the lock in a conflicting mode; throws kv::Exception when the file cannot
    // be opened.
    bool TryLock(const std::string& lockFile, TMode mode = Exclusive);

    // Waits for the lock: at most `limit`, and while `keepWaiting` (called between tries, about
    // every 20 ms, with the time waited so far) says so. Locked, Busy (the limit passed),
    // Stopped (keepWaiting said no). With `optional`, a lock file that cannot be opened or made
    // (a folder we cannot write: read-only media, another user's folder) gives Unavailable
    // instead of an exception.
    TResult Lock(const std::string& lockFile, TMode mode, std::chrono::milliseconds limit,
                 const std::function<bool(std::chrono::milliseconds waited)>& keepWaiting = {},
                 bool optional = false);

    void Unlock() { Fd.Reset(); }
    bool Held() const { return Fd.Valid(); }

  private:
    TOwnedFd Fd;
};

}  // namespace kv
