#pragma once
// A numbered table of texts in English and French for messages that code produces. It lives on
// the application's main form; every translator that switches language switches it too.

#include <QObject>
#include <functional>
#include <string_view>

#include "common/Language.h"
#include "translate/Storedform.h"

// A value holder that gives a design-time editor a property to attach to.
class TPropertyTypeString {
  public:
    void Assign(const TPropertyTypeString& other) { PropertyValue = other.PropertyValue; }
    int PropertyValue = 0;
};

class TStringManager : public QObject {
    Q_OBJECT
  public:
    explicit TStringManager(QObject* owner = nullptr) : QObject(owner) {}

    // Text `index` in the current language; empty outside the table or past a shorter list.
    std::string GetString(int index) const;
    std::string operator[](int index) const { return GetString(index); }
    int GetCount() const { return static_cast<int>(English.size()); }

    kv::TLanguage GetLanguage() const { return Language; }
    // Sets the language without firing OnLanguageChange (what translators call).
    void ChangeLanguage(kv::TLanguage language) { Language = language; }
    // Sets the language and fires OnLanguageChange when it changed.
    void Translate(kv::TLanguage language);

    // The stored form: the two lists as the binary properties EnglishStringList and
    // FrenchStringList.
    std::string WriteData() const;
    void ReadData(std::string_view bytes);

    TStrings English;
    TStrings French;
    TPropertyTypeString* EditTranslationLayout = nullptr;
    std::function<void(QObject* sender)> OnLanguageChange;

  private:
    kv::TLanguage Language = kv::lgEnglish;
};
