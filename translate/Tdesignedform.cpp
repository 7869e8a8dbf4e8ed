/*
 * Components made through Designed are kept until LoadDesign hands them to the translator, so
 * every component must exist before that call; loading and language switches both run inside
 * Resizing.
 */
#include "translate/Tdesignedform.h"

namespace kv {

TDesignedForm::TDesignedForm(QWidget* owner, const char* name, bool fixedSize)
    : QDialog(owner), FixedSize(fixedSize) {
    setObjectName(name);
    SetDesignStyle(this);
    Translator = Designed(new TTranslator(this), "Translator");
}

// The translator sets a fixed form's size; between switches the user cannot change it.
template <class Change>
void TDesignedForm::Resizing(Change&& change) {
    if (!FixedSize) {
        change();
        return;
    }
    // The limits are lifted so that the translator's geometry can change the size of a fixed form.
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    struct Fix {
        QWidget* Form;
        // The destructor fixes the form at its new size even when the change throws.
        ~Fix() { Form->setFixedSize(Form->size()); }
    } fix{this};
    change();
}

void TDesignedForm::LoadDesign(std::string_view translations) {
    Translator->SetOwnedComponents(std::move(Components.List));
    Components.List.clear();
    Resizing([&] { Translator->LoadDesign(translations); });
}

void TDesignedForm::TranslateTo(TLanguage language) {
    Resizing([&] { Translator->Translate(language); });
}

}  // namespace kv
