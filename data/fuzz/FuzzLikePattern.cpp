// libFuzzer entry of the central reader's LIKE pattern fuzz target (see Datafuzztargets.h).
#include <cstdlib>

#include "data/fuzz/Datafuzztargets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (kv::FuzzLikePattern(data, size) != 0) {
        std::abort();
    }
    return 0;
}
