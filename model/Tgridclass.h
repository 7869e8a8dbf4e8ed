#pragma once
// A cursor over a tree of grids: owns the top grid and moves down into sub-grids and back up.
//
// The cursor keeps its way down from the top (the cells it went through), not a pointer to a
// grid: a change made through the top grid or an owner (a smaller size, an assignment, a new
// sub-grid over a cell) can destroy the grid it stands on. It then stands on the nearest grid
// of its way that still exists, and stays there.

#include <memory>
#include <string>
#include <vector>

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

    TGrid& Current() { return *Resolve(); }
    const TGrid& Current() const { return *Resolve(); }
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
    // The grid at the end of the way, which is cut back to the grids that still exist.
    TGrid* Resolve() const;

    std::unique_ptr<TGrid> TopGrid;
    // One cell gone through, and the grid found there then (compared, never read: a grid made
    // later in the same cell is another grid).
    struct TStep {
        int I;
        int J;
        const TGrid* Grid;
    };
    // The cells gone through from the top, cut back at each use to the grids that still exist.
    mutable std::vector<TStep> Path;
};

}  // namespace kv
