#include "model/Rad2sexagstringint.h"

#include <cstdlib>

#include "common/Numbers.h"
#include "model/Rad2sexag.h"

namespace kv {

std::string Rad2SexagStringInt(double rad) {
    int degrees = 0;
    int minutes = 0;
    int seconds = 0;
    Rad2Sexag(rad, degrees, minutes, seconds);
    // Below one degree the sign cannot ride on the degree field: write it apart.
    const bool minusZero = rad < 0.0 && degrees == 0 && (minutes != 0 || seconds != 0);
    if (rad < 0.0) {
        degrees = -degrees;
    }
    return FormatC(std::abs(degrees) >= 100 ? "%s%3.3i%2.2i%2.2d" : "%s%2.2i%2.2i%2.2d",
                   minusZero ? "-" : "", degrees, minutes, seconds);
}

}  // namespace kv
