// libFuzzer entry of the .MDX listing fuzz target (see Indexfuzztargets.h).
#include <cstdlib>

#include "index/fuzz/Indexfuzztargets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (kv::FuzzMdxListing(data, size) != 0) {
        std::abort();
    }
    return 0;
}
