#pragma once
// One update: six actions in a fixed order on the calling thread, reported to a view. Cancel is
// a flag the actions test between steps (the view keeps itself live through ProcessMessages).

#include <functional>
#include <string>

#include "app/Tupdateview.h"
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
    // temporary folder is removed at the end whatever the outcome.
    TRunOutcome Run();
    // Asks the running action to stop at its next test.
    void Cancel() { FCancel = true; }
    bool Cancelled() const { return FCancel; }
    bool Running() const { return FRunning; }
    TLanguage Language() const { return Options.Language; }

    // Deletes `folder` (ending in '/') and everything below it; false when anything stays.
    // Symbolic links are removed, never followed.
    static bool RemoveNonEmptyDirectory(const std::string& folder);

    // The private temporary folder of a run, ending in '/'.
    std::string FTempDir;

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
    // cross and goes on to Run.
    void ActionFrame(TUpdateRow row, const std::string& failureSentence,
                     const std::function<TRowPicture()>& body);
    // A switched-off action: check mark and its "(skipped)" text.
    void SkipAction(TUpdateRow row, const std::string& skippedText);
    std::string Tr(const std::string& english, const std::string& french) const {
        return kv::Tr(Options.Language, english, french);
    }

    TUpdateZelbOptions& Options;
    TUpdateView& View;
    std::string ProgramFolder;
    bool FCancel = false;
    bool FRunning = false;
};

}  // namespace kv
