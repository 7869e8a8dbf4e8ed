/*
 * Reads captions, hints and geometry from a form's components into its translator's lists and
 * writes the lists back to the components. TranslateComponents runs a fixed pipeline: collect the
 * form and its designed components sorted by name, rebuild the row names, shift stored rows for
 * added or removed components, capture what is shown into the first lists, seed or patch the
 * second lists, swap the two sets and apply the first lists. ApplyFirstLang applies stored lists
 * only when their row names match the form exactly. The remaining functions move one property's
 * two lists to and from a three-column editing grid.
 */
#include "translate/Ttranslatormanager.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QTabBar>
#include <QTableWidget>
#include <QWidget>
#include <algorithm>
#include <cstring>
#include <set>

#include "common/Convert.h"
#include "common/Cp1252.h"
#include "common/Exceptions.h"
#include "translate/Qtext.h"
#include "translate/Ttranslator.h"

using kv::Q;
using kv::Str;

namespace {

// Which Qt classes (and classes of our own) stand for which kind of component. A component's
// kind is decided by the first class of its ancestry, starting from its own, named here.
// Panels (plain frames) and images carry no text and are not translated; an image is a label
// underneath, so its own class is named first.
const std::pair<const char*, TComponentType> kClassKinds[] = {
    {"TImage", ctUnknown},
    {"QDialog", ctForm},
    {"QMainWindow", ctForm},
    {"QAbstractButton", ctCaptionControl},  // push buttons, check boxes, radio buttons
    {"QGroupBox", ctCaptionControl},
    {"TTranslator", ctTranslator},
    {"TAngleEditB", ctAngleEdit},
    {"QAction", ctMenuItem},
    {"QTabBar", ctTabControl},
    {"QComboBox", ctComboBox},
    {"QListWidget", ctListBox},
    {"QLineEdit", ctEdit},
    {"QAbstractSpinBox", ctEdit},  // numeric edits
    {"QLabel", ctLabel},
};

// Marks a value that does not apply; Capture writes it and CopyPropertiesSecondLang keeps it in
// both languages.
const std::string kNA = "N/A";

std::string Lower(const std::string& text) {
    return kv::LowerCase(text);
}

// Compares lower-cased copies; this is the order of Objects and so of the ComponentName rows.
bool LessNoCase(const std::string& a, const std::string& b) {
    return Lower(a) < Lower(b);
}

[[noreturn]] void ListIndexError(std::size_t index) {
    throw kv::Exception("List index out of bounds (" + std::to_string(index) + ")");
}

// Checked access: an index past the end throws kv::Exception "List index out of bounds (n)"
// instead of reading beyond the list.
const std::string& At(const TStrings& list, std::size_t index) {
    if (index >= list.size()) {
        ListIndexError(index);
    }
    return list[index];
}

void Put(TStrings& list, std::size_t index, const std::string& value) {
    if (index >= list.size()) {
        ListIndexError(index);
    }
    list[index] = value;
}

std::string Name(const QObject* component) {
    return component->objectName().toStdString();
}
std::string Num(int value) {
    return std::to_string(value);
}

}  // namespace

// --- TControlTranslator ----------------------------------------------------------------------

std::string TControlTranslator::GetCaption(const QObject* component) {
    // A button yields its text, a group box its title, a label its text, an action its text, any
    // other widget its window title; other objects give an empty caption.
    if (auto* button = qobject_cast<const QAbstractButton*>(component)) {
        return Str(button->text());
    }
    if (auto* group = qobject_cast<const QGroupBox*>(component)) {
        return Str(group->title());
    }
    if (auto* label = qobject_cast<const QLabel*>(component)) {
        return Str(label->text());
    }
    if (auto* action = qobject_cast<const QAction*>(component)) {
        return Str(action->text());
    }
    if (auto* widget = qobject_cast<const QWidget*>(component)) {
        return Str(widget->windowTitle());
    }
    return "";
}

// Same class order as GetCaption, so a value read there is written back to the same property;
// objects of no listed class are left unchanged.
void TControlTranslator::SetCaption(QObject* component, const std::string& caption) {
    if (auto* button = qobject_cast<QAbstractButton*>(component)) {
        button->setText(Q(caption));
    } else if (auto* group = qobject_cast<QGroupBox*>(component)) {
        group->setTitle(Q(caption));
    } else if (auto* label = qobject_cast<QLabel*>(component)) {
        label->setText(Q(caption));
    } else if (auto* action = qobject_cast<QAction*>(component)) {
        action->setText(Q(caption));
    } else if (auto* widget = qobject_cast<QWidget*>(component)) {
        widget->setWindowTitle(Q(caption));
    }
}

