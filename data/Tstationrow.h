#pragma once
// The station row of both readers, described once: for each field of the FM, TV and AM in-memory
// tables, its type and width in each reader's table, the extract's DBF field and how its text
// reads, the central query's SQL column, and how the value goes into a TFm, TTv or TAm record.
// The readers build their tables, their copies from the extract, their central SELECT lists and
// their record conversions from it, so a field is added by adding its row.
//
// The two readers' tables differ where their sources do: the central one has the country of each
// station, a longer limitation code, the TV offset indicator as a number and the modulation as a
// letter; positions are packed DDMMSS.s west positive in the extract's table and radians east
// positive in the central one. Some central values are composed from several columns (the
// position from degrees, minutes, seconds and hemisphere, the limitation code from indicators):
// those fields have no SQL column of their own, and their inputs are listed by
// CentralInputColumns.

#include <string>
#include <vector>

#include "data/Tclientdataset.h"
#include "model/Tgeocoord.h"
#include "model/Ttx.h"

namespace kv {

// How a value is read from its source text: the DBF field's characters, or the central column's.
enum class TFieldRead {
    Text,     // right blanks dropped
    Integer,  // the leading whole number, 0 when none
    Float,    // the leading decimal number, 0 when none
    Date,     // CCYYMMDD, 0 when the year is 0
    Gain,     // a number, never above 0 dB
    Flag,     // 1 when the text is "T", else 0
};

// Sets a record's value from the current row's field `field`.
using TRecordSetter = void (*)(TTx& station, const TClientDataSet& row, int field);

// One reader's side of a field.
struct TStationColumn {
    bool InTable = false;  // the reader's table has the field
    TFieldType Type = TFieldType::Text;
    int Width = 0;                 // text: code page 1252 characters; 0 for numbers
    const char* Source = nullptr;  // DBF field or SQL column; null when composed or absent
    TFieldRead Read = TFieldRead::Text;
    TRecordSetter Set = nullptr;  // null: the record does not take this field by itself
};

struct TStationField {
    const char* Name;  // the in-memory table's field
    TStationColumn Extract;
    TStationColumn Central;
};

// The fields of a service's row, in the order of the readers' tables.
const std::vector<TStationField>& StationFields(TTxType kind);

// Each reader's table definition of a service.
std::vector<TFieldDef> ExtractStationTable(TTxType kind);
std::vector<TFieldDef> CentralStationTable(TTxType kind);

// The central query's columns that feed composed fields: SQL column and the name it is selected
// as.
struct TCentralInput {
    const char* Column;
    const char* As;
};
const std::vector<TCentralInput>& CentralInputColumns(TTxType kind);

// The central SELECT list of a service: every field with a column, then the composed fields'
// inputs, each "column AS Name".
std::string CentralSelectList(TTxType kind);

// Sets the record from the current row with every field of the reader's side that has a setter,
// in table order.
void ApplyExtractRow(TTxType kind, const TClientDataSet& row, TTx& station);
void ApplyCentralRow(TTxType kind, const TClientDataSet& row, TTx& station);

// The current row's position alone, read as the record would read it (a row whose other values
// a record refuses, such as a city with a line break, still has its place).
TGeoCoord ExtractRowPosition(TTxType kind, const TClientDataSet& row);
TGeoCoord CentralRowPosition(TTxType kind, const TClientDataSet& row);

}  // namespace kv
