// The system check: refuses an update that cannot end well, then makes the private temporary
// folder. It changes nothing in the broadcast database folder.

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "app/Tupdaterun.h"
#include "common/Diskdirectoryutil.h"
#include "common/Exceptions.h"

namespace fs = std::filesystem;

namespace kv {
namespace {

// The shared central data folder, which must never be updated from a workstation.
constexpr const char* kRefusedFolder = "K:/APPS/BCST/ZELB/DATA/";
constexpr long long kOneDriveBytes = 60'000'000;
constexpr long long kSameDriveBytes = 120'000'000;
constexpr int kCreateAttempts = 20;
constexpr int kCreatePauseMs = 500;

std::string Upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

// Files of `folder` (not folders) whose extension is `extension` in any case, by name.
std::vector<std::string> FilesWithExtension(const std::string& folder,
                                            const std::string& extension) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (!entry.is_directory(error) && Upper(entry.path().extension().string()) == extension) {
            names.push_back(name);
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string Format(const std::string& pattern, long long number, const std::string& text) {
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, pattern.c_str(), number, text.c_str());
    return buffer;
}

std::string Format(const std::string& pattern, const std::string& text) {
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, pattern.c_str(), text.c_str());
    return buffer;
}

}  // namespace

void TUpdateRun::PrepareSystem() {
    ActionFrame(urPrepareSystem, "", [this] {
        const std::string& folder = Options.DatabaseDir;
        if (Upper(folder) == kRefusedFolder) {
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
            Tr("Not enough disk space. Must have at least %lld megs of available space on drive %s",
               "Pas assez d'espace sur le disque dur. Il doit y avoir au moins %lld megs d'espace "
               "disque libre sur le disque %s");
        const std::string tempDrive = Probe->Drive(FTempDir);
        if (Probe->FreeBytes(FTempDir) < kOneDriveBytes) {
            throw Exception(Format(noSpace, kOneDriveBytes / 1'000'000, tempDrive));
        }
        if (Probe->SameDrive(folder, FTempDir)) {
            if (Probe->FreeBytes(FTempDir) < kSameDriveBytes) {
                throw Exception(Format(noSpace, kSameDriveBytes / 1'000'000, tempDrive));
            }
        } else if (Probe->FreeBytes(folder) < kOneDriveBytes) {
            throw Exception(Format(noSpace, kOneDriveBytes / 1'000'000, Probe->Drive(folder)));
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
        while (present(FTempDir)) {
            if (RemoveNonEmptyDirectory(FTempDir)) {
                removed = true;
            } else {
                ++counter;
                FTempDir = FTempDir.substr(0, FTempDir.size() - 2) + std::to_string(counter) + "/";
            }
        }
        const int attempts = removed ? kCreateAttempts : 1;
        bool created = false;
        for (int attempt = 0; attempt < attempts && !created; ++attempt) {
            created = FTempDirMade = Probe->MakeDirectory(FTempDir);
            if (!created && removed) {
                Probe->Pause(kCreatePauseMs);
            }
        }
        if (!created) {
            throw Exception(Tr("Unable to create temp directory",
                               "Incapable de créer un répertoire temporaire"));
        }
        return TRowPicture::Check;
    });
}

}  // namespace kv
