#pragma once
// The file list: the plain files of one folder whose names match a mask, read-only, in grey.

#include <QListView>
#include <string>

class QFileSystemModel;

namespace kv {

class TFileListBox : public QListView {
    Q_OBJECT
  public:
    explicit TFileListBox(QWidget* parent = nullptr);

    // Masks are matched as the broadcasting tools expect on every system: letters in either
    // case, "*.*" for every file, several masks separated by ';'.
    std::string Mask() const { return FMask; }
    void SetMask(const std::string& mask);
    std::string Directory() const { return FDirectory; }
    void SetDirectory(const std::string& directory);
    // The names shown, in the list's order.
    QStringList FileNames() const;

  private:
    QFileSystemModel* Model;
    std::string FMask;
    std::string FDirectory;
};

// The file-name patterns that match `mask` the way the broadcasting tools do.
QStringList MaskPatterns(const std::string& mask);

}  // namespace kv
