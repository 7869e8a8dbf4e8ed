#pragma once
// The functions of dBASE expressions, one row each: name, number and types of arguments, the
// rule of the result's type and width, and the evaluator. Adding a function is adding a row.

#include <string>
#include <vector>

#include "xbase/Xbexprtree.h"

namespace kv {

// What a function's result rule sees at compile time: its arguments, already of the declared
// types; it sets Type and Width.
struct TXbFunctionCall {
    const std::vector<std::unique_ptr<TXbNode>>& Args;
    const char* Name;
    int Position;  // of the function's name
    std::string_view Text;
    char Type = 'C';
    int Width = 0;

    // A constant number argument as a count, or `fallback` when the argument is not constant;
    // a constant no count can be is an error at its position.
    int ConstInt(size_t i, int fallback) const;
    [[noreturn]] void Fail(const std::string& what, int position) const {
        XbExpressionFault(what, position, Text);
    }
};

struct TXbFunction {
    const char* Name;
    int MinArgs;
    int MaxArgs;
    const char* Args;  // the type of each argument in turn: C N D L, or * for any
    void (*Result)(TXbFunctionCall& call);
    // Called with the arguments evaluated; sets node.v.
    void (*Evaluate)(TXbNode& node, const TXbEvalContext& context);
};

// The function of that name, or of which the name is the first four letters or more, as dBASE
// allows; null when there is none. `name` is upper case.
const TXbFunction* XbFindFunction(const std::string& name);

}  // namespace kv
