/*
 * Helpers shared by the tool tests. TempDir makes a unique folder and deletes it recursively when
 * destroyed. RunProcess forks and execs a program, sends its stdout and stderr to files in its own
 * TempDir, waits for it and returns the exit code with both outputs. The file helpers read and
 * write whole files as raw bytes. WriteSampleTables and WalkNdx wrap the generator and the NDX
 * reader for the tests.
 */
#include "ToolsTestSupport.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "tools/Tsampleextract.h"
#include "xbase/Tndxfile.h"

namespace toolstest {

namespace fs = std::filesystem;

TempDir::TempDir() {
    // mkdtemp replaces the trailing XXXXXX in place, which is why the string's own buffer is
    // passed.
    std::string pattern = (fs::temp_directory_path() / "velmora-tools-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    dir_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    fs::remove_all(dir_, ec);
}

// args[0] must be a path, because execv does not search PATH. A child exit of 126 means
// redirection or the chdir failed, and 127 means the exec failed. Writing the output to files lets
// the parent wait before reading anything, with no pipe that could fill up.
ProcessResult RunProcess(const std::vector<std::string>& args, const std::string& workDir) {
    TempDir output;
    const std::string out = output.Path("out");
    const std::string err = output.Path("err");
    const pid_t pid = ::fork();
    if (pid < 0) {
        throw std::runtime_error("fork failed");
    }
    if (pid == 0) {
        const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (o < 0 || e < 0 || ::dup2(o, 1) < 0 || ::dup2(e, 2) < 0 ||
            (!workDir.empty() && ::chdir(workDir.c_str()) != 0)) {
            ::_exit(126);
        }
        std::vector<char*> argv;
        for (const std::string& a : args) {
            argv.push_back(const_cast<char*>(a.c_str()));
        }
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    // waitpid is retried while it returns an error, such as an interruption by a signal.
    while (::waitpid(pid, &status, 0) < 0) {
    }
    ProcessResult r;
    // A child killed by a signal reports 128 plus the signal number, for example 137 for SIGKILL.
    r.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.Out = ReadFile(out);
    r.Err = ReadFile(err);
    return r;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteFile(const std::string& path, const std::string& content) {
    // The temporary stream is flushed and closed at the end of the statement, so the file is
    // complete when WriteFile returns.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

std::map<std::string, uint32_t> WriteSampleTables(const std::string& folder, uint64_t seed,
                                                  SampleSize size) {
    return kv::TSampleExtract(seed, {size.Fm, size.Tv, size.Am}).WriteTables(folder);
}

// Returns record numbers in the index's walking order, one per entry, so the vector's size is the
// index's entry count.
std::vector<uint32_t> WalkNdx(const std::string& ndx) {
    const kv::TNdxFile index(ndx);
    const auto walker = index.Walker();
    std::vector<uint32_t> order;
    for (bool ok = walker->First(); ok; ok = walker->Next()) {
        order.push_back(walker->RecNo());
    }
    return order;
}

}  // namespace toolstest
