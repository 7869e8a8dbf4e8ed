#pragma once
// Linear interpolation through two points; outside them it extrapolates. When the two abscissas
// are equal the result is the mean of the two values.

#include "model/Tpoint.h"

namespace kv {

double Interp(double x, double x1, double y1, double x2, double y2);
// The point at x between p1 (at x1) and p2 (at x2).
TPoint Interp(double x, const TPoint& p1, double x1, const TPoint& p2, double x2);

}  // namespace kv
