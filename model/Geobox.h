#pragma once

#include "model/Tgeocoord.h"

namespace kv {

// The latitude-longitude box enclosing the circle of `radius` km around `centre`. When the circle
// covers a pole the box spans all longitudes up to that pole and the flag of that pole is set.
// A box whose south-west longitude exceeds its north-east longitude straddles the 180th
// meridian (see InGeoBox).
void GeoBox(const TGeoCoord& centre, const double& radius, TGeoCoord& southWest,
            TGeoCoord& northEast, bool& northPole, bool& southPole);

}  // namespace kv
