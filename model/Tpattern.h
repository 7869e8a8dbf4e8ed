#pragma once
// A quantity that varies with direction (height above average terrain, ERP, contour distance,
// relative gain): points (angle in degrees, value) kept in angle order, answering the value at
// any angle by linear interpolation between the neighbouring points, around 360 degrees. A cache
// of 361 interpolated values makes repeated lookups an array access.
//
// Horizontal patterns (azimuths) cache every degree from 0 to 360; vertical patterns (depression
// angles) every quarter degree from 0 to 90, entry i at i / 4 degrees.

#include <array>
#include <cstdint>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "common/Language.h"
#include "model/Tpolarpoint.h"

namespace kv {

enum TPatternOrientation : std::uint8_t { poHorizontal = 0, poVertical = 1 };

class TPattern {
  public:
    static constexpr int CacheSize = 361;

    TPattern();
    TPattern(const TPattern& other);
    TPattern& operator=(const TPattern& other);
    virtual ~TPattern() = default;

    // Copies the points, the orientation, the resolution and the cache with its validity.
    void Copy(const TPattern& other);

    // Inserts the point unless one lies within 0.0001 degree, or its angle or value is not a
    // finite number; returns whether it did. Angles are stored as given.
    bool Add(const TPolarPoint& point);
    bool Add(double angle, double value);
    // Removes every point within 0.0001 degree of the angle.
    void Delete(const TPolarPoint& point);
    void Delete(double angle);
    void Clear();
    int Size() const { return static_cast<int>(Points.size()); }
    // The i-th point in angle order; null when i is out of range.
    const TPolarPoint* GetPoint(int i) const;

    // Copy the first / next point into `point`; false when empty or past the last.
    bool First(TPolarPoint& point);
    bool Next(TPolarPoint& point);

    // True, with the stored value or point, when a point lies within 0.0001 degree.
    bool GetValue(double angle, double& value) const;
    bool GetValue(double angle, TPolarPoint& point) const;

    // The point with the largest angle <= angle (else the largest: around the circle), and the
    // point with the smallest angle >= angle (else the smallest); (0, 0) when empty.
    TPolarPoint GetNearestSmaller(double angle) const;
    TPolarPoint GetNearestLarger(double angle) const;

    // Linear interpolation between the neighbours, around 360 degrees; 0 when empty. The angle
    // is not wrapped: horizontal callers pass [0, 360).
    double AtAngle(double angle) const;
    // The same through the cache (filled first when stale). Horizontal angles are brought into
    // [0, 360), vertical ones clamped to [0, 90], so this agrees with AtAngle on the cache's
    // grid. 0 when empty.
    double AtAngleNorm(double angle);
    // Cache entry i, i brought into [0, 360] by whole turns; 0 when empty.
    double operator[](int i);
    // Fills the cache (nothing for an empty pattern).
    void Normalize();

    // Eight points of `value` every 45 degrees, horizontal, and a cache of `value`. The
    // resolution is left as it was.
    void Omni(double value);

    // Replace(angle, p): p's angle must equal `angle` exactly and a point must lie within 0.0001
    // degree; that point gives way to p. Replace(old, new): same angle exactly, and the stored
    // point there has exactly old's value. Replace(angle, value): the first with (angle, value).
    bool Replace(double angle, const TPolarPoint& point);
    bool Replace(const TPolarPoint& oldPoint, const TPolarPoint& newPoint);
    bool Replace(double angle, double value);

    // 1 makes the pattern vertical (resolution 4), any other value horizontal (resolution 1).
    void SetOrientation(TPatternOrientation orientation);
    TPatternOrientation GetOrientation() const { return Orientation; }
    double GetResolution() const { return Resolution; }
    bool IsCacheValid() const { return CacheValid; }
    std::string GetOrientationString(const TLanguage& language) const;

    // Throws kv::Exception naming `what` and the point when an angle or value is not a finite
    // number (a conversion or Omni can make one), which no file could carry back.
    void CheckStorable(const std::string& what) const;

    // ".PATTERN" is appended unless the name already ends with it (any case). A failure to
    // create or write the file throws "TPattern::SaveToFile has failed.\n" and the reason; a
    // pattern that CheckStorable refuses is refused before the file is opened.
    void SaveToFile(const std::string& name) const;
    // Reads the stream form; on failure (a file cut short included) the pattern is left as it
    // was.
    void LoadFromFile(const std::string& name);

    friend std::ostream& operator<<(std::ostream& out, const TPattern& pattern);
    friend std::istream& operator>>(std::istream& in, TPattern& pattern);

  protected:
    // Index of the first point at least `angle` - 0.0001 away from below, i.e. the first that
    // could lie within 0.0001 degree of `angle`.
    std::vector<TPolarPoint>::const_iterator FindNear(double angle) const;
    void Invalidate() { CacheValid = false; }
    // Removes the i-th point without touching the cache (pattern reduction keeps it).
    void ErasePointKeepingCache(int i) { Points.erase(Points.begin() + i); }
    // For unit conversions of the values in place.
    std::vector<TPolarPoint>& MutablePoints() { return Points; }
    const std::vector<TPolarPoint>& GetPoints() const { return Points; }

  private:
    double CacheAngle(int i) const;

    TPatternOrientation Orientation = poHorizontal;
    std::vector<TPolarPoint> Points;  // ascending angles, any two at least 0.0001 apart
    std::size_t Cursor = 0;
    bool CacheValid = false;
    std::array<double, CacheSize> Cache{};
    double Resolution = 1.0;
};

// Labelled form: "Pattern_Version: " 1, "Orientation: ", "PointCount: ", then one line per point
// (the angle right-aligned in 30 columns, a blank, the value). Floating values follow the
// stream's notation (see FormatStreamFloat): fixed 16 decimals inside a station record, the
// shortest round-trip text in a file of its own. A pattern CheckStorable refuses is refused
// before anything is written.
std::ostream& operator<<(std::ostream& out, const TPattern& pattern);
// Reads the labelled form or the older "[PATTERNv" form. Failures throw kv::Exception headed
// "Unable to load pattern from stream.".
std::istream& operator>>(std::istream& in, TPattern& pattern);

}  // namespace kv
