/*
 * Turns expression text into a typed TXbNode tree by recursive descent, one method per precedence
 * level. Each method gets its operands from the next tighter level and checks their types before
 * it builds a node, so a tree that comes back is fully type-checked. All methods share one lexer,
 * whose current token is the next one not yet used. Field names are resolved against the table
 * given, and functions against the function table. depth_ counts nesting through ParseNot and
 * ParseUnary, so that deep input fails with an error instead of exhausting the stack.
 */
#include "xbase/Xbexprparser.h"

#include <string>
#include <vector>

#include "common/Numbers.h"
#include "xbase/Tdbffile.h"
#include "xbase/Xbexprfunctions.h"
#include "xbase/Xbexprlexer.h"

namespace kv {

namespace {

using Node = TXbNode;

class TXbExprParser {
  public:
    // lex_ is built from the same text, so its first token is already read when ParseAll starts.
    TXbExprParser(std::string_view text, const TDbfFile* table)
        : text_(text), table_(table), lex_(text) {}

    // The whole text must be used up: "A B" parses A, then fails at B as unexpected.
    std::unique_ptr<Node> ParseAll() {
        auto node = ParseOr();
        if (lex_.Current().kind != TXbToken::End) {
            Fail("unexpected '" + lex_.Current().text + "'", lex_.Current().position);
        }
        return node;
    }

  private:
    [[noreturn]] void Fail(const std::string& what, int position) const {
        XbExpressionFault(what, position, text_);
    }

    // Every way an expression nests (parentheses, function arguments, signs, .NOT.) passes
    // through ParseNot or ParseUnary: counted there, a hostile text ends in an error rather than
    // in a stack overflow. No real expression comes near the limit (an index key holds at most
    // 220 characters).
    static constexpr int kDeepest = 400;
    // Raises depth_ for the life of one ParseNot or ParseUnary call and lowers it on return. If
    // the limit is passed, it fails at the current token.
    struct TDepth {
        explicit TDepth(TXbExprParser& parser) : Parser(parser) {
            if (++Parser.depth_ > kDeepest) {
                Parser.Fail("expression nested too deeply", Parser.lex_.Current().position);
            }
        }
        ~TDepth() { --Parser.depth_; }
        TDepth(const TDepth&) = delete;
        TDepth& operator=(const TDepth&) = delete;
        TXbExprParser& Parser;
    };

    // The value's Type is set along with the node's type, so a constant's value carries its type
    // from the start.
    std::unique_ptr<Node> Make(TXbOp op, char type, int position) {
        auto n = std::make_unique<Node>();
        n->op = op;
        n->type = type;
        n->position = position;
        n->v.Type = type;
        return n;
    }

    // Reports the fault at the operand's own position, not at the operator's.
    void Expect(const std::unique_ptr<Node>& n, char type, const char* what) {
        if (n->type != type) {
            Fail(std::string(what) + " needs a " + XbTypeName(type) + " value, not " +
                     XbTypeName(n->type),
                 n->position);
        }
    }

    // Left-associative: "A .OR. B .OR. C" builds Or(Or(A,B),C). Both operands are parsed before
    // either one is type-checked.
    std::unique_ptr<Node> ParseOr() {
        auto left = ParseAnd();
        while (lex_.Current().kind == TXbToken::DotWord && lex_.Current().text == "OR") {
            const int at = lex_.Current().position;
            lex_.Next();
            auto right = ParseAnd();
            Expect(left, 'L', ".OR.");
            Expect(right, 'L', ".OR.");
            auto n = Make(TXbOp::Or, 'L', at);
            n->kids.push_back(std::move(left));
            n->kids.push_back(std::move(right));
            left = std::move(n);
        }
        return left;
    }

