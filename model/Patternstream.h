#pragma once
// The text forms shared by patterns, antenna patterns and pattern lists: labelled lines (labels
// right-aligned in 30 columns), whitespace-separated tokens read straight from the stream buffer,
// numbers written and read with "." whatever the locale, and the pattern files themselves.

#include <functional>
#include <ios>
#include <istream>
#include <ostream>
#include <string>
#include <string_view>

namespace kv {

// Appends `label` right-aligned in 30 columns (the label text holds its colon and a blank).
void AppendLabel(std::string& out, std::string_view label);
// Appends `text` right-aligned in `width` columns.
void AppendRightAligned(std::string& out, std::string_view text, std::size_t width);

// A floating value in the notation `stream` is set to: fixed or scientific with its precision
// (16 decimals inside a station record); in the default notation, the shortest text that reads
// back as the same double, because 6 significant digits would merge points 0.0004 degree apart.
std::string FormatStreamFloat(const std::ios_base& stream, double value);

// The next whitespace-delimited token; false (and the fail bit set) when the stream holds none.
bool ReadToken(std::istream& in, std::string& token);
// The next token, which must be there; a stream failure (std::ios_base::failure) otherwise.
std::string ReadRequiredToken(std::istream& in);
// An integer as stream extraction reads one: blanks skipped, an optional sign, digits; the
// rest of the token stays in the stream. A stream failure when there are no digits. Like
// extraction, it sets the end-of-file bit when the digits run into the end of the stream.
int ReadIntValue(std::istream& in);
// A count of `what` (points, patterns) before that many items: a negative one would leave the
// items unread, so it throws kv::Exception "Invalid <what> count <n>: ...".
int ReadCountValue(std::istream& in, const char* what);
// A whole token that must be a number ("." as separator, exponent allowed); a stream failure
// otherwise.
double ReadFloatValue(std::istream& in);
// The next non-blank character; a stream failure at the end.
char ReadCharValue(std::istream& in);
// Drops what is left of the current line, its line end included.
void SkipRestOfLine(std::istream& in);
// Sets the fail bit and throws the stream failure, whatever the stream's exception mask.
[[noreturn]] void ThrowStreamFailure(std::istream& in, const char* what);

// The closing line of an older form may be the last of its file without a line end: no value
// was cut there, so the end-of-file bit it leaves is taken back (see CheckNotCutShort).
void EndOlderForm(std::istream& in);
// After a whole stream form was read from the file `fileName`: every line of the current forms
// ends with a line end, so a value that ran into the end of the file (the end-of-file bit set)
// may have lost its end, and a number cut short still reads as a number. Throws kv::Exception
// naming the file and its last line.
void CheckNotCutShort(std::istream& in, const std::string& fileName);

// Throws kv::Exception "Cannot store <field>: <value> is not a finite number, ..." when `value`
// is an infinity or not a number: the readers take finite numbers only, so such a value would
// make a file that cannot be read back.
void CheckStorableNumber(std::string_view field, double value);

// `name` with `extension` appended unless its own extension, upper-cased, is `extension`
// upper-cased.
std::string WithExtension(const std::string& name, const std::string& extension);

// Writes a file through `write`; throws kv::Exception "<context>\n<reason>" when the file cannot
// be created or any byte of it cannot be written (disk full included).
void WriteTextFile(const std::string& name, const std::string& context,
                   const std::function<void(std::ostream&)>& write);

}  // namespace kv
