// libFuzzer entry of the update's zip member names fuzz target (see Appfuzztargets.h).
#include <cstdlib>

#include "app/fuzz/Appfuzztargets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (kv::FuzzZipMembers(data, size) != 0) {
        std::abort();
    }
    return 0;
}
