#pragma once
// The change-folder dialog seam, like the message-box seam: a library that needs the user to
// choose a folder asks here. The desktop programs install the real dialog; tests install
// scripted answers; without either nobody can be asked and the answer is Cancel.

#include <functional>
#include <string>
#include <vector>

#include "common/Language.h"

namespace kv {

struct TChangeFolderRequest {
    std::string Current;              // shown in the dialog's path box
    std::vector<std::string> Recent;  // the recently used folders, newest first
    TLanguage Language = lgEnglish;
};

// Returns true with the chosen text in `chosen` when the dialog closes with OK.
using ChangeFolderHandler =
    std::function<bool(const TChangeFolderRequest& request, std::string& chosen)>;

bool AskChangeFolder(const TChangeFolderRequest& request, std::string& chosen);
// Installs the dialog used from now on and returns the one it replaces; an empty handler
// restores the default (Cancel).
ChangeFolderHandler SetChangeFolderHandler(ChangeFolderHandler handler);

}  // namespace kv
