#pragma once

#include <string>

namespace kv {

// The signed packed text DDMMSS.ss (DDDMMSS.ss from 100 degrees): 45° 20' 5.25" gives
// "452005.25", the same angle negative "-452005.25". A negative angle above -1 degree keeps its
// sign on a zero degree field ("-002005.25"), so the text still reads back as the same angle.
std::string Rad2SexagString(double rad);

}  // namespace kv
