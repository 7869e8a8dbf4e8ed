#pragma once
// What the dialogs of this folder share: their fixed size across language switches, the
// standard box for a failure that escapes a handler, and the program's title for plain boxes.

#include <QString>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "common/Language.h"
#include "translate/Qtext.h"

class QObject;
class QWidget;
class TTranslator;

namespace kv {

// Gives `form` its designed components and applies the English column of its stored
// translations; the form keeps that size.
void LoadFormDesign(QWidget* form, TTranslator* translator, std::vector<QObject*> components,
                    std::string_view translations);
// Switches `form` to `language`; the form takes the size of that language and keeps it.
void TranslateForm(QWidget* form, TTranslator* translator, TLanguage language);

// The title of the program's plain message boxes.
std::string ApplicationTitle();
// The box that reports a failure no handler caught: the message with the error icon.
void ShowException(const std::exception& error);

// Runs a button's handler; a failure that escapes it is shown in the standard box.
template <class Handler>
void RunHandler(Handler&& handler) {
    try {
        handler();
    } catch (const std::exception& error) {
        ShowException(error);
    }
}

}  // namespace kv
