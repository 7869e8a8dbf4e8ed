// libFuzzer entry of the engine's table reader fuzz target (see Xbfuzztargets.h).
#include "xbase/fuzz/Xbfuzztargets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return kv::FuzzTableReader(data, size);
}
