/*
 * Reads the eleven dBASE tables of a broadcasting extract folder and writes their contents,
 * converted, into the relational central tables through a SQL connection. TRecords walks one table
 * record by record. TWriter reads the tables in a fixed order and turns each record into rows that
 * TInserter objects send as batched multi-row INSERTs, while it collects warnings and shared
 * lookups (province countries, city ids, keys already written) across tables. Fill creates the
 * schema and runs the writer inside one transaction, committing or rolling back as a whole.
 * WriteSqliteFile builds a SQLite file under a temporary name beside the target, moves it into
 * place, and publishes that name in pendingTemporary for a signal handler.
 */
#include "tools/Textractcentral.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <set>

#include "common/Cp1252.h"
#include "common/Diskdirectoryutil.h"
#include "common/Exceptions.h"
#include "common/Getnextrecord.h"
#include "common/Numbers.h"
#include "data/Tsqlitecentral.h"
#include "xbase/Txbcontext.h"
#include "xbase/Txbfield.h"
#include "xbase/Txbtable.h"

namespace kv {

namespace {

// ---- reading the extract ---------------------------------------------------------------------

// One table of the extract, opened read-only without its index, walked in record order (over
// its live records only when deleted ones are left out).
class TRecords {
  public:
    // The folder must already end in a separator, because it is joined to the file name without
    // one; TWriter receives it through WithSeparator. The table is opened read-only, without
    // auto-opening its index and without showing errors; a failed open throws the context's
    // message. Each requested field is bound by name, in the order given, so the index passed to
    // Raw, Text, Float or Integer is the position in that list.
    TRecords(const std::string& folder, const std::string& file,
             const std::vector<std::string>& fields, bool leaveOutDeleted)
        : file_(file), leaveOutDeleted_(leaveOutDeleted) {
        context_.ReadOnly = true;
        context_.AutoOpen = false;
        context_.ErrorDisplay = false;
        table_ = context_.Open(folder + file);
        if (table_ == nullptr || context_.ErrorCode() != 0)
            throw Exception(context_.ErrorMessage());
        for (const std::string& name : fields) fields_.emplace_back(*table_, name);
    }

    // The next live record; false at the end.
    bool Next() {
        // The first call moves to the top and later calls skip forward. A deleted record is
        // counted whether or not it is returned; when deleted records are left out, the loop goes
        // on past them, so a table made only of deleted records ends with false and a count equal
        // to its size.
        for (;;) {
            const bool more = started_ ? table_->Skip() : table_->Top();
            started_ = true;
            if (!more)
                return false;
            if (!table_->Deleted())
                return true;
            ++deleted_;
            if (!leaveOutDeleted_)
                return true;
        }
    }

    // As code page 1252 bytes, the field's full width.
    std::string Raw(size_t i) const { return fields_[i].Raw(); }
    // UTF-8 without trailing blanks.
    std::string Text(size_t i) const { return Cp1252ToUtf8(TrimRight(Raw(i))); }
    // Per the mapping text, the number at the start of the field is taken, and a blank field gives
    // 0.
    double Float(size_t i) const { return LeadingFloat(Raw(i)); }
    long long Integer(size_t i) const { return LeadingInteger(Raw(i)); }
    // Used as the prefix of each warning, naming the table and the current record number.
    std::string Where() const { return file_ + " record " + std::to_string(table_->RecNo()); }
    // Counts every deleted record passed, whether it was returned or skipped.
    uint64_t Deleted() const { return deleted_; }

  private:
    std::string file_;
    bool leaveOutDeleted_;
    TXbContext context_;
    TXbTable* table_ = nullptr;
    std::vector<TXbField> fields_;
    bool started_ = false;
    uint64_t deleted_ = 0;
};

// ---- writing the central tables --------------------------------------------------------------

// Rows of one table sent as multi-row INSERTs, a few hundred at a time.
class TInserter {
  public:
    // The dialect gives the object name used in the SQL, while the plain name keys the report.
    // Each placeholder binds exactly one value, even a wrapped one such as CAST(? AS DATE). row_
    // is one parenthesized tuple; three columns give "(?, ?, ?)".
    TInserter(TSqlConnection& connection, const TCentralDialect& dialect, std::string table,
              std::vector<std::string> columns, std::vector<std::string> placeholders = {})
        : connection_(connection),
          name_(std::move(table)),
          object_(dialect.Object(name_)),
          columns_(std::move(columns)) {
        if (placeholders.empty())
            placeholders.assign(columns_.size(), "?");
        row_ = "(";
        for (size_t i = 0; i < placeholders.size(); ++i) row_ += (i ? ", " : "") + placeholders[i];
        row_ += ")";
    }
    // A row must have one value per column, or it throws before anything is queued. written_ keeps
    // the table's running total for the report, and rows_ counts only the rows not yet sent;
    // reaching the batch size sends them at once.
    void Add(std::vector<TSqlParam> values) {
        if (values.size() != columns_.size())
            throw Exception("Wrong number of values for " + name_);
        for (TSqlParam& v : values) pending_.push_back(std::move(v));
        ++written_;
        if (++rows_ == kRowsPerStatement)
            Flush();
    }
    // Repeats the row tuple once per pending row and binds pending_ in the order the rows were
    // added. For example, 2 rows of 3 columns give "VALUES (?, ?, ?), (?, ?, ?)" with 6
    // parameters. With nothing pending it sends nothing, so Run can flush every table at the end.
    void Flush() {
        if (rows_ == 0)
            return;
        std::string sql = "INSERT INTO " + object_ + " (";
        for (size_t i = 0; i < columns_.size(); ++i) sql += (i ? ", " : "") + columns_[i];
        sql += ") VALUES ";
        for (size_t r = 0; r < rows_; ++r) sql += (r ? ", " : "") + row_;
        connection_.Execute(sql, pending_);
        pending_.clear();
        rows_ = 0;
    }
    const std::string& Name() const { return name_; }
    uint64_t Written() const { return written_; }

