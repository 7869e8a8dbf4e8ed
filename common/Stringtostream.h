#pragma once
// Quoted strings in text streams: an apostrophe, the text unchanged, an apostrophe. No escaping,
// so a text holding a line break cannot be stored. Streams hold code page 1252.

#include <istream>
#include <ostream>
#include <string>

namespace kv {

// Writes 'text' without a line end; the caller ends the line.
void WriteStringToStream(std::ostream& out, const std::string& text);

// Reads one line and returns it trimmed of blanks, without the two quotes when it begins and
// ends with one (blanks inside the quotes stay); a line without that pair is returned as it
// stands.
std::string ReadStringFromStream(std::istream& in);

}  // namespace kv
