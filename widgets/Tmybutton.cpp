/*
 * A push button whose key handling keeps keys from the surrounding dialog.
 */
#include "widgets/Tmybutton.h"

#include <QCoreApplication>
#include <QKeyEvent>

TMyButton::TMyButton(QWidget* parent) : QPushButton(parent) {
    // Without auto-default a dialog does not make it the default button for Enter.
    setAutoDefault(false);
}

void TMyButton::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (TabOnEnter) {
                QCoreApplication::postEvent(
                    this, new QKeyEvent(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier));
            }
            break;
        case Qt::Key_Space:
            click();
            break;
        default:
            break;  // dropped
    }
    // Every key is accepted, so none reaches the parent.
    event->accept();
}
