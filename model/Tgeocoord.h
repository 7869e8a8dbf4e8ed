#pragma once
// A position on the sphere: latitude and longitude in radians, north and east positive.
//
// The constructors and the setters taking sexagesimal or degree values store what they are given;
// only SetLatRad, SetLonRad and reading from a stream normalise (latitude folded into
// [-Pi/2, Pi/2], longitude wrapped into [-Pi, Pi]).

#include <istream>
#include <ostream>
#include <string>

namespace kv {

class TGeoCoord {
  public:
    // Latitude 0, longitude 0.
    TGeoCoord() = default;
    // Packed DDDMMSS integers (not radians).
    TGeoCoord(int lat, int lon);
    // Packed DDDMMSS.ss values (not radians).
    TGeoCoord(double lat, double lon);
    // Packed texts with hemisphere flags (true: north, east).
    TGeoCoord(const std::string& lat, bool north, const std::string& lon, bool east);
    // Packed texts, signed.
    TGeoCoord(const std::string& lat, const std::string& lon);
    // Separate fields, latitude then longitude.
    TGeoCoord(int latDeg, int latMin, int latSec, bool north, int lonDeg, int lonMin, int lonSec,
              bool east);
    TGeoCoord(int latDeg, int latMin, double latSec, bool north, int lonDeg, int lonMin,
              double lonSec, bool east);
    TGeoCoord(const std::string& latDeg, const std::string& latMin, const std::string& latSec,
              bool north, const std::string& lonDeg, const std::string& lonMin,
              const std::string& lonSec, bool east);
    TGeoCoord(const TGeoCoord& other) = default;

    // Each SetCoord assigns both fields as the constructor of the same parameters would.
    void SetCoord(int lat, int lon);
    void SetCoord(double lat, double lon);
    void SetCoord(const std::string& lat, bool north, const std::string& lon, bool east);
    void SetCoord(const std::string& lat, const std::string& lon);
    void SetCoord(int latDeg, int latMin, int latSec, bool north, int lonDeg, int lonMin,
                  int lonSec, bool east);
    void SetCoord(int latDeg, int latMin, double latSec, bool north, int lonDeg, int lonMin,
                  double lonSec, bool east);
    void SetCoord(const std::string& latDeg, const std::string& latMin, const std::string& latSec,
                  bool north, const std::string& lonDeg, const std::string& lonMin,
                  const std::string& lonSec, bool east);
    void SetCoord(const TGeoCoord& other) { *this = other; }

    // Single-axis setters from sexagesimal forms: store the radians unchanged and return them.
    double SetLat(int packed);
    double SetLat(double packed);
    double SetLat(const std::string& packed);
    double SetLat(int degrees, int minutes, int seconds, bool north);
    double SetLat(int degrees, int minutes, double seconds, bool north);
    double SetLat(const std::string& degrees, const std::string& minutes,
                  const std::string& seconds, bool north);
    double SetLon(int packed);
    double SetLon(double packed);
    double SetLon(const std::string& packed);
    double SetLon(int degrees, int minutes, int seconds, bool east);
    double SetLon(int degrees, int minutes, double seconds, bool east);
    double SetLon(const std::string& degrees, const std::string& minutes,
                  const std::string& seconds, bool east);

    // Decimal degrees, stored unchanged.
    void SetLatDeg(const double& deg);
    void SetLonDeg(const double& deg);
    double GetLatDeg() const;
    double GetLonDeg() const;

    // Radians, normalised; return the stored value.
    double SetLatRad(const double& rad);
    double SetLonRad(const double& rad);
    double GetLatRad() const { return Latitude; }
    double GetLonRad() const { return Longitude; }

    TGeoCoord& operator=(const TGeoCoord& other) = default;
    // Throws ENullPointer for a null pointer.
    TGeoCoord& operator=(const TGeoCoord* other);

    // Equal when both fields differ by less than 1e-7 radians (about 64 cm).
    bool operator==(const TGeoCoord& other) const;

    bool GetNorthing() const { return Latitude >= 0.0; }
    // true turns a southern latitude into the northern one of the same size; false the reverse.
    void SetNorthing(const bool& north);
    bool GetEasting() const { return Longitude >= 0.0; }
    void SetEasting(const bool& east);

    // Whichever of this coordinate and `other` lies farthest in the direction, by the raw field
    // value; `other` on a tie. The pointer forms throw ENullPointer for a null pointer.
    TGeoCoord& Southest(TGeoCoord& other);
    TGeoCoord& Southest(TGeoCoord* other);
    TGeoCoord& Northest(TGeoCoord& other);
    TGeoCoord& Northest(TGeoCoord* other);
    TGeoCoord& Westest(TGeoCoord& other);
    TGeoCoord& Westest(TGeoCoord* other);
    TGeoCoord& Eastest(TGeoCoord& other);
    TGeoCoord& Eastest(TGeoCoord* other);

    // Display texts (UTF-8): "45° 20' 30.0\" N"; a latitude of 0 shows " S", a longitude of 0
    // " W", as they always have.
    std::string LatText() const;
    std::string LonText() const;
    // Signed packed texts, seconds to 0.01 ("452030.50") or whole ("452030").
    std::string LatString() const;
    std::string LonString() const;
    std::string LatStringInt() const;
    std::string LonStringInt() const;

    // Great-circle geometry with this coordinate as the origin (see Gcdist.h, Gcbear.h,
    // Gccoord.h). Distances in km, bearings in radians clockwise from true north.
    double GcDist(const TGeoCoord& other) const;
    double GcDist(const TGeoCoord* other) const;
    // The other point in radians, normalised first.
    double GcDist(const double& lat, const double& lon) const;
    double GcBear(const TGeoCoord& other) const;
    // `dist` in-out: negative asks for the distance to be computed and written back.
    void GcBear(const TGeoCoord& other, double& dist, double& bear) const;
    void GcBear(const TGeoCoord& other, double& dist, double& bear, double& backBear) const;
    void GcBear(const double& lat, const double& lon, double& dist, double& bear) const;
    // The destination, normalised.
    TGeoCoord GcCoord(const double& dist, const double& bear) const;
    void GcCoord(const double& dist, const double& bear, TGeoCoord& dest) const;
    // The raw destination, not normalised.
    void GcCoord(const double& dist, const double& bear, double& lat, double& lon) const;

  private:
    double Latitude = 0.0;
    double Longitude = 0.0;
};

// Latitude, a blank, longitude, in radians, fixed with 16 decimals, no line end. The stream is
// left in that notation: the record formats that follow on it rely on it.
std::ostream& operator<<(std::ostream& out, const TGeoCoord& coord);
// Sets the stream to throw on bad-bit and fail-bit (and leaves it so), reads two numbers and
// stores them through SetLatRad and SetLonRad; on a failed read the coordinate is unchanged.
std::istream& operator>>(std::istream& in, TGeoCoord& coord);

}  // namespace kv
