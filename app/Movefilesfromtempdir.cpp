// Installing: every file of the temporary folder replaces or joins the files of the broadcast
// database folder, through the install journal of the folder's working subfolder: the new files
// are staged there, the journal is written and synced, and each change is then one rename it
// records. A failure, or a signal held meanwhile, rolls everything back; a dead run's journal is
// taken up by the next run's system check. So the folder holds the old extract or the new one.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <map>
#include <set>
#include <thread>
#include <vector>

#include "app/Tinstalljournal.h"
#include "app/Tupdaterun.h"
#include "app/Verifybeforeinstall.h"
#include "common/Cp1252.h"
#include "common/Exceptions.h"
#include "common/Filelayer.h"
#include "common/Numbers.h"
#include "common/Processmessages.h"
#include "common/Showmsg.h"
#include "common/Tcanceltoken.h"
#include "common/Tworkarea.h"

namespace fs = std::filesystem;

namespace kv {
namespace {

std::string Extension(const std::string& name) {
    return UpperCase(fs::path(name).extension().string());
}

std::string Stem(const std::string& name) {
    return UpperCase(fs::path(name).stem().string());
}

bool HasControlCharacter(const std::string& name) {
    for (const unsigned char c : name) {
        if (c < 0x20 || c == 0x7F) {
            return true;
        }
    }
    return false;
}

// The test hook: with VELMORA_INSTALL_PAUSE set, each journal step is announced on standard
// error, and the install waits at the step it names until a signal is held (a kill test then
// hits exactly that step). Writing while waiting lets a closed pipe raise its SIGPIPE.
void AnnounceStep(int step, const TCancelToken& cancel) {
    const char* pause = std::getenv("VELMORA_INSTALL_PAUSE");
    if (pause == nullptr) {
        return;
    }
    const std::string line = "velmora: install step " + std::to_string(step) + "\n";
    (void)WriteAll(STDERR_FILENO, line.data(), line.size());
    int at = -1;
    if (ScanC(pause, "%d", &at) != 1 || at != step) {
        return;
    }
    for (int i = 0; i < 3000 && cancel.HeldSignal() == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (i % 10 == 9) {
            (void)WriteAll(STDERR_FILENO, ".", 1);
        }
    }
}

}  // namespace

TFolderLock::TResult TUpdateRun::WaitForReaders(TFolderLock& readers) {
    bool told = false;
    const TFolderLock::TResult result = readers.Lock(
        TWorkArea(Options.DatabaseDir).ReadLockPath(), TFolderLock::Exclusive,
        FSettings.ReadersWaitLimit, [&](std::chrono::milliseconds) {
            if (!told) {
                View.Message(Tr("Please Wait...Other programs are reading the broadcasting folder.",
                                "Veuillez patienter...D'autres programmes lisent le répertoire de "
                                "radiodiffusion."));
                // Nothing is moved yet: the user may still cancel the wait.
                View.InstallingChanged(false);
                told = true;
            }
            ProcessMessages();
            return !FCancel.IsCancelled() && FCancel.HeldSignal() == 0;
        });
    if (told) {
        View.InstallingChanged(true);
    }
    return result;
}

void TUpdateRun::MoveFilesFromTempDir() {
    const std::string& folder = Options.DatabaseDir;
    bool interrupted = false;
    ActionFrame(
        urMoveFiles,
        Tr("Unable to transfer files to " + folder,
           "Incapable de transférer les fichiers vers " + folder),
        [&] {
            auto unableToUpdate = [&](const std::string& target, const std::string& reason) {
                return Exception(
                    Tr("Unable to update " + target, "Incapable de mettre à jour " + target) +
                    (reason.empty() ? "" : "\n" + reason));
            };
            const std::vector<std::string> names = FTemp.FileNames();

            // Existing names, by upper-cased name: a new file of the same name in another letter
            // case replaces the existing one under the existing name.
            std::map<std::string, std::string> existing;
            for (const std::string& name : FolderFileNames(folder)) {
                existing.emplace(UpperCase(name), name);
            }
            std::set<std::string> newNames, tableStems, ndxStems;
            for (const std::string& name : names) {
                newNames.insert(UpperCase(name));
                if (Extension(name) == ".DBF") {
                    const std::string stem = Stem(name);
                    tableStems.insert(stem);
                    ndxStems.insert(stem.size() == 8 ? stem.substr(0, 7) : stem);
                }
            }

            TInstallJournal journal(folder);
            for (const std::string& name : names) {
                const auto same = existing.find(UpperCase(name));
                journal.Entries.push_back(same != existing.end()
                                              ? TJournalEntry{TJournalEntry::Replace, same->second}
                                              : TJournalEntry{TJournalEntry::Add, name});
            }
            // An index of an installed table that this run did not build is older than its
            // table: FMSTATI1.NDX belongs to FMSTATIO.DBF, FMSTATIO.MDX too.
            for (const auto& [upper, name] : existing) {
                const std::string extension = Extension(name);
                const std::string stem = Stem(name);
                const bool ndx = extension == ".NDX" && !stem.empty() &&
                                 ndxStems.count(stem.substr(0, stem.size() - 1)) != 0;
                const bool mdx = extension == ".MDX" && tableStems.count(stem) != 0;
                if ((ndx || mdx) && newNames.count(upper) == 0 && !HasControlCharacter(name)) {
                    journal.Entries.push_back({TJournalEntry::Remove, name});
                }
            }

            // Files that other programs hold cannot be replaced: ask before anything changes.
            for (const TJournalEntry& entry : journal.Entries) {
                if (entry.Kind == TJournalEntry::Add) {
                    continue;
                }
                const std::string target = folder + entry.Name;
                for (;;) {
                    Probe->SnapshotOpenFiles();
                    if (!IsReadOnly(target) && !Probe->IsBusy(target)) {
                        break;
                    }
                    const int answer = View.Ask(
                        Tr("Unable to update " + target +
                               ".\nFile may be busy. Please, close all your applications that "
                               "may use this file and try again.",
                           "Incapable de mettre à jour " + target +
                               ".\nLe fichier n'est peut-être pas libre. Veuillez fermer toutes "
                               "vos autres applications et essayez encore."),
                        Tr("Unable to update", "Incapable de mettre à jour."),
                        MB_RETRYCANCEL | MB_ICONWARNING);
                    if (answer != IDRETRY) {
                        throw unableToUpdate(target,
                                             IsReadOnly(target)
                                                 ? Tr("The file is read-only.",
                                                      "Le fichier est en mode lecture seule.")
                                                 : Tr("Another program has the file open.",
                                                      "Un autre programme a ouvert le fichier."));
                    }
                }
            }

            // Room for the staged copies, before anything is written.
            const bool copying = !Probe->SameDrive(FTemp.Path(), folder);
            long long needed = 0;
            for (const std::string& name : names) {
                struct stat info {};
                if (copying && ::stat((FTemp.Path() + name).c_str(), &info) == 0) {
                    needed += static_cast<long long>(info.st_size);
                }
            }
            const long long available = Probe->FreeBytes(folder);
            if (copying && available < needed) {
                throw Exception(
                    Tr("Not enough disk space to install the update in " + folder +
                           ": the new files need " + std::to_string(needed) + " bytes, " +
                           std::to_string(available < 0 ? 0 : available) + " bytes are available.",
                       "Pas assez d'espace sur le disque dur pour installer la mise à jour dans " +
                           folder + ": les nouveaux fichiers demandent " + std::to_string(needed) +
                           " octets, " + std::to_string(available < 0 ? 0 : available) +
                           " octets sont libres."));
            }

            // From the first staged file on, a signal only asks for a roll-back.
            TSignalHold hold(FCancel);
            auto rollBack = [&] {
                bool back = false;
                try {
                    back = journal.RollBack();
                } catch (const Exception&) {
                    // A file not as recorded is left for the next run to judge.
                }
                if (back) {
                    return;
                }
                View.Message(
                    Tr("The broadcasting folder could not be put back as it was; the "
                       "next update will finish the work.",
                       "Le répertoire de radiodiffusion n'a pas pu être remis dans son "
                       "état précédent; la prochaine mise à jour terminera le travail."));
            };
            const std::string work = journal.Area().Dir();
            if (::mkdir(work.c_str(), 0755) != 0 && errno != EEXIST) {
                ThrowFileError("Cannot create " + work);
            }
            journal.RemoveLeftovers();
            for (const std::string& sub : {journal.Area().NewDir(), journal.Area().OldDir()}) {
                if (::mkdir(sub.c_str(), 0700) != 0) {
                    ThrowFileError("Cannot create " + sub);
                }
            }
            // Staging: each new file goes into the working folder under its installed name (a
            // rename on the same file system), with the mode and group of the file it replaces.
            std::vector<std::string> staged;
            for (const TJournalEntry& entry : journal.Entries) {
                if (entry.Kind == TJournalEntry::Remove) {
                    continue;
                }
                if (FCancel.HeldSignal() != 0) {
                    journal.RemoveLeftovers();
                    interrupted = true;
                    return TRowPicture::Cross;
                }
                View.Message(
                    Tr("Please Wait...Now Moving: ", "Veuillez patienter...Transfert en cours: ") +
                    fs::path(entry.Name).filename().string());
                ProcessMessages();
                // The extracted file under its own name (the entry may carry the existing one).
                std::string source;
                for (const std::string& candidate : names) {
                    if (UpperCase(candidate) == UpperCase(entry.Name)) {
                        source = FTemp.Path() + candidate;
                    }
                }
                const std::string target = folder + entry.Name;
                const std::string copy = journal.Area().NewDir() + entry.Name;
                struct stat extracted {
                }, replaced{};
                bool ok = ::stat(source.c_str(), &extracted) == 0;
                mode_t mode = extracted.st_mode & 07777;
                const bool replacing =
                    entry.Kind == TJournalEntry::Replace && ::stat(target.c_str(), &replaced) == 0;
                if (replacing) {
                    mode = replaced.st_mode & 07777;  // the installed file keeps the old one's mode
                }
                if (ok && ::rename(source.c_str(), copy.c_str()) != 0) {
                    ok = errno == EXDEV && CopyFileSynced(source, copy, mode) &&
                         ::unlink(source.c_str()) == 0;
                }
                if (ok) {
                    ok = ::chmod(copy.c_str(), mode) == 0;
                    if (ok && replacing && replaced.st_gid != extracted.st_gid &&
                        ::lchown(copy.c_str(), static_cast<uid_t>(-1), replaced.st_gid) != 0) {
                        ok = errno == EPERM;  // not a member of that group: keep ours
                    }
                }
                if (!ok) {
                    const int error = errno;
                    journal.RemoveLeftovers();
                    throw unableToUpdate(target, FileErrorText("Cannot stage " + source, error));
                }
                staged.push_back(entry.Name);
            }
            // The last look at the staged files runs on the other core while their bytes reach
            // the disk on this one.
            std::exception_ptr verifyFailure;
            std::thread verifier([&] {
                try {
                    VerifyBeforeInstall(journal.Area().NewDir(), staged, Options.Language);
                } catch (...) {
                    verifyFailure = std::current_exception();
                }
            });
            std::string syncFailure;
            for (const std::string& name : staged) {
                const std::string copy = journal.Area().NewDir() + name;
                TOwnedFd fd(::open(copy.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
                if (!fd.Valid() || ::fsync(fd.Get()) != 0) {
                    syncFailure = FileErrorText("Cannot sync " + copy, errno);
                    break;
                }
            }
            if (syncFailure.empty() && !SyncFolder(journal.Area().NewDir())) {
                syncFailure = FileErrorText("Cannot sync " + journal.Area().NewDir(), errno);
            }
            verifier.join();
            if (verifyFailure || !syncFailure.empty()) {
                journal.RemoveLeftovers();
                if (verifyFailure) {
                    std::rethrow_exception(verifyFailure);
                }
                throw unableToUpdate(folder, syncFailure);
            }

            // What each file is, so that a roll-back, this run's or a later one's, touches only
            // these very files.
            try {
                journal.Identify();
            } catch (const Exception& e) {
                journal.RemoveLeftovers();
                throw unableToUpdate(folder, e.Message);
            }

            // Readers of the extract finish what they read before the first move, and none
            // starts until the install has committed or rolled back.
            TFolderLock readers;
            const TFolderLock::TResult lockedOut = WaitForReaders(readers);
            if (lockedOut != TFolderLock::Locked) {
                journal.RemoveLeftovers();
                if (lockedOut == TFolderLock::Stopped) {
                    interrupted = true;
                    return TRowPicture::Cross;
                }
                throw unableToUpdate(folder, Tr("Other programs are still reading it.",
                                                "D'autres programmes le lisent encore."));
            }
            journal.AfterStep = [this](int step) { AnnounceStep(step, FCancel); };
            try {
                journal.Write();
            } catch (const Exception& e) {
                journal.RemoveLeftovers();
                throw unableToUpdate(journal.Area().JournalPath(), e.Message);
            }
            for (std::size_t i = 0; i < journal.Entries.size(); ++i) {
                if (FCancel.HeldSignal() != 0) {
                    rollBack();
                    interrupted = true;
                    return TRowPicture::Cross;
                }
                try {
                    journal.Apply(i);
                } catch (const Exception& e) {
                    rollBack();
                    throw unableToUpdate(folder + journal.Entries[i].Name, e.Message);
                }
                ProcessMessages();
            }
            if (FCancel.HeldSignal() != 0) {
                rollBack();
                interrupted = true;
                return TRowPicture::Cross;
            }
            bool recorded = false;
            try {
                recorded = journal.Commit();
            } catch (const Exception& e) {
                rollBack();
                throw unableToUpdate(folder, e.Message);
            }
            // Every new file is in place. With the commit record written, what is left is only
            // dropping the replaced files (the next run finishes it if need be). Without it for
            // sure, rolling back could lose files: the journal stays for the next run to settle
            // one way or the other, and this run fails.
            if (!recorded) {
                throw unableToUpdate(journal.Area().JournalPath(),
                                     FileErrorText("Cannot sync the commit record", errno));
            }
            journal.Finish();
            for (const TJournalEntry& entry : journal.Entries) {
                if (entry.Kind != TJournalEntry::Remove) {
                    FInstall.Identified.push_back({entry.Name, entry.New.Size, entry.New.Sha256});
                }
            }
            return TRowPicture::Check;
        },
        [&] { return interrupted; });
    // A signal held after the commit record is acted on by the front end once the run has
    // reported its success.
    FInstall.HeldSignal = FCancel.HeldSignal();
    FInstall.Interrupted = interrupted;
}

}  // namespace kv