  private:
    // A statement binds this many rows times the number of columns; the 17 station columns, for
    // example, give 5100 parameters in a full batch.
    static constexpr size_t kRowsPerStatement = 300;
    TSqlConnection& connection_;
    std::string name_, object_;
    std::vector<std::string> columns_;
    std::string row_;
    std::vector<TSqlParam> pending_;
    size_t rows_ = 0;
    uint64_t written_ = 0;
};

TSqlParam Str(const std::string& utf8) {
    return TSqlParam::Str(utf8);
}

// Degrees, minutes and whole seconds of a packed DDMMSS.s (DDDMMSS.s) value, rounded to the
// nearest second (the central columns hold whole seconds).
struct TSexagesimal {
    long long Degrees = 0, Minutes = 0, Seconds = 0;
    bool Negative = false;
};

// The split is done on the magnitude, with the sign kept apart. For 452130.7 the parts are 45, 21
// and 30.7, which is 163290.7 seconds in total and rounds to 163291, so 45 21 31. Rounding happens
// before the split so that a carry moves up: 455959.6 is 165599.6 seconds, which rounds to 165600
// and gives 46 0 0.
TSexagesimal SplitPacked(double packed) {
    const double a = std::fabs(packed);
    const double degrees = std::floor(a / 10000.0);
    const double minutes = std::floor((a - degrees * 10000.0) / 100.0);
    const double seconds = a - degrees * 10000.0 - minutes * 100.0;
    const long long total = std::llround(degrees * 3600.0 + minutes * 60.0 + seconds);
    TSexagesimal s;
    s.Degrees = total / 3600;
    s.Minutes = total % 3600 / 60;
    s.Seconds = total % 60;
    s.Negative = packed < 0;
    return s;
}

// A CCYYMMDD text as an ISO date; empty when blank or of year 0 (no date); throws for a date
// that does not exist.
std::string IsoDate(const std::string& text) {
    // The value is trimmed first. It returns no date when the leading integer of its first four
    // characters is 0, which covers blank fields and year 0. Any other text must be exactly eight
    // digits: "20000229" gives "2000-02-29", while "19990229" (not a leap year), "19991301" and
    // "1999" all throw.
    const std::string t = Trim(text);
    if (t.empty() || LeadingInteger(t.substr(0, std::min<size_t>(4, t.size()))) == 0)
        return {};
    bool digits = t.size() == 8;
    for (char c : t) digits = digits && c >= '0' && c <= '9';
    const int year = std::stoi(t.substr(0, 4));
    const int month = digits ? std::stoi(t.substr(4, 2)) : 0;
    const int day = digits ? std::stoi(t.substr(6, 2)) : 0;
    // The February entry allows 29, and the leap-year test below then rejects the 29th in other
    // years.
    static const int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    if (!digits || month < 1 || month > 12 || day < 1 || day > kDays[month - 1] ||
        (month == 2 && day == 29 && !leap))
        throw Exception("'" + t + "' is not a valid date");
    return t.substr(0, 4) + "-" + t.substr(4, 2) + "-" + t.substr(6, 2);
}

// The nine LOOKUP families copied to the code tables. The first two letters give the station type,
// and the words BANNER, CLASS or NETWORK in the name pick the table.
const char* const kFamilies[] = {"FMBANNER", "TVBANNER",  "AMBANNER",  "FMCLASS",  "TVCLASS",
                                 "AMCLASS",  "FMNETWORK", "TVNETWORK", "AMNETWORK"};

// Turns the whole extract into central rows. It keeps one inserter per central table, plus the
// state that links tables together. Run is meant to be called once per writer.
class TWriter {
  public:
    // Each column list must match, in order, the values built by the matching Add calls below.
    // Only the pattern date uses a custom placeholder: servers other than SQLite receive it
    // wrapped in a cast to DATE.
    TWriter(const std::string& folder, bool leaveOutDeleted, TSqlConnection& c,
            const TCentralDialect& d)
        : folder_(folder),
          leaveOutDeleted_(leaveOutDeleted),
          station_(c, d, "station",
                   {"call_sign", "banner_code", "province_code", "channel", "frequency",
                    "station_class_code", "lat_deg_1", "lat_min_1", "lat_sec_1", "lat_card_1",
                    "long_deg_1", "long_min_1", "long_sec_1", "long_card_1", "network_code",
                    "city_id", "station_type_code"}),
          fm_(c, d, "fm_station",
              {"call_sign", "banner_code", "erp_hor_aver", "erp_hor_peak", "erp_vert_aver",
               "erp_vert_peak", "antenna_mode_code", "beam_tilt_angle", "ehaatt", "ground_lev_base",
               "overall_height", "rad_center_asl", "ss_to_usa_ind", "over_params_ind",
               "ss_domestic_ind"}),
          tv_(c, d, "tv_station",
              {"call_sign", "banner_code", "aural_av", "aural_pk", "visual_av", "visual_pk",
               "antenna_mode_code", "beam_tilt_deg", "ehaatt", "ground_lev_base", "overall_height",
               "rad_center_asl", "alloc_zone", "offset_prec", "offset_prec_ind",
               "modulation_type"}),
          am_(c, d, "am_station",
              {"call_sign", "banner_code", "status_code_day", "status_code_night"}),
          limitations_(c, d, "station_limitations",
                       {"call_sign", "banner_code", "limitation_code"}),
          contours_(c, d, "contour",
                    {"call_sign", "banner_code", "contour_type_code", "azimuth_deg", "distance"}),
          patternStations_(c, d, "pattern_station", {"call_sign", "banner_code", "pattern_key_id"}),
          // Dates travel as ISO text; a server is told the type.
          patternDescs_(
              c, d, "pattern_description",
              {"pattern_key_id", "horiz_vert_code", "pattern_type_code", "pattern_points",
               "pattern_date"},
              {"?", "?", "?", "?", d.Server() == TCentralServer::SQLite ? "?" : "CAST(? AS DATE)"}),
          patternNames_(c, d, "pattern_special_name", {"pattern_key_id", "special_name"}),
          patternPoints_(c, d, "pattern_datapoint", {"pattern_key_id", "angle_deg", "gain_db"}),
          cities_(c, d, "ct_city", {"city_id", "city_name", "country_code"}),
          banners_(c, d, "ct_station_banner",
                   {"banner_code", "description", "language_ind", "station_type_code"}),
          classes_(c, d, "ct_station_class",
                   {"station_class_code", "description", "language_ind", "station_type_code"}),
          networks_(c, d, "ct_station_network",
                    {"network_code", "description", "language_ind", "station_type_code"}),
          countries_(c, d, "ct_country", {"country_code", "description", "language_ind"}),
          provinces_(c, d, "ct_province",
                     {"province_code", "description", "language_ind", "country_code"}) {}

