#pragma once
// The labelled lines of the station records (labels right-aligned in 30 columns, then the
// value): a writer that hands each section to the stream in a few writes, and readers of a label
// token followed by its value. Numbers are written and read with "." whatever the locale; texts
// are quoted and held in code page 1252 in the stream.

#include <istream>
#include <ostream>
#include <string>
#include <string_view>

#include "model/Tgeocoord.h"

namespace kv {

class TRecordWriter {
  public:
    explicit TRecordWriter(std::ostream& out) : Out(out) {}
    TRecordWriter(const TRecordWriter&) = delete;
    TRecordWriter& operator=(const TRecordWriter&) = delete;

    void Int(std::string_view label, long long value);
    void Bool(std::string_view label, bool value) { Int(label, value ? 1 : 0); }
    // In the stream's notation: fixed with 16 decimals once the coordinate has been written.
    void Float(std::string_view label, double value);
    void Text(std::string_view label, const std::string& value);
    // Switches the stream to fixed notation with 16 decimals (the coordinate's own form).
    void Coord(std::string_view label, const TGeoCoord& coord);
    // The label alone on its line, then the object's own stream form.
    template <typename T>
    void Object(std::string_view label, const T& object) {
        Line(label, "");
        Flush();
        Out << object;
    }
    // Writes what is collected; call at the end of the section.
    void Flush();

  private:
    void Line(std::string_view label, std::string_view value);

    std::ostream& Out;
    std::string Buffer;
};

// Refuses a text that a record file cannot hold: the quoted form ends at the line end, so a text
// with a line break would be cut there and shift every later field.
void CheckStorableText(std::string_view field, const std::string& text);

// Each reader takes the label token first; its text is not checked (the order of the lines is
// what counts). A value that does not read is a stream failure (std::ios_base::failure).
int ReadLabelledInt(std::istream& in);
double ReadLabelledFloat(std::istream& in);
// 0 or 1.
bool ReadLabelledBool(std::istream& in);
// The quoted text on the rest of the line.
std::string ReadLabelledText(std::istream& in);
// The label token alone (before a coordinate or an object read by its own operator).
void ReadLabel(std::istream& in);

}  // namespace kv
