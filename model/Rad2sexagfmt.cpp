#include "model/Rad2sexagfmt.h"

#include "common/Numbers.h"
#include "model/Rad2sexag.h"

namespace kv {

std::string Rad2SexagFmt(double rad) {
    int degrees = 0;
    int minutes = 0;
    double seconds = 0.0;
    Rad2Sexag(rad, degrees, minutes, seconds);
    // Seconds from 59.95 up round to 60.0 at one decimal: show the next minute instead.
    int tenths = SecondsToTenths(seconds);
    if (tenths >= 600) {
        tenths = 0;
        if (++minutes == 60) {
            minutes = 0;
            ++degrees;
        }
    }
    return FormatC(degrees <= 90 ? "%2.2i\u00B0 %2.2i' %2d.%1d\"" : "%3.3i\u00B0 %2.2i' %2d.%1d\"",
                   degrees, minutes, tenths / 10, tenths % 10);
}

}  // namespace kv
