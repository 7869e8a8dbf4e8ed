// Building the .NDX indexes: the batch and the indexing program are copied into the temporary
// folder and the batch runs there, waited on by a worker thread while the caller stays live.

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "app/Tinstalljournal.h"
#include "app/Tlauncher.h"
#include "app/Tupdaterun.h"
#include "common/Diskdirectoryutil.h"
#include "common/Exceptions.h"
#include "common/Filelayer.h"
#include "common/Processmessages.h"
#include "common/Showmsg.h"

namespace kv {
namespace {

// Copies carry mode 0755 so the copied program can be run; on failure the message is built from
// errno as CopyFileSynced left it.
void CopyHelper(const std::string& from, const std::string& to) {
    if (!CopyFileSynced(from, to, 0755)) {
        throw Exception(FileErrorText("Cannot copy " + from + " to " + to, errno));
    }
}

}  // namespace

// Runs under the wait loop's mutex, through the launcher's OnFinished; any nonzero exit code marks
// the batch failed, and Finished is set in every case so the wait loop ends.
void TUpdateRun::RzLauncher1Finished(int exitCode) {
    if (exitCode != 0) {
        FBatch.Failed = true;
    }
    FBatch.Finished = true;
}

// After a cancel no launch error is recorded, so the action ends with the cross rather than an
// error message; Finished is set either way.
void TUpdateRun::RzLauncher1Error(int errorCode) {
    if (!FCancel.IsCancelled()) {
        FBatch.LaunchError = Tr("Unable to launch the create index process.\n",
                                "Incapable de démarrer le processus qui crée les fichiers NDX.\n") +
                             TLauncher::ErrorText(errorCode);
    }
    FBatch.Finished = true;
}

void TUpdateRun::CreateNdx() {
    if (FCancel.IsCancelled()) {
        return;
    }
    if (!Options.CreateNdx) {
        SkipAction(urCreateNdx,
                   Tr("Creating .NDX Files (skipped)", "Création des fichiers .NDX (omis)"));
        return;
    }
    const std::string batch = FTemp.Path() + "listndx.bat";
    const std::string program = FTemp.Path() + "indexit.exe";
    // The copies never outlive the action.
    struct RemoveCopies {
        std::string Batch, Program;
        ~RemoveCopies() {
            ::unlink(Program.c_str());
            ::unlink(Batch.c_str());
        }
    } removeCopies{batch, program};
    ActionFrame(
        urCreateNdx, Tr("Unable to create index.", "Incapable de créer les fichiers d'indexage"),
        [&] {
            if (!FileExistsNoMsg(ProgramFolder + "listndx.bat")) {
                throw Exception(
                    Tr("File listndx.bat is missing.", "Le fichier listndx.bat est manquant."));
            }
            if (!FileExistsNoMsg(ProgramFolder + "indexit.exe")) {
                throw Exception(
                    Tr("File indexit.exe is missing.", "Le fichier indexit.exe est manquant."));
            }
            CopyHelper(ProgramFolder + "listndx.bat", batch);
            CopyHelper(ProgramFolder + "indexit.exe", program);

            // The callbacks lock this mutex before changing FBatch and notifying, so the wait_for
            // predicate below cannot miss the end of the batch.
            std::mutex mutex;
            std::condition_variable ended;
            TLauncher launcher;
            launcher.Shell = FSettings.Shell;
            launcher.StartDir = FTemp.Path();
            launcher.FileName = "listndx.bat";
            // The batch gets two arguments: the drive of the temporary folder, then the folder
            // itself.
            launcher.Parameters = {Probe->Drive(FTemp.Path()), FTemp.Path()};
            launcher.OnFinished = [&](int code) {
                std::lock_guard lock(mutex);
                RzLauncher1Finished(code);
                ended.notify_all();
            };
            launcher.CancelToken = &FCancel;
            launcher.OnError = [&](int code) {
                std::lock_guard lock(mutex);
                RzLauncher1Error(code);
                ended.notify_all();
            };
            // Reset before Launch so the flags of an earlier batch cannot end the wait loop at
            // once.
            FBatch.Finished = false;
            FBatch.LaunchError.clear();
            launcher.Launch();
            // Should this process die, the next run's check ends the batch it leaves behind.
            TInstallJournal journal(Options.DatabaseDir);
            // Only a positive process group is journalled.
            if (launcher.ProcessGroup() > 0) {
                journal.RecordBatch(launcher.ProcessGroup(), FTemp.Path());
            }
            auto showOutput = [&] {
                for (const std::string& line : launcher.TakeOutput()) {
                    View.BatchOutput(line);
                }
            };
            // Each pass shows new output, keeps the window live, ends the batch on cancel, then
            // sleeps up to 20 ms unless a callback notifies first.
            while (!FBatch.Finished) {
                showOutput();
                ProcessMessages();
                bool terminated = true;
                if (launcher.TerminateIfCancelled(terminated)) {
                    // The batch could not be terminated: the user is told with errno's text, and
                    // the loop is left anyway.
                    if (!terminated) {
                        View.Ask(
                            SystemErrorText(errno),
                            Tr("Unable to terminate process", "Incapable de terminer le processus"),
                            MB_ICONINFORMATION);
                    }
                    FBatch.Finished = true;
                }
                std::unique_lock lock(mutex);
                ended.wait_for(lock, std::chrono::milliseconds(20),
                               [&] { return FBatch.Finished.load(); });
            }
            // Joined before the last output is shown and before the mutex, condition variable and
            // launcher go out of scope with the worker possibly still notifying.
            launcher.Join();
            showOutput();
            journal.ForgetBatch();
            // A cancelled wait ends with the cross whatever the terminated batch returned.
            if (FCancel.IsCancelled()) {
                return TRowPicture::Cross;
            }
            // Cancel is checked first, then a launch error, then a failed exit code.
            if (!FBatch.LaunchError.empty()) {
                throw Exception(FBatch.LaunchError);
            }
            if (FBatch.Failed) {
                // The batch's last error line, when there is one, follows the message on its own
                // line.
                const std::string reason = launcher.LastErrorLine();
                throw Exception(Tr("The DOS Application has terminated in an unexpected way.",
                                   "L'application DOS s'est terminée de façon inattendue.") +
                                (reason.empty() ? "" : "\n" + reason));
            }
            return TRowPicture::Check;
        });
}

}  // namespace kv
