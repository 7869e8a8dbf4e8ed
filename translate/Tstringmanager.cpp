/*
 * Looks up numbered texts in the current language, switches language with an optional
 * notification, and stores or loads the English and French lists as two binary properties.
 */
#include "translate/Tstringmanager.h"

std::string TStringManager::GetString(int index) const {
    const TStrings& list = Language == kv::lgEnglish ? English : French;
    // The bound comes from the English count as well as the current list, so index 5 with six
    // English but four French texts gives "" while French is shown.
    if (index < 0 || index >= GetCount() || index >= static_cast<int>(list.size())) {
        return "";
    }
    return list[static_cast<std::size_t>(index)];
}

void TStringManager::Translate(kv::TLanguage language) {
    if (language == Language) {
        return;
    }
    Language = language;
    if (OnLanguageChange) {
        OnLanguageChange(this);
    }
}

std::string TStringManager::WriteData() const {
    std::string out;
    kv::WriteListProperty(out, "EnglishStringList", English);
    kv::WriteListProperty(out, "FrenchStringList", French);
    return out;
}

void TStringManager::ReadData(std::string_view bytes) {
    kv::TPropertyReader reader(bytes);
    // The English list is held aside until both properties have read, so a failing read leaves
    // English unchanged.
    TStrings english = kv::BytesToStrings(reader.Expect("EnglishStringList", kv::vaBinary));
    French = kv::BytesToStrings(reader.Expect("FrenchStringList", kv::vaBinary));
    English = std::move(english);
}
