#pragma once
// A fixed-capacity array of border points of one kind.

#include <vector>

#include "model/Tgeocoord.h"

namespace kv {

class TBorderBlock {
  public:
    TBorderBlock() = default;

    // Discards the points and makes room for n; 0 (or less) frees the room. Throws std::bad_alloc
    // when the memory cannot be had.
    void SetSize(int n);
    // Appends a copy; false when the block is full.
    bool AddPoint(const TGeoCoord& point);

    int GetCount() const { return Count; }
    int GetCapacity() const { return Capacity; }
    const TGeoCoord& GetPoint(int index) const { return Points[index]; }

  private:
    int Count = 0;
    int Capacity = 0;
    std::vector<TGeoCoord> Points;
};

}  // namespace kv
