/*
 * Evaluates a compiled dBASE expression tree for one record, together with the parsing of numeric
 * fields and typed-in dates that the evaluation relies on. XbEvaluate walks the tree depth first:
 * each node evaluates the children it needs, reads their values and writes its own result into its
 * v. Function nodes hand off to the function table once their arguments are done. Errors leave as
 * xbExpression exceptions.
 */
#include "xbase/Xbexprtree.h"

#include <cmath>
#include <cstring>

#include "common/DateTime.h"
#include "common/Numbers.h"
#include "xbase/Tdbffile.h"
#include "xbase/Xberror.h"
#include "xbase/Xbexprfunctions.h"
#include "xbase/Xbkeys.h"

namespace kv {

void XbExpressionFault(const std::string& what, int position, std::string_view text) {
    throw EXbaseError(xbExpression, what + " at position " + std::to_string(position) + " in \"" +
                                        std::string(text) + "\"");
}

const char* XbTypeName(char type) {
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

// Parses the text of a numeric field: leading blanks, a sign, digits and one decimal point, and
// the first other character ends it, so a blank field is 0. "0.005" gives mantissa 5 and fraction
// 3, then 5 / 1e3; leading zeros are not counted against the 18 digits kept.
double XbParseNumber(std::string_view s) {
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
                // Integer digits past the 18th each multiply the result by ten at the end;
                // fraction digits past it are dropped.
                --fraction;  // too many integer digits: scale instead
            }
        } else if (c == '.' && !inFraction) {
            inFraction = true;
        } else if (c == 'e' || c == 'E') {
            // With an exponent, the whole text, blanks and sign included, is parsed again and the
            // digits gathered so far are discarded.
            std::size_t used = 0;
            return ParseFloatPrefix(s, used);  // "." whatever the process locale
        } else {
            break;
        }
    }
    // Powers of ten up to 1e22 are exact doubles, so dividing by one rounds only once; larger
    // scales fall back to std::pow.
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

// Reads MM/DD/YY or MM/DD/YYYY with "/", "-" or "." between the parts and blanks ignored anywhere.
// Returns 0 for a blank or malformed date and -1 for one beyond the calendar, so callers can tell
// the two apart.
long XbCtodJulian(std::string_view s) {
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
    // "  /  /  " passes the separators but has no digits and comes back as the blank date 0; a
    // third separator is refused above as malformed.
    if (p != 2 || counts[0] == 0 || counts[1] == 0 || counts[2] == 0) {
        return 0;
    }
    int year = parts[2];
    // A year of one or two digits is read as 19xx: "1/2/5" is 1905.
    if (counts[2] <= 2) {
        year += 1900;
    }
    const int month = parts[0];
    const int day = parts[1];
    if (year > kXbMaxYear) {
        return -1;
    }
    if (month < 1 || month > 12 || day < 1 || year < 1 || day > DaysInMonth(year, month)) {
        return 0;
    }
    return JulianDay(year, month, day);
}

namespace {

// Switches on the left operand's type only; numbers and dates both compare their doubles, and
// logical false sorts before true.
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

}  // namespace

