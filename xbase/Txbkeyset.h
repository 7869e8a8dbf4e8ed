#pragma once
// The sorted keys of one index over a table: evaluates the key (and the filter) for every
// record in one pass through a bounded window of the table, encodes it in the index format's
// own key form and sorts it in bounded memory (spilling sorted runs beside the index), equal
// keys by record number. Deleted records are indexed like the others, as dBASE does.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "xbase/Xbkeys.h"
#include "xbase/Xbkeysorter.h"

namespace kv {

class TDbfFile;
class TXbBuildMonitor;
class TXbExpression;
class TXbTreeBuilder;
struct TDbfField;

enum class TXbKeyFormat { Mdx, Ndx };

// Memory for sorting the keys of one index build (all the tags of an .MDX together); the rest
// of a build (the table's window, the blocks being written) takes a few megabytes more.
constexpr size_t kXbSortMemory = 48 << 20;

class TXbKeySet {
  public:
    // Compiles the key and the filter. `memoryBytes` bounds the sort; runs that do not fit
    // spill to `spillFolder`. Throws EXbaseError(xbExpression) for a key or filter that does
    // not compile, a filter that is not logical, or a logical key.
    TXbKeySet(TDbfFile& table, const std::string& keyExpression, const std::string& filter,
              bool unique, bool descending, TXbKeyFormat format, size_t memoryBytes,
              const std::string& spillFolder);
    ~TXbKeySet();

    // What one key costs while it is sorted, to share a build's memory among its tags.
    size_t ItemCost() const { return sorter_->ItemCost(); }
    // A new bound for the sort; before Read.
    void SetSortMemory(size_t memoryBytes) { sorter_->SetMemory(memoryBytes); }

    // Reads the table once for all `sets` (keys of the same table) and sorts each, counting
    // the records and the sort's work in `monitor` (may be null). Throws
    // EXbaseError(xbExpression) for a key that cannot be evaluated; xbRead, xbCreate, xbWrite
    // for the files; xbCancelled when the build is stopped.
    static void Read(TDbfFile& table, const std::vector<TXbKeySet*>& sets,
                     TXbBuildMonitor* monitor = nullptr);

    char KeyType() const { return keyType_; }  // C N D
    int KeyLength() const { return keyLength_; }
    size_t Count() const { return sorter_->Count(); }
    // Index of the single field the key consists of, or -1.
    int SingleField() const { return singleField_; }
    // The keys in the index's order: the record number and the stored key (KeyLength bytes,
    // valid until the next call). False after the last.
    bool Next(uint32_t& recno, const uint8_t*& key);
    // Hands every key in order to `tree` and finishes it, counting the keys in `monitor` (may
    // be null).
    void WriteTo(TXbTreeBuilder& tree, TXbBuildMonitor* monitor = nullptr);

  private:
    void Add(const uint8_t* record, uint32_t recno);
    // The number of a numeric or date item.
    double Number(const uint8_t* item) const;
    void Finish();

    // A character key made of field bytes alone: where each piece lies in the record, and the
    // byte table it goes through (UPPER, LOWER) or null.
    struct TPiece {
        size_t Offset;
        size_t Length;
        const uint8_t* Map;
    };

    std::unique_ptr<TXbExpression> keyExpression_;
    std::unique_ptr<TXbExpression> condition_;
    std::vector<TPiece> pieces_;              // empty: the key is evaluated
    const TDbfField* numberField_ = nullptr;  // a key that is one numeric field
    bool unique_ = false;
    char keyType_ = 'C';
    int keyLength_ = 0;
    int singleField_ = -1;
    bool descending_ = false;
    TXbKeyForm form_;
    std::unique_ptr<TXbKeySorter> sorter_;
    std::vector<uint8_t> key_;  // the stored form of the current key
    double lastNumber_ = 0;     // the number key_ holds, once encoded_
    bool encoded_ = false;
    // Records whose key is -0, in order: it sorts as 0, but is stored with its sign.
    std::vector<uint32_t> negativeZeros_;
};

}  // namespace kv
