// sampleextract: writes a synthetic broadcasting extract, zipped as baserad.zip, for demos, tests
// and benchmarks of the update tool.
//
//   sampleextract [--fm N] [--tv N] [--am N] [--seed N] [--subfolder NAME] [--keep-tables]
//                 OUTPUT-FOLDER

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "tools/Tsampleextract.h"

namespace {

namespace fs = std::filesystem;

// Printed to standard output for --help, and to standard error after any usage error.
const char* const kUsage =
    "usage: sampleextract [--fm N] [--tv N] [--am N] [--seed N] [--subfolder NAME]\n"
    "                     [--keep-tables] OUTPUT-FOLDER\n"
    "\n"
    "Writes OUTPUT-FOLDER/baserad.zip: the eleven dBASE tables of a synthetic broadcasting\n"
    "extract (FMSTATIO, TVSTATIO, AMSTATIO, CONTOURS, APATSTAT, APATDESC, APATDAT, APATKEY,\n"
    "PROVINCE, LOOKUP, CTRYDESC), text in code page 1252. The same seed and sizes give the same\n"
    "bytes.\n"
    "\n"
    "  --fm N, --tv N, --am N   numbers of FM, TV and AM stations (defaults 200, 50, 20)\n"
    "  --seed N                 seed of the generator (default 1)\n"
    "  --subfolder NAME         put the archive's members under NAME/\n"
    "  --keep-tables            keep the tables in OUTPUT-FOLDER/tables beside the archive\n";

// Thrown for bad arguments; main turns it into exit status 2 with the usage text, while any other
// std::exception gives status 1.
struct UsageError {
    std::string Text;
};

// Rejects empty text, a leading minus (strtoull would otherwise wrap "-1" to a huge value),
// trailing characters such as the x of "12x", overflow (errno set) and values above max. The
// parsed value is returned unchanged.
uint64_t Number(const std::string& option, const std::string& text, uint64_t max) {
    char* end = nullptr;
    errno = 0;
    const unsigned long long value = std::strtoull(text.c_str(), &end, 10);
    if (text.empty() || text[0] == '-' || *end != 0 || errno != 0 || value > max) {
        throw UsageError{option + " needs a whole number from 0 to " + std::to_string(max) +
                         ", not \"" + text + "\""};
    }
    return value;
}

// Options may come in any order around the single output folder. --help returns at once wherever
// it appears, and a second positional argument is an error.
int Main(const std::vector<std::string>& args) {
    kv::TSampleExtract::TSize size;
    uint64_t seed = 1;
    std::string subFolder;
    std::string output;
    bool keepTables = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--help" || a == "-h") {
            std::cout << kUsage;
            return 0;
        }
        if (a == "--keep-tables") {
            keepTables = true;
            continue;
        }
        if (a == "--fm" || a == "--tv" || a == "--am" || a == "--seed" || a == "--subfolder") {
            if (i + 1 >= args.size()) {
                throw UsageError{a + " needs a value"};
            }
            const std::string& value = args[++i];
            if (a == "--seed") {
                seed = Number(a, value, UINT64_MAX);
            } else if (a == "--subfolder") {
                // Any ".." is refused, even inside a name such as "a..b", and so is a leading
                // slash, so that archive members stay under a relative folder.
                if (value.empty() || value.find("..") != std::string::npos || value[0] == '/') {
                    throw UsageError{"--subfolder needs a relative folder name"};
                }
                subFolder = value;
            } else {
                // The cap of 10,000,000 keeps the value within int before the cast.
                const int n = static_cast<int>(Number(a, value, 10'000'000));
                (a == "--fm" ? size.Fm : a == "--tv" ? size.Tv : size.Am) = n;
            }
            continue;
        }
        if (!a.empty() && a[0] == '-') {
            throw UsageError{"unknown option " + a};
        }
        if (!output.empty()) {
            throw UsageError{"only one output folder can be given"};
        }
        output = a;
    }
    if (output.empty()) {
        throw UsageError{"the output folder is missing"};
    }

    // The time reported covers creating the folders, writing the tables, zipping them and listing
    // the sizes.
    const auto start = std::chrono::steady_clock::now();
    fs::create_directories(output);
    // Without --keep-tables, the tables go to a hidden folder named after the process id, so runs
    // at the same time into one output folder do not share it.
    const fs::path tables =
        keepTables ? fs::path(output) / "tables"
                   : fs::path(output) / (".sampleextract-" + std::to_string(::getpid()));
    fs::create_directories(tables);
    const fs::path zip = fs::path(output) / "baserad.zip";
    // On any failure the temporary tables are removed, unless they are to be kept, and the
    // exception goes on to main.
    try {
        const auto counts = kv::TSampleExtract(seed, size).WriteTables(tables.string());
        kv::TSampleExtract::ZipTables(tables.string(), zip.string(), subFolder);
        // counts.at throws for a listed file that WriteTables did not report; that ends the run
        // with status 1 after the clean-up.
        for (const std::string& file : kv::TSampleExtract::TableFiles()) {
            std::printf("%-13s %10u records %12ju bytes\n", file.c_str(), counts.at(file),
                        static_cast<uintmax_t>(fs::file_size(tables / file)));
        }
    } catch (...) {
        if (!keepTables) {
            fs::remove_all(tables);
        }
        throw;
    }
    if (!keepTables) {
        fs::remove_all(tables);
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%s: %ju bytes in %.1f s\n", zip.c_str(),
                static_cast<uintmax_t>(fs::file_size(zip)), seconds);
    return 0;
}

}  // namespace

// The program name is dropped, so Main sees only the arguments.
int main(int argc, char** argv) {
    try {
        return Main(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const UsageError& e) {
        std::cerr << "sampleextract: " << e.Text << "\n\n" << kUsage;
        return 2;
    } catch (const std::exception& e) {
        std::cerr << "sampleextract: " << e.what() << '\n';
        return 1;
    }
}
