#pragma once
// A label for texts that may not fit it, such as user data (an address, a folder) or a long
// failure message. A text that fits is shown as it is. One that does not is shortened where it
// is drawn, and hovering shows it whole: on one line it loses its middle ("http://host/…/file"),
// wrapped it keeps its first line and as many of its last lines as fit, with a line "…" between.
// text() is always the whole text, so whoever reads or restores the text gets the user's data,
// and the shortening follows every change of text, font, language and size.

#include <QLabel>

namespace kv {

class TElidedLabel : public QLabel {
    Q_OBJECT
  public:
    // The text is shown as plain text: user data and messages are never read as markup.
    explicit TElidedLabel(QWidget* parent = nullptr) : QLabel(parent) {
        setTextFormat(Qt::PlainText);
    }

    // The text as it is drawn now.
    QString ShownText() const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

  private:
    bool Fits() const;
    QString WrappedShownText() const;
};

}  // namespace kv
