#pragma once

#include "model/Tgeocoord.h"

namespace kv {

// Whether `point` lies in the box (bounds included). A box whose south-west longitude is not
// below its north-east longitude straddles the 180th meridian: it holds the longitudes from the
// south-west one eastward to 180 and from -180 to the north-east one.
bool InGeoBox(const TGeoCoord& point, const TGeoCoord& southWest, const TGeoCoord& northEast);

}  // namespace kv
