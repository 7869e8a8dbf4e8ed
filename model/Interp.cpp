/*
 * Straight-line interpolation for scalars and TPoint values; equal abscissas are caught before the
 * division by zero.
 */
#include "model/Interp.h"

namespace kv {

double Interp(double x, double x1, double y1, double x2, double y2) {
    if (x1 == x2) {
        return (y1 + y2) / 2.0;
    }
    // For example, x = 2 between (0, 10) and (4, 30) gives 10 + 2 * 20 / 4 = 20.
    return y1 + (x - x1) * (y2 - y1) / (x2 - x1);
}

TPoint Interp(double x, const TPoint& p1, double x1, const TPoint& p2, double x2) {
    if (x1 == x2) {
        return (p1 + p2) / 2.0;
    }
    return p1 + ((x - x1) * (p2 - p1)) / (x2 - x1);
}

}  // namespace kv
