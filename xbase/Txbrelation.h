#pragma once
// The records of a table that satisfy a dBASE logical expression, walked in the order of a sort
// expression (record order without one; equal sort keys keep record order). The selection is
// made when Top() is called; the table is positioned on each record in turn. Expressions are
// UTF-8.
//
// A slave table may be joined: each selected master record is paired with the slave records
// whose key in a tag of the slave's production index matches the value of a master expression,
// and the walk visits the pairs, positioning both tables. Master records without a matching
// slave record are left out.
//
// A query whose top-level .AND. compares a tag's key expression of the production index with a
// constant is answered from that tag's key range (see Xbtagrange.h), in record order as well.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kv {

class TXbTable;
class TXbExpression;
class TXbTreeWalker;

// How a slave record is matched to the master's key: the first equal key, every equal key, or
// the first key not less than the master's.
enum class TXbRelationType { Exact, Scan, Approximate };

class TXbRelation {
  public:
    explicit TXbRelation(TXbTable& table);
    ~TXbRelation();

    // Each returns false, and keeps the previous setting, when the expression is refused (does
    // not compile, or a query that is not logical); Error() then tells why.
    bool QuerySet(const std::string& expression);
    bool SortSet(const std::string& expression);
    const std::string& Error() const { return error_; }
    // Joins `slave` by the value of `masterExpression` on the slave's tag `slaveTag`. False when
    // the tag does not exist, the expression is refused or its type does not match the tag's.
    bool CreateSlave(TXbTable& slave, const std::string& masterExpression,
                     const std::string& slaveTag, TXbRelationType type = TXbRelationType::Scan);

    // Whether Top may take the records of a query from a tag's key range instead of scanning
    // the table (the result is the same; tests compare both).
    bool UseTags = true;

    bool Top();
    bool Skip(long count = 1);
    // With a slave: the slave record of the current pair.
    uint32_t SlaveRecNo() const;
    bool Eof() const { return position_ >= selection_.size(); }
    size_t Count() const { return selection_.size(); }

  private:
    bool Position();

    TXbTable& table_;
    std::shared_ptr<TXbExpression> query_;  // may be kept by the table's TXbExpressionCache
    std::unique_ptr<TXbExpression> sort_;
    std::vector<uint32_t> selection_;
    TXbTable* slave_ = nullptr;
    std::unique_ptr<TXbExpression> slaveKey_;
    std::unique_ptr<TXbTreeWalker> slaveWalker_;
    char slaveKeyType_ = 'C';
    int slaveKeyLength_ = 0;
    TXbRelationType slaveType_ = TXbRelationType::Scan;
    std::vector<uint32_t> slaveSelection_;  // parallel to selection_ when a slave is joined
    size_t position_ = 0;
    std::string error_;
};

}  // namespace kv
