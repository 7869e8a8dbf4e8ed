#pragma once

#include <string>

namespace kv {

// Replaces the accented upper-case letters of code page 1252 (É È Ê Ë, À-Å, Ç, Ì-Ï, Ñ, Ò-Ö,
// Ù-Ü) by their plain letters, in place. Lower-case letters and Æ Ð Ø Ý Þ stay.
void RemoveUpperCaseAccents(std::string& text);

}  // namespace kv
