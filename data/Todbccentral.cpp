/*
 * Connects to a database through the ODBC driver manager and runs statements on it for the
 * TSqlConnection interface. Open builds the connection text from the stored setting with its
 * password stripped, adds the login's user name and password, and keeps the environment and
 * connection handles in env_ and dbc_. Close frees both handles and wipes the kept password. Query
 * prepares, binds and executes one statement on a handle of its own and passes each fetched row to
 * the caller as text. Every driver message passes through Diagnostics, which masks the password,
 * and ThrowOpenFailed sorts a failed Open into a refused login or an unreachable server.
 */
#include "data/Todbccentral.h"

#include <netdb.h>
#include <odbcinst.h>
#include <poll.h>
#include <sql.h>
#include <sqlext.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "common/Cp1252.h"
#include "common/Exceptions.h"
#include "common/Getnextrecord.h"
#include "common/Numbers.h"

namespace kv {

namespace {

// The attributes of a connection string, each with its "key=value" text; a value in braces
// may hold ";".
std::vector<std::string> Attributes(const std::string& text) {
    // Splits on ';' outside braces. Example: "Driver={A;B};PWD=x" gives "Driver={A;B}" and
    // "PWD=x". Two ';' in a row yield an empty attribute.
    std::vector<std::string> out;
    std::string current;
    bool braced = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (braced) {
            current += c;
            if (c == '}') {
                // Inside braces, "}}" is a literal brace and keeps the value open, while a single
                // '}' ends it.
                if (i + 1 < text.size() && text[i + 1] == '}')
                    current += text[++i];
                else
                    braced = false;
            }
        } else if (c == ';') {
            out.push_back(current);
            current.clear();
        } else {
            // A '{' opens a braced value only after the attribute's '=', so a brace in a key is
            // kept as plain text.
            if (c == '{' && current.find('=') != std::string::npos)
                braced = true;
            current += c;
        }
    }
    // A trailing ';' leaves nothing here, so it adds no empty attribute.
    if (!current.empty())
        out.push_back(current);
    return out;
}

// Trimmed and upper-cased, so "pwd", " Pwd " and "PWD" compare equal. An attribute without '='
// uses its whole text as the key.
std::string KeyOf(const std::string& attribute) {
    return UpperCase(Trim(attribute.substr(0, attribute.find('='))));
}

// A value that may hold any character: in braces (closing braces doubled) when it holds one
// that would end or split the attribute; as it stands otherwise, since not every driver takes
// braces around every value.
std::string Braced(const std::string& value) {
    // Example: "a;b" becomes "{a;b}", "x}y" becomes "{x}}y}", and "abc" stays as it is. A leading
    // or trailing space also forces braces.
    if (value.find_first_of(";{}=") == std::string::npos &&
        (value.empty() || (value.front() != ' ' && value.back() != ' ')))
        return value;
    std::string out = "{";
    for (char c : value) {
        out += c;
        if (c == '}')
            out += '}';
    }
    return out + "}";
}

// Removes every occurrence of `secret` from the text.
std::string Scrub(std::string text, const std::string& secret) {
    // Each occurrence is replaced by "***" rather than dropped, so the message still shows where
    // it stood. An empty secret would match at every position, so the text is returned unchanged.
    if (secret.empty())
        return text;
    for (size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at))
        text.replace(at, secret.size(), "***");
    return text;
}

// SQL_SUCCESS_WITH_INFO counts as success: the call did its work and only left diagnostics behind.
bool Ok(SQLRETURN rc) {
    return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO;
}

