// indexit.exe: builds one dBASE III index (.NDX) of a table on a key expression, for the batch
// that indexes a freshly extracted broadcasting extract.
//
//   indexit.exe [--unique] TABLE.DBF INDEX.NDX EXPRESSION
//
// The index is written beside under a temporary name and renamed at the end, so a failed build
// never leaves a partial index behind. Exit codes: 0 built, 1 failed, 2 wrong command line.
// SIGINT, SIGTERM and SIGHUP stop a build within a moment: the partial file is removed, then the
// program ends by that signal as it would have without the handler.

#include <signal.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "xbase/Txbcontext.h"
#include "xbase/Xberror.h"

namespace {

const char* const kUsage =
    "usage: indexit.exe [--unique] TABLE.DBF INDEX.NDX EXPRESSION\n"
    "\n"
    "Builds the dBASE III index INDEX.NDX of the table TABLE.DBF on the key EXPRESSION, a dBASE\n"
    "expression over the table's fields (for example CALL_SIGN+BANNER, UPPER(CITY), CHANNEL,\n"
    "DTOS(PATT_DATE)). An existing INDEX.NDX is replaced.\n"
    "\n"
    "  --unique   keep only the first record of each key\n"
    "  --help     show this text\n"
    "\n"
    "Exit codes: 0 the index was built, 1 it could not be built, 2 wrong command line.\n";

volatile sig_atomic_t gStopSignal = 0;

void OnStopSignal(int signal) {
    gStopSignal = signal;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    bool unique = false;
    std::vector<std::string> operands;
    for (const std::string& a : args) {
        if (a == "--help" || a == "-h") {
            std::cout << kUsage;
            return 0;
        }
        if (a == "--unique") {
            unique = true;
        } else if (a.size() > 1 && a[0] == '-' && a[1] == '-') {
            std::cerr << "indexit.exe: unknown option " << a << "\n\n" << kUsage;
            return 2;
        } else {
            operands.push_back(a);
        }
    }
    if (operands.size() != 3 || operands[0].empty() || operands[1].empty() || operands[2].empty()) {
        std::cerr << "indexit.exe: a table, an index file and a key expression are needed\n\n"
                  << kUsage;
        return 2;
    }
    const std::string& table = operands[0];
    const std::string& index = operands[1];
    const std::string& expression = operands[2];

    kv::TXbContext context;
    context.UseForBuilding();
    kv::TXbTable* opened = context.Open(table);
    if (opened == nullptr) {
        std::cerr << "indexit.exe: cannot open the table " << table << ":\n"
                  << context.ErrorMessage() << '\n';
        return 1;
    }
    // The engine writes the index beside its name and renames it when whole, so a failed or
    // killed build leaves the old index (or none) and no half file under the index's name.
    // A stop signal ends the build at the engine's next call (at least every 65,536 records),
    // which removes what it had written.
    struct sigaction stop {};
    stop.sa_handler = OnStopSignal;
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        ::sigaction(signal, &stop, nullptr);
    }
    const int built =
        context.CreateNdx(opened, index, expression, unique,
                          [](const kv::TXbBuildProgress&) { return gStopSignal == 0; });
    if (built == kv::xbCancelled) {
        const int signal = gStopSignal;
        context.CloseAll();
        std::cerr << "indexit.exe: stopped by signal " << signal << "; " << index
                  << " was not written\n";
        ::signal(signal, SIG_DFL);
        ::raise(signal);
        return 1;
    }
    if (built != 0) {
        std::cerr << "indexit.exe: cannot build " << index << " of " << table << " on "
                  << expression << ":\n"
                  << context.ErrorMessage() << '\n';
        return 1;
    }
    std::printf("%s: %u records of %s on %s\n", index.c_str(), opened->RecordCount(), table.c_str(),
                expression.c_str());
    return 0;
}
