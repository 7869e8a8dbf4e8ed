// The velmora program. Until the update dialog exists it reports its name and version.

#include <cstring>
#include <iostream>

#include "common/Exceptions.h"
#include "common/Getprojectversionnumber.h"

namespace {

void PrintVersion() {
    const std::string version = kv::GetProjectVersionNumber(kv::GetOwnExecutablePath());
    std::cout << "Velmora " << (version.empty() ? "(no version record)" : version) << '\n';
}

void PrintUsage() {
    std::cout << "Usage: velmora [--version] [--help]\n"
                 "  --version  print the program's name and version\n"
                 "  --help     print this text\n";
}

}  // namespace

int main(int argc, char** argv) {
    try {
        for (int i = 1; i < argc; ++i) {
            if (std::strcmp(argv[i], "--version") == 0) {
                PrintVersion();
                return 0;
            }
            if (std::strcmp(argv[i], "--help") == 0) {
                PrintUsage();
                return 0;
            }
            std::cerr << "velmora: unknown option " << argv[i] << '\n';
            PrintUsage();
            return 2;
        }
        PrintVersion();
        return 0;
    } catch (const kv::Exception& e) {
        std::cerr << "velmora: " << e.Message << '\n';
        return 1;
    }
}
