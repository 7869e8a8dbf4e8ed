#pragma once
// Distances from a site to national borders, read from the text data file "DBORDERS.DAT".
//
// The file: lines before the first one starting with "*" are ignored; then block headers
// ("%4i  %2i": a kind code and a line count n) each followed by n point lines of up to five
// points ("  %6lf%7lf" each: latitude and longitude in decimal degrees, longitude positive west);
// a header of kind 0 ends the data. Kinds 1 to 5 each have a block; other kinds are skipped.
// A point that is no place (not a finite number, a latitude beyond a pole, a longitude beyond
// one turn) makes the file of the wrong format.
//
// Nothing throws: every failure is a status code with an English and a French text.

#include <cstdint>
#include <istream>
#include <string>

#include "model/Tborderblock.h"
#include "model/Tgeocoord.h"

namespace kv {

class TBorders {
  public:
    enum : std::uint8_t {
        bsNoError = 0,
        bsCannotOpen = 1,
        bsWrongFormat = 2,
        bsUnexpectedEnd = 3,
        bsOutOfMemory = 4,
        bsNotFound = 5,
        // Returned by BorderDist for a site whose latitude or longitude is not a finite number;
        // the data file's own status is left as it is.
        bsInvalidSite = 6,
    };
    // The distance BlockDist gives when there is no point (and the largest it starts from).
    static constexpr double NoBorder_km = 200000.0;
    // The installation folder tried first for the data file.
    static constexpr const char* InstallFolder = "/opt/orvant/";

    // Finds the data file (the registry value "BORDERS" under Software\Orvant\Misc, else
    // DBORDERS.DAT in the installation folder, the current folder or beside the program) and
    // reads it.
    TBorders();
    // Records the data file name in the registry for the next construction.
    ~TBorders();
    TBorders(const TBorders&) = delete;
    TBorders& operator=(const TBorders&) = delete;

    // The data file becomes DBORDERS.DAT in the folder `path` (trimmed, without a trailing
    // "/"; the case is kept), and is read.
    void SetPath(const std::string& path);
    // The data file becomes `fileName`, and is read.
    void SetDataFileName(const std::string& fileName);
    const std::string& GetPath() const { return Path; }
    const std::string& GetDataFileName() const { return DataFileName; }

    // Reads the file unless a failure is pending (a failed file is read again only after
    // SetPath or SetDataFileName); returns the status.
    std::uint8_t ReadBordersFile();
    // The two passes: count the points of each kind and size the blocks, then read them.
    void SurveyBordersFile(std::istream& in);
    void ReadBlocks(std::istream& in);

    // Shortest distances (km) from the site to the borders of kinds 2, 3, 4 and 5; the kind-1
    // border counts for the first and the third. Returns the status: when it is not 0 the data
    // could not be loaded, or the site is not a finite number (bsInvalidSite), and the outputs
    // are left unchanged.
    std::uint8_t BorderDist(const TGeoCoord& site, double& d2, double& d3, double& d4, double& d5);
    std::uint8_t BorderDist(double lat, double lon, double& d2, double& d3, double& d4, double& d5);
    // Shortest distance (km) from (lat, lon) in radians to the points of the block, refined by
    // the segments around the nearest point when it is within 2000 km.
    static double BlockDist(double lat, double lon, const TBorderBlock& block);

    bool GetFrench() const { return !English; }
    void SetFrench(bool french) { English = !french; }
    std::uint8_t GetStatus() const { return Status; }
    bool IsLoaded() const { return Loaded; }
    std::string GetStatusText() const;
    // The text of any status code (BorderDist's included) in one language.
    static std::string StatusText(std::uint8_t status, bool french);
    // The block of a kind 1 to 5; EIndexOutOfRange for another kind.
    const TBorderBlock& Block(int kind) const;

  private:
    TBorderBlock& BlockOf(int kind);
    void FindDataFile();

    std::string Path;
    std::string DataFileName;
    std::uint8_t Status = bsNoError;
    bool Loaded = false;
    bool English = true;
    TBorderBlock Blocks[5];  // kinds 2, 3, 4, 5 and 1
};

}  // namespace kv
