#pragma once
// The drive box: one entry per mounted file system, by its mount point. A folder's drive is the
// mount point that holds it.

#include <QComboBox>
#include <string>

namespace kv {

class TRzDriveComboBox : public QComboBox {
    Q_OBJECT
  public:
    explicit TRzDriveComboBox(QWidget* parent = nullptr);

    // Lists the mounted file systems again.
    void Refresh();
    // Adds a drive (a folder at the root of a file system) unless it is listed.
    void AddDrive(const std::string& root);
    // The mount point of the chosen entry; empty when the box is empty.
    std::string Drive() const;
    // Chooses the entry of `root`, listing it first when it is not there. No activated signal.
    void SetDrive(const std::string& root);
    // The listed drive holding `path`: the longest mount point that `path` lies in.
    std::string DriveOf(const std::string& path) const;
};

}  // namespace kv
