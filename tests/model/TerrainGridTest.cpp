// The terrain grid: sizes, resizing, sub-grids whose corners follow their cell's nodes, deep
// copies, the cursor over the tree and its text picture.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "common/Exceptions.h"
#include "model/ModelTestFolder.h"
#include "model/Tgrid.h"
#include "model/Tgridclass.h"

namespace kv {
namespace {

// Every sub-grid corner, at every depth, equals the node of its owner's cell it stands on.
void ExpectCornersFollowOwners(const TGrid& grid, const std::string& where = "top") {
    // Cells run from 0 to nbX - 2 by 0 to nbY - 2; each refined cell's sub-grid is checked and
    // then searched the same way, with the path of cells in every message.
    for (int i = 0; i + 1 < grid.getnbX(); ++i) {
        for (int j = 0; j + 1 < grid.getnbY(); ++j) {
            const TGrid* sub = grid.GetSubGrid(i, j);
            if (sub == nullptr) {
                continue;
            }
            const std::string cell =
                where + "/(" + std::to_string(i) + "," + std::to_string(j) + ")";
            // The owner and a size of at least 2 x 2 are asserted first, since lx and ly index the
            // far corners: for a 5 x 3 sub-grid, its corner (4, 2) must equal the owner's node (i
            // + 1, j + 1).
            ASSERT_EQ(sub->GetOwner(), &grid) << cell;
            ASSERT_GE(sub->getnbX(), 2) << cell;
            ASSERT_GE(sub->getnbY(), 2) << cell;
            const int lx = sub->getnbX() - 1;
            const int ly = sub->getnbY() - 1;
            EXPECT_EQ(sub->getHeight(0, 0), grid.getHeight(i, j)) << cell;
            EXPECT_EQ(sub->getHeight(0, ly), grid.getHeight(i, j + 1)) << cell;
            EXPECT_EQ(sub->getHeight(lx, 0), grid.getHeight(i + 1, j)) << cell;
            EXPECT_EQ(sub->getHeight(lx, ly), grid.getHeight(i + 1, j + 1)) << cell;
            ExpectCornersFollowOwners(*sub, cell);
        }
    }
}

TEST(TerrainGridTest, SizesAndResizing) {
    TGrid grid;
    EXPECT_EQ(grid.getnbX(), 0);
    grid.setnbX(3);
    EXPECT_THROW(grid.getHeight(0, 0), EIndexOutOfRange);  // still no node
    grid.setnbY(3);
    // Once both sizes are set, every new node reads 0 and no cell has a sub-grid; a 3 x 3 grid has
    // cells 0 and 1 each way, so cell index 2 is refused.
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            EXPECT_EQ(grid.getHeight(i, j), 0.0);
        }
    }
    for (int i = 0; i < 2; ++i) {
        for (int j = 0; j < 2; ++j) {
            EXPECT_EQ(grid.GetSubGrid(i, j), nullptr);
        }
    }
    EXPECT_THROW(grid.GetSubGrid(2, 0), EIndexOutOfRange);

    // A zero or negative step is replaced by 1.
    for (double step : {0.0, -1.0}) {
        grid.setstepX(step);
        grid.setstepY(step);
        EXPECT_EQ(grid.getstepX(), 1.0);
        EXPECT_EQ(grid.getstepY(), 1.0);
    }
    grid.setstepX(2.5);
    EXPECT_EQ(grid.getstepX(), 2.5);

