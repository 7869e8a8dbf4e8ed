#include "settings/Formdesign.h"

#include <QGuiApplication>
#include <QWidget>

#include "common/Showmsg.h"
#include "translate/Ttranslator.h"

namespace kv {
namespace {

// The translator sets the form's size; between switches the user cannot change it.
template <class Change>
void Resizing(QWidget* form, Change&& change) {
    form->setMinimumSize(0, 0);
    form->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    struct Fix {
        QWidget* Form;
        ~Fix() { Form->setFixedSize(Form->size()); }
    } fix{form};
    change();
}

}  // namespace

void LoadFormDesign(QWidget* form, TTranslator* translator, std::vector<QObject*> components,
                    std::string_view translations) {
    translator->SetOwnedComponents(std::move(components));
    Resizing(form, [&] { translator->LoadDesign(translations); });
}

void TranslateForm(QWidget* form, TTranslator* translator, TLanguage language) {
    Resizing(form, [&] { translator->Translate(language); });
}

std::string ApplicationTitle() {
    return QGuiApplication::applicationDisplayName().toStdString();
}

void ShowException(const std::exception& error) {
    ShowMsg(error.what(), ApplicationTitle(), MB_OK | MB_ICONERROR);
}

}  // namespace kv
