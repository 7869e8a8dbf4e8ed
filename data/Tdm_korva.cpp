/*
 * Reads station, contour, antenna-pattern and code-list data from the central database, SQLite or
 * ODBC as TCentralSettings says, into the datasets and lists of its TStationSource base.
 * PrepareDialect reads the settings once and sets a provisional dialect so SQL can be built before
 * connecting. Connect then opens the connection, retrying logins on ODBC, and replaces the dialect
 * with one for the server actually reached. Every query goes through QueryActivation, which
 * connects on demand and asks for its SQL text only afterwards, so that text uses the final
 * dialect. RunStationQuery turns result rows into dataset rows and composes the position and
 * limitation fields; LoadCodes fills codeLists_ one whole family at a time.
 */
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
#include "data/Tstationrow.h"
#include "model/Geobox.h"
#include "model/Geoconst.h"
#include "model/Rad2sexagstringint.h"
#include "model/Sexag2rad.h"

namespace kv {

namespace {

using F = TFieldType;

// The value of a column: text, or the number at its start (0 when NULL or not a number).
std::string TextOf(const std::optional<std::string>& value) {
    // Only trailing blanks are removed here, and NULL becomes an empty text.
    return value ? TrimRight(*value) : std::string();
}

double NumberOf(const std::optional<std::string>& value) {
    if (!value)
        return 0;
    const std::string t = Trim(*value);
    size_t used = 0;
    const double number = ParseFloatPrefix(t, used);
    // Only the leading number counts: "12abc" gives 12, and "abc" gives 0 because nothing was
    // consumed.
    return used == 0 ? 0.0 : number;
}

int IntegerOf(const std::optional<std::string>& value) {
    const double number = std::trunc(NumberOf(value));
    // The value is truncated and then clamped: "3e10" gives 2147483647, and "-7.9" gives -7. The
    // lower clamp is -2147483647.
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
        // std::map::emplace keeps the first column when two names fold to the same capitals.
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
    // std::stoll throws std::invalid_argument when the text does not start with a number.
    return std::stoll(text);
}

// The packed signed position of a station row, as the distance function takes it.
const char* const kLatitudeOfStation =
    "CASE s.lat_card_1 WHEN 'S' THEN -(s.lat_deg_1 * 10000 + s.lat_min_1 * 100 + s.lat_sec_1)"
    " ELSE s.lat_deg_1 * 10000 + s.lat_min_1 * 100 + s.lat_sec_1 END";
// The packing is degrees * 10000 + minutes * 100 + seconds, negative unless the card is 'E'.
// 75°30'15" W becomes -753015.
const char* const kLongitudeOfStation =
    "CASE s.long_card_1 WHEN 'E' THEN s.long_deg_1 * 10000 + s.long_min_1 * 100 + s.long_sec_1"
    " ELSE -(s.long_deg_1 * 10000 + s.long_min_1 * 100 + s.long_sec_1) END";
// These read the outer query's q columns under the names the base select gives them. Every
// latitude card except 'S' counts as north.
const char* const kLatitudeOfRow =
    "CASE q.LatitudeCard WHEN 'S' THEN -(q.LatitudeDeg * 10000 + q.LatitudeMin * 100 + "
    "q.LatitudeSec) ELSE q.LatitudeDeg * 10000 + q.LatitudeMin * 100 + q.LatitudeSec END";
const char* const kLongitudeOfRow =
    "CASE q.LongitudeCard WHEN 'E' THEN q.LongitudeDeg * 10000 + q.LongitudeMin * 100 + "
    "q.LongitudeSec ELSE -(q.LongitudeDeg * 10000 + q.LongitudeMin * 100 + q.LongitudeSec) END";

}  // namespace

// The fourth and fifth definition lists carry the field names that ReadContour and AntPatternData
// look up.
TDM_KORVA::TDM_KORVA()
    : TStationSource(
          "TDM_KORVA",
          {CentralStationTable(ttFm),
           CentralStationTable(ttTv),
           CentralStationTable(ttAm),
           {{"Azimuth_deg", F::Float, 0}, {"Distance", F::Float, 0}},
           {{"Key", F::SmallInt, 0}, {"Angle_deg", F::Float, 0}, {"Gain_dB", F::Float, 0}},
           12}) {}

// Setting settingsGiven_ makes PrepareDialect use these settings instead of reading the registry.
TDM_KORVA::TDM_KORVA(TCentralSettings settings) : TDM_KORVA() {
    settings_ = std::move(settings);
    settingsGiven_ = true;
}

TDM_KORVA::~TDM_KORVA() {
    Disconnect();
}

// ---- connection ------------------------------------------------------------------------------

void TDM_KORVA::PrepareDialect() const {
    // A failed Check throws before settingsRead_ is set, so the next call reads and checks again.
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
    // The Oracle message is chosen when the connected dialect is Oracle or, before connecting,
    // when the ODBC string contains "ORACLE" in any case.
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
        // The connection object is built once from the settings; reconnecting and retrying reuse
        // it.
        if (!connection_) {
            if (settings_.IsOdbc())
                connection_ = std::make_unique<TOdbcCentral>(settings_.Database);
            else
                connection_ = std::make_unique<TSqliteCentral>(settings_.Database, true);
        }
        std::string lastFailure;
        // The first pass opens with empty credentials unless a login was already asked for. Each
        // ODBC refusal sets loginPrompt_, so the next pass shows the dialog.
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
                // The user name is kept to fill the next dialog.
                userName_ = user;
            }
            try {
                connection_->Open(user, password);
                // The password is wiped as soon as Open has used it.
                std::fill(password.begin(), password.end(), '\0');
                // The provisional dialect is replaced using the product name the server reports.
                dialect_ = TCentralDialect(TCentralDialect::ServerOf(connection_->ServerName()),
                                           settings_.Schema);
                for (const std::string& sql : dialect_.SessionSetup()) connection_->Execute(sql);
                // A failed check goes through the same refusal path as a failed Open.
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
                // An unreachable server ends the cycle at once, with its name in the message.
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
                // From now on, every Connect asks for a login before its first attempt.
                loginPrompt_ = true;
            }
        }
    } catch (...) {
        // Cancel, a final failure and any other error all close the connection and get the
        // connect-failure text in front.
        if (connection_)
            connection_->Close();
        RethrowWithContext(ConnectFailedText());
    }
}

