#include "settings/Tdirectorylistbox.h"

#include <QDir>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QScrollBar>
#include <QTimer>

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
    // Folders are read in the background, and the first showing in a process comes before any
    // has been read: as they arrive, keep the way to the current folder open and it in sight,
    // until the user takes the tree in hand.
    connect(Model, &QFileSystemModel::directoryLoaded, this, [this] {
        if (Revealing) {
            Reveal();
        }
    });
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    connect(verticalScrollBar(), &QScrollBar::sliderPressed, this, [this] { Revealing = false; });
}

void TDirectoryListBox::SetDirectory(const std::string& directory, const std::string& drive) {
    FDirectory = CleanFolder(directory);
    FDrive = CleanFolder(drive);
    Model->setRootPath(QString::fromStdString(FDrive));
    setRootIndex(Model->index(QString::fromStdString(FDrive)));
    Revealing = true;
    Reveal();
    if (FileList != nullptr) {
        FileList->SetDirectory(FDirectory);
    }
}

void TDirectoryListBox::Reveal() {
    const QModelIndex current = Model->index(QString::fromStdString(FDirectory));
    if (!current.isValid()) {
        return;
    }
    // The tree shows the way from the drive down to the folder, opened.
    for (QModelIndex folder = current; folder.isValid() && folder != rootIndex();
         folder = folder.parent()) {
        expand(folder);
    }
    if (currentIndex() != current) {
        setCurrentIndex(current);
    }
    scrollTo(current);
}

void TDirectoryListBox::mousePressEvent(QMouseEvent* event) {
    Revealing = false;
    QTreeView::mousePressEvent(event);
}

void TDirectoryListBox::keyPressEvent(QKeyEvent* event) {
    Revealing = false;
    QTreeView::keyPressEvent(event);
}

void TDirectoryListBox::wheelEvent(QWheelEvent* event) {
    Revealing = false;
    QTreeView::wheelEvent(event);
}

void TDirectoryListBox::showEvent(QShowEvent* event) {
    QTreeView::showEvent(event);
    // Scrolling before the window was laid out may have missed.
    Revealing = true;
    QTimer::singleShot(0, this, [this] { Reveal(); });
}

std::string TDirectoryListBox::PathAt(const QModelIndex& index) const {
    return Model->filePath(index).toStdString();
}

}  // namespace kv
