#pragma once
// What other programs make of a file: read-only (no owner write bit, whatever root may do) and
// busy (open in another process, or locked by one), the platform's stand-ins for the read-only
// attribute and a refused exclusive open.

#include <sys/types.h>

#include <set>
#include <string>
#include <utility>

namespace kv {

bool IsReadOnly(const std::string& file);

// The files other processes hold open at the moment it is taken.
class TOpenFileSnapshot {
  public:
    TOpenFileSnapshot();
    // Open in another process when the snapshot was taken, or locked by one now.
    bool IsBusy(const std::string& file) const;

  private:
    std::set<std::pair<dev_t, ino_t>> Open;
};

}  // namespace kv
