#include "model/Geobox.h"

#include <algorithm>
#include <cmath>

#include "model/Geoconst.h"

namespace kv {

void GeoBox(const TGeoCoord& centre, const double& radius, TGeoCoord& southWest,
            TGeoCoord& northEast, bool& northPole, bool& southPole) {
    // By value: the results may be written into the centre itself.
    const double lat = centre.GetLatRad();
    const double lon = centre.GetLonRad();
    const double a = radius * KmToRad;
    bool north = false;
    bool south = false;
    double swLat = 0.0;
    double neLat = 0.0;
    double swLon = 0.0;
    double neLon = 0.0;
    // c: the angular distance from the centre to the nearer pole.
    const double c = lat >= 0.0 ? HalfPi - lat : HalfPi + lat;
    if (c < a && lat >= 0.0) {
        north = true;
        swLat = TGeoCoord().SetLatRad(lat - a);
        neLat = HalfPi;
        swLon = -Pi;
        neLon = Pi;
        if (lat - a < -HalfPi) {
            south = true;
            swLat = -HalfPi;
        }
    } else if (c < a) {
        south = true;
        swLat = -HalfPi;
        neLat = TGeoCoord().SetLatRad(lat + a);
        swLon = -Pi;
        neLon = Pi;
    } else {
        swLat = TGeoCoord().SetLatRad(lat - a);
        neLat = TGeoCoord().SetLatRad(lat + a);
        // A circle reaching just to a pole touches the meridians 90 degrees either side, so the
        // ratio never exceeds 1 but for rounding; a centre at a pole (radius 0) spans them all.
        const double sinC = std::sin(c);
        const double dlon = sinC > 0.0 ? std::asin(std::min(1.0, std::sin(a) / sinC)) : Pi;
        swLon = TGeoCoord().SetLonRad(lon - dlon);
        neLon = TGeoCoord().SetLonRad(lon + dlon);
    }
    while (swLon < -Pi) {
        swLon += TwoPi;
    }
    while (neLon > Pi) {
        neLon -= TwoPi;
    }
    southWest.SetLatRad(swLat);
    southWest.SetLonRad(swLon);
    northEast.SetLatRad(neLat);
    northEast.SetLonRad(neLon);
    northPole = north;
    southPole = south;
}

}  // namespace kv