    // Provinces come first, so that every province's country is known when the cities are written
    // at the end. The station reads fill cityIds_ and the set of station keys; the pattern and
    // code tables depend on nothing read earlier.
    void Run(TExtractCentralReport& report) {
        Provinces();
        Stations("FM");
        Stations("TV");
        Stations("AM");
        Contours();
        PatternStations();
        PatternDescriptions();
        PatternNames();
        PatternPoints();
        Lookup();
        Countries();
        // Cities come out in the map's key order (city text, then province), not in id order. The
        // country is looked up by the upper-cased province, the same key that Provinces and CityId
        // store; a province missing from PROVINCE.DBF gives a null country.
        for (const auto& [key, id] : cityIds_) {
            const auto country = countryOfProvince_.find(key.second);
            cities_.Add(
                {TSqlParam::Int(id), Str(key.first),
                 country == countryOfProvince_.end() ? TSqlParam::Null() : Str(country->second)});
        }
        // The final partial batch of every table is sent before the totals are reported, so each
        // row count includes it.
        for (TInserter* t : All()) {
            t->Flush();
            report.Rows[t->Name()] = t->Written();
        }
        report.Warnings = std::move(warnings_);
        report.DeletedRecords = deleted_;
    }

  private:
    // All sixteen inserters, so that Run flushes and reports each of them.
    std::vector<TInserter*> All() {
        return {&station_,
                &fm_,
                &tv_,
                &am_,
                &limitations_,
                &contours_,
                &patternStations_,
                &patternDescs_,
                &patternNames_,
                &patternPoints_,
                &cities_,
                &banners_,
                &classes_,
                &networks_,
                &countries_,
                &provinces_};
    }

    void Warn(const TRecords& r, const std::string& why) {
        warnings_.push_back(r.Where() + ": " + why);
    }

    // Each table is read under its own name, so a failure says where.
    template <typename Body>
    void Read(const std::string& file, const std::vector<std::string>& fields, Body body) {
        // Any exception, from the table or from the body (a failed INSERT, an invalid value), is
        // rethrown with the table's path as context. deleted_ is updated only after a complete
        // read.
        try {
            TRecords r(folder_, file, fields, leaveOutDeleted_);
            while (r.Next()) body(r);
            deleted_ += r.Deleted();
        } catch (...) {
            RethrowWithContext("Cannot read " + folder_ + file);
        }
    }

    // Two rows per province record, English and French. The country map keeps the first country
    // seen for each upper-cased province code.
    void Provinces() {
        Read("PROVINCE.DBF", {"PROVINCE", "COUNTRY", "ENGDESC", "FRNDESC"}, [&](TRecords& r) {
            const std::string province = Trim(r.Text(0)), country = Trim(r.Text(1));
            // The extract reader takes the first line of a province, in any letter case.
            countryOfProvince_.emplace(UpperCase(province), country);
            provinces_.Add({Str(province), Str(r.Text(2)), Str("E"), Str(country)});
            provinces_.Add({Str(province), Str(r.Text(3)), Str("F"), Str(country)});
        });
    }

