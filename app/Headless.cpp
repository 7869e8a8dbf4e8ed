/*
 * Runs one update, or one check of an installed folder, from the command line and without a
 * window. It loads the stored settings and then lays the command-line options over them for this
 * run. It opens the run log, then either checks a folder through VerifyInstalled or drives a
 * TUpdateRun. That run reports through a TRunReport, which shows its steps in a TerminalView
 * unless --quiet is given. Signals cancel the run through its cancel token, and proxy passwords
 * are erased once it ends. The outcome word printed last is mapped to the process exit code.
 */
#include "app/Headless.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>

#include "app/Trunreport.h"
#include "app/Tupdaterun.h"
#include "app/Verifyinstalled.h"
#include "common/Exceptions.h"
#include "common/Getprojectversionnumber.h"
#include "common/Maskedaddress.h"
#include "common/Minisign.h"
#include "common/Numbers.h"
#include "common/Processmessages.h"
#include "common/Processsecrets.h"
#include "common/Showmsg.h"
#include "common/Tcanceltoken.h"
#include "common/Trunlog.h"
#include "settings/Tproxycredentials.h"

namespace kv {
namespace {

// "2.35 MB in 0.41 s (5.73 MB/s)": sizes in thousands or millions of bytes, the user's decimal
// separator.
std::string DownloadSummary(long long bytes, double seconds, TLanguage language) {
    // At one million bytes or more the size is shown in millions, otherwise in thousands; e.g.
    // 2,350,000 bytes in 0.41 s gives 2.35 MB and 2.35 / 0.41 = 5.73 MB/s, while 850,000 bytes
    // gives 850.00 kB.
    const bool mega = bytes >= 1'000'000;
    const double scale = mega ? 1e6 : 1e3;
    const std::string unit = mega ? Tr(language, "MB", "Mo") : Tr(language, "kB", "ko");
    const std::string size =
        FormatFixedForDisplay(static_cast<double>(bytes) / scale, 2) + " " + unit;
    const std::string summary =
        size + Tr(language, " in ", " en ") + FormatFixedForDisplay(seconds, 2) + " s";
    // A zero or negative duration would divide by zero in the speed, so the summary then ends
    // without it.
    if (seconds <= 0) {
        return summary;
    }
    return summary + " (" + FormatFixedForDisplay(static_cast<double>(bytes) / scale / seconds, 2) +
           " " + unit + "/s)";
}

// Writes each step's start and end as lines on the given stream. On a terminal, progress text is
// one line rewritten in place; otherwise it is printed at most once a second. Refreshing records
// that the cursor sits on such a progress line, which must be erased before any other output.
class TerminalView : public TUpdateView {
  public:
    // Every row starts with its running caption, indexed 0 to urRowCount - 1 as TUpdateRow values.
    TerminalView(TLanguage language, std::ostream& out, bool terminal)
        : Out(out), Terminal(terminal), Language(language) {
        for (int row = 0; row < urRowCount; ++row) {
            Rows[row] = RunningRowCaption(static_cast<TUpdateRow>(row), language);
        }
    }
    void RowStarted(TUpdateRow row) override {
        // The start time is kept per row so the download's duration can be measured when it
        // finishes.
        Started[row] = std::chrono::steady_clock::now();
        Line("[ .. ] " + Rows[row]);
    }
    void RowFinished(TUpdateRow row, TRowPicture picture) override {
        // Only a cross counts as a failure; every other picture is shown as OK.
        Line(std::string(picture == TRowPicture::Cross ? "[FAIL] " : "[ OK ] ") + Rows[row]);
        // The progress text counts whole seconds, which a fast download never reaches: once it
        // is over, its real size and speed.
        const long long bytes = BytesReceived ? BytesReceived() : 0;
        // BytesReceived is empty until SetBytesReceived is called, which then counts as 0 bytes
        // and shows no summary.
        if (row == urDownload && picture == TRowPicture::Check && bytes > 0) {
            const double seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - Started[row])
                    .count();
            Line("       " + DownloadSummary(bytes, seconds, Language));
        }
    }
    // Where the download's byte count comes from (the run, made after this view).
    void SetBytesReceived(std::function<long long()> bytes) { BytesReceived = std::move(bytes); }
    // The new caption is used by the next started or finished line of that row.
    void RowText(TUpdateRow row, const std::string& text) override { Rows[row] = text; }
    void ProgressText(const std::string& text) override {
        // "\r" returns to the start of the line and "\033[K" erases to its end; empty text just
        // clears the line and leaves Refreshing false.
        if (Terminal) {
            // One line, rewritten in place.
            Out << "\r\033[K" << (text.empty() ? "" : "       " + text) << std::flush;
            Refreshing = !text.empty();
            return;
        }
        const auto now = std::chrono::steady_clock::now();
        // Empty text is dropped here, and a new line waits until a second has passed since the
        // last one shown.
        if (!text.empty() && now - LastProgress >= std::chrono::seconds(1)) {
            LastProgress = now;
            Out << "       " << text << std::endl;
        }
    }
    void Message(const std::string& text) override {
        std::string indented = "       " + text;
        // Indents every line of a multi-line message, e.g. "a\nb" becomes "       a\n       b".
        // The search resumes just past the newline, inside the inserted spaces, which hold no
        // newline.
        for (std::size_t at = indented.find('\n'); at != std::string::npos;
             at = indented.find('\n', at + 1)) {
            indented.insert(at + 1, "       ");
        }
        Line(indented);
    }
    void InstallingChanged(bool) override {}
    // The failure always goes to standard error, whatever stream the view writes to; a pending
    // progress line on Out is erased first.
    void Failure(const std::string& text, const std::string& caption) override {
        if (Refreshing) {
            Out << "\r\033[K" << std::flush;
            Refreshing = false;
        }
        std::cerr << caption << ": " << text << std::endl;
    }
    // Never waits for input: the answer is the one SafeDefaultAnswer picks from the flags. It is
    // echoed as Cancel, No, or OK for any other value.
    int Ask(const std::string& text, const std::string& caption, int flags) override {
        const int answer = SafeDefaultAnswer(flags);
        Line(caption + ": " + text);
        Line(std::string("       -> ") + (answer == IDCANCEL ? "Cancel"
                                          : answer == IDNO   ? "No"
                                                             : "OK"));
        return answer;
    }