    TGrid small(2, 2);
    small.setHeight(0, 0, 1);
    small.setHeight(0, 1, 2);
    small.setHeight(1, 0, 3);
    small.setHeight(1, 1, 4);
    small.AddSubGrid(TGrid(3, 3), 0, 0);
    const TGrid* sub = small.GetSubGrid(0, 0);
    // Growing keeps every height and the sub-grid of each kept cell; the new nodes read 0 and the
    // new cells have no sub-grid.
    small.setnbX(3);
    small.setnbY(3);
    EXPECT_EQ(small.GetSubGrid(0, 0), sub);  // the kept cell keeps its sub-grid
    EXPECT_EQ(small.GetSubGrid(1, 1), nullptr);
    EXPECT_EQ(small.getHeight(1, 1), 4.0);
    EXPECT_EQ(small.getHeight(2, 2), 0.0);
    // Shrinking X to 1 leaves no cell at all, yet the remaining column keeps its heights.
    small.setnbX(1);
    EXPECT_THROW(small.GetSubGrid(0, 0), EIndexOutOfRange);  // no cell left
    EXPECT_EQ(small.getHeight(0, 1), 2.0);
    small.setnbX(0);
    EXPECT_THROW(small.getHeight(0, 0), EIndexOutOfRange);
}

TEST(TerrainGridTest, IndexesAndSizesAreChecked) {
    TGrid grid(3, 4);
    const std::pair<int, int> outside[] = {{-1, 0}, {0, -1}, {3, 0}, {0, 4}, {-5, -5}};
    for (const auto& [i, j] : outside) {
        EXPECT_THROW(grid.getHeight(i, j), EIndexOutOfRange) << i << " " << j;
        EXPECT_THROW(grid.setHeight(i, j, 1.0), EIndexOutOfRange) << i << " " << j;
    }
    // A 3 x 4 grid has cells 0 to 1 in X and 0 to 2 in Y.
    const std::pair<int, int> badCells[] = {{-1, 0}, {0, -1}, {2, 0}, {0, 3}};
    for (const auto& [i, j] : badCells) {
        EXPECT_THROW(grid.AddSubGrid(TGrid(2, 2), i, j), EIndexOutOfRange) << i << " " << j;
    }
    // A sub-grid needs at least two nodes each way, so 1 x 5 and 5 x 0 are refused.
    EXPECT_THROW(grid.AddSubGrid(TGrid(1, 5), 0, 0), EIndexOutOfRange);
    EXPECT_THROW(grid.AddSubGrid(TGrid(5, 0), 0, 0), EIndexOutOfRange);
    EXPECT_THROW(grid.setnbX(-1), EIndexOutOfRange);
    EXPECT_THROW(TGrid(-2, 3), EIndexOutOfRange);
    grid.AddSubGrid(TGrid(2, 2), 1, 1);
    EXPECT_THROW(grid.GetSubGrid(1, 1)->setnbY(1), EIndexOutOfRange);  // a cell needs 2 x 2
    EXPECT_EQ(grid.GetSubGrid(1, 1)->getnbY(), 2);

    TGrid top(2, 2);
    TGridClass cursor;
    // A cursor over the empty top grid has no cell to enter and, standing on the top, no owner to
    // go back to.
    EXPECT_FALSE(cursor.UseSubGrid(-1, 0));
    EXPECT_FALSE(cursor.UseSubGrid(0, 0));
    EXPECT_FALSE(cursor.UseOwnerGrid());
}