    // A new pair gets the next id, counted from 1 in order of first appearance; the third distinct
    // pair gets 3. The city text is compared exactly, while the province is trimmed and
    // upper-cased, so "Ottawa"/"on" and "Ottawa"/"ON" share an id but "OTTAWA"/"ON" does not.
    long long CityId(const std::string& city, const std::string& province) {
        const auto key = std::make_pair(city, UpperCase(Trim(province)));
        auto it = cityIds_.find(key);
        if (it == cityIds_.end())
            it = cityIds_.emplace(key, static_cast<long long>(cityIds_.size()) + 1).first;
        return it->second;
    }

    // False (with a warning) when an earlier station of any kind has the call sign and banner.
    bool NewStation(const TRecords& r, const std::string& call, const std::string& banner) {
        // stations_ spans FM, TV and AM, so a TV record with the call sign and banner of an FM
        // station already read is dropped too.
        if (stations_.emplace(call, banner).second)
            return true;
        Warn(r, "station " + call + " " + banner +
                    " already read from an earlier record, this one left out");
        return false;
    }

    // A negative latitude gives S. Because longitudes are west-positive, a negative longitude
    // gives E. The city id is assigned here, so cities appear in the order the station tables are
    // read.
    void AddStation(const char* kind, const std::string& call, const std::string& banner,
                    const std::string& city, const std::string& province, long long channel,
                    double frequency, const std::string& cls, double lat, double lon,
                    const std::string& network) {
        const TSexagesimal la = SplitPacked(lat), lo = SplitPacked(lon);
        // The extract counts longitudes west positive.
        station_.Add({Str(call), Str(banner), Str(province), TSqlParam::Int(channel),
                      TSqlParam::Float(frequency), Str(cls), TSqlParam::Int(la.Degrees),
                      TSqlParam::Int(la.Minutes), TSqlParam::Int(la.Seconds),
                      Str(la.Negative ? "S" : "N"), TSqlParam::Int(lo.Degrees),
                      TSqlParam::Int(lo.Minutes), TSqlParam::Int(lo.Seconds),
                      Str(lo.Negative ? "E" : "W"), Str(network),
                      TSqlParam::Int(CityId(city, province)), Str(kind)});
    }

    // An unknown code only warns. The value returned carries no code and no indicators, so the FM
    // row still gets F, F and no limitation row is written.
    TCentralLimitation Limitation(const TRecords& r, const std::string& code) {
        const TCentralLimitation l = TExtractCentral::LimitationOf(code);
        if (!l.Known)
            Warn(r, "limitation code \"" + Trim(code) + "\" has no central form, left out");
        return l;
    }

    // A blank code, or one that was not recognised, writes no station_limitations row.
    void AddLimitation(const std::string& call, const std::string& banner,
                       const TCentralLimitation& l) {
        if (l.Code)
            limitations_.Add({Str(call), Str(banner), TSqlParam::Int(*l.Code)});
    }