// The host and port a connection string names: its Server (or Servername, Host) and Port
// attributes, Oracle's "Dbq=//host:port/service", or those of its DSN in odbc.ini. Empty host or
// port when it names none.
std::pair<std::string, std::string> ServerOf(const std::string& connection) {
    std::string host, port, dsn;
    for (const std::string& a : Attributes(connection)) {
        const std::string key = KeyOf(a);
        // The value after '=', trimmed. Surrounding braces are taken off, but doubled braces
        // inside are left as they are.
        std::string value = Trim(a.substr(std::min(a.size(), a.find('=') + 1)));
        if (value.size() >= 2 && value.front() == '{' && value.back() == '}')
            value = value.substr(1, value.size() - 2);
        if (key == "SERVER" || key == "SERVERNAME" || key == "HOST" || key == "HOSTNAME")
            host = value;
        else if (key == "PORT")
            port = value;
        else if (key == "DSN")
            dsn = value;
        else if (key == "DBQ" && value.starts_with("//")) {
            // Example: "//h:99/s" gives address "h:99", host "h" and port "99". Without a ':', the
            // whole address is the host and the port stays empty.
            const std::string address = value.substr(2, value.find('/', 2) - 2);
            const size_t colon = address.rfind(':');
            host = address.substr(0, colon);
            if (colon != std::string::npos)
                port = address.substr(colon + 1);
        }
    }
    // Attributes given in the string win: the DSN's odbc.ini entry only fills a host or port that
    // is still empty.
    if (!dsn.empty()) {
        char value[256];
        // The keys are tried in this order and the first non-empty one wins, since once host is
        // set the later keys are skipped.
        for (const char* key : {"Servername", "Server", "Host"}) {
            if (host.empty() && SQLGetPrivateProfileString(dsn.c_str(), key, "", value,
                                                           sizeof value, "odbc.ini") > 0)
                host = value;
        }
        if (port.empty() && SQLGetPrivateProfileString(dsn.c_str(), "Port", "", value, sizeof value,
                                                       "odbc.ini") > 0)
            port = value;
    }
    return {host, port};
}

// Whether anything accepts a TCP connection at host:port within a few seconds.
bool Reachable(const std::string& host, const std::string& port) {
    // Only the socket type is fixed, so addresses of every family are tried. A name that does not
    // resolve counts as unreachable.
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0)
        return false;
    bool reached = false;
    // Each resolved address is tried in turn until one accepts.
    for (addrinfo* a = found; a != nullptr && !reached; a = a->ai_next) {
        // Non-blocking, so connect returns at once and the wait is bounded by the poll below
        // rather than by the system's own connect timeout.
        const int fd =
            ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0)
            continue;
        if (::connect(fd, a->ai_addr, a->ai_addrlen) == 0) {
            reached = true;
        } else if (errno == EINPROGRESS) {
            pollfd p{fd, POLLOUT, 0};
            int error = 0;
            socklen_t length = sizeof error;
            // A socket that is writable within 3000 ms with SO_ERROR zero has completed its
            // handshake. A refusal or a timeout leaves reached false and moves on to the next
            // address, so each address can cost up to three seconds.
            reached = ::poll(&p, 1, 3000) == 1 &&
                      ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
        }
        ::close(fd);
    }
    ::freeaddrinfo(found);
    return reached;
}

// Lets a unique_ptr free the statement handle on every exit from Query, including a throw from
// fail or from the row handler.
struct TStatementDeleter {
    void operator()(void* statement) const { SQLFreeHandle(SQL_HANDLE_STMT, statement); }
};

}  // namespace

TOdbcCentral::TOdbcCentral(std::string connectionString)
    : connection_(std::move(connectionString)) {}

// Frees the handles and wipes the password when the owner never called Close.
TOdbcCentral::~TOdbcCentral() {
    Close();
}

// Keys are compared after KeyOf, so "pwd" or " Password " are dropped too. The other attributes
// keep their text and order, joined by ';'.
std::string TOdbcCentral::WithoutPassword(const std::string& connectionString) {
    std::string out;
    for (const std::string& a : Attributes(connectionString)) {
        const std::string key = KeyOf(a);
        if (key == "PWD" || key == "PASSWORD")
            continue;
        if (!out.empty())
            out += ';';
        out += a;
    }
    return out;
}

std::string TOdbcCentral::Diagnostics(short handleType, void* handle,
                                      std::vector<std::string>* states) const {
    std::string text;
    SQLCHAR state[6];
    SQLCHAR message[1024];
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    // Records are numbered from 1, and SQLGetDiagRec fails past the last one, which ends the loop.
    // A null handle reads no record at all.
    for (SQLSMALLINT i = 1; handle != nullptr; ++i) {
        const SQLRETURN rc =
            SQLGetDiagRec(handleType, handle, i, state, &native, message, sizeof message, &length);
        if (!Ok(rc))
            break;
        if (!text.empty())
            text += "\n";
        if (states != nullptr)
            states->push_back(reinterpret_cast<char*>(state));
        text += std::string(reinterpret_cast<char*>(state)) + ": " +
                TrimRight(reinterpret_cast<char*>(message));
    }
    // A failure that left no record still gets a message.
    if (text.empty())
        text = "unknown ODBC error";
    // Drivers may echo the connection text, so the password held in password_ is masked before the
    // message leaves.
    return Scrub(text, password_);
}

