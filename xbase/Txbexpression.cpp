#include "xbase/Txbexpression.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/Cp1252.h"
#include "common/DateTime.h"
#include "common/Numbers.h"
#include "xbase/Tdbffile.h"
#include "xbase/Xberror.h"
#include "xbase/Xbkeys.h"

namespace kv {

int XbCompareStrings(std::string_view left, std::string_view right) {
    const size_t n = right.size();
    if (left.size() >= n) {
        return n == 0 ? 0 : std::memcmp(left.data(), right.data(), n);
    }
    const int r = left.empty() ? 0 : std::memcmp(left.data(), right.data(), left.size());
    return r != 0 ? r : -1;
}

std::string XbQuoteLiteral(std::string_view text) {
    for (const char* pair : {"\"\"", "''", "[]"}) {
        if (text.find(pair[1]) == std::string_view::npos) {
            return pair[0] + std::string(text) + pair[1];
        }
    }
    throw EXbaseError(xbExpression, "a text holding \", ' and ] cannot be a literal");
}

namespace {

enum class Op {
    Const,
    Field,
    Neg,
    Not,
    And,
    Or,
    Add,
    Sub,
    Mul,
    Div,
    Pow,
    Eq,
    Ne,
    Lt,
    Gt,
    Le,
    Ge,
    Contains,
    Func,
};

enum class Fn {
    Upper,
    Lower,
    Trim,
    Ltrim,
    Alltrim,
    Substr,
    Left,
    Right,
    Str,
    Val,
    Dtos,
    Dtoc,
    Ctod,
    Stod,
    Iif,
    Recno,
    Deleted,
    Len,
    Space,
    At,
    Abs,
    Int,
    Round,
    Min,
    Max,
    Year,
    Month,
    Day,
    Date,
    Chr,
    Asc,
    Replicate,
};

struct FnInfo {
    const char* Name;
    Fn Id;
    int MinArgs;
    int MaxArgs;
};

const FnInfo kFunctions[] = {
    {"UPPER", Fn::Upper, 1, 1},   {"LOWER", Fn::Lower, 1, 1}, {"TRIM", Fn::Trim, 1, 1},
    {"RTRIM", Fn::Trim, 1, 1},    {"LTRIM", Fn::Ltrim, 1, 1}, {"ALLTRIM", Fn::Alltrim, 1, 1},
    {"SUBSTR", Fn::Substr, 2, 3}, {"LEFT", Fn::Left, 2, 2},   {"RIGHT", Fn::Right, 2, 2},
    {"STR", Fn::Str, 1, 3},       {"VAL", Fn::Val, 1, 1},     {"DTOS", Fn::Dtos, 1, 1},
    {"DTOC", Fn::Dtoc, 1, 1},     {"CTOD", Fn::Ctod, 1, 1},   {"STOD", Fn::Stod, 1, 1},
    {"IIF", Fn::Iif, 3, 3},       {"RECNO", Fn::Recno, 0, 0}, {"DELETED", Fn::Deleted, 0, 0},
    {"LEN", Fn::Len, 1, 1},       {"SPACE", Fn::Space, 1, 1}, {"AT", Fn::At, 2, 2},
    {"ABS", Fn::Abs, 1, 1},       {"INT", Fn::Int, 1, 1},     {"ROUND", Fn::Round, 2, 2},
    {"MIN", Fn::Min, 2, 2},       {"MAX", Fn::Max, 2, 2},     {"YEAR", Fn::Year, 1, 1},
    {"MONTH", Fn::Month, 1, 1},   {"DAY", Fn::Day, 1, 1},     {"DATE", Fn::Date, 0, 0},
    {"CHR", Fn::Chr, 1, 1},       {"ASC", Fn::Asc, 1, 1},     {"REPLICATE", Fn::Replicate, 2, 2},
};

const char* TypeName(char type) {
    switch (type) {
        case 'C':
            return "character";
        case 'N':
            return "numeric";
        case 'D':
            return "date";
        default:
            return "logical";
    }
}

// The number at the start of a numeric field's text; blanks and an empty field give 0.
double ParseNumber(std::string_view s) {
    size_t i = 0;
    while (i < s.size() && s[i] == ' ') {
        ++i;
    }
    bool negative = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) {
        negative = s[i] == '-';
        ++i;
    }
    uint64_t mantissa = 0;
    int digits = 0;
    int fraction = 0;
    bool inFraction = false;
    for (; i < s.size(); ++i) {
        const char c = s[i];
        if (c >= '0' && c <= '9') {
            if (digits < 18) {
                mantissa = mantissa * 10 + static_cast<uint64_t>(c - '0');
                if (mantissa != 0) {
                    ++digits;
                }
                if (inFraction) {
                    ++fraction;
                }
            } else if (!inFraction) {
                --fraction;  // too many integer digits: scale instead
            }
        } else if (c == '.' && !inFraction) {
            inFraction = true;
        } else if (c == 'e' || c == 'E') {
            std::size_t used = 0;
            return ParseFloatPrefix(s, used);  // "." whatever the process locale
        } else {
            break;
        }
    }
    static const double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                    1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                    1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    double value = static_cast<double>(mantissa);
    if (fraction > 0) {
        value = fraction <= 22 ? value / kPow10[fraction] : value * std::pow(10.0, -fraction);
    } else if (fraction < 0) {
        value *= std::pow(10.0, -fraction);
    }
    return negative ? -value : value;
}

// The last year a date text or date arithmetic may reach; beyond it day numbers no longer fit
// the conversions (and dBASE itself stops at 9999).
constexpr int kMaxYear = 9999;
constexpr double kMaxJulian = 5373484.0;  // 9999-12-31

// The day number of a date text, 0 for a blank or impossible date, -1 for a year out of range.
long CtodJulian(std::string_view s) {
    int parts[3] = {0, 0, 0};
    int counts[3] = {0, 0, 0};
    int p = 0;
    for (char c : s) {
        if (c >= '0' && c <= '9') {
            if (counts[p] >= 8) {
                return -1;  // past any calendar year: out of range, not a blank date
            }
            parts[p] = parts[p] * 10 + (c - '0');
            ++counts[p];
        } else if ((c == '/' || c == '-' || c == '.') && p < 2) {
            ++p;
        } else if (c != ' ') {
            return 0;
        }
    }
    if (p != 2 || counts[0] == 0 || counts[1] == 0 || counts[2] == 0) {
        return 0;
    }
    int year = parts[2];
    if (counts[2] <= 2) {
        year += 1900;
    }
    const int month = parts[0];
    const int day = parts[1];
    if (year > kMaxYear) {
        return -1;
    }
    if (month < 1 || month > 12 || day < 1 || year < 1 || day > DaysInMonth(year, month)) {
        return 0;
    }
    return JulianDay(year, month, day);
}

}  // namespace

