#pragma once
// One update: six actions in a fixed order on the calling thread, reported to a view. Cancel is
// a flag the actions test between steps (the view keeps itself live through ProcessMessages).

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "app/Tsystemprobe.h"
#include "app/Tupdateview.h"
#include "index/Tmdxcreator.h"
#include "settings/Tupdatezelboptions.h"

namespace kv {

enum class TRunOutcome { Succeeded, Aborted, Failed };

class TUpdateRun {
  public:
    // `programFolder` (ending in '/') holds the helper files of the index actions.
    TUpdateRun(TUpdateZelbOptions& options, TUpdateView& view, std::string programFolder);
    virtual ~TUpdateRun() = default;
    TUpdateRun(const TUpdateRun&) = delete;
    TUpdateRun& operator=(const TUpdateRun&) = delete;

    // Runs the actions in order. A failing action's message is shown in the "Error occured"
    // box; the settings are saved only after a complete run that was not cancelled; the
    // temporary folder the run made is removed at the end whatever the outcome.
    TRunOutcome Run();
    // Asks the running action to stop at its next test (the .MDX builder between entries).
    void Cancel();
    bool Cancelled() const { return FCancel; }
    bool Running() const { return FRunning; }
    TLanguage Language() const { return Options.Language; }

    // Deletes `folder` (ending in '/') and everything below it; false when anything stays.
    // Symbolic links are removed, never followed.
    static bool RemoveNonEmptyDirectory(const std::string& folder);

    // The private temporary folder of a run, ending in '/'.
    std::string FTempDir;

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

    // The shell that runs the index batch.
    std::string Shell = "/bin/sh";
    // Whether a complete run saves the settings (the dialog's case; a headless run with
    // one-off options does not).
    bool SaveSettingsAfterRun = true;

    // The progress text of the download row.
    static std::string ProgressText(double received, double fileSize, double rate,
                                    TLanguage language);

  protected:
    // The actions, in the order Run calls them.
    virtual void PrepareSystem();
    virtual void DownloadZip();
    virtual void Unzip();
    virtual void CreateNdx();
    virtual void CreateMdx();
    virtual void MoveFilesFromTempDir();

    // The frame every action runs in: bold label while `body` works, then the picture `body`
    // returns. A kv::Exception from `body` gets `failureSentence` and a line break in front of
    // its message (nothing when the sentence is empty), shows that message, ends the row with a
    // cross and goes on to Run; unless `dropWhen` says the failure was the user's cancel, which
    // ends the row with a cross and no message.
    void ActionFrame(TUpdateRow row, const std::string& failureSentence,
                     const std::function<TRowPicture()>& body,
                     const std::function<bool()>& dropWhen = nullptr);
    // Deletes a file of the database folder unless it is read-only or another program has it
    // open, as the folder's other programs expect.
    bool DeleteDatabaseFile(const std::string& path);
    // A switched-off action: check mark and its "(skipped)" text.
    void SkipAction(TUpdateRow row, const std::string& skippedText);
    std::string Tr(const std::string& english, const std::string& french) const {
        return kv::Tr(Options.Language, english, french);
    }

    TUpdateZelbOptions& Options;
    TUpdateView& View;
    std::string ProgramFolder;
    std::unique_ptr<TSystemProbe> Probe;
    bool FCancel = false;
    bool FRunning = false;
    std::chrono::steady_clock::time_point FStartTime;
    double FRate = 0;           // smoothed, in units of 1,024 bytes per second
    long long FFileSize = 0;    // announced by the server, 0 when it announced nothing
    bool FTempDirMade = false;  // this run made FTempDir, so it removes it at the end
    std::atomic<bool> FProcessFinished{false};
    std::atomic<bool> FProcessFailed{false};
    std::string FLaunchError;  // why the batch could not be started
    TMdxCreator FMdxCreator;
};

}  // namespace kv
