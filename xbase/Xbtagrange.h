#pragma once
// Queries served by a tag of the production index: when the top-level .AND. of a query holds a
// comparison (=, which with SET EXACT OFF is also a prefix match, or <, <=, >, >=) between a
// constant and an expression that is a tag's key expression, only the records whose keys lie
// in the matching range can satisfy the query. So does a comparison on the character field a
// key begins with (CALL_SIGN of CALL_SIGN+BANNER), and UPPER(that field) = text, served by the
// key ranges of the text's spellings in either case that the tag holds. The range is a superset
// of the matching records: the caller still evaluates the whole query on each, so the result is
// exactly the full scan's.

#include <cstdint>
#include <optional>
#include <vector>

namespace kv {

class TXbExpression;
class TXbTable;

// The record numbers, ascending, of the narrowest tag range the query allows; none when no tag
// serves it (no production index, no such comparison, or a range as wide as the table).
std::optional<std::vector<uint32_t>> XbTagRangeRecords(TXbTable& table, const TXbExpression& query);

}  // namespace kv
