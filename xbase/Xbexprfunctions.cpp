/*
 * Holds the table of dBASE expression functions and the lookup by name. Each row pairs a
 * compile-time result rule, which sets the call's type and width from its argument nodes and may
 * fail at a position, with an evaluator that reads the already evaluated arguments and writes
 * node.v. Widths use constant arguments where ConstInt finds them and a fallback otherwise. At run
 * time, counts pass through ClampedCount and date values through JulianOf before use.
 */
#include "xbase/Xbexprfunctions.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "common/Cp1252.h"
#include "common/DateTime.h"
#include "common/Numbers.h"
#include "xbase/Xberror.h"
#include "xbase/Xbkeys.h"

namespace kv {

namespace {

using Node = TXbNode;
using Call = TXbFunctionCall;
using Context = TXbEvalContext;

TXbValue& Arg(Node& n, size_t i) {
    return n.kids[i]->v;
}

// A count argument taken at evaluation time: rounded and clamped into [low, high], NaN as low,
// without converting a double that long cannot hold.
long ClampedCount(double value, long low, long high) {
    // Written as a negated test so NaN, which fails every comparison, lands here and gives low.
    if (!(value >= static_cast<double>(low))) {
        return low;
    }
    if (value >= static_cast<double>(high)) {
        return high;
    }
    // The value now lies in [low, high), so lround cannot overflow; halves round away from zero,
    // 2.5 giving 3.
    return std::lround(value);
}

// The day number of a date value; a result beyond the calendar is an error of the expression at
// the function's position (long cannot even hold some of them).
long JulianOf(double value, const Node& n, const Context& context) {
    // Negated so NaN is refused along with values past kXbMaxJulian; the cast then truncates
    // toward zero.
    if (!(std::fabs(value) <= kXbMaxJulian)) {
        XbExpressionFault("date out of range", n.position, *context.text);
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

// Result rules shared by several functions.
void SameText(Call& c) {
    c.Type = 'C';
    // The declared width is the first argument's, also for the trims, whose results can only be
    // shorter.
    c.Width = c.Args[0]->width;
}
void Number(Call& c) {
    c.Type = 'N';
}
void Date(Call& c) {
    c.Type = 'D';
    c.Width = 8;
}
void DateText(Call& c) {
    c.Type = 'C';
    c.Width = 8;
}
void Logical(Call& c) {
    c.Type = 'L';
    c.Width = 1;
}
void LeftOrRight(Call& c) {
    const int w = c.Args[0]->width;
    // A constant count gives the width, limited to 0..w; a count known only at run time leaves w:
    // LEFT(x,3) on a 10-wide field is 3 wide.
    c.Width = std::min(w, std::max(0, c.ConstInt(1, w)));
}

void DatePart(Node& n, const Context& context, int part) {
    const long julian = JulianOf(Arg(n, 0).Num, n, context);
    // The blank date, day 0, gives 0 for its year, month and day.
    if (julian <= 0) {
        n.v.Num = 0;
        return;
    }
    int y, m, d;
    JulianToDate(julian, y, m, d);
    n.v.Num = part == 0 ? y : (part == 1 ? m : d);
}

const TXbFunction kFunctions[] = {
    {"UPPER", 1, 1, "C", SameText,
     [](Node& n, const Context&) { n.v.Str = Cp1252UpperCase(Arg(n, 0).Str); }},
    {"LOWER", 1, 1, "C", SameText,
     [](Node& n, const Context&) { n.v.Str = Cp1252LowerCase(Arg(n, 0).Str); }},
    {"TRIM", 1, 1, "C", SameText,
     [](Node& n, const Context&) {
         n.v.Str = Arg(n, 0).Str;
         TrimRight(n.v.Str);
     }},
    {"RTRIM", 1, 1, "C", SameText,
     [](Node& n, const Context&) {
         n.v.Str = Arg(n, 0).Str;
         TrimRight(n.v.Str);
     }},
    {"LTRIM", 1, 1, "C", SameText,
     [](Node& n, const Context&) {
         n.v.Str = Arg(n, 0).Str;
         TrimLeft(n.v.Str);
     }},
    {"ALLTRIM", 1, 1, "C", SameText,
     [](Node& n, const Context&) {
         n.v.Str = Arg(n, 0).Str;
         TrimRight(n.v.Str);
         TrimLeft(n.v.Str);
     }},
    {"SUBSTR", 2, 3, "CNN",
     [](Call& c) {
         const int w = c.Args[0]->width;
         // A non-constant start counts as 1 and a non-constant length as the rest: on a 10-wide
         // field SUBSTR(x,4,5) has start 4, room 7, width 5.
         const int start = std::max(1, c.ConstInt(1, 1));
         int width = std::max(0, w - start + 1);
         if (c.Args.size() == 3) {
             width = std::min(width, std::max(0, c.ConstInt(2, width)));
         }
         c.Width = width;
     },
     [](Node& n, const Context&) {
         const std::string& s = Arg(n, 0).Str;
         const long size = static_cast<long>(s.size());
         // Start is clamped to 1..size+1 and length to what remains; with size 10, start 12
         // becomes 11, past the end, and the result is empty.
         const long start = ClampedCount(Arg(n, 1).Num, 1, size + 1);
         long length = size - start + 1;
         if (n.kids.size() == 3) {
             length = std::min(length, ClampedCount(Arg(n, 2).Num, 0, size));
         }
         if (start > size || length <= 0) {
             n.v.Str.clear();
         } else {
             n.v.Str.assign(s, static_cast<size_t>(start - 1), static_cast<size_t>(length));
         }
     }},
    {"LEFT", 2, 2, "CN", LeftOrRight,
     [](Node& n, const Context&) {
         const std::string& s = Arg(n, 0).Str;
         const long count = ClampedCount(Arg(n, 1).Num, 0, static_cast<long>(s.size()));
         n.v.Str.assign(s, 0, static_cast<size_t>(count));
     }},
    {"RIGHT", 2, 2, "CN", LeftOrRight,
     [](Node& n, const Context&) {
         const std::string& s = Arg(n, 0).Str;
         const long count = ClampedCount(Arg(n, 1).Num, 0, static_cast<long>(s.size()));
         // count is at most the size, so the start offset cannot wrap below zero.
         n.v.Str.assign(s, s.size() - static_cast<size_t>(count), static_cast<size_t>(count));
     }},
    {"STR", 1, 3, "NNN",
     [](Call& c) { c.Width = std::clamp(c.Args.size() > 1 ? c.ConstInt(1, 10) : 10, 1, 255); },
     [](Node& n, const Context&) {
         const long width = n.kids.size() > 1 ? ClampedCount(Arg(n, 1).Num, 1, 255) : 10;
         // Places leave room in the width for at least one digit and the point.
         const long places =
             n.kids.size() > 2 ? ClampedCount(Arg(n, 2).Num, 0, std::max(0L, width - 2)) : 0;
         // dBASE rounds half away from zero; printf would round the binary value.
         const double scale = std::pow(10.0, static_cast<double>(places));
         // STR(2.5,3) is "  3" here, where "%3.0f" alone gives "  2" under round-half-to-even.
         const double value = std::round(Arg(n, 0).Num * scale) / scale;
         std::string text =
             FormatC("%*.*f", static_cast<int>(width), static_cast<int>(places), value);
         // A number too wide for the field becomes asterisks: STR(123456,5) is "*****".
         if (text.size() > static_cast<size_t>(width)) {
             n.v.Str.assign(static_cast<size_t>(width), '*');
         } else {
             n.v.Str = std::move(text);
         }
     }},
    {"VAL", 1, 1, "C", Number,
     [](Node& n, const Context&) { n.v.Num = XbParseNumber(Arg(n, 0).Str); }},
    {"DTOS", 1, 1, "D", DateText,
     [](Node& n, const Context& context) {
         char out[8];
         DtosFromJulian(JulianOf(Arg(n, 0).Num, n, context), out);
         n.v.Str.assign(out, 8);
     }},
    {"DTOC", 1, 1, "D", DateText,
     [](Node& n, const Context& context) {
         const long julian = JulianOf(Arg(n, 0).Num, n, context);
         if (julian <= 0) {
             // The blank date keeps the eight-character shape of a real one.
             n.v.Str = "  /  /  ";
             return;
         }
         int y, m, d;
         JulianToDate(julian, y, m, d);
         // The year is cut to two digits, which CTOD reads back as 19xx.
         n.v.Str = FormatC("%02d/%02d/%02d", m, d, y % 100);
     }},
    {"CTOD", 1, 1, "C", Date,
     [](Node& n, const Context&) {
         // An out-of-range date (-1) becomes the blank date 0.
         n.v.Num = static_cast<double>(std::max(0L, XbCtodJulian(Arg(n, 0).Str)));
     }},
    {"STOD", 1, 1, "C", Date,
     [](Node& n, const Context&) { n.v.Num = static_cast<double>(JulianFromDtos(Arg(n, 0).Str)); }},
    {"IIF", 3, 3, "L**",
     [](Call& c) {
         const char t = c.Args[1]->type;
         // The node has one type, so both results must share it; the width is the wider of the
         // two.
         if (c.Args[2]->type != t) {
             c.Fail("IIF needs two results of the same type", c.Args[2]->position);
         }
         c.Type = t;
         c.Width = std::max(c.Args[1]->width, c.Args[2]->width);
     },
     [](Node& n, const Context&) {
         const TXbValue& chosen = Arg(n, 0).Log ? Arg(n, 1) : Arg(n, 2);
         // All three fields are copied because the result may be of any type.
         n.v.Str = chosen.Str;
         n.v.Num = chosen.Num;
         n.v.Log = chosen.Log;
     }},
    {"RECNO", 0, 0, "", Number, [](Node& n, const Context& context) { n.v.Num = context.recno; }},
    {"DELETED", 0, 0, "", Logical,
     [](Node& n, const Context& context) {
         n.v.Log = context.record != nullptr && context.record[0] == '*';
     }},
    {"LEN", 1, 1, "C", Number,
     [](Node& n, const Context&) { n.v.Num = static_cast<double>(Arg(n, 0).Str.size()); }},
    {"SPACE", 1, 1, "N", [](Call& c) { c.Width = std::clamp(c.ConstInt(0, 0), 0, 255); },
     [](Node& n, const Context&) {
         n.v.Str.assign(static_cast<size_t>(ClampedCount(Arg(n, 0).Num, 0, 255)), ' ');
     }},
    {"AT", 2, 2, "CC", Number,
     [](Node& n, const Context&) {
         const std::string& what = Arg(n, 0).Str;
         // Positions count from 1 and 0 means not found; an empty search string is never found,
         // unlike with the $ operator.
         const size_t at = what.empty() ? std::string::npos : Arg(n, 1).Str.find(what);
         n.v.Num = at == std::string::npos ? 0 : static_cast<double>(at + 1);
     }},
    {"ABS", 1, 1, "N", Number, [](Node& n, const Context&) { n.v.Num = std::fabs(Arg(n, 0).Num); }},
    {"INT", 1, 1, "N", Number,
     [](Node& n, const Context&) { n.v.Num = std::trunc(Arg(n, 0).Num); }},
    {"ROUND", 2, 2, "NN", Number,
     [](Node& n, const Context&) {
         // Places are clamped to -300..300; negative places round to tens or hundreds:
         // ROUND(1234,-2) is 1200.
         const double scale =
             std::pow(10.0, static_cast<double>(ClampedCount(Arg(n, 1).Num, -300, 300)));
         n.v.Num = std::round(Arg(n, 0).Num * scale) / scale;
     }},
    {"MIN", 2, 2, "**",
     [](Call& c) {
         const char t = c.Args[0]->type;
         // Both arguments must be numbers or both dates; the result takes their type and compares
         // their doubles.
         if ((t != 'N' && t != 'D') || c.Args[1]->type != t) {
             c.Fail(std::string(c.Name) + " needs two numbers or two dates", c.Position);
         }
         c.Type = t;
     },
     [](Node& n, const Context&) { n.v.Num = std::min(Arg(n, 0).Num, Arg(n, 1).Num); }},
    {"MAX", 2, 2, "**",
     [](Call& c) {
         const char t = c.Args[0]->type;
         if ((t != 'N' && t != 'D') || c.Args[1]->type != t) {
             c.Fail(std::string(c.Name) + " needs two numbers or two dates", c.Position);
         }
         c.Type = t;
     },
     [](Node& n, const Context&) { n.v.Num = std::max(Arg(n, 0).Num, Arg(n, 1).Num); }},
    {"YEAR", 1, 1, "D", Number, [](Node& n, const Context& c) { DatePart(n, c, 0); }},
    {"MONTH", 1, 1, "D", Number, [](Node& n, const Context& c) { DatePart(n, c, 1); }},
    {"DAY", 1, 1, "D", Number, [](Node& n, const Context& c) { DatePart(n, c, 2); }},
    {"DATE", 0, 0, "", Date,
     [](Node& n, const Context&) {
         int y, m, d;
         DecodeDate(Today(), y, m, d);
         n.v.Num = static_cast<double>(JulianDay(y, m, d));
     }},
    {"CHR", 1, 1, "N", [](Call& c) { c.Width = 1; },
     [](Node& n, const Context&) {
         // The count is clamped to 0..255, so CHR(300) is byte 255.
         n.v.Str.assign(
             1, static_cast<char>(static_cast<uint8_t>(ClampedCount(Arg(n, 0).Num, 0, 255))));
     }},
    {"ASC", 1, 1, "C", Number,
     [](Node& n, const Context&) {
         // The byte is read unsigned, so characters above 127 give 128..255; an empty string gives
         // 0.
         n.v.Num = Arg(n, 0).Str.empty() ? 0 : static_cast<uint8_t>(Arg(n, 0).Str[0]);
     }},
    {"REPLICATE", 2, 2, "CN",
     [](Call& c) { c.Width = std::clamp(c.Args[0]->width * c.ConstInt(1, 0), 0, 255); },
     [](Node& n, const Context&) {
         n.v.Str.clear();
         const long times = ClampedCount(Arg(n, 1).Num, 0, 65535);
         // Stops once the string reaches 65535 bytes, so the last copy can take it past that by
         // less than one argument's length.
         for (long i = 0; i < times && n.v.Str.size() < 65535; ++i) {
             n.v.Str += Arg(n, 0).Str;
         }
     }},
};

}  // namespace

// A constant is truncated toward zero: 3.9 gives 3 and -2.5 gives -2.
int TXbFunctionCall::ConstInt(size_t i, int fallback) const {
    const TXbNode& a = *Args[i];
    if (!a.IsConstNumber()) {
        return fallback;
    }
    if (!(std::fabs(a.v.Num) <= 65535.0)) {  // NaN too
        Fail("argument out of range", a.position);
    }
    return static_cast<int>(a.v.Num);
}

const TXbFunction* XbFindFunction(const std::string& name) {
    for (const TXbFunction& f : kFunctions) {
        const std::string full = f.Name;
        // The first row in table order wins: "SUBS" finds SUBSTR and "REPL" REPLICATE; names of
        // three letters or fewer must match in full.
        if (full == name || (name.size() >= 4 && full.compare(0, name.size(), name) == 0)) {
            return &f;
        }
    }
    return nullptr;
}

}  // namespace kv
