#pragma once
// The sorted keys of one index over a table: evaluates the key (and the filter) for every
// record, encodes it in the index format's own key form and sorts it, equal keys by record
// number. Deleted records are indexed like the others, as dBASE does.

#include <cstdint>
#include <string>
#include <vector>

namespace kv {

class TDbfFile;

enum class TXbKeyFormat { Mdx, Ndx };

class TXbKeySet {
  public:
    // Throws EXbaseError(xbExpression) for a key or filter that does not compile, a filter that
    // is not logical, or a logical key.
    TXbKeySet(TDbfFile& table, const std::string& keyExpression, const std::string& filter,
              bool unique, bool descending, TXbKeyFormat format);

    char KeyType() const { return keyType_; }  // C N D
    int KeyLength() const { return keyLength_; }
    size_t Count() const { return recnos_.size(); }
    uint32_t RecNo(size_t i) const { return recnos_[i]; }
    const uint8_t* Key(size_t i) const { return keys_.data() + order_[i] * keyLength_; }
    // Index of the single field the key consists of, or -1.
    int SingleField() const { return singleField_; }

  private:
    char keyType_ = 'C';
    int keyLength_ = 0;
    int singleField_ = -1;
    std::vector<uint8_t> keys_;     // in record order of the accepted records
    std::vector<size_t> order_;     // sorted position -> slot in keys_
    std::vector<uint32_t> recnos_;  // sorted position -> record number
};

}  // namespace kv
