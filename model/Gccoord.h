#pragma once
// The point reached from an origin by travelling `dist` km along the great circle that leaves it
// at bearing `bear` (radians clockwise from true north; any value, negative ones included).
//
// The raw forms (results in doubles) give the latitude in [-Pi/2, Pi/2] and a longitude that is
// not wrapped; the forms that produce a TGeoCoord normalise it.
//
// At a pole every longitude denotes the same point, so the longitude there is a convention:
// - origin at a pole: as it has always been, lon0 - Pi - bear while the path has not passed the
//   other pole (distance below Pi radians of arc, or an even number of half turns), lon0 after;
// - destination at a pole (within 1e-6 rad): the meridian the path arrives along, that is lon0
//   when the pole reached is the one the bearing first heads for (north for bearings within
//   90 degrees of north, south otherwise), lon0 + Pi when the path went over the other pole
//   first. So heading north from 45 N 75 W for 5000.4 km gives 90 N 75 W.

#include "model/Tgeocoord.h"

namespace kv {

void GcCoord(const double& lat0, const double& lon0, const double& dist, const double& bear,
             double& lat, double& lon);
TGeoCoord GcCoord(const TGeoCoord& origin, const double& dist, const double& bear);
void GcCoord(const TGeoCoord& origin, const double& dist, const double& bear, TGeoCoord& dest);
void GcCoord(const TGeoCoord& origin, const double& dist, const double& bear, double& lat,
             double& lon);
void GcCoord(const double& lat0, const double& lon0, const double& dist, const double& bear,
             TGeoCoord& dest);

}  // namespace kv
