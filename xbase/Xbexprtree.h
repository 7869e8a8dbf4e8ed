#pragma once
// The compiled form of a dBASE expression, shared by its lexer, parser, function table and
// evaluator; internal to the engine (callers use Txbexpression.h).

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "xbase/Txbexpression.h"

namespace kv {

struct TDbfField;
struct TXbFunction;

enum class TXbOp {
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

struct TXbExpression::Node {
    TXbOp op = TXbOp::Const;
    const TXbFunction* fn = nullptr;  // TXbOp::Func
    char type = 'L';
    int width = 0;  // character results: the width of the result
    int position = 0;
    int field = -1;
    const TDbfField* fieldDesc = nullptr;
    std::vector<std::unique_ptr<Node>> kids;
    TXbValue v;

    bool IsConstNumber() const { return op == TXbOp::Const && type == 'N'; }
};

using TXbNode = TXbExpression::Node;

struct TXbEvalContext {
    const uint8_t* record;
    uint32_t recno;
    const std::string* text;  // the expression, for errors
};

// The error of an expression: what, at a 1-based position of the text.
[[noreturn]] void XbExpressionFault(const std::string& what, int position, std::string_view text);

const char* XbTypeName(char type);

// The number at the start of a numeric field's text; blanks and an empty field give 0.
double XbParseNumber(std::string_view text);

// The last day a date text or date arithmetic may reach (9999-12-31): beyond it day numbers no
// longer fit the conversions, and dBASE itself stops there.
constexpr int kXbMaxYear = 9999;
constexpr double kXbMaxJulian = 5373484.0;

// The day number of a date text, 0 for a blank or impossible date, -1 for a year out of range.
long XbCtodJulian(std::string_view text);

// Evaluates a node and its children for the context's record.
void XbEvaluate(TXbNode& node, const TXbEvalContext& context);

}  // namespace kv
