// libFuzzer entry of the update's manifest fuzz target (see Appfuzztargets.h).
#include <cstdlib>

#include "app/fuzz/Appfuzztargets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (kv::FuzzManifest(data, size) != 0) {
        std::abort();
    }
    return 0;
}
