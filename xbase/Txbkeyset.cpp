#include "xbase/Txbkeyset.h"

#include <algorithm>
#include <cstring>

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
            double number = value.Num;
            if (keyType_ == 'D' && format == TXbKeyFormat::Mdx) {
                number = MdxDateKey(number);
            }
            numbers.push_back(number);
            if (keyLength_ == kBcdKeyLength) {
                EncodeBcd(value.Num, out);
            } else {
                std::memcpy(out, &number, sizeof(double));
            }
        }
        recnos.push_back(recno);
    }

    // Sort (key, slot) pairs rather than slots that point at keys: the first eight key bytes,
    // taken as a big-endian number, decide most comparisons without touching the key array.
    const size_t n = recnos.size();
    order_.resize(n);
    const uint8_t* keys = keys_.data();
    if (keyType_ == 'C') {
        struct Item {
            uint64_t Prefix;
            size_t Slot;
        };
        std::vector<Item> items(n);
        for (size_t i = 0; i < n; ++i) {
            uint8_t prefix[8] = {0, 0, 0, 0, 0, 0, 0, 0};
            std::memcpy(prefix, keys + i * length, std::min<size_t>(8, length));
            uint64_t p = 0;
            for (uint8_t byte : prefix) {
                p = (p << 8) | byte;
            }
            items[i] = Item{descending ? ~p : p, i};
        }
        const size_t rest = length > 8 ? length - 8 : 0;
        std::sort(items.begin(), items.end(), [&](const Item& a, const Item& b) {
            if (a.Prefix != b.Prefix) {
                return a.Prefix < b.Prefix;
            }
            if (rest > 0) {
                int r = std::memcmp(keys + a.Slot * length + 8, keys + b.Slot * length + 8, rest);
                if (descending) {
                    r = -r;
                }
                if (r != 0) {
                    return r < 0;
                }
            }
            return a.Slot < b.Slot;  // slots are in record order
        });
        for (size_t i = 0; i < n; ++i) {
            order_[i] = items[i].Slot;
        }
    } else {
        struct Item {
            double Value;
            size_t Slot;
        };
        std::vector<Item> items(n);
        for (size_t i = 0; i < n; ++i) {
            items[i] = Item{descending ? -numbers[i] : numbers[i], i};
        }
        std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
            return a.Value != b.Value ? a.Value < b.Value : a.Slot < b.Slot;
        });
        for (size_t i = 0; i < n; ++i) {
            order_[i] = items[i].Slot;
        }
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
