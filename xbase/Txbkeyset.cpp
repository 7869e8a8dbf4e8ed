#include "xbase/Txbkeyset.h"

#include <algorithm>
#include <cstring>
#include <numeric>

#include "xbase/Tdbffile.h"
#include "xbase/Txbexpression.h"
#include "xbase/Xberror.h"
#include "xbase/Xbkeys.h"

namespace kv {

TXbKeySet::TXbKeySet(TDbfFile& table, const std::string& keyExpression, const std::string& filter,
                     bool unique, bool descending, TXbKeyFormat format) {
    TXbExpression key(keyExpression, &table);
    std::unique_ptr<TXbExpression> condition;
    if (filter.find_first_not_of(' ') != std::string::npos) {
        condition = std::make_unique<TXbExpression>(filter, &table);
        if (condition->Type() != 'L') {
            throw EXbaseError(xbExpression, "The filter \"" + filter + "\" is not logical");
        }
    }
    keyType_ = key.Type();
    if (keyType_ == 'L') {
        throw EXbaseError(xbExpression, "A key cannot be logical: \"" + keyExpression + "\"");
    }
    if (keyType_ == 'C') {
        keyLength_ = key.Length();
        if (keyLength_ < 1 || keyLength_ > 100) {
            throw EXbaseError(xbExpression, "A character key must be 1 to 100 characters long: \"" +
                                                keyExpression + "\"");
        }
    } else {
        keyLength_ = (format == TXbKeyFormat::Mdx && keyType_ == 'N') ? kBcdKeyLength : 8;
    }
    singleField_ = condition ? -1 : key.SingleField();

    const uint32_t count = table.RecordCount();
    const size_t length = static_cast<size_t>(keyLength_);
    keys_.reserve(static_cast<size_t>(count) * length);
    std::vector<uint32_t> recnos;
    recnos.reserve(count);
    std::vector<double> numbers;
    for (uint32_t recno = 1; recno <= count; ++recno) {
        const uint8_t* record = table.Record(recno);
        if (condition && !condition->EvaluateLogical(record, recno)) {
            continue;
        }
        const TXbValue& value = key.Evaluate(record, recno);
        const size_t at = keys_.size();
        keys_.resize(at + length);
        uint8_t* out = keys_.data() + at;
        if (keyType_ == 'C') {
            const size_t n = std::min(value.Str.size(), length);
            std::memcpy(out, value.Str.data(), n);
            std::memset(out + n, ' ', length - n);
        } else {
            numbers.push_back(value.Num);
            if (keyLength_ == kBcdKeyLength) {
                EncodeBcd(value.Num, out);
            } else {
                std::memcpy(out, &value.Num, sizeof(double));
            }
        }
        recnos.push_back(recno);
    }

    order_.resize(recnos.size());
    std::iota(order_.begin(), order_.end(), size_t{0});
    const uint8_t* keys = keys_.data();
    if (keyType_ == 'C') {
        std::sort(order_.begin(), order_.end(), [&](size_t a, size_t b) {
            int r = std::memcmp(keys + a * length, keys + b * length, length);
            if (descending) {
                r = -r;
            }
            return r != 0 ? r < 0 : a < b;  // slots are in record order
        });
    } else {
        std::sort(order_.begin(), order_.end(), [&](size_t a, size_t b) {
            const double x = numbers[a];
            const double y = numbers[b];
            if (x != y) {
                return descending ? x > y : x < y;
            }
            return a < b;
        });
    }
    if (unique) {
        // The first record of each key stays, as dBASE keeps it.
        size_t kept = 0;
        for (size_t i = 0; i < order_.size(); ++i) {
            if (kept > 0 && std::memcmp(keys + order_[kept - 1] * length, keys + order_[i] * length,
                                        length) == 0) {
                continue;
            }
            order_[kept++] = order_[i];
        }
        order_.resize(kept);
    }
    recnos_.resize(order_.size());
    for (size_t i = 0; i < order_.size(); ++i) {
        recnos_[i] = recnos[order_[i]];
    }
}

}  // namespace kv
