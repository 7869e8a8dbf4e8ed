#pragma once
// A cursor over a tree of grids: owns the top grid and moves down into sub-grids and back up.

#include <memory>
#include <string>

#include "model/Tgrid.h"

namespace kv {

class TGridClass {
  public:
    // A new empty top grid, current.
    TGridClass();
    // A new top grid holding a deep copy of the other's current grid.
    TGridClass(const TGridClass& other);
    // Assigns the other's current grid to this current grid (a deep copy).
    TGridClass& operator=(const TGridClass& other);
    ~TGridClass();

    TGrid& Current() { return *CurrentGrid; }
    const TGrid& Current() const { return *CurrentGrid; }
    TGrid& Top() { return *TopGrid; }

    // Moves to the owner of the current grid; false at the top.
    bool UseOwnerGrid();
    // Moves to the sub-grid of cell (i, j); false, without moving, when there is none.
    bool UseSubGrid(int i, int j);
    void UseTopGrid();

    // Writes a picture of the current grid to "Test_log.txt" in the temporary folder: sizes and
    // steps, then one line per column j with "." for a node above `threshold` and "*" for one
    // at or below it. A file that cannot be written is not reported.
    void OutText(double threshold) const;
    // The file OutText writes.
    static std::string OutTextFileName();

  private:
    std::unique_ptr<TGrid> TopGrid;
    TGrid* CurrentGrid;
};

}  // namespace kv
