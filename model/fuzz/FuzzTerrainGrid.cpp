// libFuzzer entry of the model's terrain grid fuzz target (see Modelfuzztargets.h).
#include <cstdlib>

#include "model/fuzz/Modelfuzztargets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (kv::FuzzTerrainGrid(data, size) != 0) {
        std::abort();  // a broken promise of the grid: let the fuzzer keep the input
    }
    return 0;
}
