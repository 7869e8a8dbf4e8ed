/*
 * Converts dates and numbers to and from the stored key forms of the dBASE indexes. Dates pass
 * between calendar dates, "CCYYMMDD" text and Julian day numbers through JulianDay and
 * JulianToDate. Numbers for .MDX become 12-byte BCD keys through EncodeBcd and come back through
 * DecodeBcd. The EncodeKey overloads pick one form from a TXbKeyForm: blank-padded text, BCD, the
 * blank-date key, or the double's own bytes.
 */
#include "xbase/Xbkeys.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/DateTime.h"
#include "common/Numbers.h"

namespace kv {

// Counts months from March, so February's leap day falls at the end of the shifted year. For
// 2000-01-01, a is 1, y is 6799 and m is 10, which gives 1 + 306 + 2481635 + 1699 - 67 + 16 -
// 32045 = 2451545.
long JulianDay(int year, int month, int day) {
    const long a = (14 - month) / 12;
    const long y = year + 4800L - a;
    const long m = month + 12 * a - 3;
    return day + (153 * m + 2) / 5 + 365 * y + y / 4 - y / 100 + y / 400 - 32045;
}

// Undoes JulianDay with the same March-based months; m / 10 is 1 only for January and February,
// which moves them back into the next calendar year.
void JulianToDate(long julian, int& year, int& month, int& day) {
    const long a = julian + 32044;
    const long b = (4 * a + 3) / 146097;
    const long c = a - 146097 * b / 4;
    const long d = (4 * c + 3) / 1461;
    const long e = c - 1461 * d / 4;
    const long m = (5 * e + 2) / 153;
    day = static_cast<int>(e - (153 * m + 2) / 5 + 1);
    month = static_cast<int>(m + 3 - 12 * (m / 10));
    year = static_cast<int>(100 * b + d - 4800 + m / 10);
}

long JulianFromDtos(std::string_view text) {
    if (text.size() < 8) {
        return 0;
    }
    int parts[3] = {0, 0, 0};
    const int widths[3] = {4, 2, 2};
    size_t pos = 0;
    // Reads four, two and two digits from the first eight characters. Any character that is not a
    // digit, such as the blanks of an empty date, gives 0.
    for (int p = 0; p < 3; ++p) {
        for (int i = 0; i < widths[p]; ++i, ++pos) {
            const char c = text[pos];
            if (c < '0' || c > '9') {
                return 0;
            }
            parts[p] = parts[p] * 10 + (c - '0');
        }
    }
    // The month is checked before DaysInMonth is called, so that call only ever sees a month from
    // 1 to 12.
    if (parts[1] < 1 || parts[1] > 12 || parts[2] < 1 ||
        parts[2] > DaysInMonth(parts[0], parts[1]) || parts[0] < 1) {
        return 0;
    }
    return JulianDay(parts[0], parts[1], parts[2]);
}

void DtosFromJulian(long julian, char out[8]) {
    if (julian <= 0) {
        std::memset(out, ' ', 8);
        return;
    }
    int y, m, d;
    JulianToDate(julian, y, m, d);
    // Taking y % 10000 keeps the year to four digits, so that the text is the eight characters
    // copied out.
    const std::string text = FormatC("%04d%02d%02d", y % 10000, m, d);
    std::memcpy(out, text.data(), 8);
}

void EncodeBcd(double value, uint8_t out[kBcdKeyLength]) {
    std::memset(out, 0, kBcdKeyLength);
    // Zero, infinities and NaN all become 52 with a digit count of 0, which DecodeBcd reads back
    // as 0.
    if (value == 0 || !std::isfinite(value)) {
        out[0] = 52;
        out[1] = 0x01;
        return;
    }
    const bool negative = value < 0;
    // 15 significant digits: the mantissa as an integer of 15 digits and the power of ten of
    // its first digit. Powers of ten up to 1e22 are exact doubles, so one rounding decides.
    static const double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                    1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                    1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    const double magnitude = std::fabs(value);
    int exponent = static_cast<int>(std::floor(std::log10(magnitude)));
    char digits[20];
    int count = 0;
    bool done = false;
    // Up to three tries correct an exponent that log10 got wrong by one. If the scale leaves the
    // exact powers, the %.14e text below gives the 15 digits and the exponent instead.
    for (int attempt = 0; attempt < 3 && !done; ++attempt) {
        const int scale = 14 - exponent;
        if (scale < -22 || scale > 22) {
            break;
        }
        uint64_t m = static_cast<uint64_t>(
            std::llround(scale >= 0 ? magnitude * kPow10[scale] : magnitude / kPow10[-scale]));
        if (m >= 1000000000000000ULL) {  // log10 fell short, or rounding carried
            ++exponent;
            continue;
        }
        if (m < 100000000000000ULL) {
            --exponent;
            continue;
        }
        for (int i = 14; i >= 0; --i) {
            digits[i] = static_cast<char>('0' + m % 10);
            m /= 10;
        }
        count = 15;
        done = true;
    }
    if (!done) {
        const std::string text = FormatC("%.14e", magnitude);
        const char* p = text.c_str();
        for (; *p != 'e' && *p != 0; ++p) {
            if (*p >= '0' && *p <= '9') {
                digits[count++] = *p;
            }
        }
        exponent = *p == 'e' ? static_cast<int>(std::strtol(p + 1, nullptr, 10)) : 0;
    }
    // For 123.45, the exponent is 2 and the digits are "123450000000000". The trailing zeros are
    // trimmed to "12345", so byte 0 is 55, byte 1 is 0x15, and the digits are stored as 0x12 0x34
    // 0x50.
    const int integerDigits = exponent + 1;
    // Trailing zeros after the decimal point are not stored; those of the integer part are.
    int keep = count;
    while (keep > 0 && keep > integerDigits && digits[keep - 1] == '0') {
        --keep;
    }
    if (keep > 20) {
        keep = 20;
    }
    out[0] = static_cast<uint8_t>(52 + integerDigits);
    out[1] = static_cast<uint8_t>((keep << 2) | 0x01 | (negative ? 0x80 : 0));
    for (int i = 0; i < keep; ++i) {
        const uint8_t digit = static_cast<uint8_t>(digits[i] - '0');
        out[2 + i / 2] |= (i % 2 == 0) ? static_cast<uint8_t>(digit << 4) : digit;
    }
}

double DecodeBcd(const uint8_t in[kBcdKeyLength]) {
    const int count = (in[1] >> 2) & 0x1F;
    double mantissa = 0;
    for (int i = 0; i < count && i < 20; ++i) {
        const uint8_t byte = in[2 + i / 2];
        const int digit = (i % 2 == 0) ? (byte >> 4) : (byte & 0x0F);
        mantissa = mantissa * 10 + digit;
    }
    if (count == 0) {
        return 0;
    }
    // This is the power of ten of the last stored digit. For 55 with 5 digits it is -2, so 12345 /
    // 100 gives 123.45.
    const int exponent = static_cast<int>(in[0]) - 52 - count;
    if (count <= 15 && exponent >= -22 && exponent <= 22) {
        // The mantissa and the power of ten are exact doubles: one multiplication or division,
        // rounded once, gives the double nearest the stored decimal, which the rounding below
        // reaches too. Seeks decode a key at every comparison.
        static const double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                        1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
        const double exact =
            exponent >= 0 ? mantissa * kPow10[exponent] : mantissa / kPow10[-exponent];
        return (in[1] & 0x80) ? -exact : exact;
    }
    double value = mantissa * std::pow(10.0, exponent);
    // Round away the noise of pow so that 0.1 decodes to the double nearest 0.1.
    std::size_t used = 0;
    value = ParseFloatPrefix(FormatC("%.15g", value), used);
    return (in[1] & 0x80) ? -value : value;
}

std::string EncodeKey(const TXbKeyForm& form, std::string_view text) {
    // For example, with a Length of 5, "ab" becomes "ab   ", and "abcdefg" becomes "abcde".
    std::string key(text.substr(0, static_cast<size_t>(form.Length)));
    key.resize(static_cast<size_t>(form.Length), ' ');
    return key;
}

void EncodeKey(const TXbKeyForm& form, double value, uint8_t* out) {
    if (form.Mdx && form.Type == 'N' && form.Length == kBcdKeyLength) {
        EncodeBcd(value, out);
        return;
    }
    // Only .MDX dates go through MdxDateKey. .NDX numbers and dates, and .MDX numbers whose length
    // is not 12, are stored as the double's bytes in the machine's own order.
    const double stored = form.Mdx && form.Type == 'D' ? MdxDateKey(value) : value;
    std::memcpy(out, &stored, sizeof stored);
}

std::string EncodeKey(const TXbKeyForm& form, double value) {
    // The key starts as Length zero bytes, and the overload above fills them in place.
    std::string key(static_cast<size_t>(form.Length), '\0');
    EncodeKey(form, value, reinterpret_cast<uint8_t*>(key.data()));
    return key;
}

double MdxDateKey(double julian) {
    // Every day number of 0 or less, the blank date of JulianFromDtos, maps to the one key that
    // sorts after every real date.
    return julian > 0 ? julian : kMdxBlankDateKey;
}

}  // namespace kv
