// libFuzzer entry of the registry file fuzz target (see Commonfuzztargets.h).
#include <cstdlib>

#include "common/fuzz/Commonfuzztargets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (kv::FuzzRegistryFile(data, size) != 0) {
        std::abort();
    }
    return 0;
}
