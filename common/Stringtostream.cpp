#include "common/Stringtostream.h"

#include "common/Cp1252.h"
#include "common/Getnextrecord.h"

namespace kv {

void WriteStringToStream(std::ostream& out, const std::string& text) {
    out << '\'' << Utf8ToCp1252(text) << '\'';
}

std::string ReadStringFromStream(std::istream& in) {
    const std::string line = Trim(ReadLine(in));
    // Only an apostrophe at both ends is the pair the writer put there. A value without it (a
    // file made by hand, or cut short) is taken as it stands: dropping its outer bytes would
    // lose letters, and in UTF-8 could split a character.
    if (line.size() >= 2 && line.front() == '\'' && line.back() == '\'') {
        return line.substr(1, line.size() - 2);
    }
    return line;
}

}  // namespace kv
