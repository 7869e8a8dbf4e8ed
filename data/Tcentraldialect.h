#pragma once
// What truly differs between the servers that hold the central database: the session set-up,
// the connection check, the schema prefix of every object, where DISTANCE comes from, and how a
// date column reads. The queries themselves are written once, in standard SQL.

#include <optional>
#include <string>
#include <vector>

#include "common/DateTime.h"

namespace kv {

enum class TCentralServer { SQLite, PostgreSQL, Oracle, Other };

class TCentralDialect {
  public:
    TCentralDialect() = default;
    // `schema`: the owner of the central objects on a server ("korva"); empty: the
    // connection's default. SQLite has no schemas and ignores it.
    TCentralDialect(TCentralServer server, std::string schema);

    // The server named by a product name such as ODBC's DBMS name ("PostgreSQL", "Oracle").
    static TCentralServer ServerOf(const std::string& productName);

    TCentralServer Server() const { return server_; }
    const std::string& Schema() const { return schema_; }
    // An object of the central database with its schema: "korva.station" or "station".
    std::string Object(const std::string& name) const;
    // Statements run once after connecting.
    std::vector<std::string> SessionSetup() const;
    // A query that succeeds on a working connection (and fails on one that is not).
    std::string ConnectionCheckSql() const;
    // A text column as ORDER BY must read it to sort in byte order, as SQLite and the extract's
    // indexes do: PostgreSQL otherwise sorts by the database's collation (a French one puts
    // "ST-JEAN" after "STE-ANNE" and "É" beside "E"); Oracle sorts bytes through its session.
    std::string ByteOrder(const std::string& column) const;
    // The name of the distance function: created with the schema on our servers, registered on
    // the connection for SQLite, the server's own on Oracle.
    std::string DistanceFunction() const;
    // A date column as the drivers give it ("2003-06-15", "2003-06-15 00:00:00"); 0 when
    // empty. Throws EConvertError for any other text.
    TDateTime ReadDate(const std::optional<std::string>& text) const;

    // The tables (and on PostgreSQL the DISTANCE function) of the central database, for our
    // samples and tests. Oracle's schema belongs to its owners: none is given for it.
    std::vector<std::string> SchemaSql() const;

  private:
    TCentralServer server_ = TCentralServer::SQLite;
    std::string schema_;
};

// A caller's text as a LIKE pattern that matches it literally, written with "ESCAPE '!'": "!"
// escapes the wildcards and itself (every server reads the clause the same way).
std::string EscapeLike(const std::string& text);

}  // namespace kv
