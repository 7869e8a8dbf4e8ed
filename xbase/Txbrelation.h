#pragma once
// The records of a table that satisfy a dBASE logical expression, walked in the order of a sort
// expression (record order without one; equal sort keys keep record order). The selection is
// made when Top() is called; the table is positioned on each record in turn. Expressions are
// UTF-8.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kv {

class TXbTable;
class TXbExpression;

class TXbRelation {
  public:
    explicit TXbRelation(TXbTable& table);
    ~TXbRelation();

    // Each returns false, and keeps the previous setting, when the expression is refused (does
    // not compile, or a query that is not logical); Error() then tells why.
    bool QuerySet(const std::string& expression);
    bool SortSet(const std::string& expression);
    const std::string& Error() const { return error_; }

    bool Top();
    bool Skip(long count = 1);
    bool Eof() const { return position_ >= selection_.size(); }
    size_t Count() const { return selection_.size(); }

  private:
    TXbTable& table_;
    std::unique_ptr<TXbExpression> query_;
    std::unique_ptr<TXbExpression> sort_;
    std::vector<uint32_t> selection_;
    size_t position_ = 0;
    std::string error_;
};

}  // namespace kv
