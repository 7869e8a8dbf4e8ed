#include "settings/Tdirectorylistbox.h"

#include <QDir>
#include <QFileSystemModel>
#include <QHeaderView>

#include "settings/Tfilelistbox.h"

namespace kv {

std::string CleanFolder(const std::string& path) {
    return QDir::cleanPath(QDir(QString::fromStdString(path)).absolutePath()).toStdString();
}

TDirectoryListBox::TDirectoryListBox(QWidget* parent)
    : QTreeView(parent), Model(new QFileSystemModel(this)) {
    Model->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Hidden);
    Model->setReadOnly(true);
    setModel(Model);
    for (int column = 1; column < Model->columnCount(); ++column) {
        hideColumn(column);
    }
    header()->hide();
    // Folders are read in the background: keep the current one in sight as they arrive.
    connect(Model, &QFileSystemModel::directoryLoaded, this, [this] {
        if (currentIndex().isValid()) {
            scrollTo(currentIndex());
        }
    });
    setEditTriggers(QAbstractItemView::NoEditTriggers);
}

void TDirectoryListBox::SetDirectory(const std::string& directory, const std::string& drive) {
    FDirectory = CleanFolder(directory);
    FDrive = CleanFolder(drive);
    Model->setRootPath(QString::fromStdString(FDrive));
    setRootIndex(Model->index(QString::fromStdString(FDrive)));
    const QModelIndex current = Model->index(QString::fromStdString(FDirectory));
    if (current.isValid()) {
        // The tree shows the way from the drive down to the folder, opened.
        for (QModelIndex folder = current; folder.isValid() && folder != rootIndex();
             folder = folder.parent()) {
            expand(folder);
        }
        setCurrentIndex(current);
        scrollTo(current);
    }
    if (FileList != nullptr) {
        FileList->SetDirectory(FDirectory);
    }
}

std::string TDirectoryListBox::PathAt(const QModelIndex& index) const {
    return Model->filePath(index).toStdString();
}

}  // namespace kv
