/*
 * Turns a server kind and an optional schema name into the pieces of SQL that differ between
 * servers: qualified object names, session statements, a connection probe, byte-order sorting, the
 * distance function's name, a date reader and the statements that create the central tables. A
 * dialect is built from the server, which ServerOf can find from a driver's product name, and from
 * its schema. Every other method reads only those two fields. EscapeLike stands apart: it prepares
 * a caller's text for a LIKE clause written with ESCAPE '!'.
 */
#include "data/Tcentraldialect.h"

#include "common/Cp1252.h"
#include "common/Exceptions.h"
#include "common/Getnextrecord.h"

namespace kv {

// The schema is dropped for SQLite and trimmed elsewhere, and an empty one leaves names
// unqualified. "korva_1" passes, while "korva.x" or "a b" throws, because the name is pasted
// unquoted into statements.
TCentralDialect::TCentralDialect(TCentralServer server, std::string schema)
    : server_(server), schema_(server == TCentralServer::SQLite ? std::string() : Trim(schema)) {
    // The schema is part of every statement's text: only a plain name may stand there.
    for (char c : schema_) {
        const bool plain =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        if (!plain)
            throw Exception("Invalid schema name \"" + schema_ + "\"");
    }
}

// Matches case-insensitively anywhere in the name, so "postgres" or "Oracle Database" both
// resolve; a name containing none of the three words gives Other.
TCentralServer TCentralDialect::ServerOf(const std::string& productName) {
    const std::string name = UpperCase(productName);
    if (name.find("POSTGRES") != std::string::npos)
        return TCentralServer::PostgreSQL;
    if (name.find("ORACLE") != std::string::npos)
        return TCentralServer::Oracle;
    if (name.find("SQLITE") != std::string::npos)
        return TCentralServer::SQLite;
    return TCentralServer::Other;
}

// With schema "korva", "station" becomes "korva.station"; name itself is not checked.
std::string TCentralDialect::Object(const std::string& name) const {
    return schema_.empty() ? name : schema_ + "." + name;
}

// PostgreSQL is asked for UTF-8 text and for floats printed with full precision. Oracle gets a
// date format that ReadDate can read, a period as decimal separator, and binary sorting, which is
// why ByteOrder leaves Oracle columns alone. SQLite and Other get no statements.
std::vector<std::string> TCentralDialect::SessionSetup() const {
    switch (server_) {
        case TCentralServer::PostgreSQL:
            return {"SET client_encoding TO 'UTF8'", "SET extra_float_digits TO 3"};
        case TCentralServer::Oracle:
            return {"ALTER SESSION SET NLS_DATE_FORMAT = 'YYYY-MM-DD HH24:MI:SS'",
                    "ALTER SESSION SET NLS_NUMERIC_CHARACTERS = '.,'",
                    "ALTER SESSION SET NLS_SORT = BINARY"};
        default:
            return {};
    }
}

std::string TCentralDialect::ConnectionCheckSql() const {
    switch (server_) {
        case TCentralServer::SQLite:
            // Reads the file's schema, so a file that is not a database fails here.
            return "SELECT COUNT(*) FROM sqlite_master";
        // Oracle requires a FROM clause, which DUAL supplies.
        case TCentralServer::Oracle:
            return "SELECT SYSDATE FROM DUAL";
        default:
            return "SELECT CURRENT_TIMESTAMP";
    }
}

std::string TCentralDialect::ByteOrder(const std::string& column) const {
    // On PostgreSQL only, "call_sign" becomes call_sign COLLATE "C".
    return server_ == TCentralServer::PostgreSQL ? column + " COLLATE \"C\"" : column;
}

std::string TCentralDialect::DistanceFunction() const {
    // SQLite's function is registered on the connection rather than in a schema, so its name stays
    // bare; elsewhere it takes the schema like any other object.
    return server_ == TCentralServer::SQLite ? std::string("DISTANCE") : Object("DISTANCE");
}

// Only the first ten characters are read, as YYYY-MM-DD, and the rest is ignored: "2003-06-15
// 00:00:00" gives EncodeDate(2003, 6, 15), with no time. A missing or blank text gives 0.
TDateTime TCentralDialect::ReadDate(const std::optional<std::string>& text) const {
    if (!text || Trim(*text).empty())
        return 0;
    const std::string t = Trim(*text);
    auto digits = [&](size_t at, size_t n) {
        if (at + n > t.size())
            throw EConvertError("'" + t + "' is not a valid date");
        int value = 0;
        for (size_t i = at; i < at + n; ++i) {
            if (t[i] < '0' || t[i] > '9')
                throw EConvertError("'" + t + "' is not a valid date");
            value = value * 10 + (t[i] - '0');
        }
        return value;
    };
    // The shape is checked before any digit: "2003-6-15" is too short and "2003/06/15" lacks the
    // dashes, so both throw here, while "2003-0x-15" passes and throws inside digits.
    if (t.size() < 10 || t[4] != '-' || t[7] != '-')
        throw EConvertError("'" + t + "' is not a valid date");
    return EncodeDate(digits(0, 4), digits(5, 2), digits(8, 2));
}

// Statements come back in the order they must run: the schema first, then each table before its
// indexes.
std::vector<std::string> TCentralDialect::SchemaSql() const {
    if (server_ == TCentralServer::Oracle || server_ == TCentralServer::Other)
        return {};
    const auto o = [&](const char* name) { return Object(name); };
    std::vector<std::string> sql;
    // The schema must exist before tables can be created in it. On SQLite, schema_ is always
    // empty, so names stay bare.
    if (server_ == TCentralServer::PostgreSQL && !schema_.empty())
        sql.push_back("CREATE SCHEMA IF NOT EXISTS " + schema_);
    sql.push_back("CREATE TABLE " + o("ct_city") +
                  " (city_id INTEGER PRIMARY KEY, city_name VARCHAR(40) NOT NULL,"
                  " country_code VARCHAR(2))");
    sql.push_back("CREATE TABLE " + o("station") +
                  " (call_sign VARCHAR(12) NOT NULL, banner_code VARCHAR(2) NOT NULL,"
                  " province_code VARCHAR(2), channel INTEGER, frequency DOUBLE PRECISION,"
                  " station_class_code VARCHAR(3),"
                  " lat_deg_1 INTEGER, lat_min_1 INTEGER, lat_sec_1 INTEGER, lat_card_1 VARCHAR(1),"
                  " long_deg_1 INTEGER, long_min_1 INTEGER, long_sec_1 INTEGER,"
                  " long_card_1 VARCHAR(1), network_code VARCHAR(4), city_id INTEGER,"
                  " station_type_code VARCHAR(2) NOT NULL, PRIMARY KEY (call_sign, banner_code))");
    // Index names carry no schema, because PostgreSQL places an index in its table's schema and
    // SQLite has none.
    sql.push_back("CREATE INDEX station_city ON " + o("station") + " (city_id)");
    sql.push_back("CREATE INDEX station_channel ON " + o("station") + " (channel)");
    sql.push_back("CREATE TABLE " + o("fm_station") +
                  " (call_sign VARCHAR(12) NOT NULL, banner_code VARCHAR(2) NOT NULL,"
                  " erp_hor_aver DOUBLE PRECISION, erp_hor_peak DOUBLE PRECISION,"
                  " erp_vert_aver DOUBLE PRECISION, erp_vert_peak DOUBLE PRECISION,"
                  " antenna_mode_code VARCHAR(1), beam_tilt_angle DOUBLE PRECISION,"
                  " ehaatt DOUBLE PRECISION, ground_lev_base DOUBLE PRECISION,"
                  " overall_height DOUBLE PRECISION, rad_center_asl DOUBLE PRECISION,"
                  " ss_to_usa_ind VARCHAR(1), over_params_ind VARCHAR(1),"
                  " ss_domestic_ind VARCHAR(1), PRIMARY KEY (call_sign, banner_code))");
    sql.push_back("CREATE TABLE " + o("tv_station") +
                  " (call_sign VARCHAR(12) NOT NULL, banner_code VARCHAR(2) NOT NULL,"
                  " aural_av DOUBLE PRECISION, aural_pk DOUBLE PRECISION,"
                  " visual_av DOUBLE PRECISION, visual_pk DOUBLE PRECISION,"
                  " antenna_mode_code VARCHAR(1), beam_tilt_deg DOUBLE PRECISION,"
                  " ehaatt DOUBLE PRECISION, ground_lev_base DOUBLE PRECISION,"
                  " overall_height DOUBLE PRECISION, rad_center_asl DOUBLE PRECISION,"
                  " alloc_zone INTEGER, offset_prec VARCHAR(1), offset_prec_ind VARCHAR(1),"
                  " modulation_type VARCHAR(1), PRIMARY KEY (call_sign, banner_code))");
    sql.push_back("CREATE TABLE " + o("am_station") +
                  " (call_sign VARCHAR(12) NOT NULL, banner_code VARCHAR(2) NOT NULL,"
                  " status_code_day VARCHAR(2), status_code_night VARCHAR(2),"
                  " PRIMARY KEY (call_sign, banner_code))");
    sql.push_back("CREATE TABLE " + o("station_limitations") +
                  " (call_sign VARCHAR(12) NOT NULL, banner_code VARCHAR(2) NOT NULL,"
                  " limitation_code INTEGER)");
    sql.push_back("CREATE INDEX station_limitations_station ON " + o("station_limitations") +
                  " (call_sign, banner_code)");
    sql.push_back("CREATE TABLE " + o("contour") +
                  " (call_sign VARCHAR(12) NOT NULL, banner_code VARCHAR(2) NOT NULL,"
                  " contour_type_code VARCHAR(4) NOT NULL, azimuth_deg DOUBLE PRECISION,"
                  " distance DOUBLE PRECISION)");
    sql.push_back("CREATE INDEX contour_station ON " + o("contour") +
                  " (call_sign, banner_code, contour_type_code)");
    sql.push_back("CREATE TABLE " + o("pattern_station") +
                  " (call_sign VARCHAR(12) NOT NULL, banner_code VARCHAR(2) NOT NULL,"
                  " pattern_key_id INTEGER NOT NULL)");
    sql.push_back("CREATE INDEX pattern_station_station ON " + o("pattern_station") +
                  " (call_sign, banner_code)");
    sql.push_back("CREATE TABLE " + o("pattern_description") +
                  " (pattern_key_id INTEGER PRIMARY KEY, horiz_vert_code VARCHAR(1),"
                  " pattern_type_code VARCHAR(12), pattern_points INTEGER, pattern_date DATE)");
    sql.push_back("CREATE TABLE " + o("pattern_special_name") +
                  " (pattern_key_id INTEGER PRIMARY KEY, special_name VARCHAR(12))");
    sql.push_back("CREATE TABLE " + o("pattern_datapoint") +
                  " (pattern_key_id INTEGER NOT NULL, angle_deg DOUBLE PRECISION,"
                  " gain_db DOUBLE PRECISION)");
    sql.push_back("CREATE INDEX pattern_datapoint_key ON " + o("pattern_datapoint") +
                  " (pattern_key_id)");
    // The three code tables share one layout and differ only in the name of their code column.
    for (const char* table : {"ct_station_banner", "ct_station_class", "ct_station_network"}) {
        const std::string code = std::string(table) == "ct_station_banner"  ? "banner_code"
                                 : std::string(table) == "ct_station_class" ? "station_class_code"
                                                                            : "network_code";
        sql.push_back("CREATE TABLE " + o(table) + " (" + code +
                      " VARCHAR(5) NOT NULL, description VARCHAR(60), language_ind VARCHAR(1)"
                      " NOT NULL, station_type_code VARCHAR(2) NOT NULL)");
    }
    sql.push_back("CREATE TABLE " + o("ct_country") +
                  " (country_code VARCHAR(2) NOT NULL, description VARCHAR(60),"
                  " language_ind VARCHAR(1) NOT NULL)");
    sql.push_back("CREATE TABLE " + o("ct_province") +
                  " (province_code VARCHAR(2) NOT NULL, description VARCHAR(60),"
                  " language_ind VARCHAR(1) NOT NULL, country_code VARCHAR(2))");
    // The arguments are packed DDMMSS values: 453015 gives m = 4530 and s = 15, then d = 45 and m
    // = 30, so 45.504 degrees, turned into radians by pi/180 and signed like its input. The
    // correction branches guard floor against rounding. 6366.707 is 111.12 times 180/pi. c is
    // clamped to acos's domain, and c <= -1 returns half the circumference. Any NULL argument
    // gives NULL.
    if (server_ == TCentralServer::PostgreSQL) {
        // The same arithmetic as our great-circle code: packed DDMMSS split into fields, the
        // cosine formula on the sphere of 111.12 km per degree, exact on one meridian.
        sql.push_back(
            "CREATE FUNCTION " + o("distance") +
            "(lat1 DOUBLE PRECISION, lon1 DOUBLE PRECISION, lat2 DOUBLE PRECISION,"
            " lon2 DOUBLE PRECISION) RETURNS DOUBLE PRECISION AS $body$\n"
            "DECLARE\n"
            "  p DOUBLE PRECISION[] := ARRAY[lat1, lon1, lat2, lon2];\n"
            "  r DOUBLE PRECISION[] := ARRAY[0, 0, 0, 0]::DOUBLE PRECISION[];\n"
            "  x DOUBLE PRECISION; m DOUBLE PRECISION; d DOUBLE PRECISION;\n"
            "  s DOUBLE PRECISION; c DOUBLE PRECISION;\n"
            "BEGIN\n"
            "  IF lat1 IS NULL OR lon1 IS NULL OR lat2 IS NULL OR lon2 IS NULL THEN\n"
            "    RETURN NULL;\n"
            "  END IF;\n"
            "  FOR i IN 1..4 LOOP\n"
            "    x := abs(p[i]);\n"
            "    m := floor(x / 100.0);\n"
            "    IF x - m * 100.0 < 0 THEN m := m - 1; ELSIF x - m * 100.0 >= 100 THEN m := m + 1; "
            "END IF;\n"
            "    s := x - m * 100.0;\n"
            "    d := floor(m / 100.0);\n"
            "    IF m - d * 100.0 < 0 THEN d := d - 1; ELSIF m - d * 100.0 >= 100 THEN d := d + 1; "
            "END IF;\n"
            "    m := m - d * 100.0;\n"
            "    r[i] := (d + m / 60.0 + s / 3600.0) * 0.017453292519943295;\n"
            "    IF p[i] < 0 THEN r[i] := -r[i]; END IF;\n"
            "  END LOOP;\n"
            "  IF r[2] = r[4] THEN\n"
            "    RETURN abs(r[1] - r[3]) * 6366.707019497945;\n"
            "  END IF;\n"
            "  c := cos(r[1]) * cos(r[3]) * cos(r[2] - r[4]) + sin(r[1]) * sin(r[3]);\n"
            "  IF c >= 1 THEN RETURN 0; END IF;\n"
            "  IF c <= -1 THEN RETURN 20001.600000013314; END IF;\n"
            "  RETURN acos(c) * 6366.707019497945;\n"
            "END\n"
            "$body$ LANGUAGE plpgsql IMMUTABLE");
    }
    return sql;
}

// "50%_off!" becomes "50!%!_off!!". The caller adds any wildcards around the result and writes
// ESCAPE '!' after the pattern.
std::string EscapeLike(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c == '!' || c == '%' || c == '_') {
            out += '!';
        }
        out += c;
    }
    return out;
}

}  // namespace kv
