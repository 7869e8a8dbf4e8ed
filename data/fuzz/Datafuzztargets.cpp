#include "data/fuzz/Datafuzztargets.h"

#include <sqlite3.h>

#include <cstdlib>
#include <string>

#include "common/fuzz/Fuzztext.h"
#include "data/Tcentraldialect.h"

namespace kv {
namespace {

// Whether SQLite finds `value LIKE pattern ESCAPE '!'`.
bool Like(const std::string& value, const std::string& pattern) {
    static sqlite3_stmt* statement = [] {
        sqlite3* db = nullptr;
        sqlite3_stmt* prepared = nullptr;
        if (sqlite3_open(":memory:", &db) != SQLITE_OK ||
            sqlite3_prepare_v2(db, "SELECT ?1 LIKE ?2 ESCAPE '!'", -1, &prepared, nullptr) !=
                SQLITE_OK) {
            std::abort();
        }
        return prepared;
    }();
    sqlite3_reset(statement);
    sqlite3_bind_text(statement, 1, value.data(), static_cast<int>(value.size()), SQLITE_STATIC);
    sqlite3_bind_text(statement, 2, pattern.data(), static_cast<int>(pattern.size()),
                      SQLITE_STATIC);
    if (sqlite3_step(statement) != SQLITE_ROW) {
        std::abort();
    }
    return sqlite3_column_int(statement, 0) == 1;
}

}  // namespace

int FuzzLikePattern(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    // What a search box gives: UTF-8 without NUL, of a sensible length. (SQLite reads bytes that
    // are no UTF-8 leniently, several as one character: no pattern can be held to them.)
    if (size > 2000 || !FuzzValidUtf8(text)) {
        return 0;
    }
    const std::string literal = EscapeLike(text);
    if (!Like(text, literal) || !Like(text, literal + "%") || !Like(text + "Z9", literal + "%")) {
        return 1;
    }
    if (!text.empty() && Like(text.substr(0, text.size() - 1), literal + "%")) {
        return 1;
    }
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' || text[i] == '_' || text[i] == '!') {
            std::string other = text;
            other[i] = 'Q';
            if (Like(other, literal) || Like(other + "Z9", literal + "%")) {
                return 1;
            }
        }
    }
    return 0;
}

}  // namespace kv
