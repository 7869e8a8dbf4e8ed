#pragma once
// The platform's strict text-to-number conversion.

#include <string>

namespace kv {

// An optional sign followed by decimal digits, nothing else, within 32 bits; otherwise throws
// EConvertError ("'text' is not a valid integer value").
int StrToInt(const std::string& text);

}  // namespace kv
