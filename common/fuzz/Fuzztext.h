#pragma once
// Text checks the fuzz targets share, read by the C library's own UTF-8 decoder rather than by
// the code under test.

#include <clocale>
#include <cstdlib>
#include <cwchar>
#include <string>

namespace kv {

// Calls `take` with each character of a UTF-8 text; false when the text is not UTF-8 or when
// `take` refuses a character.
template <class Take>
bool FuzzEachCharacter(const std::string& text, Take take) {
    static const locale_t utf8 = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
    if (utf8 == nullptr) {
        std::abort();
    }
    const locale_t previous = ::uselocale(utf8);
    std::mbstate_t state{};
    bool good = true;
    for (size_t at = 0; at < text.size() && good;) {
        wchar_t c = 0;
        const size_t n = std::mbrtowc(&c, text.data() + at, text.size() - at, &state);
        good = n != 0 && n != static_cast<size_t>(-1) && n != static_cast<size_t>(-2) && take(c);
        at += good ? n : 0;
    }
    ::uselocale(previous);
    return good;
}

// UTF-8 with no NUL.
inline bool FuzzValidUtf8(const std::string& text) {
    return FuzzEachCharacter(text, [](wchar_t) { return true; });
}

// UTF-8 with no control character (a line end allowed when `lineEnds`): safe to show.
inline bool FuzzShowable(const std::string& text, bool lineEnds = false) {
    return FuzzEachCharacter(text, [lineEnds](wchar_t c) {
        return !(c < 0x20 || (c >= 0x7F && c <= 0x9F)) || (lineEnds && c == L'\n');
    });
}

}  // namespace kv
