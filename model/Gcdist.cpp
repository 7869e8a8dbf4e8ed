#include "model/Gcdist.h"

#include <cmath>

#include "model/Geoconst.h"

namespace kv {

double GcDist(const TGeoCoord& a, const TGeoCoord& b) {
    const double latA = a.GetLatRad();
    const double latB = b.GetLatRad();
    // On one meridian the distance is the latitude difference itself, free of the rounding of
    // the cosine formula (one degree of latitude is 111.12 km to the last digit).
    if (a.GetLonRad() == b.GetLonRad()) {
        return latA == latB ? 0.0 : std::fabs(latA - latB) * EarthRadius_km;
    }
    const double c = std::cos(latA) * std::cos(latB) * std::cos(a.GetLonRad() - b.GetLonRad()) +
                     std::sin(latA) * std::sin(latB);
    if (c >= 1.0) {
        return 0.0;
    }
    if (c <= -1.0) {
        return HalfCircumference_km;
    }
    return std::acos(c) * EarthRadius_km;
}

double GcDist(const double& lat1, const double& lon1, const double& lat2, const double& lon2) {
    TGeoCoord a;
    a.SetLatRad(lat1);
    a.SetLonRad(lon1);
    TGeoCoord b;
    b.SetLatRad(lat2);
    b.SetLonRad(lon2);
    return GcDist(a, b);
}

}  // namespace kv
