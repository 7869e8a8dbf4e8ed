/*
 * Keeps rows in arrival order in rows_. order_ is a permutation of their indices sorted by
 * sortFields_, and view_ is the part of order_ that passes the range; current_ is a position in
 * view_. Append does not re-sort: it marks the set dirty when it is sorted or ranged. Each read
 * path calls Settle, which rebuilds once and keeps the cursor on the same underlying row. Setters
 * reach the cell through CurrentCell and convert the value to the field's type. Observers hear
 * each change through Notify while DisableControls has no outstanding call.
 */
#include "data/Tclientdataset.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "common/Cp1252.h"
#include "common/Exceptions.h"
#include "common/Numbers.h"

namespace kv {

namespace {

bool SameName(const std::string& a, const std::string& b) {
    // Names of different lengths are rejected before either one is upper-cased.
    return a.size() == b.size() && UpperCase(a) == UpperCase(b);
}

std::string WithoutTrailingBlanks(const std::string& text) {
    // An empty or all-blank text gives an empty string.
    size_t end = text.find_last_not_of(' ');
    return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

// The size counts code page 1252 characters, as the files the texts come from do.
std::string CutToSize(const std::string& text, int size) {
    // A size of 0 or less means no limit, and the text is kept whole.
    if (size <= 0)
        return text;
    bool ascii = std::all_of(text.begin(), text.end(),
                             [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii)
        return text.size() <= static_cast<size_t>(size) ? text : text.substr(0, size);
    // For other text, characters are counted in code page 1252: "é" is two UTF-8 bytes but one
    // character. Cutting those bytes and converting back never splits a UTF-8 sequence.
    std::string bytes = Utf8ToCp1252(text);
    if (bytes.size() <= static_cast<size_t>(size))
        return text;
    return Cp1252ToUtf8(bytes.substr(0, static_cast<size_t>(size)));
}

double AsNumber(const TClientDataSet::TValue& v) {
    if (auto* i = std::get_if<int>(&v))
        return *i;
    if (auto* d = std::get_if<double>(&v))
        return *d;
    // A text value reads as 0 when treated as a number.
    return 0;
}

int CompareValues(const TClientDataSet::TValue& a, const TClientDataSet::TValue& b) {
    // When a holds text, b must hold text too; std::get throws otherwise.
    if (auto* sa = std::get_if<std::string>(&a)) {
        // Trailing blanks do not count: fixed-width fields pad with them.
        std::string_view x(*sa), y(std::get<std::string>(b));
        // For "ab  ", the last non-blank is at 1, so two characters are kept. For an all-blank
        // text, npos + 1 wraps to 0, so everything is removed.
        x.remove_suffix(x.size() - std::min(x.size(), x.find_last_not_of(' ') + 1));
        y.remove_suffix(y.size() - std::min(y.size(), y.find_last_not_of(' ') + 1));
        int c = x.compare(y);
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    // Integers and doubles compare by value, so 2 and 2.0 are equal.
    double x = AsNumber(a), y = AsNumber(b);
    return x < y ? -1 : (x > y ? 1 : 0);
}

}  // namespace

TClientDataSet::TClientDataSet(std::string name, std::vector<TFieldDef> fields)
    : name_(std::move(name)), fields_(std::move(fields)) {}

int TClientDataSet::FindField(const std::string& name) const {
    for (size_t i = 0; i < fields_.size(); ++i)
        if (SameName(fields_[i].Name, name))
            return static_cast<int>(i);
    return -1;
}

int TClientDataSet::FieldIndex(const std::string& name) const {
    int i = FindField(name);
    if (i < 0)
        throw Exception(name_ + ": Field '" + name + "' not found");
    return i;
}

void TClientDataSet::EmptyDataSet() {
    // Nothing is left to rebuild. The sort fields stay, so the next rows are sorted again on the
    // next read.
    dirty_ = false;
    rows_.clear();
    order_.clear();
    view_.clear();
    ranged_ = false;
    current_ = -1;
    eof_ = true;
    Notify(TChange::Data);
}

void TClientDataSet::Append() {
    // Each field gets a default matching its type: Float, Date and DateTime get 0.0.
    std::vector<TValue> row;
    row.reserve(fields_.size());
    for (const TFieldDef& f : fields_) {
        switch (f.Type) {
            case TFieldType::Text:
                row.emplace_back(std::string());
                break;
            case TFieldType::SmallInt:
            case TFieldType::Integer:
                row.emplace_back(0);
                break;
            default:
                row.emplace_back(0.0);
                break;
        }
    }
    rows_.push_back(std::move(row));
    // A new row goes at the end of the arrival order; a sorted or ranged view is rebuilt so
    // the row lands where the sort puts it.
    // A sorted or ranged view is rebuilt when next read, once for a whole batch of rows:
    // the new row's values are set after it is appended.
    int added = static_cast<int>(rows_.size()) - 1;
    // The row joins view_ even when it lies outside the range; the rebuild triggered by dirty_
    // drops it later.
    order_.push_back(added);
    view_.push_back(added);
    // The cursor points at the new row. CurrentCell does not Settle, so the setters that follow
    // write into this row while the view is still stale.
    current_ = static_cast<int>(view_.size()) - 1;
    eof_ = false;
    if (!sortFields_.empty() || ranged_)
        dirty_ = true;
    Notify(TChange::Data);
}

// Called only by the setters, and it deliberately does not Settle: settling here would move the
// row being filled before its values are set.
TClientDataSet::TValue& TClientDataSet::CurrentCell(int field) {
    if (current_ < 0)
        throw Exception(name_ + ": Cannot perform this operation on an empty dataset");
    if (field < 0 || field >= static_cast<int>(fields_.size()))
        throw EIndexOutOfRange();
    // view_ maps a cursor position to an index in rows_.
    return rows_[static_cast<size_t>(view_[static_cast<size_t>(current_)])]
                [static_cast<size_t>(field)];
}

void TClientDataSet::SetText(int field, const std::string& text) {
    TValue& cell = CurrentCell(field);
    const TFieldDef& f = fields_[static_cast<size_t>(field)];
    if (f.Type != TFieldType::Text)
        throw Exception(name_ + ": '" + f.Name + "' is not a text field");
    cell = CutToSize(text, f.Size);
}

void TClientDataSet::SetInt(int field, int value) {
    // The field type is read before CurrentCell checks the field index.
    const TFieldDef& f = fields_[static_cast<size_t>(field)];
    if (f.Type == TFieldType::Text)
        throw Exception(name_ + ": '" + f.Name + "' is a text field");
    TValue& cell = CurrentCell(field);
    if (f.Type == TFieldType::SmallInt || f.Type == TFieldType::Integer)
        cell = f.Type == TFieldType::SmallInt ? static_cast<int>(static_cast<short>(value)) : value;
    else
        cell = static_cast<double>(value);
}

void TClientDataSet::SetFloat(int field, double value) {
    const TFieldDef& f = fields_[static_cast<size_t>(field)];
    if (f.Type == TFieldType::SmallInt || f.Type == TFieldType::Integer)
        SetInt(field, static_cast<int>(std::trunc(value)));
    else if (f.Type == TFieldType::Text)
        throw Exception(name_ + ": '" + f.Name + "' is a text field");
    else
        CurrentCell(field) = value;
}

void TClientDataSet::Settle() const {
    if (!dirty_)
        return;
    // Settle is const so that const readers can call it; rebuilding changes only the order, the
    // view and the cursor, never the values.
    auto* self = const_cast<TClientDataSet*>(this);
    self->dirty_ = false;
    // The cursor is passed as an index into rows_, not as a view position, so it follows its row
    // to the new place.
    self->Rebuild(current_ >= 0 ? view_[static_cast<size_t>(current_)] : -1);
}

const TClientDataSet::TValue& TClientDataSet::Cell(int row, int field) const {
    Settle();
    if (row < 0 || row >= static_cast<int>(view_.size()) || field < 0 ||
        field >= static_cast<int>(fields_.size()))
        throw EIndexOutOfRange();
    return rows_[static_cast<size_t>(view_[static_cast<size_t>(row)])][static_cast<size_t>(field)];
}

std::string TClientDataSet::DisplayText(int row, int field) const {
    const TValue& v = Cell(row, field);
    if (auto* s = std::get_if<std::string>(&v))
        return *s;
    if (auto* i = std::get_if<int>(&v))
        return std::to_string(*i);
    // Only double is left at this point.
    return FloatToStrRoundTrip(std::get<double>(v));
}

std::string TClientDataSet::GetText(int field) const {
    // Settle runs before current_ is read, because the rebuild may move the cursor.
    Settle();
    if (current_ < 0)
        return std::string();
    const TValue& v = Cell(current_, field);
    if (auto* s = std::get_if<std::string>(&v))
        return *s;
    return DisplayText(current_, field);
}

int TClientDataSet::GetInt(int field) const {
    Settle();
    if (current_ < 0)
        return 0;
    const TValue& v = Cell(current_, field);
    // A text field reads as 0 through GetInt; it is not parsed.
    if (std::holds_alternative<std::string>(v))
        return 0;
    return static_cast<int>(AsNumber(v));
}

double TClientDataSet::GetFloat(int field) const {
    Settle();
    if (current_ < 0)
        return 0;
    return AsNumber(Cell(current_, field));
}

bool TClientDataSet::MoveTo(int row) {
    Settle();
    // A position out of range leaves the cursor and eof_ as they were.
    if (row < 0 || row >= static_cast<int>(view_.size()))
        return false;
    current_ = row;
    eof_ = false;
    Notify(TChange::Cursor);
    return true;
}

bool TClientDataSet::First() {
    return MoveTo(0);
}

bool TClientDataSet::Last() {
    Settle();
    // On an empty set this is MoveTo(-1), which returns false.
    return MoveTo(static_cast<int>(view_.size()) - 1);
}

bool TClientDataSet::Next() {
    Settle();
    // At the last row, Next sets eof_ but neither moves nor notifies observers.
    if (current_ + 1 >= static_cast<int>(view_.size())) {
        eof_ = true;
        return false;
    }
    return MoveTo(current_ + 1);
}

bool TClientDataSet::Prior() {
    Settle();
    // At the first row, Prior returns false without touching eof_.
    return current_ > 0 && MoveTo(current_ - 1);
}

int TClientDataSet::CompareRows(int a, int b) const {
    // Comparison is lexicographic: the first sort field whose values differ decides the order.
    for (int f : sortFields_) {
        int c = CompareValues(rows_[static_cast<size_t>(a)][static_cast<size_t>(f)],
                              rows_[static_cast<size_t>(b)][static_cast<size_t>(f)]);
        if (c != 0)
            return c;
    }
    return 0;
}

void TClientDataSet::Rebuild(int keepRow) {
    dirty_ = false;
    order_.resize(rows_.size());
    // Each rebuild restarts from arrival order; with a stable sort, equal keys keep that order.
    std::iota(order_.begin(), order_.end(), 0);
    // Rows that arrive in the sort's order (a read along an index) stay as they are: a stable
    // sort would leave them so, after more comparisons and a buffer.
    const auto before = [this](int a, int b) { return CompareRows(a, b) < 0; };
    if (!sortFields_.empty() && !std::is_sorted(order_.begin(), order_.end(), before))
        std::stable_sort(order_.begin(), order_.end(), before);
    view_.clear();
    for (int r : order_) {
        bool keep = true;
        if (ranged_) {
            // Key k is matched against sort field k. Extra keys are ignored, and fewer keys match
            // on a prefix: with sort fields "A;B" and key {x}, every row whose A equals x is kept.
            for (size_t k = 0; k < rangeKey_.size() && k < sortFields_.size() && keep; ++k) {
                const TValue& v =
                    rows_[static_cast<size_t>(r)][static_cast<size_t>(sortFields_[k])];
                const TValue& key = rangeKey_[k];
                if (auto* s = std::get_if<std::string>(&v)) {
                    auto* ks = std::get_if<std::string>(&key);
                    // A text cell matches only a text key, and trailing blanks are ignored on both
                    // sides.
                    keep = ks && WithoutTrailingBlanks(*s) == WithoutTrailingBlanks(*ks);
                } else {
                    // A numeric cell never matches a text key.
                    keep = !std::holds_alternative<std::string>(key) && CompareValues(v, key) == 0;
                }
            }
        }
        if (keep)
            view_.push_back(r);
    }
    // The cursor returns to keepRow if it is still visible. Otherwise it goes to the first row, or
    // to -1 when the view is empty.
    current_ = -1;
    for (size_t i = 0; i < view_.size(); ++i)
        if (view_[i] == keepRow)
            current_ = static_cast<int>(i);
    if (current_ < 0 && !view_.empty())
        current_ = 0;
    eof_ = view_.empty();
}

void TClientDataSet::SetIndexFieldNames(const std::string& names) {
    std::vector<int> fields;
    size_t start = 0;
    // Using <= lets the piece after the last ";" be read; empty pieces from ";;" or a trailing ";"
    // are skipped. An unknown name throws before any state changes.
    while (start <= names.size()) {
        size_t end = names.find(';', start);
        if (end == std::string::npos)
            end = names.size();
        std::string one = names.substr(start, end - start);
        if (!one.empty())
            fields.push_back(FieldIndex(one));
        start = end + 1;
    }
    // The current row is captured before the sort fields change.
    int keep = current_ >= 0 ? view_[static_cast<size_t>(current_)] : -1;
    sortFields_ = std::move(fields);
    indexNames_ = names;
    Rebuild(keep);
    Notify(TChange::Data);
}

void TClientDataSet::SetRange(const std::vector<TValue>& key) {
    ranged_ = true;
    rangeKey_ = key;
    // Passing -1 sends the cursor to the first matching row.
    Rebuild(-1);
    Notify(TChange::Data);
}

void TClientDataSet::CancelRange() {
    int keep = current_ >= 0 ? view_[static_cast<size_t>(current_)] : -1;
    ranged_ = false;
    rangeKey_.clear();
    Rebuild(keep);
    Notify(TChange::Data);
}

int TClientDataSet::AddObserver(TObserver observer) {
    observers_.emplace_back(nextObserver_, std::move(observer));
    // Observer ids start at 1 and are never reused, so removing one never hits another.
    return nextObserver_++;
}

void TClientDataSet::RemoveObserver(int id) {
    // An unknown id is ignored.
    std::erase_if(observers_, [id](const auto& o) { return o.first == id; });
}

void TClientDataSet::EnableControls() {
    // An extra EnableControls is ignored; only the call that ends the outermost disable sends the
    // Data notice.
    if (disabled_ > 0 && --disabled_ == 0)
        Notify(TChange::Data);
}

void TClientDataSet::Notify(TChange change) {
    if (disabled_ > 0)
        return;
    for (auto& [id, observer] : observers_) observer(change);
}

}  // namespace kv
