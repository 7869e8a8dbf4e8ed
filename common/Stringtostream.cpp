#include "common/Stringtostream.h"

#include "common/Cp1252.h"
#include "common/Getnextrecord.h"

namespace kv {

void WriteStringToStream(std::ostream& out, const std::string& text) {
    out << '\'' << Utf8ToCp1252(text) << '\'';
}

std::string ReadStringFromStream(std::istream& in) {
    const std::string line = Trim(ReadLine(in));
    return line.size() < 2 ? "" : line.substr(1, line.size() - 2);
}

}  // namespace kv
