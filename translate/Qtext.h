#pragma once
// Texts cross between the library (UTF-8 std::string) and Qt here, and nowhere else.

#include <QString>
#include <string>

namespace kv {

inline QString Q(const std::string& text) {
    return QString::fromStdString(text);
}
inline std::string Str(const QString& text) {
    return text.toStdString();
}

}  // namespace kv
