#pragma once
// The database login seam, like the message-box and change-folder seams: a library that needs a
// user name and password for a database server asks here. The desktop programs install the
// login dialog; tests install scripted answers; without either nobody can be asked and the
// answer is Cancel, so a reader that keeps asking after a refused login cannot loop.

#include <functional>
#include <string>

#include "common/Language.h"

namespace kv {

struct TDatabaseLoginRequest {
    std::string Database;  // what the dialog names: the file or the connection without password
    std::string UserName;  // proposed in the dialog
    TLanguage Language = lgEnglish;
};

// Returns true with the answers in `userName` and `password` when the dialog closes with OK.
using DatabaseLoginHandler = std::function<bool(const TDatabaseLoginRequest& request,
                                                std::string& userName, std::string& password)>;

bool AskDatabaseLogin(const TDatabaseLoginRequest& request, std::string& userName,
                      std::string& password);
// Installs the dialog used from now on and returns the one it replaces; an empty handler
// restores the default (Cancel).
DatabaseLoginHandler SetDatabaseLoginHandler(DatabaseLoginHandler handler);

}  // namespace kv
