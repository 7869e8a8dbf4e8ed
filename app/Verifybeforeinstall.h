#pragma once
// The last look before installing, also the check of an installed extract.

#include <string>
#include <vector>

#include "common/Language.h"

namespace kv {

// Every table of `names` in `folder` opens with a header that agrees with its size, every index
// walks and covers its table; throws kv::Exception with the file and the reason, in `language`.
// Reads only the files: safe on any thread.
void VerifyBeforeInstall(const std::string& folder, const std::vector<std::string>& names,
                         TLanguage language);

}  // namespace kv