// Menu commands show their hint in the status line, controls as a tool tip.
std::string TControlTranslator::GetHint(const QObject* component) {
    if (auto* action = qobject_cast<const QAction*>(component)) {
        return Str(action->statusTip());
    }
    if (auto* widget = qobject_cast<const QWidget*>(component)) {
        return Str(widget->toolTip());
    }
    return "";
}

void TControlTranslator::SetHint(QObject* component, const std::string& hint) {
    if (auto* action = qobject_cast<QAction*>(component)) {
        action->setStatusTip(Q(hint));
    } else if (auto* widget = qobject_cast<QWidget*>(component)) {
        widget->setToolTip(Q(hint));
    }
}

// --- TTranslatorManager ----------------------------------------------------------------------

TTranslatorManager::TTranslatorManager(TTranslator* translator)
    : Translator(translator), Owner(nullptr), OwnerKind(ctUnknown) {
    // The translator's QObject base is already constructed with its parent here, so the owner
    // found is the widget passed to TTranslator; it is not looked up again later.
    Owner = GetTTranslatorOwner(OwnerKind);
}

TComponentType TTranslatorManager::getComponentType(const QObject* component) {
    if (component == nullptr) {
        return ctUnknown;
    }
    // Walks from the object's own class up through its bases, scanning kClassKinds in table order
    // at each; the first match wins, so a TImage is ctUnknown before its QLabel base is reached.
    for (const QMetaObject* meta = component->metaObject(); meta != nullptr;
         meta = meta->superClass()) {
        for (const auto& [className, kind] : kClassKinds) {
            if (std::strcmp(meta->className(), className) == 0) {
                // A QAction whose object name is empty or only whitespace counts as ctUnknown and
                // so gets no row.
                const bool unnamedMenuItem =
                    kind == ctMenuItem && component->objectName().trimmed().isEmpty();
                return unnamedMenuItem ? ctUnknown : kind;
            }
        }
    }
    return ctUnknown;
}

QObject* TTranslatorManager::GetTTranslatorOwner(TComponentType& kind) const {
    QObject* owner = Translator->parent();
    kind = getComponentType(owner);
    // For a parent of any other kind OwnerKind becomes ctUnknown, and AddComponentsToObjectsList
    // then leaves the owner itself out.
    if (kind != ctForm && kind != ctFrame && kind != ctQuickRep) {
        kind = ctUnknown;  // any other owner counts as not a form
    }
    return owner;
}

QObject* TTranslatorManager::GetTStringManager(QObject* parent) {
    if (parent == nullptr) {
        return nullptr;
    }
    // Returns the first direct child whose class or any base class is named TStringManager;
    // grandchildren are not searched.
    for (QObject* child : parent->children()) {
        for (const QMetaObject* meta = child->metaObject(); meta != nullptr;
             meta = meta->superClass()) {
            if (std::strcmp(meta->className(), "TStringManager") == 0) {
                return child;
            }
        }
    }
    return nullptr;
}

std::string TTranslatorManager::SetNumber(int number) {
    // Pads to three digits: 7 gives "007", 42 gives "042", 123 stays "123", and negative numbers
    // are not padded; below 1000 index order and text order agree.
    if (number >= 0 && number < 10) {
        return "00" + Num(number);
    }
    if (number >= 10 && number < 100) {
        return "0" + Num(number);
    }
    return Num(number);
}

// Property order used throughout: 0 caption, 1 hint, 2 top, 3 left, 4 width, 5 height; TRow values
// and SelectedProperty follow it.
std::array<TStrings*, 6> TTranslatorManager::FirstLists() const {
    TTranslator& t = *Translator;
    return {&t.CaptionFirstLang, &t.HintFirstLang,  &t.TopFirstLang,
            &t.LeftFirstLang,    &t.WidthFirstLang, &t.HeightFirstLang};
}

