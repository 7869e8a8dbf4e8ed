#include "common/Diskdirectoryutil.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "common/Exceptions.h"

namespace kv {

// stat() on Linux shows no dialog for absent media or unreachable shares; it simply fails, so
// there is no error mode to switch.
bool DirectoryExistsNoMsg(const std::string& path) {
    struct stat info {};
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool FileExistsNoMsg(const std::string& path) {
    struct stat info {};
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

std::string GetEnvPath() {
    const char* value = std::getenv("PATH");
    return value != nullptr ? value : "";
}

void SetEnvPath(const std::string& value) {
    if (::setenv("PATH", value.c_str(), 1) != 0) {
        throw Exception(SystemErrorText(errno));
    }
}

std::string SystemErrorText(int error) {
    char buffer[256];
    // GNU strerror_r returns the text, which may or may not be in the buffer.
    return ::strerror_r(error, buffer, sizeof buffer);
}

}  // namespace kv

std::string GetTempPathA() {
    const char* tmpdir = std::getenv("TMPDIR");
    std::string path = tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : "/tmp";
    if (path.back() != '/') {
        path += '/';
    }
    return path;
}
