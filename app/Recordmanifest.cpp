// After a complete install, the manifest of the database folder: every installed file's size and
// checksum beside the download's validators, for the next scheduled run and for --verify.

#include <unistd.h>

#include <algorithm>
#include <map>

#include "app/Tupdaterun.h"
#include "common/Cp1252.h"
#include "common/Filelayer.h"
#include "common/Tworkarea.h"

namespace kv {

void TUpdateRun::RecordManifest(const std::vector<std::string>& names) {
    const std::string& folder = Options.DatabaseDir;
    // A new file replaces an existing one of another letter case under the existing name.
    std::map<std::string, std::string> present;
    for (const std::string& name : FolderFileNames(folder)) {
        present.emplace(UpperCase(name), name);
    }
    FInstall.InstalledFiles.clear();
    for (const std::string& name : names) {
        const auto found = present.find(UpperCase(name));
        FInstall.InstalledFiles.push_back(found != present.end() ? found->second : name);
    }
    FDownload.Manifest.Files.clear();
    if (FDownload.Manifest.ArchiveSize < 0) {
        // No archive of ours was described (an action replaced by a caller's own): the old
        // record no longer tells what the folder holds.
        ::unlink(TWorkArea(folder).ManifestPath().c_str());
        return;
    }
    try {
        for (const std::string& installed : FInstall.InstalledFiles) {
            // Taken by the install already, unless the install step was a caller's own.
            const auto known =
                std::find_if(FInstall.Identified.begin(), FInstall.Identified.end(),
                             [&](const TManifestFile& file) { return file.Name == installed; });
            FDownload.Manifest.Files.push_back(known != FInstall.Identified.end()
                                                   ? *known
                                                   : TManifest::Describe(folder, installed));
        }
        FDownload.Manifest.Save(folder);
    } catch (const Exception& e) {
        // The update itself is complete. Without a record the next scheduled run downloads and
        // installs again; an old record left in place would describe files no longer there.
        ::unlink(TWorkArea(folder).ManifestPath().c_str());
        View.Message(Tr("The record of the installed files could not be written: ",
                        "L'inventaire des fichiers installés n'a pu être écrit: ") +
                     e.Message);
    }
}

}  // namespace kv
