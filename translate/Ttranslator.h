#pragma once
// The bilingual property store of a form: for each translatable component (or item of one) its
// caption, hint and geometry in both interface languages, switched by one call. The lists are
// parallel, row i of each belonging to ComponentName[i]; the ...FirstLang lists always hold the
// language shown. "N/A" marks a value that does not apply to the row's kind of component.

#include <QObject>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "common/Language.h"
#include "translate/Storedform.h"

class QWidget;
class TTranslatorManager;

// A value holder that gives a design-time editor a property to attach to; its value has no
// meaning to the program.
class TPropertyTypeTranslator {
  public:
    void Assign(const TPropertyTypeTranslator& other) { PropertyValue = other.PropertyValue; }
    short PropertyValue = 0;
};

class TTranslator : public QObject {
    Q_OBJECT
  public:
    // `owner` is the form; the translator is its child named "Translator".
    explicit TTranslator(QWidget* owner);
    ~TTranslator() override;

    // Switches the form to `language`: records what is shown as the values of the language being
    // left, applies the other language's values, switches the application's string manager and
    // fires OnLanguageChange. Nothing happens when `language` is already shown.
    void Translate(const kv::TLanguage& language);
    // The property setter: as Translate, but ignored while translating, and with no stored rows
    // it only remembers the language.
    void SetLanguage(kv::TLanguage language);
    kv::TLanguage GetLanguage() const { return FLanguage; }

    TTranslatorManager* GetTranslatorManager() { return Manager.get(); }
    void SetEditProperties(const TPropertyTypeTranslator* value) { EditProperties.Assign(*value); }

    // The designed components of the form, in the order the form created them. Only these are
    // translated (besides the form itself); other child objects of the form are not.
    void SetOwnedComponents(std::vector<QObject*> components) { Owned = std::move(components); }
    const std::vector<QObject*>& OwnedComponents() const { return Owned; }
    QWidget* Owner() const;

    // The stored form: the language identifier and the thirteen lists as binary properties.
    std::string WriteData() const;
    // Replaces the language (without translating) and the lists with stored data; throws
    // kv::Exception on malformed data.
    void ReadData(std::string_view bytes);
    // Reads stored data and applies its shown language to the form: the form's design.
    void LoadDesign(std::string_view bytes);

    std::function<void(QObject* sender)> OnLanguageChange;
    TPropertyTypeTranslator EditProperties;

    TStrings ComponentName;
    TStrings CaptionFirstLang, CaptionSecondLang;
    TStrings HintFirstLang, HintSecondLang;
    TStrings TopFirstLang, TopSecondLang;
    TStrings LeftFirstLang, LeftSecondLang;
    TStrings WidthFirstLang, WidthSecondLang;
    TStrings HeightFirstLang, HeightSecondLang;

  private:
    static const std::pair<const char*, TStrings TTranslator::*> kStoredLists[13];
    void SwitchStringManager(kv::TLanguage language);

    kv::TLanguage FLanguage = kv::lgEnglish;
    std::unique_ptr<TTranslatorManager> Manager;
    std::vector<QObject*> Owned;
    bool Busy = false;
};

// The designed components of a form, in the order the form creates them, each under its
// component name: what the form gives its translator.
class TDesignedComponents {
  public:
    template <class T>
    T* Add(T* component, const char* name) {
        component->setObjectName(name);
        List.push_back(component);
        return component;
    }
    std::vector<QObject*> List;
};

// What every form of the program looks like: a dialog of fixed size without a help button, in
// the font its pixel geometry is drawn for: DejaVu Sans, 8 points.
void SetDesignStyle(QWidget* form);

// The application's main form, which may own the application's string manager.
void SetApplicationMainForm(QObject* form);
QObject* ApplicationMainForm();
