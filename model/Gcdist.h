#pragma once
// Great-circle distance on the sphere of Geoconst.h, in km.

#include "model/Tgeocoord.h"

namespace kv {

// The coordinates are used as they are.
double GcDist(const TGeoCoord& a, const TGeoCoord& b);
// Latitudes and longitudes in radians, normalised first as TGeoCoord::SetLatRad/SetLonRad do.
double GcDist(const double& lat1, const double& lon1, const double& lat2, const double& lon2);

}  // namespace kv
