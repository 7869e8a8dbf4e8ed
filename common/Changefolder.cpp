/*
 * Holds one process-wide handler behind a mutex. AskChangeFolder copies it under the lock and
 * calls the copy after unlocking, so the dialog can even install another handler without
 * deadlocking.
 */
#include "common/Changefolder.h"

#include <mutex>

namespace kv {

namespace {
std::mutex gMutex;
ChangeFolderHandler gHandler;
}  // namespace

bool AskChangeFolder(const TChangeFolderRequest& request, std::string& chosen) {
    ChangeFolderHandler handler;
    {
        std::lock_guard<std::mutex> lock(gMutex);
        handler = gHandler;
    }
    // With no handler installed the answer is Cancel: false, and chosen is left as it was.
    if (!handler)
        return false;
    return handler(request, chosen);
}

ChangeFolderHandler SetChangeFolderHandler(ChangeFolderHandler handler) {
    std::lock_guard<std::mutex> lock(gMutex);
    ChangeFolderHandler previous = std::move(gHandler);
    gHandler = std::move(handler);
    return previous;
}

}  // namespace kv
