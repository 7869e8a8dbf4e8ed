#pragma once
// Initial great-circle bearing from one point to another: radians clockwise from true north,
// 0 to 2 Pi.
//
// `dist` is in-out: a negative value asks for the distance (km) to be computed with GcDist and
// written back; a value >= 0 is taken as the known distance and saves that computation.

#include "model/Tgeocoord.h"

namespace kv {

void GcBear(const TGeoCoord& from, const TGeoCoord& to, double& dist, double& bear);
// `backBear` is the bearing from `to` back to `from`, computed on its own (not bear +- Pi: on a
// great circle the two differ).
void GcBear(const TGeoCoord& from, const TGeoCoord& to, double& dist, double& bear,
            double& backBear);
double GcBear(const TGeoCoord& from, const TGeoCoord& to);
double GcBear(const TGeoCoord& from, const TGeoCoord& to, double& dist);
// Latitudes and longitudes in radians, normalised first.
void GcBear(const double& lat1, const double& lon1, const double& lat2, const double& lon2,
            double& dist, double& bear);

}  // namespace kv
