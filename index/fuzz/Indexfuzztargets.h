#pragma once
// The body of the index creator's fuzz target, shared by the libFuzzer program and by the test
// that replays the saved corpus. It takes arbitrary bytes and returns non-zero when what it
// checks does not hold; a crash, a hang or a read outside the input is a fault as well.

#include <cstddef>
#include <cstdint>

namespace kv {

// The bytes as the .MDX listing file, validated against a folder holding one table
// (FMSTATIO.DBF): an accepted listing names only tables that are there, with tag names and
// expressions trimmed, and its remarks can be shown as they stand; a refused one says why.
int FuzzMdxListing(const uint8_t* data, size_t size);

}  // namespace kv
