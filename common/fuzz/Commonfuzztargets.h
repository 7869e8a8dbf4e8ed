#pragma once
// The bodies of the common layer's fuzz targets, shared by the libFuzzer programs and by the test
// that replays the saved corpus. Each takes arbitrary bytes and returns non-zero when what it
// checks does not hold; a crash, a hang or a read outside the input is a fault as well.

#include <cstddef>
#include <cstdint>

namespace kv {

// The bytes as a registry file: a file that reads must write out a text that reads back to the
// same text; a refusal is an ERegistryException, nothing else.
int FuzzRegistryFile(const uint8_t* data, size_t size);

}  // namespace kv
