#pragma once
// `velmora --headless --verify [FOLDER]`: whether a database folder still holds what the last
// update installed (every file against the manifest) and whether its indexes still walk and
// cover their tables.

#include <string>
#include <vector>

#include "common/Language.h"

namespace kv {

struct TVerifyResult {
    bool Busy = false;  // another run holds the folder: nothing was checked
    std::vector<std::string> Problems;
    // The publisher's key that verified the installed extract and its signature's trusted
    // comment (escaped), as the record keeps them; empty when it was installed unverified.
    std::string SignatureKeyId, TrustedComment;
    bool Sound() const { return !Busy && Problems.empty(); }
};

// `folder` ends in '/'. Messages in `language`.
TVerifyResult VerifyInstalled(const std::string& folder, TLanguage language);

}  // namespace kv
