#pragma once

#include <string>

namespace kv {

// The signed packed text DDMMSS (DDDMMSS from 100 degrees) in whole seconds: 45° 20' 30" gives
// "452030", -75° 15' 0" gives "-751500". A negative angle above -1 degree keeps its sign on a
// zero degree field ("-003000"), so database expressions built from it keep the hemisphere.
std::string Rad2SexagStringInt(double rad);

}  // namespace kv