std::array<TStrings*, 6> TTranslatorManager::SecondLists() const {
    TTranslator& t = *Translator;
    return {&t.CaptionSecondLang, &t.HintSecondLang,  &t.TopSecondLang,
            &t.LeftSecondLang,    &t.WidthSecondLang, &t.HeightSecondLang};
}

void TTranslatorManager::AddComponentsToObjectsList() {
    Objects.clear();
    auto add = [&](QObject* component, TComponentType kind) {
        TObject object{Name(component), component, kind};
        const auto at = std::lower_bound(
            Objects.begin(), Objects.end(), object,
            [](const TObject& a, const TObject& b) { return LessNoCase(a.Name, b.Name); });
        // Insertion at lower_bound keeps Objects sorted; a name equal without case to one already
        // there, the form's included, is skipped.
        if (at == Objects.end() || Lower(at->Name) != Lower(object.Name)) {
            Objects.insert(at, std::move(object));  // a second component of the same name is not
        }
    };
    if (OwnerKind == ctForm) {
        add(Owner, ctForm);
    }
    for (QObject* component : Translator->OwnedComponents()) {
        const TComponentType kind = getComponentType(component);
        // Accepts ctCaptionControl and every kind ordered at or after ctAngleEdit in
        // TComponentType; a component of any other kind gets no rows.
        if (kind == ctCaptionControl || kind >= ctAngleEdit) {
            add(component, kind);
        }
    }
}

// One row per plain component; tab bars, combo and list boxes get one row per item, so a box named
// Box with two items gives "Box->Item000" and "Box->Item001", and none when empty; angle edits get
// no row.
std::vector<std::string> TTranslatorManager::RowNames(const TObject& object) {
    std::vector<std::string> rows;
    auto items = [&](const char* infix, int count) {
        for (int i = 0; i < count; ++i) {
            rows.push_back(object.Name + infix + SetNumber(i));
        }
    };
    switch (object.Kind) {
        case ctTabControl:
            items("->Tab", static_cast<QTabBar*>(object.Component)->count());
            break;
        case ctComboBox:
            items("->Item", static_cast<QComboBox*>(object.Component)->count());
            break;
        case ctListBox:
            items("->Item", static_cast<QListWidget*>(object.Component)->count());
            break;
        case ctAngleEdit:
            break;
        default:
            rows.push_back(object.Name);
    }
    return rows;
}

TStrings TTranslatorManager::AllRowNames() const {
    TStrings rows;
    for (const TObject& object : Objects) {
        for (std::string& row : RowNames(object)) {
            rows.push_back(std::move(row));
        }
    }
    return rows;
}

void TTranslatorManager::AddToComponentName() {
    // The old names let AdjustChangesOnComponents see which rows vanished and which are new.
    PreviousNames = Translator->ComponentName;
    // Objects are in name order, each followed by its item rows: the sorted row order.
    Translator->ComponentName = AllRowNames();
}

// Aligns the twelve property lists, still indexed by PreviousNames, with the new names: first
// erase every row whose old name no longer exists, counting erasures so later indices shift down,
// then insert an empty row wherever a new name was not among the old. Old A,B,C and new A,C,D
// erase row 1 (B), then insert at 2 for D. Names compare without case, so a rename is a deletion
// plus an insertion; with no previous names nothing is touched.
void TTranslatorManager::AdjustChangesOnComponents() {
    if (PreviousNames.empty()) {
        return;
    }
    std::array<TStrings*, 12> lists;
    const auto first = FirstLists();
    const auto second = SecondLists();
    std::copy(first.begin(), first.end(), lists.begin());
    std::copy(second.begin(), second.end(), lists.begin() + 6);

    std::set<std::string> current, previous;
    for (const std::string& name : Translator->ComponentName) {
        current.insert(Lower(name));
    }
    for (const std::string& name : PreviousNames) {
        previous.insert(Lower(name));
    }
    std::size_t deleted = 0;
    for (std::size_t i = 0; i < PreviousNames.size(); ++i) {
        if (current.count(Lower(PreviousNames[i])) == 0) {
            for (TStrings* list : lists) {
                const std::size_t at = i - deleted;
                if (at >= list->size()) {
                    ListIndexError(at);
                }
                list->erase(list->begin() + static_cast<std::ptrdiff_t>(at));
            }
            ++deleted;
            Changed = true;
        }
    }
    for (std::size_t i = 0; i < Translator->ComponentName.size(); ++i) {
        if (previous.count(Lower(Translator->ComponentName[i])) == 0) {
            for (TStrings* list : lists) {
                if (i > list->size()) {
                    ListIndexError(i);
                }
                // The empty Top left here is what CopyPropertiesSecondLang takes as the mark of a
                // new row.
                list->insert(list->begin() + static_cast<std::ptrdiff_t>(i), "");
            }
            Changed = true;
        }
    }
}

