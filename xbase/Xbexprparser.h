#pragma once
// Parses the text of a dBASE expression into its compiled tree, checking names and types:
// .OR. below .AND. below .NOT. below comparisons below + - below * / below ^ below signs.

#include <memory>
#include <string_view>

#include "xbase/Xbexprtree.h"

namespace kv {

class TDbfFile;

// Throws EXbaseError(xbExpression) naming the fault and its position. `table` may be null for
// expressions without fields.
std::unique_ptr<TXbNode> XbParseExpression(std::string_view text, const TDbfFile* table);

}  // namespace kv
