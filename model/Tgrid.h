#pragma once
// A regular rectangular grid of heights (terrain elevations, for example) with an origin and a
// spacing, in which any cell can be refined by a finer sub-grid. The corners of a sub-grid are
// kept equal to the four nodes of its cell: setting a node sets the corners of the sub-grids
// around it, down the whole tree.
//
// Node (i, j) lies at (x0 + i * stepX, y0 + j * stepY); i runs over nbX grid lines, j over nbY.
// A sub-grid spans its cell exactly: its first and last lines lie on the cell's grid lines.
// Indexes are checked: a node or cell outside the grid throws EIndexOutOfRange, as do negative
// sizes and a sub-grid of fewer than 2 x 2 nodes (it would have no cell to span).

#include <memory>
#include <vector>

namespace kv {

class TGrid {
  public:
    TGrid();
    explicit TGrid(TGrid* owner);
    TGrid(int nbX, int nbY);
    TGrid(int nbX, int nbY, TGrid* owner);
    TGrid(int nbX, int nbY, double x0, double y0, double stepX, double stepY);
    TGrid(int nbX, int nbY, double x0, double y0, double stepX, double stepY, TGrid* owner);
    // `heights` holds nbX rows of nbY values.
    TGrid(int nbX, int nbY, double x0, double y0, double stepX, double stepY, double** heights);
    TGrid(int nbX, int nbY, double x0, double y0, double stepX, double stepY, double** heights,
          TGrid* owner);
    // A deep copy, sub-grids included; the copy is a top grid.
    TGrid(const TGrid& other);
    // Takes the other grid's sizes, origin, steps and heights and a deep copy of its sub-grids;
    // keeps its own owner (a sub-grid keeps its corners on its cell).
    TGrid& operator=(const TGrid& other);
    virtual ~TGrid();

    int getnbX() const { return nbX; }
    int getnbY() const { return nbY; }
    double getstepX() const { return stepX; }
    double getstepY() const { return stepY; }
    double getX0() const { return x0; }
    double getY0() const { return y0; }
    void setOrigin(double originX, double originY);
    TGrid* GetOwner() const { return Owner; }
    // The sub-grid of cell (i, j), null when the cell has none.
    TGrid* GetSubGrid(int i, int j) const;

    double getHeight(int i, int j) const;
    // Sets node (i, j) and the coinciding corner of the sub-grids of the cells around it. A
    // corner of a sub-grid is its owner's node: setting it sets that node (and so the corners
    // of every cell that shares it).
    void setHeight(int i, int j, double h);

    // Resize, keeping the nodes and sub-grids that remain; new nodes are 0, new cells have no
    // sub-grid. 0 frees everything.
    void setnbX(int n);
    void setnbY(int n);
    // Only spacings greater than 0 are taken; others are ignored.
    void setstepX(double step);
    void setstepY(double step);

    // Makes cell (i, j)'s sub-grid a copy of `sub` spanning the cell, with its corners set to
    // the cell's nodes.
    void AddSubGrid(const TGrid& sub, int i, int j);

    // Copies values[i * ny + j] (or rows[i][j], values[i][j]) into node (i, j) for the nodes
    // both have.
    void UseHeightArray(const double* values, int nx, int ny);
    void UseHeightArray(double** rows, int nx, int ny);
    void UseHeightArray(const std::vector<std::vector<double>>& values, int nx, int ny);

  private:
    void Init(int sizeX, int sizeY, double originX, double originY, double sX, double sY,
              TGrid* owner);
    void CheckNode(int i, int j, const char* operation) const;
    void CheckCell(int i, int j, const char* operation) const;
    bool HasCell(int i, int j) const { return i >= 0 && j >= 0 && i < nbX - 1 && j < nbY - 1; }
    std::unique_ptr<TGrid>& Cell(int i, int j) { return SubGrids[i * (nbY - 1) + j]; }
    void Resize(int newX, int newY);
    // Sets the node and the corners below it, never the owner.
    void SetHeightDown(int i, int j, double h);
    // The owner's cell this grid refines; false for a top grid (or one no cell holds).
    bool CellInOwner(int& ci, int& cj) const;
    // This grid's corners set to the nodes of the owner's cell it refines (if it is one).
    void SyncCornersFromOwner();
    void CheckSizeForOwner(int n, const char* operation) const;

    void CopyHeights(const TGrid& other);
    void CopySubGrids(const TGrid& other);
    void EraseHeights();
    void EraseSubGrids();
    void InitializeHeights();
    void InitializeSubGrids();

    int nbX = 0;
    int nbY = 0;
    double stepX = 1.0;
    double stepY = 1.0;
    std::vector<double> Heights;  // nbX * nbY, row i then column j
    TGrid* Owner = nullptr;
    std::vector<std::unique_ptr<TGrid>> SubGrids;  // (nbX - 1) * (nbY - 1) when both exceed 1
    double x0 = 0.0;
    double y0 = 0.0;
};

}  // namespace kv
