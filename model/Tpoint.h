#pragma once
// A point of the plane with the vector arithmetic the interpolations need.

namespace kv {

class TPoint {
  public:
    TPoint() = default;
    TPoint(const double& x, const double& y) : X(x), Y(y) {}
    TPoint(const TPoint& other) = default;
    TPoint& operator=(const TPoint& other) = default;

    void Set(const double& x, const double& y) {
        X = x;
        Y = y;
    }
    void SetX(const double& x) { X = x; }
    void SetY(const double& y) { Y = y; }
    double GetX() const { return X; }
    double GetY() const { return Y; }

    // True for the origin exactly.
    bool operator!() const { return X == 0.0 && Y == 0.0; }
    // Equal when both coordinates differ by less than 1e-7.
    bool operator==(const TPoint& other) const;
    bool operator!=(const TPoint& other) const { return !(*this == other); }

    TPoint operator+(const TPoint& other) const { return TPoint(X + other.X, Y + other.Y); }
    TPoint operator-(const TPoint& other) const { return TPoint(X - other.X, Y - other.Y); }
    TPoint operator*(const double& factor) const { return TPoint(X * factor, Y * factor); }
    TPoint operator/(const double& divisor) const { return TPoint(X / divisor, Y / divisor); }

  private:
    double X = 0.0;
    double Y = 0.0;
};

inline TPoint operator*(const double& factor, const TPoint& point) {
    return point * factor;
}
// Divides the point by the number, as the member form does (2.0 / TPoint(4, 8) is (2, 4)): the
// number comes first only for the way formulas read.
inline TPoint operator/(const double& divisor, const TPoint& point) {
    return point / divisor;
}

}  // namespace kv
