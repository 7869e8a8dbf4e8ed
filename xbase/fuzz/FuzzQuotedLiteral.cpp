// libFuzzer entry of the quoted literal fuzz target (see Xbfuzztargets.h).
#include <cstdlib>

#include "xbase/fuzz/Xbfuzztargets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (kv::FuzzQuotedLiteral(data, size) != 0) {
        std::abort();
    }
    return 0;
}
