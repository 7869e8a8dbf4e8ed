#include "common/Numbers.h"

#include <langinfo.h>
#include <locale.h>
#include <algorithm>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "common/Exceptions.h"

namespace kv {

namespace {

locale_t CLocale() {
    static const locale_t c = ::newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return c;
}

// Switches this thread to the C locale for the lifetime of the object (uselocale is per thread,
// so other threads and the process locale are untouched).
class ScopedCLocale {
  public:
    ScopedCLocale() : previous_(::uselocale(CLocale())) {}
    ~ScopedCLocale() { ::uselocale(previous_); }
    ScopedCLocale(const ScopedCLocale&) = delete;
    ScopedCLocale& operator=(const ScopedCLocale&) = delete;

  private:
    locale_t previous_;
};

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

[[noreturn]] void ThrowNotFloat(const std::string& text) {
    throw EConvertError("'" + text + "' is not a valid floating point value");
}

}  // namespace

std::string FormatCv(const char* format, std::va_list args) {
    ScopedCLocale c;
    char small[128];
    std::va_list copy;
    va_copy(copy, args);
    const int length = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (length < 0) {
        return std::string();
    }
    if (static_cast<std::size_t>(length) < sizeof small) {
        return std::string(small, static_cast<std::size_t>(length));
    }
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, args);
    text.resize(static_cast<std::size_t>(length));
    return text;
}

std::string FormatC(const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    std::string text = FormatCv(format, args);
    va_end(args);
    return text;
}

int ScanC(const char* text, const char* format, ...) {
    ScopedCLocale c;
    std::va_list args;
    va_start(args, format);
    const int result = std::vsscanf(text, format, args);
    va_end(args);
    return result;
}

bool TryStrToFloat(std::string_view text, double& value) {
    const std::string_view number = TrimBlanks(text);
    const char* first = number.data();
    const char* last = first + number.size();
    // from_chars takes no '+'; it also takes "inf" and "nan", which are no numbers here.
    const bool plus = first != last && *first == '+';
    if (plus) {
        ++first;
    }
    if (first == last || *first == '+' || (plus && *first == '-') ||
        number.find_first_not_of("0123456789+-.eE") != std::string_view::npos) {
        return false;
    }
    double parsed = 0.0;
    const auto [end, error] = std::from_chars(first, last, parsed, std::chars_format::general);
    if (error != std::errc() || end != last || !std::isfinite(parsed)) {
        return false;
    }
    value = parsed;
    return true;
}

double StrToFloat(const std::string& text) {
    double value = 0.0;
    if (!TryStrToFloat(text, value)) {
        ThrowNotFloat(text);
    }
    return value;
}

bool TryStrToFloatAnySeparator(std::string_view text, double& value) {
    const std::size_t comma = text.find(',');
    if (comma == std::string_view::npos) {
        return TryStrToFloat(text, value);
    }
    if (text.find(',', comma + 1) != std::string_view::npos ||
        text.find('.') != std::string_view::npos) {
        return false;  // "1,234.5" or "1,2,3": a thousands separator or garbage, not a number
    }
    std::string dotted(text);
    dotted[comma] = '.';
    return TryStrToFloat(dotted, value);
}

double StrToFloatAnySeparator(const std::string& text) {
    double value = 0.0;
    if (!TryStrToFloatAnySeparator(text, value)) {
        ThrowNotFloat(text);
    }
    return value;
}

double ParseFloatPrefix(std::string_view text, std::size_t& used) {
    // The usual field text, a plain decimal ("-12.5", "0", "123."), is read without a copy:
    // from_chars rounds exactly as strtod does. Anything else (blanks first, "+", exponents,
    // hexadecimal, inf, nan, out of range) goes to strtod below.
    {
        size_t i = text.empty() || text[0] != '-' ? 0 : 1;
        const size_t digitsFrom = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
        const bool wholeDigits = i > digitsFrom;
        if (wholeDigits && i < text.size() && text[i] == '.') {
            ++i;
            while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
        }
        const auto continues = [](char c) {
            switch (c) {
                case 'e':
                case 'E':
                case 'x':
                case 'X':
                case 'p':
                case 'P':
                case 'i':
                case 'I':
                case 'n':
                case 'N':
                    return true;
                default:
                    return false;
            }
        };
        if (wholeDigits && i <= 64 && (i == text.size() || !continues(text[i]))) {
            double value = 0;
            const auto [end, error] =
                std::from_chars(text.data(), text.data() + i, value, std::chars_format::fixed);
            if (error == std::errc() && end == text.data() + i) {
                used = i;
                return value;
            }
        }
    }
    // strtod_l needs a terminated string; numbers are short, so copy a bounded prefix.
    std::string copy(text.substr(0, 512));
    char* end = nullptr;
    const double value = ::strtod_l(copy.c_str(), &end, CLocale());
    used = static_cast<std::size_t>(end - copy.c_str());
    return used == 0 ? 0.0 : value;
}

std::string FloatToStrRoundTrip(double value) {
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return error == std::errc() ? std::string(buffer, end) : FormatC("%.17g", value);
}

std::string FormatFixed(double value, int decimals) {
    return FormatC("%.*f", decimals, value);
}

std::string DisplayDecimalSeparator() {
    // Loaded once: the environment names the user's locale for the life of the process.
    static const std::string separator = [] {
        const locale_t user = ::newlocale(LC_NUMERIC_MASK, "", locale_t(nullptr));
        if (user == locale_t(nullptr)) {
            return std::string(".");
        }
        const char* radix = ::nl_langinfo_l(RADIXCHAR, user);
        std::string text = radix != nullptr && *radix != '\0' ? radix : ".";
        ::freelocale(user);
        return text;
    }();
    return separator;
}

std::string ToDisplayDecimal(std::string text) {
    const std::string separator = DisplayDecimalSeparator();
    if (separator == ".") {
        return text;
    }
    std::string shown;
    shown.reserve(text.size() + 2);
    for (char c : text) {
        if (c == '.') {
            shown += separator;
        } else {
            shown += c;
        }
    }
    return shown;
}

std::string FormatFixedForDisplay(double value, int decimals) {
    return ToDisplayDecimal(FormatFixed(value, decimals));
}

int LeadingInteger(std::string_view text) {
    size_t i = text.find_first_not_of(" \t");
    if (i == std::string_view::npos)
        return 0;
    bool negative = false;
    if (text[i] == '-' || text[i] == '+')
        negative = text[i++] == '-';
    long long value = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9' && value < 1000000000000LL)
        value = value * 10 + (text[i++] - '0');
    if (negative)
        value = -value;
    return static_cast<int>(std::clamp<long long>(value, -2147483647LL, 2147483647LL));
}

double LeadingFloat(std::string_view text) {
    const size_t i = text.find_first_not_of(" \t");
    if (i == std::string_view::npos)
        return 0;
    size_t used = 0;
    const double value = ParseFloatPrefix(text.substr(i), used);
    return used == 0 ? 0.0 : value;
}

}  // namespace kv
