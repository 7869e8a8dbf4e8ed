// Installing: every file of the temporary folder replaces or joins the files of the broadcast
// database folder. A replaced file is first copied to NAME.backup; when any file cannot be put
// in place, everything done so far is undone, so the folder is left as it was.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <set>
#include <vector>

#include "app/Tupdaterun.h"
#include "common/Exceptions.h"
#include "common/Processmessages.h"
#include "common/Showmsg.h"

namespace fs = std::filesystem;

namespace kv {
namespace {

std::string Upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

// File names of a folder (folders left out), by name so that every run goes the same way.
std::vector<std::string> FileNames(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        if (!entry.is_directory(error)) {
            names.push_back(entry.path().filename().string());
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Copies `from` to `to` with its permission bits, replacing `to`. The bytes go to a temporary
// name beside `to` first and are synced, so other programs never open a half-copied file.
bool CopyFileSafely(const std::string& from, const std::string& to) {
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        return false;
    }
    struct stat info {};
    ::fstat(in, &info);
    const std::string partial = to + ".velmora-part";
    const int out = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW,
                           info.st_mode & 07777);
    bool ok = out >= 0;
    std::vector<char> buffer(1 << 16);
    while (ok) {
        const ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        ok = ::write(out, buffer.data(), static_cast<std::size_t>(n)) == n;
    }
    ::close(in);
    if (out >= 0) {
        ok = ok && ::fchmod(out, info.st_mode & 07777) == 0 && ::fsync(out) == 0;
        ok = ::close(out) == 0 && ok;
    }
    ok = ok && ::rename(partial.c_str(), to.c_str()) == 0;
    if (!ok) {
        ::unlink(partial.c_str());
    }
    return ok;
}

}  // namespace

// Deleting a file the way the database folder's other programs expect: a read-only file or one
// another program has open cannot be deleted.
bool TUpdateRun::DeleteDatabaseFile(const std::string& path) {
    Probe->SnapshotOpenFiles();
    if (IsReadOnly(path) || Probe->IsBusy(path)) {
        return false;
    }
    return ::unlink(path.c_str()) == 0;
}

void TUpdateRun::MoveFilesFromTempDir() {
    const std::string& folder = Options.DatabaseDir;
    ActionFrame(
        urMoveFiles,
        Tr("Unable to transfer files to " + folder,
           "Incapable de transférer les fichiers vers " + folder),
        [&] {
            // Existing names, by upper-cased name: a new file of the same name in another letter
            // case replaces the existing one under the existing name.
            std::map<std::string, std::string> existing;
            for (const std::string& name : FileNames(folder)) {
                existing.emplace(Upper(name), name);
            }
            std::set<std::string> tableStems, ndxStems;
            if (!Options.CreateNdx || !Options.CreateMdx) {
                for (const std::string& name : FileNames(FTempDir)) {
                    if (Upper(fs::path(name).extension().string()) == ".DBF") {
                        const std::string stem = Upper(fs::path(name).stem().string());
                        tableStems.insert(stem);
                        ndxStems.insert(stem.size() == 8 ? stem.substr(0, 7) : stem);
                    }
                }
            }

            std::vector<std::string> journal;
            auto undo = [&] {
                for (const std::string& entry : journal) {
                    const std::string suffix = ".backup";
                    if (entry.size() > suffix.size() &&
                        entry.compare(entry.size() - suffix.size(), suffix.size(), suffix) == 0) {
                        const std::string installed = entry.substr(0, entry.size() - suffix.size());
                        ::unlink(installed.c_str());
                        ::rename(entry.c_str(), installed.c_str());
                    } else {
                        ::unlink(entry.c_str());
                    }
                }
            };
            auto fail = [&](const std::string& target) -> void {
                undo();
                throw Exception(
                    Tr("Unable to update " + target, "Incapable de mettre à jour " + target));
            };

            for (const std::string& name : FileNames(FTempDir)) {
                View.Message(Tr("Please Wait...Now Moving: " + name,
                                "Veuillez patienter...Transfert en cours: " + name));
                ProcessMessages();
                const auto same = existing.find(Upper(name));
                const std::string target = folder + (same != existing.end() ? same->second : name);
                if (same != existing.end()) {
                    const std::string backup = target + ".backup";
                    bool deleted = false;
                    if (CopyFileSafely(target, backup)) {
                        while (!(deleted = DeleteDatabaseFile(target))) {
                            const int answer = View.Ask(
                                Tr("Unable to update " + target +
                                       ".\nFile may be busy. Please, close all your applications "
                                       "that may use this file and try again.",
                                   "Incapable de mettre à jour " + target +
                                       ".\nLe fichier n'est peut-être pas libre. Veuillez fermer "
                                       "toutes vos autres applications et essayez encore."),
                                Tr("Unable to update", "Incapable de mettre à jour."),
                                MB_RETRYCANCEL | MB_ICONWARNING);
                            if (answer != IDRETRY) {
                                break;
                            }
                        }
                    }
                    if (!deleted) {
                        ::unlink(backup.c_str());
                        fail(target);
                    }
                    journal.push_back(backup);
                } else {
                    journal.push_back(target);
                }
                if (!CopyFileSafely(FTempDir + name, target)) {
                    fail(target);
                }
                ::unlink((FTempDir + name).c_str());
            }

            // Indexes of the installed tables that were not rebuilt are stale: FMSTATI1.NDX belongs
            // to FMSTATIO.DBF, FMSTATIO.MDX too.
            for (const std::string& name : FileNames(folder)) {
                const std::string extension = Upper(fs::path(name).extension().string());
                const std::string stem = Upper(fs::path(name).stem().string());
                const bool staleNdx = !Options.CreateNdx && extension == ".NDX" && !stem.empty() &&
                                      ndxStems.count(stem.substr(0, stem.size() - 1)) != 0;
                const bool staleMdx =
                    !Options.CreateMdx && extension == ".MDX" && tableStems.count(stem) != 0;
                if (staleNdx || staleMdx) {
                    ::unlink((folder + name).c_str());
                    ProcessMessages();
                }
            }
            for (const std::string& entry : journal) {
                if (entry.size() > 7 && entry.compare(entry.size() - 7, 7, ".backup") == 0) {
                    ::unlink(entry.c_str());
                }
            }
            return TRowPicture::Check;
        });
}

}  // namespace kv
