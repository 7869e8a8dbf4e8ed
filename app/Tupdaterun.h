#pragma once
// One update: six actions in a fixed order on the calling thread, reported to a view. Cancel is
// the run's token, which the actions, the .MDX builder and the .NDX batch's runner test between
// steps (the view keeps itself live through ProcessMessages).

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/Tmanifest.h"
#include "app/Tretrypolicy.h"
#include "app/Tsystemprobe.h"
#include "app/Ttempfolder.h"
#include "app/Tupdateview.h"
#include "common/Exceptions.h"
#include "common/Tcanceltoken.h"
#include "common/Tfolderlock.h"
#include "index/Tmdxcreator.h"
#include "settings/Tupdatezelboptions.h"

namespace kv {

// Refused: another run holds the database folder. Unchanged: a scheduled run found the extract
// already installed and installed nothing.
enum class TRunOutcome { Succeeded, Aborted, Failed, Refused, Unchanged };

// The system check's refusal to run beside another update of the same folder.
class EUpdateRefused : public Exception {
  public:
    using Exception::Exception;
};

// The unit of the largest archive setting.
constexpr long long kBytesPerMB = 1024 * 1024;

// What the front end asks of a run besides the settings record.
struct TRunSettings {
    // The shell that runs the index batch.
    std::string Shell = "/bin/sh";
    // Transfer limits: seconds to connect, and seconds below LowSpeedBytes per second before a
    // stalled transfer fails (0 switches a limit off).
    long ConnectTimeoutSeconds = 30;
    long LowSpeedSeconds = 60;
    long LowSpeedBytes = 100;
    // The largest archive accepted: a larger one announced is refused before it is written, a
    // body that grows past it is stopped.
    long long MaxArchiveBytes = 8192 * kBytesPerMB;
    // How long the install waits for the reads of the database folder in progress before it
    // fails (reads are short; one that outlasts this is stuck).
    std::chrono::milliseconds ReadersWaitLimit{std::chrono::minutes(5)};
    // Whether a complete run saves the settings (the dialog's case; a headless run with one-off
    // options does not).
    bool SaveSettingsAfterRun = true;
    // Scheduled runs (the headless front end sets these; the dialog always downloads and
    // installs): an extract whose server validators or checksum match the folder's manifest,
    // with the installed files still as recorded, is not installed again unless forced.
    bool SkipUnchanged = false;
    bool ForceUpdate = false;
    TRetryPolicy Retry;
    // A bundle of certificate authorities trusted for HTTPS beside the system's (empty: none).
    std::string CaBundle;
    // The proxy's password for this run instead of the stored one (a scheduled run's own, from
    // its environment); never stored.
    std::string ProxyPassword;
};

// The download's state within a run.
struct TDownloadState {
    std::chrono::steady_clock::time_point StartTime;
    double Rate = 0;         // smoothed, in units of 1,024 bytes per second
    long long FileSize = 0;  // announced by the server, 0 when it announced nothing
    long long BytesReceived = 0;
    TManifest Manifest;      // the validators, completed after the install
    bool Unchanged = false;  // the installed extract was found current
    // The archive's signature verified with the publisher's key in this run (its key id and
    // trusted comment are in Manifest).
    bool Verified = false;
};

// The index batch's state within a run; its end is reported on the launcher's thread.
struct TIndexBatchState {
    std::atomic<bool> Finished{false};
    std::atomic<bool> Failed{false};
    std::string LaunchError;  // why the batch could not be started
};

// The install's state within a run.
struct TInstallState {
    int HeldSignal = 0;        // the signal held during the install (0 when none)
    bool Interrupted = false;  // rolled back because of a held signal
    std::vector<std::string> InstalledFiles;
    std::vector<TManifestFile> Identified;  // size and checksum of each file put in place
};

class TUpdateRun {
  public:
    // `programFolder` (ending in '/') holds the helper files of the index actions.
    TUpdateRun(TUpdateZelbOptions& options, TUpdateView& view, std::string programFolder);
    ~TUpdateRun() = default;
    TUpdateRun(const TUpdateRun&) = delete;
    TUpdateRun& operator=(const TUpdateRun&) = delete;

    // Runs the actions in order. A failing action's message goes to the view's Failure with the
    // caption "Error occured"; the settings are saved only after a complete run that was not
    // cancelled; the temporary folder the run made is removed at the end whatever the outcome.
    TRunOutcome Run();
    // The run's cancel request: Cancel, Quit and the signals set it, and the running action stops
    // at its next test (the .MDX builder also while an entry builds). Each run clears it as it
    // starts, all but a signal's.
    TCancelToken& CancelToken() { return FCancel; }
    const TCancelToken& CancelToken() const { return FCancel; }
    bool Running() const { return FRunning; }
    TLanguage Language() const { return Options.Language; }

