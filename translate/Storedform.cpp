/*
 * Writers append a name, a value-type byte and a value to a caller's string; TPropertyReader walks
 * a byte view with a position and throws before any read past its end. A list goes out as a binary
 * property built by StringsToBytes, so a reader gets it back with Expect(name, vaBinary) and then
 * BytesToStrings.
 */
#include "translate/Storedform.h"

#include "common/Cp1252.h"
#include "common/Exceptions.h"
#include "common/Textlines.h"

namespace kv {
namespace {

void AppendShortString(std::string& out, const std::string& text) {
    // The single length byte can hold at most 255, so a longer text throws instead of being
    // written with a wrapped, wrong length.
    if (text.size() > 255) {
        throw Exception("A stored name is longer than 255 bytes: " + text);
    }
    out += static_cast<char>(text.size());
    out += text;
}

}  // namespace

std::string StringsToBytes(const TStrings& items) {
    std::string bytes;
    for (const std::string& item : items) {
        // Items are UTF-8 in memory and code page 1252 on disk, so every item is converted before
        // its CR LF is added.
        bytes += Utf8ToCp1252(item);
        bytes += "\r\n";
    }
    return bytes;
}

TStrings BytesToStrings(std::string_view bytes) {
    TStrings items = SplitLines(bytes);
    for (std::string& item : items) {
        item = Cp1252ToUtf8(item);
    }
    return items;
}

void WriteIdentProperty(std::string& out, const std::string& name, const std::string& ident) {
    AppendShortString(out, name);
    out += static_cast<char>(vaIdent);
    AppendShortString(out, ident);
}

void WriteBinaryProperty(std::string& out, const std::string& name, std::string_view bytes) {
    AppendShortString(out, name);
    out += static_cast<char>(vaBinary);
    const auto size = static_cast<std::uint32_t>(bytes.size());
    // The count goes low byte first: a size of 300 (0x12C) is written as 2C 01 00 00.
    for (int shift = 0; shift < 32; shift += 8) {
        out += static_cast<char>((size >> shift) & 0xFF);
    }
    out += bytes;
}

void WriteListProperty(std::string& out, const std::string& name, const TStrings& items) {
    WriteBinaryProperty(out, name, StringsToBytes(items));
}

std::string TPropertyReader::ShortString() {
    if (Pos >= Bytes.size()) {
        throw Exception("Stored form truncated");
    }
    // The cast to unsigned char makes a length byte such as 200 read as 200 rather than as a
    // negative char.
    const std::size_t length = static_cast<unsigned char>(Bytes[Pos++]);
    if (Pos + length > Bytes.size()) {
        throw Exception("Stored form truncated");
    }
    std::string text(Bytes.substr(Pos, length));
    Pos += length;
    return text;
}

void TPropertyReader::Next(std::string& name, unsigned char& type, std::string& value) {
    name = ShortString();
    if (Pos >= Bytes.size()) {
        throw Exception("Stored form truncated after property " + name);
    }
    type = static_cast<unsigned char>(Bytes[Pos++]);
    if (type == vaIdent) {
        value = ShortString();
    } else if (type == vaBinary) {
        if (Pos + 4 > Bytes.size()) {
            throw Exception("Stored form truncated in property " + name);
        }
        std::uint32_t size = 0;
        for (int i = 0; i < 4; ++i) {
            // Rebuilds the little-endian count that WriteBinaryProperty wrote, byte i shifted by 8
            // × i.
            size |= std::uint32_t{static_cast<unsigned char>(Bytes[Pos + i])} << (8 * i);
        }
        Pos += 4;
        if (Pos + size > Bytes.size()) {
            throw Exception("Stored form truncated in property " + name);
        }
        value = std::string(Bytes.substr(Pos, size));
        Pos += size;
    } else {
        // Any other type stops the read, because its value's length is unknown and the properties
        // after it could not be found.
        throw Exception("Unsupported value type " + std::to_string(type) + " of property " + name);
    }
}

std::string TPropertyReader::Expect(const std::string& name, unsigned char type) {
    std::string found, value;
    unsigned char foundType = 0;
    Next(found, foundType, value);
    // Both name and type must match, so a property of the right name but the wrong type also
    // throws.
    if (found != name || foundType != type) {
        throw Exception("Stored form: property " + name + " expected, " + found + " found");
    }
    return value;
}

}  // namespace kv
