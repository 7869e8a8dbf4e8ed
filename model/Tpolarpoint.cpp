#include "model/Tpolarpoint.h"

#include <cmath>

namespace kv {

void TPolarPoint::SetAngle(double angle) {
    // fmod is exact, where subtracting 360 repeatedly would round; a tiny negative angle that
    // rounds up to 360 is 0.
    double a = std::fmod(angle, 360.0);
    if (a < 0.0) {
        a += 360.0;
    }
    Angle = a >= 360.0 ? 0.0 : a;
}

bool TPolarPoint::operator==(const TPolarPoint& other) const {
    return std::fabs(Angle - other.Angle) < 0.0001;
}

bool TPolarPoint::operator<(const TPolarPoint& other) const {
    return other.Angle - Angle >= 0.0001;
}

std::ostream& operator<<(std::ostream& out, const TPolarPoint& point) {
    return out << point.GetAngle() << ' ' << point.GetValue();
}

std::istream& operator>>(std::istream& in, TPolarPoint& point) {
    in.exceptions(std::ios::badbit | std::ios::failbit);
    double angle = 0.0;
    double value = 0.0;
    in >> angle >> value;
    point = TPolarPoint(angle, value);
    return in;
}

}  // namespace kv
