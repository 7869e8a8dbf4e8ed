#include "model/Rad2sexagstring.h"

#include <cstdio>
#include <cstdlib>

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
    char text[64];
    std::snprintf(text, sizeof text,
                  std::abs(degrees) >= 100 ? "%s%3.3i%2.2i%5.2f" : "%s%2.2i%2.2i%5.2f",
                  minusZero ? "-" : "", degrees, minutes, seconds);
    std::string result = text;
    // A seconds value below 10 is padded with a blank; packed numbers want the digit 0 there.
    if (const auto blank = result.find(' '); blank != std::string::npos) {
        result[blank] = '0';
    }
    return result;
}

}  // namespace kv
