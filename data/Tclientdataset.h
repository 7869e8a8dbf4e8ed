#pragma once
// A typed in-memory table, the readers' result sets: named fields with a type and, for text, a
// size in code page 1252 characters (longer texts are cut when stored); rows appended one by
// one; a stable sort by one or more field names; a range on the sort fields; a cursor; and
// observers that views attach to. Text is UTF-8 in memory.

#include <functional>
#include <string>
#include <variant>
#include <vector>

namespace kv {

enum class TFieldType { Text, SmallInt, Integer, Float, Date, DateTime };

struct TFieldDef {
    std::string Name;
    TFieldType Type = TFieldType::Text;
    int Size = 0;  // text fields only
};

class TClientDataSet {
  public:
    // What an observer is told: the rows or their order changed, or only the cursor moved.
    enum class TChange { Data, Cursor };
    using TObserver = std::function<void(TChange)>;
    using TValue = std::variant<std::string, int, double>;

    TClientDataSet(std::string name, std::vector<TFieldDef> fields);

    const std::string& Name() const { return name_; }
    const std::vector<TFieldDef>& Fields() const { return fields_; }
    // Index of the field (name compared without regard to case); throws when there is none.
    int FieldIndex(const std::string& name) const;
    int FindField(const std::string& name) const;

    // Always true: the readers' datasets are created active. Kept so callers read as they
    // would with any dataset.
    bool Active() const { return true; }
    // Rows visible through the current range.
    int RecordCount() const {
        Settle();
        return static_cast<int>(view_.size());
    }
    bool IsEmpty() const { return RecordCount() == 0; }

    // Removes every row (the sort fields stay, the range goes).
    void EmptyDataSet();
    // Appends a row of default values (empty text, 0) and makes it current.
    void Append();
    // Set a field of the current row. Text is cut to the field's size; numbers are stored as
    // the field's type (small and plain integers truncated toward zero).
    void SetText(int field, const std::string& text);
    void SetInt(int field, int value);
    void SetFloat(int field, double value);

    // Read a field of the current row (of row `row` in view order for the Cell forms).
    std::string GetText(int field) const;
    int GetInt(int field) const;
    double GetFloat(int field) const;
    std::string GetText(const std::string& field) const { return GetText(FieldIndex(field)); }
    int GetInt(const std::string& field) const { return GetInt(FieldIndex(field)); }
    double GetFloat(const std::string& field) const { return GetFloat(FieldIndex(field)); }
    const TValue& Cell(int row, int field) const;
    // The value as a view shows it: text as stored, numbers in their shortest exact form.
    std::string DisplayText(int row, int field) const;

    // Cursor. Each returns false when there is no row to go to (Next then stays on the last).
    bool First();
    bool Next();
    bool Prior();
    bool Last();
    bool Eof() const {
        Settle();
        return eof_;
    }
    // Position of the cursor in view order, -1 when there is no row.
    int RecNo() const {
        Settle();
        return current_;
    }
    bool MoveTo(int row);

    // Sorts by the fields named, separated by ";" (ascending, stable: equal keys keep their
    // order of arrival); an empty text restores the order of arrival. The cursor stays on its
    // row. Text compares by code point, numbers by value.
    void SetIndexFieldNames(const std::string& names);
    const std::string& IndexFieldNames() const { return indexNames_; }
    // Keeps only the rows whose sort fields equal `key` (texts compared without trailing
    // blanks); the cursor goes to the first of them. CancelRange shows every row again.
    void SetRange(const std::vector<TValue>& key);
    void CancelRange();

    // Observers are told of changes unless controls are disabled; EnableControls then tells
    // them once that the data changed. Calls nest.
    int AddObserver(TObserver observer);
    void RemoveObserver(int id);
    void DisableControls() { ++disabled_; }
    void EnableControls();
    bool ControlsDisabled() const { return disabled_ > 0; }

  private:
    // Puts rows appended to a sorted or ranged set in their place.
    void Settle() const;
    void Notify(TChange change);
    void Rebuild(int keepRow);
    int CompareRows(int a, int b) const;
    TValue& CurrentCell(int field);

    std::string name_;
    std::vector<TFieldDef> fields_;
    std::vector<std::vector<TValue>> rows_;  // in order of arrival
    std::vector<int> order_;                 // sorted row indices
    std::vector<int> view_;                  // order_ restricted to the range
    std::vector<int> sortFields_;
    std::string indexNames_;
    bool ranged_ = false;
    std::vector<TValue> rangeKey_;
    int current_ = -1;  // position in view_
    bool eof_ = true;
    std::vector<std::pair<int, TObserver>> observers_;
    int nextObserver_ = 1;
    int disabled_ = 0;
    bool dirty_ = false;
};

}  // namespace kv
