#pragma once
// The HTTP proxy dialog. After OK its three fields hold what the user confirmed.

#include <QDialog>
#include <string>

#include "common/Language.h"
#include "translate/Tdesignedform.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TTranslator;

namespace kv {

class TRzNumericEdit;

class TFormProxySettings : public TDesignedForm {
    Q_OBJECT
  public:
    TFormProxySettings(QWidget* owner, const TLanguage& lang);
    TFormProxySettings(QWidget* owner, const bool& useProxy, const std::string& server,
                       const int& port, const TLanguage& lang);

    // QDialog::Accepted when left with OK.
    int ShowModal() { return exec(); }

    void SetLanguage(const TLanguage& lang);
    void ButtonOkClick();
    void CheckBoxUseProxyClick();

    bool FUseProxy = false;
    std::string FProxyServer;
    int FProxyPort = 0;
    TLanguage FLanguage = lgEnglish;

    QCheckBox* CheckBoxUseProxy;
    QLabel* Label1;
    QLineEdit* EditProxyServer;
    QLabel* Label2;
    TRzNumericEdit* RzNumericEditProxyPort;
    QPushButton* ButtonOk;
    QPushButton* ButtonCancel;

  private:
    void CreateComponents();
    // The background of an edit field: white when it can be edited, the buttons' face otherwise.
    void SetFieldColour(QWidget* field, const QColor& colour);
};

}  // namespace kv
