#pragma once
// Radians to sexagesimal fields. All forms give the magnitude; the caller keeps the sign.

#include <string>

namespace kv {

// Whole seconds, rounded half up; carries keep seconds and minutes below 60.
void Rad2Sexag(double rad, int& degrees, int& minutes, int& seconds);
// Seconds rounded half up to 0.01; carries keep seconds below 60 and minutes below 60.
void Rad2Sexag(double rad, int& degrees, int& minutes, double& seconds);
// The packed magnitude DDDMMSS.ss of the 0.01-second fields.
double Rad2Sexag(double rad);
// The 0.01-second fields as texts: degrees and minutes as integers, the seconds with one
// decimal (30.5 seconds give "30.5").
void Rad2Sexag(double rad, std::string& degrees, std::string& minutes, std::string& seconds);

// Tenths of a second, rounded half up, of seconds held to 0.01 (the rounding a reader of the
// decimal figures expects, whatever the binary value of 0.01 * n).
int SecondsToTenths(double seconds);

}  // namespace kv
