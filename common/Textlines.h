#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kv {

// The lines of a text, each ended by CR LF, CR or LF (a last line may have no end); the bytes are
// left as they are.
std::vector<std::string> SplitLines(std::string_view text);

}  // namespace kv
