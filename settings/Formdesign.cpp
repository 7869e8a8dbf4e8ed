/*
 * Gives the dialogs the program's display name as their message-box title, and reports an escaped
 * exception's message in an error box.
 */
#include "settings/Formdesign.h"

#include <QGuiApplication>
#include <QWidget>

#include "common/Showmsg.h"
#include "translate/Ttranslator.h"

namespace kv {
std::string ApplicationTitle() {
    return QGuiApplication::applicationDisplayName().toStdString();
}

void ShowException(const std::exception& error) {
    ShowMsg(error.what(), ApplicationTitle(), MB_OK | MB_ICONERROR);
}

}  // namespace kv
