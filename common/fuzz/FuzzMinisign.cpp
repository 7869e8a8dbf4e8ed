// libFuzzer entry of the minisign key and signature fuzz target (see Commonfuzztargets.h).
#include <cstdlib>

#include "common/fuzz/Commonfuzztargets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (kv::FuzzMinisign(data, size) != 0) {
        std::abort();
    }
    return 0;
}