    std::unique_ptr<Node> ParseAnd() {
        auto left = ParseNot();
        while (lex_.Current().kind == TXbToken::DotWord && lex_.Current().text == "AND") {
            const int at = lex_.Current().position;
            lex_.Next();
            auto right = ParseNot();
            Expect(left, 'L', ".AND.");
            Expect(right, 'L', ".AND.");
            auto n = Make(TXbOp::And, 'L', at);
            n->kids.push_back(std::move(left));
            n->kids.push_back(std::move(right));
            left = std::move(n);
        }
        return left;
    }

    // Recursion handles repeated .NOT.: ".NOT. .NOT. A" gives Not(Not(A)). .NOT. binds looser than
    // comparisons, so ".NOT. A = B" is Not(A = B).
    std::unique_ptr<Node> ParseNot() {
        const TDepth depth(*this);
        if (lex_.Current().kind == TXbToken::DotWord && lex_.Current().text == "NOT") {
            const int at = lex_.Current().position;
            lex_.Next();
            auto operand = ParseNot();
            Expect(operand, 'L', ".NOT.");
            auto n = Make(TXbOp::Not, 'L', at);
            n->kids.push_back(std::move(operand));
            return n;
        }
        return ParseComparison();
    }

    // Takes at most one comparison, because both sides come from ParseAdditive. In "A = B = C" the
    // second '=' is left over, and ParseAll fails there as unexpected.
    std::unique_ptr<Node> ParseComparison() {
        auto left = ParseAdditive();
        if (lex_.Current().kind != TXbToken::Operator) {
            return left;
        }
        TXbOp op;
        const std::string& t = lex_.Current().text;
        if (t == "=") {
            op = TXbOp::Eq;
        } else if (t == "<>" || t == "#") {
            op = TXbOp::Ne;
        } else if (t == "<") {
            op = TXbOp::Lt;
        } else if (t == ">") {
            op = TXbOp::Gt;
        } else if (t == "<=") {
            op = TXbOp::Le;
        } else if (t == ">=") {
            op = TXbOp::Ge;
        } else if (t == "$") {
            op = TXbOp::Contains;
        } else {
            // Other operator text is left unread for the caller, which reports it if nothing else
            // takes it.
            return left;
        }
        const int at = lex_.Current().position;
        const std::string opText = t;
        lex_.Next();
        auto right = ParseAdditive();
        // Both sides must have the same type. A comparison always gives a logical result.
        if (left->type != right->type) {
            Fail("cannot compare " + std::string(XbTypeName(left->type)) + " with " +
                     XbTypeName(right->type),
                 at);
        }
        if (op == TXbOp::Contains && left->type != 'C') {
            Fail("'$' needs character values", at);
        }
        // Logical values allow only equality: '=', '<>' or '#'.
        if (left->type == 'L' && op != TXbOp::Eq && op != TXbOp::Ne) {
            Fail("logical values compare only with = and <>", at);
        }
        auto n = Make(op, 'L', at);
        n->kids.push_back(std::move(left));
        n->kids.push_back(std::move(right));
        return n;
    }

