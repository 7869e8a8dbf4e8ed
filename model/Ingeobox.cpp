/*
 * Checks the latitude first, then the longitude in one of two ways chosen by the order of the
 * bounds.
 */
#include "model/Ingeobox.h"

namespace kv {

bool InGeoBox(const TGeoCoord& point, const TGeoCoord& southWest, const TGeoCoord& northEast) {
    const double lat = point.GetLatRad();
    if (lat < southWest.GetLatRad() || lat > northEast.GetLatRad()) {
        return false;
    }
    const double lon = point.GetLonRad();
    const double west = southWest.GetLonRad();
    const double east = northEast.GetLonRad();
    if (west < east) {
        return west <= lon && lon <= east;
    }
    // For west 170 and east -170 degrees, both 180 and -175 pass, while 0 fails both tests.
    return lon <= east || lon >= west;
}

}  // namespace kv
