// libFuzzer entry of the credentials file fuzz target (see Settingsfuzztargets.h).
#include <cstdlib>

#include "common/fuzz/Fuzzscratch.h"
#include "settings/fuzz/Settingsfuzztargets.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kv::UsePrivateRegistry();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (kv::FuzzCredentials(data, size) != 0) {
        std::abort();
    }
    return 0;
}
