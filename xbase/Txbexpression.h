#pragma once
// dBASE expressions: compiled once against a table's fields, then evaluated per record.
//
// Syntax: field names (optionally ALIAS->FIELD), strings in double quotes, single quotes or
// brackets, numbers, dates {MM/DD/YY}, .T. .F., + - * / ^ **, the comparisons = <> # < > <= >= $,
// .AND. .OR. .NOT., parentheses and the usual functions (UPPER, TRIM, SUBSTR, STR, DTOS, IIF ...;
// a function name may be cut to its first four letters, as dBASE allows).
//
// Text is code page 1252 bytes. Strings compare byte by byte; with dBASE's default (SET EXACT
// OFF) "=" compares only as many characters as the right-hand string holds, so a field "MONTREAL"
// equals "MONT" while "MONT" does not equal "MONTREAL", and anything equals "".
//
// A compiled expression keeps its intermediate results inside itself, so one object must not be
// evaluated from two threads at once.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

class TDbfFile;

struct TXbValue {
    char Type = 'L';   // C N D L
    std::string Str;   // C
    double Num = 0;    // N; D as a Julian day number, 0 for a blank date
    bool Log = false;  // L
};

class TXbExpression {
  public:
    // Throws EXbaseError(xbExpression) whose detail names the fault and its position (1-based).
    // `table` may be null for expressions without fields.
    TXbExpression(std::string_view text, const TDbfFile* table);
    ~TXbExpression();
    TXbExpression(const TXbExpression&) = delete;
    TXbExpression& operator=(const TXbExpression&) = delete;

    const std::string& Text() const { return text_; }
    char Type() const;
    // Width of a character result (the key length it gives), 8 for dates, 1 for logicals.
    int Length() const;
    // Index of the field when the whole expression is one field name, else -1.
    int SingleField() const;

    // `record` is the raw record (deleted flag first), recno its 1-based number.
    const TXbValue& Evaluate(const uint8_t* record, uint32_t recno);
    // Throws EXbaseError(xbExpression) unless the result is logical.
    bool EvaluateLogical(const uint8_t* record, uint32_t recno);

    struct Node;
    // The compiled tree (Xbexprtree.h), for the engine's own planning.
    const Node& Root() const { return *root_; }

  private:
    friend class TXbExpressionCache;
    std::string text_;
    std::unique_ptr<Node> root_;
};

// The queries of one table compiled by shape: a text that differs from one compiled before only
// in what its string literals hold (the same lengths, every other byte the same) takes that
// tree with the new literals instead of being parsed again: searches build the same query
// around each text a user types. A literal that a function reads is never swapped (its value
// may decide the function's result type or width): such texts are parsed each time. An
// expression still in use is not handed out again. Not thread-safe, like the table.
class TXbExpressionCache {
  public:
    // The expression TXbExpression(text, table) compiles, for this cache's table only; throws as
    // that constructor does.
    std::shared_ptr<TXbExpression> Compile(std::string_view text, const TDbfFile* table);

  private:
    struct TEntry {
        std::string Shape;
        std::shared_ptr<TXbExpression> Expression;
        std::vector<TXbExpression::Node*> Literals;  // in the order of the text's strings
    };
    std::vector<TEntry> entries_;  // most recently used last
};

// `text` as a dBASE string literal that no content can break out of: in double quotes, else in
// single quotes, else in brackets, whichever delimiter the text does not hold; a text holding all
// three becomes quoted pieces joined with CHR(34), in parentheses. Any text can be searched.
std::string XbQuoteLiteral(std::string_view text);

// dBASE's comparison of two strings with SET EXACT OFF: only as many characters as `right`
// holds are compared; a shorter `left` that matches so far sorts first.
int XbCompareStrings(std::string_view left, std::string_view right);

}  // namespace kv
