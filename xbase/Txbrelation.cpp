/*
 * Walks a table through a list of record numbers built by Top: the records that pass an optional
 * query, optionally reordered by a sort expression, and optionally paired with matching records of
 * a slave table found through one of its index tags. QuerySet, SortSet and CreateSlave set that
 * state and report failures through error_ instead of throwing; only Top rebuilds the selection
 * from them. selection_ and slaveSelection_ run in parallel, position_ indexes both, and Position
 * and Skip move the table and the slave to the records at position_.
 */
#include "xbase/Txbrelation.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <optional>

#include "common/Cp1252.h"
#include "xbase/Txbexpression.h"
#include "xbase/Txbtable.h"
#include "xbase/Txbtreewalker.h"
#include "xbase/Xberror.h"
#include "xbase/Xbkeys.h"
#include "xbase/Xbtagrange.h"

namespace kv {

TXbRelation::TXbRelation(TXbTable& table) : table_(table) {}
TXbRelation::~TXbRelation() = default;

bool TXbRelation::QuerySet(const std::string& expression) {
    try {
        if (expression.find_first_not_of(' ') == std::string::npos) {
            query_.reset();
            return true;
        }
        // The query goes through the table's shape cache, so a search retyped with different
        // literals reuses the compiled tree. The text is converted from UTF-8 to code page 1252
        // first.
        auto query = table_.File().Queries().Compile(Utf8ToCp1252(expression), &table_.File());
        // A query that is not logical is rejected before query_ is replaced, so the previous query
        // stays in force.
        if (query->Type() != 'L') {
            error_ = "The query \"" + expression + "\" is not a logical expression";
            return false;
        }
        query_ = std::move(query);
        return true;
    } catch (const EXbaseError& e) {
        error_ = e.Message;
        return false;
    }
}

bool TXbRelation::SortSet(const std::string& expression) {
    try {
        if (expression.find_first_not_of(' ') == std::string::npos) {
            sort_.reset();
            return true;
        }
        sort_ = std::make_unique<TXbExpression>(Utf8ToCp1252(expression), &table_.File());
        return true;
    } catch (const EXbaseError& e) {
        error_ = e.Message;
        return false;
    }
}

bool TXbRelation::CreateSlave(TXbTable& slave, const std::string& masterExpression,
                              const std::string& slaveTag, TXbRelationType type) {
    const TMdxFile::TTag* tag = slave.Tag(slaveTag);
    if (tag == nullptr) {
        error_ = XbErrorText(xbTagName) + "\n" + slaveTag + " in " + slave.Path();
        return false;
    }
    try {
        auto key = std::make_unique<TXbExpression>(Utf8ToCp1252(masterExpression), &table_.File());
        // Character and date tags need those types, and any other tag type is numeric. A numeric
        // master is also accepted for a date tag, since a date's value is its Julian day number.
        const char wanted = tag->KeyType == 'C' ? 'C' : (tag->KeyType == 'D' ? 'D' : 'N');
        if (key->Type() != wanted && !(wanted == 'D' && key->Type() == 'N')) {
            error_ = "The master expression \"" + masterExpression +
                     "\" does not give the type of tag " + slaveTag;
            return false;
        }
        // State is assigned only after every check passes, so a failed call leaves any earlier
        // slave in place.
        slaveWalker_ = slave.Index()->Walker(*tag);
        slaveWalker_->SetRecordCount(slave.RecordCount());
        slaveKey_ = std::move(key);
        slave_ = &slave;
        slaveKeyType_ = tag->KeyType;
        slaveKeyLength_ = tag->KeyLength;
        slaveType_ = type;
        return true;
    } catch (const EXbaseError& e) {
        error_ = e.Message;
        return false;
    }
}

uint32_t TXbRelation::SlaveRecNo() const {
    return slave_ != nullptr && !Eof() ? slaveSelection_[position_] : 0;
}

namespace {

// The master's value in the slave tag's stored key form (slaves are .MDX tags).
std::string StoredKey(const TXbValue& value, char keyType, int keyLength) {
    const TXbKeyForm form{keyType, keyLength, true};
    return keyType == 'C' ? EncodeKey(form, value.Str) : EncodeKey(form, value.Num);
}

}  // namespace

bool TXbRelation::Top() {
    TDbfFile& file = table_.File();
    selection_.clear();
    position_ = 0;
    const uint32_t count = file.RecordCount();
    std::vector<std::string> textKeys;
    std::vector<double> numberKeys;
    // textKeys or numberKeys grow alongside selection_, so index i of each refers to the same
    // record. A logical sort key counts as 1 or 0.
    auto consider = [&](uint32_t recno) {
        const uint8_t* record = file.Record(recno);
        if (query_ && !query_->Evaluate(record, recno).Log) {
            return;
        }
        selection_.push_back(recno);
        if (sort_) {
            const TXbValue& key = sort_->Evaluate(record, recno);
            if (key.Type == 'C') {
                textKeys.push_back(key.Str);
            } else {
                numberKeys.push_back(key.Type == 'L' ? (key.Log ? 1 : 0) : key.Num);
            }
        }
    };
    // A tag's range holds every record that can satisfy the query; in record order, they give
    // exactly the full scan's selection.
    std::optional<std::vector<uint32_t>> candidates;
    if (query_ && UseTags) {
        candidates = XbTagRangeRecords(table_, *query_);
    }
    if (candidates) {
        for (const uint32_t recno : *candidates) {
            consider(recno);
        }
    } else {
        for (uint32_t recno = 1; recno <= count; ++recno) {
            consider(recno);
        }
    }
    if (sort_) {
        // stable_sort over indices keeps records with equal keys in the record order in which they
        // were selected.
        std::vector<size_t> order(selection_.size());
        std::iota(order.begin(), order.end(), size_t{0});
        if (sort_->Type() == 'C') {
            // Keys compare over the expression's full width, as an index would hold them.
            const size_t width = static_cast<size_t>(sort_->Length());
            // With width 10, for example, the key "AB" becomes "AB" followed by eight spaces, so
            // it sorts equal to "AB " padded the same way.
            for (std::string& k : textKeys) {
                k.resize(width, ' ');
            }
            std::stable_sort(order.begin(), order.end(),
                             [&](size_t a, size_t b) { return textKeys[a] < textKeys[b]; });
        } else {
            std::stable_sort(order.begin(), order.end(),
                             [&](size_t a, size_t b) { return numberKeys[a] < numberKeys[b]; });
        }
        std::vector<uint32_t> sorted(selection_.size());
        for (size_t i = 0; i < order.size(); ++i) {
            sorted[i] = selection_[order[i]];
        }
        selection_ = std::move(sorted);
    }
    if (slave_ != nullptr) {
        // Expand each master record into its pairs with the slave's matching records.
        std::vector<uint32_t> masters;
        slaveSelection_.clear();
        for (uint32_t recno : selection_) {
            const std::string key = StoredKey(slaveKey_->Evaluate(file.Record(recno), recno),
                                              slaveKeyType_, slaveKeyLength_);
            // Approximate takes the first entry Seek lands on without testing it; the other types
            // stop at the first unequal key. Only Scan goes on past one match, so if master record
            // 5 matches slave records 2 and 7, selection_ gets 5, 5 and slaveSelection_ gets 2, 7.
            // A master with no match drops out.
            for (bool ok = slaveWalker_->Seek(key); ok; ok = slaveWalker_->Next()) {
                if (slaveType_ != TXbRelationType::Approximate &&
                    slaveWalker_->Compare(slaveWalker_->Key(), key) != 0) {
                    break;
                }
                masters.push_back(recno);
                slaveSelection_.push_back(slaveWalker_->RecNo());
                if (slaveType_ != TXbRelationType::Scan) {
                    break;
                }
            }
        }
        selection_ = std::move(masters);
    }
    if (selection_.empty()) {
        table_.Go(0);
        return false;
    }
    return Position();
}

bool TXbRelation::Position() {
    // The slave moves first. An index entry that names a record the slave table does not hold is
    // raised as an index error.
    if (slave_ != nullptr && !slave_->Go(slaveSelection_[position_])) {
        throw EXbaseError(xbIndex, "the index of " + slave_->Path() + " names record " +
                                       std::to_string(slaveSelection_[position_]) +
                                       " which the table does not hold");
    }
    return table_.Go(selection_[position_]);
}

bool TXbRelation::Skip(long count) {
    // Only forward moves are made: a count of zero or less leaves the position as it is and
    // reports whether a record is current.
    if (count <= 0 || Eof()) {
        return !Eof();
    }
    position_ += static_cast<size_t>(count);
    // Running past the end pins position_ at the selection's size and moves the table to record 0.
    if (Eof()) {
        position_ = selection_.size();
        table_.Go(0);
        return false;
    }
    return Position();
}

}  // namespace kv
