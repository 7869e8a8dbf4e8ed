#pragma once
// The one codec between text in memory (UTF-8) and every file and stream format of the system
// (code page 1252).
//
// The five bytes that code page 1252 leaves unassigned (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the
// C1 control characters of the same value (U+0081 ...), as Windows' own conversion does, so all
// 256 bytes survive a round trip. Characters that code page 1252 cannot hold become '?', the
// platform's default character; malformed UTF-8 bytes become '?' too.

#include <string>
#include <string_view>

namespace kv {

std::string Cp1252ToUtf8(std::string_view bytes);
std::string Utf8ToCp1252(std::string_view text);

// The Unicode code point of one code page 1252 byte.
char32_t Cp1252ToCodePoint(unsigned char byte);

// The one upper- and lower-case rule of the system, that of code page 1252: a-z, the accented
// letters (é to É), š œ ž and ÿ (to Š Œ Ž Ÿ); ß, µ and every other byte stay.
unsigned char Cp1252UpperByte(unsigned char byte);
unsigned char Cp1252LowerByte(unsigned char byte);
// The same over code page 1252 bytes.
std::string Cp1252UpperCase(std::string_view bytes);
std::string Cp1252LowerCase(std::string_view bytes);
// The same over UTF-8 text: characters that code page 1252 holds follow its rule, every other
// character is left as it is.
std::string UpperCase(std::string_view text);
std::string LowerCase(std::string_view text);

}  // namespace kv
