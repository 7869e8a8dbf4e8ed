#include "data/Tdm_korva.h"

#include <cmath>
#include <map>

#include "common/Cp1252.h"
#include "common/Databaselogin.h"
#include "common/Exceptions.h"
#include "common/Getnextrecord.h"
#include "common/Numbers.h"
#include "common/Removeaccents.h"
#include "common/Showmsg.h"
#include "data/Todbccentral.h"
#include "data/Tsqlitecentral.h"
#include "model/Geobox.h"
#include "model/Geoconst.h"
#include "model/Rad2sexagstringint.h"
#include "model/Sexag2rad.h"

namespace kv {

namespace {

using F = TFieldType;

std::vector<TFieldDef> FmFields() {
    return {{"CallSign", F::Text, 12},
            {"BannerCode", F::Text, 2},
            {"City", F::Text, 20},
            {"ProvinceCode", F::Text, 2},
            {"CountryCode", F::Text, 2},
            {"Channel", F::SmallInt, 0},
            {"Frequency_MHz", F::Float, 0},
            {"ClassCode", F::Text, 3},
            {"HorAvgErp_W", F::Float, 0},
            {"HorPeakErp_W", F::Float, 0},
            {"VerAvgErp_W", F::Float, 0},
            {"VerPeakErp_W", F::Float, 0},
            {"Latitude", F::Float, 0},
            {"Longitude", F::Float, 0},
            {"AntModeCode", F::Text, 1},
            {"BeamTilt_deg", F::Float, 0},
            {"EHaat_mAgl", F::Float, 0},
            {"LimitsCode", F::Text, 10},
            {"GroundLevel_mAmsl", F::Float, 0},
            {"OverallHeight_mAgl", F::Float, 0},
            {"RadCenter_mAmsl", F::Float, 0},
            {"NetworkCode", F::Text, 4}};
}

// "OffsetPrecInd" is a yes/no value; the in-memory tables hold it as 0 or 1.
std::vector<TFieldDef> TvFields() {
    return {{"CallSign", F::Text, 12},
            {"BannerCode", F::Text, 2},
            {"City", F::Text, 20},
            {"ProvinceCode", F::Text, 2},
            {"CountryCode", F::Text, 2},
            {"Channel", F::SmallInt, 0},
            {"Frequency_MHz", F::Float, 0},
            {"ClassCode", F::Text, 3},
            {"AuralAvgErp_W", F::Float, 0},
            {"AuralPeakErp_W", F::Float, 0},
            {"VisualAvgErp_W", F::Float, 0},
            {"VisualPeakErp_W", F::Float, 0},
            {"Latitude", F::Float, 0},
            {"Longitude", F::Float, 0},
            {"AntModeCode", F::Text, 1},
            {"BeamTilt_deg", F::Float, 0},
            {"EHaat_mAgl", F::Float, 0},
            {"GroundLevel_mAmsl", F::Float, 0},
            {"RadCenter_mAmsl", F::Float, 0},
            {"OverallHeight_mAgl", F::Float, 0},
            {"LimitsCode", F::Text, 10},
            {"NetworkCode", F::Text, 4},
            {"OffsetPrec", F::Text, 1},
            {"OffsetPrecInd", F::SmallInt, 0},
            {"Zone", F::SmallInt, 0},
            {"ModulationType", F::Text, 1}};
}

std::vector<TFieldDef> AmFields() {
    return {
        {"CallSign", F::Text, 12},     {"BannerCode", F::Text, 2},      {"ClassCode", F::Text, 3},
        {"City", F::Text, 20},         {"ProvinceCode", F::Text, 2},    {"CountryCode", F::Text, 2},
        {"StatusCodeDay", F::Text, 2}, {"StatusCodeNight", F::Text, 2}, {"Latitude", F::Float, 0},
        {"Longitude", F::Float, 0},    {"Frequency_kHz", F::Float, 0},  {"Channel", F::Integer, 0},
        {"NetworkCode", F::Text, 4}};
}

// The value of a column: text, or the number at its start (0 when NULL or not a number).
std::string TextOf(const std::optional<std::string>& value) {
    return value ? TrimRight(*value) : std::string();
}

double NumberOf(const std::optional<std::string>& value) {
    if (!value)
        return 0;
    const std::string t = Trim(*value);
    size_t used = 0;
    const double number = ParseFloatPrefix(t, used);
    return used == 0 ? 0.0 : number;
}

int IntegerOf(const std::optional<std::string>& value) {
    const double number = std::trunc(NumberOf(value));
    if (number > 2147483647.0)
        return 2147483647;
    if (number < -2147483647.0)
        return -2147483647;
    return static_cast<int>(number);
}

// The index of every column by its name in capitals (servers fold unquoted names either way).
class TColumns {
  public:
    explicit TColumns(const std::vector<std::string>& names) {
        for (size_t i = 0; i < names.size(); ++i) index_.emplace(UpperCase(names[i]), i);
    }
    // -1 when the result has no such column.
    int Find(const std::string& name) const {
        const auto it = index_.find(UpperCase(name));
        return it == index_.end() ? -1 : static_cast<int>(it->second);
    }
    size_t At(const std::string& name) const {
        const int i = Find(name);
        if (i < 0)
            throw Exception("The query result has no column " + name);
        return static_cast<size_t>(i);
    }