struct TXbExpression::Node {
    Op op = Op::Const;
    Fn fn = Fn::Upper;
    char type = 'L';
    int width = 0;  // character results: the width of the result
    int position = 0;
    int field = -1;
    const TDbfField* fieldDesc = nullptr;
    std::vector<std::unique_ptr<Node>> kids;
    TXbValue v;

    bool IsConstNumber() const { return op == Op::Const && type == 'N'; }
};

namespace {

using Node = TXbExpression::Node;

struct Token {
    enum Kind { End, Number, String, Date, Ident, LParen, RParen, Comma, Operator, DotWord } kind;
    std::string text;
    int position;
};

class Parser {
  public:
    Parser(std::string_view text, const TDbfFile* table) : text_(text), table_(table) { Next(); }

    std::unique_ptr<Node> ParseAll() {
        auto node = ParseOr();
        if (tok_.kind != Token::End) {
            Fail("unexpected '" + tok_.text + "'", tok_.position);
        }
        return node;
    }

  private:
    [[noreturn]] void Fail(const std::string& what, int position) {
        throw EXbaseError(xbExpression, what + " at position " + std::to_string(position) +
                                            " in \"" + std::string(text_) + "\"");
    }

    void Next() {
        size_t& i = pos_;
        while (i < text_.size() && (text_[i] == ' ' || text_[i] == '\t')) {
            ++i;
        }
        tok_.position = static_cast<int>(i) + 1;
        tok_.text.clear();
        if (i >= text_.size()) {
            tok_.kind = Token::End;
            tok_.text = "end of expression";
            return;
        }
        const char c = text_[i];
        auto isAlpha = [](char ch) {
            return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || ch == '_';
        };
        auto isDigit = [](char ch) { return ch >= '0' && ch <= '9'; };
        if (c == '"' || c == '\'' || c == '[') {
            const char close = c == '[' ? ']' : c;
            const size_t end = text_.find(close, i + 1);
            if (end == std::string_view::npos) {
                Fail("unterminated string", tok_.position);
            }
            tok_.kind = Token::String;
            tok_.text = std::string(text_.substr(i + 1, end - i - 1));
            i = end + 1;
            return;
        }
        if (c == '{') {
            const size_t end = text_.find('}', i + 1);
            if (end == std::string_view::npos) {
                Fail("unterminated date", tok_.position);
            }
            tok_.kind = Token::Date;
            tok_.text = std::string(text_.substr(i + 1, end - i - 1));
            i = end + 1;
            return;
        }
        if (isDigit(c) || (c == '.' && i + 1 < text_.size() && isDigit(text_[i + 1]))) {
            // A dot followed by a letter starts an operator: "3.AND." is 3 .AND.
            size_t j = i;
            bool dot = false;
            while (j < text_.size()) {
                if (isDigit(text_[j])) {
                    ++j;
                } else if (text_[j] == '.' && !dot &&
                           (j + 1 >= text_.size() || !isAlpha(text_[j + 1]))) {
                    dot = true;
                    ++j;
                } else {
                    break;
                }
            }
            tok_.kind = Token::Number;
            tok_.text = std::string(text_.substr(i, j - i));
            i = j;
            return;
        }
        if (isAlpha(c)) {
            size_t j = i;
            while (j < text_.size() && (isAlpha(text_[j]) || isDigit(text_[j]))) {
                ++j;
            }
            tok_.kind = Token::Ident;
            tok_.text = std::string(text_.substr(i, j - i));
            for (char& ch : tok_.text) {
                ch = static_cast<char>(Cp1252UpperByte(static_cast<uint8_t>(ch)));
            }
            i = j;
            return;
        }
        if (c == '.') {
            const size_t end = text_.find('.', i + 1);
            if (end != std::string_view::npos && end - i <= 4) {
                std::string word(text_.substr(i + 1, end - i - 1));
                for (char& ch : word) {
                    ch = static_cast<char>(Cp1252UpperByte(static_cast<uint8_t>(ch)));
                }
                if (word == "AND" || word == "OR" || word == "NOT" || word == "T" || word == "F" ||
                    word == "Y" || word == "N") {
                    tok_.kind = Token::DotWord;
                    tok_.text = word;
                    i = end + 1;
                    return;
                }
            }
            Fail("unknown operator", tok_.position);
        }
        tok_.kind = Token::Operator;
        static const char* const kTwo[] = {"<>", "<=", ">=", "**", "->"};
        for (const char* two : kTwo) {
            if (text_.substr(i, 2) == two) {
                tok_.text = two;
                i += 2;
                return;
            }
        }
        if (std::strchr("+-*/^=#<>$!", c) != nullptr) {
            tok_.text = std::string(1, c);
            ++i;
            if (c == '!') {
                tok_.kind = Token::DotWord;
                tok_.text = "NOT";
            }
            return;
        }
        if (c == '(' || c == ')' || c == ',') {
            tok_.kind = c == '(' ? Token::LParen : c == ')' ? Token::RParen : Token::Comma;
            tok_.text = std::string(1, c);
            ++i;
            return;
        }
        Fail(std::string("unexpected character '") + c + "'", tok_.position);
    }

