/*
 * Parses the whole string as a decimal int with std::from_chars, which rejects '+', so a single
 * leading '+' is skipped first.
 */
#include "common/Convert.h"

#include <charconv>

#include "common/Exceptions.h"

namespace kv {

int StrToInt(const std::string& text) {
    const char* first = text.data();
    const char* last = first + text.size();
    const bool plus = first != last && *first == '+';
    if (plus) {
        ++first;  // from_chars takes '-' only
    }
    int value = 0;
    const auto [end, error] = std::from_chars(first, last, value);
    // Rejects "", a lone "+", "+-5", trailing text such as "12a", leading spaces, and values out
    // of int range.
    if (first == last || (plus && *first == '-') || error != std::errc() || end != last) {
        throw EConvertError("'" + text + "' is not a valid integer value");
    }
    return value;
}

}  // namespace kv
