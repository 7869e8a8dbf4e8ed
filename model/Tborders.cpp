/*
 * Reads border lines from a fixed-column text file into five blocks of points, one per kind, and
 * gives a site's distance to the nearest border of kinds 2 to 5. The file is read twice:
 * SurveyBordersFile counts each kind's lines to size its block, then ReadBlocks fills the blocks;
 * a TReadFailure carries a status from either pass back to ReadBordersFile. The file name comes
 * from the registry, the install folder, the current folder or the executable's folder, and the
 * destructor writes it back to the registry. Status is sticky: ReadBordersFile does nothing while
 * Status holds an error, so SetPath and SetDataFileName clear it before reading again. BorderDist
 * loads the file on first use, finds the nearest point of each block and refines that answer with
 * the segments around the point.
 */
#include "model/Tborders.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <new>

#include "common/Diskdirectoryutil.h"
#include "common/Exceptions.h"
#include "common/Getnextrecord.h"
#include "common/Getprojectversionnumber.h"
#include "common/Numbers.h"
#include "common/Registry.h"
#include "common/Showmsg.h"
#include "common/Textlines.h"
#include "model/Gcbear.h"
#include "model/Gcdist.h"
#include "model/Geoconst.h"
#include "model/Pointlinedist.h"

namespace kv {

namespace {

const char* const RegistryKey = "Software\\Orvant\\Misc";
const char* const ValueName = "BORDERS";
const char* const FileName = "DBORDERS.DAT";
// Segments are examined only when the nearest point is within this distance; farther away, the
// distance to that point is the answer.
constexpr double RefineWithin_km = 2000.0;

// One row per status code in code order, English in the first column and French in the second;
// StatusText keeps the index inside these rows.
const char* const StatusTexts[7][2] = {
    {"No Error", "Aucune Erreur"},
    {"Error: Could not open the 'Borders' data file",
     "Erreur: Ne peut ouvrir le fichier 'Borders'"},
    {"Error: Borders data file has wrong format",
     "Erreur: Fichier 'Borders' n'a pas un format valide"},
    {"Error: End Of Borders data file encountered when expecting more data",
     "Erreur: Fin du fichier 'Borders' alors que la lecture est incomplète"},
    {"Error: Memory allocation failure (out of memory)",
     "Erreur: Attribution de la mémoire vive (out of memory)"},
    {"Error: Borders data file not found in the specified directory",
     "Erreur: Fichier 'Borders' introuvable dans le répertoire spécifié"},
    {"Error: The site's coordinates are not numbers",
     "Erreur: Les coordonnées du site ne sont pas des nombres"},
};

// A reading failure and its status, caught where the file is read.
struct TReadFailure {
    std::uint8_t Status;
};

std::string FolderOf(const std::string& fileName) {
    return std::filesystem::path(fileName).parent_path().string();
}

// Data starts after the first line that begins with '*'; a file without such a line is in the
// wrong format.
void SkipToStarLine(std::istream& in) {
    std::string line;
    while (ReadTextLine(in, line)) {
        if (!line.empty() && line[0] == '*') {
            return;
        }
    }
    throw TReadFailure{TBorders::bsWrongFormat};
}

struct THeader {
    int Kind = 0;
    int Lines = 0;
};

// The next block header; blank lines before it are passed over. The count is read in decimal,
// so "08" is 8.
THeader ReadHeader(std::istream& in) {
    std::string line;
    do {
        if (!ReadTextLine(in, line)) {
            throw TReadFailure{TBorders::bsWrongFormat};  // no end-of-data header
        }
    } while (Trim(line).empty());
    THeader header;
    // Kind 0 ends the data even when no line count follows it; any other kind needs a count that
    // is not negative. Kinds outside 1 to 5 pass this check, and their lines are skipped later.
    const int read = ScanC(line.c_str(), "%4d  %2d", &header.Kind, &header.Lines);
    if (read >= 1 && header.Kind == 0) {
        return header;
    }
    if (read != 2 || header.Lines < 0) {
        throw TReadFailure{TBorders::bsWrongFormat};
    }
    return header;
}

void ReadBlockLine(std::istream& in, std::string& line) {
    // A block line that is missing means the file ends early, while a missing header means the
    // wrong format.
    if (!ReadTextLine(in, line)) {
        throw TReadFailure{TBorders::bsUnexpectedEnd};
    }
}

// A latitude within the poles and a longitude within one turn either way (a line that crosses
// 180 degrees may be written past it). Anything else, NaN and infinities included, is no place:
// folding it into one would answer distances to somewhere the file never meant.
bool IsPlace(double latDeg, double lonDeg) {
    return std::isfinite(latDeg) && std::isfinite(lonDeg) && std::fabs(latDeg) <= 90.0 &&
           std::fabs(lonDeg) <= 360.0;
}

int WrapIndex(long long index, int count) {
    // C++ % keeps the sign of the dividend; for index -2 with count 5, r is -2, which is shifted
    // to 3. The count must be positive.
    const long long r = index % count;
    return static_cast<int>(r < 0 ? r + count : r);
}

}  // namespace

TBorders::TBorders() {
    FindDataFile();
    Path = FolderOf(DataFileName);
    // Status must be bsNoError before the read, because ReadBordersFile does nothing otherwise.
    Status = bsNoError;
    ReadBordersFile();
}

TBorders::~TBorders() {
    // Records the file now in use, so that the next construction finds it first in FindDataFile.
    SaveReportingFailure("kv::TBorders: saving the data file name", [this] {
        TRegistry registry;
        if (registry.OpenKey(RegistryKey, true)) {
            registry.WriteString(ValueName, DataFileName);
        }
    });
}

void TBorders::FindDataFile() {
    try {
        TRegistry registry;
        if (!registry.KeyExists("Software\\Orvant")) {
            registry.OpenKey("Software\\Orvant", true);
            registry.CloseKey();
        }
        // A stored registry value is taken even when its file is gone, and the read then reports
        // bsNotFound; the parent key is created first so that this key can be opened.
        if (registry.OpenKey(RegistryKey, true) && registry.ValueExists(ValueName)) {
            DataFileName = registry.ReadString(ValueName);
            return;
        }
    } catch (const std::exception&) {
        // An unreadable registry: look in the usual folders.
    }
    const std::filesystem::path candidates[] = {
        std::filesystem::path(InstallFolder) / FileName,
        std::filesystem::current_path() / FileName,
    };
    for (const std::filesystem::path& candidate : candidates) {
        if (FileExistsNoMsg(candidate.string())) {
            DataFileName = candidate.string();
            return;
        }
    }
    // The last choice is taken whether or not the file exists there, so that the read can report
    // bsNotFound with a name.
    DataFileName =
        (std::filesystem::path(GetOwnExecutablePath()).parent_path() / FileName).string();
}

void TBorders::SetPath(const std::string& path) {
    Path = Trim(path);
    // One trailing '/' is dropped, so "maps/" gives "maps/DBORDERS.DAT" and not
    // "maps//DBORDERS.DAT".
    if (!Path.empty() && Path.back() == '/') {
        Path.pop_back();
    }
    DataFileName = Path + "/" + FileName;
    Status = bsNoError;
    ReadBordersFile();
}

void TBorders::SetDataFileName(const std::string& fileName) {
    DataFileName = fileName;
    Path = FolderOf(fileName);
    Status = bsNoError;
    ReadBordersFile();
}

std::uint8_t TBorders::ReadBordersFile() {
    if (Status != bsNoError) {
        return Status;
    }
    // Cleared first, so that a file that is now missing cannot leave the last one answering.
    Loaded = false;
    if (!FileExistsNoMsg(DataFileName)) {
        Status = bsNotFound;
        return Status;
    }
    std::ifstream in(DataFileName, std::ios::binary);
    if (!in) {
        Status = bsCannotOpen;
        return Status;
    }
    try {
        SurveyBordersFile(in);
        // The survey may have left the stream at its end, and seekg fails while the eof flag is
        // set, so the flags are cleared before rewinding.
        in.clear();
        in.seekg(0);
        ReadBlocks(in);
    } catch (const TReadFailure& failure) {
        Status = failure.Status;
    } catch (const std::bad_alloc&) {
        Status = bsOutOfMemory;
    }
    // Loaded is set only after a complete read; after a failure the blocks may be partly filled,
    // but they are not used.
    if (Status == bsNoError) {
        Loaded = true;
    }
    return Status;
}

void TBorders::SurveyBordersFile(std::istream& in) {
    SkipToStarLine(in);
    long long capacity[6] = {0, 0, 0, 0, 0, 0};
    std::string line;
    for (;;) {
        const THeader header = ReadHeader(in);
        if (header.Kind == 0) {
            break;
        }
        if (header.Kind >= 1 && header.Kind <= 5) {
            // Each data line holds up to five coordinate pairs, so five points are reserved per
            // line. The sums use long long, and a total above INT_MAX is reported as out of
            // memory. Slot 0 is unused.
            capacity[header.Kind] += 5LL * header.Lines;
        }
        for (int n = 0; n < header.Lines; ++n) {
            ReadBlockLine(in, line);
        }
    }
    for (int kind = 1; kind <= 5; ++kind) {
        if (capacity[kind] > INT_MAX) {
            throw TReadFailure{bsOutOfMemory};
        }
        try {
            // Every kind is resized, including kinds with no lines, so points from an earlier file
            // do not survive a reload.
            BlockOf(kind).SetSize(static_cast<int>(capacity[kind]));
        } catch (const std::bad_alloc&) {
            throw TReadFailure{bsOutOfMemory};
        }
    }
}

void TBorders::ReadBlocks(std::istream& in) {
    SkipToStarLine(in);
    std::string line;
    for (;;) {
        const THeader header = ReadHeader(in);
        if (header.Kind == 0) {
            return;
        }
        for (int n = 0; n < header.Lines; ++n) {
            ReadBlockLine(in, line);
            // Lines of other kinds are still read so that the next header is found in the right
            // place.
            if (header.Kind < 1 || header.Kind > 5) {
                continue;
            }
            double v[10] = {};
            const int read =
                ScanC(line.c_str(), "  %6lf%7lf  %6lf%7lf  %6lf%7lf  %6lf%7lf  %6lf%7lf", &v[0],
                      &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8], &v[9]);
            // Only whole pairs are used: when 7 values are scanned, 3 points are added and the
            // last value is dropped.
            for (int p = 0; p < read / 2; ++p) {
                if (!IsPlace(v[2 * p], v[2 * p + 1])) {
                    throw TReadFailure{bsWrongFormat};
                }
                TGeoCoord point;
                point.SetLatRad(v[2 * p] * DegToRad);
                point.SetLonRad(v[2 * p + 1] * -DegToRad);  // the file counts west positive
                BlockOf(header.Kind).AddPoint(point);       // a full block refuses the rest
            }
        }
    }
}

