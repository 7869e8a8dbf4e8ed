#pragma once
// The message box seam. The GUI installs a real box, tests install scripted answers; without
// either, the text goes to the standard error stream and the safe default answer is returned.

#include <functional>
#include <string>

namespace kv {

// Windows MessageBox styles and answers, kept because callers and stored behaviour use them.
enum : int {
    MB_OK = 0x0,
    MB_OKCANCEL = 0x1,
    MB_ABORTRETRYIGNORE = 0x2,
    MB_YESNOCANCEL = 0x3,
    MB_YESNO = 0x4,
    MB_RETRYCANCEL = 0x5,
    MB_ICONERROR = 0x10,
    MB_ICONQUESTION = 0x20,
    MB_ICONWARNING = 0x30,
    MB_ICONINFORMATION = 0x40,
    MB_TYPEMASK = 0xF,
};
enum : int { IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7 };

using MessageBoxHandler =
    std::function<int(const std::string& text, const std::string& caption, int flags)>;

// Shows `text` with the title `caption` and the Windows style `flags`; returns the answer.
int ShowMsg(const std::string& text, const std::string& caption, int flags);

// Installs the box used from now on and returns the one it replaces; an empty handler restores
// the default.
MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler);

// Runs `save` and shows any failure it throws as an error box (on stderr when headless) headed
// by `what`, instead of letting it escape: for destructors that save, which must not throw.
void SaveReportingFailure(const std::string& what, const std::function<void()>& save) noexcept;

// The answer that loses nothing when nobody can be asked: No, Cancel, Abort, or OK.
int SafeDefaultAnswer(int flags);

}  // namespace kv
