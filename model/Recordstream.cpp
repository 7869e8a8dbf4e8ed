/*
 * Writes and reads the labelled lines of a record. The writer collects lines in its own buffer and
 * hands them to the stream at Flush, or just before a value that must be written by the stream
 * itself (a quoted text or a coordinate), so the lines stay in order. Each reader takes the label
 * token and then its value, in file order.
 */
#include "model/Recordstream.h"

#include "common/Exceptions.h"
#include "common/Stringtostream.h"
#include "model/Patternstream.h"

namespace kv {

void TRecordWriter::Line(std::string_view label, std::string_view value) {
    AppendLabel(Buffer, label);
    Buffer.append(value);
    Buffer.push_back('\n');
}

void TRecordWriter::Int(std::string_view label, long long value) {
    Line(label, std::to_string(value));
}

void TRecordWriter::Float(std::string_view label, double value) {
    Line(label, FormatStreamFloat(Out, value));
}

void TRecordWriter::Text(std::string_view label, const std::string& value) {
    AppendLabel(Buffer, label);
    // The buffered lines go out first so that the quoted text follows its label. The line end goes
    // back into the buffer and waits for the next flush.
    Flush();
    WriteStringToStream(Out, value);
    Buffer.push_back('\n');
}

void TRecordWriter::Coord(std::string_view label, const TGeoCoord& coord) {
    AppendLabel(Buffer, label);
    Flush();
    Out << coord;
    Buffer.push_back('\n');
}

void TRecordWriter::Flush() {
    if (!Buffer.empty()) {
        Out.write(Buffer.data(), static_cast<std::streamsize>(Buffer.size()));
        Buffer.clear();
    }
}

void CheckStorableText(std::string_view field, const std::string& text) {
    if (text.find('\n') != std::string::npos) {
        throw Exception("Cannot store " + std::string(field) +
                        ": the text holds a line break, which a record file cannot hold.");
    }
}

int ReadLabelledInt(std::istream& in) {
    ReadRequiredToken(in);
    return ReadIntValue(in);
}

double ReadLabelledFloat(std::istream& in) {
    ReadRequiredToken(in);
    return ReadFloatValue(in);
}

bool ReadLabelledBool(std::istream& in) {
    const int value = ReadLabelledInt(in);
    // Any other integer, such as 2, is a stream failure rather than a true value.
    if (value != 0 && value != 1) {
        ThrowStreamFailure(in, "a boolean (0 or 1) was expected");
    }
    return value == 1;
}

std::string ReadLabelledText(std::istream& in) {
    ReadRequiredToken(in);
    return ReadStringFromStream(in);
}

void ReadLabel(std::istream& in) {
    ReadRequiredToken(in);
}

}  // namespace kv