    std::unique_ptr<Node> Make(Op op, char type, int position) {
        auto n = std::make_unique<Node>();
        n->op = op;
        n->type = type;
        n->position = position;
        n->v.Type = type;
        return n;
    }

    void Expect(const std::unique_ptr<Node>& n, char type, const char* what) {
        if (n->type != type) {
            Fail(std::string(what) + " needs a " + TypeName(type) + " value, not " +
                     TypeName(n->type),
                 n->position);
        }
    }

    std::unique_ptr<Node> ParseOr() {
        auto left = ParseAnd();
        while (tok_.kind == Token::DotWord && tok_.text == "OR") {
            const int at = tok_.position;
            Next();
            auto right = ParseAnd();
            Expect(left, 'L', ".OR.");
            Expect(right, 'L', ".OR.");
            auto n = Make(Op::Or, 'L', at);
            n->kids.push_back(std::move(left));
            n->kids.push_back(std::move(right));
            left = std::move(n);
        }
        return left;
    }

    std::unique_ptr<Node> ParseAnd() {
        auto left = ParseNot();
        while (tok_.kind == Token::DotWord && tok_.text == "AND") {
            const int at = tok_.position;
            Next();
            auto right = ParseNot();
            Expect(left, 'L', ".AND.");
            Expect(right, 'L', ".AND.");
            auto n = Make(Op::And, 'L', at);
            n->kids.push_back(std::move(left));
            n->kids.push_back(std::move(right));
            left = std::move(n);
        }
        return left;
    }

    std::unique_ptr<Node> ParseNot() {
        if (tok_.kind == Token::DotWord && tok_.text == "NOT") {
            const int at = tok_.position;
            Next();
            auto operand = ParseNot();
            Expect(operand, 'L', ".NOT.");
            auto n = Make(Op::Not, 'L', at);
            n->kids.push_back(std::move(operand));
            return n;
        }
        return ParseComparison();
    }

    std::unique_ptr<Node> ParseComparison() {
        auto left = ParseAdditive();
        if (tok_.kind != Token::Operator) {
            return left;
        }
        Op op;
        const std::string& t = tok_.text;
        if (t == "=") {
            op = Op::Eq;
        } else if (t == "<>" || t == "#") {
            op = Op::Ne;
        } else if (t == "<") {
            op = Op::Lt;
        } else if (t == ">") {
            op = Op::Gt;
        } else if (t == "<=") {
            op = Op::Le;
        } else if (t == ">=") {
            op = Op::Ge;
        } else if (t == "$") {
            op = Op::Contains;
        } else {
            return left;
        }
        const int at = tok_.position;
        const std::string opText = t;
        Next();
        auto right = ParseAdditive();
        if (left->type != right->type) {
            Fail("cannot compare " + std::string(TypeName(left->type)) + " with " +
                     TypeName(right->type),
                 at);
        }
        if (op == Op::Contains && left->type != 'C') {
            Fail("'$' needs character values", at);
        }
        if (left->type == 'L' && op != Op::Eq && op != Op::Ne) {
            Fail("logical values compare only with = and <>", at);
        }
        auto n = Make(op, 'L', at);
        n->kids.push_back(std::move(left));
        n->kids.push_back(std::move(right));
        return n;
    }

