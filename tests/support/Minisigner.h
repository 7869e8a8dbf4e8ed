#pragma once
// Keys and signatures made by the real minisign program, in a test's own folder (never the
// user's ~/.minisign): what a publisher's files look like, made by code that is not ours.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/FileContent.h"

namespace kvtest {

class Minisigner {
  public:
    // A key pair without a password in `folder` (created), named `name`.pub and `name`.key.
    Minisigner(const std::filesystem::path& folder, const std::string& name)
        : Public((folder / (name + ".pub")).string()), Secret((folder / (name + ".key")).string()) {
        std::filesystem::create_directories(folder);
        Run("minisign -G -W -f -p " + Quoted(Public) + " -s " + Quoted(Secret));
    }

    // The base64 line of the .pub file: what the setting holds.
    std::string KeyLine() const {
        const std::string text = ReadFile(Public);
        const std::size_t start = text.find('\n') + 1;
        return text.substr(start, text.find('\n', start) - start);
    }
    // The key id as the .pub file's comment shows it.
    std::string KeyId() const {
        const std::string text = ReadFile(Public);
        const std::string prefix = "minisign public key ";
        const std::size_t at = text.find(prefix) + prefix.size();
        return text.substr(at, text.find('\n') - at);
    }

    // Signs `file` into `file`.minisig (or `to`), in the prehashed form or the legacy one.
    void Sign(const std::filesystem::path& file, const std::string& trustedComment,
              bool legacy = false, const std::filesystem::path& to = {}) const {
        const std::string out = to.empty() ? file.string() + ".minisig" : to.string();
        Run(std::string("minisign -S ") + (legacy ? "-l " : "") + "-s " + Quoted(Secret) + " -m " +
            Quoted(file.string()) + " -x " + Quoted(out) + " -t " + Quoted(trustedComment));
    }

    std::string Public, Secret;

  private:
    static std::string Quoted(const std::string& text) {
        std::string quoted = "'";
        for (char c : text) {
            quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
        }
        return quoted + "'";
    }
    static void Run(const std::string& command) {
        ASSERT_EQ(std::system((command + " > /dev/null").c_str()), 0) << command;
    }
};

}  // namespace kvtest
