/*
 * Splits a year-first date text into at most three numeric tokens, widens a two-digit year and
 * encodes the result, falling back to today's date.
 */
#include "common/Extractdate.h"

#include <cctype>
#include <climits>

namespace kv {
namespace {

// The leading decimal digits of a token (with an optional sign); anything else counts as 0.
int LeadingNumber(const std::string& token) {
    std::size_t i = 0;
    bool negative = false;
    if (i < token.size() && (token[i] == '-' || token[i] == '+')) {
        negative = token[i++] == '-';
    }
    long value = 0;
    for (; i < token.size() && std::isdigit(static_cast<unsigned char>(token[i])); ++i) {
        // Clamping at INT_MAX keeps a long run of digits from overflowing; "12abc" gives 12 and
        // "abc" gives 0.
        value = std::min<long>(value * 10 + (token[i] - '0'), INT_MAX);
    }
    return static_cast<int>(negative ? -value : value);
}

}  // namespace

TDateTime ExtractDateYY_MM_DD(const std::string& text) {
    int parts[3] = {0, 0, 0};
    int count = 0;
    std::size_t i = 0;
    while (count < 3) {
        // Runs of separators are skipped, so "03//11" yields no empty token.
        i = text.find_first_not_of("./-", i);
        if (i == std::string::npos) {
            break;
        }
        const std::size_t end = text.find_first_of("./-", i);
        parts[count++] = LeadingNumber(text.substr(i, end - i));
        i = end;
    }
    int year = parts[0];
    const int month = parts[1];
    const int day = parts[2];
    // "71" becomes 1971 and "70" becomes 2070; a year of 0 becomes 2000.
    if (year > 70 && year < 100) {
        year += 1900;
    } else if (year < 100) {
        year += 2000;
    }
    if (year != 0 && month != 0 && day != 0 && year <= 3000 && month <= 12 && day <= 31) {
        return EncodeDate(year, month, day);
    }
    return Today();
}

}  // namespace kv
