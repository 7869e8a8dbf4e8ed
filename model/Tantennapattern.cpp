/*
 * Holds an antenna gain pattern: a TPattern of polar points plus its name, type, theoretical type,
 * date, key, gain unit and description. Theoretical patterns (an omni pattern or a vertical bay
 * array) are generated here, and changing the unit converts every stored point through
 * ConvertGain. The stream operators write a labelled version-1 form and read either that form or
 * the older bracketed versions 1 and 2. LoadFromFile keeps a copy of the pattern and restores it
 * when the read fails.
 */
#include "model/Tantennapattern.h"

#include <cmath>
#include <fstream>

#include "common/Convert.h"
#include "common/Cp1252.h"
#include "common/Diskdirectoryutil.h"
#include "common/Exceptions.h"
#include "common/Extractdate.h"
#include "common/Getnextrecord.h"
#include "common/Numbers.h"
#include "common/Stringtostream.h"
#include "model/Interp.h"
#include "model/Patternstream.h"

namespace kv {

namespace {

// The dB value used for no gain. It is given when a conversion to dB yields minus infinity or NaN,
// and for bay-array angles where the field is nearly zero.
constexpr double kNoGainDb = -80.0;

// Trimmed, upper-cased, and padded with blanks or cut to `width` characters (code page 1252
// holds one character per byte).
std::string FixedWidthUpper(const std::string& text, std::size_t width) {
    // The text is converted to code page 1252 so that the width counts characters rather than
    // UTF-8 bytes. For example, a four-letter call sign gets 8 blanks at width 12.
    std::string bytes = Cp1252UpperCase(Utf8ToCp1252(Trim(text)));
    bytes.resize(width, ' ');
    return Cp1252ToUtf8(bytes);
}

int FieldToInt(const std::string& value) {
    return StrToInt(Trim(value));
}

}  // namespace

double ConvertGain(TGainUnits from, TGainUnits to, double value) {
    // When from and to are the same unit, no branch below matches and the value passes through
    // unchanged.
    if (from > guRelativePower || to > guRelativePower) {
        return value;  // no conversion is defined for other units
    }
    double result = value;
    if (from == guDb && to == guRelativeField) {
        // Field is 10^(dB/20) and power is 10^(dB/10): -6 dB gives about 0.501 in field and about
        // 0.251 in power.
        result = std::pow(10.0, 0.05 * value);
    } else if (from == guDb && to == guRelativePower) {
        result = std::pow(10.0, 0.1 * value);
    } else if (from == guRelativeField && to == guDb) {
        result = 20.0 * std::log10(value);
    } else if (from == guRelativeField && to == guRelativePower) {
        result = value * value;
    } else if (from == guRelativePower && to == guDb) {
        result = 10.0 * std::log10(value);
    } else if (from == guRelativePower && to == guRelativeField) {
        result = std::sqrt(value);
    }
    // The negated comparison also catches NaN. log10 of 0 gives minus infinity and log10 of a
    // negative value gives NaN; both become -80 dB.
    if (to == guDb && !(result > -1000000.0)) {
        result = kNoGainDb;
    }
    return result;
}

TAntennaPattern::TAntennaPattern() {
    Reset();
}

// TPattern is built empty and then filled by Copy.
TAntennaPattern::TAntennaPattern(const TAntennaPattern& other) : TPattern() {
    Copy(other);
}

TAntennaPattern::TAntennaPattern(const TAntennaPatternTheoreticalType& theoType) {
    Reset();
    SetTheoType(theoType);
}

TAntennaPattern& TAntennaPattern::operator=(const TAntennaPattern& other) {
    Copy(other);
    return *this;
}

void TAntennaPattern::Reset() {
    Unit = guDb;
    Type = aptDefault;
    TheoType = attNotApplicable;
    Description.clear();
    Clear();
    SetOrientation(poHorizontal);
}

void TAntennaPattern::Copy(const TAntennaPattern& other) {
    if (this == &other) {
        return;
    }
    TPattern::Copy(other);
    Name = other.Name;
    Type = other.Type;
    Date = other.Date;
    Key = other.Key;
    Unit = other.Unit;
    TheoType = other.TheoType;
    Description = other.Description;
}

bool TAntennaPattern::operator==(const TAntennaPattern& other) const {
    // Only the key and the name count; type, unit and points do not.
    return Key == other.Key && Name == other.Name;
}

// Compares the type with a plain integer, as in pattern != aptUser.
bool TAntennaPattern::operator!=(const int& type) const {
    return static_cast<int>(Type) != type;
}

bool TAntennaPattern::operator<(const TAntennaPattern& other) const {
    // Equal keys are never ordered apart. Otherwise patterns are ordered by orientation, then by
    // type, then by key.
    if (Key == other.Key) {
        return false;
    }
    if (GetOrientation() != other.GetOrientation()) {
        return GetOrientation() < other.GetOrientation();
    }
    if (Type != other.Type) {
        return Type < other.Type;
    }
    return Key < other.Key;
}

void TAntennaPattern::SetType(const TAntennaPatternType& type) {
    if (type == Type) {
        return;
    }
    Type = type;
    // A new type resets the theoretical type: unknown for a theoretical pattern, not applicable
    // for any other. Setting the same type keeps the theoretical type as it is.
    TheoType = type == aptTheoretical ? attUnknown : attNotApplicable;
}

void TAntennaPattern::SetTheoType(const TAntennaPatternTheoreticalType& theoType) {
    // Unknown forces the type to theoretical. Not applicable is kept only on a pattern that is not
    // theoretical, while a theoretical one gets unknown. Any other value regenerates the points.
    if (theoType == attUnknown) {
        TheoType = attUnknown;
        Type = aptTheoretical;
    } else if (theoType == attNotApplicable) {
        TheoType = Type == aptTheoretical ? attUnknown : attNotApplicable;
    } else {
        // Checked before anything is stored, so a bad value leaves the pattern as it was.
        if (theoType > attBay12) {
            throw Exception("Invalid theoretical antenna pattern");
        }
        TheoType = theoType;
        CalculateTheoAntPat();
    }
}

void TAntennaPattern::CalculateTheoAntPat() {
    // Unknown and not applicable have no curve, so the points stay as they are.
    if (TheoType == attNotApplicable || TheoType == attUnknown) {
        return;
    }
    if (TheoType > attBay12) {
        throw Exception("Invalid theoretical antenna pattern");
    }
    Clear();
    // The curve is generated in dB and then converted to the unit the pattern had, so a pattern in
    // relative field stays in relative field.
    const TGainUnits wanted = Unit;
    Unit = guDb;  // no points left to convert
    Date = Today();
    if (TheoType == attOmni) {
        // Omni gets key 1 and a bay array of n bays gets key n + 1, so 4 bays give key 5.
        Key = 1;
        Name = "OMNI";
        SetOrientation(poHorizontal);
        Omni(0.0);
    } else {
        const int n = TheoType;
        Key = n + 1;
        SetOrientation(poVertical);
        // %2.2d gives two digits, so 4 bays make "BAY-04", the form LoadFromOldFormat reads back
        // from characters 5 and 6.
        Name = FormatC("BAY-%2.2d", n);
        // The curve starts at 0 dB at 0 degrees.
        Add(0.0, 0.0);
        const double pi = std::acos(-1.0);
        // 180 steps of half a degree cover 0.5 to 90 degrees.
        for (int step = 1; step <= 180; ++step) {
            const double angle = 0.5 * step;
            const double a = angle * pi / 180.0;
            const double s = pi * std::sin(a);
            // f is cos(a) times |sin(n s) / sin(s)| with s = pi sin(a); as a goes to 0 it tends to
            // n, so f / n gives 0 dB there. Example: n = 2 at 30 degrees gives s = pi/2, and
            // sin(pi) is about 1e-16, so f falls below 1e-10 and the angle gets -80 dB.
            const double f = std::cos(a) * std::fabs(std::sin(n * s) / std::sin(s));
            Add(angle, f > 1e-10 ? 20.0 * std::log10(f / n) : kNoGainDb);
        }
    }
    SetUnit(wanted);
}

void TAntennaPattern::SetUnit(const TGainUnits& unit) {
    // Equal units need no work. Otherwise every point is converted in place from the old unit, and
    // Invalidate runs once after all values have changed and before Unit is updated.
    if (unit == Unit) {
        return;
    }
    for (TPolarPoint& point : MutablePoints()) {
        point.SetValue(ConvertGain(Unit, unit, point.GetValue()));
    }
    Invalidate();
    Unit = unit;
}

void TAntennaPattern::SetCallSignBanner(const std::string& callSign, const std::string& banner) {
    // Twelve characters of call sign and two of banner: "abc" and "x" give "ABC" plus 9 blanks,
    // then "X" and 1 blank.
    Name = FixedWidthUpper(callSign, 12) + FixedWidthUpper(banner, 2);
}

std::string TAntennaPattern::GetTypeString(const TLanguage& language) const {
    // Any language other than English or French gets the English default wording.
    if (language != lgEnglish && language != lgFrench) {
        return "Default";
    }
    const bool french = language == lgFrench;
    switch (Type) {
        case aptBrief:
            return french ? "Bref" : "Brief";
        case aptPrecise:
            return french ? "Précis" : "Precise";
        case aptTheoretical:
            return french ? "Théorique" : "Theoretical";
        case aptUser:
            return french ? "Usager" : "User";
        default:
            return french ? "Défaut" : "Default";
    }
}

std::string TAntennaPattern::GetTheoTypeString(const TLanguage& language) const {
    if (language != lgEnglish && language != lgFrench) {
        return "Unknown";
    }
    const bool french = language == lgFrench;
    if (TheoType == attOmni) {
        return "Omni";
    }
    if (TheoType >= attBay01 && TheoType <= attBay12) {
        // Bay 4 gives "Bay04" in English and "Baie04" in French.
        return FormatC(french ? "Baie%2.2d" : "Bay%2.2d", static_cast<int>(TheoType));
    }
    if (TheoType == attNotApplicable) {
        return french ? "Non applicable" : "Not Applicable";
    }
    return french ? "Inconnu" : "Unknown";
}

std::string TAntennaPattern::GetUnitString(const TLanguage& language) const {
    if (language != lgEnglish && language != lgFrench) {
        return "Unknown";
    }
    const bool french = language == lgFrench;
    switch (Unit) {
        case guDb:
            return "dB";
        case guRelativeField:
            return french ? "Champs relatif" : "Relative Fields";
        case guRelativePower:
            return french ? "Puissance relative" : "Relative Power";
        default:
            return french ? "Inconnu" : "Unknown";
    }
}

void TAntennaPattern::ResizeAntPattern(const int n) {
    const int wanted = n < 0 ? 0 : n;
    // Each pass removes the point best predicted by interpolating between its two neighbours, so
    // the shape survives as the count falls. The neighbours wrap around, so the first point's
    // previous neighbour is the last point.
    while (Size() > wanted) {
        // The reference is taken again on each pass because the erase changes the points.
        const std::vector<TPolarPoint>& points = GetPoints();
        const int count = Size();
        int victim = -1;
        double least = 999.9;  // only deviations below it count
        for (int i = 0; i < count; ++i) {
            const TPolarPoint& previous = points[static_cast<std::size_t>((i + count - 1) % count)];
            const TPolarPoint& next = points[static_cast<std::size_t>((i + 1) % count)];
            const TPolarPoint& point = points[static_cast<std::size_t>(i)];
            const double expected = Interp(point.GetAngle(), previous.GetAngle(),
                                           previous.GetValue(), next.GetAngle(), next.GetValue());
            const double deviation = std::fabs(point.GetValue() - expected);
            if (deviation < least) {
                least = deviation;
                victim = i;
            }
        }
        if (victim < 0) {
            return;  // no point qualifies: the rest stays rather than looping for ever
        }
        ErasePointKeepingCache(victim);
    }
}

void TAntennaPattern::LoadFromOldFormat(std::istream& in, const int& version) {
    // Version 2 puts a label before each value; version 1 has no labels.
    if (version != 1 && version != 2) {
        throw Exception("Unknown or no longer supported version");
    }
    const bool keyed = version == 2;
    std::string value;
    // An empty field keeps the value the member already had.
    GetNextRecord(in, keyed ? "CallSignBanner:" : "", value);
    if (!value.empty()) {
        Name = value;
    }
    GetNextRecord(in, keyed ? "Type:" : "", value);
    if (!value.empty()) {
        Type = static_cast<TAntennaPatternType>(FieldToInt(value));
    }
    GetNextRecord(in, keyed ? "Date:" : "", value);
    // The all-zero date text also leaves Date as it was.
    if (!value.empty() && Trim(value) != "00/00/00") {
        Date = ExtractDateYY_MM_DD(Trim(value));
    }
    GetNextRecord(in, keyed ? "Unit:" : "", value);
    if (!value.empty()) {
        Unit = static_cast<TGainUnits>(FieldToInt(value));
    }
    GetNextRecord(in, keyed ? "PattKey:" : "", value);
    if (!value.empty()) {
        Key = FieldToInt(value);
    }
    in >> static_cast<TPattern&>(*this);
    ReadLine(in);
    EndOlderForm(in);
    // The older forms hold no theoretical type. It is rebuilt from the orientation and the name,
    // and the name is then cleared.
    if (Type == aptTheoretical) {
        if (GetOrientation() == poVertical) {
            // The bay count stands in characters 5 and 6 of a name such as "BAY-04".
            const std::string bays = Name.size() > 4 ? Name.substr(4, 2) : std::string();
            TheoType = static_cast<TAntennaPatternTheoreticalType>(FieldToInt(bays));
        } else {
            TheoType = attOmni;
        }
        Name.clear();
    }
}

void TAntennaPattern::CheckStorable(const std::string& what) const {
    // The date must be storable as a number before the pattern's own checks run.
    CheckStorableNumber("the Date of " + what, Date);
    TPattern::CheckStorable(what);
}

std::ostream& operator<<(std::ostream& out, const TAntennaPattern& pattern) {
    pattern.CheckStorable("the antenna pattern");  // before the first byte
    std::string text;
    AppendLabel(text, "AntennaPattern_Version: ");
    text += "1\n";
    out << text;
    text.clear();
    AppendLabel(text, "CallSignBanner: ");
    out << text;
    // The quoted name goes straight to the stream, after the label text already written.
    WriteStringToStream(out, pattern.GetCallSignBanner());
    text = "\n";
    AppendLabel(text, "Type: ");
    text += std::to_string(static_cast<int>(pattern.GetType())) + "\n";
    AppendLabel(text, "Date: ");
    // Adding 0 turns the -0 of a date within the day before day 0 into 0.
    text += FormatC("%.0f", std::trunc(pattern.GetDate()) + 0.0) + "\n";
    AppendLabel(text, "Unit: ");
    text += std::to_string(static_cast<int>(pattern.GetUnit())) + "\n";
    AppendLabel(text, "PattKey: ");
    text += std::to_string(pattern.GetKey()) + "\n";
    AppendLabel(text, "TheoType: ");
    text += std::to_string(static_cast<int>(pattern.GetTheoType())) + "\n";
    AppendLabel(text, "Description: ");
    out << text;
    WriteStringToStream(out, pattern.GetDescription());
    out << '\n';
    // The points follow in TPattern's own form.
    return out << static_cast<const TPattern&>(pattern);
}

std::istream& operator>>(std::istream& in, TAntennaPattern& pattern) {
    try {
        const std::string token = ReadRequiredToken(in);
        // A first token that begins with the bracketed marker introduces an older form, and the
        // digit after it gives the version: "[ANTENNAPATTERNv2" is version 2.
        if (token.compare(0, 16, "[ANTENNAPATTERNv") == 0) {
            // A token cut short names no version.
            const char digit = token.size() > 16 ? token[16] : '\0';
            const int version = digit >= '0' && digit <= '9' ? digit - '0' : -1;
            SkipRestOfLine(in);
            pattern.LoadFromOldFormat(in, version);
            return in;
        }
        // Otherwise the first token was the version label, and the number after it must be 1.
        if (ReadIntValue(in) != 1) {
            throw Exception("Invalid version\n");
        }
        // Reset runs only after the version has been accepted.
        pattern.Reset();
        ReadRequiredToken(in);
        pattern.Name = ReadStringFromStream(in);
        ReadRequiredToken(in);
        const int type = ReadIntValue(in);
        ReadRequiredToken(in);
        const double date = ReadFloatValue(in);
        ReadRequiredToken(in);
        const int unit = ReadIntValue(in);
        ReadRequiredToken(in);
        pattern.Key = ReadIntValue(in);
        ReadRequiredToken(in);
        const int theoType = ReadIntValue(in);
        ReadRequiredToken(in);
        pattern.Description = ReadStringFromStream(in);
        in >> static_cast<TPattern&>(pattern);
        // These fields are assigned directly, not through SetType, SetUnit or SetTheoType, so the
        // points just read are neither converted nor regenerated.
        pattern.Type = static_cast<TAntennaPatternType>(type);
        pattern.Date = date;
        pattern.Unit = static_cast<TGainUnits>(unit);
        pattern.TheoType = static_cast<TAntennaPatternTheoreticalType>(theoType);
    } catch (...) {
        RethrowWithContext("Unable to load antenna pattern from stream.");
    }
    return in;
}

void TAntennaPattern::SaveToFile(const std::string& name) const {
    // Vertical patterns go to ".VerAntPat" and all others to ".HorAntPat".
    const std::string fileName =
        WithExtension(name, GetOrientation() == poVertical ? ".VerAntPat" : ".HorAntPat");
    try {
        CheckStorable("the antenna pattern");  // before the file is opened
    } catch (...) {
        RethrowWithContext("TAntennaPattern::SaveToFile has failed.");
    }
    WriteTextFile(fileName, "TAntennaPattern::SaveToFile has failed.",
                  [this](std::ostream& out) { out << *this; });
}

void TAntennaPattern::LoadFromFile(const std::string& name) {
    // The name is used as given; no extension is added.
    if (!FileExistsNoMsg(name)) {
        throw Exception("File '" + name + "' does not exist.\n" + "Cannot load antenna pattern.\n");
    }
    // The copy is taken before Reset so that Copy can restore the pattern when the read fails.
    const TAntennaPattern saved(*this);
    try {
        Reset();
        std::ifstream in(name, std::ios::binary);
        if (!in.is_open()) {
            throw Exception("Cannot open file '" + name + "'.");
        }
        in >> *this;
        CheckNotCutShort(in, name);
    } catch (const Exception&) {
        Copy(saved);
        RethrowWithContext("TAntennaPattern::LoadFromFile has failed.");
    }
}

}  // namespace kv
