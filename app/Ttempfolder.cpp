#include "app/Ttempfolder.h"

#include "common/Filelayer.h"

namespace kv {

void TTempFolder::Release() {
    if (FMade) {
        RemoveOwnFolder(FPath);
        FMade = false;
    }
    FLock.Unlock();
}

}  // namespace kv
