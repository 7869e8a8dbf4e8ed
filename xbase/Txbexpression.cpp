#include "xbase/Txbexpression.h"

#include <algorithm>
#include <cstring>

#include "xbase/Xberror.h"
#include "xbase/Xbexprparser.h"
#include "xbase/Xbexprtree.h"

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
    // Every delimiter occurs: the double quotes become CHR(34) between quoted pieces, so the
    // text is still one value that nothing in it can end early.
    std::string out = "(";
    size_t start = 0;
    while (start <= text.size()) {
        const size_t quote = std::min(text.find('"', start), text.size());
        if (quote > start) {
            out += (out.size() > 1 ? " + \"" : "\"") +
                   std::string(text.substr(start, quote - start)) + '"';
        }
        if (quote < text.size()) {
            out += out.size() > 1 ? " + CHR(34)" : "CHR(34)";
        }
        start = quote + 1;
    }
    return out + ")";
}

TXbExpression::TXbExpression(std::string_view text, const TDbfFile* table) : text_(text) {
    root_ = XbParseExpression(text_, table);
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
    return root_->op == TXbOp::Field ? root_->field : -1;
}

const TXbValue& TXbExpression::Evaluate(const uint8_t* record, uint32_t recno) {
    static const uint8_t kBlank[1] = {' '};
    const TXbEvalContext context{record != nullptr ? record : kBlank, recno, &text_};
    XbEvaluate(*root_, context);
    return root_->v;
}

bool TXbExpression::EvaluateLogical(const uint8_t* record, uint32_t recno) {
    if (root_->type != 'L') {
        throw EXbaseError(xbExpression, "\"" + text_ + "\" is not a logical expression");
    }
    return Evaluate(record, recno).Log;
}

}  // namespace kv
