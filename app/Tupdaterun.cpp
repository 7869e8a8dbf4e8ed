#include "app/Tupdaterun.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/Diskdirectoryutil.h"
#include "common/Exceptions.h"
#include "common/Processmessages.h"
#include "common/Showmsg.h"

namespace kv {

TUpdateRun::TUpdateRun(TUpdateZelbOptions& options, TUpdateView& view, std::string programFolder)
    : FTempDir(GetTempPathA() + "_updateZelb_1_0/"),
      Options(options),
      View(view),
      ProgramFolder(std::move(programFolder)) {}

TRunOutcome TUpdateRun::Run() {
    // The temporary folder goes whatever happens, exceptions of any kind included.
    struct Cleanup {
        TUpdateRun& Run;
        ~Cleanup() {
            Run.FRunning = false;
            RemoveNonEmptyDirectory(Run.FTempDir);
        }
    } cleanup{*this};
    FRunning = true;
    FCancel = false;
    View.Message(Tr("Updating in progress...", "Mise à jour en cours..."));
    ProcessMessages();
    try {
        PrepareSystem();
        DownloadZip();
        Unzip();
        CreateNdx();
        CreateMdx();
        if (FCancel) {
            View.Message(Tr("Aborted", "Annulé"));
            return TRunOutcome::Aborted;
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
        Options.Save();
        View.Message(Tr("Update completed successfully", "Mise à jour terminée"));
        return TRunOutcome::Succeeded;
    } catch (const Exception& e) {
        ShowMsg(e.Message, Tr("Error occured", "Erreur"), MB_ICONERROR);
        return TRunOutcome::Failed;
    }
}

void TUpdateRun::ActionFrame(TUpdateRow row, const std::string& failureSentence,
                             const std::function<TRowPicture()>& body) {
    View.RowStarted(row);
    ProcessMessages();
    TRowPicture picture = TRowPicture::Cross;
    try {
        picture = body();
    } catch (Exception& e) {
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

// The bodies of the actions come with the download, extraction, index and install work; until
// then each one only passes through its frame.

void TUpdateRun::PrepareSystem() {
    ActionFrame(urPrepareSystem, "", [] { return TRowPicture::Check; });
}

void TUpdateRun::DownloadZip() {
    if (FCancel) {
        return;
    }
    ActionFrame(urDownload,
                Tr("Unable to download broadcasting database.",
                   "Incapable de télécharger la base de données de radiodiffusion."),
                [] { return TRowPicture::Check; });
}

void TUpdateRun::Unzip() {
    if (FCancel) {
        return;
    }
    ActionFrame(urUnzip,
                Tr("Unable to extract files from zip.",
                   "Incapable d'extraire les fichiers de l'archive(.zip)"),
                [] { return TRowPicture::Check; });
}

void TUpdateRun::CreateNdx() {
    if (FCancel) {
        return;
    }
    if (!Options.CreateNdx) {
        SkipAction(urCreateNdx,
                   Tr("Creating .NDX Files (skipped)", "Création des fichiers .NDX (omis)"));
        return;
    }
    ActionFrame(urCreateNdx,
                Tr("Unable to create index.", "Incapable de créer les fichiers d'indexage"),
                [] { return TRowPicture::Check; });
}

void TUpdateRun::CreateMdx() {
    if (FCancel) {
        return;
    }
    if (!Options.CreateMdx) {
        SkipAction(urCreateMdx,
                   Tr("Creating .MDX Files (skipped)", "Création des fichiers .MDX (omis)"));
        return;
    }
    ActionFrame(urCreateMdx,
                Tr("Unable to create MDX files", "Incapable de créer les fichiers MDX"),
                [] { return TRowPicture::Check; });
}

void TUpdateRun::MoveFilesFromTempDir() {
    ActionFrame(urMoveFiles,
                Tr("Unable to transfer files to " + Options.DatabaseDir,
                   "Incapable de transférer les fichiers vers " + Options.DatabaseDir),
                [] { return TRowPicture::Check; });
}

bool TUpdateRun::RemoveNonEmptyDirectory(const std::string& folder) {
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
