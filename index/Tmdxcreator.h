#pragma once
// Builds the .MDX production indexes of the extract's tables from a listing file: one line per
// tag, "TABLE TAGNAME EXPRESSION", the entries of a table on consecutive lines; lines starting
// with '/' are comments. Validation checks that every table is there, writable and not in use;
// the run builds one entry at a time, each entry recreating its table's .MDX with every tag of
// its group so far, and can keep a log. The abort request is polled between entries and, through
// the engine's build callback, while an entry builds.

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "common/Language.h"
#include "common/Tcanceltoken.h"
#include "common/Textsink.h"
#include "xbase/Txbbuildmonitor.h"

namespace kv {

class TMdxCreator {
  public:
    TMdxCreator();
    TMdxCreator(const TMdxCreator&) = delete;
    TMdxCreator& operator=(const TMdxCreator&) = delete;

    void init();
    void SetMdxListingFile(const std::string& file);
    void SetDatabasePath(const std::string& folder);  // stored with a trailing '/'
    void SetLogFile(const std::string& file);
    void SetLogInfo(bool logInfo);  // lenient: drop and log what cannot be built
    // Cancels the token in use (true) or clears it (false).
    void SetAbort(bool abort);
    // The cancel request to honour, its owner's to clear (a run's, reset as the run starts);
    // null gives back the creator's own, which each build clears as it starts.
    void SetCancelToken(TCancelToken* token) { Token = token != nullptr ? token : &OwnToken; }
    void SetStopOnError(bool stop);
    void SetLanguage(const TLanguage& language);
    // Called while each entry builds (on the thread of CreateMdx, at the engine's rate): false,
    // like SetAbort(true) from it, stops the build in progress and the run as an abort.
    void SetProgress(TXbBuildCallback progress) { Progress = std::move(progress); }
    bool GetAbort() const { return Token->IsCancelled(); }
    const std::string& GetDatabasePath() const { return DatabasePath; }
    const std::vector<std::string>& GetLogLines() const { return LogLines; }
    // What the last validation found surprising in a listing it accepted, one remark per line
    // of the listing: a later group of lines for a table (it replaces the tags of the earlier
    // one), a tag name cut to 10 characters, a tag name other dBASE programs do not accept.
    // A successful validation also ends its message with them.
    const std::vector<std::string>& GetRemarks() const { return Remarks; }

    // Reads the listing and checks its tables; false with the reasons in `message`.
    bool ValidateMdxListingFile(std::string& message);
    // Builds every validated entry, showing progress in `label` (may be null). Throws
    // kv::Exception when an entry fails and stop on error is set.
    void CreateMdx(TTextSink* label);
    // One production index with one tag for one table of the database path, outside a listing.
    void CreateMdx(const std::string& tableFile, const std::string& tagName,
                   const std::string& expression);

    // The steps of the validation; each appends its lines to `message`.
    bool readMdxListingFile(std::string& message);
    bool verifyMissingFiles(std::string& message);
    bool verifyReadOnlyFiles(std::string& message);
    bool verifyOpenFiles(std::string& message);
    void clearAllStringLists();

    // The entries to build: full table path, tag name, key expression.
    struct TEntry {
        std::string Table, Tag, Expression;
    };
    const std::vector<TEntry>& Entries() const { return EntryList; }

  private:
    std::string Tr(const std::string& english, const std::string& french) const {
        return kv::Tr(Language, english, french);
    }
    void Log(const std::string& line) { LogLines.push_back(line); }
    void SaveLog() const;
    // The remarks on line `number` of the listing, an entry of `table` with `tag`; `groups`
    // holds where each table's last group of lines began, `previous` the table of the entry
    // before.
    void RemarkOn(std::size_t number, const std::string& table, const std::string& tag,
                  std::map<std::string, std::size_t>& groups, std::string& previous);
    // Removes the entries whose table fails `test`, naming each table once in `message`.
    int RemoveEntries(const std::function<bool(const std::string&)>& test,
                      std::vector<std::string>& reported, bool sorted, const std::string& suffix,
                      std::string& message);

    std::string ListingFile;
    std::string DatabasePath;
    std::string LogFile;
    bool LogInfo = false;
    TCancelToken OwnToken;
    TCancelToken* Token = &OwnToken;
    TXbBuildCallback Progress;
    bool StopOnError = true;
    TLanguage Language = lgEnglish;
    int EntryCount = 0;
    int MissingCount = 0;
    std::vector<TEntry> EntryList;
    std::vector<std::string> ListingLines;
    std::vector<std::string> MissingTables;  // sorted, no duplicates
    std::vector<std::string> ReadOnlyTables;
    std::vector<std::string> BusyTables;
    std::vector<std::string> LogLines;
    std::vector<std::string> FailedTables;  // sorted, no duplicates
    std::vector<std::string> Remarks;
};

}  // namespace kv
