#pragma once
// The folder tree: the folders of one drive, opened down to the current folder. A file list
// linked to it shows the current folder's files.

#include <QTreeView>
#include <string>

class QFileSystemModel;

namespace kv {

class TFileListBox;

class TDirectoryListBox : public QTreeView {
    Q_OBJECT
  public:
    explicit TDirectoryListBox(QWidget* parent = nullptr);

    // The current folder, without a trailing separator (except the root "/").
    std::string Directory() const { return FDirectory; }
    // The root of the tree: the drive the current folder lies on.
    std::string Drive() const { return FDrive; }
    // Roots the tree at `drive`, opens it down to `directory` (which lies on that drive) and
    // brings the linked file list along.
    void SetDirectory(const std::string& directory, const std::string& drive);
    // The folder an entry of the tree stands for.
    std::string PathAt(const QModelIndex& index) const;
    void SetFileList(TFileListBox* fileList) { FileList = fileList; }

  protected:
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

  private:
    // Opens the way to the current folder, selects it and scrolls it into sight.
    void Reveal();

    QFileSystemModel* Model;
    TFileListBox* FileList = nullptr;
    std::string FDirectory;
    std::string FDrive;
    // The current folder is kept open and in sight as folders load, until the user takes the
    // tree in hand.
    bool Revealing = false;
};

// A folder path in its usual form: absolute, clean, no trailing separator except for "/".
std::string CleanFolder(const std::string& path);

}  // namespace kv
