#include "index/fuzz/Indexfuzztargets.h"

#include <unistd.h>

#include <clocale>
#include <cwchar>
#include <exception>
#include <string>

#include "common/Exceptions.h"
#include "common/fuzz/Fuzzscratch.h"
#include "index/Tmdxcreator.h"

namespace kv {
namespace {

bool Trimmed(const std::string& text) {
    return text.empty() || (text.front() != ' ' && text.back() != ' ' && text.front() != '\t' &&
                            text.back() != '\t');
}

// Whether the text is UTF-8 with no control character, read by the C library's own decoder.
bool Showable(const std::string& text) {
    static const locale_t utf8 = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
    if (utf8 == nullptr) {
        std::abort();
    }
    const locale_t previous = ::uselocale(utf8);
    std::mbstate_t state{};
    bool showable = true;
    for (size_t at = 0; at < text.size() && showable;) {
        wchar_t c = 0;
        const size_t n = std::mbrtowc(&c, text.data() + at, text.size() - at, &state);
        showable = n != 0 && n != static_cast<size_t>(-1) && n != static_cast<size_t>(-2) &&
                   !(c < 0x20 || (c >= 0x7F && c <= 0x9F));
        at += showable ? n : 0;
    }
    ::uselocale(previous);
    return showable;
}

}  // namespace

int FuzzMdxListing(const uint8_t* data, size_t size) {
    const TFuzzScratch scratch;
    scratch.Write("FMSTATIO.DBF", std::string());
    const std::string listing = scratch.Write("listmdx.dat", data, size);
    TMdxCreator creator;
    creator.SetDatabasePath(scratch.Folder());
    creator.SetMdxListingFile(listing);
    std::string message;
    bool accepted = false;
    try {
        accepted = creator.ValidateMdxListingFile(message);
    } catch (const Exception&) {
        return 1;  // the listing is there and readable: a refusal says why, it does not throw
    }
    if (!accepted) {
        return message.empty() ? 1 : 0;
    }
    for (const TMdxCreator::TEntry& entry : creator.Entries()) {
        if (::access(entry.Table.c_str(), F_OK) != 0 || !Trimmed(entry.Tag) ||
            !Trimmed(entry.Expression)) {
            return 1;
        }
    }
    for (const std::string& remark : creator.GetRemarks()) {
        if (!Showable(remark)) {
            return 1;
        }
    }
    return 0;
}

}  // namespace kv