    // Field indexes refer to the position in each read's own list. In FM, 15 is SS_CODE and 20 is
    // NETWORK; in TV, 19 is LIMITE and 24 is ERPATA. The AM list starts with the province and the
    // city, in that order.
    void Stations(const std::string& kind) {
        if (kind == "FM") {
            Read("FMSTATIO.DBF",
                 {"CALL_SIGN", "BANNER",     "CITY",      "PROVINCE", "CHANNEL", "FREQUENCY",
                  "CLASS",     "ERPHAV",     "ERPHPK",    "ERPVAV",   "ERPVPK",  "LATITUDE",
                  "LONGITUDE", "ANT_MODE",   "BEAM_TILT", "SS_CODE",  "EHAATT",  "GROUND_LEV",
                  "OVERALL_H", "RAD_CENTER", "NETWORK"},
                 [&](TRecords& r) {
                     const std::string call = r.Text(0), banner = r.Text(1);
                     if (!NewStation(r, call, banner))
                         return;
                     AddStation("FM", call, banner, r.Text(2), r.Text(3), r.Integer(4), r.Float(5),
                                r.Text(6), r.Float(11), r.Float(12), r.Text(20));
                     // The limitation is worked out before the FM row is added, because its
                     // indicators are columns of that row.
                     const TCentralLimitation l = Limitation(r, r.Text(15));
                     fm_.Add({Str(call), Str(banner), TSqlParam::Float(r.Float(7)),
                              TSqlParam::Float(r.Float(8)), TSqlParam::Float(r.Float(9)),
                              TSqlParam::Float(r.Float(10)), Str(r.Text(13)),
                              TSqlParam::Float(r.Float(14)), TSqlParam::Float(r.Float(16)),
                              TSqlParam::Float(r.Float(17)), TSqlParam::Float(r.Float(18)),
                              TSqlParam::Float(r.Float(19)), Str(l.ToUsa ? "T" : "F"),
                              Str(l.OverParams ? "T" : "F"), Str("F")});
                     AddLimitation(call, banner, l);
                 });
        } else if (kind == "TV") {
            Read("TVSTATIO.DBF", {"CALL_SIGN", "BANNER",     "CITY",      "PROVINCE",   "CHANNEL",
                                  "FREQUENCY", "CLASS",      "ERPAAV",    "ERPAPK",     "ERPVAV",
                                  "ERPVPK",    "LATITUDE",   "LONGITUDE", "ANT_MODE",   "BEAM_TILT",
                                  "EHAATT",    "GROUND_LEV", "OVERALL_H", "RAD_CENTER", "LIMITE",
                                  "NETWORK",   "OFFSET",     "OFF_PREC",  "ALLOC_ZONE", "ERPATA"},
                 [&](TRecords& r) {
                     const std::string call = r.Text(0), banner = r.Text(1);
                     if (!NewStation(r, call, banner))
                         return;
                     // ERPATA 0 becomes modulation A; any other value, including a blank read as
                     // 0... is A as well, and every nonzero value becomes D.
                     AddStation("TV", call, banner, r.Text(2), r.Text(3), r.Integer(4), r.Float(5),
                                r.Text(6), r.Float(11), r.Float(12), r.Text(20));
                     const TCentralLimitation l = Limitation(r, r.Text(19));
                     tv_.Add({Str(call), Str(banner), TSqlParam::Float(r.Float(7)),
                              TSqlParam::Float(r.Float(8)), TSqlParam::Float(r.Float(9)),
                              TSqlParam::Float(r.Float(10)), Str(r.Text(13)),
                              TSqlParam::Float(r.Float(14)), TSqlParam::Float(r.Float(15)),
                              TSqlParam::Float(r.Float(16)), TSqlParam::Float(r.Float(17)),
                              TSqlParam::Float(r.Float(18)), TSqlParam::Int(r.Integer(23)),
                              Str(r.Text(21)), Str(r.Text(22)),
                              Str(r.Integer(24) == 0 ? "A" : "D")});
                     // The central TV form has no indicators: only the code.
                     AddLimitation(call, banner, l);
                 });
        } else {
            Read("AMSTATIO.DBF",
                 {"PROVINCE", "CITY", "CALL_SIGN", "BANNER", "CLASS", "STATUS1", "STATUS2",
                  "LATITUDE", "LONGITUDE", "FREQUENCY", "CHANNEL", "NETWORK"},
                 [&](TRecords& r) {
                     const std::string call = r.Text(2), banner = r.Text(3);
                     if (!NewStation(r, call, banner))
                         return;
                     // AM fields are listed in another order, so the city is index 1 and the
                     // province index 0 here.
                     AddStation("AM", call, banner, r.Text(1), r.Text(0), r.Integer(10), r.Float(9),
                                r.Text(4), r.Float(7), r.Float(8), r.Text(11));
                     am_.Add({Str(call), Str(banner), Str(r.Text(5)), Str(r.Text(6))});
                 });
        }
    }

    // A 14-character station key: the call sign in 12 characters, then the banner.
    static std::pair<std::string, std::string> SplitKey(const std::string& raw) {
        // The split counts code page 1252 bytes, before any conversion or trimming. A 14-byte key
        // made of "ABCD", eight blanks and "XY" gives ("ABCD", "XY"); a key of 12 bytes or fewer
        // gives an empty banner.
        const std::string call = raw.substr(0, std::min<size_t>(12, raw.size()));
        const std::string banner = raw.size() > 12 ? raw.substr(12, 2) : std::string();
        return {Cp1252ToUtf8(TrimRight(call)), Cp1252ToUtf8(TrimRight(banner))};
    }

    void Contours() {
        Read("CONTOURS.DBF", {"CALLS_BANR", "AZIMUTH", "VALU_DIST", "NAME"}, [&](TRecords& r) {
            // Raw is used because trimming first would move the banner out of its fixed position.
            const auto [call, banner] = SplitKey(r.Raw(0));
            contours_.Add({Str(call), Str(banner), Str(r.Text(3)), TSqlParam::Float(r.Float(1)),
                           TSqlParam::Float(r.Float(2))});
        });
    }

    void PatternStations() {
        Read("APATSTAT.DBF", {"CALLS_BANR", "PATT_KEY"}, [&](TRecords& r) {
            const auto [call, banner] = SplitKey(r.Raw(0));
            patternStations_.Add({Str(call), Str(banner), TSqlParam::Int(r.Integer(1))});
        });
    }

