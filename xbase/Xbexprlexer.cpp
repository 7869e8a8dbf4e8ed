/*
 * Splits a dBASE expression into tokens one at a time, keeping only the current token. The
 * constructor reads the first token, so Current is valid at once, and each Next overwrites it.
 * Next skips blanks and tabs, records a 1-based position, and picks the token's kind from its
 * first character. Any text that starts no token is reported through XbExpressionFault, together
 * with that position and the whole text.
 */
#include "xbase/Xbexprlexer.h"

#include <cstring>

#include "common/Cp1252.h"
#include "xbase/Xbexprtree.h"

namespace kv {

// Passes the whole text along so the error can show where in it the fault lies. It never returns,
// so callers go on as if the fault had not happened.
void TXbExprLexer::Fail(const std::string& what, int position) const {
    XbExpressionFault(what, position, text_);
}

void TXbExprLexer::Next() {
    size_t& i = pos_;
    while (i < text_.size() && (text_[i] == ' ' || text_[i] == '\t')) {
        ++i;
    }
    // The position is 1-based: in "  A" the two blanks are skipped, i is 2, and the position is 3.
    token_.position = static_cast<int>(i) + 1;
    token_.text.clear();
    // pos_ does not move at the end, so each further Next gives End again.
    if (i >= text_.size()) {
        token_.kind = TXbToken::End;
        token_.text = "end of expression";
        return;
    }
    const char c = text_[i];
    auto isAlpha = [](char ch) {
        return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || ch == '_';
    };
    auto isDigit = [](char ch) { return ch >= '0' && ch <= '9'; };
    // There is no escape: the first closing character ends the string. "[it's]" gives it's,
    // because only ']' closes a bracket.
    if (c == '"' || c == '\'' || c == '[') {
        const char close = c == '[' ? ']' : c;
        const size_t end = text_.find(close, i + 1);
        if (end == std::string_view::npos) {
            Fail("unterminated string", token_.position);
        }
        token_.kind = TXbToken::String;
        token_.text = std::string(text_.substr(i + 1, end - i - 1));
        i = end + 1;
        return;
    }
    // The text between the braces is not checked here; the parser turns it into a day number.
    if (c == '{') {
        const size_t end = text_.find('}', i + 1);
        if (end == std::string_view::npos) {
            Fail("unterminated date", token_.position);
        }
        token_.kind = TXbToken::Date;
        token_.text = std::string(text_.substr(i + 1, end - i - 1));
        i = end + 1;
        return;
    }
    // A number starts with a digit, or with a dot followed by a digit, as in ".5".
    if (isDigit(c) || (c == '.' && i + 1 < text_.size() && isDigit(text_[i + 1]))) {
        // A dot followed by a letter starts an operator: "3.AND." is 3 .AND.
        size_t j = i;
        bool dot = false;
        // At most one dot is taken: "1.2.3" gives "1.2", and the next call reads ".3". A trailing
        // dot stays in the token: "1." at the end of the text gives "1.".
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
        token_.kind = TXbToken::Number;
        token_.text = std::string(text_.substr(i, j - i));
        i = j;
        return;
    }
    // Names are letters, digits and '_', starting with a letter or '_'. They are upper-cased so
    // that later comparisons ignore case.
    if (isAlpha(c)) {
        size_t j = i;
        while (j < text_.size() && (isAlpha(text_[j]) || isDigit(text_[j]))) {
            ++j;
        }
        token_.kind = TXbToken::Ident;
        token_.text = std::string(text_.substr(i, j - i));
        for (char& ch : token_.text) {
            ch = static_cast<char>(Cp1252UpperByte(static_cast<uint8_t>(ch)));
        }
        i = j;
        return;
    }
    if (c == '.') {
        const size_t end = text_.find('.', i + 1);
        // end - i <= 4 allows at most three letters between the dots: ".AND." gives 4 and ".T."
        // gives 2. ".XOR." fails as an unknown operator.
        if (end != std::string_view::npos && end - i <= 4) {
            std::string word(text_.substr(i + 1, end - i - 1));
            for (char& ch : word) {
                ch = static_cast<char>(Cp1252UpperByte(static_cast<uint8_t>(ch)));
            }
            if (word == "AND" || word == "OR" || word == "NOT" || word == "T" || word == "F" ||
                word == "Y" || word == "N") {
                token_.kind = TXbToken::DotWord;
                token_.text = word;
                i = end + 1;
                return;
            }
        }
        Fail("unknown operator", token_.position);
    }
    token_.kind = TXbToken::Operator;
    // Two-character operators are tried first, so "<=" is not split into "<" and "=". At the end
    // of the text substr gives one character, which matches none of them.
    static const char* const kTwo[] = {"<>", "<=", ">=", "**", "->"};
    for (const char* two : kTwo) {
        if (text_.substr(i, 2) == two) {
            token_.text = two;
            i += 2;
            return;
        }
    }
    if (std::strchr("+-*/^=#<>$!", c) != nullptr) {
        token_.text = std::string(1, c);
        ++i;
        // '!' becomes the dotted word NOT, so the parser treats "!A" exactly like ".NOT. A".
        if (c == '!') {
            token_.kind = TXbToken::DotWord;
            token_.text = "NOT";
        }
        return;
    }
    if (c == '(' || c == ')' || c == ',') {
        token_.kind = c == '(' ? TXbToken::LParen : c == ')' ? TXbToken::RParen : TXbToken::Comma;
        token_.text = std::string(1, c);
        ++i;
        return;
    }
    // Any other character ends the lexing, for example ';'.
    Fail(std::string("unexpected character '") + c + "'", token_.position);
}

}  // namespace kv