  private:
    // Every ordinary line goes through here, so a progress line being rewritten is erased before
    // the text takes its place.
    void Line(const std::string& text) {
        if (Refreshing) {
            Out << "\r\033[K";
            Refreshing = false;
        }
        Out << text << std::endl;
    }

    // A reference: the stream must outlive the view.
    std::ostream& Out;
    bool Terminal;
    bool Refreshing = false;
    std::string Rows[urRowCount];
    // Starts at the clock's zero point and is only used without a terminal, to space progress
    // lines a second apart.
    std::chrono::steady_clock::time_point LastProgress{};
    TLanguage Language;
    std::chrono::steady_clock::time_point Started[urRowCount]{};
    // Returns the run's byte count; set after the run is built, because the run is constructed
    // after this view.
    std::function<long long()> BytesReceived;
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

// Accepts on/yes/1 and off/no/0 only. On any other word the setting is left untouched and false is
// returned.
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

// Checks a folder without installing anything. Busy maps to refused and exitRefused, a sound
// folder to verified and exitUpdated, anything else to damaged and exitFailed. Everything goes to
// the log; what reaches the terminal depends on --quiet and --json.
int VerifyMain(const std::string& folder, TLanguage language, bool json, bool quiet, TRunLog& log) {
    if (folder.empty()) {
        std::cerr << "velmora: "
                  << Tr(language, "No broadcasting folder to verify.",
                        "Aucun répertoire de radiodiffusion à vérifier.")
                  << '\n';
        return exitFailed;
    }
    const TVerifyResult result = VerifyInstalled(folder, language);
    const char* word = result.Busy ? "refused" : result.Sound() ? "verified" : "damaged";
    const int code = result.Busy ? exitRefused : result.Sound() ? exitUpdated : exitFailed;
    // With --json the human text goes to standard error, so standard output holds only the JSON
    // object.
    std::ostream& shown = json ? std::cerr : std::cout;
    log.Line("verify " + folder);
    for (const std::string& problem : result.Problems) {
        log.Line("problem: " + problem);
    }
    log.Line(std::string("outcome: ") + word + " (exit code " + std::to_string(code) + ")");
    if (result.Busy) {
        std::cerr << Tr(language,
                        "The broadcasting folder " + folder +
                            " is being updated by another program.",
                        "Le répertoire de radiodiffusion " + folder +
                            " est en cours de mise à jour par un autre programme.")
                  << '\n';
    }
    // An empty key id means no signature was verified for the installed files.
    const std::string signedBy =
        result.SignatureKeyId.empty()
            ? Tr(language, "Installed without a publisher's signature verified.",
                 "Installé sans signature de l'éditeur vérifiée.")
            : Tr(language,
                 "Signed with the publisher's key " + result.SignatureKeyId + ": " +
                     result.TrustedComment,
                 "Signé avec la clé de l'éditeur " + result.SignatureKeyId + ": " +
                     result.TrustedComment);
    // A busy folder was not checked, so no signature line is logged for it.
    if (!result.Busy) {
        log.Line("signature: " + signedBy);
    }
    // --quiet hides the problems only when the folder is sound; the signature line is shown only
    // without --quiet, and never for a busy folder.
    if (!quiet || !result.Sound()) {
        for (const std::string& problem : result.Problems) {
            shown << problem << '\n';
        }
        if (!result.Busy && !quiet) {
            shown << signedBy << '\n';
        }
    }
    if (json) {
        // A manifest is filled only so that JsonSignature can format the key id and trusted
        // comment.
        TManifest recorded;
        recorded.SignatureKeyId = result.SignatureKeyId;
        recorded.TrustedComment = result.TrustedComment;
        std::string problems;
        for (const std::string& problem : result.Problems) {
            // Problems are joined with commas, each encoded as a JSON string, into the body of the
            // array.
            if (!problems.empty()) {
                problems += ',';
            }
            problems += TRunReport::JsonString(problem);
        }
        std::cout << "{\"outcome\":" << TRunReport::JsonString(word) << ",\"exit_code\":" << code
                  << ",\"folder\":" << TRunReport::JsonString(folder) << ",\"problems\":["
                  << problems << "],\"signature\":" << TRunReport::JsonSignature(&recorded) << "}"
                  << std::endl;
    } else if (!quiet || code != exitUpdated) {
        // The last word is left out only when --quiet is given and the check succeeded.
        std::cout << word << std::endl;
    }
    return code;
}

// A run that cannot read its settings: the error on standard error and in the log, then the
// last word (or the summary) as for every other failure, --quiet or not.
int SettingsFailure(const std::string& reason, TLanguage language, bool json, TRunLog& log) {
    TRunReport report(nullptr, log);
    report.Failure(Tr(language, "The settings could not be read.\n",
                      "Les paramètres n'ont pas pu être lus.\n") +
                       reason,
                   Tr(language, "Error occured", "Erreur"));
    log.Line("outcome: failed (exit code " + std::to_string(exitFailed) + ")");
    if (json) {
        // No bytes, no files and no elapsed time: the run stopped before any of them.
        std::cout << report.Json("failed", exitFailed, 0, {}, 0) << std::endl;
    } else {
        std::cout << "failed" << std::endl;
    }
    return exitFailed;
}

}  // namespace

// Returns one process-wide string, created empty on its first use. HeadlessMain copies it as the
// proxy password and erases it with ForgetSecret after the run.
std::string& EnvironmentProxyPassword() {
    static std::string password;
    return password;
}

// Both updated and unchanged count as success. Any word not listed, failed included, maps to
// exitFailed.
int HeadlessExitCode(const std::string& word) {
    return word == "updated" || word == "unchanged" ? exitUpdated
           : word == "aborted"                      ? exitAborted
           : word == "refused"                      ? exitRefused
                                                    : exitFailed;
}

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
           "  --force              install even when the extract is unchanged\n"
           "  --retries N          tries again N times after a transient failure (no\n"
           "                       connection, time-out, cut transfer, HTTP 408, 429, 5xx),\n"
           "                       waiting 2, 4, 8... seconds (default 4; 0: no retry)\n"
           "  --retry-delay S      the first of those waits (default 2; each wait is cut by a\n"
           "                       random part of up to half)\n"
           "  --retry-max-wait S   longest wait between tries, Retry-After included\n"
           "                       (default 300)\n"
           "  --max-archive-mb N   largest archive accepted, in MB of 1,048,576 bytes\n"
           "                       (default 8192, or the registry value MaxArchiveMB)\n"
           "  --public-key KEY     the publisher's minisign public key (the base64 line of\n"
           "                       its .pub file; default: the registry value\n"
           "                       UpdatePublicKey; \"\" for none): the archive is installed\n"
           "                       only when ADDRESS.minisig verifies with it\n"
           "  --ca-bundle FILE     certificate authorities (PEM) trusted beside the system's\n"
           "  --proxy-user NAME    user name for the proxy, for this run; the password comes\n"
           "                       from VELMORA_PROXY_PASSWORD or the credentials file\n"
           "  --log FILE           log file (default $XDG_STATE_HOME/orvant/velmora.log)\n"
           "  --quiet              nothing on the terminal unless the run fails\n"
           "  --json               a one-object JSON summary on standard output (the steps go\n"
           "                       to standard error)\n"
           "  --verify [FOLDER]    check the installed files against the record of the last\n"
           "                       update and walk every index; installs nothing\n"
           "  A run skips an extract that is unchanged since the last update (server\n"
           "  validators or checksum) while the installed files are as recorded. The last\n"
           "  line says what happened: updated, unchanged, failed, aborted or refused\n"
           "  (--verify: verified or damaged).\n"
           "  Ctrl-C (or SIGTERM, SIGHUP, a closed output pipe) cancels the update at any\n"
           "  step and nothing is installed. During the move of the files the signal is\n"
           "  held: before every new file is in place, the move is undone and the run ends\n"
           "  cancelled; after, it is finished and the run ends updated. A run killed\n"
           "  outright is made whole by the next run, which completes or undoes its move.\n"
           "  Exit codes: 0 updated or unchanged, 1 failed, 2 cancelled, 3 refused (another\n"
           "  update is running on the same folder), 64 wrong command line; --verify: 0 when\n"
           "  the folder is sound, 1 when it is not.\n";
}

