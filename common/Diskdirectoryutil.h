#pragma once
// Quiet existence tests, the PATH variable and the temporary folder.

#include <string>

namespace kv {

// True when `path` names an existing folder (a symbolic link to one counts). Never throws.
bool DirectoryExistsNoMsg(const std::string& path);
// True when `path` names an existing file that is not a folder. Never throws.
bool FileExistsNoMsg(const std::string& path);

// The process's PATH; empty when it is not set.
std::string GetEnvPath();
// Sets the process's PATH (inherited by processes started afterwards); throws kv::Exception
// with the system's text on failure.
void SetEnvPath(const std::string& value);

// The system's text for an errno value.
std::string SystemErrorText(int error);

}  // namespace kv

// The user's temporary folder ($TMPDIR, else /tmp) with a trailing separator.
std::string GetTempPathA();
