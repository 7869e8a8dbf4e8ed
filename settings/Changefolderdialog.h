#pragma once
// The desktop's answer to the change-folder seam of common/Changefolder.h: the change-path
// dialog, in the asking library's language, holding the current folder and the recently used
// ones.

namespace kv {

// Installs the dialog as the change-folder handler; it is shown through ExecModal (tests answer
// it with SetModalHandler).
void InstallChangeFolderDialog();

}  // namespace kv
