/*
 * Lists the plain files of one folder whose names match a mask, through its own QFileSystemModel.
 * SetMask turns the mask into case-blind patterns, and SetDirectory points both the model and the
 * view at a folder.
 */
#include "settings/Tfilelistbox.h"

#include <QFileSystemModel>

namespace kv {

// Each ';'-separated mask is trimmed, and each letter that has two cases becomes a bracket pair,
// so "*.exe" gives "*.[eE][xX][eE]" and matches "SETUP.EXE" too; "*.*" and "*" both give "*", and
// empty parts are dropped.
QStringList MaskPatterns(const std::string& mask) {
    QStringList patterns;
    for (const QString& part : QString::fromStdString(mask).split(';', Qt::SkipEmptyParts)) {
        const QString one = part.trimmed();
        if (one == "*.*" || one == "*") {
            patterns << "*";
            continue;
        }
        QString pattern;
        for (QChar c : one) {
            if (c.isLetter() && c.toLower() != c.toUpper()) {
                pattern += QString("[%1%2]").arg(c.toLower(), c.toUpper());
            } else {
                pattern += c;
            }
        }
        patterns << pattern;
    }
    return patterns;
}

TFileListBox::TFileListBox(QWidget* parent) : QListView(parent), Model(new QFileSystemModel(this)) {
    Model->setFilter(QDir::Files);
    // Names that fail the mask are hidden rather than shown disabled.
    Model->setNameFilterDisables(false);
    Model->setReadOnly(true);
    setModel(Model);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::NoSelection);
    QPalette grey = palette();
    grey.setColor(QPalette::Text, Qt::gray);
    setPalette(grey);
    SetMask("*.exe");
}

void TFileListBox::SetMask(const std::string& mask) {
    FMask = mask;
    Model->setNameFilters(MaskPatterns(mask));
}

void TFileListBox::SetDirectory(const std::string& directory) {
    FDirectory = directory;
    const QString path = QString::fromStdString(directory);
    Model->setRootPath(path);
    setRootIndex(Model->index(path));
}

QStringList TFileListBox::FileNames() const {
    QStringList names;
    const QModelIndex root = rootIndex();
    for (int row = 0; row < Model->rowCount(root); ++row) {
        names << Model->fileName(Model->index(row, 0, root));
    }
    return names;
}

}  // namespace kv
