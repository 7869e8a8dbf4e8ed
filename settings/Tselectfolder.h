#pragma once
// The desktop's folder browser, for folders that the drive box does not reach (network shares
// mounted elsewhere, folders of other users). Fill the fields, call ShowModal, read the results.

#include <QUrl>
#include <functional>
#include <string>

class QDialog;
class QWidget;

namespace kv {

class TSelectFolder {
  public:
    // Browse flags, by value as the folder browsers of the broadcasting tools have always used.
    enum : int {
        BIF_RETURNONLYFSDIRS = 0x1,
        BIF_DONTGOBELOWDOMAIN = 0x2,
        BIF_STATUSTEXT = 0x4,
        BIF_RETURNFSANCESTORS = 0x8,
        BIF_BROWSEFORCOMPUTER = 0x1000,
        BIF_BROWSEFORPRINTER = 0x2000,
    };

    explicit TSelectFolder(QWidget* ownerWindow);
    ~TSelectFolder();

    // 1 when a folder was chosen, 2 when the browser was cancelled.
    int ShowModal();
    int DisplayOptions() const;
    // A default folder loses its trailing separator; an empty one or the root becomes "/".
    void CleanUpDefaultFolder();
    // The browser's address of a folder.
    QUrl Path2ItemIdList(const std::string& path) const;

    std::string Title = "Select a Folder:";
    std::string StatusText;
    std::string DefaultFolder;
    std::string RootFolder;  // empty: the whole file system
    unsigned char BrowseKind = 4;
    bool DontGoBelowDomain = false;
    std::string SelectedPath;  // out: the chosen folder, empty when it is no folder
    std::string DisplayName;   // out: the chosen folder's name

    // How the browser is shown modally; tests replace it to answer without blocking.

  private:
    QWidget* OwnerWindow;
};

}  // namespace kv
