#pragma once
// The archive's members the extraction writes, judged by name before the first byte is: each
// lands in the temporary folder under its base name; folders and symbolic links are skipped.

#include <zip.h>

#include <string>
#include <vector>

#include "common/Language.h"

namespace kv {

struct TZipMember {
    zip_uint64_t Index = 0;
    std::string Name;  // the base name, UTF-8
};

// The members to extract, in the archive's order. Throws kv::Exception, in `language`, for an
// archive refused whole: a name with control characters (or bytes that are no character),
// longer than `nameMax` bytes, the name of one of this program's working files, or given to two
// members, even in another letter case.
std::vector<TZipMember> ExtractableMembers(zip_t* archive, long nameMax, TLanguage language);

// A member name as it can be shown: control characters and bytes that are no character as '?'.
std::string ShownMemberName(const std::string& name);

}  // namespace kv
