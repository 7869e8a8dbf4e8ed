#pragma once
// The root of the transmitter records: what every transmitter has (locality, country and
// province, site, frequency, origin of the data), and the record stream form shared by all of
// them. TStation (FM and TV stations) and TAm derive from it.

#include <cstdint>
#include <istream>
#include <ostream>
#include <string>

#include "model/Tgeocoord.h"

namespace kv {

// The kind of transmitter.
enum TTxType : std::uint8_t { ttFm = 0, ttTv = 1, ttAm = 2 };

// Where a record came from. The records only store, copy and stream the code; records made here
// start with 3.
enum TDatabaseSource : std::uint8_t {};

class TTx {
  public:
    virtual ~TTx() = default;

    virtual void SaveToFile(const std::string& fileName) const = 0;
    virtual void LoadFromFile(const std::string& fileName) = 0;
    // Name "", country "CA", province "ON", frequency 0, site 45 N 75 W; the source stays.
    virtual void Reset() = 0;

    // Texts are stored without leading and trailing blanks.
    virtual void SetName(const std::string& name);
    virtual void SetCountryCode(const std::string& code);
    virtual void SetProvinceCode(const std::string& code);
    virtual void SetCoord(const TGeoCoord& coord);
    // FM and TV also derive the channel.
    virtual void SetFrequency_MHz(const double& frequency);
    virtual void SetSource(const TDatabaseSource& source);

    // Each derived class reads and writes its own section after its base's.
    virtual void LoadFromStream(std::istream& in) = 0;
    virtual void SaveToStream(std::ostream& out) const = 0;

    // Copies the kind, then the fields through the setters (so overridden setters run).
    void Copy(const TTx& other);

    TTxType GetTxType() const { return TxType; }
    TDatabaseSource GetSource() const { return Source; }
    const std::string& GetName() const { return Name; }
    const std::string& GetCountryCode() const { return CountryCode; }
    const std::string& GetProvinceCode() const { return ProvinceCode; }
    const TGeoCoord& GetCoord() const { return Coord; }
    double GetFrequency_MHz() const { return Frequency_MHz; }

  protected:
    explicit TTx(TTxType type);
    // Throws when a field of the record could not be read back from its stream form (a text
    // with a line break, a number that is not finite); each class adds its own fields to its
    // base's. The message names the field.
    virtual void CheckStorableFields() const;
    // Writes the record's stream form to `fileName` with `extension` appended unless it has it
    // (any case). The record is formed in memory first, so a record that cannot be written
    // leaves the file untouched; failures throw with `context` in front of the reason.
    void SaveRecordFile(const std::string& fileName, const std::string& extension,
                        const std::string& context) const;
    // Member by member, for the records' own save-and-restore; Copy is the public copy.
    TTx(const TTx& other) = default;
    TTx& operator=(const TTx& other) = default;

    TTxType TxType;
    TDatabaseSource Source = TDatabaseSource(3);
    std::string Name;
    std::string CountryCode;
    std::string ProvinceCode;
    TGeoCoord Coord;
    double Frequency_MHz = 0.0;
};

// Virtual dispatch to SaveToStream and LoadFromStream.
std::ostream& operator<<(std::ostream& out, const TTx& tx);
std::istream& operator>>(std::istream& in, TTx& tx);

}  // namespace kv
