/*
 * Text helpers for pattern files. Tokens, integers, floats and characters are pulled straight from
 * the stream buffer with sgetc, snextc and sbumpc, bypassing locale-dependent extraction. The eof
 * and fail bits are set by hand to match what extraction would leave. Malformed content raises
 * std::ios_base::failure. Content that parses but cannot be accepted, and files that cannot be
 * written, raise kv::Exception. CheckNotCutShort follows a complete read, and EndOlderForm comes
 * before it when an older form may end without a line end.
 */
#include "model/Patternstream.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <fstream>

#include "common/Cp1252.h"
#include "common/Diskdirectoryutil.h"
#include "common/Exceptions.h"
#include "common/Numbers.h"

namespace kv {

namespace {

using Traits = std::char_traits<char>;

bool IsSpace(Traits::int_type c) {
    return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\v';
}

// Skips blanks; returns the first other character without taking it, or eof.
Traits::int_type SkipBlanks(std::istream& in) {
    std::streambuf* buffer = in.rdbuf();
    // A stream that is already failed, bad or at its end yields eof, so readers stop without
    // touching the buffer.
    if (buffer == nullptr || !in.good()) {
        return Traits::eof();
    }
    // sgetc peeks without consuming and snextc advances and then peeks, so the first non-blank
    // stays in the buffer.
    Traits::int_type c = buffer->sgetc();
    while (!Traits::eq_int_type(c, Traits::eof()) && IsSpace(c)) {
        c = buffer->snextc();
    }
    return c;
}

}  // namespace

void AppendRightAligned(std::string& out, std::string_view text, std::size_t width) {
    if (text.size() < width) {
        out.append(width - text.size(), ' ');
    }
    out.append(text);
}

void AppendLabel(std::string& out, std::string_view label) {
    AppendRightAligned(out, label, 30);
}

std::string FormatStreamFloat(const std::ios_base& stream, double value) {
    // When both fixed and scientific are set (hexfloat), or neither is, the value falls through to
    // the round-trip text.
    const std::ios_base::fmtflags notation = stream.flags() & std::ios_base::floatfield;
    const int precision = static_cast<int>(stream.precision());
    if (notation == std::ios_base::fixed) {
        return FormatC("%.*f", precision, value);
    }
    if (notation == std::ios_base::scientific) {
        return FormatC("%.*e", precision, value);
    }
    return FloatToStrRoundTrip(value);
}

void ThrowStreamFailure(std::istream& in, const char* what) {
    in.setstate(std::ios::failbit);  // throws by itself when the mask asks for it
    throw std::ios_base::failure(what);
}

bool ReadToken(std::istream& in, std::string& token) {
    token.clear();
    Traits::int_type c = SkipBlanks(in);
    if (Traits::eq_int_type(c, Traits::eof())) {
        // When only blanks or nothing is left, eof and fail are set together as extraction would.
        // A stream that was already failed or bad gets only the fail bit.
        in.setstate(in.good() ? std::ios::eofbit | std::ios::failbit : std::ios::failbit);
        return false;
    }
    std::streambuf* buffer = in.rdbuf();
    while (!Traits::eq_int_type(c, Traits::eof()) && !IsSpace(c)) {
        token.push_back(Traits::to_char_type(c));
        c = buffer->snextc();
    }
    // A token that stops at the very end sets eof but not fail, so it still counts as read.
    if (Traits::eq_int_type(c, Traits::eof())) {
        in.setstate(std::ios::eofbit);
    }
    return true;
}

std::string ReadRequiredToken(std::istream& in) {
    std::string token;
    if (!ReadToken(in, token)) {
        ThrowStreamFailure(in, "unexpected end of the stream");
    }
    return token;
}

int ReadIntValue(std::istream& in) {
    Traits::int_type c = SkipBlanks(in);
    std::string digits;
    std::streambuf* buffer = in.rdbuf();
    // Only one sign is taken. A leading '+' is dropped before parsing because from_chars rejects
    // it.
    if (c == '+' || c == '-') {
        digits.push_back(Traits::to_char_type(c));
        c = buffer->snextc();
    }
    while (!Traits::eq_int_type(c, Traits::eof()) && c >= '0' && c <= '9') {
        digits.push_back(Traits::to_char_type(c));
        c = buffer->snextc();
    }
    if (Traits::eq_int_type(c, Traits::eof())) {
        in.setstate(std::ios::eofbit);
    }
    const char* first = digits.data();
    const char* last = first + digits.size();
    if (first != last && *first == '+') {
        ++first;
    }
    int value = 0;
    const auto [end, error] = std::from_chars(first, last, value);
    // Digits stop at the first non-digit, which stays in the stream: "12abc" yields 12 and leaves
    // "abc". A lone sign or no digits fails, and so does a value beyond int range.
    if (error != std::errc() || end != last) {
        ThrowStreamFailure(in, "an integer was expected");
    }
    return value;
}

int ReadCountValue(std::istream& in, const char* what) {
    const int count = ReadIntValue(in);
    if (count < 0) {
        throw Exception("Invalid " + std::string(what) + " count " + std::to_string(count) +
                        ": a count cannot be negative.");
    }
    return count;
}

double ReadFloatValue(std::istream& in) {
    // One buffer per thread: a list of patterns reads millions of numbers.
    thread_local std::string token;
    if (!ReadToken(in, token)) {
        ThrowStreamFailure(in, "a number was expected");
    }
    // The strict rule of TryStrToFloat on a token that holds no blanks: an optional sign, a
    // finite decimal number, nothing else.
    const char* first = token.data();
    const char* last = first + token.size();
    // Drops a leading '+' for from_chars, but not from a lone '+' nor from '+-3' or '++3', which
    // must stay invalid.
    if (first != last && *first == '+' && last - first > 1 && first[1] != '-' && first[1] != '+') {
        ++first;
    }
    double value = 0.0;
    const auto [end, error] = std::from_chars(first, last, value, std::chars_format::general);
    // end != last rejects trailing text such as "1.5x". isfinite rejects the "inf" and "nan" that
    // from_chars accepts.
    if (error != std::errc() || end != last || !std::isfinite(value)) {
        ThrowStreamFailure(in, "a number was expected");
    }
    return value;
}

char ReadCharValue(std::istream& in) {
    const Traits::int_type c = SkipBlanks(in);
    if (Traits::eq_int_type(c, Traits::eof())) {
        ThrowStreamFailure(in, "unexpected end of the stream");
    }
    // Consumes the character that SkipBlanks only peeked at.
    in.rdbuf()->sbumpc();
    return Traits::to_char_type(c);
}

void SkipRestOfLine(std::istream& in) {
    std::streambuf* buffer = in.rdbuf();
    if (buffer == nullptr || !in.good()) {
        return;
    }
    for (;;) {
        const Traits::int_type c = buffer->sbumpc();
        if (Traits::eq_int_type(c, Traits::eof())) {
            in.setstate(std::ios::eofbit);
            return;
        }
        if (c == '\n') {
            return;
        }
    }
}

void EndOlderForm(std::istream& in) {
    // A fail bit stays; it is never in the exception mask here, or it would have thrown.
    in.clear(in.rdstate() & ~std::ios::eofbit);
}

void CheckNotCutShort(std::istream& in, const std::string& fileName) {
    if (!in.eof()) {
        return;
    }
    // Read to its very end: the last line is the one after the last line end.
    in.clear();
    in.seekg(0);
    std::size_t lines = 1;
    std::streambuf* buffer = in.rdbuf();
    for (Traits::int_type c = buffer->sbumpc(); !Traits::eq_int_type(c, Traits::eof());
         c = buffer->sbumpc()) {
        lines += c == '\n' ? 1 : 0;
    }
    throw Exception("File '" + fileName + "' was cut short: its last line (line " +
                    std::to_string(lines) + ") has no line end.");
}

void CheckStorableNumber(std::string_view field, double value) {
    if (std::isfinite(value)) {
        return;
    }
    const char* text = std::isnan(value) ? "nan" : value > 0.0 ? "inf" : "-inf";
    throw Exception("Cannot store " + std::string(field) + ": " + text +
                    " is not a finite number, which a file cannot hold.");
}

std::string WithExtension(const std::string& name, const std::string& extension) {
    // A dot counts as an extension only after the last slash, so "dir.v/name" gets the extension
    // appended. WithExtension("a.pat", ".PAT") returns "a.pat" unchanged.
    const std::size_t slash = name.rfind('/');
    const std::size_t dot = name.rfind('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash) &&
        UpperCase(name.substr(dot)) == UpperCase(extension)) {
        return name;
    }
    return name + extension;
}

void WriteTextFile(const std::string& name, const std::string& context,
                   const std::function<void(std::ostream&)>& write) {
    std::ofstream out;
    // errno is reset before each step, so that a nonzero value afterwards belongs to that step.
    errno = 0;
    out.open(name, std::ios::binary | std::ios::trunc);
    if (!out.is_open()) {
        throw Exception(context + "\nCannot create file '" + name + "': " + SystemErrorText(errno));
    }
    write(out);
    errno = 0;
    out.flush();
    // The flush error is kept because close may overwrite errno. Without a flush error, the errno
    // left by close is reported, and the message carries no reason when both are zero.
    const int flushError = errno;
    out.close();
    if (out.fail()) {
        const int error = flushError != 0 ? flushError : errno;
        throw Exception(context + "\nCannot write file '" + name + "'" +
                        (error != 0 ? ": " + SystemErrorText(error) : std::string()));
    }
}

}  // namespace kv
