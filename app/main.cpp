// The velmora program: the update dialog.

#include <QApplication>
#include <QMessageBox>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "app/Headless.h"
#include "app/Qtmessagebox.h"
#include "app/Tformupdatezelb.h"
#include "common/Exceptions.h"
#include "common/Getprojectversionnumber.h"
#include "common/Processsecrets.h"
#include "common/Showmsg.h"
#include "settings/Changefolderdialog.h"

namespace {

// An empty version string from the executable prints as "(no version record)" instead of a blank.
void PrintVersion() {
    const std::string version = kv::GetProjectVersionNumber(kv::GetOwnExecutablePath());
    std::cout << "Velmora " << (version.empty() ? "(no version record)" : version) << '\n';
}

void PrintUsage() {
    std::cout << "Usage: velmora [--version] [--help] [--headless [OPTION]...]\n"
                 "  (no option)  open the update dialog\n"
                 "  --version    print the program's name and version\n"
                 "  --help       print this text\n"
                 "  --screenshot FILE [--after-run]\n"
                 "               render the dialog offscreen into the PNG FILE, after one update\n"
                 "               run when --after-run is given\n\n"
              << kv::HeadlessUsage();
}

bool HasDisplay() {
    // QT_QPA_PLATFORM counts as well, since it can name a platform plugin that needs neither X nor
    // Wayland.
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0') {
            return true;
        }
    }
    return false;
}

int Screenshot(const char* file, bool afterRun) {
    // Offscreen nobody can answer a box: it goes to stderr with the safe answer.
    kv::SetMessageBoxHandler([](const std::string& text, const std::string& caption, int flags) {
        std::cerr << "velmora: " << caption << ": " << text << '\n';
        return kv::SafeDefaultAnswer(flags);
    });
    kv::TFormUpdateZelb dialog;
    dialog.show();
    // The run is started before processEvents and grab, so the picture shows the dialog's state
    // after it.
    if (afterRun) {
        dialog.ButtonStartClick();
    }
    // Lets pending paint events run so that grab captures a drawn dialog.
    QApplication::processEvents();
    // A PNG that cannot be saved makes the exit status 1.
    return dialog.grab().save(file) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    // Before any thread or child process: the proxy password must reach neither a core file nor
    // the environment of the index batch.
    kv::DisableCoreDumps();
    kv::TakeFromEnvironment("VELMORA_PROXY_PASSWORD", kv::EnvironmentProxyPassword());
    const char* screenshot = nullptr;
    bool afterRun = false;
    // --headless is recognised only as the first argument; everything after it goes to
    // HeadlessMain unparsed.
    if (argc > 1 && std::strcmp(argv[1], "--headless") == 0) {
        return kv::HeadlessMain(std::vector<std::string>(argv + 2, argv + argc));
    }
    // --version and --help act where they appear, so an unknown option before them returns
    // exitUsage first.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            PrintVersion();
            return 0;
        }
        if (std::strcmp(argv[i], "--help") == 0) {
            PrintUsage();
            return 0;
        }
        // A trailing "--screenshot" with no file falls through to the unknown-option branch and
        // exits with exitUsage.
        if (std::strcmp(argv[i], "--screenshot") == 0 && i + 1 < argc) {
            screenshot = argv[++i];
        } else if (std::strcmp(argv[i], "--after-run") == 0) {
            afterRun = true;
        } else {
            std::cerr << "velmora: unknown option " << argv[i] << '\n';
            PrintUsage();
            return kv::exitUsage;
        }
    }
    // Set before QApplication is constructed, because Qt picks its platform at construction.
    if (screenshot != nullptr) {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    } else if (!HasDisplay()) {
        std::cerr << "velmora: no display to show the update dialog on (DISPLAY is not set); "
                     "velmora --headless updates without one\n";
        return 1;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName("Velmora");
    kv::InstallQtMessageBox();
    // A library that cannot find the extract's folder asks the user with the real dialog;
    // headless runs keep the seam's answer (Cancel), which never loops.
    kv::InstallChangeFolderDialog();
    try {
        if (screenshot != nullptr) {
            return Screenshot(screenshot, afterRun);
        }
        kv::TFormUpdateZelb dialog;
        dialog.exec();
        return 0;
    } catch (const kv::Exception& e) {
        // Any failure shows a box and makes the exit status 1; other exception types get a box
        // with empty text.
        QMessageBox::critical(nullptr, "Velmora", QString::fromStdString(e.Message));
    } catch (...) {
        QMessageBox::critical(nullptr, "Velmora", "");
    }
    return 1;
}
