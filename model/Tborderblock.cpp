/*
 * SetSize sizes the array once, and AddPoint fills its slots in order until Count reaches
 * Capacity.
 */
#include "model/Tborderblock.h"

namespace kv {

void TBorderBlock::SetSize(int n) {
    Count = 0;
    Capacity = 0;
    std::vector<TGeoCoord>().swap(Points);
    if (n > 0) {
        Points.assign(static_cast<std::size_t>(n), TGeoCoord());
        Capacity = n;
    }
}

bool TBorderBlock::AddPoint(const TGeoCoord& point) {
    if (Count >= Capacity) {
        return false;
    }
    Points[Count++] = point;
    return true;
}

}  // namespace kv
