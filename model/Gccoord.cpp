/*
 * Finds the destination point on the sphere from an origin, a distance in km and a bearing,
 * applying the spherical law of cosines first to the latitude and then to the longitude
 * difference. Every public overload funnels into Destination and converts to or from TGeoCoord,
 * whose setters normalise. The poles get their own longitude rules because the longitude formula
 * divides by the cosines of both latitudes.
 */
#include "model/Gccoord.h"

#include <cmath>

#include "model/Geoconst.h"

namespace kv {

namespace {

void Destination(const double lat0, const double lon0, const double dist, const double bear,
                 double& lat, double& lon) {
    if (dist == 0.0) {
        lat = lat0;
        lon = lon0;
        return;
    }
    double b = bear;
    if (b < -1e4) {  // an absurd bearing: take the whole turns off in one step
        b = std::fmod(b, TwoPi);
    }
    // Brings the bearing into [0, 2 Pi]. The fmod above keeps this loop short for huge negative
    // input.
    while (b < 0.0) {
        b += TwoPi;
    }
    if (b > TwoPi) {
        b = std::fmod(b, TwoPi);
    }
    const double s0 = std::sin(lat0);
    const double c0 = std::cos(lat0);
    const double delta = dist * KmToRad;
    const double x = std::cos(b) * std::sin(delta) * c0 + s0 * std::cos(delta);
    // x is the sine of the destination latitude. Rounding can push it just past 1 or -1, which is
    // then taken as the pole.
    lat = x > 1.0 ? HalfPi : (x < -1.0 ? -HalfPi : std::asin(x));

    if (std::fabs(c0) < 1e-6) {  // the origin is at a pole
        // Counts completed half turns of arc; an even count means the path has not yet passed the
        // other pole.
        const double halfTurns = std::trunc(delta * InvPi);
        lon = std::fmod(halfTurns, 2.0) == 0.0 ? lon0 - Pi - bear : lon0;
        return;
    }
    const double cosLat = std::cos(lat);
    if (std::fabs(cosLat) < 1e-6) {  // the destination is at a pole: the meridian of arrival
        const bool headsNorth = std::cos(b) > 0.0;
        // For example, heading north from 45 N gives cos(b) > 0 and lat > 0, so the longitude
        // stays lon0.
        lon = (lat > 0.0) == headsNorth ? lon0 : lon0 + Pi;
        return;
    }
    // a is the cosine of the longitude difference. Values at or above 1 mean no change, and values
    // at or below -1 mean half a turn.
    const double a = (std::cos(delta) - s0 * std::sin(lat)) / (c0 * cosLat);
    if (a > 1.0 || std::fabs(a - 1.0) < 1e-12) {
        lon = lon0;
        return;
    }
    const double dlon = (a < -1.0 || std::fabs(a + 1.0) < 1e-12) ? Pi : std::acos(a);
    // Bearings below Pi head east, so the difference is added; the others subtract it.
    lon = b < Pi ? lon0 + dlon : lon0 - dlon;
}

}  // namespace

void GcCoord(const double& lat0, const double& lon0, const double& dist, const double& bear,
             double& lat, double& lon) {
    // By value, so that the results may be written into the variables of the origin.
    Destination(lat0, lon0, dist, bear, lat, lon);
}

TGeoCoord GcCoord(const TGeoCoord& origin, const double& dist, const double& bear) {
    TGeoCoord dest;
    GcCoord(origin.GetLatRad(), origin.GetLonRad(), dist, bear, dest);
    return dest;
}

void GcCoord(const TGeoCoord& origin, const double& dist, const double& bear, TGeoCoord& dest) {
    GcCoord(origin.GetLatRad(), origin.GetLonRad(), dist, bear, dest);
}

void GcCoord(const TGeoCoord& origin, const double& dist, const double& bear, double& lat,
             double& lon) {
    GcCoord(origin.GetLatRad(), origin.GetLonRad(), dist, bear, lat, lon);
}

void GcCoord(const double& lat0, const double& lon0, const double& dist, const double& bear,
             TGeoCoord& dest) {
    double lat = 0.0;
    double lon = 0.0;
    GcCoord(lat0, lon0, dist, bear, lat, lon);
    dest.SetLatRad(lat);
    dest.SetLonRad(lon);
}

}  // namespace kv
