#pragma once
// The desktop's answer to the change-folder seam of common/Changefolder.h: the change-path
// dialog, in the asking library's language, holding the current folder and the recently used
// ones.

#include <QDialog>
#include <functional>

namespace kv {

// Installs the dialog as the change-folder handler. `execModal` shows the dialog modally (the
// settings forms' modal hook; tests answer through it); empty, the dialog's own ShowModal.
void InstallChangeFolderDialog(std::function<int(QDialog& box)> execModal = {});

}  // namespace kv
