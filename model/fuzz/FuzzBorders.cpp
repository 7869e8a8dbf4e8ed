// libFuzzer entry of the model's Borders fuzz target (see Modelfuzztargets.h).
#include <cstdlib>

#include "model/fuzz/Modelfuzztargets.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kv::UsePrivateRegistry();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (kv::FuzzBorders(data, size) != 0) {
        std::abort();  // a broken promise of the loader: let the fuzzer keep the input
    }
    return 0;
}
