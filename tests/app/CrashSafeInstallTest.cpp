#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "support/ActionFixture.h"
#include "support/LocalHttpServer.h"
#include "support/ZipMaker.h"

namespace {

using namespace kvtest;
using Folder = std::map<std::string, std::string>;

// velmora runs against a folder holding an old extract, as a hostile world treats them: killed
// at each step of the install, started twice at once.
class CrashSafeInstallTest : public ActionTest {
  protected:
    void SetUp() override {
        ActionTest::SetUp();
        WriteFile(Database / "FMSTATIO.DBF", Table({"old fm", "old fm 2"}));
        WriteFile(Database / "AMSTATIO.DBF", Table({"old am"}));
        fs::permissions(Database / "AMSTATIO.DBF", fs::perms(0640));
        WriteFile(Database / "FMSTATI1.NDX", "old index of FMSTATIO");
        WriteFile(Database / "FMSTATIO.MDX", "old production index");
        WriteFile(Database / "README.TXT", "not part of the extract");
        Old = Snapshot(Database);

        NewFm = Table({"new fm", "new fm 2", "new fm 3"});
        NewAm = Table({"new am"});
        NewProvince = Table({"Québec"});
        const std::string zip = (Root / "served.zip").string();
        MakeZip(zip,
                {{"AMSTATIO.DBF", NewAm}, {"FMSTATIO.DBF", NewFm}, {"PROVINCE.DBF", NewProvince}});
        Zip = ReadFile(zip);
        // What a complete update leaves: the new tables (a replaced one keeps the old one's
        // mode), the stale indexes of FMSTATIO gone, the rest untouched.
        New = {{"AMSTATIO.DBF", NewAm + "|" + std::to_string(0640)},
               {"FMSTATIO.DBF", NewFm + "|" + std::to_string(0644)},
               {"PROVINCE.DBF", NewProvince + "|" + std::to_string(0644)},
               {"README.TXT", "not part of the extract|" + std::to_string(0644)}};

        Server.Server.Get("/baserad.zip", [this](const httplib::Request&, httplib::Response& r) {
            r.set_content(Zip, "application/zip");
        });
        // The same archive, slowly: a run then holds the folder long enough for another to meet
        // it.
        Server.Server.Get("/slow.zip", [this](const httplib::Request&, httplib::Response& r) {
            r.set_content_provider(Zip.size(), "application/zip",
                                   [this](size_t offset, size_t, httplib::DataSink& sink) {
                                       std::this_thread::sleep_for(std::chrono::milliseconds(40));
                                       const size_t n = std::min<size_t>(Zip.size() - offset,
                                                                         Zip.size() / 8 + 1);
                                       sink.write(Zip.data() + offset, n);
                                       return true;
                                   });
        });
        Server.Start();
    }

