/*
 * Keeps a form's shown language and its thirteen parallel lists, has its TTranslatorManager
 * translate the owning form, and keeps the main form's string manager in step. Translate and
 * SetLanguage record the new language, let the manager rebuild and apply the lists, then switch
 * the string manager and fire OnLanguageChange, in that order. The stored form is the language
 * identifier followed by the lists in kStoredLists order, and reading expects exactly that order.
 * LoadDesign reads stored data and applies it to the form without any switch.
 */
#include "translate/Ttranslator.h"

#include <QWidget>

#include "common/Exceptions.h"
#include "translate/Tstringmanager.h"
#include "translate/Ttranslatormanager.h"

namespace {

// Set by SetApplicationMainForm; while it is null, SwitchStringManager finds no string manager and
// does nothing.
QObject* gMainForm = nullptr;

const char* LanguageIdent(kv::TLanguage language) {
    // Any value other than lgEnglish is written as lgFrench.
    return language == kv::lgEnglish ? "lgEnglish" : "lgFrench";
}

}  // namespace

// The thirteen lists in their stored order, after the language.
const std::pair<const char*, TStrings TTranslator::*> TTranslator::kStoredLists[13] = {
    {"ComponentName", &TTranslator::ComponentName},
    {"CaptionFirstLang", &TTranslator::CaptionFirstLang},
    {"CaptionSecondLang", &TTranslator::CaptionSecondLang},
    {"HintFirstLang", &TTranslator::HintFirstLang},
    {"HintSecondLang", &TTranslator::HintSecondLang},
    {"TopFirstLang", &TTranslator::TopFirstLang},
    {"TopSecondLang", &TTranslator::TopSecondLang},
    {"LeftFirstLang", &TTranslator::LeftFirstLang},
    {"LeftSecondLang", &TTranslator::LeftSecondLang},
    {"WidthFirstLang", &TTranslator::WidthFirstLang},
    {"WidthSecondLang", &TTranslator::WidthSecondLang},
    {"HeightFirstLang", &TTranslator::HeightFirstLang},
    {"HeightSecondLang", &TTranslator::HeightSecondLang},
};

void SetApplicationMainForm(QObject* form) {
    gMainForm = form;
}

void SetDesignStyle(QWidget* form) {
    form->setWindowFlag(Qt::MSWindowsFixedSizeDialogHint);
    form->setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    // A named family (installed with the program's packages), so a text measures the same on
    // every machine and the pixel layout holds it everywhere.
    QFont font = form->font();
    font.setFamilies({QStringLiteral("DejaVu Sans")});
    font.setPointSize(8);
    form->setFont(font);
}
QObject* ApplicationMainForm() {
    return gMainForm;
}

TTranslator::TTranslator(QWidget* owner)
    : QObject(owner), Manager(std::make_unique<TTranslatorManager>(this)) {
    setObjectName("Translator");
}

TTranslator::~TTranslator() = default;

QWidget* TTranslator::Owner() const {
    return qobject_cast<QWidget*>(parent());
}

// ChangeLanguage is used rather than Translate, so only the translator fires OnLanguageChange, not
// the string manager.
void TTranslator::SwitchStringManager(kv::TLanguage language) {
    if (auto* strings =
            qobject_cast<TStringManager*>(TTranslatorManager::GetTStringManager(gMainForm))) {
        strings->ChangeLanguage(language);
    }
}

void TTranslator::Translate(const kv::TLanguage& language) {
    if (language == FLanguage) {
        return;
    }
    FLanguage = language;
    Manager->TranslateComponents(language);
    SwitchStringManager(language);
    if (OnLanguageChange) {
        OnLanguageChange(this);
    }
}

void TTranslator::SetLanguage(kv::TLanguage language) {
    // Busy turns away a nested call made while components are being translated; such a call does
    // not even record its language.
    if (Busy || language == FLanguage) {
        return;
    }
    FLanguage = language;
    if (ComponentName.empty()) {
        return;
    }
    Busy = true;
    // Busy is cleared before rethrowing so later calls are not ignored; FLanguage keeps the new
    // value even though the form was not fully translated.
    try {
        Manager->TranslateComponents(language);
    } catch (...) {
        Busy = false;
        throw;
    }
    SwitchStringManager(language);
    if (OnLanguageChange) {
        OnLanguageChange(this);
    }
    Busy = false;
}

std::string TTranslator::WriteData() const {
    std::string out;
    kv::WriteIdentProperty(out, "Language", LanguageIdent(FLanguage));
    for (const auto& [name, list] : kStoredLists) {
        kv::WriteListProperty(out, name, this->*list);
    }
    return out;
}

void TTranslator::ReadData(std::string_view bytes) {
    kv::TPropertyReader reader(bytes);
    const std::string language = reader.Expect("Language", kv::vaIdent);
    if (language != "lgEnglish" && language != "lgFrench") {
        throw kv::Exception("Stored form: unknown language " + language);
    }
    // All thirteen lists are read into temporaries first, so a malformed or misordered property
    // throws before the language or any member list changes.
    std::vector<TStrings> read;
    for (const auto& [name, list] : kStoredLists) {
        read.push_back(kv::BytesToStrings(reader.Expect(name, kv::vaBinary)));
    }
    FLanguage = language == "lgEnglish" ? kv::lgEnglish : kv::lgFrench;
    for (std::size_t i = 0; i < read.size(); ++i) {
        this->*kStoredLists[i].second = std::move(read[i]);
    }
}

void TTranslator::LoadDesign(std::string_view bytes) {
    ReadData(bytes);
    Manager->ApplyFirstLang();
}
