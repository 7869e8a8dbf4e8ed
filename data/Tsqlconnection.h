#pragma once
// One SQL connection, whatever the server behind it: the embedded SQLite file or a server reached
// through ODBC. Every value a statement needs from outside is a bound parameter ("?" in the
// text), never part of the text. Rows arrive one at a time, each value as text (numbers in their
// shortest exact form with "."), or absent for NULL.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/Exceptions.h"

namespace kv {

// Why a connection could not be opened, so the reader knows whether a login can help: the
// server refused who we are (ask for a login), or it could not be reached at all (say so).
class ESqlOpenFailed : public Exception {
  public:
    enum class TCause { Refused, Unreachable };
    ESqlOpenFailed(std::string message, TCause cause, std::string server = std::string())
        : Exception(std::move(message)), Cause(cause), Server(std::move(server)) {}

    TCause Cause;
    // "host:port" where the connection names them, for the message.
    std::string Server;
};

struct TSqlParam {
    enum class TKind { Text, Integer, Real, Null };
    TKind Kind = TKind::Text;
    std::string Text;
    long long Integer = 0;
    double Real = 0;

    static TSqlParam Str(std::string text) {
        TSqlParam p;
        p.Text = std::move(text);
        return p;
    }
    static TSqlParam Int(long long value) {
        TSqlParam p;
        p.Kind = TKind::Integer;
        p.Integer = value;
        return p;
    }
    static TSqlParam Null() {
        TSqlParam p;
        p.Kind = TKind::Null;
        return p;
    }
    static TSqlParam Float(double value) {
        TSqlParam p;
        p.Kind = TKind::Real;
        p.Real = value;
        return p;
    }
};

using TSqlValues = std::vector<std::optional<std::string>>;
// Called once per row with the column names of the result (as the server spells them) and the
// row's values in the same order.
using TSqlRowHandler =
    std::function<void(const std::vector<std::string>& columns, const TSqlValues& values)>;

class TSqlConnection {
  public:
    virtual ~TSqlConnection() = default;

    // Opens the connection; the user name and password are those of a login (empty: the ones
    // the connection's own settings give). Throws kv::Exception with the driver's reason; a
    // server's refusal or an unreachable server is an ESqlOpenFailed.
    virtual void Open(const std::string& userName, const std::string& password) = 0;
    virtual void Close() = 0;
    virtual bool Connected() const = 0;

    // Runs one statement with its parameters, passing each row of its result to `row`.
    // Throws kv::Exception with the server's reason; no row is then passed any more.
    virtual void Query(const std::string& sql, const std::vector<TSqlParam>& params,
                       const TSqlRowHandler& row) = 0;
    void Execute(const std::string& sql, const std::vector<TSqlParam>& params = {}) {
        Query(sql, params, [](const std::vector<std::string>&, const TSqlValues&) {});
    }

    // Transactions for writers (the sample generator).
    virtual void Begin() = 0;
    virtual void Commit() = 0;
    virtual void Rollback() = 0;

    // What names the database in messages and in the login dialog (never a password).
    virtual std::string Describe() const = 0;
    // The product name the server gives ("SQLite", "PostgreSQL", "Oracle" ...), once connected.
    virtual std::string ServerName() const = 0;
};

}  // namespace kv
