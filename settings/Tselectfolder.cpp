/*
 * Shows Qt's own non-native directory dialog, set up from the public fields. DisplayOptions turns
 * BrowseKind and DontGoBelowDomain into browse flags, and those flags decide whether only folders
 * are shown and whether StatusText is added below the dialog. ShowModal first clears the two
 * result fields, then fills them from the chosen entry.
 */
#include "settings/Tselectfolder.h"
#include "translate/Modal.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>

namespace kv {

TSelectFolder::TSelectFolder(QWidget* ownerWindow) : OwnerWindow(ownerWindow) {}

TSelectFolder::~TSelectFolder() = default;

int TSelectFolder::DisplayOptions() const {
    int flags = 0;
    // Kinds 1 to 4 pick one flag each; any other kind adds none.
    switch (BrowseKind) {
        case 1:
            flags = BIF_BROWSEFORCOMPUTER;
            break;
        case 2:
            flags = BIF_BROWSEFORPRINTER;
            break;
        case 3:
            flags = BIF_RETURNFSANCESTORS;
            break;
        case 4:
            flags = BIF_RETURNONLYFSDIRS;
            break;
        default:
            break;
    }
    if (DontGoBelowDomain) {
        flags |= BIF_DONTGOBELOWDOMAIN;
    }
    // The status flag is always set, so the status line appears whenever StatusText is not empty.
    return flags | BIF_STATUSTEXT;
}

void TSelectFolder::CleanUpDefaultFolder() {
    // "/data/" becomes "/data", and only one trailing '/' goes; a text of zero or one character
    // becomes "/".
    if (DefaultFolder.size() > 1) {
        if (DefaultFolder.back() == '/') {
            DefaultFolder.pop_back();
        }
    } else {
        DefaultFolder.assign(1, '/');
    }
}

QUrl TSelectFolder::Path2ItemIdList(const std::string& path) const {
    return QUrl::fromLocalFile(QString::fromStdString(path));
}

int TSelectFolder::ShowModal() {
    QFileDialog browser(OwnerWindow, QString::fromStdString(Title));
    browser.setObjectName("SelectFolder");
    // The desktop's own dialog cannot be driven by tests nor show the status line.
    browser.setOption(QFileDialog::DontUseNativeDialog);
    browser.setFileMode(QFileDialog::Directory);
    browser.setAcceptMode(QFileDialog::AcceptOpen);
    const int flags = DisplayOptions();
    browser.setOption(QFileDialog::ShowDirsOnly,
                      (flags & (BIF_RETURNONLYFSDIRS | BIF_RETURNFSANCESTORS)) != 0);
    if (!RootFolder.empty()) {
        browser.setSidebarUrls({Path2ItemIdList(RootFolder)});
        browser.setDirectoryUrl(Path2ItemIdList(RootFolder));
    }
    if ((flags & BIF_STATUSTEXT) != 0 && !StatusText.empty()) {
        // The label goes in a new row spanning all columns, and only when the dialog's layout is a
        // grid.
        if (auto* grid = qobject_cast<QGridLayout*>(browser.layout())) {
            auto* status = new QLabel(QString::fromStdString(StatusText), &browser);
            status->setObjectName("StatusText");
            grid->addWidget(status, grid->rowCount(), 0, 1, grid->columnCount());
        }
    }
    CleanUpDefaultFolder();
    const QFileInfo selected(QString::fromStdString(DefaultFolder));
    // A folder other than the root opens its parent with that folder selected: "/srv/media" opens
    // "/srv" with "media" chosen.
    if (selected.isRoot()) {
        browser.setDirectory(selected.absoluteFilePath());
    } else {
        browser.setDirectory(selected.absolutePath());
        browser.selectFile(selected.absoluteFilePath());
    }

    SelectedPath.clear();
    DisplayName.clear();
    if (kv::ExecModal(browser) != QDialog::Accepted || browser.selectedFiles().isEmpty()) {
        return 2;
    }
    const QFileInfo chosen(browser.selectedFiles().first());
    // The root has no file name, so its full path is shown instead.
    DisplayName = (chosen.isRoot() ? chosen.absoluteFilePath() : chosen.fileName()).toStdString();
    if (chosen.isDir()) {
        SelectedPath = QDir::cleanPath(chosen.absoluteFilePath()).toStdString();
    }
    return 1;
}

}  // namespace kv
