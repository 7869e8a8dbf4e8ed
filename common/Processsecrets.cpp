#include "common/Processsecrets.h"

#include <sys/resource.h>

#include <cstdlib>
#include <cstring>
#include <vector>

extern char** environ;

namespace kv {

void DisableCoreDumps() {
    const rlimit none{0, 0};
    ::setrlimit(RLIMIT_CORE, &none);
}

void TakeFromEnvironment(const char* name, std::string& secret) {
    ForgetSecret(secret);
    const std::size_t length = std::strlen(name);
    // Every entry of that name (a hand-made environment may repeat one); getenv takes the first.
    std::vector<char*> entries;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        if (std::strncmp(*entry, name, length) == 0 && (*entry)[length] == '=') {
            entries.push_back(*entry);
        }
    }
    if (!entries.empty()) {
        const char* value = entries.front() + length + 1;
        secret.reserve(std::strlen(value));  // one buffer, no copy left behind by growing
        secret.assign(value);
    }
    // unsetenv only takes the pointers out of environ: the bytes stay where the kernel put
    // them, and /proc/PID/environ reads them from there. The C library never frees them.
    ::unsetenv(name);
    for (char* entry : entries) {
        ::explicit_bzero(entry, std::strlen(entry));
    }
}

void ForgetSecret(std::string& secret) {
    secret.resize(secret.capacity());
    ::explicit_bzero(secret.data(), secret.size());
    secret.clear();
}

}  // namespace kv
