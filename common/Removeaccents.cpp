#include "common/Removeaccents.h"

namespace kv {
namespace {

// The plain letter of code points U+00C0..U+00DC, or 0 when the letter stays.
constexpr char kPlain[] = "AAAAAA\0CEEEEIIII\0NOOOOO\0\0UUUU";

}  // namespace

void RemoveUpperCaseAccents(std::string& text) {
    // Every letter of the table is U+00C0..U+00DC, two bytes in UTF-8: C3 80..C3 9C.
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte == 0xC3 && i + 1 < text.size()) {
            const auto next = static_cast<unsigned char>(text[i + 1]);
            if (next >= 0x80 && next <= 0x9C && kPlain[next - 0x80] != '\0') {
                out += kPlain[next - 0x80];
                ++i;
                continue;
            }
        }
        out += text[i];
    }
    text = std::move(out);
}

}  // namespace kv