TEST(TerrainGridTest, SubGridSpansItsCellAndItsCornersFollowTheNodes) {
    // The arguments after the sizes give the origin (100, 200) and the steps 10 and 20; a sub-grid
    // takes its origin from its cell's lower corner and divides the cell's steps by its own
    // numbers of intervals.
    TGrid grid(3, 3, 100.0, 200.0, 10.0, 20.0);
    grid.setHeight(0, 0, 1);
    grid.setHeight(0, 1, 2);
    grid.setHeight(1, 0, 3);
    grid.setHeight(1, 1, 4);
    grid.AddSubGrid(TGrid(5, 3), 0, 0);
    grid.AddSubGrid(TGrid(2, 2), 1, 1);
    const TGrid* sub = grid.GetSubGrid(0, 0);
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->getX0(), 100.0);
    EXPECT_EQ(sub->getY0(), 200.0);
    // Its last lines lie on the next grid lines: x0 + 4 * 2.5 = 110, y0 + 2 * 10 = 220.
    EXPECT_EQ(sub->getstepX(), 2.5);
    EXPECT_EQ(sub->getstepY(), 10.0);
    // Cell (1, 1) starts one step further each way: 100 + 10 and 200 + 20.
    EXPECT_EQ(grid.GetSubGrid(1, 1)->getX0(), 110.0);
    EXPECT_EQ(grid.GetSubGrid(1, 1)->getY0(), 220.0);
    ExpectCornersFollowOwners(grid);

    grid.setHeight(1, 1, 5);  // a corner of both sub-grids
    EXPECT_EQ(sub->getHeight(4, 2), 5.0);
    EXPECT_EQ(grid.GetSubGrid(1, 1)->getHeight(0, 0), 5.0);
    ExpectCornersFollowOwners(grid);

    grid.GetSubGrid(0, 0)->setHeight(4, 2, 8);  // a corner is the owner's node
    EXPECT_EQ(grid.getHeight(1, 1), 8.0);
    EXPECT_EQ(grid.GetSubGrid(1, 1)->getHeight(0, 0), 8.0);
    grid.GetSubGrid(0, 0)->setHeight(2, 1, 6);  // an inner node is the sub-grid's own
    EXPECT_EQ(grid.GetSubGrid(0, 0)->getHeight(2, 1), 6.0);
    ExpectCornersFollowOwners(grid);
}

TEST(TerrainGridTest, RandomEditsKeepEveryCornerOnItsOwnersNode) {
    // The fixed seed makes the 2000 steps the same on every run, so the step number reported on
    // failure can be replayed.
    std::mt19937 random(1908);
    auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
    TGridClass cursor;
    cursor.Current().setnbX(4);
    cursor.Current().setnbY(5);
    // Each step makes one random edit on the grid under the cursor, then checks the whole tree
    // from the top.
    for (int step = 0; step < 2000; ++step) {
        TGrid& grid = cursor.Current();
        const int nx = grid.getnbX();
        const int ny = grid.getnbY();
        switch (pick(8)) {
            case 0:
            case 1:
                grid.setHeight(pick(nx), pick(ny), pick(1000) * 0.5);
                break;
            case 2:
                if (nx > 1 && ny > 1) {
                    // Cells are picked from 0 to nx - 2 and sub-grids have 2 to 5 nodes each way;
                    // a cell already refined gets the new sub-grid in place of its old one.
                    grid.AddSubGrid(TGrid(2 + pick(4), 2 + pick(4)), pick(nx - 1), pick(ny - 1));
                }
                break;
            case 3:
                if (nx > 1 && ny > 1) {
                    cursor.UseSubGrid(pick(nx - 1), pick(ny - 1));
                }
                break;
            case 4:
                if (pick(3) == 0) {
                    cursor.UseOwnerGrid();
                }
                break;
            case 5:  // resize, never below 2 x 2 (a sub-grid refuses it; the top may shrink)
                if (pick(2) == 0) {
                    grid.setnbX(2 + pick(5));
                } else {
                    grid.setnbY(2 + pick(5));
                }
                break;
            case 6: {
                std::vector<std::vector<double>> values(nx, std::vector<double>(ny));
                for (auto& row : values) {
                    for (double& v : row) {
                        v = pick(100);
                    }
                }
                // The array covers every node of the grid, so the corners of its sub-grids change
                // too and must follow.
                grid.UseHeightArray(values, nx, ny);
                break;
            }
            case 7:  // a copy of a part of the tree replaces another part
                if (nx > 1 && ny > 1 && grid.GetOwner() != nullptr) {
                    grid = *grid.GetOwner();  // a sub-grid takes a copy of its own owner
                }
                break;
        }
        cursor.UseTopGrid();
        ExpectCornersFollowOwners(cursor.Current());
        // The first failing step stops the test with its number, instead of piling up failures
        // from a broken tree.
        if (testing::Test::HasFailure()) {
            FAIL() << "after step " << step;
        }
        // A random walk down from the top picks the grid the next step edits; UseSubGrid returning
        // false, on an unrefined or out-of-range cell, ends the walk.
        while (pick(2) == 0 && cursor.UseSubGrid(pick(4), pick(4))) {
        }
    }
}

