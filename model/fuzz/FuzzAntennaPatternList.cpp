// libFuzzer entry of the model's AntennaPatternList fuzz target (see Modelfuzztargets.h).
#include <cstdlib>

#include "model/fuzz/Modelfuzztargets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (kv::FuzzAntennaPatternList(data, size) != 0) {
        std::abort();  // a broken promise of the loader: let the fuzzer keep the input
    }
    return 0;
}
