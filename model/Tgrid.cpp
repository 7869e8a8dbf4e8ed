/*
 * Holds a height for each of nbX by nbY nodes, in row-major order (node (i, j) at i * nbY + j).
 * Each of the (nbX - 1) by (nbY - 1) cells may own a finer sub-grid whose Owner points back to
 * this grid. A sub-grid's four corners are its owner's nodes: setHeight on a corner climbs to the
 * topmost owner, then SetHeightDown pushes the value back down through every cell that shares the
 * node. Assignment, resizing and AddSubGrid finish with SyncCornersFromOwner so that corners never
 * drift from their owner's nodes.
 */
#include "model/Tgrid.h"

#include <algorithm>
#include <string>
#include <utility>

#include "common/Exceptions.h"

namespace kv {

namespace {

// Builds "kv::TGrid::<operation>: <what>" and throws EIndexOutOfRange; never returns.
[[noreturn]] void OutOfRange(const char* operation, const std::string& what) {
    throw EIndexOutOfRange(std::string("kv::TGrid::") + operation + ": " + what);
}

std::string Pair(int i, int j) {
    return "(" + std::to_string(i) + ", " + std::to_string(j) + ")";
}

}  // namespace

// Every constructor goes through Init. An owner passed in is only recorded; the grid is not placed
// in any of its cells.
TGrid::TGrid() {
    Init(0, 0, 0.0, 0.0, 1.0, 1.0, nullptr);
}

TGrid::TGrid(TGrid* owner) {
    Init(0, 0, 0.0, 0.0, 1.0, 1.0, owner);
}

TGrid::TGrid(int nbX, int nbY) {
    Init(nbX, nbY, 0.0, 0.0, 1.0, 1.0, nullptr);
}

TGrid::TGrid(int nbX, int nbY, TGrid* owner) {
    Init(nbX, nbY, 0.0, 0.0, 1.0, 1.0, owner);
}

TGrid::TGrid(int nbX, int nbY, double x0, double y0, double stepX, double stepY) {
    Init(nbX, nbY, x0, y0, stepX, stepY, nullptr);
}

TGrid::TGrid(int nbX, int nbY, double x0, double y0, double stepX, double stepY, TGrid* owner) {
    Init(nbX, nbY, x0, y0, stepX, stepY, owner);
}

TGrid::TGrid(int nbX, int nbY, double x0, double y0, double stepX, double stepY, double** heights)
    : TGrid(nbX, nbY, x0, y0, stepX, stepY, heights, nullptr) {}

TGrid::TGrid(int nbX, int nbY, double x0, double y0, double stepX, double stepY, double** heights,
             TGrid* owner) {
    Init(nbX, nbY, x0, y0, stepX, stepY, owner);
    UseHeightArray(heights, nbX, nbY);
}

// The copy stands alone with a null Owner. Its sub-grids are deep copies that point back to the
// copy.
TGrid::TGrid(const TGrid& other)
    : nbX(other.nbX),
      nbY(other.nbY),
      stepX(other.stepX),
      stepY(other.stepY),
      Owner(nullptr),
      x0(other.x0),
      y0(other.y0) {
    CopyHeights(other);
    CopySubGrids(other);
}

TGrid& TGrid::operator=(const TGrid& other) {
    if (this == &other) {
        return *this;
    }
    // Copied whole first: `other` may be one of this grid's own sub-grids.
    TGrid copy(other);
    // Checked before any field changes, so a grid placed as a cell cannot be assigned fewer than 2
    // nodes on either axis. Its own Owner is kept.
    CheckSizeForOwner(std::min(copy.nbX, copy.nbY), "operator=");
    nbX = copy.nbX;
    nbY = copy.nbY;
    stepX = copy.stepX;
    stepY = copy.stepY;
    x0 = copy.x0;
    y0 = copy.y0;
    Heights.swap(copy.Heights);
    SubGrids.swap(copy.SubGrids);
    // The swapped-in sub-grids still pointed to `copy`, which is destroyed on return.
    for (std::unique_ptr<TGrid>& sub : SubGrids) {
        if (sub) {
            sub->Owner = this;
        }
    }
    SyncCornersFromOwner();
    return *this;
}

TGrid::~TGrid() = default;

void TGrid::Init(int sizeX, int sizeY, double originX, double originY, double sX, double sY,
                 TGrid* owner) {
    if (sizeX < 0 || sizeY < 0) {
        OutOfRange("TGrid", "negative size " + Pair(sizeX, sizeY));
    }
    nbX = sizeX;
    nbY = sizeY;
    x0 = originX;
    y0 = originY;
    // Reset first because setstepX and setstepY ignore non-positive steps. TGrid(3, 3, 0, 0, -2,
    // 0.5) ends with stepX 1 and stepY 0.5.
    stepX = 1.0;
    stepY = 1.0;
    setstepX(sX);
    setstepY(sY);
    Owner = owner;
    InitializeHeights();
    InitializeSubGrids();
}

void TGrid::CheckNode(int i, int j, const char* operation) const {
    if (i < 0 || j < 0 || i >= nbX || j >= nbY) {
        OutOfRange(operation, "node " + Pair(i, j) + " outside " + Pair(nbX, nbY));
    }
}

void TGrid::CheckCell(int i, int j, const char* operation) const {
    if (!HasCell(i, j)) {
        OutOfRange(operation, "cell " + Pair(i, j) + " outside " + Pair(nbX, nbY));
    }
}

void TGrid::CheckSizeForOwner(int n, const char* operation) const {
    int ci = 0;
    int cj = 0;
    // Enforced only for a grid found in one of its owner's cells; an owner pointer alone imposes
    // nothing.
    if (n < 2 && CellInOwner(ci, cj)) {
        OutOfRange(operation, "a sub-grid needs at least 2 x 2 nodes");
    }
}

void TGrid::setOrigin(double originX, double originY) {
    x0 = originX;
    y0 = originY;
}

TGrid* TGrid::GetSubGrid(int i, int j) const {
    CheckCell(i, j, "GetSubGrid");
    // Returns null for an empty cell. With nbY = 4, cell (1, 2) sits at 1 * 3 + 2 = 5.
    return SubGrids[i * (nbY - 1) + j].get();
}

double TGrid::getHeight(int i, int j) const {
    CheckNode(i, j, "getHeight");
    return Heights[static_cast<std::size_t>(i) * nbY + j];
}

void TGrid::setHeight(int i, int j, double h) {
    CheckNode(i, j, "setHeight");
    // A corner of a sub-grid is its owner's node: set there, it comes back down to all the
    // cells that share it.
    const bool lastX = i == nbX - 1;
    const bool lastY = j == nbY - 1;
    int ci = 0;
    int cj = 0;
    // Example: in a 3 x 3 sub-grid held in owner cell (1, 2), node (2, 0) is the owner's node (2,
    // 2). If the owner is itself a cell, the value keeps climbing before it comes down.
    if ((i == 0 || lastX) && (j == 0 || lastY) && CellInOwner(ci, cj)) {
        Owner->setHeight(ci + (lastX ? 1 : 0), cj + (lastY ? 1 : 0), h);
        return;
    }
    SetHeightDown(i, j, h);
}

void TGrid::SetHeightDown(int i, int j, double h) {
    Heights[static_cast<std::size_t>(i) * nbY + j] = h;
    // The node is a corner of up to four cells: far corner of (i-1, j-1), last row first column
    // of (i-1, j), first row last column of (i, j-1), first corner of (i, j).
    const struct {
        int ci, cj;
        bool lastRow, lastColumn;
    } corners[] = {{i - 1, j - 1, true, true},
                   {i - 1, j, true, false},
                   {i, j - 1, false, true},
                   {i, j, false, false}};
    for (const auto& c : corners) {
        // Skips cells past the edge (node (0, 0) has only cell (0, 0)). A sub-grid's corner is
        // then set through its own SetHeightDown, reaching its own sub-grids too.
        if (HasCell(c.ci, c.cj)) {
            if (TGrid* sub = Cell(c.ci, c.cj).get()) {
                sub->SetHeightDown(c.lastRow ? sub->nbX - 1 : 0, c.lastColumn ? sub->nbY - 1 : 0,
                                   h);
            }
        }
    }
}

// Linear scan of the owner's cells; ci and cj mean something only when it returns true.
bool TGrid::CellInOwner(int& ci, int& cj) const {
    if (Owner == nullptr) {
        return false;
    }
    for (ci = 0; ci < Owner->nbX - 1; ++ci) {
        for (cj = 0; cj < Owner->nbY - 1; ++cj) {
            if (Owner->SubGrids[static_cast<std::size_t>(ci) * (Owner->nbY - 1) + cj].get() ==
                this) {
                return true;
            }
        }
    }
    return false;
}

void TGrid::setnbX(int n) {
    if (n < 0) {
        OutOfRange("setnbX", "negative size " + std::to_string(n));
    }
    CheckSizeForOwner(n, __func__);
    Resize(n, nbY);
    SyncCornersFromOwner();
}

void TGrid::setnbY(int n) {
    if (n < 0) {
        OutOfRange("setnbY", "negative size " + std::to_string(n));
    }
    CheckSizeForOwner(n, __func__);
    Resize(nbX, n);
    SyncCornersFromOwner();
}

void TGrid::Resize(int newX, int newY) {
    std::vector<double> heights;
    std::vector<std::unique_ptr<TGrid>> subGrids;
    if (newX > 0 && newY > 0) {
        heights.assign(static_cast<std::size_t>(newX) * newY, 0.0);
        // The overlap keeps its nodes and cells at the same indices, and new nodes start at 0.
        // Going from 3 x 3 to 4 x 2 keeps heights (0..2, 0..1) and the sub-grids of cells (0, 0)
        // and (1, 0).
        const int keepX = std::min(newX, nbX);
        const int keepY = std::min(newY, nbY);
        for (int i = 0; i < keepX; ++i) {
            for (int j = 0; j < keepY; ++j) {
                heights[static_cast<std::size_t>(i) * newY + j] =
                    Heights[static_cast<std::size_t>(i) * nbY + j];
            }
        }
        if (newX > 1 && newY > 1) {
            subGrids.resize(static_cast<std::size_t>(newX - 1) * (newY - 1));
            for (int i = 0; i < keepX - 1; ++i) {
                for (int j = 0; j < keepY - 1; ++j) {
                    subGrids[static_cast<std::size_t>(i) * (newY - 1) + j] = std::move(Cell(i, j));
                }
            }
        }
    }
    // Sizes change only after the loops, which read the old arrays by the old nbY.
    nbX = newX;
    nbY = newY;
    Heights.swap(heights);
    SubGrids.swap(subGrids);  // the sub-grids of removed cells go with the old array
}

void TGrid::SyncCornersFromOwner() {
    int ci = 0;
    int cj = 0;
    if (nbX < 2 || nbY < 2 || !CellInOwner(ci, cj)) {
        return;
    }
    SetHeightDown(0, 0, Owner->getHeight(ci, cj));
    SetHeightDown(0, nbY - 1, Owner->getHeight(ci, cj + 1));
    SetHeightDown(nbX - 1, 0, Owner->getHeight(ci + 1, cj));
    SetHeightDown(nbX - 1, nbY - 1, Owner->getHeight(ci + 1, cj + 1));
}

void TGrid::setstepX(double step) {
    // A non-positive step is ignored and the previous step stays.
    if (step > 0.0) {
        stepX = step;
    }
}

void TGrid::setstepY(double step) {
    if (step > 0.0) {
        stepY = step;
    }
}

void TGrid::AddSubGrid(const TGrid& sub, int i, int j) {
    CheckCell(i, j, "AddSubGrid");
    if (sub.nbX < 2 || sub.nbY < 2) {
        OutOfRange("AddSubGrid",
                   "a sub-grid needs at least 2 x 2 nodes, not " + Pair(sub.nbX, sub.nbY));
    }
    // Copied before the cell changes: `sub` may be this grid or one that holds it, and its copy
    // must not take in the empty grid a new cell starts with.
    const TGrid copy(sub);
    std::unique_ptr<TGrid>& cell = Cell(i, j);
    if (!cell) {
        cell = std::make_unique<TGrid>(this);
    }
    *cell = copy;
    // Example: owner x0 = 0, stepX = 10, sub-grid of 6 nodes along x in cell i = 2: origin 20 and
    // step 10 / 5 = 2, so its last line falls on 30.
    cell->setOrigin(x0 + i * stepX, y0 + j * stepY);
    // The sub-grid's first and last lines lie on the cell's grid lines.
    cell->setstepX(stepX / (cell->nbX - 1));
    cell->setstepY(stepY / (cell->nbY - 1));
    cell->SyncCornersFromOwner();
}

void TGrid::UseHeightArray(const double* values, int nx, int ny) {
    const int lastX = std::min(nx, nbX);
    const int lastY = std::min(ny, nbY);
    if (lastX <= 0 || lastY <= 0) {
        return;
    }
    // Null is checked only when something would be copied. The source row length is ny: with ny =
    // 3, value (i, j) is read at i * 3 + j. Writes go through setHeight, so a sub-grid's corner
    // nodes reach its owner.
    if (values == nullptr) {
        throw ENullPointer("kv::TGrid::UseHeightArray");
    }
    for (int i = 0; i < lastX; ++i) {
        for (int j = 0; j < lastY; ++j) {
            setHeight(i, j, values[static_cast<std::size_t>(i) * ny + j]);
        }
    }
}

void TGrid::UseHeightArray(double** rows, int nx, int ny) {
    const int lastX = std::min(nx, nbX);
    const int lastY = std::min(ny, nbY);
    if (lastX <= 0 || lastY <= 0) {
        return;
    }
    if (rows == nullptr) {
        throw ENullPointer("kv::TGrid::UseHeightArray");
    }
    for (int i = 0; i < lastX; ++i) {
        if (rows[i] == nullptr) {
            // Rows before the null one have already been written.
            throw ENullPointer("kv::TGrid::UseHeightArray: row " + std::to_string(i));
        }
        for (int j = 0; j < lastY; ++j) {
            setHeight(i, j, rows[i][j]);
        }
    }
}

void TGrid::UseHeightArray(const std::vector<std::vector<double>>& values, int nx, int ny) {
    // Each row is clipped to its own length, so ragged rows copy what they have.
    const int lastX = std::min({nx, nbX, static_cast<int>(values.size())});
    for (int i = 0; i < lastX; ++i) {
        const int lastY = std::min({ny, nbY, static_cast<int>(values[i].size())});
        for (int j = 0; j < lastY; ++j) {
            setHeight(i, j, values[i][j]);
        }
    }
}

void TGrid::CopyHeights(const TGrid& other) {
    Heights = other.Heights;
}

void TGrid::CopySubGrids(const TGrid& other) {
    SubGrids.clear();
    SubGrids.resize(other.SubGrids.size());
    for (std::size_t k = 0; k < other.SubGrids.size(); ++k) {
        if (other.SubGrids[k]) {
            SubGrids[k] = std::make_unique<TGrid>(*other.SubGrids[k]);
            SubGrids[k]->Owner = this;
        }
    }
}

void TGrid::EraseHeights() {
    // Swapping with an empty vector releases the capacity too, which clear would keep.
    std::vector<double>().swap(Heights);
}

void TGrid::EraseSubGrids() {
    std::vector<std::unique_ptr<TGrid>>().swap(SubGrids);
}

void TGrid::InitializeHeights() {
    EraseHeights();
    if (nbX > 0 && nbY > 0) {
        Heights.assign(static_cast<std::size_t>(nbX) * nbY, 0.0);
    }
}

void TGrid::InitializeSubGrids() {
    EraseSubGrids();
    if (nbX > 1 && nbY > 1) {
        // Every cell starts empty (null).
        SubGrids.resize(static_cast<std::size_t>(nbX - 1) * (nbY - 1));
    }
}

}  // namespace kv