// A change made through the top grid or an owner can destroy the grid the cursor stands on (or
// one above it): the cursor then stands on the nearest grid of its path that still exists, and
// stays there when a new sub-grid later takes the old one's cell.
TEST(TerrainGridTest, TheCursorNeverStandsOnADestroyedGrid) {
    // Top 3 x 3 with heights 10 i + j; cell (0, 0) refined by a 3 x 3 grid whose cell (1, 1) is
    // refined by a 2 x 2 one.
    auto tree = [](TGridClass& cursor) {
        cursor.UseTopGrid();
        cursor.Current() = TGrid(3, 3);
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) {
                cursor.Current().setHeight(i, j, 10.0 * i + j);
            }
        }
        cursor.Current().AddSubGrid(TGrid(3, 3), 0, 0);
        cursor.Current().GetSubGrid(0, 0)->setHeight(1, 1, 5.5);
        cursor.Current().GetSubGrid(0, 0)->AddSubGrid(TGrid(2, 2), 1, 1);
        ASSERT_TRUE(cursor.UseSubGrid(0, 0));
        ASSERT_TRUE(cursor.UseSubGrid(1, 1));
        ASSERT_EQ(cursor.Current().getHeight(0, 0), 5.5);
    };
    // Worked through: growing the top keeps cell (0, 0) and both grids below it, so the cursor
    // stays two levels down on the 2 x 2 grid whose corner (0, 0) is the middle grid's node 5.5;
    // shrinking the middle grid to 2 x 3 removes its cell (1, 1), so the cursor falls back to that
    // grid, whose corner (0, 0) is the top's node 0; refining the top's cell anew puts the cursor
    // on the new 4 x 4 grid one level down.
    const struct {
        const char* what;
        std::function<void(TGridClass&)> change;
        int depth;  // of the grid the cursor stands on afterwards
        int nbX, nbY;
        double height00;
    } cases[] = {
        {"top shrunk", [](TGridClass& c) { c.Top().setnbX(1); }, 0, 1, 3, 0.0},
        {"owner's owner shrunk",
         [](TGridClass& c) { c.Current().GetOwner()->GetOwner()->setnbY(1); }, 0, 3, 1, 0.0},
        {"top replaced", [](TGridClass& c) { c.Top() = TGrid(2, 4); }, 0, 2, 4, 0.0},
        {"owner shrunk", [](TGridClass& c) { c.Current().GetOwner()->setnbX(2); }, 1, 2, 3, 0.0},
        {"owner's cell refined anew", [](TGridClass& c) { c.Top().AddSubGrid(TGrid(4, 4), 0, 0); },
         1, 4, 4, 0.0},
        {"top grown", [](TGridClass& c) { c.Top().setnbX(5); }, 2, 2, 2, 5.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TGridClass cursor;
        tree(cursor);
        c.change(cursor);
        const TGrid& current = cursor.Current();
        EXPECT_EQ(current.getnbX(), c.nbX);
        EXPECT_EQ(current.getnbY(), c.nbY);
        EXPECT_EQ(current.getHeight(0, 0), c.height00);
        int depth = 0;
        for (const TGrid* g = &current; g->GetOwner() != nullptr; g = g->GetOwner()) {
            ++depth;
        }
        EXPECT_EQ(depth, c.depth);
        // On the top, going up fails, and refining cell (0, 0) again leaves the cursor on the top
        // rather than on the new sub-grid.
        if (depth == 0) {
            EXPECT_EQ(&cursor.Current(), &cursor.Top());
            EXPECT_FALSE(cursor.UseOwnerGrid());
            // A sub-grid that later takes the destroyed one's cell does not move the cursor.
            if (cursor.Top().getnbX() > 1 && cursor.Top().getnbY() > 1) {
                cursor.Top().AddSubGrid(TGrid(2, 2), 0, 0);
            }
            EXPECT_EQ(&cursor.Current(), &cursor.Top());
        }
        cursor.UseTopGrid();
        EXPECT_EQ(&cursor.Current(), &cursor.Top());
        ExpectCornersFollowOwners(cursor.Current());
    }
}

