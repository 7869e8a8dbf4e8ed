#pragma once

namespace kv {

// The smaller angle between two bearings (radians, 0 to Pi) and the sense of turning from b1 to
// b2 by it: DeltaBear(350 deg, 10 deg) gives 20 deg clockwise, DeltaBear(10 deg, 350 deg) 20 deg
// anticlockwise.
void DeltaBear(const double& b1, const double& b2, double& delta, bool& clockwise);

}  // namespace kv
