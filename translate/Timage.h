#pragma once
// A picture on a form. It is a QLabel underneath but not a label: translators leave it alone.

#include <QLabel>

class TImage : public QLabel {
    Q_OBJECT
  public:
    using QLabel::QLabel;
};
