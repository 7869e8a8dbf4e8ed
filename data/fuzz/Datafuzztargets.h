#pragma once
// The body of the central reader's fuzz target, shared by the libFuzzer program and by the test
// that replays the saved corpus. It takes arbitrary bytes and returns non-zero when what it
// checks does not hold; a crash, a hang or a read outside the input is a fault as well.

#include <cstddef>
#include <cstdint>

namespace kv {

// The bytes, when UTF-8, as a text a user searches the central database for (a call sign, a city),
// made a LIKE pattern by EscapeLike and matched by SQLite's own LIKE: the pattern matches the text
// itself, with "%" after it every text that starts with it, and nothing where one of the text's
// wildcards or escapes ("%", "_", "!") stands for another character.
int FuzzLikePattern(const uint8_t* data, size_t size);

}  // namespace kv
