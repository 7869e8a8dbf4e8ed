#pragma once
// Sexagesimal angles to radians. A packed angle is degrees * 10000 + minutes * 100 + seconds
// (452030.5 is 45 deg 20 min 30.5 s); its sign gives the hemisphere (negative: south or west).
// In the field forms `positive` is true for north (latitude) or east (longitude).
//
// No range check is made: 70 minutes simply add 70/60 degree.

#include <string>

namespace kv {

double Sexag2Rad(double packed);
double Sexag2Rad(int packed);
double Sexag2Rad(int degrees, int minutes, int seconds, bool positive);
double Sexag2Rad(int degrees, int minutes, double seconds, bool positive);
// Degree and minute texts that are not integers count as 0; a seconds text that is not a number
// throws EConvertError.
double Sexag2Rad(const std::string& degrees, const std::string& minutes, const std::string& seconds,
                 bool positive);
// A packed text; throws EConvertError when it is not a number. With `positive` false the result
// is negated (so "-452030" with false gives a positive angle).
double Sexag2Rad(const std::string& packed, bool positive);
double Sexag2Rad(const std::string& packed);

}  // namespace kv