// Reads what a component shows now into rows in property order, with "N/A" for properties its kind
// lacks; items carry only their text, and angle edits and unlisted kinds give no rows.
std::vector<TTranslatorManager::TRow> TTranslatorManager::Capture(const TObject& object) {
    QObject* c = object.Component;
    auto* widget = qobject_cast<QWidget*>(c);
    auto items = [](int count, auto text) {
        std::vector<TRow> rows;
        for (int i = 0; i < count; ++i) {
            rows.push_back({Str(text(i)), kNA, kNA, kNA, kNA, kNA});
        }
        return rows;
    };
    switch (object.Kind) {
        case ctForm:
            return {{TControlTranslator::GetCaption(c), TControlTranslator::GetHint(c), kNA, kNA,
                     Num(widget->width()), Num(widget->height())}};
        case ctCaptionControl:
        case ctLabel:
            return {{TControlTranslator::GetCaption(c), TControlTranslator::GetHint(c),
                     Num(widget->y()), Num(widget->x()), Num(widget->width()),
                     Num(widget->height())}};
        case ctEdit:
            return {{kNA, TControlTranslator::GetHint(c), Num(widget->y()), Num(widget->x()),
                     Num(widget->width()), Num(widget->height())}};
        case ctMenuItem:
            return {{TControlTranslator::GetCaption(c), TControlTranslator::GetHint(c), kNA, kNA,
                     kNA, kNA}};
        case ctTabControl: {
            auto* tabs = static_cast<QTabBar*>(c);
            return items(tabs->count(), [&](int i) { return tabs->tabText(i); });
        }
        case ctComboBox: {
            auto* combo = static_cast<QComboBox*>(c);
            return items(combo->count(), [&](int i) { return combo->itemText(i); });
        }
        case ctListBox: {
            auto* list = static_cast<QListWidget*>(c);
            return items(list->count(), [&](int i) { return list->item(i)->text(); });
        }
        default:
            return {};
    }
}

// Refills the six first lists from the components in Objects order, so they hold the language
// still shown, the one being left.
void TTranslatorManager::AddToPropertiesFirstLang() {
    const auto first = FirstLists();
    for (TStrings* list : first) {
        list->clear();
    }
    for (const TObject& object : Objects) {
        for (const TRow& row : Capture(object)) {
            for (std::size_t p = 0; p < row.size(); ++p) {
                first[p]->push_back(row[p]);
            }
        }
    }
}

// With an empty second caption list nothing is stored for the other language: each row gets empty
// caption and hint, or "N/A" where the first has it, plus a copy of the first geometry. Otherwise,
// only when rows changed, "N/A" is carried over for caption and hint, and rows with an empty
// second Top take the first geometry. Changed is cleared either way.
void TTranslatorManager::CopyPropertiesSecondLang() {
    const auto first = FirstLists();
    const auto second = SecondLists();
    const std::size_t rows = Translator->ComponentName.size();
    if (second[0]->empty()) {
        // No stored data: the other language starts without texts, with the same geometry.
        for (std::size_t row = 0; row < rows; ++row) {
            for (std::size_t p = 0; p < 2; ++p) {
                second[p]->push_back(At(*first[p], row) == kNA ? kNA : "");
            }
            for (std::size_t p = 2; p < 6; ++p) {
                second[p]->push_back(At(*first[p], row));
            }
        }
        Changed = false;
    } else if (Changed) {
        for (std::size_t row = 0; row < rows; ++row) {
            for (std::size_t p = 0; p < 2; ++p) {
                if (At(*first[p], row) == kNA) {
                    Put(*second[p], row, kNA);
                }
            }
            if (At(*second[2], row).empty()) {  // a row inserted for a new component
                for (std::size_t p = 2; p < 6; ++p) {
                    Put(*second[p], row, At(*first[p], row));
                }
            }
        }
        Changed = false;
    }
}

