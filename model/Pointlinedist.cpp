#include "model/Pointlinedist.h"

#include <cmath>

#include "model/Deltabear.h"
#include "model/Gccoord.h"
#include "model/Geoconst.h"

namespace kv {

void PointLineDist(const double& dist, const double& bear, const double& lat0, const double& lon0,
                   const double& length, const double& lineBear, double& result, double& footLat,
                   double& footLon) {
    // By value: the results may share variables with the arguments.
    const double d = dist;
    const double length_km = length;
    const double lb = lineBear;
    const double originLat = lat0;
    const double originLon = lon0;
    double delta = 0.0;
    bool clockwise = true;
    DeltaBear(lb, bear, delta, clockwise);

    if (d <= 1e-6 || length_km <= 1e-6 || delta >= HalfPi) {
        // On the origin, a segment of no length, or a point behind the origin.
        result = d <= 1e-6 ? 0.0 : d;
        footLat = originLat;
        footLon = originLon;
        return;
    }
    double along = 0.0;   // distance from the origin to the foot, along the segment
    if (delta <= 1e-6) {  // on the segment's bearing
        if (d > length_km) {
            result = d - length_km;
            along = length_km;
        } else {
            result = 0.0;
            along = d;
        }
    } else {
        const double dr = d * KmToRad;
        along = std::atan(std::tan(dr) * std::cos(delta)) * EarthRadius_km;
        if (along <= length_km) {
            result = std::asin(std::sin(delta) * std::sin(dr)) * EarthRadius_km;
        } else {  // the foot falls beyond the end: the distance to the end
            along = length_km;
            const double lr = length_km * KmToRad;
            const double c =
                std::cos(dr) * std::cos(lr) + std::sin(dr) * std::sin(lr) * std::cos(delta);
            result =
                c >= 1.0 ? 0.0 : (c <= -1.0 ? HalfCircumference_km : std::acos(c) * EarthRadius_km);
        }
    }
    GcCoord(originLat, originLon, along, lb, footLat, footLon);
}

void PointLineDist(const double& dist, const double& bear, const TGeoCoord& origin,
                   const double& length, const double& lineBear, double& result, TGeoCoord& foot) {
    double footLat = 0.0;
    double footLon = 0.0;
    PointLineDist(dist, bear, origin.GetLatRad(), origin.GetLonRad(), length, lineBear, result,
                  footLat, footLon);
    foot.SetLatRad(footLat);
    foot.SetLonRad(footLon);
}

}  // namespace kv
