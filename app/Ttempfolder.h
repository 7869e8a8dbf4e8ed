#pragma once
// The private temporary folder of an update run: chosen, made and locked by the system check,
// removed at the end of the run only when this run made it (another program's run may be using
// a folder of that name).

#include <string>
#include <utility>
#include <vector>

#include "common/Tfolderlock.h"

namespace kv {

class TTempFolder {
  public:
    // The marker file of a temporary folder in use, locked by its run for the whole run.
    static constexpr const char* MarkerName = ".velmora-temp";

    explicit TTempFolder(std::string path) : FPath(std::move(path)) {}

    // The folder, ending in '/'.
    const std::string& Path() const { return FPath; }
    // Another name for the folder, before it is made.
    void SetPath(std::string path) { FPath = std::move(path); }
    // Locks the folder's marker for this run; false when another run holds it.
    bool LockMarker() { return FLock.TryLock(FPath + MarkerName); }
    // This run made the folder, so Release removes it.
    void SetMade() { FMade = true; }
    // The names of the files the run put in the folder: its marker left out.
    std::vector<std::string> FileNames() const;
    // Removes the folder when this run made it, and lets go of its marker.
    void Release();

  private:
    std::string FPath;
    bool FMade = false;
    TFolderLock FLock;
};

}  // namespace kv