std::uint8_t TBorders::BorderDist(const TGeoCoord& site, double& d2, double& d3, double& d4,
                                  double& d5) {
    return BorderDist(site.GetLatRad(), site.GetLonRad(), d2, d3, d4, d5);
}

std::uint8_t TBorders::BorderDist(double lat, double lon, double& d2, double& d3, double& d4,
                                  double& d5) {
    // Because Status is sticky, a load that failed returns the same error here on every call until
    // SetPath or SetDataFileName; the outputs are left untouched.
    if (!Loaded) {
        ReadBordersFile();
        if (Status != bsNoError) {
            return Status;
        }
    }
    // A site that is no number has no distance (every comparison with NaN fails, which would
    // answer "no border" with success).
    if (!std::isfinite(lat) || !std::isfinite(lon)) {
        return bsInvalidSite;
    }
    d2 = BlockDist(lat, lon, Block(2));
    d3 = BlockDist(lat, lon, Block(3));
    d4 = BlockDist(lat, lon, Block(4));
    d5 = BlockDist(lat, lon, Block(5));
    // A kind-1 border also counts as a border of kinds 2 and 4: with d2 = 300 and kind 1 at 120,
    // d2 becomes 120, while d3 and d5 are unaffected.
    const double e = BlockDist(lat, lon, Block(1));
    if (e < d2) {
        d2 = e;
    }
    if (e < d4) {
        d4 = e;
    }
    return bsNoError;
}

