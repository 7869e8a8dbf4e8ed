#pragma once
// Key formats shared by the dBASE indexes: Julian day numbers for dates, the 12-byte BCD form
// dBASE IV uses for numeric keys in .MDX files, and the order of keys.

#include <cstdint>
#include <string>
#include <string_view>

namespace kv {

// Julian day number of a calendar date (2000-01-01 is 2451545).
long JulianDay(int year, int month, int day);
void JulianToDate(long julian, int& year, int& month, int& day);
// A date field's "CCYYMMDD" text as a Julian day number; 0 for a blank or impossible date.
long JulianFromDtos(std::string_view text);
// The "CCYYMMDD" text of a Julian day number; eight blanks for 0.
void DtosFromJulian(long julian, char out[8]);

// .MDX date keys are Julian day doubles; dBASE IV engines store a blank date as 1.0E100, so
// blank dates sort after every real date.
constexpr double kMdxBlankDateKey = 1.0E100;
double MdxDateKey(double julian);

constexpr int kBcdKeyLength = 12;
// dBASE IV's numeric key: byte 0 is 52 plus the power of ten of the first digit (the number of
// digits before the decimal point), byte 1 holds the sign (0x80), the count of digits stored
// (bits 2-6) and bit 0 set; bytes 2-11 hold the digits, two to a byte, high nibble first.
// Values keep at most 15 significant digits, the precision of the numbers they come from.
void EncodeBcd(double value, uint8_t out[kBcdKeyLength]);
double DecodeBcd(const uint8_t in[kBcdKeyLength]);

// The one encoder of stored keys, used by the index builders, Seek and relations alike.
struct TXbKeyForm {
    char Type = 'C';  // C N D
    int Length = 0;   // stored bytes
    bool Mdx = true;  // .MDX: BCD numbers and the blank-date key; .NDX: doubles
};
// A character key: the text blank-padded or cut to the key's length.
std::string EncodeKey(const TXbKeyForm& form, std::string_view text);
// A number or a date (Julian day number, 0 for blank) in the key's stored form; `out` holds
// form.Length bytes.
void EncodeKey(const TXbKeyForm& form, double value, uint8_t* out);
std::string EncodeKey(const TXbKeyForm& form, double value);

}  // namespace kv
