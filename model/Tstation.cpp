/*
 * Implements the station layer that FM and TV records share: trimmed field setters, reset to
 * defaults, copy, identity by call sign, and the two antenna-pattern lists seen as one sequence.
 * In the combined index the horizontal patterns come first and the vertical ones after, and
 * AntPatCursor walks that index for GetFirstAntPat and GetNextAntPat. SaveToStream writes the
 * transmitter section, then the labelled station fields in a fixed order, and LoadFromStream reads
 * them back in that same order. ReadStationFile picks between that form, an older form handed to a
 * callback, and a file of blank lines.
 */
#include "model/Tstation.h"

#include <fstream>
#include <utility>

#include "common/Exceptions.h"
#include "common/Getnextrecord.h"
#include "common/Textlines.h"
#include "model/Patternstream.h"
#include "model/Recordstream.h"

namespace kv {

TStation::TStation(TTxType type) : TTx(type) {}

void TStation::SetCallSign(const std::string& callSign) {
    CallSign = Trim(callSign);
}
void TStation::SetBannerCode(const std::string& code) {
    BannerCode = Trim(code);
}
void TStation::SetClassCode(const std::string& code) {
    ClassCode = Trim(code);
}
void TStation::SetNetworkCode(const std::string& code) {
    NetworkCode = Trim(code);
}
void TStation::SetAntMode(const TStationAntennaMode& mode) {
    AntMode = mode;
}
void TStation::SetGroundLevel_mAmsl(const double& level) {
    GroundLevel_mAmsl = level;
}
void TStation::SetRadCenter_mAmsl(const double& level) {
    RadCenter_mAmsl = level;
}
void TStation::SetBeamTilt_deg(const double& tilt) {
    BeamTilt_deg = tilt;
}
void TStation::SetMinVerGain_percent(const double& gain) {
    MinVerGain_percent = gain;
}
void TStation::SetEHaat_mAgl(const double& haat) {
    EHaat_mAgl = haat;
}
void TStation::SetOverallHeight_mAgl(const double& height) {
    OverallHeight_mAgl = height;
}
void TStation::SetLimitsCode(const std::string& code) {
    LimitsCode = code;
}
void TStation::SetStatus(const TStationStatus& status) {
    Status = status;
}
void TStation::SetHaat(const TPattern& haat) {
    Haat = haat;
}
void TStation::SetErpContour(const TPattern& erp) {
    ErpContour = erp;
}
void TStation::SetChannel(const int& channel) {
    Channel = channel;
}

// The total of both lists, which is the bound of the combined index used by GetAntPat and the
// iteration.
int TStation::GetAntPatCount() const {
    return HorList.GetCount() + VerList.GetCount();
}
int TStation::GetHorAntPatCount() const {
    return HorList.GetCount();
}
int TStation::GetVerAntPatCount() const {
    return VerList.GetCount();
}

// The base is reset first, so that the station defaults below are what remains. The channel is not
// touched here.
void TStation::Reset() {
    TTx::Reset();
    SetName("Ottawa");
    SetCallSign("C");
    SetBannerCode("UC");
    SetClassCode("A");
    SetNetworkCode("SPACE");
    SetAntMode(samOmni);
    SetGroundLevel_mAmsl(0.0);
    SetRadCenter_mAmsl(0.0);
    SetBeamTilt_deg(0.0);
    SetMinVerGain_percent(0.1);
    SetEHaat_mAgl(0.0);
    SetOverallHeight_mAgl(0.0);
    SetLimitsCode("");
    SetStatus(TStationStatus(0));
    Haat.Clear();
    ErpContour.Clear();
    HorList.Clear();
    VerList.Clear();
    // Both lists were just emptied; without this, a cursor left over from earlier would resume
    // partway into patterns added later.
    AntPatCursor = 0;
}

void TStation::Copy(const TTx& other) {
    // Every failure, including one from TTx::Copy or from a setter, is rethrown with this method's
    // context.
    try {
        // Only a station has the fields read below; checked before anything changes.
        const auto* station = dynamic_cast<const TStation*>(&other);
        if (station == nullptr) {
            throw Exception("The record to copy from is not a station.");
        }
        TTx::Copy(other);
        // The setters are virtual, so an FM or TV override runs for each field, as it would for a
        // caller's own call.
        SetCallSign(station->CallSign);
        SetBannerCode(station->BannerCode);
        SetClassCode(station->ClassCode);
        SetNetworkCode(station->NetworkCode);
        SetAntMode(station->AntMode);
        SetGroundLevel_mAmsl(station->GroundLevel_mAmsl);
        SetRadCenter_mAmsl(station->RadCenter_mAmsl);
        SetBeamTilt_deg(station->BeamTilt_deg);
        SetMinVerGain_percent(station->MinVerGain_percent);
        SetEHaat_mAgl(station->EHaat_mAgl);
        SetOverallHeight_mAgl(station->OverallHeight_mAgl);
        SetLimitsCode(station->LimitsCode);
        SetStatus(station->Status);
        SetHaat(station->Haat);
        SetErpContour(station->ErpContour);
        SetChannel(station->Channel);
        // The pattern lists are assigned whole, without any setter. The cursor is left as it was.
        HorList = station->HorList;
        VerList = station->VerList;
    } catch (...) {
        RethrowWithContext("TStation::Copy has failed.");
    }
}

// A record that is not a station never equals one. Two stations with the same call sign are equal,
// whatever their other fields hold.
bool TStation::IsEqual(const TTx& other) const {
    const auto* station = dynamic_cast<const TStation*>(&other);
    return station != nullptr && CallSign == station->CallSign;
}

// With 2 horizontal and 3 vertical patterns, index 1 is HorList[1], index 3 is VerList[1], and
// index 5 gives null.
const TAntennaPattern* TStation::GetAntPat(int index) const {
    const int horizontal = HorList.GetCount();
    if (index < 0 || index >= horizontal + VerList.GetCount()) {
        return nullptr;
    }
    return index < horizontal ? &HorList[index] : &VerList[index - horizontal];
}

TAntennaPattern* TStation::GetAntPat(int index) {
    // Forwards to the const form so that the bounds rule exists in one place. The const_cast only
    // restores the constness that *this already has.
    return const_cast<TAntennaPattern*>(std::as_const(*this).GetAntPat(index));
}

// Restarts the combined iteration. It gives null when both lists are empty.
TAntennaPattern* TStation::GetFirstAntPat() {
    AntPatCursor = 0;
    return GetAntPat(0);
}

TAntennaPattern* TStation::GetNextAntPat() {
    // The cursor stops one past the last, so null keeps coming however often this is called.
    if (AntPatCursor < GetAntPatCount()) {
        ++AntPatCursor;
    }
    // With 2 patterns and the cursor at 1, the cursor becomes 2 and the result is null. Later
    // calls leave the cursor at 2.
    return GetAntPat(AntPatCursor);
}

// Any orientation other than poHorizontal counts as vertical here.
void TStation::AddAntPat(const TAntennaPattern& pattern) {
    (pattern.GetOrientation() != poHorizontal ? VerList : HorList).Add(pattern);
}

void TStation::AddAntPatAsDefault(const TAntennaPattern& pattern) {
    (pattern.GetOrientation() != poHorizontal ? VerList : HorList).AddDefault(pattern);
}

void TStation::RemoveAntPat(const TAntennaPattern* pattern) {
    // The null check comes before the pattern's orientation is read to choose its list.
    if (pattern == nullptr) {
        throw ENullPointer();
    }
    (pattern->GetOrientation() != poHorizontal ? VerList : HorList).Delete(pattern);
}

void TStation::SetDefaultAntPat(const TAntennaPattern* pattern) {
    if (pattern == nullptr) {
        throw ENullPointer();
    }
    (pattern->GetOrientation() != poHorizontal ? VerList : HorList).SetDefault(pattern);
}

// Clears both lists and resets the combined cursor. ClearHorAntPatList and ClearVerAntPatList
// leave the cursor alone.
void TStation::ClearAntPatList() {
    HorList.Clear();
    VerList.Clear();
    AntPatCursor = 0;
}

// The base fields are checked first, then the texts, the numbers and the patterns, before anything
// of the record is written.
void TStation::CheckStorableFields() const {
    TTx::CheckStorableFields();
    CheckStorableText("CallSign", CallSign);
    CheckStorableText("BannerCode", BannerCode);
    CheckStorableText("ClassCode", ClassCode);
    CheckStorableText("NetworkCode", NetworkCode);
    CheckStorableText("LimitsCode", LimitsCode);
    CheckStorableNumber("GroundLevel_mAmsl", GroundLevel_mAmsl);
    CheckStorableNumber("RadCenter_mAmsl", RadCenter_mAmsl);
    CheckStorableNumber("OverallHeight_mAgl", OverallHeight_mAgl);
    CheckStorableNumber("BeamTilt_deg", BeamTilt_deg);
    CheckStorableNumber("MinVerGain_percent", MinVerGain_percent);
    CheckStorableNumber("EHaat_mAgl", EHaat_mAgl);
    Haat.CheckStorable("Haat");
    ErpContour.CheckStorable("ErpContour");
    // The antenna patterns travel in the same file.
    for (const TAntennaPatternList* list : {&HorList, &VerList}) {
        for (int i = 0; i < list->GetCount(); ++i) {
            CheckStorableText("the CallSignBanner of an antenna pattern",
                              (*list)[i].GetCallSignBanner());
            CheckStorableText("the Description of an antenna pattern", (*list)[i].GetDescription());
            (*list)[i].CheckStorable("an antenna pattern");
        }
    }
}

// The order of these writes is the file format: LoadFromStream reads the same labels in the same
// order, VerList before HorList included. Reordering one side alone breaks every file.
void TStation::SaveToStream(std::ostream& out) const {
    TTx::SaveToStream(out);
    TRecordWriter w(out);
    w.Int("Station_Version: ", 1);
    w.Text("CallSign: ", CallSign);
    w.Text("BannerCode: ", BannerCode);
    w.Text("ClassCode: ", ClassCode);
    w.Text("NetworkCode: ", NetworkCode);
    // AntMode and Status are written as plain integers and read back as integers.
    w.Int("AntMode: ", AntMode);
    w.Float("GroundLevel_mAmsl: ", GroundLevel_mAmsl);
    w.Float("RadCenter_mAmsl: ", RadCenter_mAmsl);
    w.Float("OverallHeight_mAgl: ", OverallHeight_mAgl);
    w.Float("BeamTilt_deg: ", BeamTilt_deg);
    w.Float("MinVerGain_percent: ", MinVerGain_percent);
    w.Int("Channel: ", Channel);
    w.Float("EHaat_mAgl: ", EHaat_mAgl);
    w.Text("LimitsCode: ", LimitsCode);
    w.Int("Status: ", Status);
    w.Object("Haat: ", Haat);
    w.Object("ErpContour: ", ErpContour);
    w.Object("VerList: ", VerList);
    w.Object("HorList: ", HorList);
    // Writes out whatever the writer has collected, after the last field.
    w.Flush();
}

void TStation::ReadStationFile(const std::string& fileName,
                               const std::function<void(const std::string&)>& loadOldFile) {
    // The file is opened in binary mode.
    std::ifstream in(fileName, std::ios::binary);
    if (!in.is_open()) {
        throw Exception("Cannot open file '" + fileName + "'.");
    }
    std::string first;
    GetNextRecord(in, "", first);
    if (first.empty()) {
        // A file of blank lines is an empty file, which leaves the record reset. A record after
        // a blank first line is not one of ours: taking the file as empty would lose it.
        std::string line;
        while (ReadTextLine(in, line)) {
            if (!Trim(line).empty()) {
                throw Exception("File '" + fileName +
                                "': line 1 is blank, where the record should begin.");
            }
        }
        return;
    }
    // Only the first nine characters are compared, so a first record shorter than the marker never
    // matches.
    if (first.compare(0, 9, "[STATIONv") == 0) {
        // The file is closed before its name is handed on, so the old-format reader opens the file
        // itself.
        in.close();
        loadOldFile(fileName);
        return;
    }
    // The first label is preceded by blanks: starting one byte in reads the same tokens.
    in.clear();
    in.seekg(1);
    in >> *this;
    // A record that ends partway is refused here rather than accepted as it stands.
    CheckNotCutShort(in, fileName);
}

void TStation::LoadFromStream(std::istream& in) {
    // The transmitter section is read outside the try, so its failures do not get this method's
    // context.
    TTx::LoadFromStream(in);
    try {
        // Only version 1 is accepted.
        if (ReadLabelledInt(in) != 1) {
            throw Exception("Invalid version\n");
        }
        CallSign = ReadLabelledText(in);
        BannerCode = ReadLabelledText(in);
        ClassCode = ReadLabelledText(in);
        NetworkCode = ReadLabelledText(in);
        // Only the low byte is kept, to fit the 8-bit enum: 257 becomes 1.
        AntMode = static_cast<TStationAntennaMode>(ReadLabelledInt(in) & 0xFF);
        GroundLevel_mAmsl = ReadLabelledFloat(in);
        RadCenter_mAmsl = ReadLabelledFloat(in);
        OverallHeight_mAgl = ReadLabelledFloat(in);
        BeamTilt_deg = ReadLabelledFloat(in);
        MinVerGain_percent = ReadLabelledFloat(in);
        Channel = ReadLabelledInt(in);
        EHaat_mAgl = ReadLabelledFloat(in);
        LimitsCode = ReadLabelledText(in);
        Status = static_cast<TStationStatus>(ReadLabelledInt(in) & 0xFF);
        // Each object is preceded by its label, which is skipped before the object's own stream
        // reader runs.
        ReadLabel(in);
        in >> Haat;
        ReadLabel(in);
        in >> ErpContour;
        ReadLabel(in);
        in >> VerList;
        ReadLabel(in);
        in >> HorList;
        // The lists were replaced, so the combined iteration starts over.
        AntPatCursor = 0;
    } catch (...) {
        RethrowWithContext("Unable to load station from stream.");
    }
}

// Worked case with first 10 and second 20: an erp of 5 sets both to 5; 25 sets second to 25; 20
// also sets second, since it reaches second; 15 sets first to 15 and leaves second at 20.
void TStation::SetPairedErp(double erp, double& first, double& second) {
    if (erp <= first && erp <= second) {
        first = erp;
        second = erp;
    } else if (erp >= second) {
        second = erp;
    } else {
        first = erp;
    }
}

}  // namespace kv
