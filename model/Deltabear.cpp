/*
 * Computes the turning angle between two bearings by comparing their fmod-reduced values.
 */
#include "model/Deltabear.h"

#include <cmath>

#include "model/Geoconst.h"

namespace kv {

void DeltaBear(const double& b1, const double& b2, double& delta, bool& clockwise) {
    const double a = std::fmod(b1, TwoPi);  // keeps the sign of the bearing
    const double c = std::fmod(b2, TwoPi);
    double d = std::fabs(c - a);
    bool cw = true;
    // When the raw gap exceeds Pi, the shorter way round is taken and the sense flips. For 350 and
    // 10 deg the gap is 340 deg, so delta is 20 deg; a > c keeps it clockwise.
    if (d > Pi) {
        d = TwoPi - d;
        if (a < c) {
            cw = false;
        }
    } else if (a > c) {
        cw = false;
    }
    delta = d;
    clockwise = cw;
}

}  // namespace kv
