/*
 * Splits text into lines two ways: SplitLines over a whole buffer, ReadTextLine straight from a
 * stream's buffer one byte at a time, leaving the bytes undecoded.
 */
#include "common/Textlines.h"

namespace kv {

std::vector<std::string> SplitLines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            // CR LF counts as one end: "a\r\nb\rc" gives "a", "b", "c".
            lines.emplace_back(text.substr(start, i - start));
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
            start = i + 1;
        }
    }
    // No empty line is added after a final end: "a\n\n" gives "a" and "".
    if (start < text.size()) {
        lines.emplace_back(text.substr(start));
    }
    return lines;
}

}  // namespace kv

namespace kv {

bool ReadTextLine(std::istream& in, std::string& line, bool bareCr) {
    line.clear();
    std::streambuf* buffer = in.rdbuf();
    // A stream already at its end or failed reads nothing, so a call after the last line returns
    // false.
    if (buffer == nullptr || !in.good()) {
        in.setstate(std::ios::failbit);
        return false;
    }
    using Traits = std::char_traits<char>;
    bool any = false;
    for (;;) {
        const Traits::int_type c = buffer->sbumpc();
        if (Traits::eq_int_type(c, Traits::eof())) {
            // A last line without an end still counts: only an empty read sets failbit too.
            in.setstate(any ? std::ios::eofbit : std::ios::eofbit | std::ios::failbit);
            return any;
        }
        any = true;
        const char ch = Traits::to_char_type(c);
        if (ch == '\n') {
            return true;
        }
        if (ch == '\r') {
            // Peeks without consuming, so a CR followed by anything else leaves that byte for the
            // next read; without `bareCr` the CR itself stays in the line.
            const Traits::int_type next = buffer->sgetc();
            if (Traits::eq_int_type(next, Traits::to_int_type('\n'))) {
                buffer->sbumpc();
                return true;
            }
            if (bareCr) {
                return true;
            }
        }
        line += ch;
    }
}

}  // namespace kv
