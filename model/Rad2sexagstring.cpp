#include "model/Rad2sexagstring.h"

#include <cmath>
#include <cstdlib>

#include "common/Numbers.h"
#include "model/Rad2sexag.h"

namespace kv {

std::string Rad2SexagString(double rad) {
    int degrees = 0;
    int minutes = 0;
    double seconds = 0.0;
    Rad2Sexag(rad, degrees, minutes, seconds);
    // Below one degree the sign cannot ride on the degree field: write it apart.
    const bool minusZero = rad < 0.0 && degrees == 0 && (minutes != 0 || seconds != 0.0);
    if (rad < 0.0) {
        degrees = -degrees;
    }
    // Seconds as two digits, the point and two decimals ("05.25"), written from the whole
    // hundredths so that the decimal separator is '.' whatever the process locale.
    const long long hundredths = std::llround(seconds * 100.0);
    return FormatC(
        std::abs(degrees) >= 100 ? "%s%3.3i%2.2i%02lld.%02lld" : "%s%2.2i%2.2i%02lld.%02lld",
        minusZero ? "-" : "", degrees, minutes, hundredths / 100, hundredths % 100);
}

}  // namespace kv
