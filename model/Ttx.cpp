/*
 * Implements the base transmitter record: the fields every transmitter holds, their defaults,
 * copying, the stream form, and the file writing that derived classes use. The setters trim texts,
 * while LoadFromStream assigns fields directly. SaveToStream checks the whole record before
 * writing anything. SaveRecordFile builds the complete stream form in memory before the file is
 * touched.
 */
#include "model/Ttx.h"

#include <locale>
#include <sstream>

#include "common/Exceptions.h"
#include "common/Getnextrecord.h"
#include "model/Patternstream.h"
#include "model/Recordstream.h"

namespace kv {

TTx::TTx(TTxType type) : TxType(type) {}

void TTx::SetName(const std::string& name) {
    Name = Trim(name);
}

void TTx::SetCountryCode(const std::string& code) {
    CountryCode = Trim(code);
}

void TTx::SetProvinceCode(const std::string& code) {
    ProvinceCode = Trim(code);
}

void TTx::SetCoord(const TGeoCoord& coord) {
    Coord = coord;
}

void TTx::SetFrequency_MHz(const double& frequency) {
    Frequency_MHz = frequency;
}

void TTx::SetSource(const TDatabaseSource& source) {
    Source = source;
}

void TTx::Reset() {
    // The virtual setters are called, so a derived class's SetFrequency_MHz also derives its
    // channel from 0. Source is left unchanged.
    SetName("");
    SetCountryCode("CA");
    SetProvinceCode("ON");
    SetFrequency_MHz(0.0);
    Coord.SetCoord(std::string("450000"), std::string("-750000"));
}

void TTx::Copy(const TTx& other) {
    // TxType is copied raw, since it has no setter; everything else goes through the setters.
    TxType = other.TxType;
    SetSource(other.Source);
    SetName(other.Name);
    SetCountryCode(other.CountryCode);
    SetProvinceCode(other.ProvinceCode);
    SetFrequency_MHz(other.Frequency_MHz);
    SetCoord(other.Coord);
}

void TTx::CheckStorableFields() const {
    CheckStorableText("Name", Name);
    CheckStorableText("CountryCode", CountryCode);
    CheckStorableText("ProvinceCode", ProvinceCode);
    CheckStorableNumber("Coord", Coord.GetLatRad());
    CheckStorableNumber("Coord", Coord.GetLonRad());
    CheckStorableNumber("Frequency_MHz", Frequency_MHz);
}

void TTx::SaveToStream(std::ostream& out) const {
    // The whole record is checked before its first byte goes out, so a refused record leaves
    // nothing half-written behind it.
    CheckStorableFields();
    TRecordWriter w(out);
    w.Int("TX_Version: ", 1);
    w.Int("Source: ", Source);
    w.Text("Name: ", Name);
    w.Text("CountryCode: ", CountryCode);
    w.Text("ProvinceCode: ", ProvinceCode);
    w.Coord("Coord: ", Coord);
    w.Float("Frequency_MHz: ", Frequency_MHz);
    w.Flush();
}

void TTx::LoadFromStream(std::istream& in) {
    try {
        if (ReadLabelledInt(in) != 1) {
            throw Exception("Invalid Version");
        }
        const int source = ReadLabelledInt(in);
        // The value is masked to its low byte to fit the one-byte enum; for example, 259 reads as
        // 3.
        Source = static_cast<TDatabaseSource>(source & 0xFF);
        // Fields are assigned directly, so no setter runs: texts are not trimmed and no channel is
        // derived from the frequency here.
        Name = ReadLabelledText(in);
        CountryCode = ReadLabelledText(in);
        ProvinceCode = ReadLabelledText(in);
        ReadLabel(in);
        in >> Coord;
        Frequency_MHz = ReadLabelledFloat(in);
    } catch (...) {
        // This section's undefined-error text has never had a full stop.
        RethrowWithContext("Unable to load TX from stream.", "An undefined error has occured");
    }
}

void TTx::SaveRecordFile(const std::string& fileName, const std::string& extension,
                         const std::string& context) const {
    std::ostringstream text;
    // The classic locale writes numbers with a '.' decimal point and no grouping, whatever the
    // global locale is.
    text.imbue(std::locale::classic());
    try {
        SaveToStream(text);
    } catch (...) {
        // A record refused by its checks throws here, before WriteTextFile runs, so the file is
        // never opened.
        RethrowWithContext(context);
    }
    // One write and one flush for the whole file: the bytes are those of line-by-line writing.
    WriteTextFile(WithExtension(fileName, extension), context, [&text](std::ostream& out) {
        const std::string_view bytes = text.view();
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    });
}

std::ostream& operator<<(std::ostream& out, const TTx& tx) {
    tx.SaveToStream(out);
    return out;
}

std::istream& operator>>(std::istream& in, TTx& tx) {
    tx.LoadFromStream(in);
    return in;
}

}  // namespace kv
