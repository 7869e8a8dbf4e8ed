#pragma once
// The HTTP proxy dialog. After OK its three fields hold what the user confirmed.

#include <QDialog>
#include <string>
#include <vector>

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

    // The proxy's user name and password shown when the dialog opens.
    void SetCredentials(const std::string& userName, const std::string& password);
    void SetLanguage(const TLanguage& lang);
    void ButtonOkClick();
    void CheckBoxUseProxyClick();

    bool FUseProxy = false;
    std::string FProxyServer;
    int FProxyPort = 0;
    std::string FProxyUserName;
    std::string FProxyPassword;
    TLanguage FLanguage = lgEnglish;

    QCheckBox* CheckBoxUseProxy;
    QLabel* Label1;
    QLineEdit* EditProxyServer;
    QLabel* Label2;
    TRzNumericEdit* RzNumericEditProxyPort;
    QLabel* Label3;
    QLineEdit* EditProxyUserName;
    QLabel* Label4;
    QLineEdit* EditProxyPassword;  // shown as dots
    QPushButton* ButtonOk;
    QPushButton* ButtonCancel;

  private:
    void CreateComponents();
    // The fields the box enables: server, port, user name, password.
    std::vector<QWidget*> Fields() const;
    // The background of an edit field: white when it can be edited, the buttons' face otherwise.
    void SetFieldColour(QWidget* field, const QColor& colour);
};

}  // namespace kv
