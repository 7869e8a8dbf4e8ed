#include "common/fuzz/Commonfuzztargets.h"

#include <string>

#include "common/Exceptions.h"
#include "common/Minisign.h"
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

namespace {

// Made with `minisign -G -W`; its secret key signed kMinisignMessage twice, with the trusted
// comments "fuzz seed" (prehashed) and "legacy seed" (legacy form): the corpus's seeds.
constexpr const char* kMinisignKey = "RWRr1AMxJC20fYSTPTHJkiv44WEmUJutY5koPvYFapKXC6g+ZakcC16k";
constexpr std::string_view kMinisignMessage = "velmora fuzz seed\n";

}  // namespace

int FuzzMinisign(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    TMinisignKey parsedKey;
    if (ParseMinisignKey(text, parsedKey)) {
        const std::string id = parsedKey.KeyIdHex();
        if (id.empty() || id.size() > 16 ||
            id.find_first_not_of("0123456789ABCDEF") != std::string::npos ||
            (id.size() > 1 && id[0] == '0')) {
            return 1;
        }
    }
    TMinisignSignature signature;
    if (!ParseMinisignSignature(text, signature)) {
        return 0;
    }
    for (const char c : EscapeControlCharacters(signature.TrustedComment)) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
            return 1;
        }
    }
    TMinisignKey key;
    if (!ParseMinisignKey(kMinisignKey, key)) {
        return 1;
    }
    TBlake2b512 hash;
    hash.Update(kMinisignMessage.data(), kMinisignMessage.size());
    const TMinisignFault fault = VerifyMinisign(key, signature, hash.Digest(), kMinisignMessage);
    if (fault == TMinisignFault::None && signature.TrustedComment != "fuzz seed" &&
        signature.TrustedComment != "legacy seed") {
        return 1;  // a comment the key never signed was accepted
    }
    return 0;
}

}  // namespace kv
