#pragma once
// What a program holding a secret does before anything else runs, and with the secret's bytes
// once it is done with them: no core file (it would hold the secret), no copy left in the
// environment (children inherit it, and /proc/PID/environ shows it to our user's processes).

#include <string>

namespace kv {

// Sets the core file size limit to zero, for this process and the children it starts. The
// process stays dumpable: other runs still read its /proc entries to see which files it holds.
void DisableCoreDumps();

// Moves the value of the environment variable `name` into `secret` ("" when unset), removes the
// variable from the environment and overwrites its bytes where the process received them. Call
// before any thread or child process starts: the environment is not thread-safe.
void TakeFromEnvironment(const char* name, std::string& secret);

// Overwrites a secret's bytes (the whole buffer, not only its length) and empties it.
void ForgetSecret(std::string& secret);

}  // namespace kv
