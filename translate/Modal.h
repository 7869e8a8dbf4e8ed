#pragma once
// Every modal box of the program runs through ExecModal, so one handler can stand in for the
// user (tests answer the boxes themselves), as SetMessageBoxHandler does for message boxes.

#include <functional>

class QDialog;

namespace kv {

using ModalHandler = std::function<int(QDialog& box)>;

// Runs `box` modally and returns its result: QDialog::exec, or the installed handler.
int ExecModal(QDialog& box);
// Installs `handler` (null: QDialog::exec again) and returns the one it replaces.
ModalHandler SetModalHandler(ModalHandler handler);

}  // namespace kv
