#pragma once
// A form drawn from its stored design: its components, made in the design's order under their
// component names, go to a translator that holds both languages' texts and geometry. Every form
// of the program is built this way.

#include <QDialog>
#include <string_view>

#include "common/Language.h"
#include "translate/Ttranslator.h"

namespace kv {

class TDesignedForm : public QDialog {
  public:
    TTranslator* Translator;  // the design's first component

  protected:
    // `name` is the form's component name. A form of `fixedSize` takes the size of the language
    // it shows and keeps it; otherwise it sizes itself (the main window).
    TDesignedForm(QWidget* owner, const char* name, bool fixedSize = true);

    // A component of the design under its component name.
    template <class T>
    T* Designed(T* component, const char* name) {
        return Components.Add(component, name);
    }
    // Gives the translator the components made so far and applies the design's first language.
    void LoadDesign(std::string_view translations);
    // Shows the form in `language`.
    void TranslateTo(TLanguage language);

  private:
    template <class Change>
    void Resizing(Change&& change);

    TDesignedComponents Components;
    bool FixedSize;
};

}  // namespace kv
