/*
 * Serves the TSqlConnection interface from a local SQLite file. Open opens the file, read-only or
 * read-write with creation. It registers DISTANCE, TRANSLATE and UPPER on the connection so that
 * statements written for the servers run here too, and it turns on case-sensitive LIKE. Query
 * checks and binds the parameters, steps through the result and passes each row on as text. Begin,
 * Commit and Rollback are plain SQL statements run through Query.
 */
#include "data/Tsqlitecentral.h"

#include <sqlite3.h>

#include <memory>

#include "common/Cp1252.h"
#include "common/Exceptions.h"
#include "common/Numbers.h"
#include "model/Gcdist.h"
#include "model/Sexag2rad.h"

namespace kv {

namespace {

// The code points of a UTF-8 text.
std::u32string CodePoints(const std::string& text) {
    // Decodes without checking: the lead byte alone sets the length. Example: "é" (C3 A9) has lead
    // C3 below E0, so it takes two bytes and (0x03 << 6) | 0x29 = 0xE9.
    std::u32string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const size_t n = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        char32_t c = n == 1 ? lead : n == 2 ? lead & 0x1F : n == 3 ? lead & 0x0F : lead & 0x07;
        // A sequence cut off at the end of the text uses only the bytes that are present.
        for (size_t k = 1; k < n && i + k < text.size(); ++k)
            c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        out.push_back(c);
        i += n;
    }
    return out;
}

// The reverse of CodePoints: 0xE9 gives C3 A9, code points from 0x800 take three bytes, and those
// from 0x10000 take four.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The letter lists of one TRANSLATE call, decoded once per statement.
struct TTranslation {
    // The code points of TRANSLATE's second and third arguments.
    std::u32string From, To;
};

// Registered with four arguments, so argc is 4 and packed is filled. A NULL argument makes the
// result NULL. Each argument goes through Sexag2Rad before GcDist.
void SqlDistance(sqlite3_context* context, int argc, sqlite3_value** argv) {
    double packed[4];
    for (int i = 0; i < argc; ++i) {
        if (sqlite3_value_type(argv[i]) == SQLITE_NULL) {
            sqlite3_result_null(context);
            return;
        }
        packed[i] = sqlite3_value_double(argv[i]);
    }
    sqlite3_result_double(context, GcDist(Sexag2Rad(packed[0]), Sexag2Rad(packed[1]),
                                          Sexag2Rad(packed[2]), Sexag2Rad(packed[3])));
}

const char* TextOf(sqlite3_value* value) {
    return reinterpret_cast<const char*>(sqlite3_value_text(value));
}

// Each character of the first list becomes the character at the same place in the second, or
// disappears when the second is shorter, as the servers' TRANSLATE does.
void SqlTranslate(sqlite3_context* context, int, sqlite3_value** argv) {
    const char* text = TextOf(argv[0]);
    const char* from = TextOf(argv[1]);
    const char* to = TextOf(argv[2]);
    // A NULL in any argument gives NULL.
    if (text == nullptr || from == nullptr || to == nullptr) {
        sqlite3_result_null(context);
        return;
    }
    // The lists are constants of the statement: kept with it while they stay the same.
    auto* lists = static_cast<TTranslation*>(sqlite3_get_auxdata(context, 1));
    // Slot 1 belongs to the second argument and owns the decoded lists. Slot 2 belongs to the
    // third and holds the same pointer without a destructor. SQLite keeps an argument's auxiliary
    // data only while that argument stays constant, so the lists are reused only when both slots
    // are still set.
    if (lists == nullptr || sqlite3_get_auxdata(context, 2) == nullptr) {
        lists = new TTranslation{CodePoints(from), CodePoints(to)};
        sqlite3_set_auxdata(context, 1, lists,
                            [](void* p) { delete static_cast<TTranslation*>(p); });
        sqlite3_set_auxdata(context, 2, lists, nullptr);
        // Read back because SQLite runs the destructor at once when it cannot keep the data, and a
        // null here then means memory ran out.
        lists = static_cast<TTranslation*>(sqlite3_get_auxdata(context, 1));
        if (lists == nullptr) {
            sqlite3_result_error_nomem(context);
            return;
        }
    }
    std::string out;
    for (char32_t c : CodePoints(text)) {
        // Example: TRANSLATE('abc', 'ab', 'x') gives "xc": 'a' becomes 'x', 'b' has no counterpart
        // and is dropped, and 'c' is not in the list and stays.
        const size_t i = lists->From.find(c);
        if (i == std::u32string::npos)
            AppendUtf8(out, c);
        else if (i < lists->To.size())
            AppendUtf8(out, lists->To[i]);
    }
    // SQLITE_TRANSIENT makes SQLite copy the text before the local string goes away.
    sqlite3_result_text(context, out.c_str(), static_cast<int>(out.size()), SQLITE_TRANSIENT);
}

// Takes the place of SQLite's own UPPER, which changes only ASCII letters, and uses UpperCase
// instead. NULL stays NULL.
void SqlUpper(sqlite3_context* context, int, sqlite3_value** argv) {
    const char* text = TextOf(argv[0]);
    if (text == nullptr) {
        sqlite3_result_null(context);
        return;
    }
    const std::string out = UpperCase(text);
    sqlite3_result_text(context, out.c_str(), static_cast<int>(out.size()), SQLITE_TRANSIENT);
}

}  // namespace

TSqliteCentral::TSqliteCentral(std::string path, bool readOnly)
    : path_(std::move(path)), readOnly_(readOnly) {}

TSqliteCentral::~TSqliteCentral() {
    Close();
}