    struct Outcome {
        int Code = -1;  // exit code, or -signal
        std::string Output;
    };
    // Starts velmora --headless on the database folder with its own TMPDIR (or `tmpdir`) and
    // `environment`; `watch` sees the output as it comes and may close the pipe (returns true).
    pid_t Start(const std::string& url, int& readEnd,
                const std::vector<std::pair<std::string, std::string>>& environment = {},
                std::string tmpdir = "", const std::string& exe = VELMORA_EXE,
                const std::vector<std::string>& indexes = {"--ndx", "off", "--mdx", "off"}) {
        int fds[2];
        EXPECT_EQ(::pipe(fds), 0);
        if (tmpdir.empty()) {
            tmpdir = FreshTmpDir();
        }
        const pid_t child = ::fork();
        if (child == 0) {
            ::dup2(fds[1], 1);
            ::dup2(fds[1], 2);
            ::close(fds[0]);
            ::close(fds[1]);
            ::setenv("TMPDIR", tmpdir.c_str(), 1);
            for (const auto& [name, value] : environment) {
                ::setenv(name.c_str(), value.c_str(), 1);
            }
            std::vector<std::string> all = {exe,     "--headless", "--folder", Database.string(),
                                            "--url", url};
            all.insert(all.end(), indexes.begin(), indexes.end());
            std::vector<char*> argv;
            for (std::string& argument : all) {
                argv.push_back(argument.data());
            }
            argv.push_back(nullptr);
            ::execv(exe.c_str(), argv.data());
            ::_exit(127);
        }
        ::close(fds[1]);
        readEnd = fds[0];
        return child;
    }
    Outcome Finish(pid_t child, int readEnd,
                   const std::function<bool(pid_t, const std::string&)>& watch = nullptr) {
        Outcome outcome;
        char buffer[4096];
        ssize_t n = 0;
        while (readEnd >= 0 && (n = ::read(readEnd, buffer, sizeof buffer)) > 0) {
            outcome.Output.append(buffer, static_cast<std::size_t>(n));
            if (watch && watch(child, outcome.Output)) {
                ::close(readEnd);
                readEnd = -1;
            }
        }
        if (readEnd >= 0) {
            ::close(readEnd);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        outcome.Code = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
        return outcome;
    }
    Outcome Velmora(const std::string& url,
                    const std::vector<std::pair<std::string, std::string>>& environment = {},
                    const std::function<bool(pid_t, const std::string&)>& watch = nullptr) {
        int readEnd = -1;
        const pid_t child = Start(url, readEnd, environment);
        return Finish(child, readEnd, watch);
    }
    void RestoreOld() {
        fs::remove_all(Database);
        fs::create_directories(Database);
        WriteFile(Database / "FMSTATIO.DBF", Table({"old fm", "old fm 2"}));
        WriteFile(Database / "AMSTATIO.DBF", Table({"old am"}));
        fs::permissions(Database / "AMSTATIO.DBF", fs::perms(0640));
        WriteFile(Database / "FMSTATI1.NDX", "old index of FMSTATIO");
        WriteFile(Database / "FMSTATIO.MDX", "old production index");
        WriteFile(Database / "README.TXT", "not part of the extract");
        ASSERT_EQ(Snapshot(Database), Old);
    }

    // The journal's steps: 0 written, 1 to 5 the renames (3 tables, 2 stale indexes), 6 the
    // commit record.
    static constexpr int kSteps = 7;
    static constexpr int kCommitStep = 6;

    // A signal at each step of the install: the run rolls back and exits aborted before the
    // commit record, completes and exits updated after it; either way the folder is whole.
    void SignalAtEveryStep(int signal, bool throughClosedPipe = false) {
        for (int step = 0; step < kSteps; ++step) {
            RestoreOld();
            bool sent = false;
            const std::string marker = "velmora: install step " + std::to_string(step) + "\n";
            const Outcome outcome = Velmora(
                Server.Url("/baserad.zip"), {{"VELMORA_INSTALL_PAUSE", std::to_string(step)}},
                [&](pid_t pid, const std::string& output) {
                    if (sent || output.find(marker) == std::string::npos) {
                        return false;
                    }
                    sent = true;
                    if (throughClosedPipe) {
                        return true;  // the reader goes: the next write raises SIGPIPE
                    }
                    ::kill(pid, signal);
                    return false;
                });
            ASSERT_TRUE(sent) << step << "\n" << outcome.Output;
            const bool committed = step >= kCommitStep;
            EXPECT_EQ(outcome.Code, committed ? 0 : 2) << step << "\n" << outcome.Output;
            EXPECT_EQ(Snapshot(Database), committed ? New : Old) << step;
            EXPECT_EQ(WorkingFilesLeft(Database), std::vector<std::string>()) << step;
            if (!committed && !throughClosedPipe) {
                EXPECT_NE(outcome.Output.find("The update was interrupted while installing its "
                                              "files: the broadcasting folder holds its previous "
                                              "files again."),
                          std::string::npos)
                    << outcome.Output;
            }
        }
    }

    std::string Zip, NewFm, NewAm, NewProvince;
    Folder Old, New;
    Outcome SecondOutcome;
    // Last: stopped before the members its handlers read are destroyed.
    LocalHttpServer Server;
};

TEST_F(CrashSafeInstallTest, AnUpdateWithoutInterruptionInstallsTheNewExtract) {
    const Outcome outcome = Velmora(Server.Url("/baserad.zip"));
    EXPECT_EQ(outcome.Code, 0) << outcome.Output;
    EXPECT_EQ(Snapshot(Database), New);
    EXPECT_EQ(WorkingFilesLeft(Database), std::vector<std::string>());
}

TEST_F(CrashSafeInstallTest, SigkillAtEachStepIsUndoneOrCompletedByTheNextRun) {
    for (int step = 0; step < kSteps; ++step) {
        RestoreOld();
        const std::string marker = "velmora: install step " + std::to_string(step) + "\n";
        const Outcome killed =
            Velmora(Server.Url("/baserad.zip"), {{"VELMORA_INSTALL_PAUSE", std::to_string(step)}},
                    [&](pid_t pid, const std::string& output) {
                        if (output.find(marker) != std::string::npos) {
                            ::kill(pid, SIGKILL);
                        }
                        return false;
                    });
        ASSERT_EQ(killed.Code, -SIGKILL) << step << "\n" << killed.Output;
        const bool committed = step >= kCommitStep;
        // The next run (here one whose download fails) makes the folder whole first, and says so.
        const Outcome next = Velmora(Server.Url("/none.zip"));
        EXPECT_EQ(next.Code, 1) << next.Output;
        EXPECT_NE(next.Output.find(committed ? "it has been completed, the broadcasting folder "
                                               "holds the new files."
                                             : "the broadcasting folder holds its previous files "
                                               "again."),
                  std::string::npos)
            << step << "\n"
            << next.Output;
        EXPECT_EQ(Snapshot(Database), committed ? New : Old) << step;
        EXPECT_EQ(WorkingFilesLeft(Database), std::vector<std::string>()) << step;
    }
}

TEST_F(CrashSafeInstallTest, SigtermAtEachStepRollsBackBeforeTheCommitRecord) {
    SignalAtEveryStep(SIGTERM);
}

TEST_F(CrashSafeInstallTest, SighupAtEachStepRollsBackBeforeTheCommitRecord) {
    SignalAtEveryStep(SIGHUP);
}

TEST_F(CrashSafeInstallTest, AClosedOutputPipeAtEachStepRollsBackBeforeTheCommitRecord) {
    SignalAtEveryStep(SIGPIPE, true);
}

// Two runs on one folder with one TMPDIR, the second started at several delays: one updates, the
// other is refused with exit code 3 and says why; the folder ends as the new extract.
TEST_F(CrashSafeInstallTest, ASecondRunOnTheSameFolderIsRefused) {
    const std::string tmpdir = FreshTmpDir();
    for (const int delayMs : {0, 5, 20, 60, 150}) {
        RestoreOld();
        int firstEnd = -1, secondEnd = -1;
        const pid_t first = Start(Server.Url("/slow.zip"), firstEnd, {}, tmpdir);
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        const pid_t second = Start(Server.Url("/slow.zip"), secondEnd, {}, tmpdir);
        // Read both outputs at once, so neither blocks on a full pipe.
        std::thread reader([&] { SecondOutcome = Finish(second, secondEnd); });
        const Outcome one = Finish(first, firstEnd);
        reader.join();
        const Outcome& two = SecondOutcome;
        std::vector<int> codes = {one.Code, two.Code};
        std::sort(codes.begin(), codes.end());
        EXPECT_EQ(codes, std::vector<int>({0, 3})) << delayMs << "\n"
                                                   << one.Output << "\n"
                                                   << two.Output;
        const std::string& refused = one.Code == 3 ? one.Output : two.Output;
        EXPECT_NE(refused.find("The broadcasting folder " + Database.string() +
                               "/ is being updated by another program.\n"),
                  std::string::npos)
            << refused;
        EXPECT_EQ(Snapshot(Database), New) << delayMs;
        EXPECT_EQ(WorkingFilesLeft(Database), std::vector<std::string>());
        EXPECT_TRUE(fs::is_empty(tmpdir)) << delayMs;  // no temporary folder left behind
    }
}

// The dialog's run and a headless one: the same lock, the same refusal, in French too.
TEST_F(CrashSafeInstallTest, TheDialogsRunAndAHeadlessRunExcludeEachOther) {
    Run->SetSystemProbe(std::make_unique<kv::TSystemProbe>());
    ASSERT_EQ(FailureOf([&] { Run->RunAction(kv::urPrepareSystem); }),
              "");  // holds the folder from now on
    const Outcome headless = Velmora(Server.Url("/baserad.zip"));
    EXPECT_EQ(headless.Code, 3) << headless.Output;
    EXPECT_EQ(Snapshot(Database), Old);

    Run.reset();  // the dialog's run has ended: its lock is gone with it
    auto french = std::make_unique<ActionRun>(Options, View, Program.string() + "/");
    french->SetTempDir((Root / "tmp" / "_updateZelb_1_0").string() + "/");
    Options.Language = kv::lgFrench;
    int readEnd = -1;
    const pid_t holder = Start(Server.Url("/slow.zip"), readEnd);
    std::string seen;
    char buffer[512];
    ssize_t n = 0;
    while (seen.find("[ OK ] Check System Status") == std::string::npos &&
           (n = ::read(readEnd, buffer, sizeof buffer)) > 0) {
        seen.append(buffer, static_cast<std::size_t>(n));
    }
    EXPECT_EQ(FailureOf([&] { french->RunAction(kv::urPrepareSystem); }),
              "Le répertoire de radiodiffusion " + Database.string() +
                  "/ est en cours de mise à jour par un autre programme.\nVeuillez attendre la fin "
                  "de cette mise à jour et essayez à nouveau.");
    EXPECT_EQ(Finish(holder, readEnd).Code, 0);
    EXPECT_EQ(Snapshot(Database), New);
}

// A run killed while its index batch works leaves the batch running; the next run's check ends
// it (and only it: the group is recorded with its leader's start time).
TEST_F(CrashSafeInstallTest, AKilledRunsIndexBatchIsEndedByTheNextRun) {
    // velmora in a program folder of ours, beside a batch that takes its time.
    const std::string exe = (Program / "velmora").string();
    fs::copy_file(VELMORA_EXE, exe);
    WriteFile(Program / "listndx.bat", "sleep 30\n");
    const std::vector<std::string> ndxOn = {"--ndx", "on", "--mdx", "off"};
    int readEnd = -1;
    const pid_t first = Start(Server.Url("/baserad.zip"), readEnd, {}, "", exe, ndxOn);
    const fs::path record = Database / ".velmora" / "batch";
    for (int i = 0; i < 500 && !fs::exists(record); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(fs::exists(record));
    const pid_t group = std::stoi(ReadFile(record));
    ::kill(first, SIGKILL);
    ::waitpid(first, nullptr, 0);
    ::close(readEnd);  // the orphaned batch still holds the output pipe
    auto alive = [](pid_t pid) {
        const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
        const std::size_t close = stat.rfind(')');
        return close != std::string::npos && stat.size() > close + 2 && stat[close + 2] != 'Z';
    };
    EXPECT_TRUE(alive(group));  // orphaned, still at work
    const Outcome next = Velmora(Server.Url("/none.zip"));
    EXPECT_EQ(next.Code, 1) << next.Output;
    EXPECT_FALSE(alive(group));
    EXPECT_FALSE(fs::exists(record));
    EXPECT_EQ(Snapshot(Database), Old);
}

// Writes, syncs, links and renames in the database folder failing after N successful ones, for
// every N of a whole run: a full disk fails the run and leaves the old extract; a failing device
// leaves whatever the next run, without faults, makes whole: the old extract or the new one.
TEST_F(CrashSafeInstallTest, DiskFaultsLeaveTheOldOrTheNewExtract) {
    auto faulty = [&](const std::string& mode, long after) {
        return Velmora(Server.Url("/baserad.zip"),
                       {{"LD_PRELOAD", DISKFAULT_SHIM},
                        {"VELMORA_FAULT_DIR", Database.string()},
                        {"VELMORA_FAULT_MODE", mode},
                        {"VELMORA_FAULT_AFTER", std::to_string(after)}});
    };
    RestoreOld();
    const Outcome clean = faulty("device", 1'000'000);
    ASSERT_EQ(clean.Code, 0) << clean.Output;
    const std::size_t at = clean.Output.find("diskfault: ");
    ASSERT_NE(at, std::string::npos) << clean.Output;
    const long operations = std::stol(clean.Output.substr(at + 11));
    ASSERT_GT(operations, 10);
    EXPECT_EQ(Snapshot(Database), New);

    for (const std::string mode : {"full", "device"}) {
        for (long after = 0; after <= operations; ++after) {
            RestoreOld();
            const Outcome outcome = faulty(mode, after);
            const std::string what = mode + " after " + std::to_string(after);
            ASSERT_TRUE(outcome.Code == 0 || outcome.Code == 1) << what << "\n" << outcome.Output;
            if (mode == "full") {
                EXPECT_EQ(Snapshot(Database), outcome.Code == 0 ? New : Old) << what;
                EXPECT_EQ(WorkingFilesLeft(Database), std::vector<std::string>()) << what;
                continue;
            }
            const Outcome next = Velmora(Server.Url("/none.zip"));
            EXPECT_EQ(next.Code, 1) << what << "\n" << next.Output;
            const auto after_ = Snapshot(Database);
            EXPECT_TRUE(after_ == Old || after_ == New) << what << "\n" << outcome.Output;
            if (outcome.Code == 0) {
                EXPECT_EQ(after_, New) << what;
            }
            EXPECT_EQ(WorkingFilesLeft(Database), std::vector<std::string>()) << what;
        }
    }
}

// Headless, Ctrl-C during the .MDX step is a cancel like at any other step (exit code 2), though
// the step reports it as its failure.
TEST_F(CrashSafeInstallTest, CtrlCDuringTheMdxStepExitsAsCancelled) {
    const std::string exe = (Program / "velmora").string();
    fs::copy_file(VELMORA_EXE, exe);
    std::string listing;
    for (int i = 0; i < 40; ++i) {
        listing += "FMSTATIO T" + std::to_string(i) + " NAME\n";
    }
    WriteFile(Program / "listmdx.dat", listing);
    const std::string zip = (Root / "big.zip").string();
    MakeZip(zip, {{"FMSTATIO.DBF", Table(std::vector<std::string>(100'000, "station"))}});
    Zip = ReadFile(zip);
    int readEnd = -1;
    const pid_t child =
        Start(Server.Url("/baserad.zip"), readEnd, {}, "", exe, {"--ndx", "off", "--mdx", "on"});
    bool sent = false;
    const Outcome outcome = Finish(child, readEnd, [&](pid_t pid, const std::string& output) {
        if (!sent && output.find("[ .. ] Creating .MDX Files") != std::string::npos) {
            sent = true;
            ::kill(pid, SIGINT);
        }
        return false;
    });
    EXPECT_TRUE(sent);
    EXPECT_EQ(outcome.Code, 2) << outcome.Output;
    EXPECT_NE(outcome.Output.find("Creation of MDX aborted."), std::string::npos) << outcome.Output;
    EXPECT_EQ(Snapshot(Database), Old);
    EXPECT_EQ(WorkingFilesLeft(Database), std::vector<std::string>());
}

}  // namespace
