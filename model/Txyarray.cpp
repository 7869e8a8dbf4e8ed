/*
 * Implements a curve stored as a map from x to y, which keeps x values unique and sorted. Cursor
 * remembers the last x that First or Next returned, rather than an iterator, so Add, Delete and
 * Replace between calls cannot invalidate the iteration. AtX picks the bracketing pair of points
 * and hands it to Interp.
 */
#include "model/Txyarray.h"

#include <iterator>

#include "model/Interp.h"

namespace kv {

TXYArray& TXYArray::operator=(const TXYArray& other) {
    if (this != &other) {
        Points = other.Points;
        // A copied-over array drops its iteration, so Next returns false until First is called.
        Cursor.reset();
    }
    return *this;
}

bool TXYArray::Add(const TXYPoint& point) {
    // emplace never overwrites an existing x, so a duplicate x leaves the old y in place and
    // returns false.
    return Points.emplace(point.GetX(), point.GetY()).second;
}

bool TXYArray::Add(double x, double y) {
    return Add(TXYPoint(x, y));
}

void TXYArray::Delete(const TXYPoint& point) {
    Delete(point.GetX());
}

void TXYArray::Delete(double x) {
    Points.erase(x);
}

void TXYArray::Clear() {
    Points.clear();
    Cursor.reset();
}

bool TXYArray::First(TXYPoint& point) {
    Cursor.reset();
    if (Points.empty()) {
        return false;
    }
    const auto& [x, y] = *Points.begin();
    point = TXYPoint(x, y);
    Cursor = x;
    return true;
}

bool TXYArray::Next(TXYPoint& point) {
    if (!Cursor) {
        return false;
    }
    // upper_bound finds the first x strictly after the cursor, so Next still works if the cursor's
    // point was deleted, and a point added beyond it is visited.
    const auto next = Points.upper_bound(*Cursor);
    if (next == Points.end()) {
        return false;
    }
    point = TXYPoint(next->first, next->second);
    Cursor = next->first;
    return true;
}

bool TXYArray::GetY(double x, double& y) const {
    const auto found = Points.find(x);
    if (found == Points.end()) {
        return false;
    }
    y = found->second;
    return true;
}

bool TXYArray::GetY(double x, TXYPoint& point) const {
    double y = 0.0;
    if (!GetY(x, y)) {
        return false;
    }
    point = TXYPoint(x, y);
    return true;
}

double TXYArray::AtX(double x) const {
    if (Points.empty()) {
        return 0.0;
    }
    if (Points.size() == 1) {
        return Points.begin()->second;
    }
    // The pair around x: the first point at or after x, and the one before it; below the first
    // point the first two, beyond the next-to-last point the last two.
    auto b = Points.lower_bound(x);
    // With points at x = 0, 10 and 20: x = 5 finds 10, giving the pair (0, 10); x = -3 finds the
    // first point, which is moved on to give (0, 10); x = 20 and x = 25 both give the last pair
    // (10, 20).
    if (b == Points.end() || std::next(b) == Points.end()) {
        b = std::prev(Points.end());
    } else if (b == Points.begin()) {
        b = std::next(b);
    }
    const auto a = std::prev(b);
    return Interp(x, a->first, a->second, b->first, b->second);
}

bool TXYArray::Replace(double x, const TXYPoint& point) {
    if (point.GetX() != x) {
        return false;
    }
    const auto found = Points.find(x);
    if (found == Points.end()) {
        return false;
    }
    found->second = point.GetY();
    return true;
}

bool TXYArray::Replace(const TXYPoint& oldPoint, const TXYPoint& newPoint) {
    if (oldPoint.GetX() != newPoint.GetX()) {
        return false;
    }
    const auto found = Points.find(oldPoint.GetX());
    // The stored y must equal oldPoint's y exactly, so a NaN y never matches.
    if (found == Points.end() || found->second != oldPoint.GetY()) {
        return false;
    }
    found->second = newPoint.GetY();
    return true;
}

bool TXYArray::Replace(double x, double y) {
    return Replace(x, TXYPoint(x, y));
}

}  // namespace kv
