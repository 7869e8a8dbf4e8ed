/*
 * Converts between code page 1252 bytes and UTF-8 and applies the code page's case rule. Decoding
 * maps each byte to a code point, using kHighControls only for 0x80..0x9F, then writes one to
 * three UTF-8 bytes. Encoding decodes each UTF-8 sequence, turns malformed ones into '?', and maps
 * the code point back through the same table. UpperCase and LowerCase send each non-ASCII
 * character through both directions, so the byte rules of Cp1252UpperByte and Cp1252LowerByte
 * decide its case.
 */
#include "common/Cp1252.h"

#include <algorithm>
#include <array>

namespace kv {
namespace {

// Code points of bytes 0x80..0x9F; the rest of the code page equals Latin-1.
constexpr std::array<char32_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98-9F
};

// Three bytes suffice: every code point handed in comes from one code page byte and is below
// 0x10000. Example: 0xE9 gives 0xC0|3 = C3 and 0x80|0x29 = A9.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// ASCII and 0xA0..0xFF are their own bytes. Otherwise a linear search of the 32 entries gives byte
// 0x80 + index, and anything not found becomes '?'.
char EncodeCodePoint(char32_t cp) {
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) {
        return static_cast<char>(cp);
    }
    for (std::size_t i = 0; i < kHighControls.size(); ++i) {
        if (kHighControls[i] == cp) {
            return static_cast<char>(0x80 + i);
        }
    }
    return '?';
}

}  // namespace

char32_t Cp1252ToCodePoint(unsigned char byte) {
    return byte >= 0x80 && byte < 0xA0 ? kHighControls[byte - 0x80] : byte;
}

std::string Cp1252ToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (char c : bytes) {
        AppendUtf8(out, Cp1252ToCodePoint(static_cast<unsigned char>(c)));
    }
    return out;
}

std::string Utf8ToCp1252(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80) {
            out += static_cast<char>(lead);
            ++i;
            continue;
        }
        // Leads 0xC0 and 0xC1 are left out because they could only start overlong forms. A stray
        // continuation byte (0x80..0xBF) or a lead of 0xF8 and above gets length 0 and so is
        // invalid.
        std::size_t length = lead >= 0xF0 && lead < 0xF8   ? 4
                             : lead >= 0xE0 && lead < 0xF0 ? 3
                             : lead >= 0xC2 && lead < 0xE0 ? 2
                                                           : 0;
        char32_t cp = length == 4 ? lead & 0x07 : length == 3 ? lead & 0x0F : lead & 0x1F;
        bool valid = length != 0 && i + length <= text.size();
        for (std::size_t k = 1; valid && k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            valid = (next & 0xC0) == 0x80;
            cp = (cp << 6) | (next & 0x3F);
        }
        // Overlong forms and values past Unicode are malformed, not aliases of other characters.
        valid = valid && !(length == 3 && cp < 0x800) && !(length == 4 && cp < 0x10000) &&
                cp <= 0x10FFFF;
        // Only the lead byte is consumed, so the following bytes are read again: E2 41 yields '?'
        // then 'A'.
        if (!valid) {
            out += '?';
            ++i;
            continue;
        }
        out += EncodeCodePoint(cp);
        i += length;
    }
    return out;
}

}  // namespace kv

namespace kv {

unsigned char Cp1252UpperByte(unsigned char c) {
    // Example: 'a' 0x61 becomes 0x41 and 0xE9 becomes 0xC9. 0xF7 inside that range stays, and each
    // byte changed here Cp1252LowerByte maps back.
    if ((c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7)) {
        return static_cast<unsigned char>(c - 0x20);
    }
    if (c == 0x9A || c == 0x9C || c == 0x9E) {
        return static_cast<unsigned char>(c - 0x10);
    }
    return c == 0xFF ? 0x9F : c;
}

unsigned char Cp1252LowerByte(unsigned char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) {
        return static_cast<unsigned char>(c + 0x20);
    }
    if (c == 0x8A || c == 0x8C || c == 0x8E) {
        return static_cast<unsigned char>(c + 0x10);
    }
    return c == 0x9F ? 0xFF : c;
}

namespace {

std::string MapBytes(std::string_view bytes, unsigned char (*rule)(unsigned char)) {
    // A copy with every byte passed through rule; the length never changes.
    std::string result(bytes);
    for (char& c : result) {
        c = static_cast<char>(rule(static_cast<unsigned char>(c)));
    }
    return result;
}

// Each UTF-8 sequence that code page 1252 holds is mapped through it; the rest is copied, so a
// character outside the code page survives (no '?').
std::string MapUtf8(std::string_view text, unsigned char (*rule)(unsigned char)) {
    std::string result;
    result.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80) {
            result += static_cast<char>(rule(lead));
            ++i;
            continue;
        }
        // The length is judged from the lead alone, a stray byte counting as 1. It is capped at
        // the bytes left, so a truncated sequence at the end cannot read past the text.
        std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        length = std::min(length, text.size() - i);
        const std::string_view sequence = text.substr(i, length);
        const std::string byte = Utf8ToCp1252(sequence);
        // A single byte other than '?' means a well-formed character the code page holds. An
        // unchanged byte keeps the original sequence; a changed one is re-encoded, e.g. C3 A9
        // becomes byte 0xE9, upper-cases to 0xC9 and becomes C3 89.
        if (byte.size() == 1 && byte != "?") {
            const auto mapped = rule(static_cast<unsigned char>(byte[0]));
            result += mapped == static_cast<unsigned char>(byte[0])
                          ? std::string(sequence)
                          : Cp1252ToUtf8(std::string(1, static_cast<char>(mapped)));
        } else {
            result += sequence;
        }
        i += length;
    }
    return result;
}

}  // namespace

std::string Cp1252UpperCase(std::string_view bytes) {
    return MapBytes(bytes, Cp1252UpperByte);
}
std::string Cp1252LowerCase(std::string_view bytes) {
    return MapBytes(bytes, Cp1252LowerByte);
}
// Pick by the input's encoding: Cp1252LowerCase on UTF-8 "É" (C3 89) would turn the lead C3 into
// E3 and break the character.
std::string UpperCase(std::string_view text) {
    return MapUtf8(text, Cp1252UpperByte);
}
std::string LowerCase(std::string_view text) {
    return MapUtf8(text, Cp1252LowerByte);
}

}  // namespace kv
