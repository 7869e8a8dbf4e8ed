/*
 * Routes kv::ShowMsg through a QMessageBox. InstallQtMessageBox registers QtMessageBox as the
 * handler. The handler turns the button-type and icon bits of the flags into Qt buttons and an
 * icon, and runs the box modally over the active window. It then maps the pressed button back to
 * the ID codes that ShowMsg callers compare against.
 */
#include "app/Qtmessagebox.h"

#include <QApplication>
#include <QMessageBox>

#include "common/Showmsg.h"

namespace kv {
namespace {

int QtMessageBox(const std::string& text, const std::string& caption, int flags) {
    using B = QMessageBox::StandardButton;
    QMessageBox::StandardButtons buttons;
    // Only the button-type bits choose the buttons; any type value outside these cases gets a
    // single Ok button.
    switch (flags & MB_TYPEMASK) {
        case MB_OKCANCEL:
            buttons = B::Ok | B::Cancel;
            break;
        case MB_ABORTRETRYIGNORE:
            buttons = B::Abort | B::Retry | B::Ignore;
            break;
        case MB_YESNOCANCEL:
            buttons = B::Yes | B::No | B::Cancel;
            break;
        case MB_YESNO:
            buttons = B::Yes | B::No;
            break;
        case MB_RETRYCANCEL:
            buttons = B::Retry | B::Cancel;
            break;
        default:
            buttons = B::Ok;
    }
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // The icon is read from the 0xF0 bits alone; a value that matches no case leaves NoIcon.
    switch (flags & 0xF0) {
        case MB_ICONERROR:
            icon = QMessageBox::Critical;
            break;
        case MB_ICONQUESTION:
            icon = QMessageBox::Question;
            break;
        case MB_ICONWARNING:
            icon = QMessageBox::Warning;
            break;
        case MB_ICONINFORMATION:
            icon = QMessageBox::Information;
            break;
    }
    QMessageBox box(icon, QString::fromStdString(caption), QString::fromStdString(text), buttons,
                    QApplication::activeWindow());
    // exec blocks in a nested event loop until the box closes, then returns the StandardButton
    // that was pressed.
    switch (box.exec()) {
        case B::Ok:
            return IDOK;
        case B::Cancel:
            return IDCANCEL;
        case B::Abort:
            return IDABORT;
        case B::Retry:
            return IDRETRY;
        case B::Ignore:
            return IDIGNORE;
        case B::Yes:
            return IDYES;
        case B::No:
            return IDNO;
        default:
            return SafeDefaultAnswer(flags);  // closed without a button
    }
}

}  // namespace

void InstallQtMessageBox() {
    // Showing the box needs a running QApplication, so ShowMsg calls that reach this handler must
    // come after one exists.
    SetMessageBoxHandler(QtMessageBox);
}

}  // namespace kv
