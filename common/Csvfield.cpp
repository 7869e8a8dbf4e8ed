/*
 * CsvField quotes a field only when it holds a comma, double quote, CR or LF, doubling each quote,
 * so a"b becomes "a""b". CsvLine joins the fields with commas and ends the line with a line feed.
 */
#include "common/Csvfield.h"

namespace kv {

std::string CsvField(std::string_view text) {
    if (text.find_first_of(",\"\r\n") == std::string_view::npos)
        return std::string(text);
    std::string quoted = "\"";
    for (const char c : text) {
        quoted += c;
        if (c == '"')
            quoted += '"';
    }
    return quoted + "\"";
}

// An empty vector yields a line holding only the line feed.
std::string CsvLine(const std::vector<std::string>& fields) {
    std::string line;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0)
            line += ',';
        line += CsvField(fields[i]);
    }
    return line + "\n";
}

}  // namespace kv
