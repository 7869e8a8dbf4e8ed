#pragma once

#include <string>

namespace kv {

// The display text of |rad| in degrees, minutes and seconds with one decimal, UTF-8 with the
// degree sign U+00B0: "45° 20'  5.0\"" (three-digit degrees above 90: "120° 30'  0.0\"").
// Seconds that would show as 60.0 show the next minute instead. The caller adds N/S or E/W.
std::string Rad2SexagFmt(double rad);

}  // namespace kv
