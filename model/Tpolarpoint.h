#pragma once
// One point of an azimuth pattern: an angle in degrees and a value. Angles closer than 0.0001
// degree are the same point.

#include <istream>
#include <ostream>

namespace kv {

class TPolarPoint {
  public:
    TPolarPoint() = default;
    // Stored as given (no wrapping).
    TPolarPoint(double angle, double value) : Angle(angle), Value(value) {}
    TPolarPoint(const TPolarPoint& other) = default;
    TPolarPoint& operator=(const TPolarPoint& other) = default;

    // Brings the angle into [0, 360) by whole turns.
    void SetAngle(double angle);
    void SetValue(double value) { Value = value; }
    double GetAngle() const { return Angle; }
    double GetValue() const { return Value; }

    bool operator==(const TPolarPoint& other) const;
    // Strictly before `other` by at least 0.0001 degree.
    bool operator<(const TPolarPoint& other) const;

  private:
    double Angle = 0.0;
    double Value = 0.0;
};

// The angle, a blank, the value, in the stream's current notation; the stream's width applies to
// the angle. No line end.
std::ostream& operator<<(std::ostream& out, const TPolarPoint& point);
// Sets the stream to throw on bad-bit and fail-bit (and leaves it so), then reads the angle and
// the value and stores them as read; on a failed read the point is unchanged.
std::istream& operator>>(std::istream& in, TPolarPoint& point);

}  // namespace kv
