#include "model/Tgridclass.h"

#include <fstream>

#include "common/Diskdirectoryutil.h"
#include "common/Numbers.h"

namespace kv {

TGridClass::TGridClass() : TopGrid(std::make_unique<TGrid>()), CurrentGrid(TopGrid.get()) {}

TGridClass::TGridClass(const TGridClass& other)
    : TopGrid(std::make_unique<TGrid>(*other.CurrentGrid)), CurrentGrid(TopGrid.get()) {}

TGridClass& TGridClass::operator=(const TGridClass& other) {
    *CurrentGrid = *other.CurrentGrid;
    return *this;
}

TGridClass::~TGridClass() = default;

bool TGridClass::UseOwnerGrid() {
    if (CurrentGrid->GetOwner() == nullptr) {
        return false;
    }
    CurrentGrid = CurrentGrid->GetOwner();
    return true;
}

bool TGridClass::UseSubGrid(int i, int j) {
    const TGrid& grid = *CurrentGrid;
    if (i < 0 || j < 0 || i >= grid.getnbX() - 1 || j >= grid.getnbY() - 1) {
        return false;
    }
    TGrid* sub = grid.GetSubGrid(i, j);
    if (sub == nullptr) {
        return false;
    }
    CurrentGrid = sub;
    return true;
}

void TGridClass::UseTopGrid() {
    CurrentGrid = TopGrid.get();
}

std::string TGridClass::OutTextFileName() {
    return GetTempPathA() + "Test_log.txt";
}

void TGridClass::OutText(double threshold) const {
    std::ofstream out(OutTextFileName(), std::ios::binary | std::ios::trunc);
    if (!out) {
        return;
    }
    const TGrid& grid = *CurrentGrid;
    out << "[TGRIDCLASSv1]\n";
    out << " Nb of points in X : " << FormatC("%d", grid.getnbX()) << "\n";
    out << " Nb of points in Y : " << FormatC("%d", grid.getnbY()) << "\n";
    out << " Not in  X : " << FormatC("%9.12f ", grid.getstepX()) << "\n";
    out << " Not in  Y : " << FormatC("%9.12f ", grid.getstepY()) << "\n";
    for (int j = 0; j < grid.getnbY(); ++j) {
        std::string line;
        for (int i = 0; i < grid.getnbX(); ++i) {
            line += grid.getHeight(i, j) > threshold ? '.' : '*';
        }
        out << line << "\n";
    }
}

}  // namespace kv
