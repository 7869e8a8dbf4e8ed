/*
 * Fills the central tables from a generated sample extract rather than an installed one. Write
 * creates the schema from the dialect, then, in one transaction, lets TSampleExtract (seeded with
 * seed_, sized by size_) pass each record to TCentralSink with its table file name and fields. The
 * sink maps fields by position into rows of the central tables. Each table is fed through its own
 * TInserter, which batches parameters into multi-row INSERTs. Finish must run after the last
 * record: it writes the cities gathered from station records and flushes every batch before the
 * commit.
 */
#include "tools/Tsamplecentral.h"

#include <cmath>
#include <map>

#include "common/Cp1252.h"
#include "common/Exceptions.h"
#include "common/Getnextrecord.h"
#include "common/Numbers.h"

namespace kv {

namespace {

// Rows of one table sent as multi-row INSERTs, a few hundred at a time.
class TInserter {
  public:
    // row_ is the placeholder tuple of one row, e.g. "(?, ?, ?)" for three columns; given
    // placeholders replace the plain ? column by column, as the pattern date's cast does.
    TInserter(TSqlConnection& connection, std::string table, std::vector<std::string> columns,
              std::vector<std::string> placeholders = {})
        : connection_(connection), table_(std::move(table)), columns_(std::move(columns)) {
        if (placeholders.empty())
            placeholders.assign(columns_.size(), "?");
        row_.push_back('(');
        for (size_t i = 0; i < placeholders.size(); ++i) {
            if (i > 0)
                row_ += ", ";
            row_ += placeholders[i];
        }
        row_ += ")";
    }
    // Values go into one flat parameter list in row order, so the count check keeps each row
    // aligned with the columns; the 400th row sends the batch.
    void Add(std::vector<TSqlParam> values) {
        if (values.size() != columns_.size())
            throw Exception("Wrong number of values for " + table_);
        for (TSqlParam& v : values) pending_.push_back(std::move(v));
        if (++rows_ == kRowsPerStatement)
            Flush();
    }
    // Returning on an empty batch lets Finish flush every table whether or not it received rows.
    void Flush() {
        if (rows_ == 0)
            return;
        // The tuple is repeated once per pending row, e.g. two rows of columns a, b give INSERT
        // INTO t (a, b) VALUES (?, ?), (?, ?) with four parameters.
        std::string sql = "INSERT INTO " + table_ + " (";
        for (size_t i = 0; i < columns_.size(); ++i) {
            if (i > 0)
                sql += ", ";
            sql += columns_[i];
        }
        sql += ") VALUES ";
        for (size_t r = 0; r < rows_; ++r) {
            if (r > 0)
                sql += ", ";
            sql += row_;
        }
        connection_.Execute(sql, pending_);
        pending_.clear();
        rows_ = 0;
    }

