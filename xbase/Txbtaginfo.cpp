#include "xbase/Txbtaginfo.h"

#include "common/Cp1252.h"

namespace kv {

std::string XbTagName(const std::string& name) {
    const size_t first = name.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) {
        return "";
    }
    const size_t last = name.find_last_not_of(" \t\r\n");
    std::string result = name.substr(first, last - first + 1);
    result = Cp1252UpperCase(result);
    if (result.size() > 10) {
        result.resize(10);
    }
    return result;
}

void TXbTagInfo::Add(const std::string& name, const std::string& expression,
                     const std::string& filter, bool unique, bool descending) {
    // The name is UTF-8 here and code page 1252 in the file: its 10 characters are counted in
    // the file's form, so that an accented letter is not cut in half.
    tags_.push_back(TXbTagDesc{Cp1252ToUtf8(XbTagName(Utf8ToCp1252(name))), expression, filter,
                               unique, descending});
}

}  // namespace kv
