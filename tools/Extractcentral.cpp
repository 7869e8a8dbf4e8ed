// extractcentral: makes a central station database from an installed extract, so that SQL can
// be put to the extract and both station readers compared on the same stations.
//
//   extractcentral [--overwrite] [--leave-out-deleted] [--quiet] EXTRACT-FOLDER OUTPUT-FILE
//   extractcentral [--leave-out-deleted] [--quiet] --odbc CONNECTION [--schema NAME]
//                  EXTRACT-FOLDER

#include <unistd.h>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "common/Exceptions.h"
#include "data/Tcentraldialect.h"
#include "data/Todbccentral.h"
#include "tools/Textractcentral.h"

namespace {

// Printed for --help, followed by the mapping text, and again after every usage error's message.
const char* const kUsage =
    "usage: extractcentral [--overwrite] [--leave-out-deleted] [--quiet] EXTRACT-FOLDER\n"
    "                      OUTPUT-FILE\n"
    "       extractcentral [--leave-out-deleted] [--quiet] --odbc CONNECTION [--schema NAME]\n"
    "                      EXTRACT-FOLDER\n"
    "\n"
    "Reads the eleven dBASE tables of the extract installed in EXTRACT-FOLDER (FMSTATIO,\n"
    "TVSTATIO, AMSTATIO, CONTOURS, APATSTAT, APATDESC, APATDAT, APATKEY, PROVINCE, LOOKUP,\n"
    "CTRYDESC; read-only) and writes them as a central station database: a new SQLite file\n"
    "OUTPUT-FILE, or the tables of a server reached through ODBC (the schema, or the\n"
    "connection's default, must not hold them yet; a password is read from the environment\n"
    "variable VELMORA_CENTRAL_PASSWORD). The file is written under a temporary name beside it\n"
    "and renamed when complete: a failed run leaves nothing behind.\n"
    "\n"
    "  --overwrite       replace OUTPUT-FILE when it exists (refused otherwise)\n"
    "  --leave-out-deleted  leave out the records marked deleted (copied by default, as the\n"
    "                    extract reader shows them)\n"
    "  --quiet           print no summary (warnings still go to standard error)\n"
    "  --odbc CONNECTION an ODBC connection string, without password\n"
    "  --schema NAME     the schema of the central tables on the server\n"
    "\n"
    "Exit code 0 when written, 1 when not (the reason on standard error), 2 for a wrong\n"
    "command line.\n"
    "\n";

// Main throws this for a wrong command line. It is a plain struct, not a std::exception, so main
// can catch it apart from other failures and give exit code 2 instead of 1.
struct UsageError {
    std::string Text;
};

// A stopped run removes its half-made file.
void OnSignal(int signal) {
    // Removes the temporary file only when a name is pending. The handler then goes back to
    // default handling and raises the signal again, so the process ends by that same signal.
    const char* pending = kv::TExtractCentral::PendingTemporaryFile();
    if (pending[0] != '\0')
        ::unlink(pending);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// Shows at most 50 warnings on standard error, then a count of the rest. For example, 120 warnings
// show 50 lines and "70 more warnings not shown". --quiet hides only the summary on standard
// output, not the warnings.
void PrintReport(const kv::TExtractCentralReport& report, bool quiet, bool leftOut) {
    constexpr size_t kShown = 50;
    for (size_t i = 0; i < report.Warnings.size() && i < kShown; ++i)
        std::cerr << "extractcentral: warning: " << report.Warnings[i] << "\n";
    if (report.Warnings.size() > kShown)
        std::cerr << "extractcentral: " << report.Warnings.size() - kShown
                  << " more warnings not shown\n";
    if (quiet)
        return;
    for (const auto& [table, rows] : report.Rows) std::cout << table << ": " << rows << " rows\n";
    if (report.DeletedRecords > 0)
        std::cout << "records marked deleted: " << report.DeletedRecords
                  << (leftOut ? " (left out)" : " (copied)") << "\n";
    std::cout << "warnings: " << report.Warnings.size() << "\n";
}

int Main(const std::vector<std::string>& args) {
    bool overwrite = false, quiet = false, leaveOutDeleted = false;
    std::string odbc, schema;
    std::vector<std::string> positional;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Takes the next argument as the option's value and moves i past it, so the loop does not
        // read it again. If the option is the last argument, this is a usage error.
        const auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size())
                throw UsageError{a + " needs a value"};
            return args[++i];
        };
        if (a == "--help" || a == "-h") {
            std::cout << kUsage << kv::TExtractCentral::MappingText();
            return 0;
        } else if (a == "--overwrite") {
            overwrite = true;
        } else if (a == "--leave-out-deleted") {
            leaveOutDeleted = true;
        } else if (a == "--quiet") {
            quiet = true;
        } else if (a == "--odbc") {
            odbc = value();
        } else if (a == "--schema") {
            schema = value();
        } else if (!a.empty() && a[0] == '-') {
            throw UsageError{"unknown option \"" + a + "\""};
        } else {
            positional.push_back(a);
        }
    }
    // Without --odbc the tool writes a SQLite file and needs exactly two positional arguments.
    if (odbc.empty()) {
        if (positional.size() != 2)
            throw UsageError{"give the extract folder and the output file"};
        if (!schema.empty())
            throw UsageError{"--schema goes with --odbc"};
        // The signal handlers are set only in this mode, because only a file write leaves a
        // temporary file for OnSignal to remove.
        for (int s : {SIGINT, SIGTERM, SIGHUP}) std::signal(s, OnSignal);
        kv::TExtractCentral tool(positional[0]);
        tool.SetLeaveOutDeleted(leaveOutDeleted);
        // Any failure here throws past PrintReport and reaches main, which reports it with exit
        // code 1.
        const kv::TExtractCentralReport report = tool.WriteSqliteFile(positional[1], overwrite);
        PrintReport(report, quiet, leaveOutDeleted);
        if (!quiet)
            std::cout << "written: " << positional[1] << "\n";
        return 0;
    }
    // In ODBC mode there is no output file, so only the extract folder is accepted.
    if (positional.size() != 1)
        throw UsageError{"with --odbc give the extract folder only"};
    if (overwrite)
        throw UsageError{
            "--overwrite goes with an output file; a server's tables are never replaced"};
    kv::TOdbcCentral connection(odbc);
    const char* password = std::getenv("VELMORA_CENTRAL_PASSWORD");
    // If the environment variable is not set, the password is an empty string.
    connection.Open("", password != nullptr ? password : "");
    // The server kind comes from the name the open connection reports, so Open must happen before
    // this.
    const kv::TCentralDialect dialect(kv::TCentralDialect::ServerOf(connection.ServerName()),
                                      schema);
    kv::TExtractCentral tool(positional[0]);
    tool.SetLeaveOutDeleted(leaveOutDeleted);
    const kv::TExtractCentralReport report = tool.Write(connection, dialect);
    connection.Close();
    PrintReport(report, quiet, leaveOutDeleted);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        // argv[0] is dropped, so Main sees only the options and operands.
        return Main(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const UsageError& e) {
        std::cerr << "extractcentral: " << e.Text << "\n\n" << kUsage;
        return 2;
    } catch (const std::exception& e) {
        std::cerr << "extractcentral: " << e.what() << "\n";
        return 1;
    }
}