    // Result types: C±C gives C; N±N gives N; D±N gives D; N+D gives D; D−D gives N, the days
    // between them. Anything else fails, for example a number minus a date.
    std::unique_ptr<Node> ParseAdditive() {
        auto left = ParseMultiplicative();
        while (lex_.Current().kind == TXbToken::Operator &&
               (lex_.Current().text == "+" || lex_.Current().text == "-")) {
            const bool add = lex_.Current().text == "+";
            const int at = lex_.Current().position;
            lex_.Next();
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
                Fail(std::string("cannot ") + (add ? "add " : "subtract ") + XbTypeName(b) +
                         (add ? " to " : " from ") + XbTypeName(a),
                     at);
            }
            auto n = Make(add ? TXbOp::Add : TXbOp::Sub, type, at);
            if (type == 'C') {
                // The width of a joined string is the sum of its parts: a 10-wide field plus "ab"
                // gives 12.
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
        while (lex_.Current().kind == TXbToken::Operator &&
               (lex_.Current().text == "*" || lex_.Current().text == "/")) {
            const TXbOp op = lex_.Current().text == "*" ? TXbOp::Mul : TXbOp::Div;
            const int at = lex_.Current().position;
            lex_.Next();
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

    // Right-associative, because the right side recurses into ParsePower: 2^3^2 is 2^(3^2). The
    // left side comes from ParseUnary, so signs bind tighter than '^': "-2^2" parses as (-2)^2.
    std::unique_ptr<Node> ParsePower() {
        auto left = ParseUnary();
        if (lex_.Current().kind == TXbToken::Operator &&
            (lex_.Current().text == "^" || lex_.Current().text == "**")) {
            const int at = lex_.Current().position;
            lex_.Next();
            auto right = ParsePower();
            Expect(left, 'N', "'^'");
            Expect(right, 'N', "'^'");
            auto n = Make(TXbOp::Pow, 'N', at);
            n->kids.push_back(std::move(left));
            n->kids.push_back(std::move(right));
            return n;
        }
        return left;
    }

    // Unary '+' is dropped once its operand is checked to be numeric. A minus on a constant number
    // is folded into the constant: "--5" becomes the constant 5, with no Neg node.
    std::unique_ptr<Node> ParseUnary() {
        const TDepth depth(*this);
        if (lex_.Current().kind == TXbToken::Operator &&
            (lex_.Current().text == "-" || lex_.Current().text == "+")) {
            const bool negate = lex_.Current().text == "-";
            const int at = lex_.Current().position;
            lex_.Next();
            auto operand = ParseUnary();
            Expect(operand, 'N', "a sign");
            if (!negate) {
                return operand;
            }
            if (operand->IsConstNumber()) {
                operand->v.Num = -operand->v.Num;
                return operand;
            }
            auto n = Make(TXbOp::Neg, 'N', at);
            n->kids.push_back(std::move(operand));
            return n;
        }
        return ParsePrimary();
    }

    std::unique_ptr<Node> ParsePrimary() {
        const int at = lex_.Current().position;
        switch (lex_.Current().kind) {
            case TXbToken::Number: {
                auto n = Make(TXbOp::Const, 'N', at);
                std::size_t used = 0;
                n->v.Num = ParseFloatPrefix(lex_.Current().text, used);
                lex_.Next();
                return n;
            }
            // A string constant's width is its length without the quotes.
            case TXbToken::String: {
                auto n = Make(TXbOp::Const, 'C', at);
                n->v.Str = lex_.Current().text;
                n->width = static_cast<int>(lex_.Current().text.size());
                lex_.Next();
                return n;
            }
            case TXbToken::Date: {
                auto n = Make(TXbOp::Const, 'D', at);
                // A result of -1, a year out of range, fails. A result of 0, a blank or impossible
                // date, is kept as the day number 0.
                const long julian = XbCtodJulian(lex_.Current().text);
                if (julian < 0) {
                    Fail("date out of range", at);
                }
                n->v.Num = static_cast<double>(julian);
                n->width = 8;
                lex_.Next();
                return n;
            }
            case TXbToken::DotWord: {
                // Only the value words make constants here: .T. and .Y. give true, .F. and .N.
                // give false. .AND., .OR. or .NOT. arriving here fall through to the error below.
                if (lex_.Current().text == "T" || lex_.Current().text == "F" ||
                    lex_.Current().text == "Y" || lex_.Current().text == "N") {
                    auto n = Make(TXbOp::Const, 'L', at);
                    n->v.Log = lex_.Current().text == "T" || lex_.Current().text == "Y";
                    n->width = 1;
                    lex_.Next();
                    return n;
                }
                break;
            }
            // Parentheses start again at the loosest level, so everything may appear inside them.
            case TXbToken::LParen: {
                lex_.Next();
                auto inner = ParseOr();
                if (lex_.Current().kind != TXbToken::RParen) {
                    Fail("')' expected", lex_.Current().position);
                }
                lex_.Next();
                return inner;
            }
            // A name followed by '(' is a function call. "alias->field" drops the alias and keeps
            // only the field name. Any other name must be a field.
            case TXbToken::Ident: {
                std::string name = lex_.Current().text;
                lex_.Next();
                if (lex_.Current().kind == TXbToken::LParen) {
                    return ParseFunction(name, at);
                }
                if (lex_.Current().kind == TXbToken::Operator && lex_.Current().text == "->") {
                    lex_.Next();  // the alias names this table: only the field matters
                    if (lex_.Current().kind != TXbToken::Ident) {
                        Fail("field name expected after '->'", lex_.Current().position);
                    }
                    name = lex_.Current().text;
                    lex_.Next();
                }
                return MakeField(name, at);
            }
            default:
                break;
        }
        // Reached for every token that cannot start an operand, including ')' and ','.
        Fail(lex_.Current().kind == TXbToken::End ? "unexpected end of expression"
                                                  : "unexpected '" + lex_.Current().text + "'",
             at);
    }

    // With a null table every field name fails as unknown. Field types N and F become numeric, D
    // becomes date and L becomes logical; any other field type is treated as character. The node's
    // width is the field's length.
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
        auto n = Make(TXbOp::Field, type, at);
        n->field = index;
        n->fieldDesc = &f;
        n->width = f.Length;
        return n;
    }

    // The name is looked up before the arguments are parsed, so an unknown function fails at the
    // name's position. "F()" gives no arguments. In "F(,)" the comma is not an operand, so it
    // fails inside ParseOr.
    std::unique_ptr<Node> ParseFunction(const std::string& name, int at) {
        const TXbFunction* fn = XbFindFunction(name);
        if (fn == nullptr) {
            Fail("unknown function " + name, at);
        }
        lex_.Next();  // '('
        std::vector<std::unique_ptr<Node>> args;
        if (lex_.Current().kind != TXbToken::RParen) {
            for (;;) {
                args.push_back(ParseOr());
                if (lex_.Current().kind == TXbToken::Comma) {
                    lex_.Next();
                    continue;
                }
                break;
            }
        }
        if (lex_.Current().kind != TXbToken::RParen) {
            Fail("')' expected", lex_.Current().position);
        }
        lex_.Next();
        const int count = static_cast<int>(args.size());
        // The message gives the range: with MinArgs 1 and MaxArgs 3 it reads "takes 1 to 3
        // argument(s)"; with equal limits only one number is shown.
        if (count < fn->MinArgs || count > fn->MaxArgs) {
            Fail(std::string(fn->Name) + " takes " + std::to_string(fn->MinArgs) +
                     (fn->MaxArgs != fn->MinArgs ? " to " + std::to_string(fn->MaxArgs)
                                                 : std::string()) +
                     " argument(s)",
                 at);
        }
        // Args has one type letter per argument position, and '*' accepts any type. Arguments
        // beyond the string's length are not checked here.
        const std::string types = fn->Args;
        for (size_t i = 0; i < args.size() && i < types.size(); ++i) {
            if (types[i] != '*') {
                Expect(args[i], types[i], fn->Name);
            }
        }
        // Result fills in call.Type and call.Width from the checked arguments. It runs before the
        // arguments are moved into the node's kids.
        TXbFunctionCall call{args, fn->Name, at, text_};
        fn->Result(call);
        auto n = Make(TXbOp::Func, call.Type, at);
        n->fn = fn;
        // A date result always has width 8, whatever Result set as the width.
        n->width = call.Type == 'D' ? 8 : call.Width;
        n->kids = std::move(args);
        return n;
    }

    std::string_view text_;
    const TDbfFile* table_;
    TXbExprLexer lex_;
    int depth_ = 0;
};

}  // namespace

// Uses a fresh parser for each call, so no state carries over from one expression to the next.
std::unique_ptr<TXbNode> XbParseExpression(std::string_view text, const TDbfFile* table) {
    return TXbExprParser(text, table).ParseAll();
}

}  // namespace kv
