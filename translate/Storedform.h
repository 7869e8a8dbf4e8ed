#pragma once
// The stored form of the bilingual components: properties of a binary form resource. A property
// is its name as a short string (one length byte, then the bytes), a value-type byte and the
// value. Two value types occur: an identifier (7: a short string) and binary data (10: a 32-bit
// little-endian byte count, then the bytes). A string list is stored as binary data holding its
// text in code page 1252, every item followed by CR LF.

#include <string>
#include <string_view>
#include <vector>

// Items are UTF-8 in memory.
using TStrings = std::vector<std::string>;

namespace kv {

enum : unsigned char { vaIdent = 7, vaBinary = 10 };

// The bytes of a list: items in code page 1252, each followed by CR LF; no items, no bytes.
std::string StringsToBytes(const TStrings& items);
// The lines of `bytes`; a line may end with CR LF, CR or LF.
TStrings BytesToStrings(std::string_view bytes);

void WriteIdentProperty(std::string& out, const std::string& name, const std::string& ident);
void WriteBinaryProperty(std::string& out, const std::string& name, std::string_view bytes);
void WriteListProperty(std::string& out, const std::string& name, const TStrings& items);

// Reads properties one after the other; throws kv::Exception on a truncated or unknown value.
class TPropertyReader {
  public:
    explicit TPropertyReader(std::string_view bytes) : Bytes(bytes) {}
    bool AtEnd() const { return Pos >= Bytes.size(); }
    // The next property's name, value type and value (identifier text or binary bytes).
    void Next(std::string& name, unsigned char& type, std::string& value);
    // The next property, which must be `name` of `type`.
    std::string Expect(const std::string& name, unsigned char type);

  private:
    std::string ShortString();
    std::string_view Bytes;
    std::size_t Pos = 0;
};

}  // namespace kv
