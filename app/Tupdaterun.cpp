#include "app/Tupdaterun.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/Diskdirectoryutil.h"
#include "common/Exceptions.h"
#include "common/Filelayer.h"
#include "common/Processmessages.h"
#include "common/Showmsg.h"

namespace kv {

TUpdateRun::TUpdateRun(TUpdateZelbOptions& options, TUpdateView& view, std::string programFolder)
    : FTempDir(GetTempPathA() + "_updateZelb_1_0/"),
      Options(options),
      View(view),
      ProgramFolder(std::move(programFolder)),
      Probe(std::make_unique<TSystemProbe>()) {
    ConnectTimeoutSeconds = options.ConnectTimeout;
    LowSpeedSeconds = options.StallTimeout;
}

TRunOutcome TUpdateRun::Run() {
    // The temporary folder goes whatever happens, exceptions of any kind included.
    struct Cleanup {
        TUpdateRun& Run;
        ~Cleanup() {
            Run.FRunning = false;
            // Only a folder this run made: another program's run may be using one of that name.
            if (Run.FTempDirMade) {
                RemoveNonEmptyDirectory(Run.FTempDir);
                Run.FTempDirMade = false;
            }
            Run.FTempLock.Unlock();
            Run.FFolderLock.Unlock();
        }
    } cleanup{*this};
    FRunning = true;
    FCancel = false;
    FProcessFailed = false;
    FHeldSignal = 0;
    FInstallInterrupted = false;
    FUnchanged = false;
    FBytesReceived = 0;
    FInstalledFiles.clear();
    FManifest = TManifest();
    View.Message(Tr("Updating in progress...", "Mise à jour en cours..."));
    ProcessMessages();
    try {
        PrepareSystem();
        DownloadZip();
        if (FUnchanged && !FCancel) {
            // Nothing to install, and the run did what it was asked.
            if (SaveSettingsAfterRun) {
                Options.Save();
            }
            View.Message(Tr("Already up to date", "Déjà à jour"));
            return TRunOutcome::Unchanged;
        }
        Unzip();
        CreateNdx();
        CreateMdx();
        if (FCancel) {
            View.Message(Tr("Aborted", "Annulé"));
            return TRunOutcome::Aborted;
        }
        std::vector<std::string> installing;
        for (const std::string& name : FolderFileNames(FTempDir)) {
            if (name != TempMarkerName) {
                installing.push_back(name);
            }
        }
        {
            // Nothing may interrupt the installation once it has begun.
            View.InstallingChanged(true);
            struct Installed {
                TUpdateView& View;
                ~Installed() { View.InstallingChanged(false); }
            } installed{View};
            MoveFilesFromTempDir();
        }
        if (FInstallInterrupted) {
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
        if (SaveSettingsAfterRun) {
            Options.Save();
        }
        View.Message(Tr("Update completed successfully", "Mise à jour terminée"));
        return TRunOutcome::Succeeded;
    } catch (const EUpdateRefused& e) {
        ShowMsg(e.Message, Tr("Error occured", "Erreur"), MB_ICONERROR);
        return TRunOutcome::Refused;
    } catch (const Exception& e) {
        ShowMsg(e.Message, Tr("Error occured", "Erreur"), MB_ICONERROR);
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
        picture = body();
    } catch (Exception& e) {
        if (dropWhen && dropWhen()) {
            View.RowFinished(row, TRowPicture::Cross);
            ProcessMessages();
            return;
        }
        if (!failureSentence.empty()) {
            e.Message = failureSentence + "\n" + e.Message;
        }
        View.Message(e.Message);
        View.RowFinished(row, TRowPicture::Cross);
        ProcessMessages();
        throw;
    }
    View.RowFinished(row, picture);
    ProcessMessages();
}

void TUpdateRun::SkipAction(TUpdateRow row, const std::string& skippedText) {
    View.RowText(row, skippedText);
    View.RowFinished(row, TRowPicture::Check);
    ProcessMessages();
}

bool TUpdateRun::RemoveNonEmptyDirectory(const std::string& folder) {
    // A link in place of the folder (say, planted in the shared temporary folder) is not
    // followed: the tree it points to is not ours to delete.
    struct stat self {};
    const std::string bare =
        folder.size() > 1 && folder.back() == '/' ? folder.substr(0, folder.size() - 1) : folder;
    if (::lstat(bare.c_str(), &self) != 0 || !S_ISDIR(self.st_mode)) {
        return false;
    }
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        return false;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        const std::string path = folder + name;
        struct stat info {};
        const bool isFolder = ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
        const bool removed =
            isFolder ? RemoveNonEmptyDirectory(path + "/") : ::unlink(path.c_str()) == 0;
        if (!removed) {
            ::closedir(dir);
            return false;
        }
    }
    ::closedir(dir);
    return ::rmdir(folder.c_str()) == 0;
}

}  // namespace kv
