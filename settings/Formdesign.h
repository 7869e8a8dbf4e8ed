#pragma once
// What the dialogs of this folder share: the standard box for a failure that escapes a handler,
// and the program's title for plain boxes.

#include <QString>
#include <exception>
#include <string>

#include "common/Language.h"
#include "translate/Qtext.h"

namespace kv {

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