    // The private temporary folder of the run, ending in '/'.
    const std::string& TempDir() const { return FTemp.Path(); }
    // Another temporary folder than the default, chosen before the run (tests, benchmarks).
    void SetTempDir(std::string folder) { FTemp.SetPath(std::move(folder)); }
    // The signal held during the install that made it roll back (0 when none): the front end
    // reports the run as aborted, then may act on it.
    int HeldSignal() const { return FInstall.HeldSignal; }

    // The machine as the actions see it (tests give one that fails on demand).
    void SetSystemProbe(std::unique_ptr<TSystemProbe> probe) { Probe = std::move(probe); }

    // Download progress: a transfer begins; `received` bytes of it have arrived. Returns false
    // when the transfer must stop (cancel).
    void IdHttpWorkBegin();
    bool IdHttpWork(long long received);
    // Extraction progress; returns false when the extraction must stop (cancel).
    bool ZipMaster1Progress();
    // The index batch ended with `exitCode`, or could not be started (`errorCode`); both are
    // called on the launcher's worker thread.
    void RzLauncher1Finished(int exitCode);
    void RzLauncher1Error(int errorCode);

    // What the front end asks of this run besides the settings record; set before Run.
    TRunSettings& Settings() { return FSettings; }
    // What the run did, for the front ends' summaries.
    long long BytesReceived() const { return FDownload.BytesReceived; }
    const std::vector<std::string>& InstalledFiles() const { return FInstall.InstalledFiles; }

    // Seams for tests and benchmarks.
    // The action of `row` alone, as Run calls it.
    void RunAction(TUpdateRow row);
    // The size the server announced for the archive (0 when none).
    long long AnnouncedSize() const { return FDownload.FileSize; }
    // The downloaded archive's validators, size and SHA-256, as the manifest will record them.
    const TManifest& DownloadedArchive() const { return FDownload.Manifest; }
    // Whether this run verified the archive's signature; its key id and trusted comment are then
    // DownloadedArchive()'s.
    bool SignatureVerified() const { return FDownload.Verified; }
    // `script` is asked first in the frame of each action that gets that far (past its cancel
    // test and its skip): a picture ends the row with it instead of the action's own work
    // (whose failure sentence still applies to what the script throws); nothing lets the action
    // do its own work. `entered` is told of each action Run enters.
    using TActionScript = std::function<std::optional<TRowPicture>(TUpdateRow row)>;
    void SetActionScript(TActionScript script) { FScript = std::move(script); }
    void SetActionEntered(std::function<void(TUpdateRow row)> entered) {
        FEntered = std::move(entered);
    }

    // The progress text of the download row.
    static std::string ProgressText(double received, double fileSize, double rate,
                                    TLanguage language);

  private:
    // The actions, in the order Run calls them.
    void PrepareSystem();
    void DownloadZip();
    void Unzip();
    void CreateNdx();
    void CreateMdx();
    void MoveFilesFromTempDir();
    // RunAction after telling `entered`.
    void Enter(TUpdateRow row);

    // The frame every action runs in: bold label while `body` works, then the picture `body`
    // returns. A kv::Exception from `body` gets `failureSentence` and a line break in front of
    // its message (nothing when the sentence is empty), shows that message, ends the row with a
    // cross and goes on to Run; unless `dropWhen` says the failure was the user's cancel, which
    // ends the row with a cross and no message.
    void ActionFrame(TUpdateRow row, const std::string& failureSentence,
                     const std::function<TRowPicture()>& body,
                     const std::function<bool()>& dropWhen = nullptr);
    // Takes the database folder's lock for this run (refuses with EUpdateRefused when another
    // run has it), then completes or rolls back what a dead run left half installed.
    void LockDatabaseFolder();
    void RecoverInterruptedInstall();
    // Takes the folder's read lock exclusively for the moves (or a roll-back), waiting for the
    // reads in progress while saying so; Stopped on cancel or a held signal, Busy when the reads
    // outlast the limit.
    TFolderLock::TResult WaitForReaders(TFolderLock& readers);
    // A switched-off action: check mark and its "(skipped)" text.
    void SkipAction(TUpdateRow row, const std::string& skippedText);
    std::string Tr(const std::string& english, const std::string& french) const {
        return kv::Tr(Options.Language, english, french);
    }

    TUpdateZelbOptions& Options;
    TUpdateView& View;
    std::string ProgramFolder;
    std::unique_ptr<TSystemProbe> Probe;
    TCancelToken FCancel;
    bool FRunning = false;
    TRunSettings FSettings;
    TTempFolder FTemp;
    TFolderLock FFolderLock;  // the database folder, for the whole run
    TDownloadState FDownload;
    TIndexBatchState FBatch;
    TMdxCreator FMdxCreator;
    std::string FMdxRemarks;  // the listing's remarks, one a line
    TInstallState FInstall;
    TActionScript FScript;
    std::function<void(TUpdateRow row)> FEntered;
    // After a complete install: what the folder now holds, with the download's validators.
    void RecordManifest(const std::vector<std::string>& names);
};

}  // namespace kv
