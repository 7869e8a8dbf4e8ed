#pragma once
// What the update asks of the machine, in one place so tests can make any of it fail.

#include <memory>
#include <string>

#include "common/Filestate.h"

namespace kv {

class TSystemProbe {
  public:
    virtual ~TSystemProbe() = default;

    // Bytes available to this user on the file system holding `path` (or its nearest existing
    // parent); -1 when that cannot be told.
    virtual long long FreeBytes(const std::string& path);
    // The "drive" of a path: the mount point of the file system holding it (or its nearest
    // existing parent).
    virtual std::string Drive(const std::string& path);
    // Whether two paths lie on the same file system.
    virtual bool SameDrive(const std::string& a, const std::string& b);
    // Takes note of the files other processes hold open; IsBusy answers from that note.
    virtual void SnapshotOpenFiles();
    // Another process has the file open, or holds a lock on it.
    virtual bool IsBusy(const std::string& file);
    // Creates one folder (not its parents); errno tells why not.
    virtual bool MakeDirectory(const std::string& folder);
    // Creates and removes a file in `folder`: "" when both work, else the system's reason
    // ("Permission denied").
    virtual std::string WriteProbe(const std::string& folder);
    virtual void Pause(int milliseconds);

  private:
    std::unique_ptr<TOpenFileSnapshot> OpenFiles;
};

}  // namespace kv
