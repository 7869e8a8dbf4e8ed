#include "app/Headless.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <clocale>
#include <filesystem>
#include <iostream>

#include "app/Tupdaterun.h"
#include "common/Exceptions.h"
#include "common/Getprojectversionnumber.h"
#include "common/Processmessages.h"
#include "common/Showmsg.h"

namespace kv {
namespace {

std::atomic<bool> gInterrupted{false};

void OnInterrupt(int) {
    gInterrupted = true;
}

// The rows' labels, as the dialog shows them.
const char* const kRows[urRowCount][2] = {
    {"Check System Status", "Vérification de l'état du système"},
    {"Download Database", "Téléchargement de la base de données"},
    {"Extract Database to Temp Directory",
     "Extraction de la base de données vers un répertoire temporaire"},
    {"Creating .NDX Files", "Création des fichiers .NDX"},
    {"Creating .MDX Files", "Création des fichiers .MDX"},
    {"Move Files from Temp Directory to Broadcasting Directory",
     "Déplacement des fichiers du répertoire temporaire vers celui de radiodiffusion"},
};

class TerminalView : public TUpdateView {
  public:
    TerminalView(TLanguage language, std::ostream& out, bool terminal)
        : Out(out), Terminal(terminal) {
        for (int row = 0; row < urRowCount; ++row) {
            Rows[row] = kRows[row][language == lgEnglish ? 0 : 1];
        }
    }
    void RowStarted(TUpdateRow row) override { Line("[ .. ] " + Rows[row]); }
    void RowFinished(TUpdateRow row, TRowPicture picture) override {
        Line(std::string(picture == TRowPicture::Cross ? "[FAIL] " : "[ OK ] ") + Rows[row]);
    }
    void RowText(TUpdateRow row, const std::string& text) override { Rows[row] = text; }
    void ProgressText(const std::string& text) override {
        if (Terminal) {
            // One line, rewritten in place.
            Out << "\r\033[K" << (text.empty() ? "" : "       " + text) << std::flush;
            Refreshing = !text.empty();
            return;
        }
        const auto now = std::chrono::steady_clock::now();
        if (!text.empty() && now - LastProgress >= std::chrono::seconds(1)) {
            LastProgress = now;
            Out << "       " << text << std::endl;
        }
    }
    void Message(const std::string& text) override {
        std::string indented = "       " + text;
        for (std::size_t at = indented.find('\n'); at != std::string::npos;
             at = indented.find('\n', at + 1)) {
            indented.insert(at + 1, "       ");
        }
        Line(indented);
    }
    void InstallingChanged(bool) override {}
    int Ask(const std::string& text, const std::string& caption, int flags) override {
        const int answer = SafeDefaultAnswer(flags);
        Line(caption + ": " + text);
        Line(std::string("       -> ") + (answer == IDCANCEL ? "Cancel"
                                          : answer == IDNO   ? "No"
                                                             : "OK"));
        return answer;
    }

  private:
    void Line(const std::string& text) {
        if (Refreshing) {
            Out << "\r\033[K";
            Refreshing = false;
        }
        Out << text << std::endl;
    }

