#pragma once
// The numeric constants of the coordinate and great-circle code, to the digits every program of
// ours uses, so that distances and bearings agree to the last digit between them.

namespace kv {

inline constexpr double DegToRad = 0.017453292519943295;
inline constexpr double RadToDeg = 57.29577951308232;
inline constexpr double Pi = 3.141592653589793;
inline constexpr double TwoPi = 6.283185307179586;
inline constexpr double HalfPi = 1.5707963267948966;
inline constexpr double InvPi = 0.3183098861837907;

// The sphere on which all distances are measured: 111.12 km per degree of arc.
inline constexpr double EarthRadius_km = 6366.707019497945;
// 1 / EarthRadius_km to the digits we have always used (the product is exactly 1 in doubles).
inline constexpr double KmToRad = 0.000157067067314;
// Half the circumference (Pi * EarthRadius_km): the distance between antipodes, the largest one.
inline constexpr double HalfCircumference_km = 20001.600000013314;

}  // namespace kv
