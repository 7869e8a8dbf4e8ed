#pragma once

#include "model/Tgeocoord.h"

namespace kv {

// The distance (km) of a point from a line segment on the sphere, and the nearest point of the
// segment (the foot). The point is given by its distance `dist` and bearing `bear` from the
// segment's origin, the segment by its length and bearing from the origin. A point behind the
// origin (bearings 90 degrees or more apart) is measured to the origin, one beyond the end to
// the end.
void PointLineDist(const double& dist, const double& bear, const double& lat0, const double& lon0,
                   const double& length, const double& lineBear, double& result, double& footLat,
                   double& footLon);
// The same with a coordinate; the foot is normalised.
void PointLineDist(const double& dist, const double& bear, const TGeoCoord& origin,
                   const double& length, const double& lineBear, double& result, TGeoCoord& foot);

}  // namespace kv
