/*
 * Keeps the top grid and the list of cells walked down from it, and finds the current grid again
 * on each use. Resolve replays that list from the top and compares the sub-grid in each cell with
 * the one recorded. At the first difference it cuts the list there for good. UseSubGrid adds a
 * step, UseOwnerGrid drops one and UseTopGrid clears them all. Copying and assigning act on the
 * resolved grid, not on the whole tree.
 */
#include "model/Tgridclass.h"

#include <fstream>

#include "common/Diskdirectoryutil.h"
#include "common/Numbers.h"

namespace kv {

TGridClass::TGridClass() : TopGrid(std::make_unique<TGrid>()) {}

TGridClass::TGridClass(const TGridClass& other)
    : TopGrid(std::make_unique<TGrid>(other.Current())) {}

TGridClass& TGridClass::operator=(const TGridClass& other) {
    // TGrid's assignment keeps the current grid's owner, so a sub-grid stays tied to its cell; the
    // path is not changed.
    Current() = other.Current();
    return *this;
}

TGridClass::~TGridClass() = default;

TGrid* TGridClass::Resolve() const {
    TGrid* grid = TopGrid.get();
    for (std::size_t depth = 0; depth < Path.size(); ++depth) {
        const TStep& step = Path[depth];
        // The grid may have shrunk since the step was taken, and GetSubGrid throws for a cell
        // outside the grid, so a step past the edge counts as a lost grid instead. For example,
        // with a path of two steps whose second cell now holds a newly added sub-grid, the path is
        // cut to one step and the first sub-grid is returned.
        TGrid* sub = step.I < grid->getnbX() - 1 && step.J < grid->getnbY() - 1
                         ? grid->GetSubGrid(step.I, step.J)
                         : nullptr;
        if (sub != step.Grid) {
            // Destroyed with its cell or its owner (and perhaps replaced): stop at the last
            // grid that exists, for good.
            Path.resize(depth);
            break;
        }
        grid = sub;
    }
    return grid;
}

bool TGridClass::UseOwnerGrid() {
    // Resolving first means the step dropped belongs to a grid that still exists. Without it, a
    // stale step could be dropped and the cursor would land on a lost grid.
    Resolve();
    if (Path.empty()) {
        return false;
    }
    Path.pop_back();
    return true;
}

bool TGridClass::UseSubGrid(int i, int j) {
    const TGrid& grid = *Resolve();
    // The range is checked here because GetSubGrid would throw; this way a bad cell returns false
    // and the cursor does not move.
    if (i < 0 || j < 0 || i >= grid.getnbX() - 1 || j >= grid.getnbY() - 1) {
        return false;
    }
    const TGrid* sub = grid.GetSubGrid(i, j);
    if (sub == nullptr) {
        return false;
    }
    Path.push_back({i, j, sub});
    return true;
}

void TGridClass::UseTopGrid() {
    Path.clear();
}

std::string TGridClass::OutTextFileName() {
    return GetTempPathA() + "Test_log.txt";
}

void TGridClass::OutText(double threshold) const {
    // Binary mode writes each "\n" as a single byte, with no platform line-end translation, and
    // truncation replaces any earlier picture.
    std::ofstream out(OutTextFileName(), std::ios::binary | std::ios::trunc);
    if (!out) {
        return;
    }
    const TGrid& grid = Current();
    out << "[TGRIDCLASSv1]\n";
    out << " Nb of points in X : " << FormatC("%d", grid.getnbX()) << "\n";
    out << " Nb of points in Y : " << FormatC("%d", grid.getnbY()) << "\n";
    out << " Not in  X : " << FormatC("%9.12f ", grid.getstepX()) << "\n";
    out << " Not in  Y : " << FormatC("%9.12f ", grid.getstepY()) << "\n";
    for (int j = 0; j < grid.getnbY(); ++j) {
        std::string line;
        for (int i = 0; i < grid.getnbX(); ++i) {
            // The outer loop is over j, so node (i, j) is character i of output line j.
            line += grid.getHeight(i, j) > threshold ? '.' : '*';
        }
        out << line << "\n";
    }
}

}  // namespace kv
