#pragma once
// Asks for the folder of the extract's .dbf tables. Callers put the current path in
// ComboBoxPath, show the dialog modally and after OK read the combo box's text: a folder holding
// at least one .dbf file, without trailing separator.

#include <QDialog>
#include <functional>
#include <string>

#include "common/Language.h"
#include "translate/Tdesignedform.h"

class QComboBox;
class QLabel;
class QPushButton;
class TTranslator;

namespace kv {

class TChangePathForm : public TDesignedForm {
    Q_OBJECT
  public:
    TChangePathForm(QWidget* owner, const TLanguage& language);

    // QDialog::Accepted when left with OK.
    int ShowModal() { return exec(); }

    void SetLanguage(const TLanguage& language);
    // True when `path` is an existing folder holding a .dbf file; otherwise says why in a box.
    bool ValidatePath(const std::string& path) const;
    void ButtonBrowseClick();
    void ButtonOkClick();

    // How the directory dialog is shown modally; tests replace it to answer it.

    QLabel* LabelPath;
    QComboBox* ComboBoxPath;
    QPushButton* ButtonOk;
    QPushButton* ButtonCancel;
    QPushButton* ButtonBrowse;

  private:
    void CreateComponents();
    std::string Tr(const std::string& english, const std::string& french) const {
        return kv::Tr(FLanguage, english, french);
    }

    TLanguage FLanguage = lgEnglish;
};

// True when `folder` holds a file whose name ends in ".dbf", in any case.
bool HasDbfFile(const std::string& folder);

}  // namespace kv
