/*
 * Describes each service's station table once, as a list of fields. Each field has two sides, one
 * for the extract reader and one for the central reader, and each side gives the table type,
 * width, source column and a setter that writes the value into a record. TableOf builds a reader's
 * table definition from the fields present on its side. Apply walks the same list to fill a record
 * from a row, and Position runs only the latitude and longitude setters. CentralSelectList turns
 * the central sources, plus extra input columns that are not table fields, into a SQL select list.
 * Fields are found by their index in the list's order, so a table and the rows applied to it must
 * come from the same description.
 */
#include "data/Tstationrow.h"

#include <cmath>

#include "common/Exceptions.h"
#include "common/Getnextrecord.h"
#include "model/Tam.h"
#include "model/Tfm.h"
#include "model/Ttv.h"

namespace kv {

namespace {

using F = TFieldType;
using R = TFieldRead;

// The code is trimmed first. Anything other than "D" or "O", including an empty code, becomes
// samOther.
TStationAntennaMode AntModeOf(const std::string& code) {
    const std::string c = Trim(code);
    return c == "D" ? samDirectional : c == "O" ? samOmni : samOther;
}

// Setters shared by the services, for the record class of each (an AM record is no TStation).
template <class T>
void CallSign(TTx& s, const TClientDataSet& d, int f) {
    // The cast to T needs the record to really be a T. FM and TV use TStation, and AM uses TAm,
    // which is no TStation.
    static_cast<T&>(s).SetCallSign(d.GetText(f));
}
template <class T>
void Banner(TTx& s, const TClientDataSet& d, int f) {
    static_cast<T&>(s).SetBannerCode(d.GetText(f));
}
template <class T>
void Class(TTx& s, const TClientDataSet& d, int f) {
    static_cast<T&>(s).SetClassCode(d.GetText(f));
}
template <class T>
void Network(TTx& s, const TClientDataSet& d, int f) {
    static_cast<T&>(s).SetNetworkCode(d.GetText(f));
}
// City, province and country are set through TTx itself, so these setters need no cast and serve
// every service.
void City(TTx& s, const TClientDataSet& d, int f) {
    s.SetName(d.GetText(f));
}
void Province(TTx& s, const TClientDataSet& d, int f) {
    s.SetProvinceCode(d.GetText(f));
}
void Country(TTx& s, const TClientDataSet& d, int f) {
    s.SetCountryCode(d.GetText(f));
}

// Each use defines a setter that casts the record to `Class` and runs `Statement` with `r`, `d`
// and `f` in scope. The #undef below keeps the macro to this block.
#define KV_STATION_SETTER(Name, Class, Statement)       \
    void Name(TTx& s, const TClientDataSet& d, int f) { \
        Class& r = static_cast<Class&>(s);              \
        Statement;                                      \
    }

// FrequencyKhz scales by 0.001, so 1010 kHz is stored as 1.01 MHz. OffsetPrecInd has a text form
// ("T" after trimming) and a flag form (nonzero), one for each reader's column type.
KV_STATION_SETTER(Channel, TStation, r.SetChannel(d.GetInt(f)))
KV_STATION_SETTER(AntMode, TStation, r.SetAntMode(AntModeOf(d.GetText(f))))
KV_STATION_SETTER(BeamTilt, TStation, r.SetBeamTilt_deg(d.GetFloat(f)))
KV_STATION_SETTER(EHaat, TStation, r.SetEHaat_mAgl(d.GetFloat(f)))
KV_STATION_SETTER(Limits, TStation, r.SetLimitsCode(d.GetText(f)))
KV_STATION_SETTER(GroundLevel, TStation, r.SetGroundLevel_mAmsl(d.GetFloat(f)))
KV_STATION_SETTER(OverallHeight, TStation, r.SetOverallHeight_mAgl(d.GetFloat(f)))
KV_STATION_SETTER(RadCenter, TStation, r.SetRadCenter_mAmsl(d.GetFloat(f)))
KV_STATION_SETTER(HorAvg, TFm, r.SetHorAvgErp_W(d.GetFloat(f)))
KV_STATION_SETTER(HorPeak, TFm, r.SetHorPeakErp_W(d.GetFloat(f)))
KV_STATION_SETTER(VerAvg, TFm, r.SetVerAvgErp_W(d.GetFloat(f)))
KV_STATION_SETTER(VerPeak, TFm, r.SetVerPeakErp_W(d.GetFloat(f)))
KV_STATION_SETTER(AuralAvg, TTv, r.SetAuralAvgErp_W(d.GetFloat(f)))
KV_STATION_SETTER(AuralPeak, TTv, r.SetAuralPeakErp_W(d.GetFloat(f)))
KV_STATION_SETTER(VisualAvg, TTv, r.SetVisualAvgErp_W(d.GetFloat(f)))
KV_STATION_SETTER(VisualPeak, TTv, r.SetVisualPeakErp_W(d.GetFloat(f)))
KV_STATION_SETTER(OffsetPrec, TTv, r.SetOffsetPrec(d.GetText(f)))
KV_STATION_SETTER(OffsetPrecIndText, TTv, r.SetOffsetPrecInd(Trim(d.GetText(f)) == "T"))
KV_STATION_SETTER(OffsetPrecIndFlag, TTv, r.SetOffsetPrecInd(d.GetInt(f) != 0))
// Zone 1 of the tables is the record's zone 0; every other zone is zone 1.
KV_STATION_SETTER(Zone, TTv, r.SetZone(TTvZone(d.GetInt(f) == 1 ? 0 : 1)))
KV_STATION_SETTER(ModulationNumber, TTv,
                  r.SetModulationType(d.GetInt(f) == 0 ? tvmAnalog : tvmDigital))
KV_STATION_SETTER(ModulationLetter, TTv,
                  r.SetModulationType(Trim(d.GetText(f)) == "D" ? tvmDigital : tvmAnalog))
KV_STATION_SETTER(StatusDay, TAm, r.SetStatusCodeDay(d.GetText(f)))
KV_STATION_SETTER(StatusNight, TAm, r.SetStatusCodeNight(d.GetText(f)))
KV_STATION_SETTER(FrequencyKhz, TAm, r.SetFrequency_MHz(d.GetFloat(f) * 0.001))
#undef KV_STATION_SETTER

// Positions. The extract's table holds packed DDMMSS.s with longitudes west positive, which the
// record counts east positive; its AM positions are whole seconds. The central table holds
// radians.
void PackedLatitude(TTx& s, const TClientDataSet& d, int f) {
    // Reads the coordinate, changes it and writes it back, so the latitude setter keeps a
    // longitude already set by the other setter. This lets the two run in either order.
    TGeoCoord coord = s.GetCoord();
    coord.SetLat(d.GetFloat(f));
    s.SetCoord(coord);
}
void PackedLongitude(TTx& s, const TClientDataSet& d, int f) {
    TGeoCoord coord = s.GetCoord();
    // Negation turns the extract's west-positive packed value into the record's east-positive one:
    // 754130.0 becomes -754130.0.
    coord.SetLon(-d.GetFloat(f));
    s.SetCoord(coord);
}
void PackedLatitudeAm(TTx& s, const TClientDataSet& d, int f) {
    TGeoCoord coord = s.GetCoord();
    // trunc drops the fraction of a second before the integer SetLat: 453012.7 becomes 453012, and
    // a longitude of 753045.9 becomes -753045.
    coord.SetLat(static_cast<int>(std::trunc(d.GetFloat(f))));
    s.SetCoord(coord);
}
void PackedLongitudeAm(TTx& s, const TClientDataSet& d, int f) {
    TGeoCoord coord = s.GetCoord();
    coord.SetLon(static_cast<int>(-std::trunc(d.GetFloat(f))));
    s.SetCoord(coord);
}
void RadianLatitude(TTx& s, const TClientDataSet& d, int f) {
    TGeoCoord coord = s.GetCoord();
    // The central table's value is already in radians and needs no sign change.
    coord.SetLatRad(d.GetFloat(f));
    s.SetCoord(coord);
}
void RadianLongitude(TTx& s, const TClientDataSet& d, int f) {
    TGeoCoord coord = s.GetCoord();
    coord.SetLonRad(d.GetFloat(f));
    s.SetCoord(coord);
}

// A reader's side: in its table, from a source (null: composed), read and set so.
TStationColumn Col(F type, int width, const char* source, R read, TRecordSetter set) {
    // Every column built here is marked as in the reader's table; kAbsent, a default column,
    // stands for a field the reader's table lacks.
    return {true, type, width, source, read, set};
}
TStationColumn Text(int width, const char* source, TRecordSetter set) {
    return Col(F::Text, width, source, R::Text, set);
}
// Numeric columns take width 0; only Text gives a width.
TStationColumn Float(const char* source, TRecordSetter set) {
    return Col(F::Float, 0, source, R::Float, set);
}
TStationColumn Small(const char* source, TRecordSetter set) {
    return Col(F::SmallInt, 0, source, R::Integer, set);
}
const TStationColumn kAbsent{};

// The position rows of FM and TV.
TStationField Latitude() {
    // The central side has no source, so the select list leaves it out and carries the degree,
    // minute, second and card columns of PositionInputs instead, from which the value is composed.
    return {"Latitude", Float("LATITUDE", PackedLatitude), Float(nullptr, RadianLatitude)};
}
TStationField Longitude() {
    return {"Longitude", Float("LONGITUDE", PackedLongitude), Float(nullptr, RadianLongitude)};
}

// The order of this list is the order of the columns in both readers' FM tables, and so the index
// each setter receives. Reordering changes the tables and the exports together.
std::vector<TStationField> FmFields() {
    return {
        {"CallSign", Text(12, "CALL_SIGN", CallSign<TStation>),
         Text(12, "f.call_sign", CallSign<TStation>)},
        {"BannerCode", Text(2, "BANNER", Banner<TStation>),
         Text(2, "f.banner_code", Banner<TStation>)},
        {"City", Text(20, "CITY", City), Text(20, "c.city_name", City)},
        // The extract's country comes from its province table (the reader's own step).
        {"ProvinceCode", Text(2, "PROVINCE", Province), Text(2, "s.province_code", Province)},
        {"CountryCode", kAbsent, Text(2, "c.country_code", Country)},
        {"Channel", Small("CHANNEL", Channel), Small("s.channel", Channel)},
        {"Frequency_MHz", Float("FREQUENCY", nullptr), Float("s.frequency", nullptr)},
        {"ClassCode", Text(3, "CLASS", Class<TStation>),
         Text(3, "s.station_class_code", Class<TStation>)},
        {"HorAvgErp_W", Float("ERPHAV", HorAvg), Float("f.erp_hor_aver", HorAvg)},
        {"HorPeakErp_W", Float("ERPHPK", HorPeak), Float("f.erp_hor_peak", HorPeak)},
        {"VerAvgErp_W", Float("ERPVAV", VerAvg), Float("f.erp_vert_aver", VerAvg)},
        {"VerPeakErp_W", Float("ERPVPK", VerPeak), Float("f.erp_vert_peak", VerPeak)},
        Latitude(),
        Longitude(),
        {"AntModeCode", Text(1, "ANT_MODE", AntMode), Text(1, "f.antenna_mode_code", AntMode)},
        {"BeamTilt_deg", Float("BEAM_TILT", BeamTilt), Float("f.beam_tilt_angle", BeamTilt)},
        {"EHaat_mAgl", Float("EHAATT", EHaat), Float("f.ehaatt", EHaat)},
        // Centrally composed from the indicators and the limitation's number.
        {"LimitsCode", Text(5, "SS_CODE", Limits), Text(10, nullptr, Limits)},
        {"GroundLevel_mAmsl", Float("GROUND_LEV", GroundLevel),
         Float("f.ground_lev_base", GroundLevel)},
        {"OverallHeight_mAgl", Float("OVERALL_H", OverallHeight),
         Float("f.overall_height", OverallHeight)},
        {"RadCenter_mAmsl", Float("RAD_CENTER", RadCenter), Float("f.rad_center_asl", RadCenter)},
        {"NetworkCode", Text(4, "NETWORK", Network<TStation>),
         Text(4, "s.network_code", Network<TStation>)},
    };
}

// TV's two sides differ in type in two places: OffsetPrecInd is text in the extract and a flag
// column centrally, and ModulationType is a number in the extract and a letter centrally, each
// with its own setter.
std::vector<TStationField> TvFields() {
    return {
        {"CallSign", Text(12, "CALL_SIGN", CallSign<TStation>),
         Text(12, "t.call_sign", CallSign<TStation>)},
        {"BannerCode", Text(2, "BANNER", Banner<TStation>),
         Text(2, "t.banner_code", Banner<TStation>)},
        {"City", Text(20, "CITY", City), Text(20, "c.city_name", City)},
        {"ProvinceCode", Text(2, "PROVINCE", Province), Text(2, "s.province_code", Province)},
        {"CountryCode", kAbsent, Text(2, "c.country_code", Country)},
        {"Channel", Small("CHANNEL", Channel), Small("s.channel", Channel)},
        {"Frequency_MHz", Float("FREQUENCY", nullptr), Float("s.frequency", nullptr)},
        {"ClassCode", Text(3, "CLASS", Class<TStation>),
         Text(3, "s.station_class_code", Class<TStation>)},
        {"AuralAvgErp_W", Float("ERPAAV", AuralAvg), Float("t.aural_av", AuralAvg)},
        {"AuralPeakErp_W", Float("ERPAPK", AuralPeak), Float("t.aural_pk", AuralPeak)},
        {"VisualAvgErp_W", Float("ERPVAV", VisualAvg), Float("t.visual_av", VisualAvg)},
        {"VisualPeakErp_W", Float("ERPVPK", VisualPeak), Float("t.visual_pk", VisualPeak)},
        Latitude(),
        Longitude(),
        {"AntModeCode", Text(1, "ANT_MODE", AntMode), Text(1, "t.antenna_mode_code", AntMode)},
        {"BeamTilt_deg", Float("BEAM_TILT", BeamTilt), Float("t.beam_tilt_deg", BeamTilt)},
        {"EHaat_mAgl", Float("EHAATT", EHaat), Float("t.ehaatt", EHaat)},
        {"GroundLevel_mAmsl", Float("GROUND_LEV", GroundLevel),
         Float("t.ground_lev_base", GroundLevel)},
        {"RadCenter_mAmsl", Float("RAD_CENTER", RadCenter), Float("t.rad_center_asl", RadCenter)},
        {"OverallHeight_mAgl", Float("OVERALL_H", OverallHeight),
         Float("t.overall_height", OverallHeight)},
        // Centrally "L" and the limitation's number.
        {"LimitsCode", Text(5, "LIMITE", Limits), Text(10, nullptr, Limits)},
        {"NetworkCode", Text(4, "NETWORK", Network<TStation>),
         Text(4, "s.network_code", Network<TStation>)},
        {"OffsetPrec", Text(1, "OFFSET", OffsetPrec), Text(1, "t.offset_prec", OffsetPrec)},
        {"OffsetPrecInd", Text(1, "OFF_PREC", OffsetPrecIndText),
         Col(F::SmallInt, 0, "t.offset_prec_ind", R::Flag, OffsetPrecIndFlag)},
        {"Zone", Small("ALLOC_ZONE", Zone), Small("t.alloc_zone", Zone)},
        {"ModulationType", Small("ERPATA", ModulationNumber),
         Text(1, "t.modulation_type", ModulationLetter)},
    };
}

// Channel here, like Frequency_MHz for FM and TV, has a null setter. It is in the tables and
// exports but never written to the record.
std::vector<TStationField> AmFields() {
    return {
        {"CallSign", Text(12, "CALL_SIGN", CallSign<TAm>), Text(12, "s.call_sign", CallSign<TAm>)},
        {"BannerCode", Text(2, "BANNER", Banner<TAm>), Text(2, "s.banner_code", Banner<TAm>)},
        {"ClassCode", Text(3, "CLASS", Class<TAm>), Text(3, "s.station_class_code", Class<TAm>)},
        {"City", Text(20, "CITY", City), Text(20, "c.city_name", City)},
        {"ProvinceCode", Text(2, "PROVINCE", Province), Text(2, "s.province_code", Province)},
        {"CountryCode", kAbsent, Text(2, "c.country_code", Country)},
        {"StatusCodeDay", Text(2, "STATUS1", StatusDay), Text(2, "a.status_code_day", StatusDay)},
        {"StatusCodeNight", Text(2, "STATUS2", StatusNight),
         Text(2, "a.status_code_night", StatusNight)},
        {"Latitude", Float("LATITUDE", PackedLatitudeAm), Float(nullptr, RadianLatitude)},
        {"Longitude", Float("LONGITUDE", PackedLongitudeAm), Float(nullptr, RadianLongitude)},
        {"Frequency_kHz", Float("FREQUENCY", FrequencyKhz), Float("s.frequency", FrequencyKhz)},
        {"Channel", Col(F::Integer, 0, "CHANNEL", R::Integer, nullptr),
         Col(F::Integer, 0, "s.channel", R::Integer, nullptr)},
        {"NetworkCode", Text(4, "NETWORK", Network<TAm>), Text(4, "s.network_code", Network<TAm>)},
    };
}

// These columns are aliased for the select list but are not fields of the station table.
std::vector<TCentralInput> PositionInputs() {
    return {
        {"s.lat_deg_1", "LatitudeDeg"},   {"s.lat_min_1", "LatitudeMin"},
        {"s.lat_sec_1", "LatitudeSec"},   {"s.lat_card_1", "LatitudeCard"},
        {"s.long_deg_1", "LongitudeDeg"}, {"s.long_min_1", "LongitudeMin"},
        {"s.long_sec_1", "LongitudeSec"}, {"s.long_card_1", "LongitudeCard"},
    };
}

// Takes `first` by value, appends `more` and returns the copy, so the shared position list stays
// unchanged.
std::vector<TCentralInput> With(std::vector<TCentralInput> first,
                                const std::vector<TCentralInput>& more) {
    first.insert(first.end(), more.begin(), more.end());
    return first;
}

// The member pointer chooses which side, Extract or Central, to read from every field.
std::vector<TFieldDef> TableOf(TTxType kind, TStationColumn TStationField::*side) {
    std::vector<TFieldDef> table;
    for (const TStationField& field : StationFields(kind)) {
        const TStationColumn& column = field.*side;
        if (column.InTable)
            table.push_back({field.Name, column.Type, column.Width});
    }
    return table;
}

// The reader's table holds its side's fields in the order of the description, so a field's
// index is its rank among them: no lookup by name for each record.
void Apply(TTxType kind, const TClientDataSet& row, TTx& station,
           TStationColumn TStationField::*side) {
    // `index` counts every column in the table, including those with a null setter, so each setter
    // gets its column's position.
    int index = 0;
    for (const TStationField& field : StationFields(kind)) {
        const TStationColumn& column = field.*side;
        if (!column.InTable)
            continue;
        if (column.Set != nullptr)
            column.Set(station, row, index);
        ++index;
    }
    // The count is checked only after the setters have run, so a table of the other reader or
    // service, when its column count differs, throws with the record already partly set. For
    // example, the FM extract table has 21 columns and the central one 22.
    if (index != static_cast<int>(row.Fields().size()))
        throw Exception("The table " + row.Name() + " is not a station table of this reader.");
}

TGeoCoord Position(TTxType kind, const TClientDataSet& row, TStationColumn TStationField::*side) {
    TAm scratch;  // the position setters touch only the coordinate every record has
    int index = 0;
    for (const TStationField& field : StationFields(kind)) {
        const TStationColumn& column = field.*side;
        if (!column.InTable)
            continue;
        const std::string name = field.Name;
        // Only the position setters run, each starting from the scratch record's default
        // coordinate. A side without a setter for one of them leaves that part of the coordinate
        // at its default.
        if ((name == "Latitude" || name == "Longitude") && column.Set != nullptr)
            column.Set(scratch, row, index);
        ++index;
    }
    return scratch.GetCoord();
}

}  // namespace

const std::vector<TStationField>& StationFields(TTxType kind) {
    // Made when first asked for: other files' static tables are built from these.
    static const std::vector<TStationField> fm = FmFields(), tv = TvFields(), am = AmFields();
    // Any kind other than FM or TV gets the AM list.
    return kind == ttFm ? fm : kind == ttTv ? tv : am;
}

std::vector<TFieldDef> ExtractStationTable(TTxType kind) {
    return TableOf(kind, &TStationField::Extract);
}

std::vector<TFieldDef> CentralStationTable(TTxType kind) {
    return TableOf(kind, &TStationField::Central);
}

const std::vector<TCentralInput>& CentralInputColumns(TTxType kind) {
    // FM adds three indicators and the limitation code to the position inputs, TV adds only the
    // limitation code, and AM uses the position inputs alone.
    static const std::vector<TCentralInput> position = PositionInputs();
    static const std::vector<TCentralInput> fm =
        With(position, {{"f.ss_to_usa_ind", "ss_to_usa_ind"},
                        {"f.over_params_ind", "over_params_ind"},
                        {"f.ss_domestic_ind", "ss_domestic_ind"},
                        {"l.limitation_code", "LimitCode"}});
    static const std::vector<TCentralInput> tv =
        With(position, {{"l.limitation_code", "LimitsCode"}});
    return kind == ttFm ? fm : kind == ttTv ? tv : position;
}

std::string CentralSelectList(TTxType kind) {
    std::string list;
    const auto add = [&list](const char* column, const char* as) {
        // Builds, for example, "f.call_sign AS CallSign, f.banner_code AS BannerCode, ...", with a
        // separator before every entry but the first.
        list += (list.empty() ? "" : ", ") + std::string(column) + " AS " + as;
    };
    for (const TStationField& field : StationFields(kind))
        if (field.Central.InTable && field.Central.Source != nullptr)
            add(field.Central.Source, field.Name);
    for (const TCentralInput& input : CentralInputColumns(kind)) add(input.Column, input.As);
    return list;
}

void ApplyExtractRow(TTxType kind, const TClientDataSet& row, TTx& station) {
    Apply(kind, row, station, &TStationField::Extract);
}

void ApplyCentralRow(TTxType kind, const TClientDataSet& row, TTx& station) {
    Apply(kind, row, station, &TStationField::Central);
}

// Export uses this to turn the extract's packed position into a coordinate without filling a whole
// record.
TGeoCoord ExtractRowPosition(TTxType kind, const TClientDataSet& row) {
    return Position(kind, row, &TStationField::Extract);
}

TGeoCoord CentralRowPosition(TTxType kind, const TClientDataSet& row) {
    return Position(kind, row, &TStationField::Central);
}

}  // namespace kv
