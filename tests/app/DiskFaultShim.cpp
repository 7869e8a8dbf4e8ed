// Preloaded into velmora by the disk-fault test: writes, syncs, links and renames under the
// folder named by VELMORA_FAULT_DIR succeed VELMORA_FAULT_AFTER times, then fail. With
// VELMORA_FAULT_MODE=full only writes count and fail (ENOSPC: a full disk); with "device" all of
// them count and fail (EIO: a failing device). At exit it reports how many it let through.

#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <atomic>

namespace {

std::atomic<long> gPassed{0};

const char* Env(const char* name) {
    const char* value = getenv(name);
    return value != nullptr ? value : "";
}

bool Under(const char* path) {
    const char* folder = Env("VELMORA_FAULT_DIR");
    return *folder != '\0' && path != nullptr && strncmp(path, folder, strlen(folder)) == 0;
}

bool FdUnder(int fd) {
    char link[64], target[PATH_MAX];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, target, sizeof target - 1);
    if (n <= 0) {
        return false;
    }
    target[n] = '\0';
    return Under(target);
}

// Whether this operation (a write when `isWrite`) must fail; counts the ones that pass.
bool Fails(bool isWrite) {
    const bool full = strcmp(Env("VELMORA_FAULT_MODE"), "full") == 0;
    if (full && !isWrite) {
        return false;
    }
    const long limit = atol(Env("VELMORA_FAULT_AFTER"));
    if (gPassed.load() >= limit) {
        errno = full ? ENOSPC : EIO;
        return true;
    }
    ++gPassed;
    return false;
}

template <class F>
F Next(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

struct Report {
    ~Report() {
        if (*Env("VELMORA_FAULT_DIR") != '\0') {
            fprintf(stderr, "diskfault: %ld passed\n", gPassed.load());
        }
    }
} gReport;

}  // namespace

extern "C" {

ssize_t write(int fd, const void* data, size_t size) {
    static auto next = Next<ssize_t (*)(int, const void*, size_t)>("write");
    if (fd > 2 && FdUnder(fd) && Fails(true)) {
        return -1;
    }
    return next(fd, data, size);
}

int fsync(int fd) {
    static auto next = Next<int (*)(int)>("fsync");
    if (FdUnder(fd) && Fails(false)) {
        return -1;
    }
    return next(fd);
}

int fdatasync(int fd) {
    static auto next = Next<int (*)(int)>("fdatasync");
    if (FdUnder(fd) && Fails(false)) {
        return -1;
    }
    return next(fd);
}

int rename(const char* from, const char* to) {
    static auto next = Next<int (*)(const char*, const char*)>("rename");
    if ((Under(from) || Under(to)) && Fails(false)) {
        return -1;
    }
    return next(from, to);
}

int link(const char* from, const char* to) {
    static auto next = Next<int (*)(const char*, const char*)>("link");
    if ((Under(from) || Under(to)) && Fails(false)) {
        return -1;
    }
    return next(from, to);
}

}  // extern "C"