// The user name and password are ignored, since the file takes no login. When already open,
// nothing happens.
void TSqliteCentral::Open(const std::string&, const std::string&) {
    if (db_ != nullptr)
        return;
    // Read-only opens only an existing file, while read-write creates a missing one. With NOMUTEX,
    // SQLite does not serialize the connection, so only one thread at a time may use it.
    const int flags =
        (readOnly_ ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) |
        SQLITE_OPEN_NOMUTEX;
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(path_.c_str(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite may hand back a handle even when opening failed. Its message is used, and the
        // handle is closed, which sqlite3_close also accepts when it is null.
        const std::string reason = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        sqlite3_close(db);
        throw Exception(path_ + ": " + reason);
    }
    const int deterministic = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    // Registered under the same names as built-in functions, these take their place on this
    // connection.
    if (sqlite3_create_function(db, "DISTANCE", 4, deterministic, nullptr, SqlDistance, nullptr,
                                nullptr) != SQLITE_OK ||
        sqlite3_create_function(db, "TRANSLATE", 3, deterministic, nullptr, SqlTranslate, nullptr,
                                nullptr) != SQLITE_OK ||
        sqlite3_create_function(db, "UPPER", 1, deterministic, nullptr, SqlUpper, nullptr,
                                nullptr) != SQLITE_OK) {
        const std::string reason = sqlite3_errmsg(db);
        sqlite3_close(db);
        throw Exception(path_ + ": " + reason);
    }
    // Waits up to 5000 ms for another connection's lock before a statement fails as busy.
    sqlite3_busy_timeout(db, 5000);
    db_ = db;
    try {
        // As on the servers, LIKE tells upper from lower case.
        Execute("PRAGMA case_sensitive_like = ON");
    } catch (...) {
        Close();
        throw;
    }
}

void TSqliteCentral::Close() {
    if (db_ != nullptr) {
        // close_v2 puts the close off while statements remain unfinalized, instead of failing.
        sqlite3_close_v2(db_);
        db_ = nullptr;
    }
}

void TSqliteCentral::Query(const std::string& sql, const std::vector<TSqlParam>& params,
                           const TSqlRowHandler& row) {
    if (db_ == nullptr)
        throw Exception(path_ + ": not connected");
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), &raw, nullptr) !=
        SQLITE_OK)
        throw Exception(sqlite3_errmsg(db_));
    // Finalized on every exit, including when a bind or the row handler throws.
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> statement(raw, sqlite3_finalize);
    // A parameter count that differs from the statement's placeholders throws before anything
    // runs.
    if (static_cast<int>(params.size()) != sqlite3_bind_parameter_count(raw))
        throw Exception("The statement takes " + std::to_string(sqlite3_bind_parameter_count(raw)) +
                        " parameters, " + std::to_string(params.size()) + " given");
    for (size_t i = 0; i < params.size(); ++i) {
        const int n = static_cast<int>(i) + 1;
        const TSqlParam& p = params[i];
        int rc = SQLITE_OK;
        switch (p.Kind) {
            case TSqlParam::TKind::Text:
                // SQLITE_TRANSIENT copies the text, so the caller's parameters need not outlive
                // the bind.
                rc = sqlite3_bind_text(raw, n, p.Text.data(), static_cast<int>(p.Text.size()),
                                       SQLITE_TRANSIENT);
                break;
            case TSqlParam::TKind::Integer:
                rc = sqlite3_bind_int64(raw, n, p.Integer);
                break;
            case TSqlParam::TKind::Real:
                rc = sqlite3_bind_double(raw, n, p.Real);
                break;
            case TSqlParam::TKind::Null:
                rc = sqlite3_bind_null(raw, n);
                break;
        }
        if (rc != SQLITE_OK)
            throw Exception(sqlite3_errmsg(db_));
    }
    const int count = sqlite3_column_count(raw);
    std::vector<std::string> columns;
    // The names are read once, before stepping, and reused for every row.
    for (int c = 0; c < count; ++c) columns.emplace_back(sqlite3_column_name(raw, c));
    TSqlValues values(static_cast<size_t>(count));
    for (;;) {
        const int rc = sqlite3_step(raw);
        if (rc == SQLITE_DONE)
            break;
        if (rc != SQLITE_ROW)
            throw Exception(sqlite3_errmsg(db_));
        for (int c = 0; c < count; ++c) {
            auto& v = values[static_cast<size_t>(c)];
            // The type is taken per value because SQLite columns are not typed: one column may
            // give an integer in one row and text in the next.
            switch (sqlite3_column_type(raw, c)) {
                case SQLITE_NULL:
                    v.reset();
                    break;
                case SQLITE_INTEGER:
                    v = std::to_string(sqlite3_column_int64(raw, c));
                    break;
                case SQLITE_FLOAT:
                    v = FloatToStrRoundTrip(sqlite3_column_double(raw, c));
                    break;
                // For TEXT and BLOB, the text pointer is taken before the byte count, so the
                // length matches the text read.
                default: {
                    const auto* text = sqlite3_column_text(raw, c);
                    v = std::string(reinterpret_cast<const char*>(text),
                                    static_cast<size_t>(sqlite3_column_bytes(raw, c)));
                }
            }
        }
        // values is reused, and each column is overwritten before the handler is called.
        row(columns, values);
    }
}

// Without Begin, each statement commits on its own.
void TSqliteCentral::Begin() {
    Execute("BEGIN");
}
void TSqliteCentral::Commit() {
    Execute("COMMIT");
}
void TSqliteCentral::Rollback() {
    Execute("ROLLBACK");
}

}  // namespace kv
