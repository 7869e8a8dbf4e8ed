#pragma once
// The sign button of the angle edit: it takes the keys a dialog would otherwise use. Enter moves
// to the next control when TabOnEnter is set (and does nothing else either way), Space presses
// the button at once; other keys are dropped. Tab still moves the focus.

#include <QPushButton>

class TMyButton : public QPushButton {
    Q_OBJECT
  public:
    explicit TMyButton(QWidget* parent = nullptr);

    bool TabOnEnter = false;

  protected:
    void keyPressEvent(QKeyEvent* event) override;
};
