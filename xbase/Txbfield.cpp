/*
 * Resolves a field name to its index in an open table once, then reads the field's bytes and
 * descriptor from the table's current record on each call, so the values follow whichever record
 * the table is on.
 */
#include "xbase/Txbfield.h"

#include "common/Cp1252.h"
#include "xbase/Txbtable.h"
#include "xbase/Xberror.h"

namespace kv {

TXbField::TXbField(TXbTable& table, const std::string& name)
    : table_(table), index_(table.File().FieldIndex(name)) {
    // A negative index means the table has no field of that name.
    if (index_ < 0) {
        throw EXbaseError(xbFieldName, name + " in " + table.Path());
    }
}

std::string TXbField::Raw() const {
    return std::string(table_.File().FieldBytes(table_.Record(), index_));
}

std::string TXbField::Str() const {
    return Cp1252ToUtf8(Raw());
}

const std::string& TXbField::Name() const {
    return table_.File().Fields()[static_cast<size_t>(index_)].Name;
}
char TXbField::Type() const {
    return table_.File().Fields()[static_cast<size_t>(index_)].Type;
}
int TXbField::Length() const {
    return table_.File().Fields()[static_cast<size_t>(index_)].Length;
}
int TXbField::Decimals() const {
    return table_.File().Fields()[static_cast<size_t>(index_)].Decimals;
}

}  // namespace kv
