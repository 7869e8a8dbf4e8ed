/*
 * Implements the TV station record on top of TStation. It holds the channel and frequency kept in
 * step, four ERP values with peak and average views, two contour patterns, and the record's stream
 * and file forms. Whichever of SetChannel and SetFrequency_MHz was called last sets both fields.
 * Both load paths take a member-wise snapshot first and restore it on failure. SaveToStream and
 * LoadFromStream handle the TV section after TStation's, field by field in the same order, so the
 * two must change together.
 */
#include "model/Ttv.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "common/Diskdirectoryutil.h"
#include "common/Exceptions.h"
#include "common/Getnextrecord.h"
#include "model/Patternstream.h"
#include "model/Recordstream.h"
#include "model/Toldstationfilereader.h"

namespace kv {

// Reset is virtual, but called from this constructor it runs TTv::Reset. That resets the base and
// then applies the TV defaults.
TTv::TTv() : TStation(ttTv) {
    Reset();
}

TTv::TTv(const TTv& other) : TStation(ttTv) {
    Copy(other);
}

TTv& TTv::operator=(const TTv& other) {
    if (this != &other) {
        Copy(other);
    }
    return *this;
}

// Plain assignment keeps every value exactly as stored. No setter runs, so OffsetPrec is not
// trimmed again and neither Channel nor Frequency_MHz is recomputed from the other.
void TTv::AssignFields(const TTv& other) {
    TStation::operator=(other);
    VisualAvgErp_W = other.VisualAvgErp_W;
    VisualPeakErp_W = other.VisualPeakErp_W;
    AuralAvgErp_W = other.AuralAvgErp_W;
    AuralPeakErp_W = other.AuralPeakErp_W;
    LimitGradeBContour = other.LimitGradeBContour;
    OffsetPrec = other.OffsetPrec;
    OffsetPrecInd = other.OffsetPrecInd;
    Zone = other.Zone;
    ModulationType = other.ModulationType;
    OptionnalContourGradeA = other.OptionnalContourGradeA;
    OptionnalContourGradeB = other.OptionnalContourGradeB;
}

void TTv::Copy(const TTx& other) {
    // The type is checked before TStation::Copy, so a source that is not a TV throws with this
    // record untouched.
    const auto* tv = dynamic_cast<const TTv*>(&other);
    if (tv == nullptr) {
        throw Exception("TTv::Copy has failed.\nThe record to copy from is not a TV record.");
    }
    // Base fields are copied first, then the TV fields through their setters, so an overriding
    // setter already sees the base fields copied.
    TStation::Copy(other);
    SetAuralAvgErp_W(tv->AuralAvgErp_W);
    SetAuralPeakErp_W(tv->AuralPeakErp_W);
    SetVisualAvgErp_W(tv->VisualAvgErp_W);
    SetVisualPeakErp_W(tv->VisualPeakErp_W);
    SetLimitGradeBContour(tv->LimitGradeBContour);
    SetOffsetPrec(tv->OffsetPrec);
    SetOffsetPrecInd(tv->OffsetPrecInd);
    SetZone(tv->Zone);
    SetModulationType(tv->ModulationType);
    SetOptionnalContourGradeA(tv->OptionnalContourGradeA);
    SetOptionnalContourGradeB(tv->OptionnalContourGradeB);
}

void TTv::Reset() {
    // The base reset comes first so that SetChannel(2) can replace whatever frequency it left:
    // 6*2+42 = 54 MHz.
    TStation::Reset();
    SetChannel(2);
    SetVisualAvgErp_W(0.0);
    SetVisualPeakErp_W(0.0);
    SetAuralAvgErp_W(0.0);
    SetAuralPeakErp_W(0.0);
    SetLimitGradeBContour(false);
    SetModulationType(tvmAnalog);
    SetZone(TTvZone(0));
    SetOffsetPrec("");
    SetOffsetPrecInd(false);
    OptionnalContourGradeA.Clear();
    OptionnalContourGradeB.Clear();
}

// The bands by the integer part of the lower channel edge. Above 884 MHz the number stands for
// itself; a channel from 84 up is written 6c + 386, which lies above 884 and so reads back as
// that number rather than as the channel: these channels do not survive a round trip.
void TTv::SetFrequency_MHz(const double& frequency) {
    // The raw frequency is kept, and only its integer part picks the channel. For example, 473.5
    // MHz gives 473, which falls in the 216-884 branch, and (473-386)/6 = 14 by integer division.
    Frequency_MHz = frequency;
    const double whole = std::trunc(frequency);
    // The test is written as !(x <= max) so that a NaN, for which every comparison is false, also
    // lands here. The int cast below would be undefined for such values.
    if (!(std::fabs(whole) <= std::numeric_limits<int>::max())) {
        Channel = 0;  // no channel number can stand for it (not a number, absurdly large)
        return;
    }
    const int n = static_cast<int>(whole);
    if (n <= 72) {
        Channel = (n - 42) / 6;
    } else if (n <= 88) {
        Channel = (n - 46) / 6;
    } else if (n < 216) {
        Channel = (n - 132) / 6;
    } else if (n <= 884) {
        Channel = (n - 386) / 6;
    } else {
        Channel = n;
    }
}

void TTv::SetChannel(const int& channel) {
    Channel = channel;
    const double c = channel;
    // Each branch turns a channel into the lower edge of its band: channel 4 gives 66, 5 gives 76,
    // 13 gives 210 and 14 gives 470 MHz.
    if (channel < 5) {
        Frequency_MHz = 6.0 * c + 42.0;
    } else if (channel < 7) {
        Frequency_MHz = 6.0 * c + 46.0;
    } else if (channel < 14) {
        Frequency_MHz = 6.0 * c + 132.0;
    } else if (channel <= 884) {
        Frequency_MHz = 6.0 * c + 386.0;
    } else {
        Frequency_MHz = c;
    }
}

void TTv::SetVisualAvgErp_W(const double& erp) {
    VisualAvgErp_W = erp;
}
void TTv::SetVisualPeakErp_W(const double& erp) {
    VisualPeakErp_W = erp;
}
void TTv::SetAuralAvgErp_W(const double& erp) {
    AuralAvgErp_W = erp;
}
void TTv::SetAuralPeakErp_W(const double& erp) {
    AuralPeakErp_W = erp;
}
void TTv::SetLimitGradeBContour(const bool& limit) {
    LimitGradeBContour = limit;
}
void TTv::SetOffsetPrec(const std::string& offset) {
    OffsetPrec = Trim(offset);
}
void TTv::SetOffsetPrecInd(const bool& indicator) {
    OffsetPrecInd = indicator;
}
void TTv::SetZone(const TTvZone& zone) {
    Zone = zone;
}
void TTv::SetModulationType(const TTvModulationType& type) {
    ModulationType = type;
}
void TTv::SetOptionnalContourGradeA(const TPattern& contour) {
    OptionnalContourGradeA = contour;
}
void TTv::SetOptionnalContourGradeB(const TPattern& contour) {
    OptionnalContourGradeB = contour;
}

// The larger of the visual and aural peaks is returned. For example, a visual peak of 100000 W and
// an aural peak of 10000 W give 100000.
double TTv::GetMaxErp_W() const {
    return std::max(VisualPeakErp_W, AuralPeakErp_W);
}

double TTv::GetAvgErp_W() const {
    return std::max(VisualAvgErp_W, AuralAvgErp_W);
}

// Visual is the first ERP of the pair, aural the second.
void TTv::SetMaxErp_W(const double& erp) {
    SetPairedErp(erp, VisualPeakErp_W, AuralPeakErp_W);
}

void TTv::SetAvgErp_W(const double& erp) {
    SetPairedErp(erp, VisualAvgErp_W, AuralAvgErp_W);
}

namespace {

// One row of the class table: the height in metres and the ERP in watts that a class code takes on
// a band.
struct TTvClassDefault {
    int FirstChannel;  // the band: channels FirstChannel up to the next band's first
    const char* ClassCode;
    double Haat_m;
    double Erp_W;
};

// Class codes of each band; a code not listed takes 30 m and 0 W, as does any channel below 2.
constexpr TTvClassDefault kTvClassDefaults[] = {
    {2, "LP", 30, 100},      {2, "REG", 150, 1000000}, {7, "LP", 30, 400},
    {7, "REG", 150, 325000}, {14, "LP", 30, 5000},     {14, "A", 100, 10000},
    {14, "B", 150, 100000},  {14, "C", 300, 1000000},  {14, "D", 600, 5000000},
};

// The outputs start at 30 m and 0 W and are replaced only on an exact match of band and code. Each
// (band, code) pair appears once, so at most one row applies. For example, channel 9 with "REG"
// gives band 7, 150 m and 325000 W, while channel 9 with "A" matches no row and keeps 30 m and 0
// W.
void TvClassDefault(int channel, const std::string& classCode, double& haat, double& erp) {
    haat = 30;
    erp = 0;
    const int band = channel >= 14 ? 14 : channel >= 7 ? 7 : channel >= 2 ? 2 : 0;
    for (const TTvClassDefault& d : kTvClassDefaults) {
        if (d.FirstChannel == band && classCode == d.ClassCode) {
            haat = d.Haat_m;
            erp = d.Erp_W;
        }
    }
}

}  // namespace

// Only the table's height is used, passed to Haat.Omni; the table's ERP is ignored here.
void TTv::SetAlDefaultHaat() {
    double haat = 0.0;
    double erp = 0.0;
    TvClassDefault(Channel, ClassCode, haat, erp);
    Haat.Omni(haat);
}

// The class ERP goes into all four fields: visual and aural, average and peak. The table's height
// is ignored here.
void TTv::SetAlDefaultErp() {
    double haat = 0.0;
    double erp = 0.0;
    TvClassDefault(Channel, ClassCode, haat, erp);
    SetVisualAvgErp_W(erp);
    SetVisualPeakErp_W(erp);
    SetAuralAvgErp_W(erp);
    SetAuralPeakErp_W(erp);
}

void TTv::CheckStorableFields() const {
    TStation::CheckStorableFields();
    CheckStorableText("OffsetPrec", OffsetPrec);
    CheckStorableNumber("VisualAvgErp_W", VisualAvgErp_W);
    CheckStorableNumber("VisualPeakErp_W", VisualPeakErp_W);
    CheckStorableNumber("AuralAvgErp_W", AuralAvgErp_W);
    CheckStorableNumber("AuralPeakErp_W", AuralPeakErp_W);
    OptionnalContourGradeA.CheckStorable("OptionnalContourGradeA");
    OptionnalContourGradeB.CheckStorable("OptionnalContourGradeB");
}

void TTv::SaveToStream(std::ostream& out) const {
    // The TV section follows TStation's and opens with its version number 1, which LoadFromStream
    // requires.
    TStation::SaveToStream(out);
    TRecordWriter w(out);
    w.Int("TV_Version: ", 1);
    w.Float("VisualAvgErp_W: ", VisualAvgErp_W);
    w.Float("VisualPeakErp_W: ", VisualPeakErp_W);
    w.Float("AuralAvgErp_W: ", AuralAvgErp_W);
    w.Float("AuralPeakErp_W: ", AuralPeakErp_W);
    w.Bool("LimitGradeBContour: ", LimitGradeBContour);
    w.Text("OffsetPrec: ", OffsetPrec);
    w.Bool("OffsetPrecInd: ", OffsetPrecInd);
    w.Int("Zone: ", Zone);
    w.Int("ModulationType: ", ModulationType);
    w.Object("OptionnalContourGradeA: ", OptionnalContourGradeA);
    w.Object("OptionnalContourGradeB: ", OptionnalContourGradeB);
    w.Flush();
}

void TTv::LoadFromStream(std::istream& in) {
    TStation::LoadFromStream(in);
    try {
        // A version other than 1 throws before any TV field changes, although the base section has
        // already been read.
        if (ReadLabelledInt(in) != 1) {
            throw Exception("Invalid version\n");
        }
        VisualAvgErp_W = ReadLabelledFloat(in);
        VisualPeakErp_W = ReadLabelledFloat(in);
        AuralAvgErp_W = ReadLabelledFloat(in);
        AuralPeakErp_W = ReadLabelledFloat(in);
        LimitGradeBContour = ReadLabelledBool(in);
        OffsetPrec = ReadLabelledText(in);
        OffsetPrecInd = ReadLabelledBool(in);
        // The value is masked to its low byte to fit the one-byte enum, so 257 reads as 1.
        // ModulationType is read the same way.
        Zone = static_cast<TTvZone>(ReadLabelledInt(in) & 0xFF);
        ModulationType = static_cast<TTvModulationType>(ReadLabelledInt(in) & 0xFF);
        // Each contour line begins with a label, which is read and skipped before the pattern's
        // own stream operator reads the pattern.
        ReadLabel(in);
        in >> OptionnalContourGradeA;
        ReadLabel(in);
        in >> OptionnalContourGradeB;
    } catch (...) {
        RethrowWithContext("Unable to load TV from stream.");
    }
}

void TTv::SaveToFile(const std::string& fileName) const {
    SaveRecordFile(fileName, ".TV", "TTv::SaveToFile has failed.");
}

void TTv::LoadFromFile(const std::string& name) {
    // The name and existence checks come before the snapshot, so a missing file throws with the
    // record untouched.
    const std::string fileName = WithExtension(name, ".TV");
    if (!FileExistsNoMsg(fileName)) {
        throw Exception("File '" + fileName + "' does not exist.\n" + "Cannot Load TV.\n");
    }
    TTv saved;
    saved.AssignFields(*this);
    try {
        // The reset runs before reading so that fields the file does not set take their defaults
        // instead of keeping the old values. LoadFromOldFile depends on this.
        Reset();
        // LoadFromOldFile is handed to ReadStationFile as the reader it may call for a file in the
        // older form, working on this same record.
        ReadStationFile(fileName, [this](const std::string& file) { LoadFromOldFile(file); });
    } catch (...) {
        // Whatever failed, the record is as it was: a half-read record is never left behind.
        AssignFields(saved);
        RethrowWithContext("TTv::LoadFromFile has failed.");
    }
}

void TTv::LoadFromOldFile(const std::string& fileName) {
    // This method keeps its own snapshot, so a direct call is restored too, not only a call made
    // through LoadFromFile.
    TTv saved;
    saved.AssignFields(*this);
    try {
        TOldStationFileReader::Read(fileName, *this);
    } catch (const Exception&) {
        // This reader has always passed its failures on without a line of its own.
        AssignFields(saved);
        throw;
    } catch (...) {
        AssignFields(saved);
        // A failure of any other type is replaced by EUndefinedError, after the restore.
        throw EUndefinedError();
    }
}

}  // namespace kv
