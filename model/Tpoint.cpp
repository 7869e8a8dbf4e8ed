/*
 * Compares two plane points coordinate by coordinate, within 1e-7.
 */
#include "model/Tpoint.h"

#include <cmath>

namespace kv {

bool TPoint::operator==(const TPoint& other) const {
    return std::fabs(X - other.X) < 1e-7 && std::fabs(Y - other.Y) < 1e-7;
}

}  // namespace kv
