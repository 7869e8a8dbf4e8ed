#pragma once
// The settings dialog: download address, proxy (through the proxy dialog), the publisher's public
// key, broadcast database folder and index kinds. It edits the settings record in memory; the
// record is saved after the next successful update.

#include <QDialog>
#include <functional>
#include <string>

#include "settings/Tupdatezelboptions.h"
#include "translate/Tdesignedform.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TTranslator;

namespace kv {

class TFormUpdateZelbOptions : public TDesignedForm {
    Q_OBJECT
  public:
    TFormUpdateZelbOptions(QWidget* owner, TUpdateZelbOptions& options);

    // Shows the dialog modally: QDialog::Accepted when it was left with OK, after which the
    // record holds the new settings.
    int ShowModal() { return exec(); }

    void SetLanguage(const TLanguage& lang);
    // Stores the settings and closes with OK, after checking the public key (empty, or a minisign
    // public key) and checking (and if asked creating) the folder. A folder that cannot be
    // created throws kv::Exception; the button shows it in a box.
    void ButtonOkClick();
    void ButtonBrowseClick();
    void ButtonResetUrlClick();
    void ButtonProxySettingsClick();

    // How the directory and proxy dialogs are shown modally; tests replace it to answer them.

    QGroupBox* GroupBox1;
    QLabel* Label3;
    QLineEdit* EditAddress;
    QPushButton* ButtonResetUrl;
    QPushButton* ButtonProxySettings;
    QLabel* Label8;
    QLineEdit* EditPublicKey;
    QGroupBox* GroupBox2;
    QLabel* Label1;
    QLineEdit* EditBroadcastPath;
    QPushButton* ButtonBrowse;
    QLabel* Label5;
    QLabel* Label2;
    QLabel* Label4;
    QCheckBox* CheckBoxCreateNdx;
    QCheckBox* CheckBoxCreateMdx;
    QLabel* Label7;
    QLabel* Label6;
    QPushButton* ButtonOk;
    QPushButton* ButtonCancel;

  private:
    void CreateComponents();
    std::string Tr(const std::string& english, const std::string& french) const {
        return kv::Tr(FOptions->Language, english, french);
    }

    TUpdateZelbOptions* FOptions;
};

// The folder offered when no broadcast database folder is set: "broadcast/" in the user's home.
std::string DefaultBroadcastFolder();

}  // namespace kv
