#pragma once
// One point of a TXYArray, ordered and identified by x alone.

namespace kv {

class TXYPoint {
  public:
    TXYPoint() = default;
    TXYPoint(double x, double y) : X(x), Y(y) {}
    TXYPoint(const TXYPoint& other) = default;
    TXYPoint& operator=(const TXYPoint& other) = default;

    double GetX() const { return X; }
    void SetX(double x) { X = x; }
    double GetY() const { return Y; }
    void SetY(double y) { Y = y; }

    // Same x exactly, whatever the y values.
    bool operator==(const TXYPoint& other) const { return X == other.X; }
    bool operator<(const TXYPoint& other) const { return X < other.X; }

  private:
    double X = 0.0;
    double Y = 0.0;
};

}  // namespace kv
