#pragma once
// Helpers of the tools' tests: a scratch folder, running a program, a small sample extract.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace toolstest {

// A fresh folder removed with its content at the end of the test.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string Path(const std::string& name) const { return dir_ + "/" + name; }
    const std::string& Dir() const { return dir_; }

  private:
    std::string dir_;
};

struct ProcessResult {
    int ExitCode = -1;  // 128 + signal when killed
    std::string Out;
    std::string Err;
};
// Runs a program (no shell) in `workDir` (the current folder when empty) and waits for it.
ProcessResult RunProcess(const std::vector<std::string>& args, const std::string& workDir = "");

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& content);

// The eleven tables of a small extract, written into `folder`; their record counts by file.
struct SampleSize {
    int Fm = 40;
    int Tv = 15;
    int Am = 10;
};
std::map<std::string, uint32_t> WriteSampleTables(const std::string& folder, uint64_t seed = 7,
                                                  SampleSize size = {});

// The records an .NDX file visits, in its order.
std::vector<uint32_t> WalkNdx(const std::string& ndx);

}  // namespace toolstest
