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

class TerminalView : public TUpdateView {
  public:
    TerminalView(TLanguage language, std::ostream& out, bool terminal)
        : Out(out), Terminal(terminal) {
        for (int row = 0; row < urRowCount; ++row) {
            Rows[row] = RunningRowCaption(static_cast<TUpdateRow>(row), language);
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
    void Failure(const std::string& text, const std::string& caption) override {
        if (Refreshing) {
            Out << "\r\033[K" << std::flush;
            Refreshing = false;
        }
        std::cerr << caption << ": " << text << std::endl;
    }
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

// A whole decimal number from `low` to `high`, nothing else.
bool WholeNumber(const std::string& text, long low, long high, long& value) {
    if (text.empty() || text.size() > 9 ||
        text.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    value = 0;
    for (const char c : text) {
        value = value * 10 + (c - '0');
    }
    return value >= low && value <= high;
}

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
           "  --connect-timeout S  seconds to wait for the server to answer (default 30, or\n"
           "                       the registry value ConnectTimeout)\n"
           "  --stall-timeout S    seconds a transfer may stay below 100 bytes per second\n"
           "                       before it fails (default 60, or the registry value\n"
           "                       StallTimeout)\n"
           "  Ctrl-C (or SIGTERM, SIGHUP, a closed output pipe) cancels the update at any\n"
           "  step and nothing is installed. During the move of the files the signal is\n"
           "  held: before every new file is in place, the move is undone and the run ends\n"
           "  cancelled; after, it is finished and the run ends updated. A run killed\n"
           "  outright is made whole by the next run, which completes or undoes its move.\n"
           "  Exit codes: 0 updated, 1 failed, 2 cancelled, 3 refused (another update is\n"
           "  running on the same folder), 64 wrong command line.\n";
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
    long connectTimeout = -1, stallTimeout = -1;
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
            option != "--mdx" && option != "--language" && option != "--connect-timeout" &&
            option != "--stall-timeout") {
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
            long port = 80;
            if (colon != std::string::npos &&
                !WholeNumber(value.substr(colon + 1), 1, 65535, port)) {
                return usage("--proxy takes HOST:PORT, the port from 1 to 65535");
            }
            if (value.substr(0, colon).empty()) {
                return usage("--proxy takes HOST:PORT");
            }
            options.HttpProxyPort = static_cast<int>(port);
            options.HttpProxyServer = value.substr(0, colon);
            options.UseHttpProxy = true;
        } else if (option == "--connect-timeout" || option == "--stall-timeout") {
            long seconds = 0;
            if (!WholeNumber(value, 0, 86400, seconds)) {
                return usage(option + " takes a number of seconds (0 for no limit)");
            }
            (option == "--connect-timeout" ? connectTimeout : stallTimeout) = seconds;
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
    if (connectTimeout >= 0) {
        run.ConnectTimeoutSeconds = connectTimeout;
    }
    if (stallTimeout >= 0) {
        run.LowSpeedSeconds = stallTimeout;
    }

    gInterrupted = false;
    struct sigaction interrupt {};
    interrupt.sa_handler = OnInterrupt;
    // Each of these ends the run as a cancel; a closed output pipe (the reader of `| tee` gone)
    // included, whose writes then simply fail.
    constexpr int kCancelling[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};
    struct sigaction old[4]{};
    for (int i = 0; i < 4; ++i) {
        ::sigaction(kCancelling[i], &interrupt, &old[i]);
    }
    auto previous = SetProcessMessagesHook([&] {
        if (gInterrupted) {
            run.Cancel();  // again each time: the .MDX builder clears its flag as it starts
        }
    });
    TRunOutcome outcome = TRunOutcome::Failed;
    try {
        outcome = run.Run();
    } catch (const std::exception& e) {
        std::cerr << "velmora: " << e.what() << '\n';
    }
    SetProcessMessagesHook(previous);
    for (int i = 0; i < 4; ++i) {
        ::sigaction(kCancelling[i], &old[i], nullptr);
    }
    switch (outcome) {
        case TRunOutcome::Succeeded:
            return exitUpdated;
        case TRunOutcome::Aborted:
            return exitAborted;
        case TRunOutcome::Refused:
            return exitRefused;
        default:
            // A cancel the action reports as its failure (the .MDX step) is still a cancel here.
            return gInterrupted || run.Cancelled() ? exitAborted : exitFailed;
    }
}

}  // namespace kv
