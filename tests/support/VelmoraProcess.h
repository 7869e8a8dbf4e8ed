#pragma once
// Runs the velmora program as a scheduler would, with its standard output and standard error kept
// apart (in files of the test's folder) and extra environment variables.

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace kvtest {

struct VelmoraResult {
    int Code = -1;
    std::string Out, Err;
    // The last line of standard output.
    std::string LastLine() const {
        std::string text = Out;
        while (!text.empty() && text.back() == '\n') {
            text.pop_back();
        }
        const std::size_t newline = text.rfind('\n');
        return newline == std::string::npos ? text : text.substr(newline + 1);
    }
    std::string All() const { return Out + Err; }
};

// In a child process: becomes the velmora program with `arguments` (exit code 127 when it
// cannot).
[[noreturn]] inline void ExecVelmora(const std::vector<std::string>& arguments) {
    std::vector<std::string> all = {VELMORA_EXE};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& argument : all) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    ::execv(VELMORA_EXE, argv.data());
    ::_exit(127);
}

// `folder` holds the output files and is the process's TMPDIR.
inline VelmoraResult RunVelmora(const std::filesystem::path& folder,
                                const std::vector<std::string>& arguments,
                                const std::map<std::string, std::string>& environment = {}) {
    std::filesystem::create_directories(folder);
    const std::string out = (folder / "stdout").string(), err = (folder / "stderr").string();
    const pid_t child = ::fork();
    if (child == 0) {
        ::setenv("TMPDIR", folder.c_str(), 1);
        for (const auto& [name, value] : environment) {
            ::setenv(name.c_str(), value.c_str(), 1);
        }
        if (!std::freopen(out.c_str(), "w", stdout) || !std::freopen(err.c_str(), "w", stderr)) {
            ::_exit(126);
        }
        ExecVelmora(arguments);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    auto read = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream content;
        content << in.rdbuf();
        return content.str();
    };
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, read(out), read(err)};
}

}  // namespace kvtest