    std::unique_ptr<Node> ParseAdditive() {
        auto left = ParseMultiplicative();
        while (tok_.kind == Token::Operator && (tok_.text == "+" || tok_.text == "-")) {
            const bool add = tok_.text == "+";
            const int at = tok_.position;
            Next();
            auto right = ParseMultiplicative();
            char type = 0;
            const char a = left->type;
            const char b = right->type;
            if (a == 'C' && b == 'C') {
                type = 'C';
            } else if (a == 'N' && b == 'N') {
                type = 'N';
            } else if (a == 'D' && b == 'N') {
                type = 'D';
            } else if (a == 'N' && b == 'D' && add) {
                type = 'D';
            } else if (a == 'D' && b == 'D' && !add) {
                type = 'N';
            } else {
                Fail(std::string("cannot ") + (add ? "add " : "subtract ") + TypeName(b) +
                         (add ? " to " : " from ") + TypeName(a),
                     at);
            }
            auto n = Make(add ? Op::Add : Op::Sub, type, at);
            if (type == 'C') {
                n->width = left->width + right->width;
            }
            n->kids.push_back(std::move(left));
            n->kids.push_back(std::move(right));
            left = std::move(n);
        }
        return left;
    }

    std::unique_ptr<Node> ParseMultiplicative() {
        auto left = ParsePower();
        while (tok_.kind == Token::Operator && (tok_.text == "*" || tok_.text == "/")) {
            const Op op = tok_.text == "*" ? Op::Mul : Op::Div;
            const int at = tok_.position;
            Next();
            auto right = ParsePower();
            Expect(left, 'N', "'*' and '/'");
            Expect(right, 'N', "'*' and '/'");
            auto n = Make(op, 'N', at);
            n->kids.push_back(std::move(left));
            n->kids.push_back(std::move(right));
            left = std::move(n);
        }
        return left;
    }

    std::unique_ptr<Node> ParsePower() {
        auto left = ParseUnary();
        if (tok_.kind == Token::Operator && (tok_.text == "^" || tok_.text == "**")) {
            const int at = tok_.position;
            Next();
            auto right = ParsePower();
            Expect(left, 'N', "'^'");
            Expect(right, 'N', "'^'");
            auto n = Make(Op::Pow, 'N', at);
            n->kids.push_back(std::move(left));
            n->kids.push_back(std::move(right));
            return n;
        }
        return left;
    }

    std::unique_ptr<Node> ParseUnary() {
        if (tok_.kind == Token::Operator && (tok_.text == "-" || tok_.text == "+")) {
            const bool negate = tok_.text == "-";
            const int at = tok_.position;
            Next();
            auto operand = ParseUnary();
            Expect(operand, 'N', "a sign");
            if (!negate) {
                return operand;
            }
            if (operand->IsConstNumber()) {
                operand->v.Num = -operand->v.Num;
                return operand;
            }
            auto n = Make(Op::Neg, 'N', at);
            n->kids.push_back(std::move(operand));
            return n;
        }
        return ParsePrimary();
    }

    std::unique_ptr<Node> ParsePrimary() {
        const int at = tok_.position;
        switch (tok_.kind) {
            case Token::Number: {
                auto n = Make(Op::Const, 'N', at);
                std::size_t used = 0;
                n->v.Num = ParseFloatPrefix(tok_.text, used);
                Next();
                return n;
            }
            case Token::String: {
                auto n = Make(Op::Const, 'C', at);
                n->v.Str = tok_.text;
                n->width = static_cast<int>(tok_.text.size());
                Next();
                return n;
            }
            case Token::Date: {
                auto n = Make(Op::Const, 'D', at);
                const long julian = CtodJulian(tok_.text);
                if (julian < 0) {
                    Fail("date out of range", at);
                }
                n->v.Num = static_cast<double>(julian);
                n->width = 8;
                Next();
                return n;
            }
            case Token::DotWord: {
                if (tok_.text == "T" || tok_.text == "F" || tok_.text == "Y" || tok_.text == "N") {
                    auto n = Make(Op::Const, 'L', at);
                    n->v.Log = tok_.text == "T" || tok_.text == "Y";
                    n->width = 1;
                    Next();
                    return n;
                }
                break;
            }
            case Token::LParen: {
                Next();
                auto inner = ParseOr();
                if (tok_.kind != Token::RParen) {
                    Fail("')' expected", tok_.position);
                }
                Next();
                return inner;
            }
            case Token::Ident: {
                std::string name = tok_.text;
                Next();
                if (tok_.kind == Token::LParen) {
                    return ParseFunction(name, at);
                }
                if (tok_.kind == Token::Operator && tok_.text == "->") {
                    Next();  // the alias names this table: only the field matters
                    if (tok_.kind != Token::Ident) {
                        Fail("field name expected after '->'", tok_.position);
                    }
                    name = tok_.text;
                    Next();
                }
                return MakeField(name, at);
            }
            default:
                break;
        }
        Fail(tok_.kind == Token::End ? "unexpected end of expression"
                                     : "unexpected '" + tok_.text + "'",
             at);
    }

