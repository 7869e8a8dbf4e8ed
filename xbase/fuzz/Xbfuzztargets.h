#pragma once
// The bodies of the engine's fuzz targets, shared by the libFuzzer programs and by the test that
// replays the saved corpus. Each takes arbitrary bytes; engine errors are expected and ignored,
// anything else (a crash, a hang, a read outside the input) is the fault being looked for.

#include <cstddef>
#include <cstdint>

namespace kv {

// The bytes as a .DBF: open, read every field of every record.
int FuzzTableReader(const uint8_t* data, size_t size);
// The bytes as an .MDX and as an .NDX: read the headers, walk and seek every tag.
int FuzzIndexReader(const uint8_t* data, size_t size);
// The bytes as an expression over a small table: compile, then evaluate on each record.
int FuzzExpressionParser(const uint8_t* data, size_t size);
// The bytes as a text a user searches for: quoted by XbQuoteLiteral, it must compile to one
// character value equal to the text, and a comparison with it to one logical expression.
// Returns non-zero when it does not.
int FuzzQuotedLiteral(const uint8_t* data, size_t size);

}  // namespace kv