    void PatternDescriptions() {
        Read("APATDESC.DBF", {"PATT_KEY", "HOR_VER", "PATT_TYPE", "NUMPOINTS", "PATT_DATE"},
             [&](TRecords& r) {
                 // Only the first description of a pattern key is kept. A date that cannot be read
                 // only warns: the row is still written, with a null date.
                 const long long key = r.Integer(0);
                 if (!descKeys_.insert(key).second) {
                     Warn(r, "pattern " + std::to_string(key) +
                                 " already described by an earlier record, this one left out");
                     return;
                 }
                 // The central readers know a theoretical pattern by the type THEO.
                 const std::string type = Trim(r.Text(2));
                 // An empty date, from a blank field, year 0 or an invalid value, is written as
                 // SQL NULL.
                 std::string date;
                 try {
                     date = IsoDate(r.Text(4));
                 } catch (const Exception& e) {
                     Warn(r, std::string(e.what()) + ", the pattern is given no date");
                 }
                 // The type is compared without regard to case, so "Theoretical" also becomes
                 // THEO; any other type keeps its trimmed text as written.
                 patternDescs_.Add({TSqlParam::Int(key), Str(r.Text(1)),
                                    Str(UpperCase(type) == "THEORETICAL" ? "THEO" : type),
                                    TSqlParam::Int(r.Integer(3)),
                                    date.empty() ? TSqlParam::Null() : Str(date)});
             });
    }

    void PatternNames() {
        Read("APATKEY.DBF", {"PATT_KEY", "S_NAME"}, [&](TRecords& r) {
            const long long key = r.Integer(0);
            // As with descriptions, the first name of each pattern key wins and later ones only
            // warn.
            if (!nameKeys_.insert(key).second) {
                Warn(r, "pattern " + std::to_string(key) +
                            " already named by an earlier record, this one left out");
                return;
            }
            patternNames_.Add({TSqlParam::Int(key), Str(r.Text(1))});
        });
    }

    void PatternPoints() {
        // Data points are not deduplicated: every record read becomes a row.
        Read("APATDAT.DBF", {"PATT_KEY", "ANGLE", "GAIN"}, [&](TRecords& r) {
            patternPoints_.Add({TSqlParam::Int(r.Integer(0)), TSqlParam::Float(r.Float(1)),
                                TSqlParam::Float(r.Float(2))});
        });
    }

    void Lookup() {
        Read("LOOKUP.DBF", {"FIELDNAME", "CODE", "ENGDESC", "FRNDESC"}, [&](TRecords& r) {
            // The family name is trimmed and upper-cased. The substring test then picks the table:
            // FMBANNER goes to banners, TVCLASS to classes, and AMNETWORK, matching neither, to
            // networks.
            const std::string family = UpperCase(Trim(r.Text(0)));
            bool known = false;
            for (const char* f : kFamilies) known = known || family == f;
            if (!known) {
                Warn(r, "code family \"" + family + "\" has no central table, left out");
                return;
            }
            TInserter& codes = family.find("BANNER") != std::string::npos  ? banners_
                               : family.find("CLASS") != std::string::npos ? classes_
                                                                           : networks_;
            // kind is the family's first two letters, for example "AM", and each record gives an
            // English row and a French row.
            const std::string kind = family.substr(0, 2), code = Trim(r.Text(1));
            codes.Add({Str(code), Str(r.Text(2)), Str("E"), Str(kind)});
            codes.Add({Str(code), Str(r.Text(3)), Str("F"), Str(kind)});
        });
    }

    // Of the records of one country, the first holds the English description, the second the
    // French one (the extract reader pairs them in the order of its country tag, which keeps
    // record order among equal codes).
    void Countries() {
        // seen[code] is the number of earlier records with the code: 0 gives E, 1 gives F, and 2
        // or more drops the record. A code seen exactly once then warns that it has no French
        // description; one seen three or more times has already warned for each extra record.
        std::map<std::string, int> seen;
        Read("CTRYDESC.DBF", {"COUNTRY_CO", "DESCRIPTIO"}, [&](TRecords& r) {
            const std::string code = Trim(r.Text(0));
            const int n = seen[code]++;
            if (n >= 2) {
                Warn(r, "country " + code + " already has its two descriptions, left out");
                return;
            }
            countries_.Add({Str(code), Str(r.Text(1)), Str(n == 0 ? "E" : "F")});
        });
        for (const auto& [code, n] : seen)
            if (n == 1)
                warnings_.push_back("CTRYDESC.DBF: country " + code + " has no French description");
    }

