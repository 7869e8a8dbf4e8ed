#pragma once
// The update without a window: `velmora --headless [options]`, for scripts and schedulers.

#include <string>
#include <vector>

namespace kv {

// Exit codes of a headless update.
enum : int { exitUpdated = 0, exitFailed = 1, exitAborted = 2, exitRefused = 3, exitUsage = 64 };

// The exit code that goes with a run's last word (updated, unchanged, aborted, refused, failed).
int HeadlessExitCode(const std::string& word);

// The options' description, for --help.
std::string HeadlessUsage();

// The proxy password of the environment (VELMORA_PROXY_PASSWORD), a scheduled run's own secret:
// main takes it out of the environment before anything starts, so no child process inherits it.
std::string& EnvironmentProxyPassword();

// Runs one update with the stored settings, `arguments` (after --headless) overriding them for
// this run. Reports on standard output, problems on standard error; returns the exit code.
int HeadlessMain(const std::vector<std::string>& arguments);

}  // namespace kv
