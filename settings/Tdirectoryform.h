#pragma once
// The folder chooser: drives, folder tree, the files of the folder through a mask, and the chosen
// folder, which it offers to create when it does not exist. Callers set the caption, Directory and
// the file list's mask, show it modally, and after OK read Directory (ending with "/").

#include <QDialog>
#include <functional>
#include <string>

#include "common/Language.h"
#include "translate/Tdesignedform.h"

class QFrame;
class QLabel;
class QLineEdit;
class QModelIndex;
class QPushButton;
class TTranslator;

namespace kv {

class TDirectoryListBox;
class TFileListBox;
class TRzDriveComboBox;

class TDirectoryForm : public TDesignedForm {
    Q_OBJECT
  public:
    TDirectoryForm(QWidget* owner, const TLanguage& language);

    // QDialog::Accepted when left with OK.
    int ShowModal() { return exec(); }

    void SetLanguage(const TLanguage& language);
    void SetShowNetworkServers(const bool& show);
    // The nearest existing folder of `dir` (itself when it exists), ending with "/".
    std::string ValidatedDir(const std::string& dir) const;

    void FormShow();
    void ButtonOkClick();
    void ListBoxDirectoryClick(const QModelIndex& index);
    void ComboBoxDriveChange();
    void EditDirChange();
    void ButtonSelNetWorkClick();

    bool CheckOnShow = true;
    std::string NetworkStatusText;
    std::string Directory;

    // Opens a drive's root to read it: 0, or the system's error number. Tests replace it to
    // stand for a drive that cannot be read.
    std::function<int(const std::string& root)> OpenDrive;
    // How the desktop's folder browser is shown modally; tests replace it to answer it.

    QFrame* Panel1;
    QLabel* LabelDrive;
    TRzDriveComboBox* ComboBoxDrive;
    QPushButton* ButtonSelNetWork;
    QLabel* LabelDirectory;
    TDirectoryListBox* ListBoxDirectory;
    QLabel* LabelFileMask;
    TFileListBox* ListBoxFile;
    QLabel* LabelSelected;
    QLineEdit* EditDir;
    QPushButton* ButtonOk;
    QPushButton* ButtonCancel;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void CreateComponents();
    // Moves the tree to `folder` on its drive; the drive box follows.
    void MoveTree(const std::string& folder);
    std::string Tr(const std::string& english, const std::string& french) const {
        return kv::Tr(FLanguage, english, french);
    }

    TLanguage FLanguage = lgEnglish;
};

// The process's current folder.
std::string CurrentFolder();

}  // namespace kv
