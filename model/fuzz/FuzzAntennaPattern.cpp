// libFuzzer entry of the model's AntennaPattern fuzz target (see Modelfuzztargets.h).
#include <cstdlib>

#include "model/fuzz/Modelfuzztargets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (kv::FuzzAntennaPattern(data, size) != 0) {
        std::abort();  // a broken promise of the loader: let the fuzzer keep the input
    }
    return 0;
}
