/*
 * Checks an installed database folder and collects every problem instead of stopping at the first.
 * It first tries the update's working-area lock; if another run holds it, it returns Busy without
 * checking anything. It then compares the folder with the manifest when one loads, or falls back
 * to the folder's file names. Each table and each index is then passed to VerifyBeforeInstall in
 * its own call, so one damaged file does not hide the rest.
 */
#include "app/Verifyinstalled.h"

#include <filesystem>

#include "app/Tmanifest.h"
#include "app/Verifybeforeinstall.h"
#include "common/Cp1252.h"
#include "common/Showmsg.h"
#include "common/Tfolderlock.h"
#include "common/Tworkarea.h"

namespace fs = std::filesystem;

namespace kv {
namespace {

std::string Extension(const std::string& name) {
    return UpperCase(fs::path(name).extension().string());
}

}  // namespace

TVerifyResult VerifyInstalled(const std::string& folder, TLanguage language) {
    TVerifyResult result;
    auto tr = [language](const std::string& english, const std::string& french) {
        return Tr(language, english, french);
    };
    // An update installing meanwhile would show as damage: its lock keeps us out.
    const TWorkArea work(folder);
    TFolderLock lock;
    // When there is no working folder, no lock is taken.
    if (fs::is_directory(work.Dir())) {
        try {
            if (!lock.TryLock(work.LockPath())) {
                result.Busy = true;
                return result;
            }
        } catch (const Exception&) {
            // Read-only working folder: the check itself changes nothing, so it goes on.
        }
    }
    TManifest manifest;
    std::vector<std::string> names;
    if (!manifest.Load(folder)) {
        result.Problems.push_back(tr("No record of an installed extract: " + work.ManifestPath() +
                                         " is missing or unreadable.",
                                     "Aucun inventaire d'extrait installé: " + work.ManifestPath() +
                                         " est absent ou illisible."));
        names = FolderFileNames(folder, false);
    } else {
        result.SignatureKeyId = manifest.SignatureKeyId;
        result.TrustedComment = manifest.TrustedComment;
        try {
            for (const std::string& difference : manifest.Differences(folder)) {
                result.Problems.push_back(difference);
            }
        } catch (const Exception& e) {
            result.Problems.push_back(e.Message);
        }
        for (const TManifestFile& file : manifest.Files) {
            // Only manifest files still present as regular files go on to the table and index
            // checks.
            if (fs::is_regular_file(folder + file.Name)) {
                names.push_back(file.Name);
            }
        }
    }

    std::vector<std::string> tables;
    for (const std::string& name : names) {
        if (Extension(name) != ".DBF") {
            continue;
        }
        try {
            // Checking one table per call lets a damaged table be reported while the others are
            // still checked. Only tables that pass are kept.
            VerifyBeforeInstall(folder, {name}, language);
            tables.push_back(name);
        } catch (const Exception& e) {
            result.Problems.push_back(e.Message);
        }
    }
    for (const std::string& name : names) {
        const std::string extension = Extension(name);
        if (extension != ".NDX" && extension != ".MDX") {
            continue;
        }
        // Each index is checked together with every table that passed, so its own table can be
        // found. An index whose table was damaged is reported as having no table in the extract.
        std::vector<std::string> withTables = tables;
        withTables.push_back(name);
        try {
            VerifyBeforeInstall(folder, withTables, language);
        } catch (const Exception& e) {
            result.Problems.push_back(e.Message);
        }
    }
    return result;
}

}  // namespace kv
