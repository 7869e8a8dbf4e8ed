#pragma once
// F(50,50) and F(50,10) propagation curves: field strength (dB) by standard antenna height and
// standard distance (km), three curve sets, loaded from a text data file and answered by
// interpolation linear in field and in the logarithm of height or distance.
//
// The data file is named in the registry (HKEY_CURRENT_USER\Software\Orvant\Misc, value named
// after the tables), else it is NAME.DAT beside the program. Loading never throws: the outcome is
// the status (GetMsgInitTable), and every query returns a result code (see below).

#include <string>
#include <vector>

namespace kv {

class TF50Base {
  public:
    // Load status.
    enum : int { stNotLoaded = 0, stLoaded = 1, stNotOpened = 2, stReadError = 3 };
    // Result codes of the queries.
    enum : int {
        rcOk = 0,
        rcNotLoaded = 1,
        rcBadCurve = 2,
        rcHeightBelow = 3,
        rcHeightAbove = 4,
        rcDistBelow = 5,
        rcDistAbove = 6,
        rcFieldWeaker = 7,  // Dist: than at the largest distance; EHAAT: than at the lowest height
        rcFieldStronger = 8,  // Dist: than at the smallest distance; EHAAT: than at the highest
    };
    // What Field and DataPoint give for unusable input.
    static constexpr double NoValue = 1.7976931348623157e308;

    TF50Base(const char* name, const int& heightCount, const int& distanceCount);
    // Records the data file name in the registry, so that the next tables find it.
    virtual ~TF50Base();
    TF50Base(const TF50Base&) = delete;
    TF50Base& operator=(const TF50Base&) = delete;

    void InitTables();
    std::string GetDataFileName() const { return DataFileName; }
    // Stores the name and loads the tables again.
    void SetDataFileName(const std::string& fileName);
    const std::string& GetName() const { return Name; }

    bool Good() const { return Status == stLoaded; }
    bool Bad() const { return Status != stLoaded; }
    int GetMsgInitTable() const { return Status; }

    int NStdHeight() const { return HeightCount; }
    int NStdDist() const { return DistCount; }
    double StdHeightMinValue() const { return Heights[0]; }
    double StdHeightMaxValue() const { return Heights[HeightCount - 1]; }
    double StdDistMinValue() const { return Distances[0]; }
    double StdDistMaxValue() const { return Distances[DistCount - 1]; }
    void HeightVect(double* out) const;
    void DistVect(double* out) const;
    const double* HeightVectPtr() const { return Heights.data(); }
    const double* DistVectPtr() const { return Distances.data(); }

    // The stored value of curve 1 to 3; NoValue when the curve or an index is out of range.
    double DataPoint(int curve, int heightIndex, int distanceIndex) const;
    // The field at every standard distance for `height` (out holds NStdDist() values).
    int DistFieldVect(int curve, double height, double* out) const;
    // The field at every standard height for `dist` (out holds NStdHeight() values).
    int HeightFieldVect(int curve, double dist, double* out) const;
    // The field at a height and distance; NoValue on failure.
    int Field(int curve, double height, double dist, double& field) const;
    // The distance at which the field falls to `field`; -1 on failure.
    int Dist(int curve, double height, double& dist, double field) const;
    // The power, as a multiple of the tables' reference power, giving `field` at `dist`; left
    // unchanged on failure.
    int Power(int curve, const double height, const double dist, const double field,
              double& power) const;
    // The antenna height giving `field` at `dist`.
    int EHAAT(int curve, const double field, const double dist, double& haat) const;

  private:
    // Where the data file is: the registry value, the old value name (moved to the new one), or
    // NAME.DAT beside the program.
    std::string FindDataFileName() const;
    void ReadTables(std::istream& in);
    bool TablesAreUsable() const;
    double& At(int curve, int heightIndex, int distanceIndex);
    double At(int curve, int heightIndex, int distanceIndex) const;
    // Code 1, 2, 4 or 3 for a height and the interval i, weight t it falls in.
    int HeightInterval(int curve, double height, int& i, double& t) const;
    // Code 1, 2, 5 or 6 for a distance.
    int DistInterval(int curve, double dist, int& i, double& t) const;

    int Status = stNotLoaded;
    int HeightCount;
    int DistCount;
    std::vector<double> Heights;    // room for at least 15
    std::vector<double> Distances;  // room for at least 50
    std::vector<double> Tables[3];  // [height][distance], rows of DistRoom values
    int DistRoom;
    std::string Name;
    std::string DataFileName;
};

}  // namespace kv
