#pragma once
// Numbers as text, the same on every desktop. Files, streams, expressions, SQL and registry
// values always write and read "." as the decimal separator, whatever the process locale a
// front end has set (a French desktop would otherwise read "88.5" as 88). Texts shown to the
// user take the user's separator through an explicit locale object, never the process locale.

#include <cstdarg>
#include <string>
#include <string_view>

namespace kv {

// printf into a string under the C locale: the usual conversions (%i, %5.2f, %.15g, %9.12f ...)
// with "." whatever the process locale.
std::string FormatC(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string FormatCv(const char* format, std::va_list args);

// sscanf under the C locale; returns what sscanf returns (the number of conversions, or EOF).
int ScanC(const char* text, const char* format, ...) __attribute__((format(scanf, 2, 3)));

// Strict conversion: an optional sign, digits with an optional "." fraction and exponent, blanks
// around allowed, nothing else, finite. Throws EConvertError
// ("'text' is not a valid floating point value").
double StrToFloat(const std::string& text);
bool TryStrToFloat(std::string_view text, double& value);

// The same for a text typed by a user or written on another desktop, whose decimal separator
// may be "," or "." (one of them, once).
double StrToFloatAnySeparator(const std::string& text);
bool TryStrToFloatAnySeparator(std::string_view text, double& value);

// The longest number at the start of `text` (after leading blanks), as strtod reads it under the
// C locale; `used` receives the number of bytes taken, 0 when there is no number (value 0).
double ParseFloatPrefix(std::string_view text, std::size_t& used);

// The field readings of the extract's tables, which every reader of them must share: the signed
// decimal integer at the start of the text, blanks first skipped, clamped to ±2147483647; the
// decimal number at its start. 0 when there is none.
int LeadingInteger(std::string_view text);
double LeadingFloat(std::string_view text);

// The shortest text that reads back as the same double ("0.1", "100.0004", "1e+100").
std::string FloatToStrRoundTrip(double value);

// `value` with `decimals` decimals and "." (the "0.00" pattern in files and streams).
std::string FormatFixed(double value, int decimals);

// The decimal separator of the user's numeric locale (LC_ALL, LC_NUMERIC, LANG), "." when it
// cannot be loaded. Read through a locale object of its own.
std::string DisplayDecimalSeparator();

// `value` with `decimals` decimals and the user's decimal separator, for display.
std::string FormatFixedForDisplay(double value, int decimals);

// A text formatted with "." turned into the user's form (every "." becomes the separator).
std::string ToDisplayDecimal(std::string text);

}  // namespace kv
