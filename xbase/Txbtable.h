#pragma once
// One table opened through an engine context: the .DBF, its production index when one was
// opened, the selected tag and the current record. Walking follows the selected tag, or the
// record order when none is selected. Text passed in and out is UTF-8.

#include <bitset>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "xbase/Tdbffile.h"
#include "xbase/Tmdxfile.h"

namespace kv {

class TXbExpression;

// The key expressions of an index's tags compiled against its table, one per tag in the
// index's order (null for a tag whose expression does not compile): kept with a table and index
// that a reader keeps between reads, so a query's plan does not compile them again.
struct TXbTagKeys {
    std::vector<std::shared_ptr<TXbExpression>> Keys;
    // Per tag, which bytes its keys hold at each position, gathered by one walk of the tag once
    // it has served enough case-blind searches to pay for it (a reader asked many questions of
    // one version of its files): a search then seeks only the spellings whose bytes occur
    // there. Empty until then, and for a tag whose walk failed.
    struct TBytesSeen {
        uint64_t Searches = 0;
        bool Walked = false;
        std::vector<std::bitset<256>> AtPosition;
    };
    std::vector<TBytesSeen> Seen;
};

class TXbTable {
  public:
    // The table and index may be shared with other TXbTable objects (a reader's kept files):
    // walking state is this object's own, the files are only read.
    TXbTable(std::shared_ptr<TDbfFile> file, std::shared_ptr<TMdxFile> index,
             std::shared_ptr<TXbTagKeys> tagKeys = nullptr);
    ~TXbTable();

    TDbfFile& File() { return *file_; }
    const std::string& Path() const { return file_->Path(); }
    // The production index, or null when none is open.
    const TMdxFile* Index() const { return index_.get(); }
    void SetIndex(std::shared_ptr<TMdxFile> index);
    // The compiled tag keys kept with the index, or null (then a plan compiles its own).
    TXbTagKeys* TagKeys() const { return tagKeys_.get(); }

    // The tag of that name in the production index, or null.
    const TMdxFile::TTag* Tag(const std::string& name) const;
    // Selects the order of Top and Skip: a tag of this table's index, or null for record order.
    void SelectTag(const TMdxFile::TTag* tag);
    const TMdxFile::TTag* SelectedTag() const { return selected_; }

    // Each returns false at the end of the table (then Eof() is true). A corrupt index throws
    // EXbaseError(xbIndex).
    bool Top();
    bool Skip(long count = 1);
    bool Eof() const { return eof_; }
    // Makes record `recno` current; false (and Eof) when there is no such record.
    bool Go(uint32_t recno);
    // Positions on the first key of the selected tag not less than `key` (UTF-8 text for a
    // character tag, the number's text for a numeric tag, CCYYMMDD for a date tag).
    bool Seek(const std::string& key);

    uint32_t RecNo() const { return recno_; }
    uint32_t RecordCount() const { return file_->RecordCount(); }
    // The current record's raw bytes; valid until the table moves.
    const uint8_t* Record();
    bool Deleted() { return !eof_ && Record()[0] == '*'; }

  private:
    std::shared_ptr<TDbfFile> file_;
    std::shared_ptr<TMdxFile> index_;
    std::shared_ptr<TXbTagKeys> tagKeys_;
    const TMdxFile::TTag* selected_ = nullptr;
    std::unique_ptr<TXbTreeWalker> walker_;
    uint32_t recno_ = 0;
    bool eof_ = true;
};

}  // namespace kv
