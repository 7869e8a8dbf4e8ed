/*
 * Reads one code-page-1252 line, converts it to UTF-8 and checks it against an expected key,
 * returning the trimmed rest. The trim helpers treat every byte at or below the blank as
 * removable.
 */
#include "common/Getnextrecord.h"

#include "common/Cp1252.h"
#include "common/Exceptions.h"
#include "common/Textlines.h"

namespace kv {
namespace {
bool IsBlankOrControl(char c) {
    return static_cast<unsigned char>(c) <= ' ';
}
}  // namespace

std::string ReadLine(std::istream& in) {
    std::string line;
    ReadTextLine(in, line);
    return Cp1252ToUtf8(line);
}

std::string TrimRight(const std::string& text) {
    std::size_t end = text.size();
    while (end > 0 && IsBlankOrControl(text[end - 1])) {
        --end;
    }
    return text.substr(0, end);
}

std::string Trim(const std::string& text) {
    std::size_t begin = 0;
    while (begin < text.size() && IsBlankOrControl(text[begin])) {
        ++begin;
    }
    return TrimRight(text.substr(begin));
}

void GetNextRecord(std::istream& in, const std::string& key, std::string& value) {
    try {
        const std::string line = ReadLine(in);
        if (line.compare(0, key.size(), key) != 0 || line.size() < key.size()) {
            // Keys in use end with ':'; the message names the variable without it.
            const std::size_t colon = key.rfind(':');
            // The key "Channel:" is reported as "Channel"; a key without ':' is named whole.
            const std::string name = colon == std::string::npos ? key : key.substr(0, colon);
            throw Exception("Variable " + name + " Not Found");
        }
        value = TrimRight(line.substr(key.size()));
    } catch (...) {
        // Failures of ReadLine are wrapped too. Anything that is not a kv::Exception becomes one
        // with "Undefined error" after the context line.
        RethrowWithContext("kv::GetNextRecord has failed.", "Undefined error");
    }
}

}  // namespace kv
