#pragma once
// An exclusive lock on a folder for the life of a run: flock on a lock file, so the kernel
// releases it when the process ends, however it ends.

#include <string>

#include "common/Filelayer.h"

namespace kv {

class TFolderLock {
  public:
    // Takes the lock of `lockFile` (created when missing) without waiting. False when another
    // open of it holds the lock; throws kv::Exception when the file cannot be opened.
    bool TryLock(const std::string& lockFile);
    void Unlock() { Fd.Reset(); }
    bool Held() const { return Fd.Valid(); }

  private:
    TOwnedFd Fd;
};

}  // namespace kv