void XbEvaluate(TXbNode& n, const TXbEvalContext& ctx) {
    TXbValue& v = n.v;
    switch (n.op) {
        case TXbOp::Const:
            return;
        case TXbOp::Field: {
            const TDbfField& f = *n.fieldDesc;
            // Byte 0 of a record is its deletion mark (DELETED tests it for '*'), so field offsets
            // count from byte 1.
            const char* p = reinterpret_cast<const char*>(ctx.record) + 1 + f.Offset;
            const std::string_view bytes(p, static_cast<size_t>(f.Length));
            switch (n.type) {
                case 'C':
                    v.Str.assign(bytes);
                    break;
                case 'N':
                    v.Num = XbParseNumber(bytes);
                    break;
                case 'D':
                    v.Num = static_cast<double>(JulianFromDtos(bytes));
                    break;
                default:
                    // strchr also finds the terminating NUL, so a zero byte would match without
                    // the second test; any byte other than T t Y y, blank included, is false.
                    v.Log = std::strchr("TtYy", bytes[0]) != nullptr && bytes[0] != 0;
                    break;
            }
            return;
        }
        case TXbOp::Neg:
            XbEvaluate(*n.kids[0], ctx);
            v.Num = -n.kids[0]->v.Num;
            return;
        case TXbOp::Not:
            XbEvaluate(*n.kids[0], ctx);
            v.Log = !n.kids[0]->v.Log;
            return;
        case TXbOp::And:
            XbEvaluate(*n.kids[0], ctx);
            // Short-circuits: when the left side is false the right subtree is not evaluated and
            // keeps whatever value it held before.
            if (!n.kids[0]->v.Log) {
                v.Log = false;
                return;
            }
            XbEvaluate(*n.kids[1], ctx);
            v.Log = n.kids[1]->v.Log;
            return;
        case TXbOp::Or:
            XbEvaluate(*n.kids[0], ctx);
            if (n.kids[0]->v.Log) {
                v.Log = true;
                return;
            }
            XbEvaluate(*n.kids[1], ctx);
            v.Log = n.kids[1]->v.Log;
            return;
        case TXbOp::Func:
            // Every argument is evaluated before the function runs, so IIF evaluates both of its
            // branches.
            for (auto& kid : n.kids) {
                XbEvaluate(*kid, ctx);
            }
            n.fn->Evaluate(n, ctx);
            return;
        default:
            break;
    }
    XbEvaluate(*n.kids[0], ctx);
    XbEvaluate(*n.kids[1], ctx);
    const TXbValue& a = n.kids[0]->v;
    const TXbValue& b = n.kids[1]->v;
    switch (n.op) {
        case TXbOp::Add:
            if (n.type == 'C') {
                v.Str.assign(a.Str);
                v.Str.append(b.Str);
            } else {
                v.Num = a.Num + b.Num;
                // A blank date stays blank whichever side holds it: blank + 5 is 0, not day 5.
                if (n.type == 'D' && (a.Type == 'D' ? a.Num : b.Num) == 0) {
                    v.Num = 0;  // a blank date stays blank
                }
            }
            return;
        case TXbOp::Sub:
            if (n.type == 'C') {
                // dBASE's "-": the trailing blanks of the left string move to the end.
                size_t keep = a.Str.size();
                while (keep > 0 && a.Str[keep - 1] == ' ') {
                    --keep;
                }
                // "AB  " - "CD" gives "ABCD  ", the same length as "AB  " + "CD".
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
        case TXbOp::Mul:
            v.Num = a.Num * b.Num;
            return;
        case TXbOp::Div:
            // Division by zero yields 0 instead of an infinity or NaN.
            v.Num = b.Num == 0 ? 0 : a.Num / b.Num;
            return;
        case TXbOp::Pow:
            v.Num = std::pow(a.Num, b.Num);
            return;
        case TXbOp::Eq:
            v.Log = CompareValues(a, b) == 0;
            return;
        case TXbOp::Ne:
            v.Log = CompareValues(a, b) != 0;
            return;
        case TXbOp::Lt:
            v.Log = CompareValues(a, b) < 0;
            return;
        case TXbOp::Gt:
            v.Log = CompareValues(a, b) > 0;
            return;
        case TXbOp::Le:
            v.Log = CompareValues(a, b) <= 0;
            return;
        case TXbOp::Ge:
            v.Log = CompareValues(a, b) >= 0;
            return;
        case TXbOp::Contains:
            // "a $ b" is true when the left string occurs in the right; an empty left string is
            // found in any string.
            v.Log = b.Str.find(a.Str) != std::string::npos;
            return;
        default:
            return;
    }
}

}  // namespace kv
