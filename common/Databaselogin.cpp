/*
 * Holds one process-wide login handler behind a mutex. AskDatabaseLogin copies it under the lock
 * and calls the copy after unlocking, so a dialog that is still open blocks neither
 * SetDatabaseLoginHandler nor another request.
 */
#include "common/Databaselogin.h"

#include <mutex>

namespace kv {

namespace {
std::mutex gMutex;
DatabaseLoginHandler gHandler;
}  // namespace

bool AskDatabaseLogin(const TDatabaseLoginRequest& request, std::string& userName,
                      std::string& password) {
    DatabaseLoginHandler handler;
    {
        std::lock_guard<std::mutex> lock(gMutex);
        handler = gHandler;
    }
    // With no handler the answer is Cancel: false, and userName and password are left as they
    // were.
    if (!handler)
        return false;
    return handler(request, userName, password);
}

DatabaseLoginHandler SetDatabaseLoginHandler(DatabaseLoginHandler handler) {
    std::lock_guard<std::mutex> lock(gMutex);
    DatabaseLoginHandler previous = std::move(gHandler);
    gHandler = std::move(handler);
    return previous;
}

}  // namespace kv
