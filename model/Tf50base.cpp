#include "model/Tf50base.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <locale>

#include "common/Exceptions.h"
#include "common/Getnextrecord.h"
#include "common/Getprojectversionnumber.h"
#include "common/Numbers.h"
#include "common/Registry.h"
#include "common/Showmsg.h"
#include "common/Textlines.h"

namespace kv {

namespace {

const char* const RegistryKey = "Software\\Orvant\\Misc";
const char* const BlockHeader = "  DIST(KM)";
constexpr std::size_t MaxLineLength = 149;
constexpr int MinHeightRoom = 15;
constexpr int MinDistRoom = 50;

// Every failure while reading ends the loading with the read-error status.
class EReadError : public Exception {
  public:
    EReadError() : Exception("ErrorReading F50 file.") {}
};

void ReadLine(std::istream& in, std::string& line) {
    if (!ReadTextLine(in, line) || line.size() > MaxLineLength) {
        throw EReadError();
    }
}

void SkipToHeader(std::istream& in) {
    std::string line;
    do {
        ReadLine(in, line);
    } while (line.find(BlockHeader) == std::string::npos);
}

// The next blank-separated number, "." as the decimal separator whatever the locale; a word
// that is not a finite number fails at once rather than at the next header. A number that runs
// into the end of the file may have lost its last digits (a file cut short): it fails too.
double ReadNumber(std::istream& in) {
    std::string word;
    if (!(in >> word) || in.eof()) {
        throw EReadError();
    }
    double value = 0.0;
    if (!TryStrToFloat(word, value)) {
        throw EReadError();
    }
    return value;
}

// Numbers are read by position, not by line: one number too many in a block would move every
// later value to another height or distance, and be left over on the block's last line. Nothing
// may follow the last number of a block on its line.
void EndBlock(std::istream& in) {
    std::string rest;
    if (ReadTextLine(in, rest) && !Trim(rest).empty()) {
        throw EReadError();
    }
}

// Strictly ascending, positive and finite: the logarithms and their differences are defined.
bool IsLogScale(const std::vector<double>& values, int count) {
    for (int i = 0; i < count; ++i) {
        if (!std::isfinite(values[i]) || !(values[i] > 0.0)) {
            return false;
        }
        if (i > 0 && !(values[i] > values[i - 1])) {
            return false;
        }
    }
    return true;
}

// a + (b - a) * t, exactly b at t = 1 (a standard height or distance gives its own values).
double Lerp(double a, double b, double t) {
    return t == 1.0 ? b : a + (b - a) * t;
}

}  // namespace

TF50Base::TF50Base(const char* name, const int& heightCount, const int& distanceCount)
    : HeightCount(heightCount), DistCount(distanceCount), Name(name != nullptr ? name : "") {
    if (heightCount < 2 || distanceCount < 2) {
        throw EIndexOutOfRange("kv::TF50Base needs two standard heights and two distances.");
    }
    Heights.assign(std::max(HeightCount, MinHeightRoom), 0.0);
    DistRoom = std::max(DistCount, MinDistRoom);
    Distances.assign(DistRoom, 0.0);
    for (std::vector<double>& table : Tables) {
        table.assign(static_cast<std::size_t>(Heights.size()) * DistRoom, 0.0);
    }
    try {
        DataFileName = FindDataFileName();
    } catch (const std::exception&) {
        // An unreadable registry leaves the file beside the program; loading reports the rest.
        DataFileName =
            (std::filesystem::path(GetOwnExecutablePath()).parent_path() / (Name + ".DAT"))
                .string();
    }
    InitTables();
}

TF50Base::~TF50Base() {
    SaveReportingFailure("kv::TF50Base: saving the data file name", [this] {
        TRegistry registry;
        if (registry.OpenKey(RegistryKey, true)) {
            registry.WriteString(Name, DataFileName);
        }
    });
}

std::string TF50Base::FindDataFileName() const {
    TRegistry registry;
    if (registry.OpenKey(RegistryKey, false)) {
        if (registry.ValueExists(Name)) {
            return registry.ReadString(Name);
        }
        const std::string oldName = Name + "M";
        if (registry.ValueExists(oldName)) {
            const std::string fileName = registry.ReadString(oldName);
            TRegistryUpdate update(registry);
            registry.DeleteValue(oldName);
            registry.WriteString(Name, fileName);
            update.Commit();
            return fileName;
        }
    }
    return (std::filesystem::path(GetOwnExecutablePath()).parent_path() / (Name + ".DAT")).string();
}

void TF50Base::SetDataFileName(const std::string& fileName) {
    DataFileName = fileName;
    InitTables();
}

void TF50Base::InitTables() {
    Status = stLoaded;
    std::ifstream in(DataFileName, std::ios::binary);
    if (!in) {
        Status = stNotOpened;
        return;
    }
    in.imbue(std::locale::classic());
    try {
        ReadTables(in);
        if (!TablesAreUsable()) {
            throw EReadError();
        }
    } catch (const std::exception&) {
        Status = stReadError;
    }
}

void TF50Base::ReadTables(std::istream& in) {
    SkipToHeader(in);
    for (int k = 0; k < HeightCount; ++k) {
        Heights[k] = ReadNumber(in);
    }
    for (int j = 0; j < DistCount; ++j) {
        Distances[j] = ReadNumber(in);
        for (int k = 0; k < HeightCount; ++k) {
            At(1, k, j) = ReadNumber(in);
        }
    }
    EndBlock(in);
    for (int curve = 2; curve <= 3; ++curve) {
        SkipToHeader(in);
        std::string ignored;
        ReadLine(in, ignored);
        for (int j = 0; j < DistCount; ++j) {
            ReadNumber(in);  // the distances of the first block are kept
            for (int k = 0; k < HeightCount; ++k) {
                At(curve, k, j) = ReadNumber(in);
            }
        }
        EndBlock(in);
    }
}

bool TF50Base::TablesAreUsable() const {
    return IsLogScale(Heights, HeightCount) && IsLogScale(Distances, DistCount);
}

double& TF50Base::At(int curve, int heightIndex, int distanceIndex) {
    return Tables[curve - 1][static_cast<std::size_t>(heightIndex) * DistRoom + distanceIndex];
}

double TF50Base::At(int curve, int heightIndex, int distanceIndex) const {
    return Tables[curve - 1][static_cast<std::size_t>(heightIndex) * DistRoom + distanceIndex];
}

void TF50Base::HeightVect(double* out) const {
    std::copy(Heights.begin(), Heights.begin() + HeightCount, out);
}

void TF50Base::DistVect(double* out) const {
    std::copy(Distances.begin(), Distances.begin() + DistCount, out);
}

double TF50Base::DataPoint(int curve, int heightIndex, int distanceIndex) const {
    if (curve < 1 || curve > 3 || heightIndex < 0 || heightIndex >= HeightCount ||
        distanceIndex < 0 || distanceIndex >= DistCount) {
        return NoValue;
    }
    return At(curve, heightIndex, distanceIndex);
}

int TF50Base::HeightInterval(int curve, double height, int& i, double& t) const {
    if (Bad()) {
        return rcNotLoaded;
    }
    if (curve < 1 || curve > 3) {
        return rcBadCurve;
    }
    // Written so that NaN is out of range too.
    if (!(height <= Heights[HeightCount - 1])) {
        return rcHeightAbove;
    }
    if (!(height >= Heights[0])) {
        return rcHeightBelow;
    }
    i = 0;
    while (i < HeightCount - 2 && !(height <= Heights[i + 1])) {
        ++i;
    }
    t = std::log10(height / Heights[i]) / std::log10(Heights[i + 1] / Heights[i]);
    return rcOk;
}

int TF50Base::DistInterval(int curve, double dist, int& i, double& t) const {
    if (Bad()) {
        return rcNotLoaded;
    }
    if (curve < 1 || curve > 3) {
        return rcBadCurve;
    }
    if (!(dist >= Distances[0])) {
        return rcDistBelow;
    }
    if (!(dist <= Distances[DistCount - 1])) {
        return rcDistAbove;
    }
    i = 0;
    while (i < DistCount - 2 && !(dist <= Distances[i + 1])) {
        ++i;
    }
    t = std::log10(dist / Distances[i]) / std::log10(Distances[i + 1] / Distances[i]);
    return rcOk;
}

int TF50Base::DistFieldVect(int curve, double height, double* out) const {
    int i = 0;
    double t = 0.0;
    const int code = HeightInterval(curve, height, i, t);
    if (code != rcOk) {
        return code;
    }
    for (int j = 0; j < DistCount; ++j) {
        out[j] = Lerp(At(curve, i, j), At(curve, i + 1, j), t);
    }
    return rcOk;
}

int TF50Base::HeightFieldVect(int curve, double dist, double* out) const {
    int i = 0;
    double t = 0.0;
    const int code = DistInterval(curve, dist, i, t);
    if (code != rcOk) {
        return code;
    }
    for (int k = 0; k < HeightCount; ++k) {
        out[k] = Lerp(At(curve, k, i), At(curve, k, i + 1), t);
    }
    return rcOk;
}

int TF50Base::Field(int curve, double height, double dist, double& field) const {
    field = NoValue;
    int hi = 0;
    double ht = 0.0;
    int code = HeightInterval(curve, height, hi, ht);
    if (code != rcOk) {
        return code;
    }
    int di = 0;
    double dt = 0.0;
    code = DistInterval(curve, dist, di, dt);
    if (code != rcOk) {
        return code;
    }
    // Only the two columns around the distance of the row at this height are needed.
    const double a = Lerp(At(curve, hi, di), At(curve, hi + 1, di), ht);
    const double b = Lerp(At(curve, hi, di + 1), At(curve, hi + 1, di + 1), ht);
    field = Lerp(a, b, dt);
    return rcOk;
}

int TF50Base::Dist(int curve, double height, double& dist, double field) const {
    dist = -1.0;
    int hi = 0;
    double ht = 0.0;
    const int code = HeightInterval(curve, height, hi, ht);
    if (code != rcOk) {
        return code;
    }
    auto row = [&](int j) { return Lerp(At(curve, hi, j), At(curve, hi + 1, j), ht); };
    if (field > row(0)) {
        return rcFieldStronger;
    }
    if (!(field >= row(DistCount - 1))) {  // NaN included
        return rcFieldWeaker;
    }
    // Fields fall with distance: the first interval that brackets the field.
    for (int i = 0; i + 1 < DistCount; ++i) {
        const double upper = row(i);
        const double lower = row(i + 1);
        if (upper >= field && field >= lower) {
            if (upper == lower) {
                dist = Distances[i];  // a flat stretch: its near end
            } else {
                dist = Distances[i] * std::pow(10.0, std::log10(Distances[i + 1] / Distances[i]) *
                                                         (field - upper) / (lower - upper));
            }
            return rcOk;
        }
    }
    return rcFieldWeaker;
}

int TF50Base::Power(int curve, const double height, const double dist, const double field,
                    double& power) const {
    double tableField = 0.0;
    const int code = Field(curve, height, dist, tableField);
    if (code == rcOk) {
        power = std::pow(10.0, 0.1 * (field - tableField));
    }
    return code;
}

int TF50Base::EHAAT(int curve, const double field, const double dist, double& haat) const {
    int di = 0;
    double dt = 0.0;
    const int code = DistInterval(curve, dist, di, dt);
    if (code != rcOk) {
        return code;
    }
    auto col = [&](int k) { return Lerp(At(curve, k, di), At(curve, k, di + 1), dt); };
    if (!(field >= col(0))) {  // NaN included
        return rcFieldWeaker;
    }
    if (field > col(HeightCount - 1)) {
        return rcFieldStronger;
    }
    int i = 1;
    while (i < HeightCount && field > col(i)) {
        ++i;
    }
    const double low = col(i - 1);
    const double high = col(i);
    if (high == low) {
        haat = Heights[i - 1];  // only where the field equals both ends
        return rcOk;
    }
    const double logLow = std::log10(Heights[i - 1]);
    haat =
        std::pow(10.0, logLow + (field - low) * (std::log10(Heights[i]) - logLow) / (high - low));
    return rcOk;
}

}  // namespace kv
