#pragma once
// The About box: program name, version and rights line; its texts are set by the caller.

#include <QDialog>

class QFrame;
class QLabel;
class QPushButton;
class TImage;

namespace kv {

class TFormUpdateZelbAbout : public QDialog {
    Q_OBJECT
  public:
    explicit TFormUpdateZelbAbout(QWidget* owner);

    QFrame* Panel1;
    TImage* ProgramIcon;
    QLabel* LabelProductName;
    QLabel* LabelVersion;
    QLabel* LabelCopyright;
    QPushButton* ButtonOk;
};

}  // namespace kv
