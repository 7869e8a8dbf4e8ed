/*
 * Lists the temporary folder's files without its lock marker. Release removes the folder only when
 * this run made it, then drops the marker lock.
 */
#include "app/Ttempfolder.h"

#include "common/Filelayer.h"

namespace kv {

std::vector<std::string> TTempFolder::FileNames() const {
    std::vector<std::string> names = FolderFileNames(FPath);
    std::erase(names, std::string(MarkerName));
    return names;
}

void TTempFolder::Release() {
    if (FMade) {
        RemoveOwnFolder(FPath);
        FMade = false;
    }
    FLock.Unlock();
}

}  // namespace kv
