#pragma once
// The message box of the GUI behind kv::ShowMsg.

namespace kv {

// Makes kv::ShowMsg show a QMessageBox with the Windows style's buttons and icon, parented to
// the active window, and answer with the Windows button code.
void InstallQtMessageBox();

}  // namespace kv