    // Ends with the separator; every table file name is appended to it directly.
    std::string folder_;
    bool leaveOutDeleted_;
    TInserter station_, fm_, tv_, am_, limitations_, contours_, patternStations_, patternDescs_,
        patternNames_, patternPoints_, cities_, banners_, classes_, networks_, countries_,
        provinces_;
    // Keyed by the upper-cased province code; the first record for a province wins.
    std::map<std::string, std::string> countryOfProvince_;
    // Keyed by (city text as read, trimmed upper-cased province); the value is the city's id.
    std::map<std::pair<std::string, std::string>, long long> cityIds_;
    // Call sign and banner of every station kept, of any kind.
    std::set<std::pair<std::string, std::string>> stations_;
    // Pattern keys already described and already named, each checked apart.
    std::set<long long> descKeys_, nameKeys_;
    std::vector<std::string> warnings_;
    // Total deleted records met over all tables, read or left out.
    uint64_t deleted_ = 0;
};

// "extract" becomes "extract/", "extract/" stays as it is, and an empty folder stays empty, so the
// table names are then taken relative to the working directory.
std::string WithSeparator(const std::string& folder) {
    return folder.empty() || folder.back() == '/' ? folder : folder + "/";
}

// The temporary file being written, for a signal handler.
char pendingTemporary[4096] = "";

}  // namespace

// The eleven tables that CheckFolder requires, in a fixed order.
const std::vector<std::string>& TExtractCentral::TableFiles() {
    static const std::vector<std::string> files{"FMSTATIO.DBF", "TVSTATIO.DBF", "AMSTATIO.DBF",
                                                "CONTOURS.DBF", "APATSTAT.DBF", "APATDESC.DBF",
                                                "APATDAT.DBF",  "APATKEY.DBF",  "PROVINCE.DBF",
                                                "LOOKUP.DBF",   "CTRYDESC.DBF"};
    return files;
}

// Trimmed and upper-cased before the tests, so " usa " counts as USA. A blank code returns the
// default value untouched. USA gives code 1 with ToUsa, and MEX gives code 2 with OverParams. One
// to nine digits give that number, so "07" is 7. Anything else, such as "CAN" or ten digits, only
// clears Known.
TCentralLimitation TExtractCentral::LimitationOf(const std::string& code) {
    const std::string c = UpperCase(Trim(code));
    TCentralLimitation l;
    if (c.empty())
        return l;
    if (c == "USA") {
        l.ToUsa = true;
        l.Code = 1;
    } else if (c == "MEX") {
        l.OverParams = true;
        l.Code = 2;
    } else if (c.size() <= 9 && c.find_first_not_of("0123456789") == std::string::npos) {
        l.Code = std::stoll(c);
    } else {
        l.Known = false;
    }
    return l;
}

// Throws on the first missing item, the folder or a table, before any SQL is run.
void TExtractCentral::CheckFolder() const {
    if (!DirectoryExistsNoMsg(folder_))
        throw Exception("The extract folder " + folder_ + " does not exist");
    for (const std::string& file : TableFiles())
        if (!FileExistsNoMsg(WithSeparator(folder_) + file))
            throw Exception("The extract folder " + folder_ + " has no table " + file);
}

// The schema statements run before the transaction begins. Every row is then written inside one
// transaction: any exception rolls it back and is rethrown, so the report is returned only after a
// commit.
TExtractCentralReport TExtractCentral::Fill(TSqlConnection& connection,
                                            const TCentralDialect& dialect) const {
    CheckFolder();
    TExtractCentralReport report;
    for (const std::string& sql : dialect.SchemaSql()) connection.Execute(sql);
    connection.Begin();
    try {
        TWriter(WithSeparator(folder_), leaveOutDeleted_, connection, dialect).Run(report);
        connection.Commit();
    } catch (...) {
        connection.Rollback();
        throw;
    }
    return report;
}

// Adds the connection's description and the extract folder to the context of any failure.
TExtractCentralReport TExtractCentral::Write(TSqlConnection& connection,
                                             const TCentralDialect& dialect) const {
    try {
        return Fill(connection, dialect);
    } catch (...) {
        RethrowWithContext("Cannot make the central database " + connection.Describe() +
                           " from the extract " + folder_);
    }
}

// The buffer is cleared once the temporary file is gone or renamed, so an empty string means there
// is nothing to remove.
const char* TExtractCentral::PendingTemporaryFile() {
    return pendingTemporary;
}

// An existing target is refused early, unless overwriting was asked for. lstat also sees a
// symbolic link, even a dangling one. The folder is checked before any file is created.
TExtractCentralReport TExtractCentral::WriteSqliteFile(const std::string& file,
                                                       bool overwrite) const {
    const std::string context =
        "Cannot make the central database " + file + " from the extract " + folder_;
    struct stat existing {};
    if (!overwrite && ::lstat(file.c_str(), &existing) == 0)
        throw Exception(context + "\nThe file " + file +
                        " exists already; it is replaced only when asked (--overwrite)");
    try {
        CheckFolder();
    } catch (...) {
        RethrowWithContext(context);
    }
    // Beside the target, so the rename stays within one file system.
    const size_t slash = file.rfind('/');
    // "out/central.db" gives the folder "out" and the temporary name "out/.central.db.XXXXXX";
    // "central.db" gives "." and ".central.db.XXXXXX".
    const std::string dir = slash == std::string::npos ? std::string(".") : file.substr(0, slash);
    std::string temporary =
        (slash == std::string::npos ? std::string() : file.substr(0, slash + 1)) + "." +
        file.substr(slash == std::string::npos ? 0 : slash + 1) + ".XXXXXX";
    // mkstemp fills in the XXXXXX and creates the file. The descriptor is closed at once, because
    // the SQLite connection opens the file by name.
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0)
        throw Exception(context + "\nCannot create a file in " + dir + ": " + std::strerror(errno));
    ::close(fd);
    // Published only when the name fits with its terminator; otherwise the buffer keeps its
    // earlier contents.
    if (temporary.size() < sizeof pendingTemporary)
        std::memcpy(pendingTemporary, temporary.c_str(), temporary.size() + 1);
    // The buffer is cleared before the unlink, so a handler never removes a name that is already
    // being removed.
    const auto removeTemporary = [&] {
        pendingTemporary[0] = '\0';
        ::unlink(temporary.c_str());
    };
    try {
        TExtractCentralReport report;
        {
            // The inner scope ends the connection before the file's mode is changed and the file
            // is moved.
            TSqliteCentral connection(temporary, false);
            connection.Open("", "");
            // No journal file beside it: the whole file is thrown away on failure anyway.
            connection.Execute("PRAGMA journal_mode = MEMORY");
            report = Fill(connection, TCentralDialect(TCentralServer::SQLite, ""));
            connection.Close();
        }
        ::chmod(temporary.c_str(), 0644);
        // With overwrite, rename replaces any existing target in one step. Without it, link
        // refuses an existing name, and the temporary name is then unlinked, leaving only the
        // target.
        if (overwrite) {
            if (::rename(temporary.c_str(), file.c_str()) != 0)
                throw Exception("Cannot rename " + temporary + " to " + file + ": " +
                                std::strerror(errno));
        } else {
            // A link fails when the file appeared meanwhile: nobody's file is replaced.
            if (::link(temporary.c_str(), file.c_str()) != 0)
                throw Exception(errno == EEXIST
                                    ? "The file " + file + " exists already"
                                    : "Cannot create " + file + ": " + std::strerror(errno));
            ::unlink(temporary.c_str());
        }
        // The temporary name no longer exists, so the handler has nothing left to remove.
        pendingTemporary[0] = '\0';
        return report;
    } catch (...) {
        // On any failure, including a refused link, the temporary file is removed and the target
        // keeps its former state.
        removeTemporary();
        RethrowWithContext(context);
    }
}

