#pragma once
// The interface language; every bilingual text is chosen with it at the point of use.

#include <cstdint>
#include <string>

namespace kv {

enum TLanguage : std::uint8_t { lgEnglish = 0, lgFrench = 1 };

// The English text for lgEnglish, the French one otherwise.
inline std::string Tr(TLanguage language, const std::string& english, const std::string& french) {
    return language == lgEnglish ? english : french;
}

}  // namespace kv
