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

// The bytes as a minisign public key and as a signature file: a key that reads has an id of at
// most 16 upper-case hexadecimal digits without a leading zero; a signature that reads is checked
// against a fixed key and message, and verifies only with one of the trusted comments that key
// really signed; an escaped comment holds no control byte.
int FuzzMinisign(const uint8_t* data, size_t size);

}  // namespace kv
