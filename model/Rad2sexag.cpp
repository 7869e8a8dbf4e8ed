/*
 * Splits the magnitude of an angle in radians into degrees, minutes and seconds. A shared helper
 * gives the whole degrees and minutes and keeps the minutes' fraction; each form then rounds the
 * seconds to its own precision and carries upward. The packed number and the text form are built
 * on the 0.01-second form.
 */
#include "model/Rad2sexag.h"

#include <cmath>

#include "model/Geoconst.h"

namespace kv {

namespace {

// Degrees and minutes of |rad|, with r the minutes as a fraction (r - minutes is below 1).
void DegreesAndMinutes(double rad, int& degrees, int& minutes, double& r) {
    const double a = std::fabs(rad * RadToDeg);
    degrees = static_cast<int>(a);
    r = (a - degrees) * 60.0;
    minutes = static_cast<int>(r);
}

}  // namespace

void Rad2Sexag(double rad, int& degrees, int& minutes, int& seconds) {
    double r = 0.0;
    DegreesAndMinutes(rad, degrees, minutes, r);
    // Adding 0.5 before truncating rounds half up. A fraction worth 59.6 seconds rounds to 60, and
    // the loop below turns that into one more minute.
    seconds = static_cast<int>((r - minutes) * 60.0 + 0.5);
    while (seconds >= 60) {
        seconds -= 60;
        ++minutes;
    }
    while (minutes >= 60) {
        minutes -= 60;
        ++degrees;
    }
}

void Rad2Sexag(double rad, int& degrees, int& minutes, double& seconds) {
    double r = 0.0;
    DegreesAndMinutes(rad, degrees, minutes, r);
    // Hundredths are rounded half up: 7.40736 seconds become 740.736, and adding 0.5 and flooring
    // gives 741, that is 7.41.
    seconds = std::floor((r - minutes) * 6000.0 + 0.5) * 0.01;
    while (seconds >= 60.0) {
        seconds -= 60.0;
        ++minutes;
    }
    if (seconds >= 59.999) {
        seconds = 0.0;
        ++minutes;
    }
    while (minutes >= 60) {
        minutes -= 60;
        ++degrees;
    }
}

double Rad2Sexag(double rad) {
    int degrees = 0;
    int minutes = 0;
    double seconds = 0.0;
    Rad2Sexag(rad, degrees, minutes, seconds);
    return degrees * 10000.0 + minutes * 100.0 + seconds;
}

void Rad2Sexag(double rad, std::string& degrees, std::string& minutes, std::string& seconds) {
    int d = 0;
    int m = 0;
    double s = 0.0;
    Rad2Sexag(rad, d, m, s);
    degrees = std::to_string(d);
    minutes = std::to_string(m);
    const int tenths = SecondsToTenths(s);
    seconds = std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
}

int SecondsToTenths(double seconds) {
    // Rounding to whole hundredths first removes the binary error of 0.01 * n. Adding 5 in
    // integers then rounds half up exactly: 30.45 gives 3045, and 3050 / 10 is 305 tenths.
    const long long hundredths = std::llround(seconds * 100.0);
    return static_cast<int>((hundredths + 5) / 10);
}

}  // namespace kv
