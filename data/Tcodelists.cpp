/*
 * Gives every code-list accessor the same path. Loaded returns the family's list, first calling
 * the reader's Load callback when the slot is empty. Any exception is rethrown with the reader and
 * operation named.
 */
#include "data/Tcodelists.h"

#include "common/Cp1252.h"
#include "common/Exceptions.h"

namespace kv {

const TCodeList* TCodeLists::Loaded(TCodeFamily family) {
    if (!Lists[family]) {
        Load(family);
    }
    // Load may leave the slot empty without throwing. Then nullptr comes back: Codes and Descs
    // leave out unchanged, and Desc returns an empty text.
    return Lists[family] ? &*Lists[family] : nullptr;
}

void TCodeLists::Codes(TCodeFamily family, const std::string& operation,
                       std::vector<std::string>& out) {
    try {
        if (const TCodeList* list = Loaded(family)) {
            out = list->Codes;
        }
    } catch (...) {
        RethrowWithContext(Reader + "::" + operation + " has failed.");
    }
}

void TCodeLists::Descs(TCodeFamily family, const std::string& operation,
                       std::vector<std::string>& out, TLanguage language) {
    try {
        if (const TCodeList* list = Loaded(family)) {
            out = language == lgEnglish ? list->English : list->French;
        }
    } catch (...) {
        RethrowWithContext(Reader + "::" + operation + " has failed.");
    }
}

std::string TCodeLists::Desc(TCodeFamily family, const std::string& operation,
                             const std::string& code, TLanguage language) {
    try {
        const TCodeList* list = Loaded(family);
        if (list == nullptr) {
            return std::string();
        }
        // The search is a linear scan that ignores case, and the first matching code wins.
        const std::string wanted = UpperCase(code);
        for (size_t i = 0; i < list->Codes.size(); ++i) {
            if (UpperCase(list->Codes[i]) == wanted) {
                // The text is read at the code's own position in the English or French list.
                return language == lgEnglish ? list->English[i] : list->French[i];
            }
        }
        return std::string();
    } catch (...) {
        RethrowWithContext(Reader + "::" + operation + " has failed.");
    }
}

}  // namespace kv