TEST(TerrainGridTest, CopiesAreDeep) {
    TGrid grid(3, 3);
    grid.AddSubGrid(TGrid(3, 3), 1, 0);
    grid.GetSubGrid(1, 0)->AddSubGrid(TGrid(2, 2), 1, 1);
    grid.GetSubGrid(1, 0)->setHeight(1, 1, 7.0);

    TGrid copy(grid);
    // The copy is a top grid of its own, and every owner inside it points into the copy, not into
    // the original.
    EXPECT_EQ(copy.GetOwner(), nullptr);
    ASSERT_NE(copy.GetSubGrid(1, 0), nullptr);
    EXPECT_NE(copy.GetSubGrid(1, 0), grid.GetSubGrid(1, 0));
    EXPECT_EQ(copy.GetSubGrid(1, 0)->getHeight(1, 1), 7.0);
    EXPECT_EQ(copy.GetSubGrid(1, 0)->GetSubGrid(1, 1)->GetOwner(), copy.GetSubGrid(1, 0));
    copy.GetSubGrid(1, 0)->setHeight(1, 1, 9.0);
    copy.setHeight(2, 1, 3.0);
    // The original is untouched: the sub-grid's corner (2, 2) stands on node (2, 1), set to 3 only
    // in the copy, so here it still reads 0.
    EXPECT_EQ(grid.GetSubGrid(1, 0)->getHeight(1, 1), 7.0);
    EXPECT_EQ(grid.GetSubGrid(1, 0)->getHeight(2, 2), 0.0);
    ExpectCornersFollowOwners(copy);

    TGrid assigned(5, 5);
    assigned = grid;
    EXPECT_EQ(assigned.getnbX(), 3);
    EXPECT_NE(assigned.GetSubGrid(1, 0), grid.GetSubGrid(1, 0));
    EXPECT_EQ(assigned.GetSubGrid(1, 0)->GetOwner(), &assigned);
    // Assigning one of its own sub-grids still yields that sub-grid's content, 3 x 3 with 7 in the
    // middle, and a tree whose corners follow their owners.
    assigned = *assigned.GetSubGrid(1, 0);  // from one of its own sub-grids
    EXPECT_EQ(assigned.getnbX(), 3);
    EXPECT_EQ(assigned.getHeight(1, 1), 7.0);
    ExpectCornersFollowOwners(assigned);

    TGridClass a;
    a.Current() = grid;
    // Copying a cursor copies its tree too: editing b's sub-grid leaves a's at 7.
    TGridClass b(a);
    ASSERT_TRUE(b.UseSubGrid(1, 0));
    b.Current().setHeight(1, 1, -1.0);
    ASSERT_TRUE(a.UseSubGrid(1, 0));
    EXPECT_EQ(a.Current().getHeight(1, 1), 7.0);
    a = b;  // b's current grid into a's current grid
    EXPECT_EQ(a.Current().getHeight(1, 1), -1.0);
    a.UseTopGrid();
    ExpectCornersFollowOwners(a.Current());
}

