#pragma once
// CSV as our programs write it (RFC 4180 quoting): a field holding a comma, a double quote, a
// carriage return or a line feed is enclosed in double quotes, its quotes doubled; any other
// field is written as it is. Lines end with "\n", as the programs' CSV always has (every CSV
// reader takes it). Text is written as given: the callers give UTF-8.

#include <string>
#include <string_view>
#include <vector>

namespace kv {

std::string CsvField(std::string_view text);
// The fields quoted where needed, separated by commas, and the line's end.
std::string CsvLine(const std::vector<std::string>& fields);

}  // namespace kv
