/*
 * An FM station record built on TStation that adds horizontal and vertical ERPs (average and peak)
 * and two optional contour patterns. It keeps channel and frequency tied to each other, so setting
 * either one updates the other. SaveToStream writes the station fields and then an FM block of
 * version 1, and LoadFromStream reads them back in the same order. The file loaders take a
 * snapshot with AssignFields before reading and put it back if anything throws. A table keyed by
 * class code gives the default HAAT and ERP.
 */
#include "model/Tfm.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "common/Diskdirectoryutil.h"
#include "common/Exceptions.h"
#include "model/Patternstream.h"
#include "model/Recordstream.h"
#include "model/Toldstationfilereader.h"

namespace kv {

TFm::TFm() : TStation(ttFm) {
    Reset();
}

// Copy checks the dynamic type, so copying from another TFm always succeeds.
TFm::TFm(const TFm& other) : TStation(ttFm) {
    Copy(other);
}

TFm& TFm::operator=(const TFm& other) {
    if (this != &other) {
        Copy(other);
    }
    return *this;
}

// Copies every field straight across, without the setters. The file loaders use it to take their
// snapshot and to restore it.
void TFm::AssignFields(const TFm& other) {
    TStation::operator=(other);
    VerAvgErp_W = other.VerAvgErp_W;
    VerPeakErp_W = other.VerPeakErp_W;
    HorAvgErp_W = other.HorAvgErp_W;
    HorPeakErp_W = other.HorPeakErp_W;
    OptionnalContour500 = other.OptionnalContour500;
    OptionnalContour3000 = other.OptionnalContour3000;
}

void TFm::Copy(const TTx& other) {
    // Copy takes any TTx. Anything that is not a TFm throws before a single field has changed.
    const auto* fm = dynamic_cast<const TFm*>(&other);
    if (fm == nullptr) {
        throw Exception("TFm::Copy has failed.\nThe record to copy from is not an FM record.");
    }
    TStation::Copy(other);
    SetHorAvgErp_W(fm->HorAvgErp_W);
    SetHorPeakErp_W(fm->HorPeakErp_W);
    SetVerAvgErp_W(fm->VerAvgErp_W);
    SetVerPeakErp_W(fm->VerPeakErp_W);
    SetOptionnalContour500(fm->OptionnalContour500);
    SetOptionnalContour3000(fm->OptionnalContour3000);
}

void TFm::Reset() {
    TStation::Reset();
    // This goes through SetChannel, so the frequency also becomes 88.1 MHz.
    SetChannel(201);
    SetHorAvgErp_W(0.0);
    SetHorPeakErp_W(0.0);
    SetVerAvgErp_W(0.0);
    SetVerPeakErp_W(0.0);
    OptionnalContour500.Clear();
    OptionnalContour3000.Clear();
}

void TFm::SetFrequency_MHz(const double& frequency) {
    Frequency_MHz = frequency;
    // Channel 201 is 88.1 MHz, one channel every 0.2 MHz.
    const double steps = std::trunc(frequency * 10.0 + 0.5 - 479.0);
    // A frequency no channel number can stand for (not a number, absurdly large) gives 0.
    const bool representable = std::fabs(steps) <= std::numeric_limits<int>::max();
    Channel = representable ? static_cast<int>(steps) / 2 : 0;
}

void TFm::SetChannel(const int& channel) {
    Channel = channel;
    // This is the inverse of SetFrequency_MHz. Channel 300 gives (600 + 479) × 0.1 = 107.9 MHz.
    Frequency_MHz = (2.0 * channel + 479.0) * 0.1;
}

void TFm::SetVerAvgErp_W(const double& erp) {
    VerAvgErp_W = erp;
}
void TFm::SetVerPeakErp_W(const double& erp) {
    VerPeakErp_W = erp;
}
void TFm::SetHorAvgErp_W(const double& erp) {
    HorAvgErp_W = erp;
}
void TFm::SetHorPeakErp_W(const double& erp) {
    HorPeakErp_W = erp;
}
void TFm::SetOptionnalContour500(const TPattern& contour) {
    OptionnalContour500 = contour;
}
void TFm::SetOptionnalContour3000(const TPattern& contour) {
    OptionnalContour3000 = contour;
}

// The larger of the horizontal and vertical peak ERPs.
double TFm::GetMaxErp_W() const {
    return std::max(HorPeakErp_W, VerPeakErp_W);
}

double TFm::GetAvgErp_W() const {
    return std::max(HorAvgErp_W, VerAvgErp_W);
}

// Horizontal is the first ERP of the pair, vertical the second.
void TFm::SetMaxErp_W(const double& erp) {
    SetPairedErp(erp, HorPeakErp_W, VerPeakErp_W);
}

void TFm::SetAvgErp_W(const double& erp) {
    SetPairedErp(erp, HorAvgErp_W, VerAvgErp_W);
}

namespace {

struct TFmClassDefault {
    const char* ClassCode;
    double Haat_m;
    double Erp_W;
};

constexpr TFmClassDefault kFmClassDefaults[] = {
    {"LP", 60, 50},    {"A1", 100, 250},   {"A", 100, 6000},   {"B1", 100, 25000},
    {"B", 150, 50000}, {"C2", 150, 50000}, {"C1", 300, 50000}, {"C", 600, 100000},
};

// Looks the code up by exact, case-sensitive match. An unknown or empty code gets 60 m and 0 W;
// for example, "C1" gives 300 m and 50000 W.
const TFmClassDefault& FmClassDefault(const std::string& classCode) {
    static constexpr TFmClassDefault kOther = {"", 60, 0};
    for (const TFmClassDefault& d : kFmClassDefaults) {
        if (classCode == d.ClassCode) {
            return d;
        }
    }
    return kOther;
}

}  // namespace

void TFm::SetAlDefaultHaat() {
    Haat.Omni(FmClassDefault(ClassCode).Haat_m);
}

// All four ERPs get the class value, so both GetMaxErp_W and GetAvgErp_W then return it.
void TFm::SetAlDefaultErp() {
    const double erp = FmClassDefault(ClassCode).Erp_W;
    SetVerAvgErp_W(erp);
    SetVerPeakErp_W(erp);
    SetHorAvgErp_W(erp);
    SetHorPeakErp_W(erp);
}

void TFm::CheckStorableFields() const {
    // The station's own checks run first, then each FM number and both contours are checked under
    // their field names.
    TStation::CheckStorableFields();
    CheckStorableNumber("VerAvgErp_W", VerAvgErp_W);
    CheckStorableNumber("VerPeakErp_W", VerPeakErp_W);
    CheckStorableNumber("HorAvgErp_W", HorAvgErp_W);
    CheckStorableNumber("HorPeakErp_W", HorPeakErp_W);
    OptionnalContour500.CheckStorable("OptionnalContour500");
    OptionnalContour3000.CheckStorable("OptionnalContour3000");
}

void TFm::SaveToStream(std::ostream& out) const {
    TStation::SaveToStream(out);
    TRecordWriter w(out);
    // LoadFromStream reads these values in exactly this order, so the two methods must change
    // together.
    w.Int("FM_Version: ", 1);
    w.Float("VerAvgErp_W: ", VerAvgErp_W);
    w.Float("VerPeakErp_W: ", VerPeakErp_W);
    w.Float("HorAvgErp_W: ", HorAvgErp_W);
    w.Float("HorPeakErp_W: ", HorPeakErp_W);
    w.Object("OptionnalContour500: ", OptionnalContour500);
    w.Object("OptionnalContour3000: ", OptionnalContour3000);
    w.Flush();
}

void TFm::LoadFromStream(std::istream& in) {
    TStation::LoadFromStream(in);
    try {
        // Any version other than 1 is refused. Every failure below is rethrown with FM context.
        if (ReadLabelledInt(in) != 1) {
            throw Exception("Invalid version\n");
        }
        VerAvgErp_W = ReadLabelledFloat(in);
        VerPeakErp_W = ReadLabelledFloat(in);
        HorAvgErp_W = ReadLabelledFloat(in);
        HorPeakErp_W = ReadLabelledFloat(in);
        ReadLabel(in);
        in >> OptionnalContour500;
        ReadLabel(in);
        in >> OptionnalContour3000;
    } catch (...) {
        RethrowWithContext("Unable to load FM from stream.");
    }
}

void TFm::SaveToFile(const std::string& fileName) const {
    SaveRecordFile(fileName, ".FM", "TFm::SaveToFile has failed.");
}

void TFm::LoadFromFile(const std::string& name) {
    const std::string fileName = WithExtension(name, ".FM");
    // Checking that the file exists first means a missing file throws before the record is
    // touched.
    if (!FileExistsNoMsg(fileName)) {
        throw Exception("File '" + fileName + "' does not exist.\n" + "Cannot Load FM.\n");
    }
    TFm saved;
    saved.AssignFields(*this);
    try {
        // The read starts from default values, not from whatever the record held before.
        Reset();
        ReadStationFile(fileName, [this](const std::string& file) { LoadFromOldFile(file); });
    } catch (...) {
        // Whatever failed, the record is as it was: a half-read record is never left behind.
        AssignFields(saved);
        RethrowWithContext("TFm::LoadFromFile has failed.");
    }
}

void TFm::LoadFromOldFile(const std::string& fileName) {
    // This takes its own snapshot, so a failure also restores the record when this method is
    // called on its own.
    TFm saved;
    saved.AssignFields(*this);
    try {
        TOldStationFileReader::Read(fileName, *this);
    } catch (...) {
        AssignFields(saved);
        RethrowWithContext("TFm::LoadFromOldFile has failed.");
    }
}

}  // namespace kv
