#pragma once
// A dBASE III / IV table file (.DBF): the header, the field descriptors and the records, read
// through a shared mapping of the file and appended to with plain writes. Text is code page 1252
// bytes, exactly as stored.
//
// Opening takes advisory locks on the file (a BSD lock and a record lock): shared for a shared
// open, exclusive for an exclusive one, so a second process opening exclusively, or a check for
// "busy" with either kind of lock, sees the table in use. A lock that cannot be taken fails the
// open with xbBusy.

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

class TXbMappedFile;

struct TDbfField {
    std::string Name;  // upper case, at most 10 characters
    char Type = 'C';   // C N F D L M
    int Length = 1;
    int Decimals = 0;
    int Offset = 0;  // within the record, after the deleted flag
    bool IndexFlag = false;
};

class TXbExpressionCache;

class TDbfFile {
  public:
    static constexpr uint8_t kVersionDbase3 = 0x03;
    // The language driver of code page 1252 that every reader here collates in byte order.
    static constexpr uint8_t kLanguageAnsi = 0x57;

    // Throws EXbaseError (xbOpen, xbBusy, xbRead, xbData).
    static std::unique_ptr<TDbfFile> Open(const std::string& path, bool readOnly, bool exclusive);
    // A read-only table over a mapping of the whole file that outlives it (see TXbMappedFile):
    // no descriptor and no lock of its own, so it may be kept between reads without the file
    // counting as open. Its records are the file's as mapped; the file must not be truncated in
    // place while the mapping lives. Throws EXbaseError (xbRead, xbData) as Open does.
    static std::unique_ptr<TDbfFile> OverMapping(const std::string& path,
                                                 std::shared_ptr<const TXbMappedFile> mapping);
    // Creates (or replaces) an empty table, opened exclusively for writing. Field offsets are
    // computed here. Throws EXbaseError (xbCreate, xbParameter).
    static std::unique_ptr<TDbfFile> Create(const std::string& path, std::vector<TDbfField> fields,
                                            uint8_t version = kVersionDbase3,
                                            uint8_t language = kLanguageAnsi);
    ~TDbfFile();
    TDbfFile(const TDbfFile&) = delete;
    TDbfFile& operator=(const TDbfFile&) = delete;

    const std::string& Path() const { return path_; }
    const std::vector<TDbfField>& Fields() const { return fields_; }
    // Index of the field (name compared without regard to case), or -1.
    int FieldIndex(std::string_view name) const;
    uint32_t RecordCount() const { return recordCount_; }
    int RecordLength() const { return recordLength_; }
    int HeaderLength() const { return headerLength_; }
    uint8_t Version() const { return version_; }
    uint8_t Language() const { return language_; }
    bool HasProductionIndex() const { return productionFlag_; }
    bool ReadOnly() const { return readOnly_; }

    // The indexes of `names` among the fields (-1 for a name the table lacks), looked up by name
    // the first time this table object is asked for that list and remembered after: a table
    // kept between reads resolves its callers' field lists once. Not thread-safe.
    const std::vector<int>& FieldIndexes(const std::vector<const char*>& names) const;
    // The queries compiled against this table, kept with it by shape (Txbexpression.h).
    TXbExpressionCache& Queries() const;

    // The raw record recno (1-based, deleted flag first); recno must be in 1..RecordCount().
    const uint8_t* Record(uint32_t recno);
    // Copies `count` records from `first` on into `out` (count × RecordLength bytes) with plain
    // reads, so a pass over a large table holds only its window in memory. Appended records
    // are written first. Throws EXbaseError(xbRead).
    void ReadRecords(uint32_t first, uint32_t count, uint8_t* out);
    bool Deleted(uint32_t recno) { return Record(recno)[0] == '*'; }
    std::string_view FieldBytes(const uint8_t* record, int field) const {
        const TDbfField& f = fields_[static_cast<size_t>(field)];
        return {reinterpret_cast<const char*>(record) + 1 + f.Offset,
                static_cast<size_t>(f.Length)};
    }

    // Appends a record of code page 1252 values, one per field, padded the dBASE way (text
    // left-aligned, numbers right-aligned). Throws xbReadOnly, xbParameter, xbWrite.
    void AppendRecord(const std::vector<std::string>& values, bool deleted = false);
    // Bit 0 of header byte 28, and the per-field index flags (byte 31 of each descriptor).
    void SetProductionIndex(bool on, const std::vector<bool>& fieldIndexFlags = {});
    // Writes pending records, the record count, the date of update and the end-of-file mark.
    void Flush();

  private:
    TDbfFile() = default;
    void ParseHeader();
    void ParseHeaderBytes(const uint8_t* header, size_t available, uint64_t fileSize);
    void Map();
    void WriteHeader();

    std::string path_;
    int fd_ = -1;
    bool readOnly_ = true;
    uint8_t version_ = kVersionDbase3;
    uint8_t language_ = 0;
    bool productionFlag_ = false;
    uint32_t recordCount_ = 0;
    int headerLength_ = 0;
    int recordLength_ = 0;
    std::vector<TDbfField> fields_;
    // Mapping of the file as far as it was when mapped.
    uint8_t* map_ = nullptr;
    size_t mapSize_ = 0;
    uint32_t mappedRecords_ = 0;
    // Records appended but not yet written.
    std::string pending_;
    uint32_t writtenRecords_ = 0;
    bool headerDirty_ = false;
    // Set for a table over a kept mapping: map_ points into it, and it is not ours to unmap.
    std::shared_ptr<const TXbMappedFile> kept_;
    struct TFieldList {
        std::vector<std::string> Names;
        std::vector<int> Indexes;
    };
    mutable std::vector<TFieldList> fieldLists_;
    mutable std::unique_ptr<TXbExpressionCache> queries_;
};

}  // namespace kv