void TOdbcCentral::Open(const std::string& userName, const std::string& password) {
    // When already open, it returns without reconnecting, so changing the login takes a Close
    // first.
    if (dbc_ != nullptr)
        return;
    SQLHENV env = SQL_NULL_HENV;
    if (!Ok(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env)))
        throw Exception("Cannot allocate an ODBC environment");
    // Stored at once so that Close frees the environment on any later failure.
    env_ = env;
    // ODBC 3 behaviour has to be requested before a connection handle is allocated from this
    // environment.
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLHDBC dbc = SQL_NULL_HDBC;
    if (!Ok(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc))) {
        const std::string reason = Diagnostics(SQL_HANDLE_ENV, env);
        Close();
        throw Exception(reason);
    }
    // Any password in the stored setting is dropped, so only the one given here reaches the
    // driver.
    std::string text = WithoutPassword(connection_);
    // A login's user name replaces every UID or User attribute. Example: "DSN=d;UID=a" with user
    // "b" becomes "DSN=d;UID=b".
    if (!userName.empty()) {
        std::string kept;
        for (const std::string& a : Attributes(text))
            if (KeyOf(a) != "UID" && KeyOf(a) != "USER")
                kept += (kept.empty() ? "" : ";") + a;
        text = kept + ";UID=" + Braced(userName);
    }
    // Kept before connecting, so the diagnostics of a failed connect are already masked.
    password_ = password;
    if (!password.empty())
        text += ";PWD=" + Braced(password);
    SQLCHAR out[1024];
    SQLSMALLINT outLength = 0;
    const SQLRETURN rc = SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(text.data()),
                                          static_cast<SQLSMALLINT>(text.size()), out, sizeof out,
                                          &outLength, SQL_DRIVER_NOPROMPT);
    // Both the text sent and the completed text the driver returns may hold the password, so both
    // are overwritten as soon as the call returns.
    std::fill(text.begin(), text.end(), '\0');
    std::memset(out, 0, sizeof out);
    if (!Ok(rc)) {
        std::vector<std::string> states;
        const std::string reason = Diagnostics(SQL_HANDLE_DBC, dbc, &states);
        // dbc_ is not set yet, so Close would not free this handle. It is freed here, and then
        // Close frees the environment and wipes the password.
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        Close();
        ThrowOpenFailed(reason, states);
    }
    // Set only after a successful connect, so Connected stays false through every failure above.
    dbc_ = dbc;
    SQLCHAR name[256] = {0};
    SQLSMALLINT nameLength = 0;
    // The product name reported by ServerName. If the driver cannot give it, the previous value is
    // left in place.
    if (Ok(SQLGetInfo(dbc, SQL_DBMS_NAME, name, sizeof name, &nameLength)))
        serverName_ = reinterpret_cast<char*>(name);
}

// Class 28 is a refused login, class 08 a connection that could not be made. Some drivers
// (psqlODBC among them) also report the server's refusal of a login as 08001: a server that
// can be reached has answered, so only one that cannot is a connection failure.
void TOdbcCentral::ThrowOpenFailed(const std::string& reason,
                                   const std::vector<std::string>& states) const {
    using TCause = ESqlOpenFailed::TCause;
    // True when any collected SQLSTATE starts with the given two-character class.
    const auto inClass = [&](const char* prefix) {
        return std::any_of(states.begin(), states.end(),
                           [&](const std::string& state) { return state.starts_with(prefix); });
    };
    // A login refusal, or any failure outside class 08, is reported as refused.
    if (inClass("28") || !inClass("08"))
        throw ESqlOpenFailed(reason, TCause::Refused);
    // Example: states {"08001"} with "Server=h;Port=99" give Unreachable with server "h:99" if
    // nothing answers there, and Refused if something does.
    const auto [host, port] = ServerOf(WithoutPassword(connection_));
    // Without both a host and a port nothing can be probed, so the failure stays Refused.
    if (host.empty() || port.empty() || Reachable(host, port))
        throw ESqlOpenFailed(reason, TCause::Refused);
    throw ESqlOpenFailed(reason, TCause::Unreachable, host + ":" + port);
}

void TOdbcCentral::Close() {
    // The connection is disconnected and freed before the environment it came from. Close may be
    // called any number of times.
    if (dbc_ != nullptr) {
        SQLDisconnect(dbc_);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
        dbc_ = nullptr;
    }
    if (env_ != nullptr) {
        SQLFreeHandle(SQL_HANDLE_ENV, env_);
        env_ = nullptr;
    }
    // The characters are overwritten before clear, so they are not simply left in the string's
    // buffer.
    std::fill(password_.begin(), password_.end(), '\0');
    password_.clear();
}

