#pragma once

#include <istream>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

// The lines of a text, each ended by CR LF, CR or LF (a last line may have no end); the bytes are
// left as they are.
std::vector<std::string> SplitLines(std::string_view text);

// The one line reader of text files: reads the next line of `in` into `line`, without its end.
// A line ends with LF or CR LF (files made on either platform), and also with a bare CR when
// `bareCr` is set. Returns false at the end of the stream when nothing was left to read; the
// bytes are left as they are (no decoding).
bool ReadTextLine(std::istream& in, std::string& line, bool bareCr = false);

}  // namespace kv
