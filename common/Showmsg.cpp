/*
 * Routes message boxes through one replaceable handler, falling back to standard error and a
 * refusing answer chosen by the button set. The handler is swapped and copied under a mutex and
 * called outside it, so a handler may replace the handler or show another message.
 * SaveReportingFailure turns any exception from a save into an error box, and falls back to
 * standard error if showing that box throws.
 */
#include "common/Showmsg.h"

#include <iostream>
#include <mutex>

namespace kv {
namespace {

std::mutex gHandlerMutex;
MessageBoxHandler gHandler;

int DefaultMessageBox(const std::string& text, const std::string& caption, int flags) {
    std::cerr << caption << ": " << text << std::endl;
    return SafeDefaultAnswer(flags);
}

}  // namespace

int SafeDefaultAnswer(int flags) {
    // Only the button-set bits count: MB_YESNO | MB_ICONERROR gives IDNO, plain MB_OK gives IDOK.
    switch (flags & MB_TYPEMASK) {
        case MB_OKCANCEL:
        case MB_YESNOCANCEL:
        case MB_RETRYCANCEL:
            return IDCANCEL;
        case MB_ABORTRETRYIGNORE:
            return IDABORT;
        case MB_YESNO:
            return IDNO;
        default:
            return IDOK;
    }
}

int ShowMsg(const std::string& text, const std::string& caption, int flags) {
    MessageBoxHandler handler;
    {
        std::lock_guard lock(gHandlerMutex);
        // Copied so the lock is released before the handler runs.
        handler = gHandler;
    }
    return handler ? handler(text, caption, flags) : DefaultMessageBox(text, caption, flags);
}

void SaveReportingFailure(const std::string& what, const std::function<void()>& save) noexcept {
    try {
        save();
    } catch (const std::exception& e) {
        try {
            ShowMsg(what + "\n" + e.what(), "Error", MB_OK | MB_ICONERROR);
        } catch (...) {
            std::cerr << what << ": " << e.what() << std::endl;  // the box itself failed
        }
    } catch (...) {
        try {
            ShowMsg(what, "Error", MB_OK | MB_ICONERROR);
        } catch (...) {
            std::cerr << what << std::endl;
        }
    }
}

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler) {
    std::lock_guard lock(gHandlerMutex);
    std::swap(gHandler, handler);
    return handler;
}

}  // namespace kv
