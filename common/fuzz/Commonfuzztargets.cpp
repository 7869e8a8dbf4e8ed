#include "common/fuzz/Commonfuzztargets.h"

#include <string>

#include "common/Exceptions.h"
#include "common/Registry.h"
#include "common/fuzz/Tmemoryfile.h"

namespace kv {

int FuzzRegistryFile(const uint8_t* data, size_t size) {
    const TMemoryFile input(data, size);
    std::string written;
    try {
        written = FormatRegistryFile(ReadRegistryFile(input.Path()));
    } catch (const ERegistryException&) {
        return 0;  // refused with its line: what a malformed file must get
    }
    try {
        const TMemoryFile output(written);
        return FormatRegistryFile(ReadRegistryFile(output.Path())) == written ? 0 : 1;
    } catch (const ERegistryException&) {
        return 1;  // we wrote a file we cannot read
    }
}

}  // namespace kv
