#pragma once
// The work behind a translator: finds the form's translatable components, names one row per
// translatable item, keeps the translator's lists in step with the form, captures what is shown,
// swaps the language pairs and applies the other language.

#include <array>
#include <string>
#include <vector>

#include "common/Language.h"
#include "translate/Storedform.h"

class QObject;
class QTableWidget;
class TTranslator;

enum TComponentType {
    ctForm = 0,
    ctFrame = 1,
    ctQuickRep = 2,
    ctCaptionControl = 3,
    ctUnknown = 4,
    ctTranslator = 5,
    ctAngleEdit = 6,
    ctMenuItem = 7,
    ctRadioGroup = 8,
    ctRzRadioGroup = 9,
    ctTabControl = 10,
    ctComboBox = 11,
    ctListBox = 12,
    ctLabeledEdit = 13,
    ctStatusBar = 14,
    ctQRLabel = 15,
    ctEdit = 16,
    ctLabel = 17,
};

// Reads and writes the caption (the text a control shows) and the hint of any component.
class TControlTranslator {
  public:
    static std::string GetCaption(const QObject* component);
    static void SetCaption(QObject* component, const std::string& caption);
    static std::string GetHint(const QObject* component);
    static void SetHint(QObject* component, const std::string& hint);
};

class TTranslatorManager {
  public:
    explicit TTranslatorManager(TTranslator* translator);

    void TranslateComponents(const kv::TLanguage& language);
    // Applies the shown-language lists to the form as they stand, without capturing anything
    // first: what loading a form from its stored data does. Throws kv::Exception when the
    // stored rows are not the form's rows.
    void ApplyFirstLang();

    static TComponentType getComponentType(const QObject* component);
    QObject* GetTTranslatorOwner(TComponentType& kind) const;
    // The first child of `parent` whose class or an ancestor class is TStringManager.
    static QObject* GetTStringManager(QObject* parent);
    // 0..9 as "00n", 10..99 as "0nn", larger numbers unpadded.
    static std::string SetNumber(int number);

    // The steps of a switch.
    void AddComponentsToObjectsList();
    void AddToComponentName();
    void AdjustChangesOnComponents();
    void AddToPropertiesFirstLang();
    void CopyPropertiesSecondLang();
    void switchStringLists();

    // A design-time editor's view on a three-column grid (names, then the two languages).
    void FillStringGridComponentsName(QTableWidget* grid) const;
    void FillStringGridCaptionFirstLang(QTableWidget* grid) const;
    void FillStringGridCaptionSecondLang(QTableWidget* grid) const;
    void LoadNewStringGrid(QTableWidget* grid) const;
    void SaveCurrentPropertyInStringLists(QTableWidget* grid);
    void SwitchLanguage(QTableWidget* grid, const kv::TLanguage& language);

    int SelectedProperty = 0;  // 0 caption, 1 hint, 2 top, 3 left, 4 width, 5 height
    bool Prepared = false;

  private:
    struct TObject {
        std::string Name;
        QObject* Component;
        TComponentType Kind;
    };
    using TRow = std::array<std::string, 6>;  // caption, hint, top, left, width, height

    std::array<TStrings*, 6> FirstLists() const;
    std::array<TStrings*, 6> SecondLists() const;
    static std::vector<std::string> RowNames(const TObject& object);
    TStrings AllRowNames() const;  // of the objects list, in its order
    static std::vector<TRow> Capture(const TObject& object);
    void Apply(const TObject& object, std::size_t& row, kv::TLanguage language);
    void ApplyObjects(kv::TLanguage language);

    TTranslator* Translator;
    QObject* Owner;
    TComponentType OwnerKind;
    std::vector<TObject> Objects;
    TStrings PreviousNames;
    bool Changed = false;
};
