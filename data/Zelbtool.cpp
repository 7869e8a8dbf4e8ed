// zelbtool: the station readers on the command line, for the people who use the extract and
// the central database.
//
//   zelbtool [--folder DIR] [--fr] [--format F] find     fm|tv|am CALLSIGN [BANNER]
//   zelbtool [--folder DIR] [--fr] [--format F] city     fm|tv|am PREFIX
//   zelbtool [--folder DIR] [--fr] [--format F] callsign fm|tv|am PREFIX
//   zelbtool [--folder DIR] [--fr] [--format F] channel  fm|tv|am CHANNEL
//   zelbtool [--folder DIR] [--fr] [--format F] circle   fm|tv|am LATITUDE LONGITUDE RADIUS_KM
//   zelbtool [--folder DIR] [--fr] [--format F] contour  CALLSIGN BANNER HAAT|GRDA|GRDB|3000|500
//   zelbtool [--folder DIR] [--fr] [--format F] pattern  KEY
//   zelbtool --help
//
// Without --folder the extract folder is the first of the recently-used list (ZELBDir00).
// With --central FILE instead of --folder, the same questions go to a central SQLite database.
// Latitude and longitude are decimal degrees, north and east positive, written with ".".
// Lists print one station a line; find prints the station's record in its file form; contour
// and pattern print "angle value" lines. --format csv, json or geojson writes the same answers for
// other programs (data/Tstationexport.h; docs/schemas/ describes each shape); a pattern has no
// geojson. Errors go to standard error with exit code 1 (2 for
// a wrong command line, the usage going to standard error; --help or -h prints it on standard
// output and exits 0).

#include <clocale>
#include <iostream>
#include <locale>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/Exceptions.h"
#include "common/Numbers.h"
#include "data/Tdm_korva.h"
#include "data/Tdm_zelb.h"
#include "data/Tstationexport.h"