    std::ostream& Out;
    bool Terminal;
    bool Refreshing = false;
    std::string Rows[urRowCount];
    std::chrono::steady_clock::time_point LastProgress{};
};

bool OnOff(const std::string& value, bool& setting) {
    if (value == "on" || value == "yes" || value == "1") {
        setting = true;
    } else if (value == "off" || value == "no" || value == "0") {
        setting = false;
    } else {
        return false;
    }
    return true;
}

}  // namespace

std::string HeadlessUsage() {
    return "velmora --headless [OPTION]...\n"
           "  Runs one update with the stored settings, without a window.\n"
           "  --url URL            download address, for this run\n"
           "  --folder DIR         broadcast database folder, for this run\n"
           "  --proxy HOST:PORT    download through this HTTP proxy, for this run\n"
           "  --no-proxy           download directly, for this run\n"
           "  --ndx on|off         build the .NDX files or not, for this run\n"
           "  --mdx on|off         build the .MDX files or not, for this run\n"
           "  --language en|fr     language of the messages, for this run\n"
           "  --save-settings      keep these settings: stored after a successful update\n"
           "  Ctrl-C cancels the update (nothing is installed). Exit codes: 0 updated,\n"
           "  1 failed, 2 cancelled, 64 wrong command line.\n";
}

int HeadlessMain(const std::vector<std::string>& arguments) {
    std::setlocale(LC_ALL, "");  // the user's decimal separator in the progress text
    TUpdateZelbOptions options;
    try {
        options.Load();
    } catch (const Exception& e) {
        std::cerr << "velmora: " << e.Message << '\n';
        return exitFailed;
    }
    bool save = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& option = arguments[i];
        const bool hasValue = i + 1 < arguments.size();
        const std::string value = hasValue ? arguments[i + 1] : "";
        auto usage = [&](const std::string& problem) {
            std::cerr << "velmora: " << problem << "\n" << HeadlessUsage();
            return exitUsage;
        };
        if (option == "--help") {
            std::cout << HeadlessUsage();
            return exitUpdated;
        }
        if (option == "--save-settings") {
            save = true;
            continue;
        }
        if (option == "--no-proxy") {
            options.UseHttpProxy = false;
            continue;
        }
        if (option != "--url" && option != "--folder" && option != "--proxy" && option != "--ndx" &&
            option != "--mdx" && option != "--language") {
            return usage("unknown option " + option);
        }
        if (!hasValue) {
            return usage(option + " needs a value");
        }
        ++i;
        if (option == "--url") {
            options.UpdateWebAddress = value;
        } else if (option == "--folder") {
            options.DatabaseDir = value.empty() || value.back() == '/' ? value : value + "/";
        } else if (option == "--proxy") {
            const std::size_t colon = value.rfind(':');
            try {
                options.HttpProxyPort =
                    colon == std::string::npos ? 80 : std::stoi(value.substr(colon + 1));
            } catch (const std::exception&) {
                return usage("--proxy takes HOST:PORT");
            }
            options.HttpProxyServer = value.substr(0, colon);
            options.UseHttpProxy = true;
        } else if (option == "--language") {
            if (value != "en" && value != "fr") {
                return usage("--language takes en or fr");
            }
            options.Language = value == "en" ? lgEnglish : lgFrench;
        } else if (!OnOff(value, option == "--ndx" ? options.CreateNdx : options.CreateMdx)) {
            return usage(option + " takes on or off");
        }
    }

    TerminalView view(options.Language, std::cout, ::isatty(STDOUT_FILENO) != 0);
    const std::string program = GetOwnExecutablePath();
    TUpdateRun run(options, view, std::filesystem::path(program).parent_path().string() + "/");
    run.SaveSettingsAfterRun = save;

    gInterrupted = false;
    struct sigaction interrupt {};
    interrupt.sa_handler = OnInterrupt;
    struct sigaction oldInt {
    }, oldTerm{};
    ::sigaction(SIGINT, &interrupt, &oldInt);
    ::sigaction(SIGTERM, &interrupt, &oldTerm);
    auto previous = SetProcessMessagesHook([&] {
        if (gInterrupted && !run.Cancelled()) {
            run.Cancel();
        }
    });
    TRunOutcome outcome = TRunOutcome::Failed;
    try {
        outcome = run.Run();
    } catch (const std::exception& e) {
        std::cerr << "velmora: " << e.what() << '\n';
    }
    SetProcessMessagesHook(previous);
    ::sigaction(SIGINT, &oldInt, nullptr);
    ::sigaction(SIGTERM, &oldTerm, nullptr);
    switch (outcome) {
        case TRunOutcome::Succeeded:
            return exitUpdated;
        case TRunOutcome::Aborted:
            return exitAborted;
        default:
            return exitFailed;
    }
}

}  // namespace kv