void TTranslatorManager::switchStringLists() {
    const auto first = FirstLists();
    const auto second = SecondLists();
    for (std::size_t p = 0; p < first.size(); ++p) {
        // Swapping whole lists exchanges the languages; afterwards the first lists hold the
        // language to show and the second ones what was just captured.
        std::swap(*first[p], *second[p]);
    }
}

// Writes the current first-list row into one object and advances `row` past every row the object
// owns, keeping later objects aligned with ComponentName; setGeometry takes x before y, so Left
// (3) precedes Top (2), and numbers parse with kv::StrToInt.
void TTranslatorManager::Apply(const TObject& object, std::size_t& row, kv::TLanguage language) {
    const auto first = FirstLists();
    QObject* c = object.Component;
    auto* widget = qobject_cast<QWidget*>(c);
    auto value = [&](std::size_t p) -> const std::string& { return At(*first[p], row); };
    auto number = [&](std::size_t p) { return kv::StrToInt(value(p)); };
    switch (object.Kind) {
        case ctForm:
            TControlTranslator::SetCaption(c, value(0));
            TControlTranslator::SetHint(c, value(1));
            widget->resize(number(4), number(5));
            ++row;
            break;
        case ctCaptionControl:
            TControlTranslator::SetCaption(c, value(0));
            TControlTranslator::SetHint(c, value(1));
            widget->setGeometry(number(3), number(2), number(4), number(5));
            ++row;
            break;
        case ctLabel: {
            auto* label = static_cast<QLabel*>(c);
            TControlTranslator::SetCaption(c, value(0));
            TControlTranslator::SetHint(c, value(1));
            // Height stays as it is until after auto-sizing, then comes from the list; only the
            // fitted width is written back, into this language's first list.
            label->setGeometry(number(3), number(2), number(4), label->height());
            if (label->property("autoSize").toBool()) {
                // Re-fit the label to its new caption and remember the width it took.
                label->adjustSize();
                Put(*first[4], row, Num(label->width()));
            }
            label->resize(label->width(), number(5));
            ++row;
            break;
        }
        case ctEdit:
            TControlTranslator::SetHint(c, value(1));
            widget->setGeometry(number(3), number(2), number(4), number(5));
            ++row;
            break;
        case ctMenuItem:
            TControlTranslator::SetCaption(c, value(0));
            TControlTranslator::SetHint(c, value(1));
            ++row;
            break;
        case ctTabControl: {
            auto* tabs = static_cast<QTabBar*>(c);
            for (int i = 0; i < tabs->count(); ++i, ++row) {
                // The loop's ++row moves value(0) to the next row for each tab.
                tabs->setTabText(i, Q(value(0)));
            }
            break;
        }
        case ctComboBox: {
            auto* combo = static_cast<QComboBox*>(c);
            for (int i = 0; i < combo->count(); ++i, ++row) {
                combo->setItemText(i, Q(value(0)));
            }
            break;
        }
        case ctListBox: {
            auto* list = static_cast<QListWidget*>(c);
            for (int i = 0; i < list->count(); ++i, ++row) {
                list->item(i)->setText(Q(value(0)));
            }
            break;
        }
        case ctAngleEdit:
            // Angle edits use no row and switch through their own SetEnglish or SetFrench method,
            // called with true; if the object has no such invokable method, invokeMethod returns
            // false and nothing changes.
            QMetaObject::invokeMethod(c, language == kv::lgEnglish ? "SetEnglish" : "SetFrench",
                                      Q_ARG(bool, true));
            break;
        default:
            break;
    }
}

void TTranslatorManager::TranslateComponents(const kv::TLanguage& language) {
    // There is no design time here, so the lists are always brought in step with the form.
    AddComponentsToObjectsList();
    // Each step relies on the one before: adjusting compares the new names with those just saved,
    // the second lists are seeded from the fresh capture, and the swap must precede applying so
    // the new language reaches the form.
    AddToComponentName();
    AdjustChangesOnComponents();
    AddToPropertiesFirstLang();
    CopyPropertiesSecondLang();
    switchStringLists();
    ApplyObjects(language);
}

// Objects is emptied whether applying succeeds or throws, so every caller rebuilds it first.
void TTranslatorManager::ApplyObjects(kv::TLanguage language) {
    try {
        std::size_t row = 0;
        for (const TObject& object : Objects) {
            Apply(object, row, language);
        }
    } catch (...) {
        Objects.clear();
        throw;
    }
    Objects.clear();
}

