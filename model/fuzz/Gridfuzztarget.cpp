// The terrain grid's fuzz target: the bytes are a program of operations on three grids and the
// sub-grids below them, so that resizing, copying and refining meet in every order.

#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "model/Tgrid.h"
#include "model/fuzz/Modelfuzztargets.h"

namespace kv {
namespace {

class TProgram {
  public:
    TProgram(const uint8_t* data, size_t size) : Data(data), Size(size) {}
    bool More() const { return At < Size; }
    int Byte() { return At < Size ? Data[At++] : 0; }
    int Small(int limit) { return Byte() % limit; }
    // A height that compares equal to itself and keeps its value through any copy.
    double Height() { return (Byte() - 128) * 2.5; }

  private:
    const uint8_t* Data;
    size_t Size;
    size_t At = 0;
};

// The whole state of a grid and its sub-grids, to tell whether an operation changed it.
std::string Dump(const TGrid& grid) {
    std::string out;
    auto put = [&out](const void* p, size_t n) { out.append(static_cast<const char*>(p), n); };
    const int nx = grid.getnbX(), ny = grid.getnbY();
    const double geometry[] = {grid.getX0(), grid.getY0(), grid.getstepX(), grid.getstepY()};
    put(&nx, sizeof nx);
    put(&ny, sizeof ny);
    put(geometry, sizeof geometry);
    for (int i = 0; i < nx; ++i) {
        for (int j = 0; j < ny; ++j) {
            const double h = grid.getHeight(i, j);
            put(&h, sizeof h);
        }
    }
    for (int i = 0; i + 1 < nx; ++i) {
        for (int j = 0; j + 1 < ny; ++j) {
            if (const TGrid* sub = grid.GetSubGrid(i, j)) {
                out += "(" + Dump(*sub) + ")";
            } else {
                out += "-";
            }
        }
    }
    return out;
}

// The grid's promises, down the whole tree: every sub-grid is owned by the grid that holds it,
// has a cell to span, and its four corners are the nodes of its cell.
bool Sound(const TGrid& grid) {
    for (int i = 0; i + 1 < grid.getnbX(); ++i) {
        for (int j = 0; j + 1 < grid.getnbY(); ++j) {
            const TGrid* sub = grid.GetSubGrid(i, j);
            if (sub == nullptr) {
                continue;
            }
            const int sx = sub->getnbX() - 1, sy = sub->getnbY() - 1;
            if (sub->GetOwner() != &grid || sx < 1 || sy < 1 ||
                sub->getHeight(0, 0) != grid.getHeight(i, j) ||
                sub->getHeight(sx, 0) != grid.getHeight(i + 1, j) ||
                sub->getHeight(0, sy) != grid.getHeight(i, j + 1) ||
                sub->getHeight(sx, sy) != grid.getHeight(i + 1, j + 1) || !Sound(*sub)) {
                return false;
            }
        }
    }
    return true;
}

// Walks from `grid` down the sub-grids the program names, stopping where a cell has none.
TGrid* Descend(TGrid* grid, TProgram& program) {
    for (int depth = program.Small(4); depth > 0 && grid->getnbX() > 1 && grid->getnbY() > 1;
         --depth) {
        TGrid* sub =
            grid->GetSubGrid(program.Small(grid->getnbX() - 1), program.Small(grid->getnbY() - 1));
        if (sub == nullptr) {
            break;
        }
        grid = sub;
    }
    return grid;
}

// One operation on `target` (a top grid or a sub-grid somewhere below one); `other` is any
// grid, possibly the target itself or one of its owners. Returns false on a broken promise of
// an operation that was accepted.
bool Apply(TGrid& target, const TGrid& other, TProgram& program) {
    switch (program.Small(8)) {
        case 0: {
            const int i = program.Small(7) - 1, j = program.Small(7) - 1;
            const double h = program.Height();
            target.setHeight(i, j, h);
            return target.getHeight(i, j) == h;
        }
        case 1: {
            const int n = program.Small(7) - 1;
            target.setnbX(n);
            return target.getnbX() == n;
        }
        case 2: {
            const int n = program.Small(7) - 1;
            target.setnbY(n);
            return target.getnbY() == n;
        }
        case 3: {
            const int i = program.Small(6) - 1, j = program.Small(6) - 1;
            // Read first: `other` may be the target itself, or the sub-grid the cell replaces.
            const int nx = other.getnbX(), ny = other.getnbY();
            target.AddSubGrid(other, i, j);
            const TGrid* sub = target.GetSubGrid(i, j);
            return sub != nullptr && sub->getnbX() == nx && sub->getnbY() == ny;
        }
        case 4: {
            const int nx = other.getnbX(), ny = other.getnbY();
            target = other;
            return target.getnbX() == nx && target.getnbY() == ny;
        }
        case 5: {
            const int nx = program.Small(6), ny = program.Small(6);
            std::vector<double> values(static_cast<size_t>(nx * ny));
            for (double& value : values) {
                value = program.Height();
            }
            target.UseHeightArray(values.data(), nx, ny);
            // Nodes both have take the array's values, but a sub-grid's corners stay its
            // owner's; only a top grid can be checked node by node.
            if (target.GetOwner() == nullptr) {
                for (int i = 0; i < nx && i < target.getnbX(); ++i) {
                    for (int j = 0; j < ny && j < target.getnbY(); ++j) {
                        if (target.getHeight(i, j) != values[static_cast<size_t>(i * ny + j)]) {
                            return false;
                        }
                    }
                }
            }
            return true;
        }
        case 6:
            target.setstepX(program.Small(5) - 1);
            target.setstepY(program.Small(5) - 1);
            return target.getstepX() > 0 && target.getstepY() > 0;
        default: {
            const TGrid copy(target);
            return Dump(copy) == Dump(target) && copy.GetOwner() == nullptr && Sound(copy);
        }
    }
}

}  // namespace

int FuzzTerrainGrid(const uint8_t* data, size_t size) {
    TProgram program(data, size);
    std::vector<std::unique_ptr<TGrid>> grids;
    for (int k = 0; k < 3; ++k) {
        grids.push_back(
            std::make_unique<TGrid>(program.Small(5), program.Small(5), 0.0, 0.0, 1.0, 1.0));
    }
    while (program.More()) {
        TGrid& top = *grids[static_cast<size_t>(program.Small(3))];
        TGrid& target = *Descend(&top, program);
        TGrid& owner = *grids[static_cast<size_t>(program.Small(3))];
        const TGrid& other = *Descend(&owner, program);
        std::vector<std::string> before;
        for (const auto& grid : grids) {
            before.push_back(Dump(*grid));
        }
        try {
            if (!Apply(target, other, program)) {
                return 1;
            }
        } catch (const std::exception&) {
            // A refused operation changes nothing, anywhere.
            for (size_t k = 0; k < grids.size(); ++k) {
                if (Dump(*grids[k]) != before[k]) {
                    return 1;
                }
            }
        }
        for (const auto& grid : grids) {
            if (grid->GetOwner() != nullptr || !Sound(*grid)) {
                return 1;
            }
        }
    }
    return 0;
}

}  // namespace kv
