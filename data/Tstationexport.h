#pragma once
// Stations, contours and antenna patterns in the formats other programs read: CSV, JSON and
// GeoJSON (RFC 7946). zelbtool writes its --format output through here, and so will the station
// browser and the Python module, so each shape is defined once (docs/schemas/ describes them).
//
// A station's properties are the fields of its service's table (data/Tstationrow.cpp), under
// the table's names, so a field added there is exported without more work. The position is the
// exception to "as the table holds it": the extract's table holds packed DDMMSS.s with
// longitudes west positive and the central one radians, so Latitude and Longitude are exported
// as decimal degrees, north and east positive, from either reader. Numbers are written with "."
// whatever the process locale; text is UTF-8 (the readers convert the extract's code page 1252).

#include <ostream>
#include <string>
#include <string_view>

#include "data/Tstationsource.h"
#include "model/Tantennapattern.h"
#include "model/Tgeocoord.h"
#include "model/Tpattern.h"
#include "model/Ttx.h"

namespace kv {

enum class TExportFormat { Text, Csv, Json, GeoJson };

// "text", "csv", "json", "geojson"; false for any other name.
bool ParseExportFormat(std::string_view name, TExportFormat& format);
const char* ExportFormatName(TExportFormat format);

// The rows of the service's table of `source` (its last list or find), or only its current row
// (the station a find converted), as CSV (a header line of field names, then one line a
// station), JSON ({"service": ..., "stations": [{field: value ...}]}) or a GeoJSON
// FeatureCollection of Points with every field as a property. Throws on Text.
void ExportStations(TStationSource& source, TTxType kind, TExportFormat format, std::ostream& out,
                    bool currentRowOnly = false);

// What a contour belongs to; the station's position places it on the map (GeoJSON only).
struct TContourInfo {
    std::string CallSign, Banner, Name;
    bool HasPosition = false;
    TGeoCoord Station;
};

// A contour (azimuth in degrees clockwise from north, distance in km) as CSV ("angle,value"
// lines under that header), JSON ({"callsign", "banner", "contour", "points": [{"angle",
// "value"}]}) or a GeoJSON Feature whose geometry is the contour's outline: a Polygon when
// ContourGeometryIsClosed, else a LineString through the radials' ends (a Point for one radial).
// Throws on Text, and on GeoJSON without the station's position.
void ExportContour(const TPattern& contour, const TContourInfo& info, TExportFormat format,
                   std::ostream& out);

// True when the contour is drawn as a Polygon: three or more azimuths going round the whole
// station, no two neighbours (the last and the first included) 180 degrees or more apart.
bool ContourGeometryIsClosed(const TPattern& contour);

// An antenna pattern (angle in degrees, relative value) as CSV ("angle,value") or JSON
// ({"key", "points": [{"angle", "value"}]}). Throws on Text and GeoJSON: a pattern has no place.
void ExportPattern(const TAntennaPattern& pattern, int key, TExportFormat format,
                   std::ostream& out);

}  // namespace kv
