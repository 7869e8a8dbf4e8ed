#pragma once
// The bodies of the settings' fuzz targets, shared by the libFuzzer programs and by the test
// that replays the saved corpus. Each takes arbitrary bytes and returns non-zero when what it
// checks does not hold; a crash, a hang or a read outside the input is a fault as well.

#include <cstddef>
#include <cstdint>

namespace kv {

// The bytes as the credentials file (in the folder of the registry file the environment names):
// storing a password for one proxy and user gives that password back, leaves every other
// entry's password as it was, and removing it again leaves the others too.
int FuzzCredentials(const uint8_t* data, size_t size);

}  // namespace kv
