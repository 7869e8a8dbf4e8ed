/*
 * Reads one station file of format version 2, 3 or 4 in a single forward pass. ReadFile opens the
 * file with exceptions on bad and fail bits and builds a reader that holds the stream, the station
 * and one service pointer. Run then reads the header, the keyed records in a fixed order, the
 * coordinate, the heights and ERPs, four flagged patterns and the two pattern lists. Read sets
 * exactly one of Fm and Tv; the other service's records are still read so the position stays in
 * step. Record passes the key only for version 4, so older files are read by position alone.
 */
#include "model/Toldstationfilereader.h"

#include <fstream>

#include "common/Convert.h"
#include "common/Exceptions.h"
#include "common/Getnextrecord.h"
#include "common/Numbers.h"
#include "common/Textlines.h"
#include "model/Patternstream.h"
#include "model/Tfm.h"
#include "model/Ttv.h"

namespace kv {

namespace {

// ReadUpTo and ShortLine share this limit: a line may hold 39 characters, and a 40th one fails.
constexpr std::size_t kShortLineLimit = 39;

// Numbers of the keyed lines were written with the desktop's decimal separator: "," on French
// desktops, "." elsewhere.
double FloatValue(const std::string& value) {
    // "1,5" and "1.5" both read as 1.5; surrounding spaces are trimmed first.
    return StrToFloatAnySeparator(Trim(value));
}

int IntValue(const std::string& value) {
    return StrToInt(Trim(value));
}

// The characters up to `delimiter` (consumed, not kept), at most 39 of them.
std::string ReadUpTo(std::istream& in, char delimiter) {
    using Traits = std::char_traits<char>;
    std::string text;
    // The characters are taken straight from the buffer, so they go through no formatted
    // extraction; stream state is set only by hand below.
    std::streambuf* buffer = in.rdbuf();
    for (;;) {
        const Traits::int_type c = buffer->sbumpc();
        if (Traits::eq_int_type(c, Traits::eof())) {
            if (text.empty()) {
                ThrowStreamFailure(in, "unexpected end of the station file");
            }
            // Only eofbit is set, and it is not in the exception mask that ReadFile sets, so text
            // ending at the end of the file is returned without a throw. An end with no text at
            // all throws above.
            in.setstate(std::ios::eofbit);
            return text;
        }
        if (Traits::to_char_type(c) == delimiter) {
            return text;
        }
        // The size is checked before the push, so 39 characters are kept and a 40th non-delimiter
        // throws. For example, "Coordinates:" returns "Coordinates" and consumes the colon.
        if (text.size() == kShortLineLimit) {
            ThrowStreamFailure(in, "a line of the station file is too long");
        }
        text.push_back(Traits::to_char_type(c));
    }
}

}  // namespace

TOldStationFileReader::TOldStationFileReader(std::istream& in, TStation& station, TFm* fm, TTv* tv)
    : In(in), Station(station), Fm(fm), Tv(tv) {}

void TOldStationFileReader::Read(const std::string& fileName, TFm& fm) {
    ReadFile(fileName, fm, &fm, nullptr);
}

void TOldStationFileReader::Read(const std::string& fileName, TTv& tv) {
    ReadFile(fileName, tv, nullptr, &tv);
}

void TOldStationFileReader::ReadFile(const std::string& fileName, TStation& station, TFm* fm,
                                     TTv* tv) {
    std::ifstream in(fileName, std::ios::binary);
    if (!in.is_open()) {
        throw Exception("Cannot open file '" + fileName + "'.");
    }
    in.exceptions(std::ios::badbit | std::ios::failbit);
    TOldStationFileReader reader(in, station, fm, tv);
    reader.Run();
}

std::string TOldStationFileReader::Record(const std::string& key) {
    std::string value;
    // Versions 2 and 3 pass an empty key because their lines carry none.
    GetNextRecord(In, Version == 4 ? key : std::string(), value);
    return value;
}

std::string TOldStationFileReader::ShortLine() {
    // Lines made on either platform: the CR of a CR LF end is no character of the line.
    std::string line;
    if (!ReadTextLine(In, line)) {
        ThrowStreamFailure(In, "unexpected end of the station file");
    }
    if (line.size() > kShortLineLimit) {
        ThrowStreamFailure(In, "a line of the station file is too long");
    }
    return line;
}

void TOldStationFileReader::Run() {
    std::string header;
    // For example, "[STATIONv4]" has 11 characters, and substr(9, 1) gives "4": the 9-character
    // prefix and the one closing character are left out. "[STATIONv12]" gives 12, which the range
    // check rejects.
    GetNextRecord(In, "", header);
    // The version stands between "[STATIONv" and the closing character: a header without room
    // for both names no version.
    if (header.size() < 11 || header.compare(0, 9, "[STATIONv") != 0) {
        throw Exception(
            "Error while loading the station's data. Cannot determinate the current version of "
            "station.\n");
    }
    Version = StrToInt(header.substr(9, header.size() - 10));
    if (Version < 2 || Version > 4) {
        throw Exception(
            "Failed to read the station data file.\nThe information is saved in a format no "
            "longer supported.");
    }

    const std::string fmtv = Record("Fmtv:");
    // The field is 1 for TV and 0 for FM; an empty field skips the check. For example, an FM file
    // read as TV holds 0, which differs from 1, so it throws "not a TV file".
    if (!fmtv.empty() && IntValue(fmtv) != (Tv != nullptr ? 1 : 0)) {
        throw Exception(Tv != nullptr ? "Error, this is not a TV file.\n"
                                      : "Error, this is not a fm file.\n");
    }
    const std::string channel = Record("Channel:");
    if (!channel.empty()) {
        Station.SetChannel(IntValue(channel));
    }
    Station.SetClassCode(Record("Class:"));
    Station.SetCallSign(Record("CallSign:"));
    Station.SetNetworkCode(Record("NetWork:"));
    Station.SetBannerCode(Record("Banner:"));
    const std::string zone = Record("Zone:");
    // The zone is read for both services but used only for TV. File zone 1 becomes enum value 0,
    // and a zone of 0 becomes (-1) & 0xFF = 255.
    if (Tv != nullptr) {
        Tv->SetZone(static_cast<TTvZone>((IntValue(zone) - 1) & 0xFF));
    }
    const std::string country = Record("Country:");
    // Version 2 stores a number: 1 gives "US", and any other value, or none, gives "CA". Later
    // versions store the code itself, and an empty one leaves the station's code unchanged.
    if (Version == 2) {
        Station.SetCountryCode(!country.empty() && IntValue(country) == 1 ? "US" : "CA");
    } else if (!country.empty()) {
        Station.SetCountryCode(country);
    }
    Station.SetProvinceCode(Record("Province:"));
    Station.SetName(Record("City:"));
    const std::string status = Record("Stat:");
    if (!status.empty()) {
        Station.SetStatus(static_cast<TStationStatus>(IntValue(status) & 0xFF));
    }
    // This line is read only to move past it; its value is not used.
    Record("Limits:");
    const std::string antMode = Trim(Record("AntennaMode:"));
    // Any value other than "D" or "O", including an empty one, gives samOther.
    Station.SetAntMode(antMode == "D" ? samDirectional : antMode == "O" ? samOmni : samOther);

    // The && means the "Coordinates" label is looked for in version 4 only. Older files start the
    // coordinate tokens at once.
    if (Version == 4 && ReadUpTo(In, ':') != "Coordinates") {
        throw Exception(
            "Error while loading the station's data. The variable Coordinates was not found\n");
    }
    // Radians as the coordinate's own extraction reads them, normalised the same way; a decimal
    // comma is taken too, like every other number of these files.
    double latitude = 0.0;
    double longitude = 0.0;
    if (!TryStrToFloatAnySeparator(ReadRequiredToken(In), latitude) ||
        !TryStrToFloatAnySeparator(ReadRequiredToken(In), longitude)) {
        ThrowStreamFailure(In, "the coordinate of the station file does not read");
    }
    Station.Coord.SetLatRad(latitude);
    Station.Coord.SetLonRad(longitude);
    // The rest of the coordinate line is dropped so the next record starts on a fresh line.
    SkipRestOfLine(In);

    // Heights are read in table order; an empty value leaves its setter uncalled and the station's
    // value unchanged.
    struct TFloatRecord {
        const char* Key;
        void (TStation::*Set)(const double&);
    };
    static constexpr TFloatRecord kHeights[] = {
        {"GroundLevel:", &TStation::SetGroundLevel_mAmsl},
        {"RadCenter:", &TStation::SetRadCenter_mAmsl},
        {"BeamTilt:", &TStation::SetBeamTilt_deg},
        {"MinVerRelField:", &TStation::SetMinVerGain_percent},
        {"EHAAT:", &TStation::SetEHaat_mAgl},
    };
    for (const TFloatRecord& r : kHeights) {
        const std::string value = Record(r.Key);
        if (!value.empty()) {
            (Station.*r.Set)(FloatValue(value));
        }
    }

    // Each service reads the other's ERP lines and ignores them.
    struct TErpRecord {
        // An FM file's TV rows, and a TV file's FM rows, match neither branch below, so their
        // values are read and dropped.
        const char* Key;
        void (TFm::*SetFm)(const double&);
        void (TTv::*SetTv)(const double&);
    };
    static constexpr TErpRecord kErps[] = {
        {"VertPkERP:", &TFm::SetVerPeakErp_W, nullptr},
        {"VertAvgERP:", &TFm::SetVerAvgErp_W, nullptr},
        {"HorPkERP:", &TFm::SetHorPeakErp_W, nullptr},
        {"HorAvgERP:", &TFm::SetHorAvgErp_W, nullptr},
        {"VisualPkERP:", nullptr, &TTv::SetVisualPeakErp_W},
        {"VisualAvERP:", nullptr, &TTv::SetVisualAvgErp_W},
        {"AuralPkERP:", nullptr, &TTv::SetAuralPeakErp_W},
        {"AuralAvERP:", nullptr, &TTv::SetAuralAvgErp_W},
    };
    for (const TErpRecord& r : kErps) {
        const std::string value = Record(r.Key);
        if (value.empty()) {
            continue;
        }
        if (Fm != nullptr && r.SetFm != nullptr) {
            (Fm->*r.SetFm)(FloatValue(value));
        } else if (Tv != nullptr && r.SetTv != nullptr) {
            (Tv->*r.SetTv)(FloatValue(value));
        }
    }

    // This line is read for FM too, to keep the position; only TV uses it.
    const std::string gradeB = Record("LimitGradeBContour:");
    if (Tv != nullptr && !gradeB.empty()) {
        Tv->SetLimitGradeBContour(IntValue(gradeB) != 0);
    }
    // These three lines exist only in version 4; an FM file reads them and drops them.
    if (Version == 4) {
        const std::string offset = Record("OffsetPrec:");
        const std::string offsetInd = Record("OffsetPrecInd:");
        const std::string modulation = Trim(Record("ModulationType:"));
        if (Tv != nullptr) {
            Tv->SetOffsetPrec(offset);
            if (!offsetInd.empty()) {
                Tv->SetOffsetPrecInd(IntValue(offsetInd) != 0);
            }
            if (modulation == "A") {
                Tv->SetModulationType(tvmAnalog);
            } else if (modulation == "D") {
                Tv->SetModulationType(tvmDigital);
            }
        }
    }
    // A line after the keyed records, read and dropped.
    ShortLine();

    // Four flagged patterns, each followed by one line; the fourth's is the horizontal header.
    TPattern* const patterns[] = {
        &Station.Haat,
        &Station.ErpContour,
        Fm != nullptr ? &Fm->OptionnalContour500 : &Tv->OptionnalContourGradeB,
        Fm != nullptr ? &Fm->OptionnalContour3000 : &Tv->OptionnalContourGradeA,
    };
    // The flags pair by position with the patterns above: Haat, ErpContour, then the service's two
    // optional contours.
    static constexpr const char* kFlags[] = {
        "HAATExist:", "ERPExist:", "OptionnalContour500Exist:", "OptionnalContour3000Exist:"};
    std::string after;
    // The line after each pattern is read whether or not the pattern was present. After the
    // fourth, that line must be the horizontal header checked below.
    for (int i = 0; i < 4; ++i) {
        const std::string flag = Record(kFlags[i]);
        if (!flag.empty() && IntValue(flag) != 0) {
            In >> *patterns[i];
        }
        after = ShortLine();
    }
    if (after != "[HORIZONTAL PATTERNS]") {
        throw Exception(
            "Error while loading the station's data. The header [HORIZONTAL PATTERN] was not "
            "found\n");
    }
    In >> Station.HorList;
    // Version 4 writes the plural header and versions 2 and 3 the singular one.
    if (ShortLine() != (Version == 4 ? "[VERTICAL PATTERNS]" : "[VERTICAL PATTERN]")) {
        throw Exception(
            "Error while loading the station's data. The header [VERTICAL PATTERN] was not "
            "found\n");
    }
    In >> Station.VerList;
    // The closing line after the vertical list is read and dropped; its text is not checked.
    ShortLine();
}

}  // namespace kv
