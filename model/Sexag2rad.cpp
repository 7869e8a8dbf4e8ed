#include "model/Sexag2rad.h"

#include <cmath>
#include <cstdlib>

#include "common/Convert.h"
#include "common/Exceptions.h"
#include "common/Getnextrecord.h"
#include "common/Numbers.h"
#include "model/Geoconst.h"

namespace kv {

namespace {

double FieldsToRad(double degrees, double minutes, double seconds) {
    return (degrees + minutes / 60.0 + seconds / 3600.0) * DegToRad;
}

// Splits x >= 0 into hundreds (returned in `hundreds`) and the rest below 100 (the result).
double SplitHundreds(double x, double& hundreds) {
    hundreds = std::floor(x / 100.0);
    // The quotient may have rounded to the neighbouring whole number; the subtraction is exact.
    if (x - hundreds * 100.0 < 0.0) {
        hundreds -= 1.0;
    } else if (x - hundreds * 100.0 >= 100.0) {
        hundreds += 1.0;
    }
    return x - hundreds * 100.0;
}

// Angle texts are typed by users or written on other desktops: "," or "." as the decimal
// separator, blanks around allowed, nothing else.
double TextToFloat(const std::string& text) {
    return StrToFloatAnySeparator(text);
}

// Blanks around the number are allowed (padded table fields); anything else gives 0.
int TextToIntOrZero(const std::string& text) {
    try {
        return StrToInt(Trim(text));
    } catch (const EConvertError&) {
        return 0;
    }
}

}  // namespace

double Sexag2Rad(double packed) {
    // The fields are split off with exact subtractions rather than by scaling fractions back
    // up, so 452030.0 yields exactly 30 seconds and the same radians as Sexag2Rad(452030).
    const double x = std::fabs(packed);
    double minutes = 0.0;
    const double seconds = SplitHundreds(x, minutes);
    double degrees = 0.0;
    minutes = SplitHundreds(minutes, degrees);
    const double rad = FieldsToRad(degrees, minutes, seconds);
    return packed < 0.0 ? -rad : rad;
}

double Sexag2Rad(int packed) {
    const long long v = std::llabs(static_cast<long long>(packed));
    const double rad =
        FieldsToRad(static_cast<double>(v / 10000), static_cast<double>((v % 10000) / 100),
                    static_cast<double>(v % 100));
    return packed < 0 ? -rad : rad;
}

double Sexag2Rad(int degrees, int minutes, int seconds, bool positive) {
    return Sexag2Rad(degrees, minutes, static_cast<double>(seconds), positive);
}

double Sexag2Rad(int degrees, int minutes, double seconds, bool positive) {
    const double rad = FieldsToRad(degrees, minutes, seconds);
    return positive ? rad : -rad;
}

double Sexag2Rad(const std::string& degrees, const std::string& minutes, const std::string& seconds,
                 bool positive) {
    return Sexag2Rad(TextToIntOrZero(degrees), TextToIntOrZero(minutes), TextToFloat(seconds),
                     positive);
}

double Sexag2Rad(const std::string& packed, bool positive) {
    const double rad = Sexag2Rad(packed);
    return positive ? rad : -rad;
}

double Sexag2Rad(const std::string& packed) {
    return Sexag2Rad(TextToFloat(packed));
}

}  // namespace kv
