#pragma once
// The relative gain of an antenna by direction (azimuth or depression angle), with its
// identification (call sign and banner, database key, date), its gain unit and its kind. A
// theoretical pattern computes its own curve: omnidirectional, or the vertical pattern of an
// array of 1 to 12 bays one wavelength apart.

#include <cstdint>
#include <istream>
#include <ostream>
#include <string>

#include "common/DateTime.h"
#include "common/Language.h"
#include "model/Tpattern.h"

namespace kv {

enum TGainUnits : std::uint8_t { guDb = 0, guRelativeField = 1, guRelativePower = 2 };

enum TAntennaPatternType : std::uint8_t {
    aptBrief = 0,
    aptPrecise = 1,
    aptTheoretical = 2,
    aptUser = 3,
    aptDefault = 4,
};

// 0 omnidirectional, 1 to 12 the number of bays, 13 not theoretical, 14 theoretical of an
// unknown kind.
enum TAntennaPatternTheoreticalType : std::uint8_t {
    attOmni = 0,
    attBay01 = 1,
    attBay12 = 12,
    attNotApplicable = 13,
    attUnknown = 14,
};

// A gain converted between units. Results in dB at or below -1,000,000 (a value of 0, a
// negative value, anything that is not a number) become -80. Unknown unit codes leave the value.
double ConvertGain(TGainUnits from, TGainUnits to, double value);

class TAntennaPattern : public TPattern {
  public:
    TAntennaPattern();
    TAntennaPattern(const TAntennaPattern& other);
    explicit TAntennaPattern(const TAntennaPatternTheoreticalType& theoType);
    TAntennaPattern& operator=(const TAntennaPattern& other);
    ~TAntennaPattern() override = default;

    // Unit dB, type Default, not theoretical, no description, horizontal, no points; the key,
    // name and date stay.
    void Reset();
    void Copy(const TAntennaPattern& other);

    // Same key and same name.
    bool operator==(const TAntennaPattern& other) const;
    // The type differs from `type`.
    bool operator!=(const int& type) const;
    // False for equal keys, else by orientation, type, then key. This is no strict weak order
    // when keys collide (equal keys are unordered whatever else differs): never sort with it or
    // key a set by it.
    bool operator<(const TAntennaPattern& other) const;

    void SetType(const TAntennaPatternType& type);
    void SetTheoType(const TAntennaPatternTheoreticalType& theoType);
    // Computes the curve of the theoretical type; throws "Invalid theoretical antenna pattern"
    // for a type above 14, leaving the pattern untouched.
    void CalculateTheoAntPat();
    // Converts every value to the new unit.
    void SetUnit(const TGainUnits& unit);
    // Call sign trimmed, upper-cased, padded or cut to 12 characters, then the banner likewise
    // to 2 characters.
    void SetCallSignBanner(const std::string& callSign, const std::string& banner);
    void SetCallSignBanner2(const std::string& name) { Name = name; }
    void SetDate(const TDateTime& date) { Date = date; }
    void SetDescription(const std::string& description) { Description = description; }
    void SetKey(int key) { Key = key; }

    int GetKey() const { return Key; }
    const std::string& GetCallSignBanner() const { return Name; }
    TGainUnits GetUnit() const { return Unit; }
    TDateTime GetDate() const { return Date; }
    TAntennaPatternType GetType() const { return Type; }
    TAntennaPatternTheoreticalType GetTheoType() const { return TheoType; }
    const std::string& GetDescription() const { return Description; }

    // In English or French; a language that does not exist gets the default text ("Default"
    // for the type, "Unknown" for the others), not the English text of the value.
    std::string GetTypeString(const TLanguage& language) const;
    std::string GetTheoTypeString(const TLanguage& language) const;
    std::string GetUnitString(const TLanguage& language) const;

    // Removes, one at a time, the point that deviates least from the line between its
    // neighbours (around the circle) until n points are left (n < 0 counts as 0). Only
    // deviations below 999.9 count: when none is left, the remaining points stay. The cache is
    // left as it was.
    void ResizeAntPattern(const int n);

    // The "[ANTENNAPATTERNv1" and "v2" keyed-line forms.
    void LoadFromOldFormat(std::istream& in, const int& version);

    // The date and the points must be finite numbers for the stream form to read back;
    // throws kv::Exception naming `what` and the field otherwise.
    void CheckStorable(const std::string& what) const;

    // ".VerAntPat" or ".HorAntPat" appended unless the name has it (any case). A pattern that
    // CheckStorable refuses is refused before the file is opened.
    void SaveToFile(const std::string& name) const;
    // Reads the file named exactly; on failure (a file cut short included) the pattern is left
    // as it was.
    void LoadFromFile(const std::string& name);

    friend std::istream& operator>>(std::istream& in, TAntennaPattern& pattern);

  private:
    int Key = 0;
    std::string Name;
    TGainUnits Unit = guDb;
    TDateTime Date = 0.0;
    TAntennaPatternType Type = aptDefault;
    TAntennaPatternTheoreticalType TheoType = attNotApplicable;
    std::string Description;
};

// "AntennaPattern_Version: " 1, "CallSignBanner: ", "Type: ", "Date: " (whole days), "Unit: ",
// "PattKey: ", "TheoType: ", "Description: ", then the points' pattern form.
std::ostream& operator<<(std::ostream& out, const TAntennaPattern& pattern);
// Reads that form or the older "[ANTENNAPATTERNv" ones; failures throw kv::Exception headed
// "Unable to load antenna pattern from stream.".
std::istream& operator>>(std::istream& in, TAntennaPattern& pattern);

}  // namespace kv
