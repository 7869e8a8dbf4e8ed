// The system check: refuses an update that cannot end well, then makes the private temporary
// folder. It changes nothing in the broadcast database folder.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <vector>

#include "app/Tinstalljournal.h"
#include "app/Tupdaterun.h"
#include "common/Cp1252.h"
#include "common/Diskdirectoryutil.h"
#include "common/Exceptions.h"
#include "common/Filelayer.h"
#include "common/Numbers.h"
#include "common/Tworkarea.h"

namespace fs = std::filesystem;

namespace kv {
namespace {

// The shared central data folder, which must never be updated from a workstation.
constexpr const char* kRefusedFolder = "K:/APPS/BCST/ZELB/DATA/";
constexpr long long kOneDriveBytes = 60'000'000;
constexpr long long kSameDriveBytes = 120'000'000;
constexpr int kCreateAttempts = 20;
constexpr int kCreatePauseMs = 500;

// Files of `folder` (not folders) whose extension is `extension` in any case, by name.
std::vector<std::string> FilesWithExtension(const std::string& folder,
                                            const std::string& extension) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (!entry.is_directory(error) &&
            UpperCase(entry.path().extension().string()) == extension) {
            names.push_back(name);
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Fills the one %s (and %d) of a message; the texts come from outside (file names).
std::string Format(std::string pattern, const std::string& number, const std::string& text) {
    const std::size_t d = pattern.find("%d");
    if (d != std::string::npos) {
        pattern.replace(d, 2, number);
    }
    const std::size_t s = pattern.find("%s");
    if (s != std::string::npos) {
        pattern.replace(s, 2, text);
    }
    return pattern;
}

std::string Format(const std::string& pattern, const std::string& text) {
    return Format(pattern, "", text);
}

// Whether a left-over temporary folder may go: an empty folder, or one of our runs' folders
// (it holds our marker) whose run is over (the marker is not locked). Anything else is not
// ours to delete, a live run's folder least of all.
bool MayRemoveLeftOver(const std::string& folder) {
    struct stat info {};
    if (::lstat(folder.substr(0, folder.size() - 1).c_str(), &info) != 0 ||
        !S_ISDIR(info.st_mode)) {
        return false;
    }
    std::error_code error;
    if (fs::is_empty(folder, error) && !error) {
        return true;
    }
    TOwnedFd marker(
        ::open((folder + TTempFolder::MarkerName).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    return marker.Valid() && ::flock(marker.Get(), LOCK_EX | LOCK_NB) == 0;
}

}  // namespace

void TUpdateRun::PrepareSystem() {
    ActionFrame(urPrepareSystem, "", [this] {
        const std::string& folder = Options.DatabaseDir;
        if (UpperCase(folder) == kRefusedFolder) {
            throw Exception(
                Tr("You cannot update data on " + folder + "\nPlease select another directory.",
                   "Vous ne pouvez mettre à jour le répertoire " + folder +
                       "\nVeuillez sélectionner un autre répertoire."));
        }
        if (folder.empty()) {
            throw Exception(
                Tr("Please select a broadcasting folder.",
                   "Veuillez sélectionner un répertoire qui contiendra la base de données."));
        }
        if (!DirectoryExistsNoMsg(folder)) {
            throw Exception(Tr(folder + " does not exist.", folder + " n'existe pas"));
        }
        // A folder the user cannot write to would fail only at the install, after the whole
        // download and index build.
        const std::string unwritable = Probe->WriteProbe(folder);
        if (!unwritable.empty()) {
            throw Exception(Tr("You cannot update data on " + folder +
                                   "\nNo file can be created in this directory: " + unwritable +
                                   "\nPlease select another directory.",
                               "Vous ne pouvez mettre à jour le répertoire " + folder +
                                   "\nAucun fichier ne peut être créé dans ce répertoire : " +
                                   unwritable + "\nVeuillez sélectionner un autre répertoire."));
        }
        // From here on the folder is this run's alone, and it is made whole again first if an
        // earlier run died while installing.
        LockDatabaseFolder();
        RecoverInterruptedInstall();
        // The extraction library is linked into the program: nothing to load.

        if (Options.CreateNdx) {
            if (!FileExistsNoMsg(ProgramFolder + "listndx.bat")) {
                throw Exception(
                    Tr("File 'listNdx.bat' must be present in order to create NDX files",
                       "Fichier 'listNdx.bat' doit être présent afin de pouvoir créer les fichiers "
                       "NDX"));
            }
            if (!FileExistsNoMsg(ProgramFolder + "indexit.exe")) {
                throw Exception(
                    Tr("File 'indexit.exe' must be present in order to create NDX files",
                       "Fichier 'indexit.exe' doit être présent afin de pouvoir créer les fichiers "
                       "NDX."));
            }
        }
        if (Options.CreateMdx && !FileExistsNoMsg(ProgramFolder + "listmdx.dat")) {
            throw Exception(Tr(
                "File 'listMdx.dat' must be present in order to create MDX files",
                "Fichier 'listMdx.dat' doit être présent afin de pouvoir créer les fichiers MDX"));
        }

        // Free space; "megs" are millions of bytes.
        const std::string noSpace =
            Tr("Not enough disk space. Must have at least %d megs of available space on drive %s",
               "Pas assez d'espace sur le disque dur. Il doit y avoir au moins %d megs d'espace "
               "disque libre sur le disque %s");
        const std::string tempDrive = Probe->Drive(FTemp.Path());
        if (Probe->FreeBytes(FTemp.Path()) < kOneDriveBytes) {
            throw Exception(Format(noSpace, "60", tempDrive));
        }
        if (Probe->SameDrive(folder, FTemp.Path())) {
            if (Probe->FreeBytes(FTemp.Path()) < kSameDriveBytes) {
                throw Exception(Format(noSpace, "120", tempDrive));
            }
        } else if (Probe->FreeBytes(folder) < kOneDriveBytes) {
            throw Exception(Format(noSpace, "60", Probe->Drive(folder)));
        }

        // Read-only and busy files, the three kinds taken in turns.
        std::vector<std::vector<std::string>> searches = {FilesWithExtension(folder, ".DBF")};
        searches.push_back(Options.CreateNdx ? FilesWithExtension(folder, ".NDX")
                                             : std::vector<std::string>());
        searches.push_back(Options.CreateMdx ? FilesWithExtension(folder, ".MDX")
                                             : std::vector<std::string>());
        Probe->SnapshotOpenFiles();
        for (std::size_t turn = 0;; ++turn) {
            bool any = false;
            for (const auto& search : searches) {
                if (turn >= search.size()) {
                    continue;
                }
                any = true;
                const std::string& name = search[turn];
                if (IsReadOnly(folder + name)) {
                    throw Exception(Format(
                        Tr("File '%s' is read-only.\nMake sure that none of your files from your "
                           "broadcast database directory is read-only.",
                           "Fichier '%s' est en mode lecture seule.\nVérifiez qu'aucun de vos "
                           "fichiers de votre base de données ne soit en mode lecture seule"),
                        name));
                }
                if (Probe->IsBusy(folder + name)) {
                    throw Exception(Format(
                        Tr("File '%s' is busy.\nPlease close all others applications and try "
                           "again.",
                           "Fichier '%s' n'est pas libre.\nVeuillez fermer toutes vos autres "
                           "applications et essayez à nouveau."),
                        name));
                }
            }
            if (!any) {
                break;
            }
        }

        // A fresh temporary folder: a left-over one is removed, or bypassed under a new name.
        int counter = 0;
        bool removed = false;
        // Anything of that name counts, a dangling link included.
        auto present = [](const std::string& folder) {
            struct stat info {};
            return ::lstat(folder.substr(0, folder.size() - 1).c_str(), &info) == 0;
        };
        auto next = [&] {
            ++counter;
            FTemp.SetPath(FTemp.Path().substr(0, FTemp.Path().size() - 2) +
                          std::to_string(counter) + "/");
        };
        bool created = false;
        int createError = 0;
        for (int round = 0; round < 100 && !created; ++round) {
            while (present(FTemp.Path())) {
                if (MayRemoveLeftOver(FTemp.Path()) && RemoveOwnFolder(FTemp.Path())) {
                    removed = true;
                } else {
                    next();
                }
            }
            const int attempts = removed ? kCreateAttempts : 1;
            for (int attempt = 0; attempt < attempts && !created; ++attempt) {
                errno = 0;
                created = Probe->MakeDirectory(FTemp.Path());
                createError = created ? 0 : errno;
                if (!created && present(FTemp.Path())) {
                    break;  // another run made it meanwhile: look again
                }
                if (!created && removed) {
                    Probe->Pause(kCreatePauseMs);
                }
            }
            // Our marker, locked for the whole run, tells other runs the folder is in use.
            if (created && !FTemp.LockMarker()) {
                created = false;
                next();
            }
            if (!created && !present(FTemp.Path())) {
                break;
            }
        }
        if (!created) {
            throw Exception(
                Tr("Unable to create temp directory",
                   "Incapable de créer un répertoire temporaire") +
                (createError != 0
                     ? "\n" + FileErrorText("Cannot create " + FTemp.Path(), createError)
                     : ""));
        }
        FTemp.SetMade();
        return TRowPicture::Check;
    });
}

void TUpdateRun::LockDatabaseFolder() {
    const TWorkArea area(Options.DatabaseDir);
    const std::string work = area.Dir();
    auto unusable = [&](const std::string& reason) {
        return Exception(
            Tr("Unable to use the working folder " + work + "\n" + reason,
               "Incapable d'utiliser le répertoire de travail " + work + "\n" + reason));
    };
    if (::mkdir(work.c_str(), 0755) != 0 && errno != EEXIST) {
        throw unusable(FileErrorText("Cannot create " + work, errno));
    }
    struct stat info {};
    if (::lstat(area.DirEntry().c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        throw unusable(work + " is not a folder");
    }
    bool locked = false;
    try {
        locked = FFolderLock.TryLock(area.LockPath());
    } catch (const Exception& e) {
        throw unusable(e.Message);
    }
    if (!locked) {
        throw EUpdateRefused(
            Tr("The broadcasting folder " + Options.DatabaseDir +
                   " is being updated by another program.\nPlease wait until that update has "
                   "ended and try again.",
               "Le répertoire de radiodiffusion " + Options.DatabaseDir +
                   " est en cours de mise à jour par un autre programme.\nVeuillez attendre la "
                   "fin de cette mise à jour et essayez à nouveau."));
    }
}

void TUpdateRun::RecoverInterruptedInstall() {
    TInstallJournal journal(Options.DatabaseDir);
    // A batch a killed run left running would go on writing into its temporary folder. The
    // record is only a file in the folder: what it names is ended only when proven ours.
    std::string why;
    switch (journal.EndRecordedBatch(FSettings.Shell, why)) {
        case TInstallJournal::TBatchEnd::Ended:
            View.Message(Tr("An index batch left running by an earlier update has been ended.",
                            "Un traitement d'indexation laissé en cours par une mise à jour "
                            "précédente a été arrêté."));
            break;
        case TInstallJournal::TBatchEnd::LeftAlone:
            View.Message(Tr("The record " + journal.Area().BatchPath() +
                                " names no index batch of an earlier update (" + why +
                                "): its processes were left alone.",
                            "L'enregistrement " + journal.Area().BatchPath() +
                                " ne désigne aucun traitement d'indexation d'une mise à jour "
                                "précédente (" +
                                why + "): ses processus ont été laissés tels quels."));
            break;
        case TInstallJournal::TBatchEnd::None:
            break;
    }
    bool found = false;
    bool restored = false;
    std::string reason, unproven;
    try {
        found = journal.Load();
        if (found) {
            journal.Prove();      // before anything changes
            TFolderLock readers;  // no read sees the folder while it is put back together
            if (WaitForReaders(readers) != TFolderLock::Locked) {
                throw Exception(Tr("Other programs are still reading it.",
                                   "D'autres programmes le lisent encore."));
            }
            restored = journal.Committed ? journal.Finish() : journal.RollBack();
        } else {
            journal.RemoveLeftovers();  // staging of a run that died before its journal
        }
    } catch (const EJournalUnproven& e) {
        found = true;
        unproven = e.Message;
    } catch (const Exception& e) {
        found = true;
        reason = e.Message;
    }
    if (!found) {
        return;
    }
    const std::string notWhole =
        Tr("An earlier update was interrupted while installing its files and the "
           "broadcasting folder " +
               Options.DatabaseDir + " could not be made whole again.",
           "Une mise à jour précédente a été interrompue pendant le transfert des fichiers "
           "et le répertoire de radiodiffusion " +
               Options.DatabaseDir + " n'a pas pu être rétabli.");
    if (!unproven.empty()) {
        // Whoever may write the folder may have planted it: nothing it names is touched, and
        // it is moved out of the way of later runs.
        std::string aside;
        try {
            aside = journal.SetAside();
        } catch (const Exception& e) {
            throw Exception(notWhole + "\n" + unproven + "\n" + e.Message);
        }
        View.Message(Tr("An install journal was found that this program cannot prove its own (" +
                            unproven + "). It was set aside as " + aside +
                            "; the broadcasting folder was left as it is.",
                        "Un journal d'installation a été trouvé que ce programme ne peut "
                        "reconnaître comme le sien (" +
                            unproven + "). Il a été mis de côté sous le nom " + aside +
                            "; le répertoire de radiodiffusion a été laissé tel quel."));
        return;
    }
    if (!restored) {
        throw Exception(notWhole + (reason.empty() ? "" : "\n" + reason));
    }
    View.Message(journal.Committed
                     ? Tr("An earlier update was interrupted after installing its files: it has "
                          "been completed, the broadcasting folder holds the new files.",
                          "Une mise à jour précédente a été interrompue après le transfert des "
                          "fichiers: elle a été terminée, le répertoire de radiodiffusion "
                          "contient les nouveaux fichiers.")
                     : Tr("An earlier update was interrupted while installing its files: the "
                          "broadcasting folder holds its previous files again.",
                          "Une mise à jour précédente a été interrompue pendant le transfert des "
                          "fichiers: le répertoire de radiodiffusion contient de nouveau ses "
                          "fichiers précédents."));
}

}  // namespace kv