    std::unique_ptr<Node> MakeField(const std::string& name, int at) {
        const int index = table_ != nullptr ? table_->FieldIndex(name) : -1;
        if (index < 0) {
            Fail("unknown field name " + name, at);
        }
        const TDbfField& f = table_->Fields()[static_cast<size_t>(index)];
        char type = 'C';
        if (f.Type == 'N' || f.Type == 'F') {
            type = 'N';
        } else if (f.Type == 'D') {
            type = 'D';
        } else if (f.Type == 'L') {
            type = 'L';
        }
        auto n = Make(Op::Field, type, at);
        n->field = index;
        n->fieldDesc = &f;
        n->width = f.Length;
        return n;
    }

    std::unique_ptr<Node> ParseFunction(const std::string& name, int at) {
        const FnInfo* info = nullptr;
        for (const FnInfo& f : kFunctions) {
            const std::string full = f.Name;
            if (full == name || (name.size() >= 4 && full.compare(0, name.size(), name) == 0)) {
                info = &f;
                break;
            }
        }
        if (info == nullptr) {
            Fail("unknown function " + name, at);
        }
        Next();  // '('
        std::vector<std::unique_ptr<Node>> args;
        if (tok_.kind != Token::RParen) {
            for (;;) {
                args.push_back(ParseOr());
                if (tok_.kind == Token::Comma) {
                    Next();
                    continue;
                }
                break;
            }
        }
        if (tok_.kind != Token::RParen) {
            Fail("')' expected", tok_.position);
        }
        Next();
        const int count = static_cast<int>(args.size());
        if (count < info->MinArgs || count > info->MaxArgs) {
            Fail(std::string(info->Name) + " takes " + std::to_string(info->MinArgs) +
                     (info->MaxArgs != info->MinArgs ? " to " + std::to_string(info->MaxArgs)
                                                     : std::string()) +
                     " argument(s)",
                 at);
        }
        auto n = Make(Op::Func, 'C', at);
        n->fn = info->Id;
        const std::string fname = info->Name;
        auto arg = [&](int i, char type) -> Node& {
            Expect(args[static_cast<size_t>(i)], type, fname.c_str());
            return *args[static_cast<size_t>(i)];
        };
        auto constInt = [&](int i, int fallback) {
            const Node& a = *args[static_cast<size_t>(i)];
            if (!a.IsConstNumber()) {
                return fallback;
            }
            if (!(std::fabs(a.v.Num) <= 65535.0)) {  // NaN too
                Fail("argument out of range", a.position);
            }
            return static_cast<int>(a.v.Num);
        };
        switch (info->Id) {
            case Fn::Upper:
            case Fn::Lower:
            case Fn::Trim:
            case Fn::Ltrim:
            case Fn::Alltrim:
                n->width = arg(0, 'C').width;
                break;
            case Fn::Substr: {
                const int w = arg(0, 'C').width;
                arg(1, 'N');
                const int start = std::max(1, constInt(1, 1));
                int width = std::max(0, w - start + 1);
                if (count == 3) {
                    arg(2, 'N');
                    width = std::min(width, std::max(0, constInt(2, width)));
                }
                n->width = width;
                break;
            }
            case Fn::Left:
            case Fn::Right: {
                const int w = arg(0, 'C').width;
                arg(1, 'N');
                n->width = std::min(w, std::max(0, constInt(1, w)));
                break;
            }
            case Fn::Str:
                arg(0, 'N');
                if (count > 1) {
                    arg(1, 'N');
                }
                if (count > 2) {
                    arg(2, 'N');
                }
                n->width = std::clamp(count > 1 ? constInt(1, 10) : 10, 1, 255);
                break;
            case Fn::Val:
                arg(0, 'C');
                n->type = 'N';
                break;
            case Fn::Dtos:
            case Fn::Dtoc:
                arg(0, 'D');
                n->width = 8;
                break;
            case Fn::Ctod:
            case Fn::Stod:
                arg(0, 'C');
                n->type = 'D';
                n->width = 8;
                break;
            case Fn::Iif: {
                arg(0, 'L');
                const char t = args[1]->type;
                if (args[2]->type != t) {
                    Fail("IIF needs two results of the same type", args[2]->position);
                }
                n->type = t;
                n->width = std::max(args[1]->width, args[2]->width);
                break;
            }
            case Fn::Recno:
                n->type = 'N';
                break;
            case Fn::Deleted:
                n->type = 'L';
                n->width = 1;
                break;
            case Fn::Len:
            case Fn::Asc:
                arg(0, 'C');
                n->type = 'N';
                break;
            case Fn::Space:
                arg(0, 'N');
                n->width = std::clamp(constInt(0, 0), 0, 255);
                break;
            case Fn::Replicate:
                arg(0, 'C');
                arg(1, 'N');
                n->width = std::clamp(args[0]->width * constInt(1, 0), 0, 255);
                break;
            case Fn::Chr:
                arg(0, 'N');
                n->width = 1;
                break;
            case Fn::At:
                arg(0, 'C');
                arg(1, 'C');
                n->type = 'N';
                break;
            case Fn::Abs:
            case Fn::Int:
                arg(0, 'N');
                n->type = 'N';
                break;
            case Fn::Round:
                arg(0, 'N');
                arg(1, 'N');
                n->type = 'N';
                break;
            case Fn::Min:
            case Fn::Max: {
                const char t = args[0]->type;
                if ((t != 'N' && t != 'D') || args[1]->type != t) {
                    Fail(fname + " needs two numbers or two dates", at);
                }
                n->type = t;
                break;
            }
            case Fn::Year:
            case Fn::Month:
            case Fn::Day:
                arg(0, 'D');
                n->type = 'N';
                break;
            case Fn::Date:
                n->type = 'D';
                n->width = 8;
                break;
        }
        n->v.Type = n->type;
        if (n->type == 'D') {
            n->width = 8;
        }
        n->kids = std::move(args);
        return n;
    }

