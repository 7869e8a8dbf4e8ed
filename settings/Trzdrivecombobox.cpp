/*
 * Lists the mounted file systems in a combo box whose items carry each mount point as both text
 * and data, sorted and without duplicates. Refresh rebuilds the list and restores the previous
 * choice through SetDrive, and DriveOf maps a path to the deepest listed mount point that holds
 * it.
 */
#include "settings/Trzdrivecombobox.h"

#include <QFileInfo>
#include <QStorageInfo>

namespace kv {
namespace {

// "/" holds every absolute path; any other root holds only itself and paths that continue after a
// '/', so "/mnt/a" does not hold "/mnt/ab".
bool Contains(const QString& root, const QString& path) {
    if (root == "/") {
        return path.startsWith('/');
    }
    return path == root || path.startsWith(root + '/');
}

}  // namespace

TRzDriveComboBox::TRzDriveComboBox(QWidget* parent) : QComboBox(parent) {
    Refresh();
}

void TRzDriveComboBox::Refresh() {
    // Read before clear(), which leaves no current entry to ask.
    const std::string chosen = Drive();
    clear();
    AddDrive("/");
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        // Files mounted over files (as containers do for /etc/hosts) are no drives.
        if (volume.isValid() && volume.isReady() && QFileInfo(volume.rootPath()).isDir()) {
            AddDrive(volume.rootPath().toStdString());
        }
    }
    if (!chosen.empty()) {
        SetDrive(chosen);
    }
}

void TRzDriveComboBox::AddDrive(const std::string& root) {
    const QString path = QString::fromStdString(root);
    if (findData(path) >= 0) {
        return;
    }
    // Kept in name order, as a drive list is.
    int at = 0;
    while (at < count() && itemData(at).toString() < path) {
        ++at;
    }
    insertItem(at, path, path);
}

std::string TRzDriveComboBox::Drive() const {
    return currentData().toString().toStdString();
}

void TRzDriveComboBox::SetDrive(const std::string& root) {
    AddDrive(root);
    setCurrentIndex(findData(QString::fromStdString(root)));
}

std::string TRzDriveComboBox::DriveOf(const std::string& path) const {
    const QString folder = QString::fromStdString(path);
    QString best;
    for (int i = 0; i < count(); ++i) {
        const QString root = itemData(i).toString();
        // The longest match wins: with "/", "/mnt" and "/mnt/usb" listed, "/mnt/usb/x" gives
        // "/mnt/usb".
        if (Contains(root, folder) && root.size() > best.size()) {
            best = root;
        }
    }
    // A path that no listed root holds, such as a relative one, falls back to the file system Qt
    // reports for it, and then to "/" when that is unknown too.
    if (best.isEmpty()) {
        best = QStorageInfo(folder).rootPath();
    }
    return best.isEmpty() ? "/" : best.toStdString();
}

}  // namespace kv
