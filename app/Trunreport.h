#pragma once
// What a headless run tells besides its steps: it stands between the run and the terminal view,
// times each step, writes steps, messages and the outcome to the log, and gives the outcome as
// a word for the last line and a one-object JSON summary.

#include <chrono>
#include <string>
#include <vector>

#include "app/Tupdaterun.h"
#include "app/Tupdateview.h"
#include "common/Trunlog.h"

namespace kv {

class TRunReport : public TUpdateView {
  public:
    // `inner` shows the run (nullptr: nothing shown, for --quiet); `log` may be closed.
    TRunReport(TUpdateView* inner, TRunLog& log);

    void RowStarted(TUpdateRow row) override;
    void RowFinished(TUpdateRow row, TRowPicture picture) override;
    void RowText(TUpdateRow row, const std::string& text) override;
    void ProgressText(const std::string& text) override;
    void Message(const std::string& text) override;
    void Note(const std::string& text) override;
    void InstallingChanged(bool installing) override;
    int Ask(const std::string& text, const std::string& caption, int flags) override;
    // Into the log, and to the inner view unless quiet.
    void BatchOutput(const std::string& line) override;
    // The run's failure: into the log and the summary, and on standard error even when quiet
    // (cron mails what a job writes there).
    void Failure(const std::string& text, const std::string& caption) override;

    // Forgets the steps and texts of the last run (a dialog runs many).
    void NewRun() {
        FSteps.clear();
        FLastMessage.clear();
        FLastError.clear();
    }

    // The word of an outcome for the last line and the log; a failure while cancelling is an
    // abort.
    static const char* OutcomeWord(TRunOutcome outcome, bool cancelled);

    // The step names of the summary and the log.
    static const char* StepName(TUpdateRow row);

    struct TStep {
        TUpdateRow Row;
        double Seconds = 0;
        std::string Result;  // "ok", "failed", "skipped", or "running" when it never ended
    };
    const std::vector<TStep>& Steps() const { return FSteps; }
    const std::string& LastMessage() const { return FLastMessage; }
    const std::string& LastError() const { return FLastError; }

    // The one JSON object of --json, on one line.
    // `signature` is the archive's when this run verified it (nullptr otherwise).
    std::string Json(const std::string& outcome, int exitCode, long long bytes,
                     const std::vector<std::string>& files, double seconds,
                     const TManifest* signature = nullptr) const;

    // The "signature" member of a JSON object: the key id and trusted comment of `signature`,
    // or null.
    static std::string JsonSignature(const TManifest* signature);

    // Text as a JSON string, quotes included.
    static std::string JsonString(const std::string& text);

  private:
    TUpdateView* Inner;
    TRunLog& Log;
    std::vector<TStep> FSteps;
    std::chrono::steady_clock::time_point Started[urRowCount];
    std::string FLastMessage, FLastError;
};

}  // namespace kv