void TOdbcCentral::Query(const std::string& sql, const std::vector<TSqlParam>& params,
                         const TSqlRowHandler& row) {
    if (dbc_ == nullptr)
        throw Exception(Describe() + ": not connected");
    SQLHSTMT raw = SQL_NULL_HSTMT;
    // Each call has a statement handle of its own, which the unique_ptr below frees on every exit.
    if (!Ok(SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &raw)))
        throw Exception(Diagnostics(SQL_HANDLE_DBC, dbc_));
    std::unique_ptr<void, TStatementDeleter> statement(raw);
    // Reads the statement's diagnostics before the throw unwinds the stack and the handle is
    // freed.
    const auto fail = [&]() { throw Exception(Diagnostics(SQL_HANDLE_STMT, raw)); };
    if (!Ok(SQLPrepare(raw, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.c_str())),
                       static_cast<SQLINTEGER>(sql.size()))))
        fail();
    // The bound buffers must stay where they are until the statement has run.
    std::vector<SQLLEN> indicators(params.size());
    // One slot per parameter, even where a slot goes unused, so index i always belongs to
    // parameter i+1.
    std::vector<SQLINTEGER> integers(params.size());
    std::vector<double> reals(params.size());
    for (size_t i = 0; i < params.size(); ++i) {
        const TSqlParam& p = params[i];
        const auto n = static_cast<SQLUSMALLINT>(i + 1);
        SQLRETURN rc = SQL_SUCCESS;
        switch (p.Kind) {
            case TSqlParam::TKind::Text:
                // The indicator gives the length, so the text needs no terminating zero. The
                // column size is at least 1, also for an empty string.
                indicators[i] = static_cast<SQLLEN>(p.Text.size());
                rc = SQLBindParameter(raw, n, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR,
                                      std::max<SQLULEN>(1, p.Text.size()), 0,
                                      const_cast<char*>(p.Text.data()),
                                      static_cast<SQLLEN>(p.Text.size()), &indicators[i]);
                break;
            case TSqlParam::TKind::Integer:
                // SQLINTEGER holds 32 bits, so a value outside ±2147483647 throws before it is
                // bound.
                if (p.Integer < -2147483647LL || p.Integer > 2147483647LL)
                    throw Exception("Integer parameter out of range");
                integers[i] = static_cast<SQLINTEGER>(p.Integer);
                rc = SQLBindParameter(raw, n, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0,
                                      &integers[i], 0, nullptr);
                break;
            case TSqlParam::TKind::Real:
                reals[i] = p.Real;
                rc = SQLBindParameter(raw, n, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 0, 0,
                                      &reals[i], 0, nullptr);
                break;
            case TSqlParam::TKind::Null:
                // SQL_NULL_DATA in the indicator sends NULL, and no buffer is read.
                indicators[i] = SQL_NULL_DATA;
                rc = SQLBindParameter(raw, n, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 1, 0,
                                      nullptr, 0, &indicators[i]);
                break;
        }
        if (!Ok(rc))
            fail();
    }
    const SQLRETURN executed = SQLExecute(raw);
    // SQL_NO_DATA (for example an UPDATE or DELETE that touched no row) is a successful run with
    // nothing to pass on.
    if (executed == SQL_NO_DATA)
        return;
    if (!Ok(executed))
        fail();
    SQLSMALLINT count = 0;
    if (!Ok(SQLNumResultCols(raw, &count)))
        fail();
    // No result columns means the statement returns no rows, so no fetch is attempted.
    if (count <= 0)
        return;
    // Numbers are fetched as numbers: a driver that turns them into text does so under the
    // process's locale ("100,7" on a French desktop).
    enum class TFetch { Text, Integer, Real };
    std::vector<std::string> columns;
    std::vector<TFetch> fetch;
    for (SQLSMALLINT c = 1; c <= count; ++c) {
        SQLCHAR name[256] = {0};
        SQLSMALLINT nameLength = 0, type = 0, digits = 0, nullable = 0;
        SQLULEN size = 0;
        if (!Ok(SQLDescribeCol(raw, static_cast<SQLUSMALLINT>(c), name, sizeof name, &nameLength,
                               &type, &size, &digits, &nullable)))
            fail();
        columns.emplace_back(reinterpret_cast<char*>(name));
        // NUMERIC and DECIMAL are read as double, so their text comes from FloatToStrRoundTrip
        // like any other real.
        switch (type) {
            case SQL_SMALLINT:
            case SQL_INTEGER:
            case SQL_TINYINT:
            case SQL_BIGINT:
                fetch.push_back(TFetch::Integer);
                break;
            case SQL_REAL:
            case SQL_FLOAT:
            case SQL_DOUBLE:
            case SQL_NUMERIC:
            case SQL_DECIMAL:
                fetch.push_back(TFetch::Real);
                break;
            default:
                fetch.push_back(TFetch::Text);
        }
    }
    // Reused for every row: each value is overwritten before the handler sees it.
    TSqlValues values(static_cast<size_t>(count));
    std::vector<char> buffer(4096);
    for (;;) {
        const SQLRETURN fetched = SQLFetch(raw);
        if (fetched == SQL_NO_DATA)
            break;
        if (!Ok(fetched))
            fail();
        // Columns are read in ascending order, as SQLGetData requires unless the driver allows any
        // order.
        for (SQLSMALLINT c = 1; c <= count; ++c) {
            auto& v = values[static_cast<size_t>(c - 1)];
            const TFetch how = fetch[static_cast<size_t>(c - 1)];
            SQLLEN indicator = 0;
            if (how == TFetch::Integer) {
                // Integers arrive as 64-bit values and are turned into text by std::to_string, so
                // no driver locale is involved.
                long long number = 0;
                if (!Ok(SQLGetData(raw, static_cast<SQLUSMALLINT>(c), SQL_C_SBIGINT, &number, 0,
                                   &indicator)))
                    fail();
                if (indicator == SQL_NULL_DATA)
                    v.reset();
                else
                    v = std::to_string(number);
                continue;
            }
            if (how == TFetch::Real) {
                double number = 0;
                if (!Ok(SQLGetData(raw, static_cast<SQLUSMALLINT>(c), SQL_C_DOUBLE, &number, 0,
                                   &indicator)))
                    fail();
                if (indicator == SQL_NULL_DATA)
                    v.reset();
                else
                    v = FloatToStrRoundTrip(number);
                continue;
            }
            std::string text;
            bool isNull = false;
            // Long text arrives in parts. Example: a 5000-byte value first reports 5000, which is
            // at least 4096, so 4095 bytes are taken. The next call reports the 905 bytes left and
            // ends the loop.
            for (;;) {
                const SQLRETURN rc =
                    SQLGetData(raw, static_cast<SQLUSMALLINT>(c), SQL_C_CHAR, buffer.data(),
                               static_cast<SQLLEN>(buffer.size()), &indicator);
                // SQL_NO_DATA after a part means the value has been read in full.
                if (rc == SQL_NO_DATA)
                    break;
                if (!Ok(rc))
                    fail();
                if (indicator == SQL_NULL_DATA) {
                    isNull = true;
                    break;
                }
                // A part that did not fit fills the buffer but its terminating zero.
                const bool more =
                    indicator == SQL_NO_TOTAL || indicator >= static_cast<SQLLEN>(buffer.size());
                text.append(buffer.data(),
                            more ? buffer.size() - 1 : static_cast<size_t>(indicator));
                if (!more)
                    break;
            }
            if (isNull)
                v.reset();
            else
                v = std::move(text);
        }
        // Called once per row, after all its columns are read. An exception from the handler
        // leaves Query and frees the statement.
        row(columns, values);
    }
}

void TOdbcCentral::EndTransaction(bool commit) {
    if (dbc_ == nullptr)
        throw Exception(Describe() + ": not connected");
    if (!Ok(SQLEndTran(SQL_HANDLE_DBC, dbc_, commit ? SQL_COMMIT : SQL_ROLLBACK)))
        throw Exception(Diagnostics(SQL_HANDLE_DBC, dbc_));
    // Autocommit is turned back on after a commit or rollback, so each transaction needs a Begin
    // of its own.
    SQLSetConnectAttr(dbc_, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON),
                      0);
}

void TOdbcCentral::Begin() {
    if (dbc_ == nullptr)
        throw Exception(Describe() + ": not connected");
    // With autocommit off, the next statement opens a transaction that lasts until Commit or
    // Rollback.
    if (!Ok(SQLSetConnectAttr(dbc_, SQL_ATTR_AUTOCOMMIT,
                              reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0)))
        throw Exception(Diagnostics(SQL_HANDLE_DBC, dbc_));
}

void TOdbcCentral::Commit() {
    EndTransaction(true);
}

void TOdbcCentral::Rollback() {
    EndTransaction(false);
}

}  // namespace kv
