#include "xbase/Txbkeyset.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "common/Cp1252.h"
#include "xbase/Tdbffile.h"
#include "xbase/Txbbuildmonitor.h"
#include "xbase/Txbexpression.h"
#include "xbase/Xberror.h"
#include "xbase/Xbexprfunctions.h"
#include "xbase/Xbexprtree.h"
#include "xbase/Xbfileio.h"
#include "xbase/Xbkeys.h"
#include "xbase/Xbtreebuilder.h"

namespace kv {

namespace {

// The table is read 128 KB at a time: small enough to come from the heap, whose pages are
// already there, rather than from fresh pages that each cost a fault.
constexpr size_t kWindowBytes = 128 << 10;
constexpr uint32_t kTickRecords = 4096;  // records, or keys, between two counts of the work

// Sort items: the key in an order-preserving form, then the record number big-endian, so that
// byte order is the index's order with equal keys by record. Character keys are their bytes
// (complemented for a descending tag); numbers and dates an order-preserving 8-byte form of
// the double, from which the double comes back whole (but for the sign of -0).
uint64_t OrderedBits(double value, bool descending) {
    if (value == 0) {
        value = 0.0;  // -0 and 0 are one key
    }
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    bits = (bits >> 63) != 0 ? ~bits : bits | (uint64_t{1} << 63);
    return descending ? ~bits : bits;
}

double FromOrderedBits(uint64_t bits, bool descending) {
    bits = descending ? ~bits : bits;
    bits = (bits >> 63) != 0 ? bits & ~(uint64_t{1} << 63) : ~bits;
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Code page 1252's case tables, as UPPER and LOWER apply them.
struct CaseTables {
    uint8_t Upper[256];
    uint8_t Lower[256];
    CaseTables() {
        for (int c = 0; c < 256; ++c) {
            Upper[c] = Cp1252UpperByte(static_cast<unsigned char>(c));
            Lower[c] = Cp1252LowerByte(static_cast<unsigned char>(c));
        }
    }
};

const CaseTables& Cases() {
    static const CaseTables tables;
    return tables;
}

// Whether `node` gives field bytes alone, joined by "+", perhaps through one UPPER or LOWER;
// appends where they lie to `pieces`. Such a key is copied from the record, not evaluated.
template <typename Piece>
bool PlanPieces(const TXbNode& node, const uint8_t* map, std::vector<Piece>& pieces) {
    if (node.type != 'C') {
        return false;
    }
    switch (node.op) {
        case TXbOp::Field:
            pieces.push_back(Piece{static_cast<size_t>(1 + node.fieldDesc->Offset),
                                   static_cast<size_t>(node.fieldDesc->Length), map});
            return true;
        case TXbOp::Add:
            return PlanPieces(*node.kids[0], map, pieces) && PlanPieces(*node.kids[1], map, pieces);
        case TXbOp::Func: {
            const std::string name = node.fn->Name;
            if (map != nullptr || node.kids.size() != 1 || (name != "UPPER" && name != "LOWER")) {
                return false;
            }
            return PlanPieces(*node.kids[0], name == "UPPER" ? Cases().Upper : Cases().Lower,
                              pieces);
        }
        default:
            return false;
    }
}

}  // namespace

TXbKeySet::TXbKeySet(TDbfFile& table, const std::string& keyExpression, const std::string& filter,
                     bool unique, bool descending, TXbKeyFormat format, size_t memoryBytes,
                     const std::string& spillFolder)
    : unique_(unique), descending_(descending) {
    keyExpression_ = std::make_unique<TXbExpression>(keyExpression, &table);
    if (filter.find_first_not_of(' ') != std::string::npos) {
        condition_ = std::make_unique<TXbExpression>(filter, &table);
        if (condition_->Type() != 'L') {
            throw EXbaseError(xbExpression, "The filter \"" + filter + "\" is not logical");
        }
    }
    const TXbExpression& key = *keyExpression_;
    keyType_ = key.Type();
    if (keyType_ == 'L') {
        throw EXbaseError(xbExpression, "A key cannot be logical: \"" + keyExpression + "\"");
    }
    const bool character = keyType_ == 'C';
    if (character) {
        keyLength_ = key.Length();
        if (keyLength_ < 1 || keyLength_ > 100) {
            throw EXbaseError(xbExpression, "A character key must be 1 to 100 characters long: \"" +
                                                keyExpression + "\"");
        }
    } else {
        keyLength_ = format == TXbKeyFormat::Mdx && keyType_ == 'N' ? kBcdKeyLength : 8;
    }
    singleField_ = condition_ ? -1 : key.SingleField();
    form_ = TXbKeyForm{keyType_, keyLength_, format == TXbKeyFormat::Mdx};
    const size_t length = static_cast<size_t>(keyLength_);
    const size_t itemBytes = character ? length + 4 : 8 + 4;
    // Records come in order, so equal keys need no comparison of their record numbers.
    sorter_ =
        std::make_unique<TXbKeySorter>(itemBytes, character ? length : 8, memoryBytes, spillFolder);
    key_.resize(length);
    if (character) {
        size_t planned = 0;
        if (PlanPieces(key.Root(), nullptr, pieces_)) {
            for (const TPiece& piece : pieces_) {
                planned += piece.Length;
            }
        }
        if (planned != length) {
            pieces_.clear();
        }
    } else if (keyType_ == 'N' && key.Root().op == TXbOp::Field) {
        numberField_ = key.Root().fieldDesc;
    }
}

void TXbKeySet::Read(TDbfFile& table, const std::vector<TXbKeySet*>& sets,
                     TXbBuildMonitor* monitor) {
    const uint32_t count = table.RecordCount();
    const size_t recordLength = static_cast<size_t>(table.RecordLength());
    const uint32_t perWindow = static_cast<uint32_t>(
        std::max<size_t>(1, kWindowBytes / std::max<size_t>(1, recordLength)));
    std::vector<TXbKeySorter*> sorters;
    bool fit = true;
    for (TXbKeySet* set : sets) {
        set->sorter_->SetMonitor(monitor);
        sorters.push_back(set->sorter_.get());
        fit = fit && set->sorter_->Fits(count);
    }
    if (fit && count > 0) {
        TXbKeySorter::ShareMemory(sorters, count);
    } else {
        for (TXbKeySorter* sorter : sorters) {
            sorter->Reserve(count);
        }
    }
    const std::unique_ptr<uint8_t[]> window(
        new uint8_t[std::max<size_t>(1, std::min(perWindow, count)) * recordLength]);
    for (uint32_t first = 1; first <= count; first += perWindow) {
        const uint32_t n = std::min(perWindow, count - first + 1);
        table.ReadRecords(first, n, window.get());
        // A window of short records holds many: they are counted a few thousand at a time.
        for (uint32_t from = 0; from < n; from += kTickRecords) {
            const uint32_t to = std::min(n, from + kTickRecords);
            for (TXbKeySet* set : sets) {
                for (uint32_t i = from; i < to; ++i) {
                    set->Add(window.get() + static_cast<size_t>(i) * recordLength, first + i);
                }
            }
            if (monitor != nullptr) {
                monitor->Records(to - from);
            }
        }
    }
    for (TXbKeySet* set : sets) {
        set->Finish();
    }
}

void TXbKeySet::Add(const uint8_t* record, uint32_t recno) {
    if (condition_ && !condition_->EvaluateLogical(record, recno)) {
        return;
    }
    const size_t length = static_cast<size_t>(keyLength_);
    uint8_t* item = sorter_->Append();
    if (!pieces_.empty()) {
        uint8_t* out = item;
        for (const TPiece& piece : pieces_) {
            const uint8_t* in = record + piece.Offset;
            if (piece.Map == nullptr) {
                std::memcpy(out, in, piece.Length);
            } else {
                for (size_t b = 0; b < piece.Length; ++b) {
                    out[b] = piece.Map[in[b]];
                }
            }
            out += piece.Length;
        }
    } else if (keyType_ == 'C') {
        const TXbValue& value = keyExpression_->Evaluate(record, recno);
        const size_t used = std::min(value.Str.size(), length);
        std::memcpy(item, value.Str.data(), used);
        std::memset(item + used, ' ', length - used);
    } else {
        double number = numberField_ != nullptr
                            ? XbParseNumber(std::string_view(
                                  reinterpret_cast<const char*>(record) + 1 + numberField_->Offset,
                                  static_cast<size_t>(numberField_->Length)))
                            : keyExpression_->Evaluate(record, recno).Num;
        if (form_.Mdx && keyType_ == 'D') {
            number = MdxDateKey(number);
        }
        XbPutBig64(item, OrderedBits(number, descending_));
        XbPutBig32(item + 8, recno);
        if (number == 0 && std::signbit(number)) {
            negativeZeros_.push_back(recno);
        }
        return;
    }
    if (descending_) {
        for (size_t b = 0; b < length; ++b) {
            item[b] = static_cast<uint8_t>(~item[b]);
        }
    }
    XbPutBig32(item + length, recno);
}

void TXbKeySet::Finish() {
    const size_t length = static_cast<size_t>(keyLength_);
    const bool character = keyType_ == 'C';
    // With a unique key, the first record of each stored key stays, as dBASE keeps it (numbers
    // equal to 15 digits share one stored key).
    TXbKeySorter::TSameKey same;
    if (unique_ && character) {
        same = [length](const uint8_t* a, const uint8_t* b) {
            return std::memcmp(a, b, length) == 0;
        };
    } else if (unique_ && keyLength_ == kBcdKeyLength) {
        same = [this](const uint8_t* a, const uint8_t* b) {
            uint8_t kx[kBcdKeyLength], ky[kBcdKeyLength];
            EncodeKey(form_, Number(a), kx);
            EncodeKey(form_, Number(b), ky);
            return std::memcmp(kx, ky, kBcdKeyLength) == 0;
        };
    } else if (unique_) {
        // The stored double: -0 apart from 0.
        same = [this](const uint8_t* a, const uint8_t* b) {
            const double x = Number(a);
            const double y = Number(b);
            return std::memcmp(&x, &y, sizeof x) == 0;
        };
    }
    sorter_->Finish(std::move(same));
}

TXbKeySet::~TXbKeySet() = default;

double TXbKeySet::Number(const uint8_t* item) const {
    const double number = FromOrderedBits(XbGetBig64(item), descending_);
    if (number == 0 && !negativeZeros_.empty() &&
        std::binary_search(negativeZeros_.begin(), negativeZeros_.end(), XbGetBig32(item + 8))) {
        return -0.0;
    }
    return number;
}

bool TXbKeySet::Next(uint32_t& recno, const uint8_t*& key) {
    const uint8_t* item = sorter_->Next();
    if (item == nullptr) {
        return false;
    }
    const size_t length = static_cast<size_t>(keyLength_);
    if (keyType_ == 'C') {
        if (descending_) {
            for (size_t b = 0; b < length; ++b) {
                key_[b] = static_cast<uint8_t>(~item[b]);
            }
        } else {
            std::memcpy(key_.data(), item, length);
        }
        recno = XbGetBig32(item + length);
    } else {
        const double number = Number(item);
        // Equal numbers come together: encode each run of them once.
        if (!encoded_ || std::memcmp(&number, &lastNumber_, sizeof number) != 0) {
            EncodeKey(form_, number, key_.data());
            lastNumber_ = number;
            encoded_ = true;
        }
        recno = XbGetBig32(item + 8);
    }
    key = key_.data();
    return true;
}

void TXbKeySet::WriteTo(TXbTreeBuilder& tree, TXbBuildMonitor* monitor) {
    uint32_t recno = 0;
    const uint8_t* key = nullptr;
    uint32_t pending = 0;
    while (Next(recno, key)) {
        tree.Add(recno, key);
        if (monitor != nullptr && ++pending == kTickRecords) {
            monitor->Keys(pending);
            pending = 0;
        }
    }
    tree.Finish();
    if (monitor != nullptr && pending > 0) {
        monitor->Keys(pending);
    }
}

}  // namespace kv