namespace {

const char* const kUsage =
    "usage: zelbtool [--folder DIR | --central FILE] [--fr] [--format FORMAT] COMMAND ...\n"
    "       zelbtool [--folder DIR] [--fr] find fm|tv|am CALLSIGN [BANNER]\n"
    "       zelbtool [--folder DIR] [--fr] city|callsign fm|tv|am PREFIX\n"
    "       zelbtool [--folder DIR] [--fr] channel fm|tv|am CHANNEL\n"
    "       zelbtool [--folder DIR] [--fr] circle fm|tv|am LATITUDE LONGITUDE RADIUS_KM\n"
    "       zelbtool [--folder DIR] [--fr] contour CALLSIGN BANNER NAME\n"
    "       zelbtool [--folder DIR] [--fr] pattern KEY\n"
    "       FORMAT: text (the default), csv, json or geojson; pattern: text, csv or json\n"
    "       zelbtool --help\n";

int Usage() {
    std::cerr << kUsage;
    return 2;
}

// The formats each command writes.
const char* FormatsOf(const std::string& command) {
    return command == "pattern" ? "text, csv or json" : "text, csv, json or geojson";
}

bool FormatFits(const std::string& command, kv::TExportFormat format) {
    return command != "pattern" || format != kv::TExportFormat::GeoJson;
}

int FormatUsage(const std::string& command, const std::string& format) {
    std::cerr << "zelbtool: --format " << format << " does not fit " << command << "; use "
              << FormatsOf(command) << "\n";
    return 2;
}

bool KindOf(const std::string& text, kv::TTxType& kind) {
    if (text == "fm")
        kind = kv::ttFm;
    else if (text == "tv")
        kind = kv::ttTv;
    else if (text == "am")
        kind = kv::ttAm;
    else
        return false;
    return true;
}

double Number(const std::string& text) {
    return kv::StrToFloat(text);
}

// Positions are printed as the extract holds them, packed DDMMSS with longitudes west positive;
// the central reader's radians are turned into that form.
void PrintList(kv::TClientDataSet& d, bool radians) {
    const bool am = d.FindField("Frequency_kHz") >= 0;
    for (bool more = d.First(); more; more = d.Next()) {
        double latitude = d.GetFloat("Latitude"), longitude = d.GetFloat("Longitude");
        if (radians) {
            kv::TGeoCoord coord;
            coord.SetLatRad(latitude);
            coord.SetLonRad(longitude);
            latitude = Number(coord.LatStringInt());
            longitude = -Number(coord.LonStringInt());
        }
        std::cout << kv::FormatC("%-12s %-2s ", d.GetText("CallSign").c_str(),
                                 d.GetText("BannerCode").c_str())
                  << d.GetText("City") << "  " << d.GetText("ProvinceCode") << "  "
                  << (am ? kv::FormatC("%g kHz", d.GetFloat("Frequency_kHz"))
                         : kv::FormatC("channel %d", d.GetInt("Channel")))
                  << kv::FormatC("  %.0f %.0f", latitude, longitude) << "\n";
    }
}

void PrintPoints(const kv::TPattern& pattern) {
    for (int i = 0; i < pattern.Size(); ++i)
        std::cout << kv::FormatC("%g %g\n", pattern.GetPoint(i)->GetAngle(),
                                 pattern.GetPoint(i)->GetValue());
}

// A contour names its station by call sign and banner only: its position is that of the FM, TV or
// AM station of that name, looked for in that order.
bool StationPosition(kv::TStationSource& db, kv::TContourInfo& info) {
    kv::TFm fm;
    kv::TTv tv;
    kv::TAm am;
    if (db.FmStationFind(info.CallSign, info.Banner, fm, false))
        info.Station = fm.GetCoord();
    else if (db.TvStationFind(info.CallSign, info.Banner, tv, false))
        info.Station = tv.GetCoord();
    else if (db.AmStationFind(info.CallSign, info.Banner, am))
        info.Station = am.GetCoord();
    else
        return false;
    info.HasPosition = true;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // The user's locale, as the desktop programs run: every number below is written through
    // locale-independent helpers, which the French runs of the tests hold to.
    std::setlocale(LC_ALL, "");
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string folder, central, formatName = "text";
    kv::TLanguage language = kv::lgEnglish;
    while (!args.empty() && args.front().starts_with("-")) {
        if (args.front() == "--help" || args.front() == "-h") {
            std::cout << kUsage;
            return 0;
        } else if (args.front() == "--folder" && args.size() > 1) {
            folder = args[1];
            args.erase(args.begin(), args.begin() + 2);
        } else if (args.front() == "--central" && args.size() > 1) {
            central = args[1];
            args.erase(args.begin(), args.begin() + 2);
        } else if (args.front() == "--format" && args.size() > 1) {
            formatName = args[1];
            args.erase(args.begin(), args.begin() + 2);
        } else if (args.front() == "--fr") {
            language = kv::lgFrench;
            args.erase(args.begin());
        } else {
            return Usage();
        }
    }
    if (args.empty() || (!folder.empty() && !central.empty()))
        return Usage();
    const std::string command = args[0];
    kv::TTxType kind = kv::ttFm;
    const bool withKind = command == "find" || command == "city" || command == "callsign" ||
                          command == "channel" || command == "circle";
    if (withKind && (args.size() < 3 || !KindOf(args[1], kind)))
        return Usage();
    kv::TExportFormat format = kv::TExportFormat::Text;
    if (!kv::ParseExportFormat(formatName, format) || !FormatFits(command, format))
        return FormatUsage(command, formatName);
    const bool text = format == kv::TExportFormat::Text;
    try {
        std::unique_ptr<kv::TStationSource> source;
        if (!central.empty()) {
            kv::TCentralSettings settings;
            settings.Database = central;
            source = std::make_unique<kv::TDM_KORVA>(settings);
        } else {
            auto extract = std::make_unique<kv::TDM_ZELB>();
            if (!folder.empty())
                extract->ConnectTo(folder);
            source = std::move(extract);
        }
        kv::TStationSource& db = *source;
        db.SetLanguage(language);
        if (command == "find") {
            const std::string banner = args.size() > 3 ? args[3] : "";
            std::ostringstream out;
            out.imbue(std::locale::classic());
            bool found = false;
            if (kind == kv::ttFm) {
                kv::TFm fm;
                if ((found = db.FmStationFind(args[2], banner, fm, true)))
                    fm.SaveToStream(out);
            } else if (kind == kv::ttTv) {
                kv::TTv tv;
                if ((found = db.TvStationFind(args[2], banner, tv, true)))
                    tv.SaveToStream(out);
            } else {
                kv::TAm am;
                if ((found = db.AmStationFind(args[2], banner, am)))
                    am.SaveToStream(out);
            }
            if (!found) {
                std::cerr << "zelbtool: no station " << args[2] << " " << banner << "\n";
                return 1;
            }
            if (text)
                std::cout << out.str();
            else  // the row the reader converted is the table's current one
                kv::ExportStations(db, kind, format, std::cout, true);
            return 0;
        }
        using Q = kv::TStationQuery;
        if (command == "city") {
            db.ListStations(kind, Q::Of(Q::City, args[2]));
        } else if (command == "callsign") {
            db.ListStations(kind, Q::Of(Q::CallSign, args[2]));
        } else if (command == "channel") {
            db.ListStations(kind, Q::Of(Q::Channel, {}, static_cast<int>(Number(args[2]))));
        } else if (command == "circle") {
            if (args.size() != 5)
                return Usage();
            kv::TGeoCoord centre;
            centre.SetLatDeg(Number(args[2]));
            centre.SetLonDeg(Number(args[3]));
            db.ListStations(kind, Q::Of(Q::Circle, {}, 0, Number(args[4]), centre));
        } else if (command == "contour") {
            if (args.size() != 4)
                return Usage();
            kv::TPattern pattern;
            if (!db.ReadContour(args[1], args[2], args[3], pattern)) {
                std::cerr << "zelbtool: no contour " << args[3] << " for " << args[1] << "\n";
                return 1;
            }
            if (text) {
                PrintPoints(pattern);
                return 0;
            }
            kv::TContourInfo info{args[1], args[2], args[3], false, {}};
            if (format == kv::TExportFormat::GeoJson && !StationPosition(db, info)) {
                std::cerr << "zelbtool: no station " << args[1] << " " << args[2]
                          << " to place its contour\n";
                return 1;
            }
            kv::ExportContour(pattern, info, format, std::cout);
            return 0;
        } else if (command == "pattern") {
            if (args.size() != 2)
                return Usage();
            kv::TAntennaPattern pattern;
            if (!db.AntPattern(static_cast<int>(Number(args[1])), pattern)) {
                std::cerr << "zelbtool: no antenna pattern " << args[1] << "\n";
                return 1;
            }
            if (text)
                PrintPoints(pattern);
            else
                kv::ExportPattern(pattern, pattern.GetKey(), format, std::cout);
            return 0;
        } else {
            return Usage();
        }
        if (text)
            PrintList(db.StationTable(kind), !central.empty());
        else
            kv::ExportStations(db, kind, format, std::cout);
        return 0;
    } catch (const kv::Exception& e) {
        std::cerr << "zelbtool: " << e.Message << "\n";
        return 1;
    } catch (const std::exception& e) {
        std::cerr << "zelbtool: " << e.what() << "\n";
        return 1;
    }
}
