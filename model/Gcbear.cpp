/*
 * Computes the initial great-circle bearing by the spherical law of cosines. It asks GcDist for
 * the distance only when the caller passes a negative one. The other overloads wrap the core form:
 * they build TGeoCoord values, return the bearing, or run it a second time for the back bearing.
 */
#include "model/Gcbear.h"

#include <algorithm>
#include <cmath>

#include "model/Gcdist.h"
#include "model/Geoconst.h"

namespace kv {

void GcBear(const TGeoCoord& from, const TGeoCoord& to, double& dist, double& bear) {
    if (dist < 0.0) {
        dist = GcDist(from, to);
    }
    // Coincident points have no direction, so 0 is returned.
    if (dist == 0.0) {
        bear = 0.0;
        return;
    }
    const double latFrom = from.GetLatRad();
    const double latTo = to.GetLatRad();
    if (std::fabs(from.GetLonRad() - to.GetLonRad()) < 1e-10) {  // one meridian
        // On one meridian the bearing is due south when the origin lies farther north, and due
        // north otherwise.
        bear = latFrom > latTo ? Pi : 0.0;
        return;
    }
    const double delta = dist * KmToRad;
    const double num = std::sin(latTo) - std::cos(delta) * std::sin(latFrom);
    const double den = std::sin(delta) * std::cos(latFrom);
    // The ratio is clamped against rounding. A zero denominator (an origin at a pole, or an arc
    // that is a multiple of Pi) takes the sign of the numerator instead.
    const double e = den != 0.0 ? std::clamp(num / den, -1.0, 1.0) : (num > 0.0 ? 1.0 : -1.0);
    bear = std::acos(e);
    if (std::sin(from.GetLonRad() - to.GetLonRad()) > 0.0) {  // the destination lies west
        bear = TwoPi - bear;
    }
}

void GcBear(const TGeoCoord& from, const TGeoCoord& to, double& dist, double& bear,
            double& backBear) {
    GcBear(from, to, dist, bear);
    // The same dist serves both directions. After the first call it is no longer negative, so
    // GcDist runs at most once.
    GcBear(to, from, dist, backBear);
}

double GcBear(const TGeoCoord& from, const TGeoCoord& to) {
    double dist = -1.0;
    return GcBear(from, to, dist);
}

double GcBear(const TGeoCoord& from, const TGeoCoord& to, double& dist) {
    double bear = 0.0;
    GcBear(from, to, dist, bear);
    return bear;
}

void GcBear(const double& lat1, const double& lon1, const double& lat2, const double& lon2,
            double& dist, double& bear) {
    TGeoCoord from;
    from.SetLatRad(lat1);
    from.SetLonRad(lon1);
    TGeoCoord to;
    to.SetLatRad(lat2);
    to.SetLonRad(lon2);
    GcBear(from, to, dist, bear);
}

}  // namespace kv