int HeadlessMain(const std::vector<std::string>& arguments) {
    // An empty locale name selects the user's environment, which FormatFixedForDisplay output is
    // meant to follow.
    std::setlocale(LC_ALL, "");  // the user's decimal separator in the progress text
    TUpdateZelbOptions options;
    // Settings that cannot be read fail the run like any other failure, once the options that
    // say how to tell it (--json, --quiet, --language, --log) have been read.
    std::string unreadableSettings;
    // A load failure is only remembered here, so --json, --quiet, --language and --log still shape
    // how it is reported.
    try {
        options.Load();
    } catch (const Exception& e) {
        unreadableSettings = e.Message;
    }
    bool save = false, force = false, json = false, quiet = false, verify = false;
    // A value of -1 means the option was not given, and the run keeps its own default. The default
    // of 4 retries gives 5 attempts.
    long connectTimeout = -1, stallTimeout = -1, retries = 4, maxWait = 300, firstWait = 2;
    long maxArchiveMB = -1;
    std::string logPath, caBundle, verifyFolder;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& option = arguments[i];
        // Every option looks one argument ahead; those that take a value consume it with ++i.
        const bool hasValue = i + 1 < arguments.size();
        const std::string value = hasValue ? arguments[i + 1] : "";
        // Prints the problem and the full usage on standard error and yields exitUsage, which the
        // caller returns at once.
        auto usage = [&](const std::string& problem) {
            std::cerr << "velmora: " << problem << "\n" << HeadlessUsage();
            return exitUsage;
        };
        // --help stops parsing at once and succeeds, whatever options came before or after it.
        if (option == "--help") {
            std::cout << HeadlessUsage();
            return exitUpdated;
        }
        if (option == "--save-settings") {
            save = true;
            continue;
        }
        if (option == "--force" || option == "--json" || option == "--quiet") {
            (option == "--force" ? force : option == "--json" ? json : quiet) = true;
            continue;
        }
        if (option == "--verify") {
            verify = true;
            // The next argument is taken as the folder unless it starts with "--". For example,
            // "--verify /srv/db" gives "/srv/db/", while "--verify --json" leaves the folder
            // empty, so the stored DatabaseDir is used.
            if (hasValue && value.rfind("--", 0) != 0) {
                verifyFolder = value.empty() || value.back() == '/' ? value : value + "/";
                ++i;
            }
            continue;
        }
        if (option == "--no-proxy") {
            options.UseHttpProxy = false;
            continue;
        }
        // Only the options listed here take a value, and any other unknown option is refused
        // before its value is looked at.
        if (option != "--url" && option != "--folder" && option != "--proxy" && option != "--ndx" &&
            option != "--mdx" && option != "--language" && option != "--connect-timeout" &&
            option != "--stall-timeout" && option != "--retries" && option != "--retry-max-wait" &&
            option != "--retry-delay" && option != "--log" && option != "--ca-bundle" &&
            option != "--proxy-user" && option != "--max-archive-mb" && option != "--public-key") {
            return usage("unknown option " + option);
        }
        // The value is taken as it stands: "--url --force" makes "--force" the address.
        if (!hasValue) {
            return usage(option + " needs a value");
        }
        ++i;
        if (option == "--url") {
            options.UpdateWebAddress = value;
        } else if (option == "--folder") {
            // A trailing '/' is added so the folder can be joined to file names; an empty folder
            // stays empty.
            options.DatabaseDir = value.empty() || value.back() == '/' ? value : value + "/";
        } else if (option == "--proxy") {
            // The last colon splits host from port, so "[::1]:8080" gives host "[::1]" and port
            // 8080. Without a colon the whole value is the host and the port is 80; "proxy:" fails
            // because the empty port is not a number.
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
        } else if (option == "--retries") {
            // Parsed straight into retries; a refused value returns before it could be used.
            if (!WholeNumber(value, 0, 100, retries)) {
                return usage("--retries takes a number from 0 to 100");
            }
        } else if (option == "--max-archive-mb") {
            if (!WholeNumber(value, 1, 16'777'216, maxArchiveMB)) {
                return usage("--max-archive-mb takes a number of MB from 1 to 16777216");
            }
        } else if (option == "--retry-max-wait" || option == "--retry-delay") {
            // The parsed value goes into firstWait for --retry-delay and into maxWait for
            // --retry-max-wait.
            if (!WholeNumber(value, 0, 86400, option == "--retry-delay" ? firstWait : maxWait)) {
                return usage("--retry-max-wait takes a number of seconds");
            }
        } else if (option == "--log" || option == "--ca-bundle") {
            if (value.empty()) {
                return usage(option + " takes a file");
            }
            (option == "--log" ? logPath : caBundle) = value;
        } else if (option == "--public-key") {
            // Empty: no key, archives are taken unsigned.
            TMinisignKey key;
            std::string why;
            // A non-empty key must parse; why then holds the parser's reason. An empty key is
            // stored as it is.
            if (!value.empty() && !ParseMinisignKey(value, key, &why)) {
                return usage(
                    "--public-key takes the publisher's minisign public key (the base64 "
                    "line of its .pub file): " +
                    why);
            }
            options.UpdatePublicKey = value;
        } else if (option == "--proxy-user") {
            options.HttpProxyUserName = value;
        } else if (option == "--language") {
            if (value != "en" && value != "fr") {
                return usage("--language takes en or fr");
            }
            options.Language = value == "en" ? lgEnglish : lgFrench;
        } else if (!OnOff(value, option == "--ndx" ? options.CreateNdx : options.CreateMdx)) {
            return usage(option + " takes on or off");
        }
    }

    // The stored password is looked up by this run's proxy host, port and user. The previous
    // password is erased before it is replaced.
    if (!options.HttpProxyUserName.empty()) {
        // The stored password of this run's proxy and user.
        ForgetSecret(options.HttpProxyPassword);
        options.HttpProxyPassword = TProxyCredentials::Password(
            options.HttpProxyServer, options.HttpProxyPort, options.HttpProxyUserName);
    }
    // The log never ends a run: without it the run goes on, and says so.
    TRunLog log;
    try {
        log.Open(logPath.empty() ? TRunLog::DefaultPath() : logPath);
    } catch (const Exception& e) {
        std::cerr << "velmora: " << e.Message << " (this run is not logged)\n";
    }
    // Reported only now, after the log is open and the output options are known.
    if (!unreadableSettings.empty()) {
        return SettingsFailure(unreadableSettings, options.Language, json, log);
    }
    if (verify) {
        // A folder given after --verify wins over DatabaseDir, which may itself come from
        // --folder.
        return VerifyMain(verifyFolder.empty() ? options.DatabaseDir : verifyFolder,
                          options.Language, json, quiet, log);
    }
    // With --json standard output holds the summary alone.
    std::ostream& shown = json ? std::cerr : std::cout;
    // Whether the output is a terminal is tested on the stream the view actually writes to:
    // standard error with --json, standard output otherwise.
    TerminalView terminal(options.Language, shown,
                          ::isatty(json ? STDERR_FILENO : STDOUT_FILENO) != 0);
    // With --quiet the report gets no view at all.
    TRunReport view(quiet ? nullptr : &terminal, log);
    const std::string program = GetOwnExecutablePath();
    // The run receives the program's own folder, with a trailing '/'.
    TUpdateRun run(options, view, std::filesystem::path(program).parent_path().string() + "/");
    // The lambda holds run by reference, so it may only be called while run exists.
    terminal.SetBytesReceived([&run] { return run.BytesReceived(); });
    run.Settings().SaveSettingsAfterRun = save;
    run.Settings().SkipUnchanged = true;
    run.Settings().ForceUpdate = force;
    // Retries count the tries after the first: --retries 4 gives 5 attempts, and 0 gives one.
    run.Settings().Retry.MaxAttempts = static_cast<int>(retries) + 1;
    run.Settings().Retry.BaseDelaySeconds = static_cast<double>(firstWait);
    // --retry-max-wait can only lower the run's longest backoff, never raise it. It also caps any
    // wait asked for by Retry-After.
    run.Settings().Retry.MaxDelaySeconds =
        std::min<double>(run.Settings().Retry.MaxDelaySeconds, maxWait);
    run.Settings().Retry.MaxRetryAfterSeconds = static_cast<double>(maxWait);
    run.Settings().CaBundle = caBundle;
    // The environment's password before the stored one; never one from the command line, which
    // other users of the machine can read.
    if (!options.HttpProxyUserName.empty()) {
        // The environment's password replaces the one looked up from the credentials file; it may
        // be empty.
        run.Settings().ProxyPassword = EnvironmentProxyPassword();
    }
    // Left at -1 when the option is absent, so the run's default stays.
    if (connectTimeout >= 0) {
        run.Settings().ConnectTimeoutSeconds = connectTimeout;
    }
    if (stallTimeout >= 0) {
        run.Settings().LowSpeedSeconds = stallTimeout;
    }
    // Above zero only when --max-archive-mb was given, since the option accepts nothing below 1.
    if (maxArchiveMB > 0) {
        run.Settings().MaxArchiveBytes = maxArchiveMB * kBytesPerMB;
    }
    // The address is logged through MaskedAddress rather than as typed.
    log.Line("run started: " + MaskedAddress(options.UpdateWebAddress) + " -> " +
             options.DatabaseDir + (force ? " (forced)" : ""));
    const auto started = std::chrono::steady_clock::now();

    // Each of SIGINT, SIGTERM, SIGHUP and SIGPIPE cancels the run; a closed output pipe (the
    // reader of `| tee` gone) included, whose writes then simply fail.
    std::optional<TCancelOnSignals> signals(std::in_place, run.CancelToken());
    TRunOutcome outcome = TRunOutcome::Failed;
    // An escaping exception is shown on standard error, and the outcome stays Failed.
    try {
        outcome = run.Run();
    } catch (const std::exception& e) {
        std::cerr << "velmora: " << e.what() << '\n';
    }
    // The passwords are no longer needed (the settings are saved by now).
    ForgetSecret(run.Settings().ProxyPassword);
    ForgetSecret(options.HttpProxyPassword);
    ForgetSecret(EnvironmentProxyPassword());
    signals.reset();
    // A cancel the action reports as its failure (the .MDX step) is still a cancel here.
    const std::string word = TRunReport::OutcomeWord(outcome, run.CancelToken().IsCancelled());
    const int code = HeadlessExitCode(word);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // The key and trusted comment are logged only when the archive's signature was verified.
    if (run.SignatureVerified()) {
        log.Line("signature: key " + run.DownloadedArchive().SignatureKeyId +
                 ", trusted comment: " + run.DownloadedArchive().TrustedComment);
    }
    log.Line("outcome: " + word + " (exit code " + std::to_string(code) + ", " +
             std::to_string(run.BytesReceived()) + " bytes downloaded, " +
             std::to_string(run.InstalledFiles().size()) + " files installed, " +
             FormatC("%.3f", seconds) + " s)");
    if (json) {
        // The signature part of the JSON is filled only when a signature was verified.
        std::cout << view.Json(word, code, run.BytesReceived(), run.InstalledFiles(), seconds,
                               run.SignatureVerified() ? &run.DownloadedArchive() : nullptr)
                  << std::endl;
    } else if (!quiet || code != exitUpdated) {
        // Same rule as for --verify: --quiet hides the last word only on success.
        std::cout << word << std::endl;
    }
    return code;
}

}  // namespace kv
