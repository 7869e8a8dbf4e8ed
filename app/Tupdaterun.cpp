/*
 * Drives one update run. The constructor copies the transfer limits from the options and gives the
 * .MDX builder the cancel token. Run resets the state of the last run, then enters the actions in
 * order. It stops early when the download finds the extract unchanged, when a cancel is seen after
 * the index actions, or after an interrupted install. Each action runs inside ActionFrame, which
 * reports its row and turns a failure into a message and a rethrow, which Run maps to an outcome.
 */
#include "app/Tupdaterun.h"

#include "common/Diskdirectoryutil.h"
#include "common/Exceptions.h"
#include "common/Filelayer.h"
#include "common/Processmessages.h"
#include "common/Showmsg.h"

namespace kv {

TUpdateRun::TUpdateRun(TUpdateZelbOptions& options, TUpdateView& view, std::string programFolder)
    : Options(options),
      View(view),
      ProgramFolder(std::move(programFolder)),
      Probe(std::make_unique<TSystemProbe>()),
      FTemp(GetTempPathA() + "_updateZelb_1_0/") {
    FSettings.ConnectTimeoutSeconds = options.ConnectTimeout;
    FSettings.LowSpeedSeconds = options.StallTimeout;
    // The setting is in megabytes, so 100 becomes 104,857,600 bytes.
    FSettings.MaxArchiveBytes = options.MaxArchiveMB * kBytesPerMB;
    FMdxCreator.SetCancelToken(&FCancel);
}

TRunOutcome TUpdateRun::Run() {
    // The temporary folder goes whatever happens, exceptions of any kind included.
    struct Cleanup {
        TUpdateRun& Run;
        // The guard is declared first in Run, so its destructor runs on every return and after
        // either catch, releasing the folder and the lock last.
        ~Cleanup() {
            Run.FRunning = false;
            Run.FTemp.Release();
            Run.FFolderLock.Unlock();
        }
    } cleanup{*this};
    FRunning = true;
    FCancel.Reset();
    // Each action starts from its own fresh state.
    FDownload = TDownloadState();
    // The batch flags are atomics, and the struct cannot be assigned a fresh copy, so each field
    // is cleared by itself.
    FBatch.Finished = false;
    FBatch.Failed = false;
    FBatch.LaunchError.clear();
    FInstall = TInstallState();
    FMdxRemarks.clear();
    View.Message(Tr("Updating in progress...", "Mise à jour en cours..."));
    ProcessMessages();
    try {
        Enter(urPrepareSystem);
        Enter(urDownload);
        // An unchanged extract ends the run here only when it was not cancelled; otherwise Run
        // goes on to Enter(urUnzip).
        if (FDownload.Unchanged && !FCancel.IsCancelled()) {
            // Nothing to install, and the run did what it was asked.
            if (FSettings.SaveSettingsAfterRun) {
                Options.Save();
            }
            View.Message(Tr("Already up to date", "Déjà à jour"));
            return TRunOutcome::Unchanged;
        }
        Enter(urUnzip);
        Enter(urCreateNdx);
        Enter(urCreateMdx);
        // This turns into Aborted a cancel that the actions dropped without throwing, before the
        // install action begins.
        if (FCancel.IsCancelled()) {
            View.Message(Tr("Aborted", "Annulé"));
            return TRunOutcome::Aborted;
        }
        // The names are listed before the install action runs, and RecordManifest later receives
        // this list.
        const std::vector<std::string> installing = FTemp.FileNames();
        {
            // Nothing may interrupt the installation once it has begun.
            View.InstallingChanged(true);
            // The guard's destructor sends InstallingChanged(false) even when the install throws.
            struct Installed {
                TUpdateView& View;
                ~Installed() { View.InstallingChanged(false); }
            } installed{View};
            Enter(urMoveFiles);
        }
        // This is reached only when the install action returned without throwing.
        if (FInstall.Interrupted) {
            // Interrupted while installing: everything was put back before the signal was
            // acted on.
            View.Message(Tr("Aborted", "Annulé") + "\n" +
                         Tr("The update was interrupted while installing its files: the "
                            "broadcasting folder holds its previous files again.",
                            "La mise à jour a été interrompue pendant le transfert des fichiers: "
                            "le répertoire de radiodiffusion contient de nouveau ses fichiers "
                            "précédents."));
            return TRunOutcome::Aborted;
        }
        RecordManifest(installing);
        if (FSettings.SaveSettingsAfterRun) {
            Options.Save();
        }
        // Shown only once verified: the trusted comment is the publisher's word on the archive.
        const std::string signedBy =
            FDownload.Verified
                ? "\n" + Tr("Signed with the publisher's key " + FDownload.Manifest.SignatureKeyId +
                                ": " + FDownload.Manifest.TrustedComment,
                            "Signée avec la clé de l'éditeur " + FDownload.Manifest.SignatureKeyId +
                                ": " + FDownload.Manifest.TrustedComment)
                : std::string();
        View.Message(Tr("Update completed successfully", "Mise à jour terminée") + signedBy +
                     (FMdxRemarks.empty() ? "" : "\n" + FMdxRemarks));
        return TRunOutcome::Succeeded;
    } catch (const EUpdateRefused& e) {
        View.Failure(e.Message, Tr("Error occured", "Erreur"));
        return TRunOutcome::Refused;
    } catch (const Exception& e) {
        View.Failure(e.Message, Tr("Error occured", "Erreur"));
        return TRunOutcome::Failed;
    }
}

void TUpdateRun::ActionFrame(TUpdateRow row, const std::string& failureSentence,
                             const std::function<TRowPicture()>& body,
                             const std::function<bool()>& dropWhen) {
    View.RowStarted(row);
    ProcessMessages();
    TRowPicture picture = TRowPicture::Cross;
    try {
        // A test script's picture replaces the body; with no script, or an empty answer from it,
        // the body runs.
        const std::optional<TRowPicture> scripted = FScript ? FScript(row) : std::nullopt;
        picture = scripted ? *scripted : body();
    } catch (const Exception&) {
        // When dropWhen judges the failure a cancel, the row ends with a cross and the frame
        // returns normally, so Run goes on to its next action.
        if (dropWhen && dropWhen()) {
            View.RowFinished(row, TRowPicture::Cross);
            ProcessMessages();
            return;
        }
        // The nested try catches again the exception rethrown with the failure sentence, or the
        // original one when there is no sentence, so that it can be shown and passed on.
        try {
            if (!failureSentence.empty()) {
                RethrowWithContext(failureSentence);
            }
            throw;
        } catch (const Exception& e) {
            View.Message(e.Message);
            View.RowFinished(row, TRowPicture::Cross);
            ProcessMessages();
            throw;
        }
    }
    View.RowFinished(row, picture);
    ProcessMessages();
}

void TUpdateRun::RunAction(TUpdateRow row) {
    switch (row) {
        case urPrepareSystem:
            return PrepareSystem();
        case urDownload:
            return DownloadZip();
        case urUnzip:
            return Unzip();
        case urCreateNdx:
            return CreateNdx();
        case urCreateMdx:
            return CreateMdx();
        case urMoveFiles:
            return MoveFilesFromTempDir();
        // urRowCount is not an action and does nothing.
        case urRowCount:
            break;
    }
}

void TUpdateRun::Enter(TUpdateRow row) {
    if (FEntered) {
        // FEntered is told before the action runs, so a test sees every row Run enters, including
        // one that then fails.
        FEntered(row);
    }
    RunAction(row);
}

void TUpdateRun::SkipAction(TUpdateRow row, const std::string& skippedText) {
    View.RowText(row, skippedText);
    // A skipped row ends with a check mark but never calls RowStarted, so TRunReport records it as
    // "skipped".
    View.RowFinished(row, TRowPicture::Check);
    ProcessMessages();
}

}  // namespace kv