// Applies the stored first lists without capturing or swapping, and refuses when the stored row
// names differ at all, in case or order included, from those the form produces now.
void TTranslatorManager::ApplyFirstLang() {
    AddComponentsToObjectsList();
    if (AllRowNames() != Translator->ComponentName) {
        Objects.clear();
        throw kv::Exception("The stored translations of " + Name(Owner) +
                            " do not list the components of the form");
    }
    ApplyObjects(Translator->GetLanguage());
}

// --- editor operations ----------------------------------------------------------------------

namespace {

// Grows the grid to hold the row and at least three columns, then hands a new item to the grid,
// which takes ownership of it.
void SetCell(QTableWidget* grid, int row, int column, const std::string& text) {
    if (grid->rowCount() <= row) {
        grid->setRowCount(row + 1);
    }
    if (grid->columnCount() < 3) {
        grid->setColumnCount(3);
    }
    grid->setItem(row, column, new QTableWidgetItem(Q(text)));
}

std::string Cell(const QTableWidget* grid, int row, int column) {
    const QTableWidgetItem* item = grid->item(row, column);
    return item != nullptr ? Str(item->text()) : "";
}

// Row 0 is the header, so list entry i goes to grid row i + 1.
void FillColumn(QTableWidget* grid, int column, const TStrings& list) {
    for (std::size_t i = 0; i < list.size(); ++i) {
        SetCell(grid, static_cast<int>(i) + 1, column, list[i]);
    }
}

}  // namespace

// Nothing happens for a translator without rows; column 1 is titled with the shown language and
// column 2 with the other, matching the first and second lists.
void TTranslatorManager::FillStringGridComponentsName(QTableWidget* grid) const {
    const TStrings& names = Translator->ComponentName;
    if (names.empty()) {
        return;
    }
    grid->setColumnCount(3);
    grid->setRowCount(static_cast<int>(names.size()) + 1);
    const bool french = Translator->GetLanguage() == kv::lgFrench;
    SetCell(grid, 0, 0, "Components Name");
    SetCell(grid, 0, 1, french ? "French" : "English");
    SetCell(grid, 0, 2, french ? "English" : "French");
    FillColumn(grid, 0, names);
}

void TTranslatorManager::FillStringGridCaptionFirstLang(QTableWidget* grid) const {
    FillColumn(grid, 1, Translator->CaptionFirstLang);
}

void TTranslatorManager::FillStringGridCaptionSecondLang(QTableWidget* grid) const {
    FillColumn(grid, 2, Translator->CaptionSecondLang);
}

void TTranslatorManager::LoadNewStringGrid(QTableWidget* grid) const {
    // SelectedProperty picks one of the six properties in FirstLists order; a value outside 0 to 5
    // makes std::array::at throw std::out_of_range.
    FillColumn(grid, 1, *FirstLists().at(static_cast<std::size_t>(SelectedProperty)));
    FillColumn(grid, 2, *SecondLists().at(static_cast<std::size_t>(SelectedProperty)));
}

// Replaces both lists of the selected property with grid rows 1 onward, so the grid needs one row
// per ComponentName entry to keep the lists parallel.
void TTranslatorManager::SaveCurrentPropertyInStringLists(QTableWidget* grid) {
    TStrings* first = FirstLists().at(static_cast<std::size_t>(SelectedProperty));
    TStrings* second = SecondLists().at(static_cast<std::size_t>(SelectedProperty));
    first->clear();
    second->clear();
    for (int row = 1; row < grid->rowCount(); ++row) {
        first->push_back(Cell(grid, row, 1));
        second->push_back(Cell(grid, row, 2));
    }
}

// Swaps the translator's lists and the grid's two language columns, header row included; the
// translator's language and the components stay as they are.
void TTranslatorManager::SwitchLanguage(QTableWidget* grid, const kv::TLanguage& language) {
    if (language == Translator->GetLanguage()) {
        return;
    }
    switchStringLists();
    for (int row = 0; row < grid->rowCount(); ++row) {
        const std::string one = Cell(grid, row, 1);
        SetCell(grid, row, 1, Cell(grid, row, 2));
        SetCell(grid, row, 2, one);
    }
}