double TBorders::BlockDist(double lat, double lon, const TBorderBlock& block) {
    // An empty block answers NoBorder_km, and the refinement is skipped because nearest stays -1.
    double best = NoBorder_km;
    int nearest = -1;
    const int count = block.GetCount();
    for (int k = 0; k < count; ++k) {
        const TGeoCoord& p = block.GetPoint(k);
        const double d = GcDist(lat, lon, p.GetLatRad(), p.GetLonRad());
        if (d < best) {
            best = d;
            nearest = k;
        }
    }
    if (nearest < 0 || best > RefineWithin_km) {
        return best;
    }
    TGeoCoord site;
    site.SetLatRad(lat);
    site.SetLonRad(lon);
    // The line is taken as closed: the segments before and after the nearest point wrap.
    for (long long start = nearest - 2LL; start <= nearest + 1LL; ++start) {
        const TGeoCoord& from = block.GetPoint(WrapIndex(start, count));
        const TGeoCoord& to = block.GetPoint(WrapIndex(start + 1, count));
        double length = -1.0;
        double lineBear = 0.0;
        GcBear(from, to, length, lineBear);
        double dist = -1.0;
        double bear = 0.0;
        GcBear(from, site, dist, bear);
        double result = 0.0;
        TGeoCoord foot;
        PointLineDist(dist, bear, from, length, lineBear, result, foot);
        if (result < best) {
            best = result;
        }
    }
    return best;
}

std::string TBorders::GetStatusText() const {
    return StatusText(Status, !English);
}

std::string TBorders::StatusText(std::uint8_t status, bool french) {
    // Codes past bsInvalidSite show the wrong-format text rather than reading outside the table.
    const int code = status <= bsInvalidSite ? int(status) : int(bsWrongFormat);
    return StatusTexts[code][french ? 1 : 0];
}

const TBorderBlock& TBorders::Block(int kind) const {
    if (kind < 1 || kind > 5) {
        throw EIndexOutOfRange("kv::TBorders::Block: kind " + std::to_string(kind));
    }
    // Kind 1 is kept in slot 4 and kinds 2 to 5 in slots 0 to 3; the range check guards both this
    // accessor and BlockOf.
    return Blocks[kind == 1 ? 4 : kind - 2];  // stored in the order of kinds 2, 3, 4, 5, 1
}

TBorderBlock& TBorders::BlockOf(int kind) {
    // The writable accessor goes through the const one so that the range check and the slot
    // mapping live in one place.
    return const_cast<TBorderBlock&>(static_cast<const TBorders*>(this)->Block(kind));
}

}  // namespace kv
