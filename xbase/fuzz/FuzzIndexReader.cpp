// libFuzzer entry of the engine's index reader fuzz target (see Xbfuzztargets.h).
#include "xbase/fuzz/Xbfuzztargets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return kv::FuzzIndexReader(data, size);
}
