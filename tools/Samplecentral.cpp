// samplecentral: writes a sample central station database, the same stations as sampleextract
// gives for the same seed and sizes, into a new SQLite file or a server reached through ODBC.
//
//   samplecentral [--fm N] [--tv N] [--am N] [--seed N] [--stations-only]
//                 (--sqlite FILE | --odbc CONNECTION [--schema NAME])

#include <cstdint>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "common/Diskdirectoryutil.h"
#include "common/Exceptions.h"
#include "data/Tcentraldialect.h"
#include "data/Todbccentral.h"
#include "data/Tsqlitecentral.h"
#include "tools/Tsamplecentral.h"

namespace {

// Printed for --help and after every usage error's message.
const char* const kUsage =
    "usage: samplecentral [--fm N] [--tv N] [--am N] [--seed N] [--stations-only]\n"
    "                     (--sqlite FILE | --odbc CONNECTION [--schema NAME])\n"
    "\n"
    "Writes a sample central station database with the stations, contours, antenna patterns\n"
    "and code tables that sampleextract generates from the same seed and sizes. FILE must not\n"
    "exist; on a server the schema (or the connection's default) must not hold the tables yet.\n"
    "A password for the server is read from the environment variable VELMORA_CENTRAL_PASSWORD.\n"
    "\n"
    "  --fm N, --tv N, --am N   numbers of FM, TV and AM stations (defaults 200, 50, 20)\n"
    "  --seed N                 seed of the generator (default 1)\n"
    "  --stations-only          leave out contours and pattern points\n";

// Main throws this for a wrong command line, and main turns it into exit code 2 with the usage
// text.
struct UsageError {
    std::string Text;
};

// Takes decimal digits only, with no sign, blanks or separators. The 19-digit limit keeps value *
// 10 + digit from overflowing uint64_t, so even --seed refuses any number longer than 19 digits.
// For example, --fm 10000001 passes the digit check and is then refused as more than 10000000.
uint64_t Number(const std::string& option, const std::string& text, uint64_t max) {
    uint64_t value = 0;
    if (text.empty() || text.size() > 19)
        throw UsageError{option + " needs a whole number, not \"" + text + "\""};
    for (char c : text) {
        if (c < '0' || c > '9')
            throw UsageError{option + " needs a whole number, not \"" + text + "\""};
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    if (value > max)
        throw UsageError{option + " needs a whole number from 0 to " + std::to_string(max)};
    return value;
}

int Main(const std::vector<std::string>& args) {
    // Sizes not given on the command line keep TSize's defaults.
    kv::TSampleExtract::TSize size;
    uint64_t seed = 1;
    bool stationsOnly = false;
    std::string sqlite, odbc, schema;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size())
                throw UsageError{a + " needs a value"};
            return args[++i];
        };
        if (a == "--help") {
            std::cout << kUsage;
            return 0;
        } else if (a == "--fm") {
            // The limit of 10,000,000 keeps the cast to int in range.
            size.Fm = static_cast<int>(Number(a, value(), 10000000));
        } else if (a == "--tv") {
            size.Tv = static_cast<int>(Number(a, value(), 10000000));
        } else if (a == "--am") {
            size.Am = static_cast<int>(Number(a, value(), 10000000));
        } else if (a == "--seed") {
            seed = Number(a, value(), UINT64_MAX);
        } else if (a == "--stations-only") {
            stationsOnly = true;
        } else if (a == "--sqlite") {
            sqlite = value();
        } else if (a == "--odbc") {
            odbc = value();
        } else if (a == "--schema") {
            schema = value();
        } else {
            throw UsageError{"unknown argument \"" + a + "\""};
        }
    }
    // Exactly one target is allowed. Giving both, or neither, is refused, and an empty value
    // counts as not given.
    if (sqlite.empty() == odbc.empty())
        throw UsageError{"give either --sqlite FILE or --odbc CONNECTION"};
    std::unique_ptr<kv::TSqlConnection> connection;
    kv::TCentralDialect dialect;
    if (!sqlite.empty()) {
        // An existing file is refused before anything is opened or written.
        if (kv::FileExistsNoMsg(sqlite))
            throw kv::Exception(sqlite + " exists already");
        connection = std::make_unique<kv::TSqliteCentral>(sqlite, false);
        connection->Open("", "");
        // The SQLite dialect takes no schema, so --schema has no effect together with --sqlite.
        dialect = kv::TCentralDialect(kv::TCentralServer::SQLite, "");
    } else {
        connection = std::make_unique<kv::TOdbcCentral>(odbc);
        const char* password = std::getenv("VELMORA_CENTRAL_PASSWORD");
        connection->Open("", password != nullptr ? password : "");
        // The server kind is taken from the open connection's reported name, so Open comes first.
        dialect =
            kv::TCentralDialect(kv::TCentralDialect::ServerOf(connection->ServerName()), schema);
    }
    kv::TSampleCentral sample(seed, size);
    sample.SetStationsOnly(stationsOnly);
    // Writes the stations and, unless --stations-only is given, the contours and pattern points
    // through the chosen connection and dialect.
    sample.Write(*connection, dialect);
    connection->Close();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        // argv[0] is dropped, so Main sees only the options.
        return Main(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const UsageError& e) {
        std::cerr << "samplecentral: " << e.Text << "\n\n" << kUsage;
        return 2;
    } catch (const std::exception& e) {
        std::cerr << "samplecentral: " << e.what() << "\n";
        return 1;
    }
}
