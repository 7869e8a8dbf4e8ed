#pragma once
// The tokens of a dBASE expression: names, numbers, strings, dates, operators and the dotted
// words (.AND. .OR. .NOT. .T. .F. .Y. .N.).

#include <string>
#include <string_view>

namespace kv {

struct TXbToken {
    enum Kind { End, Number, String, Date, Ident, LParen, RParen, Comma, Operator, DotWord } kind;
    std::string text;  // names and dotted words upper case; strings without their quotes
    int position;      // 1-based, in the expression's text
};

class TXbExprLexer {
  public:
    // Reads the first token. Throws EXbaseError(xbExpression) for text no token starts with.
    explicit TXbExprLexer(std::string_view text) : text_(text) { Next(); }

    const TXbToken& Current() const { return token_; }
    // Moves to the next token.
    void Next();
    std::string_view Text() const { return text_; }

  private:
    [[noreturn]] void Fail(const std::string& what, int position) const;

    std::string_view text_;
    size_t pos_ = 0;
    TXbToken token_{TXbToken::End, "", 0};
};

}  // namespace kv