// A fixed description of what TWriter does. It is not generated from the code, so any change to
// the mapping needs a matching edit here.
const char* TExtractCentral::MappingText() {
    return R"(How the central tables are filled from the extract's tables:
  station, fm_station, tv_station, am_station
      One row per record of FMSTATIO, TVSTATIO and AMSTATIO; station_type_code is FM, TV
      or AM; frequency is in MHz for FM and TV, in kHz for AM, as the extract holds it.
      Texts lose their trailing blanks and become UTF-8 (the extract is code page 1252);
      letter case is kept (the central reader looks call signs and banners up in capitals:
      one written in small letters is found by the extract reader only). Numbers are read as
      the extract reader reads them (the number at the start of the field, 0 when blank).
  positions
      The extract's packed DDMMSS.s latitude (north positive) and DDDMMSS.s longitude (west
      positive) become degrees, minutes and seconds rounded to the nearest whole second, with
      lat_card_1 N or S and long_card_1 W or E. The extract keeps tenths of a second: a
      position moves by at most half a second.
  ct_city
      One row per city name and province of the station tables, city_id numbered from 1 in
      order of first appearance; country_code is the province's country in PROVINCE.DBF (none
      when the province is not listed there).
  limitations (FM SS_CODE, TV LIMITE)
      USA sets ss_to_usa_ind = T with limitation code 1; MEX sets over_params_ind = T with
      code 2; a number n is code n; a blank code gives no station_limitations row. The extract
      has no domestic flag: ss_domestic_ind is F. The central reader composes LimitsCode from
      these: FM "*  1", " O 2", "   0" without limitation; TV "L1", "L2", "L0" (the extract
      reader gives the code as written: USA, MEX). Any other code is left out with a warning.
  tv_station
      OFFSET -> offset_prec, OFF_PREC -> offset_prec_ind (T or F as written), ALLOC_ZONE ->
      alloc_zone, ERPATA 0 -> modulation_type A (analog), any other value D (digital).
  contour
      CONTOURS: CALLS_BANR split into the call sign (12 characters) and the banner; NAME is
      contour_type_code; AZIMUTH -> azimuth_deg, VALU_DIST -> distance.
  antenna patterns
      APATSTAT -> pattern_station; APATDESC -> pattern_description, the type THEORETICAL
      written THEO (the central readers' name for it), other types as written, PATT_DATE
      CCYYMMDD as a date (blank or year 0: none; an impossible date: none, with a warning);
      APATKEY -> pattern_special_name; APATDAT -> pattern_datapoint, gains as written (both
      readers cap positive gains at 0 dB).
  code tables
      LOOKUP families FMBANNER ... AMNETWORK -> ct_station_banner, ct_station_class,
      ct_station_network with station_type_code FM, TV or AM: two rows per code, language_ind
      E with ENGDESC and F with FRNDESC (other families are left out with a warning);
      CTRYDESC -> ct_country: of the records of one country the first is English (E), the
      second French (F); PROVINCE -> ct_province, an E and an F row per province.
  duplicates
      The central keys are unique: a record with the call sign and banner of an earlier
      station (of any kind), or the key of an earlier pattern description or name, is left
      out with a warning (for such a station the extract reader's find takes the later
      record, the central reader the one kept).
  hot lists
      The central hot lists read station and ct_city (every banner); nothing else is stored
      for them.
  deleted records
      Records marked deleted (in any table) are copied like the others, as the extract
      reader shows them; --leave-out-deleted leaves them out.
  indexes
      Those of the central schema: primary keys (call_sign, banner_code) of station and of
      each kind's table (a find by call sign and banner uses them), station (city_id),
      station (channel), contour (call_sign, banner_code, contour_type_code), the pattern
      keys, station_limitations (call_sign, banner_code).
)";
}

}  // namespace kv
