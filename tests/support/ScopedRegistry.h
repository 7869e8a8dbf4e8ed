#pragma once
// Points the registry store at files of a fresh temporary folder for the life of the object, so
// tests never touch the user's own settings.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace kvtest {

class ScopedRegistry {
  public:
    explicit ScopedRegistry(const std::string& tag) {
        Dir = std::filesystem::temp_directory_path() /
              ("kv_reg_" + tag + "_" + std::to_string(::getpid()));
        std::filesystem::remove_all(Dir);
        ::setenv("VELMORA_REGISTRY", (Dir / "user.reg").c_str(), 1);
        ::setenv("VELMORA_REGISTRY_MACHINE", (Dir / "machine.reg").c_str(), 1);
        // The log of headless runs too (their state folder).
        ::setenv("XDG_STATE_HOME", (Dir / "state").c_str(), 1);
    }
    ~ScopedRegistry() {
        ::unsetenv("VELMORA_REGISTRY");
        ::unsetenv("VELMORA_REGISTRY_MACHINE");
        ::unsetenv("XDG_STATE_HOME");
        std::filesystem::remove_all(Dir);
    }
    std::filesystem::path UserFile() const { return Dir / "user.reg"; }
    std::filesystem::path StateFolder() const { return Dir / "state"; }

  private:
    std::filesystem::path Dir;
};

}  // namespace kvtest