  private:
    std::map<std::string, size_t> index_;
};

const char* KindText(TTxType kind) {
    return kind == ttFm ? "FM" : kind == ttTv ? "TV" : "AM";
}

long long PackedOf(const std::string& text) {
    return std::stoll(text);
}

// The packed signed position of a station row, as the distance function takes it.
const char* const kLatitudeOfStation =
    "CASE s.lat_card_1 WHEN 'S' THEN -(s.lat_deg_1 * 10000 + s.lat_min_1 * 100 + s.lat_sec_1)"
    " ELSE s.lat_deg_1 * 10000 + s.lat_min_1 * 100 + s.lat_sec_1 END";
const char* const kLongitudeOfStation =
    "CASE s.long_card_1 WHEN 'E' THEN s.long_deg_1 * 10000 + s.long_min_1 * 100 + s.long_sec_1"
    " ELSE -(s.long_deg_1 * 10000 + s.long_min_1 * 100 + s.long_sec_1) END";
const char* const kLatitudeOfRow =
    "CASE q.LatitudeCard WHEN 'S' THEN -(q.LatitudeDeg * 10000 + q.LatitudeMin * 100 + "
    "q.LatitudeSec) ELSE q.LatitudeDeg * 10000 + q.LatitudeMin * 100 + q.LatitudeSec END";
const char* const kLongitudeOfRow =
    "CASE q.LongitudeCard WHEN 'E' THEN q.LongitudeDeg * 10000 + q.LongitudeMin * 100 + "
    "q.LongitudeSec ELSE -(q.LongitudeDeg * 10000 + q.LongitudeMin * 100 + q.LongitudeSec) END";

}  // namespace

TDM_KORVA::TDM_KORVA()
    : ClientDataSetFm("ClientDataSetFm", FmFields()),
      ClientDataSetTv("ClientDataSetTv", TvFields()),
      ClientDataSetAm("ClientDataSetAm", AmFields()),
      ClientDataSetContour("ClientDataSetContour",
                           {{"Azimuth_deg", F::Float, 0}, {"Distance", F::Float, 0}}),
      ClientDataSetPatternList("ClientDataSetPatternList",
                               {{"CallSignBanner", F::Text, 14}, {"Key", F::Integer, 0}}),
      ClientDataSetPatternDesc("ClientDataSetPatternDesc", {{"Key", F::Integer, 0},
                                                            {"Orientation", F::Text, 1},
                                                            {"Type", F::Text, 12},
                                                            {"PointCount", F::SmallInt, 0},
                                                            {"Date", F::Date, 0}}),
      ClientDataSetPatternData(
          "ClientDataSetPatternData",
          {{"Key", F::SmallInt, 0}, {"Angle_deg", F::Float, 0}, {"Gain_dB", F::Float, 0}}),
      ClientDataSetPatternListByCallSign("ClientDataSetPatternListByCallSign",
                                         {{"PatternKey", F::SmallInt, 0},
                                          {"CallSign", F::Text, 12},
                                          {"BannerCode", F::Text, 12},
                                          {"City", F::Text, 30},
                                          {"PatternOrientation", F::Text, 1},
                                          {"PatternType", F::Text, 15},
                                          {"PatternPointsCount", F::SmallInt, 0},
                                          {"PatternDate", F::DateTime, 0}}) {}

TDM_KORVA::TDM_KORVA(TCentralSettings settings) : TDM_KORVA() {
    settings_ = std::move(settings);
    settingsGiven_ = true;
}

TDM_KORVA::~TDM_KORVA() {
    Disconnect();
}

// ---- connection ------------------------------------------------------------------------------

void TDM_KORVA::PrepareDialect() const {
    if (settingsRead_)
        return;
    if (!settingsGiven_)
        settings_ = TCentralSettings::FromRegistry();
    settings_.Check();
    // Until connected, the setting tells the kind of server: what the texts need (the schema,
    // where DISTANCE is) does not depend on the product behind ODBC.
    dialect_ = TCentralDialect(settings_.IsOdbc() ? TCentralServer::Other : TCentralServer::SQLite,
                               settings_.Schema);
    settingsRead_ = true;
}

bool TDM_KORVA::IsConnected() const {
    return connection_ != nullptr && connection_->Connected();
}

std::string TDM_KORVA::ConnectFailedText() const {
    const bool oracle =
        dialect_.Server() == TCentralServer::Oracle ||
        (settings_.IsOdbc() && UpperCase(settings_.Database).find("ORACLE") != std::string::npos);
    if (oracle)
        return Tr(language_, "Connection to Oracle failed.", "Connexion à Oracle a échoué.");
    return Tr(language_, "Connection to the central database failed.",
              "Connexion à la base de données centrale a échoué.");
}

void TDM_KORVA::Connect() {
    if (IsConnected())
        return;
    try {
        PrepareDialect();
        if (!connection_) {
            if (settings_.IsOdbc())
                connection_ = std::make_unique<TOdbcCentral>(settings_.Database);
            else
                connection_ = std::make_unique<TSqliteCentral>(settings_.Database, true);
        }
        std::string lastFailure;
        for (;;) {
            std::string user, password;
            if (loginPrompt_) {
                TDatabaseLoginRequest request;
                request.Database = connection_->Describe();
                request.UserName = userName_;
                request.Language = language_;
                // Cancel ends the cycle with the reason of the last refusal.
                if (!AskDatabaseLogin(request, user, password))
                    throw Exception(lastFailure);
                userName_ = user;
            }
            try {
                connection_->Open(user, password);
                std::fill(password.begin(), password.end(), '\0');
                dialect_ = TCentralDialect(TCentralDialect::ServerOf(connection_->ServerName()),
                                           settings_.Schema);
                for (const std::string& sql : dialect_.SessionSetup()) connection_->Execute(sql);
                connection_->Execute(dialect_.ConnectionCheckSql());
                return;
            } catch (const Exception& e) {
                std::fill(password.begin(), password.end(), '\0');
                lastFailure = e.what();
                connection_->Close();
                // An embedded file has no login: its failure is final. So is a server that
                // cannot be reached: no password would help.
                if (!settings_.IsOdbc())
                    throw;
                const auto* open = dynamic_cast<const ESqlOpenFailed*>(&e);
                if (open != nullptr && open->Cause == ESqlOpenFailed::TCause::Unreachable)
                    throw Exception(Tr(language_,
                                       "The server " + open->Server + " cannot be reached.",
                                       "Le serveur " + open->Server + " est injoignable.") +
                                    "\n" + e.Message);
                if (loginPrompt_)
                    ShowMsg(Tr(language_, "Invalid username\\password",
                               "Nom usager\\mot de passe non valide"),
                            Tr(language_, "Central database", "Base de données centrale"),
                            MB_OK | MB_ICONERROR);
                loginPrompt_ = true;
            }
        }
    } catch (...) {
        if (connection_)
            connection_->Close();
        RethrowWithContext(ConnectFailedText());
    }
}

void TDM_KORVA::Disconnect() {
    if (connection_)
        connection_->Close();
    DestroyAllStringList();
    for (TCCHotList* list : {&FmHotList, &TvHotList, &AmHotList}) list->ResetList();
    for (bool& built : hotListBuilt_) built = false;
}

void TDM_KORVA::QueryActivation(const std::string& sql, const std::vector<TSqlParam>& params,
                                const TSqlRowHandler& row) {
    QueryActivation([&] { return sql; }, params, row);
}

void TDM_KORVA::QueryActivation(const std::function<std::string()>& sqlText,
                                const std::vector<TSqlParam>& params, const TSqlRowHandler& row) {
    try {
        Connect();
        const std::string sql = sqlText();
        if (!rowObserver_) {
            connection_->Query(sql, params, row);
            return;
        }
        connection_->Query(sql, params,
                           [&](const std::vector<std::string>& columns, const TSqlValues& values) {
                               rowObserver_();
                               row(columns, values);
                           });
    } catch (...) {
        RethrowWithContext("TDM_KORVA::QueryActivation has failed.");
    }
}

std::string TDM_KORVA::FormatCallSign(const std::string& callSign) const {
    return UpperCase(Trim(callSign));
}

std::string TDM_KORVA::FormatBanner(const std::string& banner) const {
    return UpperCase(Trim(banner));
}

// ---- base queries ----------------------------------------------------------------------------

std::string TDM_KORVA::GetFmSql() const {
    PrepareDialect();
    const TCentralDialect& d = dialect_;
    return "SELECT f.call_sign AS CallSign, f.banner_code AS BannerCode, c.city_name AS City,"
           " s.province_code AS ProvinceCode, s.channel AS Channel,"
           " s.frequency AS Frequency_MHz, s.station_class_code AS ClassCode,"
           " f.erp_hor_aver AS HorAvgErp_W, f.erp_hor_peak AS HorPeakErp_W,"
           " f.erp_vert_aver AS VerAvgErp_W, f.erp_vert_peak AS VerPeakErp_W,"
           " s.lat_deg_1 AS LatitudeDeg, s.lat_min_1 AS LatitudeMin, s.lat_sec_1 AS LatitudeSec,"
           " s.lat_card_1 AS LatitudeCard, s.long_deg_1 AS LongitudeDeg,"
           " s.long_min_1 AS LongitudeMin, s.long_sec_1 AS LongitudeSec,"
           " s.long_card_1 AS LongitudeCard, f.antenna_mode_code AS AntModeCode,"
           " f.beam_tilt_angle AS BeamTilt_deg, f.ehaatt AS EHaat_mAgl,"
           " f.ground_lev_base AS GroundLevel_mAmsl, f.overall_height AS OverallHeight_mAgl,"
           " f.rad_center_asl AS RadCenter_mAmsl, s.network_code AS NetworkCode,"
           " c.country_code AS CountryCode, f.ss_to_usa_ind AS ss_to_usa_ind,"
           " f.over_params_ind AS over_params_ind, f.ss_domestic_ind AS ss_domestic_ind,"
           " l.limitation_code AS LimitCode"
           " FROM " +
           d.Object("station") +
           " s"
           " JOIN " +
           d.Object("fm_station") +
           " f"
           " ON s.call_sign = f.call_sign AND s.banner_code = f.banner_code"
           " JOIN " +
           d.Object("ct_city") +
           " c ON c.city_id = s.city_id"
           " LEFT JOIN " +
           d.Object("station_limitations") +
           " l"
           " ON f.call_sign = l.call_sign AND f.banner_code = l.banner_code"
           " WHERE s.banner_code <> 'XX'";
}

std::string TDM_KORVA::GetTvSql() const {
    PrepareDialect();
    const TCentralDialect& d = dialect_;
    return "SELECT t.call_sign AS CallSign, t.banner_code AS BannerCode, c.city_name AS City,"
           " s.province_code AS ProvinceCode, s.channel AS Channel,"
           " s.frequency AS Frequency_MHz, s.station_class_code AS ClassCode,"
           " t.aural_av AS AuralAvgErp_W, t.aural_pk AS AuralPeakErp_W,"
           " t.visual_av AS VisualAvgErp_W, t.visual_pk AS VisualPeakErp_W,"
           " s.lat_deg_1 AS LatitudeDeg, s.lat_min_1 AS LatitudeMin, s.lat_sec_1 AS LatitudeSec,"
           " s.lat_card_1 AS LatitudeCard, s.long_deg_1 AS LongitudeDeg,"
           " s.long_min_1 AS LongitudeMin, s.long_sec_1 AS LongitudeSec,"
           " s.long_card_1 AS LongitudeCard, t.antenna_mode_code AS AntModeCode,"
           " t.beam_tilt_deg AS BeamTilt_deg, t.ehaatt AS EHaat_mAgl,"
           " t.ground_lev_base AS GroundLevel_mAmsl, t.overall_height AS OverallHeight_mAgl,"
           " t.rad_center_asl AS RadCenter_mAmsl, s.network_code AS NetworkCode,"
           " c.country_code AS CountryCode, t.alloc_zone AS Zone, t.offset_prec AS OffsetPrec,"
           " t.offset_prec_ind AS OffsetPrecInd, t.modulation_type AS ModulationType,"
           " l.limitation_code AS LimitsCode"
           " FROM " +
           d.Object("station") +
           " s"
           " JOIN " +
           d.Object("tv_station") +
           " t"
           " ON s.call_sign = t.call_sign AND s.banner_code = t.banner_code"
           " JOIN " +
           d.Object("ct_city") +
           " c ON c.city_id = s.city_id"
           " LEFT JOIN " +
           d.Object("station_limitations") +
           " l"
           " ON t.call_sign = l.call_sign AND t.banner_code = l.banner_code"
           " WHERE s.banner_code <> 'XX'";
}

std::string TDM_KORVA::GetAmSql() const {
    PrepareDialect();
    const TCentralDialect& d = dialect_;
    return "SELECT s.frequency AS Frequency_kHz, s.channel AS Channel,"
           " s.station_class_code AS ClassCode, s.call_sign AS CallSign,"
           " s.banner_code AS BannerCode, s.province_code AS ProvinceCode, c.city_name AS City,"
           " s.lat_deg_1 AS LatitudeDeg, s.lat_min_1 AS LatitudeMin, s.lat_sec_1 AS LatitudeSec,"
           " s.lat_card_1 AS LatitudeCard, s.long_deg_1 AS LongitudeDeg,"
           " s.long_min_1 AS LongitudeMin, s.long_sec_1 AS LongitudeSec,"
           " s.long_card_1 AS LongitudeCard, s.network_code AS NetworkCode,"
           " c.country_code AS CountryCode, a.status_code_day AS StatusCodeDay,"
           " a.status_code_night AS StatusCodeNight"
           " FROM " +
           d.Object("station") +
           " s"
           " JOIN " +
           d.Object("am_station") +
           " a"
           " ON s.call_sign = a.call_sign AND s.banner_code = a.banner_code"
           " JOIN " +
           d.Object("ct_city") +
           " c ON s.city_id = c.city_id"
           " WHERE s.banner_code <> 'X'";
}

// ---- station queries -------------------------------------------------------------------------

TClientDataSet& TDM_KORVA::StationDataSet(TTxType kind) {
    switch (kind) {
        case ttFm:
            return ClientDataSetFm;
        case ttTv:
            return ClientDataSetTv;
        default:
            return ClientDataSetAm;
    }
}

bool TDM_KORVA::RunStationQuery(TTxType kind, const std::function<std::string()>& sql,
                                const std::vector<TSqlParam>& params) {
    TClientDataSet& d = StationDataSet(kind);
    struct TTarget {
        size_t Column;
        int Field;
        F Type;
    };
    std::vector<TTarget> targets;
    std::optional<TColumns> columns;
    struct TSpecial {
        size_t LatDeg = 0, LatMin = 0, LatSec = 0, LatCard = 0, LonDeg = 0, LonMin = 0, LonSec = 0,
               LonCard = 0, ToUsa = 0, OverParams = 0, Domestic = 0, Limit = 0, OffsetPrecInd = 0;
    } special;
    const int offsetPrecInd = d.FindField("OffsetPrecInd");
    const int latitude = d.FieldIndex("Latitude"), longitude = d.FieldIndex("Longitude");
    const int limits = d.FindField("LimitsCode");
    d.DisableControls();
    try {
        d.CancelRange();
        d.SetIndexFieldNames("");
        d.EmptyDataSet();
        QueryActivation(
            sql, params, [&](const std::vector<std::string>& names, const TSqlValues& v) {
                // The columns are looked up once, at the first row.
                if (!columns) {
                    columns.emplace(names);
                    for (size_t f = 0; f < d.Fields().size(); ++f) {
                        const int c = columns->Find(d.Fields()[f].Name);
                        if (c >= 0)
                            targets.push_back(
                                {static_cast<size_t>(c), static_cast<int>(f), d.Fields()[f].Type});
                    }
                    const TColumns& col = *columns;
                    special.LatDeg = col.At("LatitudeDeg");
                    special.LatMin = col.At("LatitudeMin");
                    special.LatSec = col.At("LatitudeSec");
                    special.LatCard = col.At("LatitudeCard");
                    special.LonDeg = col.At("LongitudeDeg");
                    special.LonMin = col.At("LongitudeMin");
                    special.LonSec = col.At("LongitudeSec");
                    special.LonCard = col.At("LongitudeCard");
                    if (kind == ttFm) {
                        special.ToUsa = col.At("ss_to_usa_ind");
                        special.OverParams = col.At("over_params_ind");
                        special.Domestic = col.At("ss_domestic_ind");
                        special.Limit = col.At("LimitCode");
                    } else if (kind == ttTv) {
                        special.Limit = col.At("LimitsCode");
                        special.OffsetPrecInd = col.At("OffsetPrecInd");
                    }
                }
                d.Append();
                for (const TTarget& t : targets) {
                    const auto& value = v[t.Column];
                    if (t.Type == F::Text)
                        d.SetText(t.Field, TextOf(value));
                    else if (t.Type == F::SmallInt || t.Type == F::Integer)
                        d.SetInt(t.Field, IntegerOf(value));
                    else
                        d.SetFloat(t.Field, NumberOf(value));
                }
                const TSpecial& c = special;
                const std::string latCard = Trim(TextOf(v[c.LatCard]));
                d.SetFloat(latitude,
                           Sexag2Rad(IntegerOf(v[c.LatDeg]), IntegerOf(v[c.LatMin]),
                                     IntegerOf(v[c.LatSec]), latCard == "N" || latCard.empty()));
                d.SetFloat(longitude,
                           Sexag2Rad(IntegerOf(v[c.LonDeg]), IntegerOf(v[c.LonMin]),
                                     IntegerOf(v[c.LonSec]), Trim(TextOf(v[c.LonCard])) == "E"));
                const auto yes = [&](size_t column) { return Trim(TextOf(v[column])) == "T"; };
                if (kind == ttFm) {
                    std::string code;
                    code += yes(c.ToUsa) ? '*' : ' ';
                    code += yes(c.OverParams) ? 'O' : ' ';
                    code += yes(c.Domestic) ? '#' : ' ';
                    d.SetText(limits, code + std::to_string(IntegerOf(v[c.Limit])));
                } else if (kind == ttTv) {
                    std::string code(1, 'L');
                    code += std::to_string(IntegerOf(v[c.Limit]));
                    d.SetText(limits, code);
                    d.SetInt(offsetPrecInd, yes(c.OffsetPrecInd) ? 1 : 0);
                }
            });
    } catch (...) {
        d.EnableControls();
        d.First();
        throw;
    }
    d.EnableControls();
    d.First();
    return !d.IsEmpty();
}

bool TDM_KORVA::FmStationFind(const std::string& callSign, const std::string& banner, TFm& station,
                              const bool& withPatterns) {
    try {
        const bool found = RunStationQuery(
            ttFm, [&] { return GetFmSql() + " AND f.call_sign = ? AND f.banner_code = ?"; },
            {TSqlParam::Str(FormatCallSign(callSign)), TSqlParam::Str(FormatBanner(banner))});
        if (found)
            RecordToFmStation(station, withPatterns);
        return found;
    } catch (...) {
        RethrowWithContext("TDM_KORVA::FmStationFind has failed.");
    }
}

bool TDM_KORVA::TvStationFind(const std::string& callSign, const std::string& banner, TTv& station,
                              const bool& withPatterns) {
    try {
        const bool found = RunStationQuery(
            ttTv, [&] { return GetTvSql() + " AND t.call_sign = ? AND t.banner_code = ?"; },
            {TSqlParam::Str(FormatCallSign(callSign)), TSqlParam::Str(FormatBanner(banner))});
        if (found)
            RecordToTvStation(station, withPatterns);
        return found;
    } catch (...) {
        RethrowWithContext("TDM_KORVA::TvStationFind has failed.");
    }
}

bool TDM_KORVA::AmStationFind(const std::string& callSign, const std::string& banner,
                              TAm& station) {
    try {
        const bool found = RunStationQuery(
            ttAm, [&] { return GetAmSql() + " AND s.call_sign = ? AND s.banner_code = ?"; },
            {TSqlParam::Str(FormatCallSign(callSign)), TSqlParam::Str(FormatBanner(banner))});
        if (found)
            RecordToAmStation(station);
        return found;
    } catch (...) {
        RethrowWithContext("TDM_KORVA::AmStationFind has failed.");
    }
}

namespace {

std::string BaseSql(const TDM_KORVA& db, TTxType kind) {
    return kind == ttFm ? db.GetFmSql() : kind == ttTv ? db.GetTvSql() : db.GetAmSql();
}

// The call-sign column of each kind's base query.
const char* CallSignColumn(TTxType kind) {
    return kind == ttFm ? "f.call_sign" : kind == ttTv ? "t.call_sign" : "s.call_sign";
}

}  // namespace

// Rows of equal city, call sign or channel come in the order of call sign and banner, so that
// every server gives the same list. The city condition picks the cities first: the names are
// folded once per city, not once per station.
bool TDM_KORVA::StationListCity(const std::string& city, const TTxType& kind) {
    PrepareDialect();
    std::string pattern = UpperCase(Trim(city));
    RemoveUpperCaseAccents(pattern);
    return RunStationQuery(
        kind,
        [&] {
            return BaseSql(*this, kind) + " AND s.city_id IN (SELECT city_id FROM " +
                   dialect_.Object("ct_city") +
                   " WHERE TRANSLATE(UPPER(city_name), 'ÉÈÊËÀÁÂÃÄÅÇÌÍÎÏÑÒÓÔÕÖÙÚÛÜ',"
                   " 'EEEEAAAAAACIIIINOOOOOUUUU') LIKE ? ESCAPE '!')"
                   " ORDER BY " +
                   TextOrder({"c.city_name", "s.call_sign", "s.banner_code"});
        },
        {TSqlParam::Str(EscapeLike(pattern) + "%")});
}

bool TDM_KORVA::StationListCallSign(const std::string& callSign, const TTxType& kind) {
    const std::string column = CallSignColumn(kind);
    return RunStationQuery(kind,
                           [&] {
                               return BaseSql(*this, kind) + " AND " + column +
                                      " LIKE ? ESCAPE '!' ORDER BY " +
                                      TextOrder({column.c_str(), "s.banner_code"});
                           },
                           {TSqlParam::Str(EscapeLike(FormatCallSign(callSign)) + "%")});
}

bool TDM_KORVA::StationListChannels(const int& channel, const TTxType& kind) {
    return RunStationQuery(kind,
                           [&] {
                               return BaseSql(*this, kind) +
                                      " AND s.channel = ? ORDER BY s.channel, " +
                                      TextOrder({"s.call_sign", "s.banner_code"});
                           },
                           {TSqlParam::Int(channel)});
}

// The box narrows the search to an indexable range; the circle itself is the answer.
bool TDM_KORVA::StationListCircle(const double& radius, const TGeoCoord& centre,
                                  const TTxType& kind) {
    PrepareDialect();
    TGeoCoord sw, ne;
    bool northPole = false, southPole = false;
    GeoBox(centre, radius, sw, ne, northPole, southPole);
    const long long south = PackedOf(sw.LatStringInt()), north = PackedOf(ne.LatStringInt());
    const long long west = PackedOf(sw.LonStringInt()), east = PackedOf(ne.LonStringInt());
    const long long p = PackedOf(Rad2SexagStringInt(Pi));
    std::vector<TSqlParam> params{TSqlParam::Int(south), TSqlParam::Int(north)};
    std::string longitude;
    if (west <= east) {
        longitude = " AND (" + std::string(kLongitudeOfStation) + ") BETWEEN ? AND ?";
        params.push_back(TSqlParam::Int(west));
        params.push_back(TSqlParam::Int(east));
    } else {
        // Across the 180th meridian: from the west edge to 180 E, and from 180 W to the east
        // edge.
        longitude = " AND ((" + std::string(kLongitudeOfStation) + ") BETWEEN ? AND ? OR (" +
                    kLongitudeOfStation + ") BETWEEN ? AND ?)";
        params.push_back(TSqlParam::Int(west));
        params.push_back(TSqlParam::Int(p));
        params.push_back(TSqlParam::Int(-p));
        params.push_back(TSqlParam::Int(east));
    }
    params.push_back(TSqlParam::Int(PackedOf(centre.LatStringInt())));
    params.push_back(TSqlParam::Int(PackedOf(centre.LonStringInt())));
    params.push_back(TSqlParam::Float(radius));
    return RunStationQuery(
        kind,
        [&] {
            return "SELECT * FROM (" + BaseSql(*this, kind) + " AND (" + kLatitudeOfStation +
                   ") BETWEEN ? AND ?" + longitude + ") q WHERE " + dialect_.DistanceFunction() +
                   "(" + kLatitudeOfRow + ", " + kLongitudeOfRow + ", ?, ?) <= ? ORDER BY " +
                   TextOrder({"q.CallSign", "q.BannerCode"});
        },
        params);
}

bool TDM_KORVA::List(TTxType, const std::string& operation, const std::function<bool()>& query) {
    try {
        return query();
    } catch (...) {
        RethrowWithContext("TDM_KORVA::" + operation + " has failed.");
    }
}

bool TDM_KORVA::ListAll(TTxType kind, const std::string& operation,
                        const std::function<std::string()>& order) {
    return List(kind, operation, [&] {
        return RunStationQuery(kind, [&] { return BaseSql(*this, kind) + " ORDER BY " + order(); },
                               {});
    });
}

std::string TDM_KORVA::TextOrder(std::initializer_list<const char*> columns) const {
    std::string out;
    for (const char* column : columns)
        out += (out.empty() ? "" : ", ") + dialect_.ByteOrder(column);
    return out;
}

bool TDM_KORVA::FmStationListCity(const std::string& city) {
    return List(ttFm, "FmStationListCity", [&] { return StationListCity(city, ttFm); });
}
bool TDM_KORVA::TvStationListCity(const std::string& city) {
    return List(ttTv, "TvStationListCity", [&] { return StationListCity(city, ttTv); });
}
bool TDM_KORVA::AmStationListCity(const std::string& city) {
    return List(ttAm, "AmStationListCity", [&] { return StationListCity(city, ttAm); });
}
bool TDM_KORVA::FmStationListAllCity() {
    return ListAll(ttFm, "FmStationListAllCity", [this] {
        return TextOrder({"c.city_name", "s.call_sign", "s.banner_code"});
    });
}
bool TDM_KORVA::TvStationListAllCity() {
    return ListAll(ttTv, "TvStationListAllCity", [this] {
        return TextOrder({"c.city_name", "s.call_sign", "s.banner_code"});
    });
}
bool TDM_KORVA::AmStationListAllCity() {
    return ListAll(ttAm, "AmStationListAllCity", [this] {
        return TextOrder({"c.city_name", "s.call_sign", "s.banner_code"});
    });
}
bool TDM_KORVA::FmStationListCallSign(const std::string& callSign) {
    return List(ttFm, "FmStationListCallSign", [&] { return StationListCallSign(callSign, ttFm); });
}
bool TDM_KORVA::TvStationListCallSign(const std::string& callSign) {
    return List(ttTv, "TvStationListCallSign", [&] { return StationListCallSign(callSign, ttTv); });
}
bool TDM_KORVA::AmStationListCallSign(const std::string& callSign) {
    return List(ttAm, "AmStationListCallSign", [&] { return StationListCallSign(callSign, ttAm); });
}
bool TDM_KORVA::FmStationListAllCallSign() {
    return ListAll(ttFm, "FmStationListAllCallSign", [this] {
        return TextOrder({"f.call_sign", "s.banner_code"});
    });
}
bool TDM_KORVA::TvStationListAllCallSign() {
    return ListAll(ttTv, "TvStationListAllCallsign", [this] {
        return TextOrder({"t.call_sign", "s.banner_code"});
    });
}
bool TDM_KORVA::AmStationListAllCallSign() {
    return ListAll(ttAm, "AmStationListAllCallSign", [this] {
        return TextOrder({"s.call_sign", "s.banner_code"});
    });
}
bool TDM_KORVA::FmStationListChannels(const int& channel) {
    return List(ttFm, "FmStationListChannels", [&] { return StationListChannels(channel, ttFm); });
}
bool TDM_KORVA::TvStationListChannels(const int& channel) {
    return List(ttTv, "TvStationListChannels", [&] { return StationListChannels(channel, ttTv); });
}
bool TDM_KORVA::AmStationListChannels(const int& channel) {
    return List(ttAm, "AmStationListChannels", [&] { return StationListChannels(channel, ttAm); });
}
bool TDM_KORVA::FmStationListAllChannels() {
    return ListAll(ttFm, "FmStationListAllChannels", [this] {
        return "s.channel, " + TextOrder({"s.call_sign", "s.banner_code"});
    });
}
bool TDM_KORVA::TvStationListAllChannels() {
    return ListAll(ttTv, "TvStationListAllChannels", [this] {
        return "s.channel, " + TextOrder({"s.call_sign", "s.banner_code"});
    });
}
bool TDM_KORVA::AmStationListAllChannels() {
    return ListAll(ttAm, "AmStationListAllChannels", [this] {
        return "s.channel, " + TextOrder({"s.call_sign", "s.banner_code"});
    });
}
bool TDM_KORVA::FmStationListCircle(const double& radius, const TGeoCoord& centre) {
    return List(ttFm, "FmStationListCircle",
                [&] { return StationListCircle(radius, centre, ttFm); });
}
bool TDM_KORVA::TvStationListCircle(const double& radius, const TGeoCoord& centre) {
    return List(ttTv, "TvStationListCircle",
                [&] { return StationListCircle(radius, centre, ttTv); });
}
bool TDM_KORVA::AmStationListCircle(const double& radius, const TGeoCoord& centre) {
    return List(ttAm, "AmStationListCircle",
                [&] { return StationListCircle(radius, centre, ttAm); });
}

bool TDM_KORVA::Navigate(TTxType kind, const std::string& operation, int move) {
    try {
        TClientDataSet& d = StationDataSet(kind);
        return move < 0 ? d.First() : move == 0 ? d.Next() : d.Last();
    } catch (...) {
        RethrowWithContext("TDM_KORVA::" + operation + " has failed.");
    }
}

bool TDM_KORVA::FmStationFirst() {
    return Navigate(ttFm, "FmStationFirst", -1);
}
bool TDM_KORVA::FmStationNext() {
    return Navigate(ttFm, "FmStationNext", 0);
}
bool TDM_KORVA::FmStationLast() {
    return Navigate(ttFm, "FmStationLast", 1);
}
bool TDM_KORVA::TvStationFirst() {
    return Navigate(ttTv, "TvStationFirst", -1);
}
bool TDM_KORVA::TvStationNext() {
    return Navigate(ttTv, "TvStationNext", 0);
}
bool TDM_KORVA::TvStationLast() {
    return Navigate(ttTv, "TvStationLast", 1);
}
bool TDM_KORVA::AmStationFirst() {
    return Navigate(ttAm, "AmStationFirst", -1);
}
bool TDM_KORVA::AmStationNext() {
    return Navigate(ttAm, "AmStationNext", 0);
}
bool TDM_KORVA::AmStationLast() {
    return Navigate(ttAm, "AmStationLast", 1);
}

// ---- records ---------------------------------------------------------------------------------

namespace {

TStationAntennaMode AntModeOf(const std::string& code) {
    const std::string c = Trim(code);
    return c == "D" ? samDirectional : c == "O" ? samOmni : samOther;
}

void SetPosition(TTx& station, const TClientDataSet& d) {
    TGeoCoord coord = station.GetCoord();
    coord.SetLatRad(d.GetFloat("Latitude"));
    coord.SetLonRad(d.GetFloat("Longitude"));
    station.SetCoord(coord);
}

}  // namespace

void TDM_KORVA::RecordToFmStation(TFm& station, const bool& withPatterns) {
    try {
        const TClientDataSet& d = ClientDataSetFm;
        station.Reset();
        station.SetChannel(d.GetInt("Channel"));
        station.SetClassCode(d.GetText("ClassCode"));
        station.SetCallSign(d.GetText("CallSign"));
        station.SetNetworkCode(d.GetText("NetworkCode"));
        station.SetBannerCode(d.GetText("BannerCode"));
        station.SetProvinceCode(d.GetText("ProvinceCode"));
        station.SetCountryCode(d.GetText("CountryCode"));
        SetPosition(station, d);
        station.SetName(d.GetText("City"));
        station.SetGroundLevel_mAmsl(d.GetFloat("GroundLevel_mAmsl"));
        station.SetRadCenter_mAmsl(d.GetFloat("RadCenter_mAmsl"));
        station.SetOverallHeight_mAgl(d.GetFloat("OverallHeight_mAgl"));
        station.SetBeamTilt_deg(d.GetFloat("BeamTilt_deg"));
        station.SetEHaat_mAgl(d.GetFloat("EHaat_mAgl"));
        station.SetVerPeakErp_W(d.GetFloat("VerPeakErp_W"));
        station.SetVerAvgErp_W(d.GetFloat("VerAvgErp_W"));
        station.SetHorPeakErp_W(d.GetFloat("HorPeakErp_W"));
        station.SetHorAvgErp_W(d.GetFloat("HorAvgErp_W"));
        station.SetLimitsCode(d.GetText("LimitsCode"));
        station.SetAntMode(AntModeOf(d.GetText("AntModeCode")));
        if (withPatterns)
            GetAssociatedPattern(station);
    } catch (...) {
        RethrowWithContext("TDM_KORVA::RecordToFmStation has failed.");
    }
}

void TDM_KORVA::RecordToTvStation(TTv& station, const bool& withPatterns) {
    try {
        const TClientDataSet& d = ClientDataSetTv;
        station.Reset();
        station.SetChannel(d.GetInt("Channel"));
        station.SetClassCode(d.GetText("ClassCode"));
        station.SetCallSign(d.GetText("CallSign"));
        station.SetNetworkCode(d.GetText("NetworkCode"));
        station.SetBannerCode(d.GetText("BannerCode"));
        station.SetProvinceCode(d.GetText("ProvinceCode"));
        station.SetCountryCode(d.GetText("CountryCode"));
        SetPosition(station, d);
        station.SetName(d.GetText("City"));
        station.SetLimitsCode(d.GetText("LimitsCode"));
        station.SetGroundLevel_mAmsl(d.GetFloat("GroundLevel_mAmsl"));
        station.SetRadCenter_mAmsl(d.GetFloat("RadCenter_mAmsl"));
        station.SetOverallHeight_mAgl(d.GetFloat("OverallHeight_mAgl"));
        station.SetBeamTilt_deg(d.GetFloat("BeamTilt_deg"));
        station.SetEHaat_mAgl(d.GetFloat("EHaat_mAgl"));
        station.SetVisualPeakErp_W(d.GetFloat("VisualPeakErp_W"));
        station.SetVisualAvgErp_W(d.GetFloat("VisualAvgErp_W"));
        station.SetAuralPeakErp_W(d.GetFloat("AuralPeakErp_W"));
        station.SetAuralAvgErp_W(d.GetFloat("AuralAvgErp_W"));
        station.SetOffsetPrec(d.GetText("OffsetPrec"));
        station.SetOffsetPrecInd(d.GetInt("OffsetPrecInd") != 0);
        station.SetModulationType(Trim(d.GetText("ModulationType")) == "D" ? tvmDigital
                                                                           : tvmAnalog);
        station.SetZone(TTvZone(d.GetInt("Zone") == 1 ? 0 : 1));
        station.SetAntMode(AntModeOf(d.GetText("AntModeCode")));
        if (withPatterns)
            GetAssociatedPattern(station);
    } catch (...) {
        RethrowWithContext("TDM_KORVA::RecordToTvStation has failed.");
    }
}

void TDM_KORVA::RecordToAmStation(TAm& station) {
    try {
        const TClientDataSet& d = ClientDataSetAm;
        station.Reset();
        station.SetCallSign(d.GetText("CallSign"));
        station.SetFrequency_MHz(d.GetFloat("Frequency_kHz") * 0.001);
        station.SetBannerCode(d.GetText("BannerCode"));
        station.SetClassCode(d.GetText("ClassCode"));
        station.SetProvinceCode(d.GetText("ProvinceCode"));
        station.SetCountryCode(d.GetText("CountryCode"));
        station.SetNetworkCode(d.GetText("NetworkCode"));
        station.SetName(d.GetText("City"));
        station.SetStatusCodeDay(d.GetText("StatusCodeDay"));
        station.SetStatusCodeNight(d.GetText("StatusCodeNight"));
        SetPosition(station, d);
    } catch (...) {
        RethrowWithContext("TDM_KORVA::RecordToAmStation has failed.");
    }
}

// ---- contours --------------------------------------------------------------------------------

bool TDM_KORVA::ReadContour(const std::string& callSign, const std::string& banner,
                            const std::string& name, TPattern& pattern) {
    PrepareDialect();
    TClientDataSet& d = ClientDataSetContour;
    const int azimuth = d.FieldIndex("Azimuth_deg"), distance = d.FieldIndex("Distance");
    d.DisableControls();
    try {
        pattern.Clear();
        d.EmptyDataSet();
        QueryActivation("SELECT azimuth_deg AS Azimuth_deg, distance AS Distance FROM " +
                            dialect_.Object("contour") +
                            " WHERE call_sign = ? AND banner_code = ? AND contour_type_code = ?"
                            " ORDER BY azimuth_deg",
                        {TSqlParam::Str(FormatCallSign(callSign)),
                         TSqlParam::Str(FormatBanner(banner)), TSqlParam::Str(name)},
                        [&](const std::vector<std::string>&, const TSqlValues& v) {
                            const double a = NumberOf(v[0]), r = NumberOf(v[1]);
                            d.Append();
                            d.SetFloat(azimuth, a);
                            d.SetFloat(distance, r);
                            pattern.Add(a, r);
                        });
    } catch (...) {
        d.EnableControls();
        d.First();
        throw;
    }
    d.EnableControls();
    d.First();
    return !d.IsEmpty();
}

namespace {

template <typename Read>
bool Contour(const char* operation, Read read) {
    try {
        return read();
    } catch (...) {
        RethrowWithContext(std::string("TDM_KORVA::") + operation + " has failed.");
    }
}

}  // namespace

bool TDM_KORVA::HAAT(const std::string& c, const std::string& b, TPattern& p) {
    return Contour("HAAT", [&] { return ReadContour(c, b, "HAAT", p); });
}
bool TDM_KORVA::ContourGradeA(const std::string& c, const std::string& b, TPattern& p) {
    return Contour("ContourGradeA", [&] { return ReadContour(c, b, "GRDA", p); });
}
bool TDM_KORVA::ContourGradeB(const std::string& c, const std::string& b, TPattern& p) {
    return Contour("ContourGradeB", [&] { return ReadContour(c, b, "GRDB", p); });
}
bool TDM_KORVA::Contour3000(const std::string& c, const std::string& b, TPattern& p) {
    return Contour("Contour3000", [&] { return ReadContour(c, b, "3000", p); });
}
bool TDM_KORVA::Contour500(const std::string& c, const std::string& b, TPattern& p) {
    return Contour("Contour500", [&] { return ReadContour(c, b, "500", p); });
}

// ---- hot lists -------------------------------------------------------------------------------

bool TDM_KORVA::IsHotListBuilt(const TTxType& kind) const {
    if (kind > ttAm)
        return false;
    return hotListBuilt_[kind];
}

void TDM_KORVA::BuildHotList(const TTxType& kind) {
    if (IsHotListBuilt(kind))
        return;
    if (kind > ttAm)
        throw Exception("Unknown tx type");
    PrepareDialect();
    TCCHotList& list = kind == ttFm ? FmHotList : kind == ttTv ? TvHotList : AmHotList;
    list.ResetList();
    try {
        QueryActivation(
            [&] {
                return "SELECT s.call_sign AS CallSign, s.banner_code AS BannerCode,"
                       " c.city_name AS City FROM " +
                       dialect_.Object("ct_city") + " c JOIN " + dialect_.Object("station") +
                       " s ON s.city_id = c.city_id WHERE s.station_type_code = ?"
                       " ORDER BY " +
                       TextOrder({"s.call_sign", "s.banner_code"});
            },
            {TSqlParam::Str(KindText(kind))},
            [&](const std::vector<std::string>&, const TSqlValues& v) {
                list.BuildList(TextOf(v[0]).c_str(), TextOf(v[1]).c_str(), TextOf(v[2]).c_str());
            });
    } catch (...) {
        // Half a list would pass for the whole one.
        list.ResetList();
        throw;
    }
    hotListBuilt_[kind] = true;
}

// ---- antenna patterns ------------------------------------------------------------------------

bool TDM_KORVA::AntPatternKeyList(const std::string& callSign, const std::string& banner) {
    TClientDataSet& d = ClientDataSetPatternList;
    try {
        PrepareDialect();
        const int calls = d.FieldIndex("CallSignBanner"), key = d.FieldIndex("Key");
        d.DisableControls();
        try {
            d.CancelRange();
            d.EmptyDataSet();
            QueryActivation(
                "SELECT call_sign AS CallSign, banner_code AS BannerCode,"
                " pattern_key_id AS PatternKey FROM " +
                    dialect_.Object("pattern_station") +
                    " WHERE call_sign = ? AND banner_code = ? ORDER BY pattern_key_id",
                {TSqlParam::Str(FormatCallSign(callSign)), TSqlParam::Str(FormatBanner(banner))},
                [&](const std::vector<std::string>&, const TSqlValues& v) {
                    std::string name = Utf8ToCp1252(TextOf(v[0]));
                    name.resize(std::max<size_t>(name.size(), 12), ' ');
                    d.Append();
                    d.SetText(calls, Cp1252ToUtf8(name) + TextOf(v[1]));
                    d.SetInt(key, IntegerOf(v[2]));
                });
        } catch (...) {
            d.EnableControls();
            d.First();
            throw;
        }
        d.EnableControls();
        d.First();
        return !d.IsEmpty();
    } catch (...) {
        RethrowWithContext("TDM_KORVA::AntPatternKeyList has failed.");
    }
}

bool TDM_KORVA::PatternKeyMove(const std::string& operation, int move, std::string& callSignBanner,
                               int& key) {
    try {
        TClientDataSet& d = ClientDataSetPatternList;
        const bool moved = move < 0 ? d.First() : move == 0 ? d.Next() : d.Last();
        if (moved) {
            key = d.GetInt("Key");
            callSignBanner = d.GetText("CallSignBanner");
        }
        return moved;
    } catch (...) {
        RethrowWithContext("TDM_KORVA::" + operation + " has failed.");
    }
}

bool TDM_KORVA::AntPatternKeyFirst(std::string& c, int& k) {
    return PatternKeyMove("AntPatternKeyFirst", -1, c, k);
}
bool TDM_KORVA::AntPatternKeyNext(std::string& c, int& k) {
    return PatternKeyMove("AntPatternKeyNext", 0, c, k);
}
bool TDM_KORVA::AntPatternKeyLast(std::string& c, int& k) {
    return PatternKeyMove("AntPatternKeyLast", 1, c, k);
}

bool TDM_KORVA::AntPatternDesc(int key, TAntennaPattern& pattern) {
    TClientDataSet& d = ClientDataSetPatternDesc;
    try {
        PrepareDialect();
        struct TRow {
            int Key = 0, Points = 0;
            std::string Orientation, Type, SpecialName;
            TDateTime Date = 0;
        };
        std::optional<TRow> first;
        QueryActivation(
            "SELECT a.pattern_key_id AS PatternKey, a.horiz_vert_code AS Orientation,"
            " a.pattern_type_code AS PatternType, a.pattern_points AS PointCount,"
            " a.pattern_date AS PatternDate, b.special_name AS SpecialName FROM " +
                dialect_.Object("pattern_description") + " a LEFT JOIN " +
                dialect_.Object("pattern_special_name") +
                " b ON b.pattern_key_id = a.pattern_key_id WHERE a.pattern_key_id = ?",
            {TSqlParam::Int(key)}, [&](const std::vector<std::string>&, const TSqlValues& v) {
                if (first)
                    return;
                first.emplace();
                first->Key = IntegerOf(v[0]);
                first->Orientation = TextOf(v[1]);
                first->Type = TextOf(v[2]);
                first->Points = IntegerOf(v[3]);
                first->Date = dialect_.ReadDate(v[4]);
                first->SpecialName = TextOf(v[5]);
            });
        pattern.Reset();
        d.EmptyDataSet();
        if (!first)
            return false;
        d.Append();
        d.SetInt(d.FieldIndex("Key"), first->Key);
        d.SetText(d.FieldIndex("Orientation"), first->Orientation);
        d.SetText(d.FieldIndex("Type"), first->Type);
        d.SetInt(d.FieldIndex("PointCount"), first->Points);
        d.SetFloat(d.FieldIndex("Date"), first->Date);
        const std::string type = Trim(first->Type);
        const TAntennaPatternType kind = type == "THEO"    ? aptTheoretical
                                         : type == "BRIEF" ? aptBrief
                                                           : aptPrecise;
        pattern.SetType(kind);
        pattern.SetDate(first->Date);
        pattern.SetUnit(guDb);
        pattern.SetOrientation(!first->Orientation.empty() && first->Orientation[0] == 'H'
                                   ? poHorizontal
                                   : poVertical);
        pattern.SetKey(first->Key);
        if (kind == aptTheoretical) {
            const std::string name = UpperCase(Trim(first->SpecialName));
            TAntennaPatternTheoreticalType theo = attUnknown;
            if (name == "OMNI")
                theo = attOmni;
            for (int bays = 1; bays <= 12; ++bays)
                if (name == FormatC("BAY-%02d", bays))
                    theo = TAntennaPatternTheoreticalType(bays);
            pattern.SetTheoType(theo);
        }
        return true;
    } catch (...) {
        RethrowWithContext("TDM_KORVA::AntPatternDesc has failed.");
    }
}

bool TDM_KORVA::AntPatternData(int key, TAntennaPattern& pattern) {
    TClientDataSet& d = ClientDataSetPatternData;
    try {
        PrepareDialect();
        const int keyField = d.FieldIndex("Key"), angle = d.FieldIndex("Angle_deg"),
                  gain = d.FieldIndex("Gain_dB");
        d.DisableControls();
        try {
            d.EmptyDataSet();
            pattern.Clear();
            QueryActivation(
                "SELECT pattern_key_id AS PatternKey, angle_deg AS Angle_deg, gain_db AS Gain_dB"
                " FROM " +
                    dialect_.Object("pattern_datapoint") +
                    " WHERE pattern_key_id = ? ORDER BY angle_deg",
                {TSqlParam::Int(key)}, [&](const std::vector<std::string>&, const TSqlValues& v) {
                    const double a = NumberOf(v[1]);
                    // Gains above 0 dB are not physical.
                    const double g = std::min(0.0, NumberOf(v[2]));
                    d.Append();
                    d.SetInt(keyField, IntegerOf(v[0]));
                    d.SetFloat(angle, a);
                    d.SetFloat(gain, g);
                    pattern.Add(a, g);
                });
        } catch (...) {
            d.EnableControls();
            d.First();
            throw;
        }
        d.EnableControls();
        d.First();
        return !d.IsEmpty();
    } catch (...) {
        RethrowWithContext("TDM_KORVA::AntPatternData has failed.");
    }
}

bool TDM_KORVA::AntPattern(int key, TAntennaPattern& pattern) {
    try {
        pattern.Reset();
        if (!AntPatternDesc(key, pattern))
            return false;
        // The model computes such a pattern from its type.
        if (pattern.GetType() == aptTheoretical && pattern.GetTheoType() != attUnknown)
            return true;
        return AntPatternData(key, pattern);
    } catch (...) {
        RethrowWithContext("TDM_KORVA::AntPattern has failed.");
    }
}

void TDM_KORVA::GetAssociatedPattern(TStation& station) {
    std::string callSignBanner;
    int key = 0;
    if (AntPatternKeyList(station.GetCallSign(), station.GetBannerCode()) &&
        AntPatternKeyFirst(callSignBanner, key)) {
        // The list moves while each pattern is read; walk a copy of the station's rows.
        std::vector<std::pair<std::string, int>> rows;
        do rows.emplace_back(callSignBanner, key);
        while (AntPatternKeyNext(callSignBanner, key));
        for (const auto& [name, patternKey] : rows) {
            TAntennaPattern work;
            AntPattern(patternKey, work);
            work.SetCallSignBanner2(name);
            station.AddAntPat(work);
        }
    }
    int position = 0, chosen = -1;
    for (TAntennaPattern* p = station.GetFirstHorAntPat(); p;
         p = station.GetNextHorAntPat(), ++position)
        if (p->Size() > 0)
            chosen = position;
    if (chosen >= 0)
        station.SetDefaultHorAntPat(chosen);
    position = 0;
    chosen = -1;
    for (TAntennaPattern* p = station.GetFirstVerAntPat(); p;
         p = station.GetNextVerAntPat(), ++position)
        if (p->Size() > 0)
            chosen = position;
    if (chosen >= 0)
        station.SetDefaultVerAntPat(chosen);
}

bool TDM_KORVA::PatternListByCallSign(const TTxType& kind, const std::string& callSign) {
    TClientDataSet& out = ClientDataSetPatternListByCallSign;
    try {
        out.EmptyDataSet();
        if (callSign.empty())
            return false;
        PrepareDialect();
        const TCentralDialect& d = dialect_;
        out.DisableControls();
        try {
            QueryActivation(
                [&] {
                    return "SELECT ps.call_sign AS call_sign, ps.banner_code AS banner_code,"
                           " ps.pattern_key_id AS pattern_key_id, pd.horiz_vert_code AS "
                           "horiz_vert_code,"
                           " pd.pattern_type_code AS pattern_type_code, pd.pattern_points AS "
                           "pattern_points,"
                           " pd.pattern_date AS pattern_date, c.city_name AS city_name FROM " +
                           d.Object("pattern_station") + " ps JOIN " +
                           d.Object("pattern_description") +
                           " pd ON pd.pattern_key_id = ps.pattern_key_id JOIN " +
                           d.Object("station") +
                           " s ON s.call_sign = ps.call_sign AND s.banner_code = ps.banner_code "
                           "JOIN " +
                           d.Object("ct_city") +
                           " c ON c.city_id = s.city_id"
                           " WHERE ps.call_sign LIKE ? ESCAPE '!' AND pd.pattern_points > 0"
                           " AND s.station_type_code = ?"
                           " ORDER BY " +
                           TextOrder({"ps.call_sign", "ps.banner_code"}) + ", ps.pattern_key_id";
                },
                {TSqlParam::Str(EscapeLike(FormatCallSign(callSign)) + "%"),
                 TSqlParam::Str(kind == ttFm ? "FM" : "TV")},
                [&](const std::vector<std::string>&, const TSqlValues& v) {
                    out.Append();
                    out.SetInt(out.FieldIndex("PatternKey"), IntegerOf(v[2]));
                    out.SetText(out.FieldIndex("CallSign"), TextOf(v[0]));
                    out.SetText(out.FieldIndex("BannerCode"), TextOf(v[1]));
                    out.SetText(out.FieldIndex("City"), TextOf(v[7]));
                    out.SetText(out.FieldIndex("PatternOrientation"), TextOf(v[3]));
                    out.SetText(out.FieldIndex("PatternType"), TextOf(v[4]));
                    out.SetInt(out.FieldIndex("PatternPointsCount"), IntegerOf(v[5]));
                    out.SetFloat(out.FieldIndex("PatternDate"), d.ReadDate(v[6]));
                });
        } catch (...) {
            out.EnableControls();
            out.First();
            throw;
        }
        out.EnableControls();
        out.First();
        return !out.IsEmpty();
    } catch (...) {
        RethrowWithContext("TFormPatternDatabase::LoadPatternFromOracle failed.");
    }
}

// ---- code lists ------------------------------------------------------------------------------

namespace {

int KindOffset(TTxType kind) {
    return kind == ttFm ? 0 : kind == ttTv ? 1 : 2;
}

}  // namespace

// Each code has two rows, English first (ordered by language). The rows are grouped by code, so
// a code that lacks its second row keeps its own text in both languages and leaves the codes
// after it in their places.
void TDM_KORVA::LoadCodes(TCodeFamily family, const std::function<std::string()>& sql,
                          const std::vector<TSqlParam>& params) {
    codeLists_[family].reset();
    TCodeList lists;
    bool frenchSeen = true;
    QueryActivation(sql, params, [&](const std::vector<std::string>&, const TSqlValues& v) {
        const std::string code = TextOf(v[0]), text = TextOf(v[1]);
        if (!lists.Codes.empty() && lists.Codes.back() == code) {
            if (!frenchSeen) {
                lists.French.back() = text;
                frenchSeen = true;
            }
            return;
        }
        lists.Codes.push_back(code);
        lists.English.push_back(text);
        lists.French.push_back(text);
        frenchSeen = false;
    });
    // Kept only when complete: a list that failed half way would answer wrongly until the next
    // disconnection.
    codeLists_[family] = std::move(lists);
}

void TDM_KORVA::SetBannerList(const TTxType& kind) {
    try {
        PrepareDialect();
        LoadCodes(TCodeFamily(cfFmBanner + KindOffset(kind)),
                  [&] {
                      return "SELECT banner_code, description, language_ind FROM " +
                             dialect_.Object("ct_station_banner") +
                             " WHERE station_type_code = ? ORDER BY " +
                             TextOrder({"banner_code", "language_ind"});
                  },
                  {TSqlParam::Str(KindText(kind))});
    } catch (...) {
        RethrowWithContext("TDM_KORVA::SetBannerList has failed.");
    }
}

void TDM_KORVA::SetClassList(const TTxType& kind) {
    try {
        PrepareDialect();
        LoadCodes(TCodeFamily(cfFmClass + KindOffset(kind)),
                  [&] {
                      return "SELECT station_class_code, description, language_ind FROM " +
                             dialect_.Object("ct_station_class") +
                             " WHERE station_type_code = ? ORDER BY " +
                             TextOrder({"station_class_code", "language_ind"});
                  },
                  {TSqlParam::Str(KindText(kind))});
    } catch (...) {
        RethrowWithContext("TDM_KORVA::SetClassList has failed.");
    }
}

void TDM_KORVA::SetNetworkList(const TTxType& kind) {
    try {
        PrepareDialect();
        LoadCodes(TCodeFamily(cfFmNetwork + KindOffset(kind)),
                  [&] {
                      return "SELECT network_code, description, language_ind FROM " +
                             dialect_.Object("ct_station_network") +
                             " WHERE station_type_code = ? ORDER BY " +
                             TextOrder({"network_code", "language_ind"});
                  },
                  {TSqlParam::Str(KindText(kind))});
    } catch (...) {
        RethrowWithContext("TDM_KORVA::SetNetworkList has failed.");
    }
}

void TDM_KORVA::SetCountryList() {
    try {
        PrepareDialect();
        LoadCodes(cfCountry,
                  [&] {
                      return "SELECT country_code, description, language_ind FROM " +
                             dialect_.Object("ct_country") + " ORDER BY " +
                             TextOrder({"country_code", "language_ind"});
                  },
                  {});
    } catch (...) {
        RethrowWithContext("TDM_KORVA::SetCountryList has failed.");
    }
}

void TDM_KORVA::SetProvinceList(const std::string& country) {
    try {
        const std::string wanted = UpperCase(Trim(country));
        if (codeLists_[cfProvince] && wanted == provinceCountryHeld_)
            return;
        PrepareDialect();
        provinceCountryHeld_.clear();
        LoadCodes(cfProvince,
                  [&] {
                      return "SELECT province_code, description, language_ind FROM " +
                             dialect_.Object("ct_province") + " WHERE country_code = ? ORDER BY " +
                             TextOrder({"province_code", "language_ind"});
                  },
                  {TSqlParam::Str(wanted)});
        provinceCountryHeld_ = wanted;
    } catch (...) {
        RethrowWithContext("TDM_KORVA::SetProvinceList has failed.");
    }
}

void TDM_KORVA::DestroyAllStringList() {
    codeLists_.Reset();
    provinceCountryHeld_.clear();
}

void TDM_KORVA::EnsureLoaded(TCodeFamily family) {
    if (codeLists_[family])
        return;
    if (family == cfCountry) {
        SetCountryList();
    } else if (family != cfProvince) {
        const TTxType kind = TTxType(family % 3 == 0 ? ttFm : family % 3 == 1 ? ttTv : ttAm);
        if (family <= cfAmBanner)
            SetBannerList(kind);
        else if (family <= cfAmClass)
            SetClassList(kind);
        else
            SetNetworkList(kind);
    }
}

KV_CODE_LIST_ACCESSORS(TDM_KORVA, FmBanner, cfFmBanner)
KV_CODE_LIST_ACCESSORS(TDM_KORVA, TvBanner, cfTvBanner)
KV_CODE_LIST_ACCESSORS(TDM_KORVA, AmBanner, cfAmBanner)
KV_CODE_LIST_ACCESSORS(TDM_KORVA, FmClass, cfFmClass)
KV_CODE_LIST_ACCESSORS(TDM_KORVA, TvClass, cfTvClass)
KV_CODE_LIST_ACCESSORS(TDM_KORVA, AmClass, cfAmClass)
KV_CODE_LIST_ACCESSORS(TDM_KORVA, FmNetwork, cfFmNetwork)
KV_CODE_LIST_ACCESSORS(TDM_KORVA, TvNetwork, cfTvNetwork)
KV_CODE_LIST_ACCESSORS(TDM_KORVA, AmNetwork, cfAmNetwork)
KV_CODE_LIST_ACCESSORS(TDM_KORVA, Country, cfCountry)

void TDM_KORVA::GetProvinceCodeList(std::vector<std::string>& list, const std::string& country) {
    try {
        SetProvinceList(country);
    } catch (...) {
        RethrowWithContext("TDM_KORVA::GetProvinceCodeList has failed.");
    }
    codeLists_.Codes(cfProvince, "GetProvinceCodeList", list);
}

void TDM_KORVA::GetProvinceDescList(std::vector<std::string>& list, const std::string& country,
                                    const TLanguage& language) {
    try {
        SetProvinceList(country);
    } catch (...) {
        RethrowWithContext("TDM_KORVA::GetProvinceDescList has failed.");
    }
    codeLists_.Descs(cfProvince, "GetProvinceDescList", list, language);
}

void TDM_KORVA::GetProvinceDescList(std::vector<std::string>& list, const std::string& country) {
    GetProvinceDescList(list, country, language_);
}

std::string TDM_KORVA::GetProvinceDesc(const std::string& province, const std::string& country,
                                       const TLanguage& language) {
    try {
        SetProvinceList(country);
    } catch (...) {
        RethrowWithContext("TDM_KORVA::GetProvinceDesc has failed.");
    }
    return codeLists_.Desc(cfProvince, "GetProvinceDesc", province, language);
}

std::string TDM_KORVA::GetProvinceDesc(const std::string& province, const std::string& country) {
    return GetProvinceDesc(province, country, language_);
}

}  // namespace kv
