#pragma once
// Keyed lines of the station and pattern text files: a key such as "Channel:" directly followed
// by its value. Streams hold code page 1252; keys and values are UTF-8.

#include <istream>
#include <string>

namespace kv {

// Reads the next line of `in` (always consumed) and returns in `value` what follows `key` at its
// start, without trailing blanks and control bytes. Throws kv::Exception
// "kv::GetNextRecord has failed.\nVariable NAME Not Found" when the line does not start with
// `key`. An empty key returns the whole line.
void GetNextRecord(std::istream& in, const std::string& key, std::string& value);

// One line of `in` up to the next LF or CR LF (consumed, not kept), decoded from code page 1252.
// At the end of the stream, what was read, possibly nothing.
std::string ReadLine(std::istream& in);

// `text` without the trailing bytes at or below the blank.
std::string TrimRight(const std::string& text);
// `text` without the leading and trailing bytes at or below the blank.
std::string Trim(const std::string& text);

}  // namespace kv