  private:
    static constexpr size_t kRowsPerStatement = 400;
    TSqlConnection& connection_;
    std::string table_;
    std::vector<std::string> columns_;
    std::string row_;
    std::vector<TSqlParam> pending_;
    size_t rows_ = 0;
};

// Text keeps leading spaces but loses trailing padding, and is converted from Windows-1252 to
// UTF-8.
TSqlParam Text(const std::string& cp1252) {
    return TSqlParam::Str(Cp1252ToUtf8(TrimRight(cp1252)));
}

TSqlParam Number(const std::string& text) {
    return TSqlParam::Float(StrToFloat(Trim(text)));
}

// Integers are read as floating point and rounded, e.g. " 12.6" gives 13.
TSqlParam Integer(const std::string& text) {
    return TSqlParam::Int(std::llround(StrToFloat(Trim(text))));
}

// Degrees, minutes and whole seconds of a packed DDMMSS.s value, rounded to the second.
struct TSexag {
    long long Degrees, Minutes, Seconds;
    bool Negative;
};
// The value is taken in tenths of a second and rebuilt as a total of seconds. E.g. 451230.5 gives
// 4512305 tenths, then 45 degrees, 12 minutes and (305+5)/10 = 31 seconds. For 451259.6 the
// seconds round to 60, and going through the total carries them over, giving 45 13 00.
TSexag Split(const std::string& packed) {
    const double value = StrToFloat(Trim(packed));
    const long long tenths = std::llround(std::fabs(value) * 10.0);
    const long long total =
        tenths / 100000 * 3600 + tenths / 1000 % 100 * 60 + (tenths % 1000 + 5) / 10;
    return {total / 3600, total % 3600 / 60, total % 60, value < 0};
}

// Receives the extract's records table by table; v holds a record's fields in that table's column
// order, so every index below is a field position.
class TCentralSink : public TSampleRecordSink {
  public:
    // Table names come from the dialect's Object, so each server gets the names it expects.
    TCentralSink(TSqlConnection& c, const TCentralDialect& d, bool stationsOnly)
        : stationsOnly_(stationsOnly),
          station_(c, d.Object("station"),
                   {"call_sign", "banner_code", "province_code", "channel", "frequency",
                    "station_class_code", "lat_deg_1", "lat_min_1", "lat_sec_1", "lat_card_1",
                    "long_deg_1", "long_min_1", "long_sec_1", "long_card_1", "network_code",
                    "city_id", "station_type_code"}),
          fm_(c, d.Object("fm_station"),
              {"call_sign", "banner_code", "erp_hor_aver", "erp_hor_peak", "erp_vert_aver",
               "erp_vert_peak", "antenna_mode_code", "beam_tilt_angle", "ehaatt", "ground_lev_base",
               "overall_height", "rad_center_asl", "ss_to_usa_ind", "over_params_ind",
               "ss_domestic_ind"}),
          tv_(c, d.Object("tv_station"),
              {"call_sign", "banner_code", "aural_av", "aural_pk", "visual_av", "visual_pk",
               "antenna_mode_code", "beam_tilt_deg", "ehaatt", "ground_lev_base", "overall_height",
               "rad_center_asl", "alloc_zone", "offset_prec", "offset_prec_ind",
               "modulation_type"}),
          am_(c, d.Object("am_station"),
              {"call_sign", "banner_code", "status_code_day", "status_code_night"}),
          limitations_(c, d.Object("station_limitations"),
                       {"call_sign", "banner_code", "limitation_code"}),
          contours_(c, d.Object("contour"),
                    {"call_sign", "banner_code", "contour_type_code", "azimuth_deg", "distance"}),
          patternStations_(c, d.Object("pattern_station"),
                           {"call_sign", "banner_code", "pattern_key_id"}),
          // Dates are written as text; servers are told the type.
          patternDescs_(
              c, d.Object("pattern_description"),
              {"pattern_key_id", "horiz_vert_code", "pattern_type_code", "pattern_points",
               "pattern_date"},
              {"?", "?", "?", "?", d.Server() == TCentralServer::SQLite ? "?" : "CAST(? AS DATE)"}),
          patternNames_(c, d.Object("pattern_special_name"), {"pattern_key_id", "special_name"}),
          patternPoints_(c, d.Object("pattern_datapoint"),
                         {"pattern_key_id", "angle_deg", "gain_db"}),
          cities_(c, d.Object("ct_city"), {"city_id", "city_name", "country_code"}),
          banners_(c, d.Object("ct_station_banner"),
                   {"banner_code", "description", "language_ind", "station_type_code"}),
          classes_(c, d.Object("ct_station_class"),
                   {"station_class_code", "description", "language_ind", "station_type_code"}),
          networks_(c, d.Object("ct_station_network"),
                    {"network_code", "description", "language_ind", "station_type_code"}),
          countries_(c, d.Object("ct_country"), {"country_code", "description", "language_ind"}),
          provinces_(c, d.Object("ct_province"),
                     {"province_code", "description", "language_ind", "country_code"}) {}

