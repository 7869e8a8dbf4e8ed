#pragma once
// A field of an open table by name; reads the current record's content.

#include <string>

namespace kv {

class TXbTable;

class TXbField {
  public:
    // Throws EXbaseError(xbFieldName) when the table has no such field.
    TXbField(TXbTable& table, const std::string& name);

    // The field's full width as stored, blank-padded, converted to UTF-8.
    std::string Str() const;
    // The same, as the code page 1252 bytes stored in the table.
    std::string Raw() const;
    const std::string& Name() const;
    char Type() const;
    int Length() const;
    int Decimals() const;

  private:
    TXbTable& table_;
    int index_;
};

}  // namespace kv