    std::string_view text_;
    const TDbfFile* table_;
    size_t pos_ = 0;
    Token tok_{Token::End, "", 0};
};

struct EvalContext {
    const uint8_t* record;
    uint32_t recno;
    const TDbfFile* table;
    const std::string* text;
};

// A count argument taken at evaluation time: rounded and clamped into [low, high], NaN as low,
// without converting a double that long cannot hold.
long ClampedCount(double value, long low, long high) {
    if (!(value >= static_cast<double>(low))) {
        return low;
    }
    if (value >= static_cast<double>(high)) {
        return high;
    }
    return std::lround(value);
}

// The day number of a date value; a result beyond the calendar is an error of the expression at
// the node's position (long cannot even hold some of them).
long JulianOf(double value, const Node& n, const EvalContext& ctx) {
    if (!(std::fabs(value) <= kMaxJulian)) {
        throw EXbaseError(xbExpression, "date out of range at position " +
                                            std::to_string(n.position) + " in \"" + *ctx.text +
                                            "\"");
    }
    return static_cast<long>(value);
}

void TrimRight(std::string& s) {
    size_t n = s.size();
    while (n > 0 && s[n - 1] == ' ') {
        --n;
    }
    s.resize(n);
}

void TrimLeft(std::string& s) {
    size_t i = 0;
    while (i < s.size() && s[i] == ' ') {
        ++i;
    }
    s.erase(0, i);
}

void Eval(Node& n, const EvalContext& ctx);

int CompareValues(const TXbValue& a, const TXbValue& b) {
    switch (a.Type) {
        case 'C':
            return XbCompareStrings(a.Str, b.Str);
        case 'L':
            return static_cast<int>(a.Log) - static_cast<int>(b.Log);
        default:
            return a.Num < b.Num ? -1 : (a.Num > b.Num ? 1 : 0);
    }
}

void EvalFunction(Node& n, const EvalContext& ctx) {
    for (auto& k : n.kids) {
        Eval(*k, ctx);
    }
    TXbValue& v = n.v;
    auto kid = [&](size_t i) -> TXbValue& { return n.kids[i]->v; };
    switch (n.fn) {
        case Fn::Upper:
            v.Str = kid(0).Str;
            for (char& c : v.Str) {
                c = static_cast<char>(Cp1252UpperByte(static_cast<uint8_t>(c)));
            }
            break;
        case Fn::Lower:
            v.Str = kid(0).Str;
            for (char& c : v.Str) {
                c = static_cast<char>(Cp1252LowerByte(static_cast<uint8_t>(c)));
            }
            break;
        case Fn::Trim:
            v.Str = kid(0).Str;
            TrimRight(v.Str);
            break;
        case Fn::Ltrim:
            v.Str = kid(0).Str;
            TrimLeft(v.Str);
            break;
        case Fn::Alltrim:
            v.Str = kid(0).Str;
            TrimRight(v.Str);
            TrimLeft(v.Str);
            break;
        case Fn::Substr: {
            const std::string& s = kid(0).Str;
            const long size = static_cast<long>(s.size());
            const long start = ClampedCount(kid(1).Num, 1, size + 1);
            long length = size - start + 1;
            if (n.kids.size() == 3) {
                length = std::min(length, ClampedCount(kid(2).Num, 0, size));
            }
            if (start > static_cast<long>(s.size()) || length <= 0) {
                v.Str.clear();
            } else {
                v.Str.assign(s, static_cast<size_t>(start - 1), static_cast<size_t>(length));
            }
            break;
        }
        case Fn::Left: {
            const std::string& s = kid(0).Str;
            const long count = ClampedCount(kid(1).Num, 0, static_cast<long>(s.size()));
            v.Str.assign(s, 0, static_cast<size_t>(count));
            break;
        }
        case Fn::Right: {
            const std::string& s = kid(0).Str;
            const long count = ClampedCount(kid(1).Num, 0, static_cast<long>(s.size()));
            v.Str.assign(s, s.size() - static_cast<size_t>(count), static_cast<size_t>(count));
            break;
        }
        case Fn::Str: {
            const long width = n.kids.size() > 1 ? ClampedCount(kid(1).Num, 1, 255) : 10;
            const long places =
                n.kids.size() > 2 ? ClampedCount(kid(2).Num, 0, std::max(0L, width - 2)) : 0;
            // dBASE rounds half away from zero; printf would round the binary value.
            const double scale = std::pow(10.0, places);
            double value = kid(0).Num;
            value = std::round(value * scale) / scale;
            std::string text = FormatC("%*.*f", static_cast<int>(width), static_cast<int>(places), value);
            if (text.size() > static_cast<size_t>(width)) {
                v.Str.assign(static_cast<size_t>(width), '*');
            } else {
                v.Str = std::move(text);
            }
            break;
        }
        case Fn::Val:
            v.Num = ParseNumber(kid(0).Str);
            break;
        case Fn::Dtos: {
            char out[8];
            DtosFromJulian(JulianOf(kid(0).Num, n, ctx), out);
            v.Str.assign(out, 8);
            break;
        }
        case Fn::Dtoc: {
            const long julian = JulianOf(kid(0).Num, n, ctx);
            if (julian <= 0) {
                v.Str = "  /  /  ";
            } else {
                int y, m, d;
                JulianToDate(julian, y, m, d);
                v.Str = FormatC("%02d/%02d/%02d", m, d, y % 100);
            }
            break;
        }
        case Fn::Ctod:
            v.Num = static_cast<double>(std::max(0L, CtodJulian(kid(0).Str)));
            break;
        case Fn::Stod:
            v.Num = static_cast<double>(JulianFromDtos(kid(0).Str));
            break;
        case Fn::Iif: {
            const TXbValue& chosen = kid(0).Log ? kid(1) : kid(2);
            v.Str = chosen.Str;
            v.Num = chosen.Num;
            v.Log = chosen.Log;
            break;
        }
        case Fn::Recno:
            v.Num = ctx.recno;
            break;
        case Fn::Deleted:
            v.Log = ctx.record != nullptr && ctx.record[0] == '*';
            break;
        case Fn::Len:
            v.Num = static_cast<double>(kid(0).Str.size());
            break;
        case Fn::Space:
            v.Str.assign(static_cast<size_t>(ClampedCount(kid(0).Num, 0, 255)), ' ');
            break;
        case Fn::Replicate: {
            v.Str.clear();
            const long times = ClampedCount(kid(1).Num, 0, 65535);
            for (long i = 0; i < times && v.Str.size() < 65535; ++i) {
                v.Str += kid(0).Str;
            }
            break;
        }
        case Fn::Chr:
            v.Str.assign(1, static_cast<char>(static_cast<uint8_t>(ClampedCount(kid(0).Num, 0, 255))));
            break;
        case Fn::Asc:
            v.Num = kid(0).Str.empty() ? 0 : static_cast<uint8_t>(kid(0).Str[0]);
            break;
        case Fn::At: {
            const size_t at = kid(0).Str.empty() ? std::string::npos : kid(1).Str.find(kid(0).Str);
            v.Num = at == std::string::npos ? 0 : static_cast<double>(at + 1);
            break;
        }
        case Fn::Abs:
            v.Num = std::fabs(kid(0).Num);
            break;
        case Fn::Int:
            v.Num = std::trunc(kid(0).Num);
            break;
        case Fn::Round: {
            const double scale = std::pow(10.0, static_cast<double>(ClampedCount(kid(1).Num, -300, 300)));
            v.Num = std::round(kid(0).Num * scale) / scale;
            break;
        }
        case Fn::Min:
            v.Num = std::min(kid(0).Num, kid(1).Num);
            break;
        case Fn::Max:
            v.Num = std::max(kid(0).Num, kid(1).Num);
            break;
        case Fn::Year:
        case Fn::Month:
        case Fn::Day: {
            const long julian = JulianOf(kid(0).Num, n, ctx);
            if (julian <= 0) {
                v.Num = 0;
                break;
            }
            int y, m, d;
            JulianToDate(julian, y, m, d);
            v.Num = n.fn == Fn::Year ? y : (n.fn == Fn::Month ? m : d);
            break;
        }
        case Fn::Date: {
            int y, m, d;
            DecodeDate(Today(), y, m, d);
            v.Num = static_cast<double>(JulianDay(y, m, d));
            break;
        }
    }
}

void Eval(Node& n, const EvalContext& ctx) {
    TXbValue& v = n.v;
    switch (n.op) {
        case Op::Const:
            return;
        case Op::Field: {
            const TDbfField& f = *n.fieldDesc;
            const char* p = reinterpret_cast<const char*>(ctx.record) + 1 + f.Offset;
            const std::string_view bytes(p, static_cast<size_t>(f.Length));
            switch (n.type) {
                case 'C':
                    v.Str.assign(bytes);
                    break;
                case 'N':
                    v.Num = ParseNumber(bytes);
                    break;
                case 'D':
                    v.Num = static_cast<double>(JulianFromDtos(bytes));
                    break;
                default:
                    v.Log = std::strchr("TtYy", bytes[0]) != nullptr && bytes[0] != 0;
                    break;
            }
            return;
        }
        case Op::Neg:
            Eval(*n.kids[0], ctx);
            v.Num = -n.kids[0]->v.Num;
            return;
        case Op::Not:
            Eval(*n.kids[0], ctx);
            v.Log = !n.kids[0]->v.Log;
            return;
        case Op::And:
            Eval(*n.kids[0], ctx);
            if (!n.kids[0]->v.Log) {
                v.Log = false;
                return;
            }
            Eval(*n.kids[1], ctx);
            v.Log = n.kids[1]->v.Log;
            return;
        case Op::Or:
            Eval(*n.kids[0], ctx);
            if (n.kids[0]->v.Log) {
                v.Log = true;
                return;
            }
            Eval(*n.kids[1], ctx);
            v.Log = n.kids[1]->v.Log;
            return;
        case Op::Func:
            EvalFunction(n, ctx);
            return;
        default:
            break;
    }
    Eval(*n.kids[0], ctx);
    Eval(*n.kids[1], ctx);
    const TXbValue& a = n.kids[0]->v;
    const TXbValue& b = n.kids[1]->v;
    switch (n.op) {
        case Op::Add:
            if (n.type == 'C') {
                v.Str.assign(a.Str);
                v.Str.append(b.Str);
            } else {
                v.Num = a.Num + b.Num;
                if (n.type == 'D' && (a.Type == 'D' ? a.Num : b.Num) == 0) {
                    v.Num = 0;  // a blank date stays blank
                }
            }
            return;
        case Op::Sub:
            if (n.type == 'C') {
                // dBASE's "-": the trailing blanks of the left string move to the end.
                size_t keep = a.Str.size();
                while (keep > 0 && a.Str[keep - 1] == ' ') {
                    --keep;
                }
                v.Str.assign(a.Str, 0, keep);
                v.Str.append(b.Str);
                v.Str.append(a.Str.size() - keep, ' ');
            } else {
                v.Num = a.Num - b.Num;
                if (n.type == 'D' && a.Num == 0) {
                    v.Num = 0;
                }
            }
            return;
        case Op::Mul:
            v.Num = a.Num * b.Num;
            return;
        case Op::Div:
            v.Num = b.Num == 0 ? 0 : a.Num / b.Num;
            return;
        case Op::Pow:
            v.Num = std::pow(a.Num, b.Num);
            return;
        case Op::Eq:
            v.Log = CompareValues(a, b) == 0;
            return;
        case Op::Ne:
            v.Log = CompareValues(a, b) != 0;
            return;
        case Op::Lt:
            v.Log = CompareValues(a, b) < 0;
            return;
        case Op::Gt:
            v.Log = CompareValues(a, b) > 0;
            return;
        case Op::Le:
            v.Log = CompareValues(a, b) <= 0;
            return;
        case Op::Ge:
            v.Log = CompareValues(a, b) >= 0;
            return;
        case Op::Contains:
            v.Log = b.Str.find(a.Str) != std::string::npos;
            return;
        default:
            return;
    }
}

}  // namespace

TXbExpression::TXbExpression(std::string_view text, const TDbfFile* table) : text_(text) {
    Parser parser(text_, table);
    root_ = parser.ParseAll();
}

TXbExpression::~TXbExpression() = default;

char TXbExpression::Type() const {
    return root_->type;
}

int TXbExpression::Length() const {
    switch (root_->type) {
        case 'C':
            return root_->width;
        case 'D':
            return 8;
        case 'L':
            return 1;
        default:
            return 12;
    }
}

int TXbExpression::SingleField() const {
    return root_->op == Op::Field ? root_->field : -1;
}

const TXbValue& TXbExpression::Evaluate(const uint8_t* record, uint32_t recno) {
    static const uint8_t kBlank[1] = {' '};
    EvalContext ctx{record != nullptr ? record : kBlank, recno, nullptr, &text_};
    Eval(*root_, ctx);
    return root_->v;
}

bool TXbExpression::EvaluateLogical(const uint8_t* record, uint32_t recno) {
    if (root_->type != 'L') {
        throw EXbaseError(xbExpression, "\"" + text_ + "\" is not a logical expression");
    }
    return Evaluate(record, recno).Log;
}

}  // namespace kv