    void Record(const std::string& table, const std::vector<std::string>& v) override {
        // FM limitation USA or MEX sets the matching indicator and also gets a station_limitations
        // row; ss_domestic_ind is always F.
        if (table == "FMSTATIO.DBF") {
            Station(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[11], v[12], v[20], "FM");
            const std::string limit = Trim(v[15]);
            fm_.Add({Text(v[0]), Text(v[1]), Number(v[7]), Number(v[8]), Number(v[9]),
                     Number(v[10]), Text(v[13]), Number(v[14]), Number(v[16]), Number(v[17]),
                     Number(v[18]), Number(v[19]), TSqlParam::Str(limit == "USA" ? "T" : "F"),
                     TSqlParam::Str(limit == "MEX" ? "T" : "F"), TSqlParam::Str("F")});
            Limitation(v[0], v[1], limit);
        } else if (table == "TVSTATIO.DBF") {
            // modulation_type is D for a field value of 1 and A for anything else, blank included.
            Station(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[11], v[12], v[20], "TV");
            tv_.Add({Text(v[0]), Text(v[1]), Number(v[7]), Number(v[8]), Number(v[9]),
                     Number(v[10]), Text(v[13]), Number(v[14]), Number(v[15]), Number(v[16]),
                     Number(v[17]), Number(v[18]), Integer(v[23]), Text(v[21]), Text(v[22]),
                     TSqlParam::Str(Trim(v[24]) == "1" ? "D" : "A")});
            Limitation(v[0], v[1], Trim(v[19]));
        } else if (table == "AMSTATIO.DBF") {
            // AM records hold province and city first, channel at 10, and the call sign and banner
            // at positions 2 and 3.
            Station(v[2], v[3], v[1], v[0], v[10], v[9], v[4], v[7], v[8], v[11], "AM");
            am_.Add({Text(v[2]), Text(v[3]), Text(v[5]), Text(v[6])});
        } else if (table == "CONTOURS.DBF") {
            // A contour names its station in one field: the first 12 characters are the call sign,
            // the rest the banner. Contours and pattern data points are skipped when only stations
            // are wanted.
            if (!stationsOnly_)
                contours_.Add({Text(v[0].substr(0, 12)), Text(v[0].substr(12)), Text(v[3]),
                               Number(v[1]), Number(v[2])});
        } else if (table == "APATSTAT.DBF") {
            patternStations_.Add({Text(v[0].substr(0, 12)), Text(v[0].substr(12)), Integer(v[1])});
        } else if (table == "APATDESC.DBF") {
            // THEORETICAL is shortened to THEO; an 8-character YYYYMMDD date such as 19990315
            // becomes 1999-03-15, and any other length, blank included, becomes NULL.
            const std::string type = Trim(v[2]) == "THEORETICAL" ? "THEO" : Trim(v[2]);
            const std::string date = Trim(v[4]);
            patternDescs_.Add({Integer(v[0]), Text(v[1]), TSqlParam::Str(type), Integer(v[3]),
                               date.size() == 8
                                   ? TSqlParam::Str(date.substr(0, 4) + "-" + date.substr(4, 2) +
                                                    "-" + date.substr(6, 2))
                                   : TSqlParam::Null()});
        } else if (table == "APATDAT.DBF") {
            if (!stationsOnly_)
                patternPoints_.Add({Integer(v[0]), Number(v[1]), Number(v[2])});
        } else if (table == "APATKEY.DBF") {
            patternNames_.Add({Integer(v[0]), Text(v[1])});
        } else if (table == "PROVINCE.DBF") {
            // Each province gives an English and a French row, and its country is kept for the
            // cities written in Finish.
            countryOfProvince_[Trim(v[0])] = Trim(v[1]);
            provinces_.Add({Text(v[0]), Text(v[2]), TSqlParam::Str("E"), Text(v[1])});
            provinces_.Add({Text(v[0]), Text(v[3]), TSqlParam::Str("F"), Text(v[1])});
        } else if (table == "LOOKUP.DBF") {
            // The family's first two characters become the station type code; its name picks the
            // table: BANNER first, then CLASS, anything else networks.
            const std::string family = Trim(v[0]);
            const std::string kind = family.substr(0, 2);
            TInserter& codes = family.find("BANNER") != std::string::npos  ? banners_
                               : family.find("CLASS") != std::string::npos ? classes_
                                                                           : networks_;
            codes.Add({Text(v[1]), Text(v[2]), TSqlParam::Str("E"), TSqlParam::Str(kind)});
            codes.Add({Text(v[1]), Text(v[3]), TSqlParam::Str("F"), TSqlParam::Str(kind)});
        } else if (table == "CTRYDESC.DBF") {
            // Two records per country: English, then French.
            const std::string code = Trim(v[0]);
            // A code equal to the previous record's marks the French record; clearing lastCountry_
            // makes a third record with that code count as English again.
            const bool french = lastCountry_ == code;
            countries_.Add({Text(v[0]), Text(v[1]), TSqlParam::Str(french ? "F" : "E")});
            lastCountry_ = french ? std::string() : code;
        }
    }

