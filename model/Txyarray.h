#pragma once
// A curve given by points (x, y), unique by x and kept in x order, that answers y at any x by
// linear interpolation between its neighbours and linear extrapolation beyond its ends.

#include <cstddef>
#include <map>
#include <optional>

#include "model/Txypoint.h"

namespace kv {

class TXYArray {
  public:
    TXYArray() = default;
    // Copies the points; the copy's iteration starts afresh.
    TXYArray(const TXYArray& other) : Points(other.Points) {}
    TXYArray& operator=(const TXYArray& other);
    ~TXYArray() = default;

    // Inserts the point unless one with exactly that x is already there; returns whether it did.
    bool Add(const TXYPoint& point);
    bool Add(double x, double y);
    // Removes the point with exactly that x, if any.
    void Delete(const TXYPoint& point);
    void Delete(double x);
    void Clear();
    std::size_t Size() const { return Points.size(); }

    // Copy the first / next point in x order into `point` and return true; false when the array
    // is empty or the last point was passed. Changing the array between the calls is allowed:
    // Next continues after the x it returned last.
    bool First(TXYPoint& point);
    bool Next(TXYPoint& point);

    // True, with the point's y or the point, when a point with exactly that x exists.
    bool GetY(double x, double& y) const;
    bool GetY(double x, TXYPoint& point) const;

    // y at x: 0 for an empty array, the one y for a single point, otherwise interpolated between
    // the two points around x, or extrapolated from the two first or two last points.
    double AtX(double x) const;

    // Replaces the point with x by `point` when `point` has that x and such a point exists.
    bool Replace(double x, const TXYPoint& point);
    // Replaces `oldPoint` by `newPoint` when both have the same x and the array holds a point with
    // that x and exactly oldPoint's y.
    bool Replace(const TXYPoint& oldPoint, const TXYPoint& newPoint);
    bool Replace(double x, double y);

  private:
    std::map<double, double> Points;  // x -> y
    std::optional<double> Cursor;     // the x that First or Next returned last
};

}  // namespace kv
