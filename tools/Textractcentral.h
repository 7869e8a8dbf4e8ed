#pragma once
// A central station database made from an installed extract: every table of the extract's
// folder read read-only with the xBase engine and written into the central tables, so that SQL
// can be put to the extract and both station readers compared on the same stations. The same
// code fills a new SQLite file or a server reached through ODBC (one transaction).
//
// What the central tables hold that the extract does not, and the other way round, is settled
// as MappingText() says (printed by the program's --help).

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "data/Tcentraldialect.h"
#include "data/Tsqlconnection.h"

namespace kv {

struct TExtractCentralReport {
    // Rows written into each central table.
    std::map<std::string, uint64_t> Rows;
    // Records that could not be carried over as they are, each with its table and why.
    std::vector<std::string> Warnings;
    // Records of the extract marked deleted: copied as the extract reader shows them, or left
    // out (SetLeaveOutDeleted).
    uint64_t DeletedRecords = 0;
};

// The central form of an extract's limitation code (FM SS_CODE, TV LIMITE).
struct TCentralLimitation {
    bool ToUsa = false;       // ss_to_usa_ind
    bool OverParams = false;  // over_params_ind
    // The station_limitations row's code; none for a blank code.
    std::optional<long long> Code;
    // False for a code that has no central form (left out, with a warning).
    bool Known = true;
};

class TExtractCentral {
  public:
    // The tables the folder must hold.
    static const std::vector<std::string>& TableFiles();

    explicit TExtractCentral(std::string folder) : folder_(std::move(folder)) {}

    // The extract reader shows records marked deleted like any other, so they are copied; this
    // leaves them out instead.
    void SetLeaveOutDeleted(bool leaveOut) { leaveOutDeleted_ = leaveOut; }

    // Creates the central schema on the open connection and fills it in one transaction (rolled
    // back on failure). The connection's database must not hold the tables yet. Throws
    // kv::Exception naming the folder, the table and the reason.
    TExtractCentralReport Write(TSqlConnection& connection, const TCentralDialect& dialect) const;

    // Writes a new SQLite file: first under a temporary name beside it, renamed to `file` when
    // complete, so a failed run leaves nothing behind. An existing `file` is refused unless
    // `overwrite`. Throws kv::Exception.
    TExtractCentralReport WriteSqliteFile(const std::string& file, bool overwrite) const;

    // USA: to-USA indicator and code 1; MEX: over-parameters indicator and code 2; a decimal
    // number n: code n; blank: no limitation; anything else: not known.
    static TCentralLimitation LimitationOf(const std::string& code);

    // What the tool fills and how, column by column where the two differ (for --help and the
    // README).
    static const char* MappingText();

    // The temporary file of a WriteSqliteFile in progress, for a signal handler to remove
    // (empty when none); async-signal-safe to read.
    static const char* PendingTemporaryFile();

  private:
    // Throws when the folder or one of its tables is missing.
    void CheckFolder() const;
    TExtractCentralReport Fill(TSqlConnection& connection, const TCentralDialect& dialect) const;

    std::string folder_;
    bool leaveOutDeleted_ = false;
};

}  // namespace kv
