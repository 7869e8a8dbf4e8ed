#include "xbase/Txbrelation.h"

#include <algorithm>
#include <cstring>
#include <numeric>

#include "common/Cp1252.h"
#include "xbase/Txbexpression.h"
#include "xbase/Txbtable.h"
#include "xbase/Xberror.h"

namespace kv {

TXbRelation::TXbRelation(TXbTable& table) : table_(table) {}
TXbRelation::~TXbRelation() = default;

bool TXbRelation::QuerySet(const std::string& expression) {
    try {
        if (expression.find_first_not_of(' ') == std::string::npos) {
            query_.reset();
            return true;
        }
        auto query = std::make_unique<TXbExpression>(Utf8ToCp1252(expression), &table_.File());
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

bool TXbRelation::Top() {
    TDbfFile& file = table_.File();
    selection_.clear();
    position_ = 0;
    const uint32_t count = file.RecordCount();
    std::vector<std::string> textKeys;
    std::vector<double> numberKeys;
    for (uint32_t recno = 1; recno <= count; ++recno) {
        const uint8_t* record = file.Record(recno);
        if (query_ && !query_->Evaluate(record, recno).Log) {
            continue;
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
    }
    if (sort_) {
        std::vector<size_t> order(selection_.size());
        std::iota(order.begin(), order.end(), size_t{0});
        if (sort_->Type() == 'C') {
            // Keys compare over the expression's full width, as an index would hold them.
            const size_t width = static_cast<size_t>(sort_->Length());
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
    if (selection_.empty()) {
        table_.Go(0);
        return false;
    }
    return table_.Go(selection_[0]);
}

bool TXbRelation::Skip(long count) {
    if (count <= 0 || Eof()) {
        return !Eof();
    }
    position_ += static_cast<size_t>(count);
    if (Eof()) {
        position_ = selection_.size();
        table_.Go(0);
        return false;
    }
    return table_.Go(selection_[position_]);
}

}  // namespace kv