    // Runs after all records so provinces read after the stations still give their cities a
    // country; a province never seen gives CA.
    void Finish() {
        for (const auto& [key, id] : cityIds_) {
            const auto country = countryOfProvince_.find(key.second);
            cities_.Add(
                {TSqlParam::Int(id), Text(key.first),
                 TSqlParam::Str(country == countryOfProvince_.end() ? "CA" : country->second)});
        }
        for (TInserter* t : {&station_, &fm_, &tv_, &am_, &limitations_, &contours_,
                             &patternStations_, &patternDescs_, &patternNames_, &patternPoints_,
                             &cities_, &banners_, &classes_, &networks_, &countries_, &provinces_})
            t->Flush();
    }

  private:
    void Station(const std::string& call, const std::string& banner, const std::string& city,
                 const std::string& province, const std::string& channel,
                 const std::string& frequency, const std::string& cls, const std::string& lat,
                 const std::string& lon, const std::string& network, const char* kind) {
        // Cities are keyed by name and province, with ids from first appearance: the first new
        // pair gets 1, the next 2, as the id is the map's size before insertion plus one.
        const auto key = std::make_pair(TrimRight(city), Trim(province));
        auto it = cityIds_.find(key);
        if (it == cityIds_.end())
            it = cityIds_.emplace(key, static_cast<long long>(cityIds_.size()) + 1).first;
        // A negative latitude is written as S and a negative longitude as E.
        const TSexag la = Split(lat), lo = Split(lon);
        // The extract counts longitudes west positive.
        station_.Add({Text(call), Text(banner), Text(province), Integer(channel), Number(frequency),
                      Text(cls), TSqlParam::Int(la.Degrees), TSqlParam::Int(la.Minutes),
                      TSqlParam::Int(la.Seconds), TSqlParam::Str(la.Negative ? "S" : "N"),
                      TSqlParam::Int(lo.Degrees), TSqlParam::Int(lo.Minutes),
                      TSqlParam::Int(lo.Seconds), TSqlParam::Str(lo.Negative ? "E" : "W"),
                      Text(network), TSqlParam::Int(it->second), TSqlParam::Str(kind)});
    }

    // Only USA (code 1) and MEX (code 2) get a row; other codes, blank included, are dropped
    // without a warning.
    void Limitation(const std::string& call, const std::string& banner, const std::string& limit) {
        if (limit == "USA" || limit == "MEX")
            limitations_.Add({Text(call), Text(banner), TSqlParam::Int(limit == "USA" ? 1 : 2)});
    }

    bool stationsOnly_;
    TInserter station_, fm_, tv_, am_, limitations_, contours_, patternStations_, patternDescs_,
        patternNames_, patternPoints_, cities_, banners_, classes_, networks_, countries_,
        provinces_;
    // City ids keyed by the city name trimmed right and the province trimmed.
    std::map<std::pair<std::string, std::string>, long long> cityIds_;
    std::map<std::string, std::string> countryOfProvince_;
    // The code of the last English country record, or empty after its French record.
    std::string lastCountry_;
};

}  // namespace

// The schema statements run before Begin, so only the rows are inside the transaction; any failure
// is rethrown with the connection's description added.
void TSampleCentral::Write(TSqlConnection& connection, const TCentralDialect& dialect) const {
    try {
        for (const std::string& sql : dialect.SchemaSql()) connection.Execute(sql);
        connection.Begin();
        try {
            TCentralSink sink(connection, dialect, stationsOnly_);
            // Generate calls Record once per sample record, and Finish must follow before Commit,
            // or the last partial batches and all cities are never sent.
            TSampleExtract(seed_, size_).Generate(sink);
            sink.Finish();
            connection.Commit();
        } catch (...) {
            connection.Rollback();
            throw;
        }
    } catch (...) {
        RethrowWithContext("Cannot write the sample central database " + connection.Describe());
    }
}

}  // namespace kv
