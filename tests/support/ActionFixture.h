#pragma once
// A broadcast database folder, a program folder and a temporary folder of their own for each
// test of the update actions, a run whose actions can be called one by one, and a machine probe
// that can be told to fail.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include "app/Tupdaterun.h"
#include "common/Exceptions.h"
#include "support/FileContent.h"
#include "support/RecordingView.h"
#include "support/ScopedRegistry.h"
#include "xbase/Tdbffile.h"

namespace kvtest {

namespace fs = std::filesystem;

class FakeProbe : public kv::TSystemProbe {
  public:
    std::function<long long(const std::string&)> Free;
    std::function<std::string(const std::string&)> DriveOf;
    std::function<bool(const std::string&, const std::string&)> Same;
    std::function<bool(const std::string&)> Busy;
    std::function<bool(const std::string&)> Make;
    int Pauses = 0;

    long long FreeBytes(const std::string& path) override {
        return Free ? Free(path) : TSystemProbe::FreeBytes(path);
    }
    std::string Drive(const std::string& path) override {
        return DriveOf ? DriveOf(path) : TSystemProbe::Drive(path);
    }
    bool SameDrive(const std::string& a, const std::string& b) override {
        return Same ? Same(a, b) : TSystemProbe::SameDrive(a, b);
    }
    bool IsBusy(const std::string& file) override {
        return Busy ? Busy(file) : TSystemProbe::IsBusy(file);
    }
    bool MakeDirectory(const std::string& folder) override {
        return Make ? Make(folder) : TSystemProbe::MakeDirectory(folder);
    }
    void Pause(int) override { ++Pauses; }
};

using ActionRun = kv::TUpdateRun;

inline void WriteFile(const fs::path& path, const std::string& content) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

// Every entry of a folder tree: name, then its content and permission bits (or "folder"); the
// update's working subfolder ".velmora" left out.
inline std::map<std::string, std::string> Snapshot(const fs::path& folder) {
    std::map<std::string, std::string> entries;
    for (auto it = fs::recursive_directory_iterator(folder);
         it != fs::recursive_directory_iterator(); ++it) {
        const auto& entry = *it;
        const std::string name = fs::relative(entry.path(), folder).string();
        if (name == ".velmora") {
            it.disable_recursion_pending();
            continue;
        }
        struct stat info {};
        ::lstat(entry.path().c_str(), &info);
        entries[name] = entry.is_directory()
                            ? "folder"
                            : ReadFile(entry.path()) + "|" + std::to_string(info.st_mode & 07777);
    }
    return entries;
}

// What the update's working subfolder of a database folder holds besides its lock files and the
// manifest of the installed extract: nothing, once a run or a recovery has ended.
inline std::vector<std::string> WorkingFilesLeft(const fs::path& database) {
    std::vector<std::string> left;
    std::error_code error;
    for (const auto& entry : fs::recursive_directory_iterator(database / ".velmora", error)) {
        const std::string name = fs::relative(entry.path(), database / ".velmora").string();
        if (name != "lock" && name != "readlock" && name != "manifest") {
            left.push_back(name);
        }
    }
    std::sort(left.begin(), left.end());
    return left;
}

class ActionTest : public testing::Test {
  protected:
    void SetUp() override {
        Root = fs::temp_directory_path() /
               ("kv_actions_" + std::to_string(::getpid()) + "_" +
                testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(Root);
        Database = Root / "broadcast";
        Program = Root / "program";
        fs::create_directories(Database);
        fs::create_directories(Program);
        for (const char* helper : {"listndx.bat", "indexit.exe", "listmdx.dat"}) {
            WriteFile(Program / helper, "helper");
        }
        Options.Language = kv::lgEnglish;
        Options.DatabaseDir = Database.string() + "/";
        Run = std::make_unique<ActionRun>(Options, View, Program.string() + "/");
        auto probe = std::make_unique<FakeProbe>();
        Probe = probe.get();
        Run->SetSystemProbe(std::move(probe));
        Run->SetTempDir((Root / "tmp" / "_updateZelb_1_0").string() + "/");
        fs::create_directories(Root / "tmp");
    }
    void TearDown() override {
        std::error_code ignored;
        fs::permissions(Root, fs::perms::all, fs::perm_options::add, ignored);
        fs::remove_all(Root, ignored);
    }
    // The bytes of a small valid table: one text field, one record per value.
    std::string Table(const std::vector<std::string>& rows) {
        const fs::path scratch = Root / "scratch.dbf";
        {
            auto table = kv::TDbfFile::Create(scratch.string(), {{"NAME", 'C', 30}});
            for (const std::string& row : rows) {
                table->AppendRecord({row});
            }
            table->Flush();
        }
        std::string bytes = ReadFile(scratch);
        fs::remove(scratch);
        return bytes;
    }
    // A fresh temporary folder for one velmora process (TMPDIR), so runs of parallel tests
    // never share their _updateZelb_ folders.
    std::string FreshTmpDir() {
        const fs::path dir = Root / ("tmpdir" + std::to_string(++TmpDirs));
        fs::create_directories(dir);
        return dir.string();
    }
    // The message of the failure `action` ends with, or "" when it succeeded.
    template <class Action>
    std::string FailureOf(Action action) {
        try {
            action();
        } catch (const kv::Exception& e) {
            return e.Message;
        }
        return "";
    }

    ScopedRegistry Registry{"actions"};
    fs::path Root, Database, Program;
    kv::TUpdateZelbOptions Options;
    RecordingView View;
    std::unique_ptr<ActionRun> Run;
    FakeProbe* Probe = nullptr;
    int TmpDirs = 0;
};

}  // namespace kvtest
