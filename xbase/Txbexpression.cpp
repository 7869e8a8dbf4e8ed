/*
 * Compiles dBASE expression text into a tree and evaluates it per record, with helpers that quote
 * string literals and compare strings as SET EXACT OFF does. A TXbExpression owns its text and
 * root node, and each evaluation leaves its result in the root's value, overwriting the previous
 * one. TXbExpressionCache builds a shape by masking the contents of string literals (ShapeOf) and
 * finds the constant node each literal became (FindLiterals). A later Compile of the same shape
 * rewrites those nodes' strings instead of parsing again.
 */
#include "xbase/Txbexpression.h"

#include <algorithm>
#include <cstring>

#include "xbase/Xberror.h"
#include "xbase/Xbexprlexer.h"
#include "xbase/Xbexprparser.h"
#include "xbase/Xbexprtree.h"

namespace kv {

// Only right's length of bytes is compared, so a left at least that long is decided by them alone:
// "MONTREAL" against "MONT" gives 0, and anything against "" gives 0. A shorter left that matches
// so far returns -1, so "MONT" against "MONTREAL" finds 4 equal bytes and gives -1. The empty
// checks keep memcmp from being handed an empty view's data pointer.
int XbCompareStrings(std::string_view left, std::string_view right) {
    const size_t n = right.size();
    if (left.size() >= n) {
        return n == 0 ? 0 : std::memcmp(left.data(), right.data(), n);
    }
    const int r = left.empty() ? 0 : std::memcmp(left.data(), right.data(), left.size());
    return r != 0 ? r : -1;
}

std::string XbQuoteLiteral(std::string_view text) {
    // Each pair is an opening then a closing delimiter. Only the closing one can end the literal
    // early, so it is the only one looked for in the text.
    for (const char* pair : {"\"\"", "''", "[]"}) {
        if (text.find(pair[1]) == std::string_view::npos) {
            return pair[0] + std::string(text) + pair[1];
        }
    }
    // Every delimiter occurs: the double quotes become CHR(34) between quoted pieces, so the
    // text is still one value that nothing in it can end early.
    std::string out = "(";
    // Walks from one double quote to the next and stops once start passes the end. For example,
    // a"b'c] becomes ("a" + CHR(34) + "b'c]").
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
    // A null record becomes one blank byte, so the tree always has a buffer to read; the result
    // stays in the root node.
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

namespace {

struct TLiteral {
    int Position;
    std::string Text;
};

// The text with the contents of its string literals masked, and those literals; false when the
// text does not lex or a literal is not its own bytes between its delimiters.
bool ShapeOf(std::string_view text, std::string& shape, std::vector<TLiteral>& literals) {
    try {
        shape.assign(text);
        for (TXbExprLexer lexer(text); lexer.Current().kind != TXbToken::End; lexer.Next()) {
            const TXbToken& token = lexer.Current();
            if (token.kind != TXbToken::String) {
                continue;
            }
            const size_t from = static_cast<size_t>(token.position);  // after the delimiter
            // The token's position is the offset just past its opening delimiter, so it is at
            // least 1. The lexed text must equal the raw bytes at that position, or the literal
            // could not be swapped byte for byte.
            if (token.position < 1 || from + token.text.size() > text.size() ||
                text.substr(from, token.text.size()) != token.text) {
                return false;
            }
            // Masking with the same number of \x01 bytes makes two texts share a shape exactly
            // when their literal lengths and every other byte match.
            shape.replace(from, token.text.size(), token.text.size(), '\x01');
            literals.push_back({token.position, token.text});
        }
        return true;
    } catch (const EXbaseError&) {
        return false;
    }
}

// The string constants of the tree in the order of `literals`; false unless each literal is
// exactly one constant no function reads, and each string constant one literal.
bool FindLiterals(TXbNode& node, const TXbNode* parent, const std::vector<TLiteral>& literals,
                  std::vector<TXbNode*>& found) {
    if (node.op == TXbOp::Const && node.type == 'C') {
        const auto it = std::find_if(literals.begin(), literals.end(), [&](const TLiteral& l) {
            return l.Position == node.position;
        });
        // A constant with no literal at its position, with a different value, or read directly by
        // a function cannot be swapped, so the text is not cached.
        if (it == literals.end() || it->Text != node.v.Str ||
            (parent != nullptr && parent->op == TXbOp::Func)) {
            return false;
        }
        TXbNode*& slot = found[static_cast<size_t>(it - literals.begin())];
        if (slot != nullptr) {
            return false;
        }
        slot = &node;
    }
    for (auto& kid : node.kids) {
        if (!FindLiterals(*kid, &node, literals, found)) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::shared_ptr<TXbExpression> TXbExpressionCache::Compile(std::string_view text,
                                                           const TDbfFile* table) {
    std::string shape;
    std::vector<TLiteral> literals;
    if (!ShapeOf(text, shape, literals)) {
        return std::make_shared<TXbExpression>(text, table);
    }
    const auto hit = std::find_if(entries_.begin(), entries_.end(),
                                  [&](const TEntry& e) { return e.Shape == shape; });
    if (hit != entries_.end()) {
        // The cache holds one reference. More than one means a caller still uses this tree, whose
        // literals must not change under it, so a fresh uncached expression is returned.
        if (hit->Expression.use_count() > 1) {
            return std::make_shared<TXbExpression>(text, table);
        }
        std::shared_ptr<TXbExpression> expression = hit->Expression;
        expression->text_.assign(text);
        for (size_t i = 0; i < literals.size(); ++i) {
            hit->Literals[i]->v.Str = std::move(literals[i].Text);
        }
        std::rotate(hit, hit + 1, entries_.end());
        return expression;
    }
    auto expression = std::make_shared<TXbExpression>(text, table);
    std::vector<TXbNode*> found(literals.size(), nullptr);
    if (!FindLiterals(*expression->root_, nullptr, literals, found) ||
        std::find(found.begin(), found.end(), nullptr) != found.end()) {
        return expression;
    }
    // A few shapes per table (the reader's queries); the least recently used goes.
    constexpr size_t kShapes = 16;
    if (entries_.size() >= kShapes) {
        entries_.erase(entries_.begin());
    }
    entries_.push_back({std::move(shape), expression, std::move(found)});
    return expression;
}

}  // namespace kv
