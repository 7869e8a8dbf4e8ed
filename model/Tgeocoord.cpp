/*
 * Turns the many input forms of a position (packed or split sexagesimal integers, reals and texts,
 * decimal degrees, radians) into two radian fields through Sexag2Rad and the degree constants.
 * Only the radian setters normalise, through WrapHalfTurn, and reading from a stream goes through
 * them. The great-circle methods pass this coordinate on as the origin to the kv::GcDist,
 * kv::GcBear and kv::GcCoord free functions. Every pointer overload goes through Checked, so a
 * null pointer throws before any field is read or written.
 */
#include "model/Tgeocoord.h"

#include <cmath>
#include <iomanip>

#include "common/Exceptions.h"
#include "common/Numbers.h"
#include "model/Gcbear.h"
#include "model/Gccoord.h"
#include "model/Gcdist.h"
#include "model/Geoconst.h"
#include "model/Rad2sexagfmt.h"
#include "model/Rad2sexagstring.h"
#include "model/Rad2sexagstringint.h"
#include "model/Sexag2rad.h"

namespace kv {

namespace {

// Dereferences a pointer argument, or throws ENullPointer named "kv::TGeoCoord::" plus the
// operation; one overload serves const callers, the other mutating ones.
const TGeoCoord& Checked(const TGeoCoord* coord, const char* operation) {
    if (coord == nullptr) {
        throw ENullPointer(std::string("kv::TGeoCoord::") + operation);
    }
    return *coord;
}

TGeoCoord& Checked(TGeoCoord* coord, const char* operation) {
    if (coord == nullptr) {
        throw ENullPointer(std::string("kv::TGeoCoord::") + operation);
    }
    return *coord;
}

// |x| brought into [-Pi, Pi] by whole turns, with the sign of x. The turns are taken off one
// by one, as they always were, so results agree to the last bit; an absurdly large angle is
// first brought near the range in one step so that this cannot take long.
double WrapHalfTurn(double x) {
    double t = std::fabs(x);
    if (t > 1e4) {
        t = std::fmod(t, TwoPi) + TwoPi;
    }
    while (t > Pi) {
        t -= TwoPi;
    }
    // Example: x = -4.0 gives t = 4.0, one turn off leaves about -2.2832, and the sign of x makes
    // it 2.2832.
    return x < 0.0 ? -t : t;
}

}  // namespace

TGeoCoord::TGeoCoord(int lat, int lon) {
    SetCoord(lat, lon);
}

TGeoCoord::TGeoCoord(double lat, double lon) {
    SetCoord(lat, lon);
}

TGeoCoord::TGeoCoord(const std::string& lat, bool north, const std::string& lon, bool east) {
    SetCoord(lat, north, lon, east);
}

TGeoCoord::TGeoCoord(const std::string& lat, const std::string& lon) {
    SetCoord(lat, lon);
}

TGeoCoord::TGeoCoord(int latDeg, int latMin, int latSec, bool north, int lonDeg, int lonMin,
                     int lonSec, bool east) {
    SetCoord(latDeg, latMin, latSec, north, lonDeg, lonMin, lonSec, east);
}

TGeoCoord::TGeoCoord(int latDeg, int latMin, double latSec, bool north, int lonDeg, int lonMin,
                     double lonSec, bool east) {
    SetCoord(latDeg, latMin, latSec, north, lonDeg, lonMin, lonSec, east);
}

TGeoCoord::TGeoCoord(const std::string& latDeg, const std::string& latMin,
                     const std::string& latSec, bool north, const std::string& lonDeg,
                     const std::string& lonMin, const std::string& lonSec, bool east) {
    SetCoord(latDeg, latMin, latSec, north, lonDeg, lonMin, lonSec, east);
}

void TGeoCoord::SetCoord(int lat, int lon) {
    Latitude = Sexag2Rad(lat);
    Longitude = Sexag2Rad(lon);
}

void TGeoCoord::SetCoord(double lat, double lon) {
    Latitude = Sexag2Rad(lat);
    Longitude = Sexag2Rad(lon);
}

void TGeoCoord::SetCoord(const std::string& lat, bool north, const std::string& lon, bool east) {
    // Both texts are converted before either field changes, so a bad text changes nothing.
    const double latitude = Sexag2Rad(lat, north);
    Longitude = Sexag2Rad(lon, east);
    Latitude = latitude;
}

void TGeoCoord::SetCoord(const std::string& lat, const std::string& lon) {
    const double latitude = Sexag2Rad(lat);
    Longitude = Sexag2Rad(lon);
    Latitude = latitude;
}

void TGeoCoord::SetCoord(int latDeg, int latMin, int latSec, bool north, int lonDeg, int lonMin,
                         int lonSec, bool east) {
    Latitude = Sexag2Rad(latDeg, latMin, latSec, north);
    Longitude = Sexag2Rad(lonDeg, lonMin, lonSec, east);
}

void TGeoCoord::SetCoord(int latDeg, int latMin, double latSec, bool north, int lonDeg, int lonMin,
                         double lonSec, bool east) {
    Latitude = Sexag2Rad(latDeg, latMin, latSec, north);
    Longitude = Sexag2Rad(lonDeg, lonMin, lonSec, east);
}

void TGeoCoord::SetCoord(const std::string& latDeg, const std::string& latMin,
                         const std::string& latSec, bool north, const std::string& lonDeg,
                         const std::string& lonMin, const std::string& lonSec, bool east) {
    // Same order as the packed-text forms: if any latitude field fails to convert, neither field
    // has changed yet.
    const double latitude = Sexag2Rad(latDeg, latMin, latSec, north);
    Longitude = Sexag2Rad(lonDeg, lonMin, lonSec, east);
    Latitude = latitude;
}

double TGeoCoord::SetLat(int packed) {
    return Latitude = Sexag2Rad(packed);
}
double TGeoCoord::SetLat(double packed) {
    return Latitude = Sexag2Rad(packed);
}
double TGeoCoord::SetLat(const std::string& packed) {
    return Latitude = Sexag2Rad(packed);
}
double TGeoCoord::SetLat(int degrees, int minutes, int seconds, bool north) {
    return Latitude = Sexag2Rad(degrees, minutes, seconds, north);
}
double TGeoCoord::SetLat(int degrees, int minutes, double seconds, bool north) {
    return Latitude = Sexag2Rad(degrees, minutes, seconds, north);
}
double TGeoCoord::SetLat(const std::string& degrees, const std::string& minutes,
                         const std::string& seconds, bool north) {
    return Latitude = Sexag2Rad(degrees, minutes, seconds, north);
}

double TGeoCoord::SetLon(int packed) {
    return Longitude = Sexag2Rad(packed);
}
double TGeoCoord::SetLon(double packed) {
    return Longitude = Sexag2Rad(packed);
}
double TGeoCoord::SetLon(const std::string& packed) {
    return Longitude = Sexag2Rad(packed);
}
double TGeoCoord::SetLon(int degrees, int minutes, int seconds, bool east) {
    return Longitude = Sexag2Rad(degrees, minutes, seconds, east);
}
double TGeoCoord::SetLon(int degrees, int minutes, double seconds, bool east) {
    return Longitude = Sexag2Rad(degrees, minutes, seconds, east);
}
double TGeoCoord::SetLon(const std::string& degrees, const std::string& minutes,
                         const std::string& seconds, bool east) {
    return Longitude = Sexag2Rad(degrees, minutes, seconds, east);
}

void TGeoCoord::SetLatDeg(const double& deg) {
    Latitude = deg * DegToRad;
}
void TGeoCoord::SetLonDeg(const double& deg) {
    Longitude = deg * DegToRad;
}
double TGeoCoord::GetLatDeg() const {
    return Latitude * RadToDeg;
}
double TGeoCoord::GetLonDeg() const {
    return Longitude * RadToDeg;
}

// Example: rad = 2.0 exceeds HalfPi and folds to Pi - 2.0, about 1.1416. For rad = 4.0, the wrap
// first gives about -2.2832, which is below -HalfPi and folds to -Pi + 2.2832, about -0.8584.
double TGeoCoord::SetLatRad(const double& rad) {
    // A latitude past a pole folds back over it; the longitude is left as it is.
    double t = WrapHalfTurn(rad);
    if (t > HalfPi) {
        t = Pi - t;
    } else if (t < -HalfPi) {
        t = -Pi - t;
    }
    return Latitude = t;
}

double TGeoCoord::SetLonRad(const double& rad) {
    return Longitude = WrapHalfTurn(rad);
}

// After the null check the defaulted assignment copies both fields, so passing this object's own
// address changes nothing.
TGeoCoord& TGeoCoord::operator=(const TGeoCoord* other) {
    return *this = Checked(other, "operator=");
}

// Because of the tolerance, equality is not transitive: a and a + 0.6e-7 are equal, and so are a +
// 0.6e-7 and a + 1.2e-7, but a and a + 1.2e-7 are not.
bool TGeoCoord::operator==(const TGeoCoord& other) const {
    return std::fabs(Latitude - other.Latitude) < 1e-7 &&
           std::fabs(Longitude - other.Longitude) < 1e-7;
}

void TGeoCoord::SetNorthing(const bool& north) {
    // Negates only when the sign disagrees with the flag. Example: -0.5 with north true becomes
    // 0.5; 0.3 with north false becomes -0.3; 0.3 with north true is left alone.
    if (north == (Latitude < 0.0)) {
        Latitude = -Latitude;
    }
}

void TGeoCoord::SetEasting(const bool& east) {
    if (east == (Longitude < 0.0)) {
        Longitude = -Longitude;
    }
}

// Returns a non-const reference to whichever object won, so the caller can go on to modify the
// chosen coordinate itself.
TGeoCoord& TGeoCoord::Southest(TGeoCoord& other) {
    return Latitude < other.Latitude ? *this : other;
}
TGeoCoord& TGeoCoord::Southest(TGeoCoord* other) {
    return Southest(Checked(other, "Southest"));
}
TGeoCoord& TGeoCoord::Northest(TGeoCoord& other) {
    return Latitude > other.Latitude ? *this : other;
}
TGeoCoord& TGeoCoord::Northest(TGeoCoord* other) {
    return Northest(Checked(other, "Northest"));
}
TGeoCoord& TGeoCoord::Westest(TGeoCoord& other) {
    return Longitude < other.Longitude ? *this : other;
}
TGeoCoord& TGeoCoord::Westest(TGeoCoord* other) {
    return Westest(Checked(other, "Westest"));
}
TGeoCoord& TGeoCoord::Eastest(TGeoCoord& other) {
    return Longitude > other.Longitude ? *this : other;
}
TGeoCoord& TGeoCoord::Eastest(TGeoCoord* other) {
    return Eastest(Checked(other, "Eastest"));
}

std::string TGeoCoord::LatText() const {
    return Rad2SexagFmt(Latitude) + (Latitude > 0.0 ? " N" : " S");
}

std::string TGeoCoord::LonText() const {
    return Rad2SexagFmt(Longitude) + (Longitude > 0.0 ? " E" : " W");
}

std::string TGeoCoord::LatString() const {
    return Rad2SexagString(Latitude);
}
std::string TGeoCoord::LonString() const {
    return Rad2SexagString(Longitude);
}
std::string TGeoCoord::LatStringInt() const {
    return Rad2SexagStringInt(Latitude);
}
std::string TGeoCoord::LonStringInt() const {
    return Rad2SexagStringInt(Longitude);
}

double TGeoCoord::GcDist(const TGeoCoord& other) const {
    return kv::GcDist(*this, other);
}

double TGeoCoord::GcDist(const TGeoCoord* other) const {
    return kv::GcDist(*this, Checked(other, "GcDist"));
}

double TGeoCoord::GcDist(const double& lat, const double& lon) const {
    return kv::GcDist(Latitude, Longitude, lat, lon);
}

double TGeoCoord::GcBear(const TGeoCoord& other) const {
    return kv::GcBear(*this, other);
}

void TGeoCoord::GcBear(const TGeoCoord& other, double& dist, double& bear) const {
    kv::GcBear(*this, other, dist, bear);
}

void TGeoCoord::GcBear(const TGeoCoord& other, double& dist, double& bear, double& backBear) const {
    kv::GcBear(*this, other, dist, bear, backBear);
}

void TGeoCoord::GcBear(const double& lat, const double& lon, double& dist, double& bear) const {
    kv::GcBear(Latitude, Longitude, lat, lon, dist, bear);
}

TGeoCoord TGeoCoord::GcCoord(const double& dist, const double& bear) const {
    return kv::GcCoord(*this, dist, bear);
}

void TGeoCoord::GcCoord(const double& dist, const double& bear, TGeoCoord& dest) const {
    kv::GcCoord(*this, dist, bear, dest);
}

void TGeoCoord::GcCoord(const double& dist, const double& bear, double& lat, double& lon) const {
    kv::GcCoord(*this, dist, bear, lat, lon);
}

// Radians with 16 decimals and ".", whatever locale the caller's stream carries; the stream
// stays fixed with 16 decimals afterwards, as callers writing further numbers expect.
std::ostream& operator<<(std::ostream& out, const TGeoCoord& coord) {
    // The digits come from FormatC, not from the stream's own formatting, so the fixed and
    // precision settings applied here affect only later output on the stream.
    out << std::fixed << std::setprecision(16)
        << FormatC("%.16f %.16f", coord.GetLatRad(), coord.GetLonRad());
    return out;
}

std::istream& operator>>(std::istream& in, TGeoCoord& coord) {
    // Set before reading, so a missing token throws out of the extraction before the coordinate is
    // touched.
    in.exceptions(std::ios::badbit | std::ios::failbit);
    std::string latText;
    std::string lonText;
    in >> latText >> lonText;
    double lat = 0.0;
    double lon = 0.0;
    if (!TryStrToFloat(latText, lat) || !TryStrToFloat(lonText, lon)) {
        in.setstate(std::ios::failbit);  // throws, as the stream was told to
    }
    // Both values are normalised here. Example: the text "2.0 4.0" stores a latitude of about
    // 1.1416 and a longitude of about -2.2832.
    coord.SetLatRad(lat);
    coord.SetLonRad(lon);
    return in;
}

}  // namespace kv
