#pragma once
// Qt's own texts (the buttons of message boxes, the labels of its file dialogs) in the
// interface's language, so that a French box does not answer "Yes" / "No".

#include "common/Language.h"

namespace kv {

// Loads Qt's translations for `language` into the application, replacing those of the language
// before. False when they are not installed (the boxes then keep Qt's English); without an
// application object it does nothing.
bool UseQtTranslations(TLanguage language);

}  // namespace kv