TEST(TerrainGridTest, ACellRefinedWithTheGridThatHoldsIt) {
    // The copy is taken as the grid stood: no empty grid of the new cell inside it.
    TGrid grid(3, 3);
    grid.setHeight(1, 1, 4.0);
    grid.AddSubGrid(TGrid(2, 2), 0, 0);
    TGrid& sub = *grid.GetSubGrid(0, 0);
    // The cell receives the 3 x 3 grid with its 2 x 2 sub-grid in cell (0, 0), which itself has no
    // sub-grid.
    sub.AddSubGrid(grid, 0, 0);
    const TGrid* inner = sub.GetSubGrid(0, 0);
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->getnbX(), 3);
    ASSERT_NE(inner->GetSubGrid(0, 0), nullptr);
    EXPECT_EQ(inner->GetSubGrid(0, 0)->getnbX(), 2);
    EXPECT_EQ(inner->GetSubGrid(0, 0)->GetSubGrid(0, 0), nullptr);
    ExpectCornersFollowOwners(grid);

    grid.AddSubGrid(grid, 1, 1);  // the grid itself, into one of its cells
    EXPECT_EQ(grid.GetSubGrid(1, 1)->getnbX(), 3);
    EXPECT_EQ(grid.GetSubGrid(1, 1)->GetSubGrid(1, 1), nullptr);
    ExpectCornersFollowOwners(grid);
}

TEST(TerrainGridTest, HeightArrays) {
    const double values[] = {1, 2, 3, 4, 5, 6};
    TGrid grid(3, 3);
    for (int j = 0; j < 3; ++j) {
        grid.setHeight(2, j, 9.0);
    }
    // The flat array is read with 3 values per X index, so node (i, j) gets values[i * 3 + j]:
    // node (1, 2) reads 6.
    grid.UseHeightArray(values, 2, 3);
    for (int i = 0; i < 2; ++i) {
        for (int j = 0; j < 3; ++j) {
            EXPECT_EQ(grid.getHeight(i, j), values[i * 3 + j]);
        }
    }
    EXPECT_EQ(grid.getHeight(2, 1), 9.0);  // row 2 keeps its heights

    double row0[] = {7, 8, 9, 10};
    double row1[] = {11, 12, 13, 14};
    double* rows[] = {row0, row1};
    // The row form gives node (i, j) the value rows[i][j]: node (1, 2) reads row1[2] = 13.
    TGrid fromRows(2, 3, 0.0, 0.0, 1.0, 1.0, rows);
    EXPECT_EQ(fromRows.getHeight(1, 2), 13.0);
    TGrid bigger(3, 5);
    // Only the first 2 x 4 nodes are written, so node (1, 4) keeps its 0.
    bigger.UseHeightArray(rows, 2, 4);
    EXPECT_EQ(bigger.getHeight(1, 3), 14.0);
    EXPECT_EQ(bigger.getHeight(1, 4), 0.0);
    EXPECT_THROW(bigger.UseHeightArray(static_cast<double**>(nullptr), 1, 1), ENullPointer);
    // Only the values the rows hold are written: node (1, 0) becomes 3 while node (1, 1) keeps the
    // 12 set before.
    bigger.UseHeightArray({{1, 2}, {3}}, 9, 9);  // shorter rows than announced
    EXPECT_EQ(bigger.getHeight(1, 0), 3.0);
    EXPECT_EQ(bigger.getHeight(1, 1), 12.0);
}

TEST(TerrainGridTest, OutTextPicture) {
    // The folder's path goes into TMPDIR, and the output file name is taken from it, so the file
    // lands in the folder.
    kvtest::TempFolder folder;
    ::setenv("TMPDIR", folder.Folder().c_str(), 1);
    TGridClass cursor;
    cursor.Current() = TGrid(3, 2, 0.0, 0.0, 0.5, 2.0);
    cursor.Current().setHeight(0, 0, 10);
    cursor.Current().setHeight(2, 1, 10);
    cursor.Current().setHeight(1, 1, 5);
    cursor.OutText(5.0);
    EXPECT_EQ(TGridClass::OutTextFileName(), folder.Path("Test_log.txt"));
    EXPECT_EQ(kvtest::ReadWhole(folder.Path("Test_log.txt")),
              "[TGRIDCLASSv1]\n"
              " Nb of points in X : 3\n"
              " Nb of points in Y : 2\n"
              " Not in  X : 0.500000000000 \n"
              " Not in  Y : 2.000000000000 \n"
              ".**\n"
              "**.\n");
    ::unsetenv("TMPDIR");
}

}  // namespace
}  // namespace kv
