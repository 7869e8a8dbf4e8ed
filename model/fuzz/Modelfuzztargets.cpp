#include "model/fuzz/Modelfuzztargets.h"

#include <cmath>
#include <cstdlib>
#include <exception>
#include <string>

#include "common/Filelayer.h"
#include "common/fuzz/Fuzzscratch.h"
#include "common/fuzz/Tmemoryfile.h"
#include "model/Tam.h"
#include "model/Tantennapattern.h"
#include "model/Tantennapatternlist.h"
#include "model/Tborders.h"
#include "model/Tf5010tables.h"
#include "model/Tf5050tables.h"
#include "model/Tfm.h"
#include "model/Tpattern.h"
#include "model/Ttv.h"

namespace kv {

namespace {

// The extension each class gives its files (an antenna pattern's depends on its orientation).
std::string ExtensionOf(const TPattern&) {
    return ".PATTERN";
}
std::string ExtensionOf(const TAntennaPattern& pattern) {
    return pattern.GetOrientation() == poVertical ? ".VerAntPat" : ".HorAntPat";
}
std::string ExtensionOf(const TAntennaPatternList&) {
    return ".ANTPATLIST";
}
std::string ExtensionOf(const TFm&) {
    return ".FM";
}
std::string ExtensionOf(const TTv&) {
    return ".TV";
}
std::string ExtensionOf(const TAm&) {
    return ".AM";
}

// The bytes the object saves as, through its own file writer.
template <class T>
std::string Saved(const T& object, const TFuzzScratch& scratch, const std::string& name) {
    const std::string path = scratch.Path(name + ExtensionOf(object));
    object.SaveToFile(path);
    std::string bytes;
    if (!ReadWholeFile(path, bytes)) {
        std::abort();  // what was just saved cannot be read: no check can be made
    }
    return bytes;
}

// `object` starts in a known state, not its default one, so that a load that gives up halfway
// (or resets first and then fails) shows. Then `load` reads the input into it:
// - refused: the object must save exactly as before;
// - accepted: it must save, load back into a fresh object, and that one save the same bytes.
template <class T, class Load>
int CheckLoad(T& object, const TFuzzScratch& scratch, Load load) {
    std::string before;
    try {
        before = Saved(object, scratch, "before");
    } catch (const std::exception&) {
        return 1;  // the starting state is built to be storable
    }
    bool loaded = false;
    try {
        load(object);
        loaded = true;
    } catch (const std::exception&) {
    }
    try {
        if (!loaded) {
            return Saved(object, scratch, "after") == before ? 0 : 1;
        }
        const std::string first = Saved(object, scratch, "first");
        T back;
        back.LoadFromFile(scratch.Path("first" + ExtensionOf(object)));
        return Saved(back, scratch, "second") == first ? 0 : 1;
    } catch (const std::exception&) {
        return 1;  // what was loaded must save and load back
    }
}

TPattern SeedPattern() {
    TPattern pattern;
    pattern.Add(0.0, 10.0);
    pattern.Add(90.0, 20.5);
    pattern.Add(270.0, -3.25);
    return pattern;
}

TAntennaPattern SeedAntennaPattern(int key) {
    TAntennaPattern pattern;
    pattern.SetCallSignBanner("CSEED", "FM");
    pattern.SetKey(key);
    pattern.SetType(aptPrecise);
    pattern.SetDescription("seed");
    pattern.Add(0.0, 0.0);
    pattern.Add(180.0, -6.5);
    return pattern;
}

template <class T>
void SeedStation(T& station) {
    station.SetName("Seed town");
    station.SetCallSign("CSEED");
    station.SetProvinceCode("QC");
}

bool Within(double value, double limit) {
    return std::isfinite(value) && std::fabs(value) <= limit;
}

// Whether a standard point must give its stored value back exactly: the interpolation weights
// there are 0 or 1 when every ratio of neighbouring standard values and every difference of
// fields is a finite number that is not lost in rounding. Real tables are far inside this.
bool ExactAtStandardPoints(const TF50Base& tables) {
    const auto scale = [](const double* values, int count) {
        for (int i = 0; i < count; ++i) {
            if (!(values[i] >= 1e-100 && values[i] <= 1e100)) {
                return false;
            }
            if (i > 0 && !(values[i] / values[i - 1] >= 1.0 + 1e-9)) {
                return false;
            }
        }
        return true;
    };
    if (!scale(tables.HeightVectPtr(), tables.NStdHeight()) ||
        !scale(tables.DistVectPtr(), tables.NStdDist())) {
        return false;
    }
    for (int curve = 1; curve <= 3; ++curve) {
        for (int k = 0; k < tables.NStdHeight(); ++k) {
            for (int j = 0; j < tables.NStdDist(); ++j) {
                if (!Within(tables.DataPoint(curve, k, j), 1e100)) {
                    return false;
                }
            }
        }
    }
    return true;
}

int CheckTables(TF50Base& tables, const std::string& path) {
    tables.SetDataFileName(path);
    if (tables.Bad()) {
        // The file exists: the only failure is a read error.
        return tables.GetMsgInitTable() == TF50Base::stReadError ? 0 : 1;
    }
    const double* heights = tables.HeightVectPtr();
    const double* dists = tables.DistVectPtr();
    for (int k = 0; k < tables.NStdHeight(); ++k) {
        if (!std::isfinite(heights[k]) || !(heights[k] > 0.0) ||
            (k > 0 && !(heights[k] > heights[k - 1]))) {
            return 1;
        }
    }
    for (int j = 0; j < tables.NStdDist(); ++j) {
        if (!std::isfinite(dists[j]) || !(dists[j] > 0.0) ||
            (j > 0 && !(dists[j] > dists[j - 1]))) {
            return 1;
        }
    }
    const bool exact = ExactAtStandardPoints(tables);
    for (int curve = 1; curve <= 3; ++curve) {
        for (int k = 0; k < tables.NStdHeight(); ++k) {
            for (int j = 0; j < tables.NStdDist(); ++j) {
                double field = 0.0;
                if (tables.Field(curve, heights[k], dists[j], field) != TF50Base::rcOk) {
                    return 1;
                }
                if (exact && field != tables.DataPoint(curve, k, j)) {
                    return 1;
                }
            }
        }
        // The inverse queries on the data, for what they may read out of place.
        const double h = std::sqrt(heights[0] * heights[tables.NStdHeight() - 1]);
        const double d = std::sqrt(dists[0] * dists[tables.NStdDist() - 1]);
        double field = 0.0;
        tables.Field(curve, h, d, field);
        double dist = 0.0;
        tables.Dist(curve, h, dist, field);
        double power = 1.0;
        tables.Power(curve, h, d, field, power);
        double haat = 0.0;
        tables.EHAAT(curve, field, d, haat);
    }
    return 0;
}

}  // namespace

int FuzzPattern(const uint8_t* data, size_t size) {
    const TFuzzScratch scratch;
    const std::string input = scratch.Write("input.PATTERN", data, size);
    TPattern pattern = SeedPattern();
    return CheckLoad(pattern, scratch, [&](TPattern& p) { p.LoadFromFile(input); });
}

int FuzzAntennaPattern(const uint8_t* data, size_t size) {
    const TFuzzScratch scratch;
    const TMemoryFile input(data, size);
    TAntennaPattern pattern = SeedAntennaPattern(7);
    return CheckLoad(pattern, scratch, [&](TAntennaPattern& p) { p.LoadFromFile(input.Path()); });
}

int FuzzAntennaPatternList(const uint8_t* data, size_t size) {
    const TFuzzScratch scratch;
    const std::string input = scratch.Write("input.ANTPATLIST", data, size);
    TAntennaPatternList list;
    list.Add(SeedAntennaPattern(1));
    list.AddDefault(SeedAntennaPattern(2));
    return CheckLoad(list, scratch, [&](TAntennaPatternList& l) { l.LoadFromFile(input); });
}

int FuzzStationFile(const uint8_t* data, size_t size) {
    const TFuzzScratch scratch;
    TFm fm;
    SeedStation(fm);
    fm.SetChannel(250);
    fm.SetHorAvgErp_W(1000.0);
    const std::string fmInput = scratch.Write("input.FM", data, size);
    int failed = CheckLoad(fm, scratch, [&](TFm& s) { s.LoadFromFile(fmInput); });
    TTv tv;
    SeedStation(tv);
    tv.SetChannel(10);
    const std::string tvInput = scratch.Write("input.TV", data, size);
    failed |= CheckLoad(tv, scratch, [&](TTv& s) { s.LoadFromFile(tvInput); });
    TAm am;
    am.SetName("Seed town");
    am.SetCallSign("CSEED");
    am.SetFrequency_MHz(0.9);
    const std::string amInput = scratch.Write("input.AM", data, size);
    failed |= CheckLoad(am, scratch, [&](TAm& s) { s.LoadFromFile(amInput); });
    return failed;
}

int FuzzOldStationFile(const uint8_t* data, size_t size) {
    const TFuzzScratch scratch;
    const TMemoryFile input(data, size);
    TFm fm;
    SeedStation(fm);
    fm.SetChannel(250);
    int failed = CheckLoad(fm, scratch, [&](TFm& s) { s.LoadFromOldFile(input.Path()); });
    TTv tv;
    SeedStation(tv);
    tv.SetChannel(10);
    failed |= CheckLoad(tv, scratch, [&](TTv& s) { s.LoadFromOldFile(input.Path()); });
    return failed;
}

int FuzzPropagationTables(const uint8_t* data, size_t size) {
    UsePrivateRegistry();
    const TMemoryFile input(data, size);
    TF5050Tables f5050;
    int failed = CheckTables(f5050, input.Path());
    TF5010Tables f5010;
    failed |= CheckTables(f5010, input.Path());
    return failed;
}

int FuzzBorders(const uint8_t* data, size_t size) {
    UsePrivateRegistry();
    const TMemoryFile input(data, size);
    TBorders borders;
    borders.SetDataFileName(input.Path());
    if (borders.GetStatus() != TBorders::bsNoError) {
        return borders.IsLoaded() ? 1 : 0;
    }
    if (!borders.IsLoaded()) {
        return 1;
    }
    for (int kind = 1; kind <= 5; ++kind) {
        const TBorderBlock& block = borders.Block(kind);
        if (block.GetCount() < 0 || block.GetCount() > block.GetCapacity()) {
            return 1;
        }
        for (int i = 0; i < block.GetCount(); ++i) {
            const TGeoCoord& point = block.GetPoint(i);
            if (!Within(point.GetLatDeg(), 90.0) || !Within(point.GetLonDeg(), 360.0)) {
                return 1;
            }
        }
    }
    double d[4] = {-1.0, -1.0, -1.0, -1.0};
    if (borders.BorderDist(45.5 * M_PI / 180.0, -73.6 * M_PI / 180.0, d[0], d[1], d[2], d[3]) !=
        TBorders::bsNoError) {
        return 1;
    }
    for (double distance : d) {
        if (!(distance >= 0.0 && distance <= TBorders::NoBorder_km)) {
            return 1;
        }
    }
    return 0;
}

}  // namespace kv
