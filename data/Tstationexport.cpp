/*
 * Writes stations, contours and antenna patterns into one string buffer, either as CSV lines or
 * through a JSON writer that appends to the same buffer, and passes that buffer to the output
 * stream. ExportStations goes through the source's service table, either every row or only the
 * current one. It decodes each row's position with the reader's own decoder from Tstationrow, so
 * Latitude and Longitude come out in decimal degrees while every other field follows its table
 * type. ExportContour and ContourGeometryIsClosed share Radials, which sorts the azimuths and
 * removes repeats; that choice decides between Polygon, LineString and Point. Each exporter
 * rejects a format it cannot write before it writes anything.
 */
#include "data/Tstationexport.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "common/Csvfield.h"
#include "common/Exceptions.h"
#include "common/Jsonwriter.h"
#include "common/Numbers.h"
#include "data/Tstationrow.h"
#include "model/Gccoord.h"
#include "model/Geoconst.h"

namespace kv {

namespace {

// Any kind other than FM or TV is named "am".
const char* ServiceName(TTxType kind) {
    return kind == ttFm ? "fm" : kind == ttTv ? "tv" : "am";
}

// Written out a megabyte at a time, so a whole-country list needs no copy of itself in memory.
void Flush(std::string& buffer, std::ostream& out, bool always) {
    // 1u << 20 is 1048576 bytes, checked after each row, so the buffer can pass that size by one
    // row before it is written. `always` forces the final write.
    if (always || buffer.size() >= (1u << 20)) {
        out.write(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        buffer.clear();
    }
}

// The current row's position, as the reader's table holds it (packed or radians).
TGeoCoord RowPosition(const TStationSource& source, TTxType kind) {
    const TClientDataSet& row = source.StationTable(kind);
    // The reader named "TDM_KORVA" gets the central table's radian decoding, and every other
    // reader gets the extract's packed decoding. Using the wrong decoder would place every station
    // wrongly.
    return source.ReaderName() == "TDM_KORVA" ? CentralRowPosition(kind, row)
                                              : ExtractRowPosition(kind, row);
}

// One field of the current row: text as a JSON string, numbers as numbers; dates as the view
// shows them.
void JsonField(TJsonWriter& json, const TClientDataSet& d, int field, const TGeoCoord& position) {
    const TFieldDef& def = d.Fields()[field];
    // The name is tested before the type, so the position fields are written as decimal degrees of
    // the decoded position and not as the Float the table holds (packed or radians).
    if (def.Name == "Latitude") {
        json.Number(position.GetLatDeg());
    } else if (def.Name == "Longitude") {
        json.Number(position.GetLonDeg());
    } else if (def.Type == TFieldType::Text) {
        json.String(d.GetText(field));
    } else if (def.Type == TFieldType::SmallInt || def.Type == TFieldType::Integer) {
        json.Integer(d.GetInt(field));
    } else if (def.Type == TFieldType::Float) {
        json.Number(d.GetFloat(field));
    } else {
        // Any other field type falls back to the dataset's display text for the current record,
        // written as a JSON string.
        json.String(d.DisplayText(d.RecNo(), field));
    }
}

// Makes the same choice of representation as JsonField, so a station's CSV line and JSON object
// carry the same values. The caller joins the strings with CsvLine.
std::string CsvValue(const TClientDataSet& d, int field, const TGeoCoord& position) {
    const TFieldDef& def = d.Fields()[field];
    if (def.Name == "Latitude")
        return FloatToStrRoundTrip(position.GetLatDeg());
    if (def.Name == "Longitude")
        return FloatToStrRoundTrip(position.GetLonDeg());
    if (def.Type == TFieldType::Text)
        return d.GetText(field);
    if (def.Type == TFieldType::SmallInt || def.Type == TFieldType::Integer)
        return std::to_string(d.GetInt(field));
    if (def.Type == TFieldType::Float)
        return FloatToStrRoundTrip(d.GetFloat(field));
    return d.DisplayText(d.RecNo(), field);
}

void StationObject(TJsonWriter& json, const TClientDataSet& d, const TGeoCoord& position) {
    json.BeginObject();
    // Keys follow the table's field order, which is also the CSV header's column order.
    for (int f = 0; f < static_cast<int>(d.Fields().size()); ++f) {
        json.Key(d.Fields()[f].Name);
        JsonField(json, d, f, position);
    }
    json.EndObject();
}

// GeoJSON positions are [longitude, latitude] in decimal degrees (RFC 7946, 3.1.1).
void Position(TJsonWriter& json, const TGeoCoord& coord) {
    json.BeginArray().Number(coord.GetLonDeg()).Number(coord.GetLatDeg()).EndArray();
}

// For example, RequireFormat(false, TExportFormat::Text, "stations") throws "No text export of
// stations."
void RequireFormat(bool fits, TExportFormat format, const char* what) {
    if (!fits)
        throw Exception(std::string("No ") + ExportFormatName(format) + " export of " + what + ".");
}

// The points of a polar list, in their order.
void JsonPoints(TJsonWriter& json, const TPattern& points) {
    // Writes a "points" key into the object the caller has already opened, so it must come between
    // BeginObject and EndObject.
    json.Key("points").BeginArray();
    for (int i = 0; i < points.Size(); ++i)
        json.BeginObject()
            .Member("angle", points.GetPoint(i)->GetAngle())
            .Member("value", points.GetPoint(i)->GetValue())
            .EndObject();
    json.EndArray();
}

std::string CsvPoints(const TPattern& points) {
    // The points go out in their stored order, with no normalising, sorting or removal of repeats,
    // unlike Radials.
    std::string text = CsvLine({"angle", "value"});
    for (int i = 0; i < points.Size(); ++i)
        text += CsvLine({FloatToStrRoundTrip(points.GetPoint(i)->GetAngle()),
                         FloatToStrRoundTrip(points.GetPoint(i)->GetValue())});
    return text;
}

// The contour's radials that are drawn: azimuths in [0, 360), ascending, one per azimuth (a
// radial given at 0 and at 360 is one radial).
std::vector<std::pair<double, double>> Radials(const TPattern& contour) {
    std::vector<std::pair<double, double>> radials;
    for (int i = 0; i < contour.Size(); ++i) {
        // fmod keeps the sign of the angle: -90 gives -90, which becomes 270 below; 360 gives 0;
        // 725 gives 5.
        double azimuth = std::fmod(contour.GetPoint(i)->GetAngle(), 360.0);
        if (azimuth < 0)
            azimuth += 360.0;
        radials.emplace_back(azimuth, contour.GetPoint(i)->GetValue());
    }
    // A stable sort keeps the input order among equal azimuths, so unique keeps the first one
    // given. For points (0, 10) and (360, 12), both azimuths become 0 and the value 10 survives.
    std::stable_sort(radials.begin(), radials.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    radials.erase(std::unique(radials.begin(), radials.end(),
                              [](const auto& a, const auto& b) { return a.first == b.first; }),
                  radials.end());
    return radials;
}

}  // namespace

// Tries the four names in enum order and compares them exactly, so case matters. On failure
// `format` is left untouched.
bool ParseExportFormat(std::string_view name, TExportFormat& format) {
    for (const TExportFormat f :
         {TExportFormat::Text, TExportFormat::Csv, TExportFormat::Json, TExportFormat::GeoJson}) {
        if (name == ExportFormatName(f)) {
            format = f;
            return true;
        }
    }
    return false;
}

// GeoJson breaks out of the switch to the final return, so any value outside the four cases is
// also named "geojson".
const char* ExportFormatName(TExportFormat format) {
    switch (format) {
        case TExportFormat::Text:
            return "text";
        case TExportFormat::Csv:
            return "csv";
        case TExportFormat::Json:
            return "json";
        case TExportFormat::GeoJson:
            break;
    }
    return "geojson";
}

void ExportStations(TStationSource& source, TTxType kind, TExportFormat format, std::ostream& out,
                    bool currentRowOnly) {
    // Text is rejected before any header is written, so nothing reaches `out`.
    RequireFormat(format != TExportFormat::Text, format, "stations");
    TClientDataSet& d = source.StationTable(kind);
    const int fieldCount = static_cast<int>(d.Fields().size());
    std::string buffer;
    // CSV lines and JSON tokens both go into `buffer`, so the same Flush calls handle every
    // format.
    TJsonWriter json(buffer);
    if (format == TExportFormat::Csv) {
        std::vector<std::string> header;
        for (const TFieldDef& def : d.Fields()) header.push_back(def.Name);
        buffer += CsvLine(header);
    } else if (format == TExportFormat::Json) {
        json.BeginObject().Member("service", ServiceName(kind)).Key("stations").BeginArray();
    } else {
        json.BeginObject().Member("type", "FeatureCollection").Key("features").BeginArray();
    }
    // Writes the table's current row. The position is decoded once and shared by the Latitude and
    // Longitude fields and by the GeoJSON geometry.
    const auto row = [&] {
        const TGeoCoord position = RowPosition(source, kind);
        if (format == TExportFormat::Csv) {
            std::vector<std::string> fields;
            for (int f = 0; f < fieldCount; ++f) fields.push_back(CsvValue(d, f, position));
            buffer += CsvLine(fields);
        } else if (format == TExportFormat::Json) {
            StationObject(json, d, position);
        } else {
            json.BeginObject().Member("type", "Feature").Key("geometry").BeginObject();
            json.Member("type", "Point").Key("coordinates");
            Position(json, position);
            json.EndObject().Key("properties");
            StationObject(json, d, position);
            json.EndObject();
        }
        // Called after each row, so the buffer stays near a megabyte however many rows there are.
        Flush(buffer, out, false);
    };
    if (currentRowOnly) {
        // A negative RecNo is taken as no current row, which leaves an empty array, or only the
        // header line in CSV.
        if (d.RecNo() >= 0)
            row();
    } else {
        // If First returns false, no rows are written and only the wrapper or header is output.
        for (bool more = d.First(); more; more = d.Next()) row();
    }
    // Closes the array and object opened before the rows. CSV has no wrapper, and no newline is
    // added to it here.
    if (format != TExportFormat::Csv)
        json.EndArray().EndObject();
    if (format != TExportFormat::Csv)
        buffer += '\n';
    Flush(buffer, out, true);
}

bool ContourGeometryIsClosed(const TPattern& contour) {
    const auto radials = Radials(contour);
    // Fewer than three distinct azimuths cannot go round the station.
    if (radials.size() < 3)
        return false;
    for (std::size_t i = 0; i < radials.size(); ++i) {
        // The last gap wraps to the first azimuth plus 360. For radials 0, 90, 200 the gaps are
        // 90, 110, 160, so the contour is closed; for 0, 90, 180 the last gap is 180, so it is
        // open.
        const double next =
            i + 1 < radials.size() ? radials[i + 1].first : radials.front().first + 360.0;
        if (next - radials[i].first >= 180.0)
            return false;
    }
    return true;
}

void ExportContour(const TPattern& contour, const TContourInfo& info, TExportFormat format,
                   std::ostream& out) {
    RequireFormat(format != TExportFormat::Text, format, "a contour");
    std::string buffer;
    TJsonWriter json(buffer);
    if (format == TExportFormat::Csv) {
        // CSV holds the contour's raw points, not the normalised radials.
        buffer = CsvPoints(contour);
    } else if (format == TExportFormat::Json) {
        json.BeginObject()
            .Member("callsign", info.CallSign)
            .Member("banner", info.Banner)
            .Member("contour", info.Name);
        JsonPoints(json, contour);
        json.EndObject();
        buffer += '\n';
    } else {
        // Only GeoJSON needs the station's position, so the other formats export without it.
        if (!info.HasPosition)
            throw Exception("The contour cannot be placed: the position of " + info.CallSign +
                            " is unknown.");
        // A contour is the distance reached on each radial from the station. When its radials
        // go round the whole station it bounds an area, the station within it: a Polygon,
        // whose ring RFC 7946 closes on its first position and runs counterclockwise (the
        // radials' clockwise azimuths, taken backwards). When they leave a gap of half a turn
        // or more, closing the ring would draw a chord across bearings nobody measured, which
        // may even leave the station outside: a LineString through the measured ends only.
        const auto radials = Radials(contour);
        const bool closed = ContourGeometryIsClosed(contour);
        std::vector<TGeoCoord> ends;
        for (const auto& [azimuth, distance] : radials)
            ends.push_back(GcCoord(info.Station, distance, azimuth * Pi / 180.0));
        json.BeginObject().Member("type", "Feature").Key("geometry").BeginObject();
        // One radial is one place, which no line joins: a Point.
        const char* type = closed ? "Polygon" : ends.size() > 1 ? "LineString" : "Point";
        json.Member("type", type).Key("coordinates");
        if (ends.size() == 1) {
            Position(json, ends.front());
            json.EndObject();
        } else {
            json.BeginArray();
            if (closed) {
                json.BeginArray();
                // Ascending azimuths written backwards run counterclockwise, and ends.back() is
                // written again to close the ring. Radials 0, 120, 240 give the ring 240, 120, 0,
                // 240.
                for (auto it = ends.rbegin(); it != ends.rend(); ++it) Position(json, *it);
                Position(json, ends.back());
                json.EndArray();
            } else {
                for (const TGeoCoord& end : ends) Position(json, end);
            }
            json.EndArray().EndObject();
        }
        json.Key("properties").BeginObject();
        // The properties hold the station's position in degrees and the unnormalised points, so a
        // reader can rebuild the contour without the geometry.
        json.Member("CallSign", info.CallSign)
            .Member("BannerCode", info.Banner)
            .Member("Contour", info.Name)
            .Member("StationLatitude", info.Station.GetLatDeg())
            .Member("StationLongitude", info.Station.GetLonDeg());
        JsonPoints(json, contour);
        json.EndObject().EndObject();
        buffer += '\n';
    }
    Flush(buffer, out, true);
}

void ExportPattern(const TAntennaPattern& pattern, int key, TExportFormat format,
                   std::ostream& out) {
    // Only CSV and JSON are allowed; GeoJSON is rejected together with Text.
    RequireFormat(format == TExportFormat::Csv || format == TExportFormat::Json, format,
                  "an antenna pattern");
    std::string buffer;
    if (format == TExportFormat::Csv) {
        buffer = CsvPoints(pattern);
    } else {
        TJsonWriter json(buffer);
        json.BeginObject().Member("key", key);
        JsonPoints(json, pattern);
        json.EndObject();
        buffer += '\n';
    }
    Flush(buffer, out, true);
}

}  // namespace kv
