#pragma once
// An engine context: the settings every open goes by, the tables opened through it, and the
// result of the last operation. Operations return null or a non-zero code on failure and leave
// the code and its text in the context; they do not throw. Walking an open table may throw
// EXbaseError when its index turns out to be corrupt.
//
// Paths, names and expressions are UTF-8.

#include <memory>
#include <string>
#include <vector>

#include "xbase/Txbbuildmonitor.h"
#include "xbase/Txbtable.h"
#include "xbase/Txbtaginfo.h"

namespace kv {

class TXbContext {
  public:
    // The caption of the box shown for an error while error display is on.
    static constexpr const char* kErrorCaption = "CODEBASE ERROR";

    TXbContext() = default;
    ~TXbContext();
    TXbContext(const TXbContext&) = delete;
    TXbContext& operator=(const TXbContext&) = delete;

    // Settings, engine defaults first.
    bool AutoOpen = true;      // open the production index with its table
    bool Exclusive = false;    // deny other processes reading and writing the table
    bool Safety = true;        // never overwrite an existing index file
    bool ErrorDisplay = true;  // show each error in a message box
    bool ReadOnly = false;     // open tables read-only

    // The settings of an index build: no old index opened, nobody else reading the table while
    // its index is built, the new index replacing the old, errors reported to the caller rather
    // than in boxes.
    void UseForBuilding() {
        AutoOpen = false;
        Exclusive = true;
        Safety = false;
        ErrorDisplay = false;
    }

    // The last result: 0, or a negative TXbErrorCode.
    int ErrorCode() const { return errorCode_; }
    // The engine's text for the last code followed by its detail (file, position ...).
    const std::string& ErrorMessage() const { return errorMessage_; }
    void ClearError();

    // Opens a table by path; null (and an error code) on failure.
    TXbTable* Open(const std::string& path);
    // Creates the production index of the table holding all the tags of `tags`, built from the
    // table's records, and sets the table's production-index flag. Returns the error code;
    // xbCancelled when `progress` stopped the build (see TXbBuildMonitor).
    int CreateIndex(TXbTable* table, const TXbTagInfo& tags, const TXbBuildCallback& progress = {});
    // Creates a dBASE III index for one key expression. Returns the error code.
    int CreateNdx(TXbTable* table, const std::string& path, const std::string& expression,
                  bool unique = false, const TXbBuildCallback& progress = {});
    // Read buffering: the tables are read through the page cache, so nothing to do.
    void OptStart() {}

    void Close(TXbTable* table);
    void CloseAll();

  private:
    int Fail(int code, const std::string& detail);

    std::vector<std::unique_ptr<TXbTable>> tables_;
    int errorCode_ = 0;
    std::string errorMessage_;
};

}  // namespace kv