void TDM_KORVA::Disconnect() {
    if (connection_)
        connection_->Close();
    // Code lists and hot lists are dropped so that they reload from the next connection.
    DestroyAllStringList();
    ResetHotLists();
}

void TDM_KORVA::QueryActivation(const std::string& sql, const std::vector<TSqlParam>& params,
                                const TSqlRowHandler& row) {
    QueryActivation([&] { return sql; }, params, row);
}

void TDM_KORVA::QueryActivation(const std::function<std::string()>& sqlText,
                                const std::vector<TSqlParam>& params, const TSqlRowHandler& row) {
    try {
        Connect();
        // The SQL is built after Connect, so object names and ordering follow the dialect of the
        // server reached rather than the provisional one.
        const std::string sql = sqlText();
        // When rowObserver_ is set, it runs before each row reaches the handler.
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
    // Keys are compared as trimmed capitals: " cbf " becomes "CBF".
    return UpperCase(Trim(callSign));
}

std::string TDM_KORVA::FormatBanner(const std::string& banner) const {
    return UpperCase(Trim(banner));
}

// ---- base queries ----------------------------------------------------------------------------

std::string TDM_KORVA::GetFmSql() const {
    PrepareDialect();
    const TCentralDialect& d = dialect_;
    // Each base query ends in a WHERE clause, because callers append " AND ..." conditions to it.
    // The LEFT JOIN keeps stations that have no limitations row.
    return "SELECT " + CentralSelectList(ttFm) + " FROM " + d.Object("station") +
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
    return "SELECT " + CentralSelectList(ttTv) + " FROM " + d.Object("station") +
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
    // The AM query has no limitations join, and it excludes banner 'X' where FM and TV exclude
    // 'XX'.
    return "SELECT " + CentralSelectList(ttAm) + " FROM " + d.Object("station") +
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

bool TDM_KORVA::RunStationQuery(TTxType kind, const std::function<std::string()>& sql,
                                const std::vector<TSqlParam>& params) {
    // Fills the dataset of the given kind from one query and reports whether any row came back.
    // The SQL is built lazily through QueryActivation.
    TClientDataSet& d = StationTable(kind);
    struct TTarget {
        size_t Column;
        int Field;
        TFieldRead Read;
    };
    std::vector<TTarget> targets;
    std::optional<TColumns> columns;
    // The inputs of the composed fields: the position, and the limitation code.
    struct TComposed {
        size_t LatDeg = 0, LatMin = 0, LatSec = 0, LatCard = 0, LonDeg = 0, LonMin = 0, LonSec = 0,
               LonCard = 0, ToUsa = 0, OverParams = 0, Domestic = 0, Limit = 0;
    } composed;
    // Latitude and Longitude must exist. LimitsCode may not, in which case FindField gives -1; AM
    // never writes it.
    const int latitude = d.FieldIndex("Latitude"), longitude = d.FieldIndex("Longitude");
    const int limits = d.FindField("LimitsCode");
    // Observers get one Data notice at the end instead of one per row.
    d.DisableControls();
    try {
        // With no range and no sort, Append never marks the set dirty, so rows keep the query's
        // ORDER BY order.
        d.CancelRange();
        d.SetIndexFieldNames("");
        d.EmptyDataSet();
        QueryActivation(
            sql, params, [&](const std::vector<std::string>& names, const TSqlValues& v) {
                // The columns are looked up once, at the first row.
                if (!columns) {
                    // Columns are resolved once, at the first row. A missing column throws through
                    // At, which aborts the query.
                    columns.emplace(names);
                    const TColumns& col = *columns;
                    // Only fields that the central table supplies directly get a target; the
                    // composed fields are set below.
                    for (const TStationField& field : StationFields(kind))
                        if (field.Central.InTable && field.Central.Source != nullptr)
                            targets.push_back(
                                {col.At(field.Name), d.FieldIndex(field.Name), field.Central.Read});
                    composed.LatDeg = col.At("LatitudeDeg");
                    composed.LatMin = col.At("LatitudeMin");
                    composed.LatSec = col.At("LatitudeSec");
                    composed.LatCard = col.At("LatitudeCard");
                    composed.LonDeg = col.At("LongitudeDeg");
                    composed.LonMin = col.At("LongitudeMin");
                    composed.LonSec = col.At("LongitudeSec");
                    composed.LonCard = col.At("LongitudeCard");
                    // FM and TV need extra columns for their limitation code; AM needs none.
                    if (kind == ttFm) {
                        composed.ToUsa = col.At("ss_to_usa_ind");
                        composed.OverParams = col.At("over_params_ind");
                        composed.Domestic = col.At("ss_domestic_ind");
                        composed.Limit = col.At("LimitCode");
                    } else if (kind == ttTv) {
                        composed.Limit = col.At("LimitsCode");
                    }
                }
                // A flag is true only for "T" after trimming.
                const auto yes = [&](size_t column) { return Trim(TextOf(v[column])) == "T"; };
                // Append makes the new row current, so the setters below fill it.
                d.Append();
                for (const TTarget& t : targets) {
                    const auto& value = v[t.Column];
                    switch (t.Read) {
                        case TFieldRead::Text:
                            d.SetText(t.Field, TextOf(value));
                            break;
                        case TFieldRead::Integer:
                            d.SetInt(t.Field, IntegerOf(value));
                            break;
                        case TFieldRead::Flag:
                            d.SetInt(t.Field, yes(t.Column) ? 1 : 0);
                            break;
                        default:
                            d.SetFloat(t.Field, NumberOf(value));
                            break;
                    }
                }
                const TComposed& c = composed;
                const std::string latCard = Trim(TextOf(v[c.LatCard]));
                d.SetFloat(latitude,
                           Sexag2Rad(IntegerOf(v[c.LatDeg]), IntegerOf(v[c.LatMin]),
                                     IntegerOf(v[c.LatSec]), latCard == "N" || latCard.empty()));
                d.SetFloat(longitude,
                           Sexag2Rad(IntegerOf(v[c.LonDeg]), IntegerOf(v[c.LonMin]),
                                     IntegerOf(v[c.LonSec]), Trim(TextOf(v[c.LonCard])) == "E"));
                if (kind == ttFm) {
                    std::string code;
                    // The FM code is three marker positions followed by the limit number: to-USA
                    // T, over-params F, domestic T and limit 3 give "* #3".
                    code += yes(c.ToUsa) ? '*' : ' ';
                    code += yes(c.OverParams) ? 'O' : ' ';
                    code += yes(c.Domestic) ? '#' : ' ';
                    d.SetText(limits, code + std::to_string(IntegerOf(v[c.Limit])));
                } else if (kind == ttTv) {
                    // The TV code is "L" and the number, so 5 gives "L5".
                    d.SetText(limits, "L" + std::to_string(IntegerOf(v[c.Limit])));
                }
            });
    } catch (...) {
        // On failure, the rows already read stay; controls are re-enabled and the cursor is placed
        // before the exception is rethrown.
        d.EnableControls();
        d.First();
        throw;
    }
    d.EnableControls();
    d.First();
    // The result is true when at least one row was read.
    return !d.IsEmpty();
}

namespace {

std::string BaseSql(const TDM_KORVA& db, TTxType kind) {
    return kind == ttFm ? db.GetFmSql() : kind == ttTv ? db.GetTvSql() : db.GetAmSql();
}

// The call-sign column of each kind's base query.
const char* CallSignColumn(TTxType kind) {
    // FM and TV take the call sign from their detail table, AM from the station table.
    return kind == ttFm ? "f.call_sign" : kind == ttTv ? "t.call_sign" : "s.call_sign";
}

// The banner column of each kind's base query.
const char* BannerColumn(TTxType kind) {
    return kind == ttFm ? "f.banner_code" : kind == ttTv ? "t.banner_code" : "s.banner_code";
}

}  // namespace

bool TDM_KORVA::FindStation(TTxType kind, const std::string& callSign, const std::string& banner,
                            TTx& station, bool withPatterns) {
    try {
        const bool found = RunStationQuery(
            kind,
            [&] {
                // The parameters bind in text order: call sign, then banner.
                return BaseSql(*this, kind) + " AND " + CallSignColumn(kind) + " = ? AND " +
                       BannerColumn(kind) + " = ?";
            },
            {TSqlParam::Str(FormatCallSign(callSign)), TSqlParam::Str(FormatBanner(banner))});
        // RunStationQuery leaves the cursor on the first row, which is the row RecordToStation
        // reads.
        if (found)
            RecordToStation(kind, station, withPatterns);
        return found;
    } catch (...) {
        Failed(KindOperation(kind, "StationFind"));
    }
}

// Rows of equal city, call sign or channel come in the order of call sign and banner, so that
// every server gives the same list. The city condition picks the cities first: the names are
// folded once per city, not once per station.
bool TDM_KORVA::StationListCity(const std::string& city, const TTxType& kind) {
    PrepareDialect();
    // Both sides are compared as accentless capitals: the pattern is folded here, and city names
    // are folded by TRANSLATE in SQL. "Montréal" is searched as "MONTREAL%", a prefix match.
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
    // The column is held as a std::string so that its c_str stays valid while the lambda runs.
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
    // The corner box limits the rows on packed integer ranges, and the distance test then keeps
    // only those inside the circle.
    PrepareDialect();
    TGeoCoord sw, ne;
    bool northPole = false, southPole = false;
    GeoBox(centre, radius, sw, ne, northPole, southPole);
    const long long south = PackedOf(sw.LatStringInt()), north = PackedOf(ne.LatStringInt());
    const long long west = PackedOf(sw.LonStringInt()), east = PackedOf(ne.LonStringInt());
    // This is the packed value of pi radians, 180 degrees, used as the edge of each half of a box
    // that wraps.
    const long long p = PackedOf(Rad2SexagStringInt(Pi));
    std::vector<TSqlParam> params{TSqlParam::Int(south), TSqlParam::Int(north)};
    std::string longitude;
    // When west is greater than east, the box crosses the 180th meridian.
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
    // The parameter order must match the ? order: south, north, the longitude bounds, then the
    // centre latitude, the centre longitude and the radius.
    params.push_back(TSqlParam::Int(PackedOf(centre.LatStringInt())));
    params.push_back(TSqlParam::Int(PackedOf(centre.LonStringInt())));
    params.push_back(TSqlParam::Float(radius));
    return RunStationQuery(
        kind,
        [&] {
            // The inner query filters by the box, and the outer one applies DistanceFunction to
            // the packed positions. The ORDER BY uses q's column names.
            return "SELECT * FROM (" + BaseSql(*this, kind) + " AND (" + kLatitudeOfStation +
                   ") BETWEEN ? AND ?" + longitude + ") q WHERE " + dialect_.DistanceFunction() +
                   "(" + kLatitudeOfRow + ", " + kLongitudeOfRow + ", ?, ?) <= ? ORDER BY " +
                   TextOrder({"q.CallSign", "q.BannerCode"});
        },
        params);
}

// Joins the dialect's byte-order form of each column with commas, so {"a", "b"} becomes
// ByteOrder(a), ByteOrder(b).
std::string TDM_KORVA::TextOrder(std::initializer_list<const char*> columns) const {
    std::string out;
    for (const char* column : columns)
        out += (out.empty() ? "" : ", ") + dialect_.ByteOrder(column);
    return out;
}

bool TDM_KORVA::RunList(TTxType kind, const std::string& operation, const TStationQuery& query) {
    try {
        // The "all" forms add only an ORDER BY, so the base query's banner exclusion still
        // applies.
        const auto all = [&](const std::function<std::string()>& order) {
            return RunStationQuery(
                kind, [&] { return BaseSql(*this, kind) + " ORDER BY " + order(); }, {});
        };
        switch (query.By) {
            case TStationQuery::City:
                return StationListCity(query.Text, kind);
            case TStationQuery::AllCity:
                return all([this] {
                    return TextOrder({"c.city_name", "s.call_sign", "s.banner_code"});
                });
            case TStationQuery::CallSign:
                return StationListCallSign(query.Text, kind);
            case TStationQuery::AllCallSign:
                return all([&] { return TextOrder({CallSignColumn(kind), "s.banner_code"}); });
            case TStationQuery::Channel:
                return StationListChannels(query.ChannelNumber, kind);
            case TStationQuery::AllChannels:
                return all([this] {
                    return "s.channel, " + TextOrder({"s.call_sign", "s.banner_code"});
                });
            case TStationQuery::Circle:
                return StationListCircle(query.Radius, query.Centre, kind);
        }
        // Any By value not listed returns false.
        return false;
    } catch (...) {
        Failed(operation);
    }
}

// ---- records ---------------------------------------------------------------------------------

void TDM_KORVA::FillRecord(TTxType kind, TTx& station) {
    ApplyCentralRow(kind, StationTable(kind), station);
}

// ---- contours --------------------------------------------------------------------------------

bool TDM_KORVA::ReadContour(const std::string& callSign, const std::string& banner,
                            const std::string& name, TPattern& pattern) {
    PrepareDialect();
    // The contour dataset and the pattern are filled from the same rows.
    TClientDataSet& d = ClientDataSetContour;
    const int azimuth = d.FieldIndex("Azimuth_deg"), distance = d.FieldIndex("Distance");
    d.DisableControls();
    try {
        // The pattern is cleared first; after a failure it holds the points read so far.
        pattern.Clear();
        d.EmptyDataSet();
        // Ordering by azimuth makes the points reach the pattern in ascending angle.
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

bool TDM_KORVA::NamedContour(const std::string& operation, const std::string& callSign,
                             const std::string& banner, const std::string& name,
                             TPattern& pattern) {
    try {
        return ReadContour(callSign, banner, name, pattern);
    } catch (...) {
        Failed(operation);
    }
}

// ---- hot lists -------------------------------------------------------------------------------

void TDM_KORVA::FillHotList(TTxType kind, TCCHotList& list) {
    PrepareDialect();
    QueryActivation(
        [&] {
            // Every station of the kind goes to BuildList in call-sign order.
            return "SELECT s.call_sign AS CallSign, s.banner_code AS BannerCode,"
                   " c.city_name AS City FROM " +
                   dialect_.Object("ct_city") + " c JOIN " + dialect_.Object("station") +
                   " s ON s.city_id = c.city_id WHERE s.station_type_code = ?"
                   " ORDER BY " +
                   TextOrder({"s.call_sign", "s.banner_code"});
        },
        {TSqlParam::Str(KindText(kind))},
        [&](const std::vector<std::string>&, const TSqlValues& v) {
            // The c_str pointers point into temporaries and are valid only during the call.
            list.BuildList(TextOf(v[0]).c_str(), TextOf(v[1]).c_str(), TextOf(v[2]).c_str());
        });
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
                    // The call sign is padded to at least 12 code page 1252 characters before the
                    // banner is appended: "CBF" and "FM" give "CBF", nine blanks, then "FM".
                    // Longer call signs are not cut.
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
                // Only the first row is used; several special names in the LEFT JOIN would give
                // several rows.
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
        // The pattern and dataset are reset only after the query succeeds, so a failed query
        // leaves them as they were.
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
        // "THEO" maps to theoretical, "BRIEF" to brief, and any other text to precise.
        const TAntennaPatternType kind = type == "THEO"    ? aptTheoretical
                                         : type == "BRIEF" ? aptBrief
                                                           : aptPrecise;
        pattern.SetType(kind);
        pattern.SetDate(first->Date);
        pattern.SetUnit(guDb);
        // Orientation is horizontal only for a leading 'H'; an empty code is vertical.
        pattern.SetOrientation(!first->Orientation.empty() && first->Orientation[0] == 'H'
                                   ? poHorizontal
                                   : poVertical);
        pattern.SetKey(first->Key);
        if (kind == aptTheoretical) {
            const std::string name = UpperCase(Trim(first->SpecialName));
            TAntennaPatternTheoreticalType theo = attUnknown;
            if (name == "OMNI")
                theo = attOmni;
            // "BAY-01" to "BAY-12" map to the theoretical type whose value is the bay count, and
            // "OMNI" maps to attOmni. Any other name stays unknown.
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
    // The default horizontal pattern is the last one with points. The position counts every
    // pattern, including empty ones.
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
        // The dataset is emptied first, so an empty call sign returns false and leaves nothing
        // behind.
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
    // Each group of families is ordered FM, TV, AM, so base plus offset picks the kind: cfFmClass
    // + 1 is cfTvClass.
    return kind == ttFm ? 0 : kind == ttTv ? 1 : 2;
}

}  // namespace

// Each code has two rows, English first (ordered by language). The rows are grouped by code, so
// a code that lacks its second row keeps its own text in both languages and leaves the codes
// after it in their places.
void TDM_KORVA::LoadCodes(TCodeFamily family, const std::function<std::string()>& sql,
                          const std::vector<TSqlParam>& params) {
    // The slot is emptied first, so a failed query leaves the family absent and the next access
    // loads again.
    codeLists_[family].reset();
    TCodeList lists;
    bool frenchSeen = true;
    // The first row of a code fills both languages, a second row overwrites French, and any
    // further rows are ignored. Rows (A,"Yes"), (A,"Oui"), (B,"No") give Codes {A,B}, English
    // {Yes,No}, French {Oui,No}.
    QueryActivation(sql, params, [&](const std::vector<std::string>&, const TSqlValues& v) {
        const std::string code = TextOf(v[0]), text = TextOf(v[1]);
        // Matching only the previous code works because the ORDER BY groups the rows by code.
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
        // Provinces are cached for one country, and a repeat request for it, whatever its case or
        // blanks, runs no query.
        if (codeLists_[cfProvince] && wanted == provinceCountryHeld_)
            return;
        PrepareDialect();
        // The held country is cleared before loading, so a failure does not leave the old country
        // marked as loaded.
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
    TStationSource::DestroyAllStringList();
    // Clearing the held country forces provinces to reload after the lists are destroyed.
    provinceCountryHeld_.clear();
}

void TDM_KORVA::EnsureLoaded(TCodeFamily family) {
    if (codeLists_[family])
        return;
    if (family == cfCountry) {
        SetCountryList();
    } else if (family != cfProvince) {
        // By the enum order, FM families are 0, 3 and 6, TV 1, 4 and 7, AM 2, 5 and 8. cfAmClass
        // is 5, 5 % 3 is 2, so it is AM, and since it is at most cfAmClass it loads a class list.
        const TTxType kind = TTxType(family % 3 == 0 ? ttFm : family % 3 == 1 ? ttTv : ttAm);
        if (family <= cfAmBanner)
            SetBannerList(kind);
        else if (family <= cfAmClass)
            SetClassList(kind);
        else
            SetNetworkList(kind);
    }
}

}  // namespace kv
