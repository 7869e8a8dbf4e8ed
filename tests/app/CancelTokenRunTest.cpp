#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <thread>

#include "app/Headless.h"
#include "app/Trunreport.h"
#include "common/Processmessages.h"
#include "common/Showmsg.h"
#include "common/Tcanceltoken.h"
#include "support/ActionFixture.h"
#include "support/LocalHttpServer.h"
#include "support/ZipMaker.h"
#include "xbase/Tdbffile.h"
#include "xbase/Txbcontext.h"

namespace {

using namespace kvtest;
using namespace std::chrono_literals;

// Standard error of this process goes through a pipe for a while, watched on a thread of its
// own: the install announces its journal steps there (VELMORA_INSTALL_PAUSE).
class StderrWatch {
  public:
    explicit StderrWatch(std::function<void(const std::string&)> seen) : Seen(std::move(seen)) {
        int fds[2];
        EXPECT_EQ(::pipe(fds), 0);
        Saved = ::dup(STDERR_FILENO);
        ::dup2(fds[1], STDERR_FILENO);
        ::close(fds[1]);
        Reader = std::thread([this, end = fds[0]] {
            std::string all;
            char buffer[512];
            ssize_t n = 0;
            while ((n = ::read(end, buffer, sizeof buffer)) > 0) {
                all.append(buffer, static_cast<std::size_t>(n));
                Seen(all);
            }
            ::close(end);
        });
    }
    ~StderrWatch() {
        ::dup2(Saved, STDERR_FILENO);  // the pipe's last writer goes: the reader sees its end
        ::close(Saved);
        Reader.join();
    }

  private:
    std::function<void(const std::string&)> Seen;
    int Saved = -1;
    std::thread Reader;
};

// Whole runs of the real actions, every one of them doing its own work (download from a local
// server, extraction, the .NDX batch, the .MDX build, the install), cancelled through the run's
// token at one step each, as the buttons and the signal handler do.
class CancelTokenRunTest : public ActionTest {
  protected:
    void SetUp() override {
        ActionTest::SetUp();
        Run->SetSystemProbe(std::make_unique<kv::TSystemProbe>());
        WriteFile(Database / "FMSTATIO.DBF", Table({"old fm", "old fm 2"}));
        WriteFile(Database / "AMSTATIO.DBF", Table({"old am"}));
        WriteFile(Database / "README.TXT", "not part of the extract");
        Old = Snapshot(Database);
        Province = Table({"Québec"});
        const std::string zip = (Root / "served.zip").string();
        MakeZip(zip, {{"FMSTATIO.DBF", Table(std::vector<std::string>(3000, "FM station"))},
                      {"PROVINCE.DBF", Province}});
        Zip = ReadFile(zip);
        // A few bytes at a time: the download lasts long enough to be cancelled half way.
        Server.Server.Get("/baserad.zip", [this](const httplib::Request&, httplib::Response& r) {
            r.set_content_provider(Zip.size(), "application/zip",
                                   [this](size_t offset, size_t, httplib::DataSink& sink) {
                                       std::this_thread::sleep_for(5ms);
                                       const size_t n = std::min<size_t>(Zip.size() - offset,
                                                                         Zip.size() / 16 + 1);
                                       sink.write(Zip.data() + offset, n);
                                       return true;
                                   });
        });
        Server.Start();
        Options.UpdateWebAddress = Server.Url("/baserad.zip");
        Options.CreateNdx = Options.CreateMdx = true;
        WriteFile(Program / "listmdx.dat", "FMSTATIO NAME NAME\n");
        Previous = kv::SetMessageBoxHandler(
            [this](const std::string& text, const std::string& caption, int) {
                Boxes.push_back(caption + "|" + text);
                return kv::IDOK;
            });
    }
    void TearDown() override {
        EXPECT_TRUE(Boxes.empty()) << "the run reaches the user through its view only";
        kv::SetMessageBoxHandler(Previous);
        kv::SetProcessMessagesHook(nullptr);
        ::unsetenv("VELMORA_INSTALL_PAUSE");
        ActionTest::TearDown();
    }
    void RestoreOld() {
        fs::remove_all(Database);
        fs::create_directories(Database);
        WriteFile(Database / "FMSTATIO.DBF", Table({"old fm", "old fm 2"}));
        WriteFile(Database / "AMSTATIO.DBF", Table({"old am"}));
        WriteFile(Database / "README.TXT", "not part of the extract");
        ASSERT_EQ(Snapshot(Database), Old);
    }
    // The new extract in place: the downloaded tables, FMSTATIO's production index built by
    // this run, the files the extract does not hold untouched.
    void ExpectNewExtract(const std::string& what) {
        auto fm = kv::TDbfFile::Open((Database / "FMSTATIO.DBF").string(), true, false);
        ASSERT_NE(fm, nullptr) << what;
        EXPECT_EQ(fm->RecordCount(), 3000u) << what;
        EXPECT_TRUE(fm->HasProductionIndex()) << what;
        fm.reset();
        kv::TXbContext context;
        kv::TXbTable* table = context.Open((Database / "FMSTATIO.DBF").string());
        ASSERT_NE(table, nullptr) << what;
        ASSERT_NE(table->Index(), nullptr) << what;
        ASSERT_EQ(table->Index()->Tags().size(), 1u) << what;
        EXPECT_EQ(table->Index()->Tags()[0].Name, "NAME") << what;
        context.CloseAll();
        EXPECT_EQ(ReadFile(Database / "PROVINCE.DBF"), Province) << what;
        EXPECT_EQ(Snapshot(Database)["AMSTATIO.DBF"], Old["AMSTATIO.DBF"]) << what;
        EXPECT_EQ(Snapshot(Database)["README.TXT"], Old["README.TXT"]) << what;
        EXPECT_EQ(Snapshot(Database).size(), 5u) << what;  // and FMSTATIO.MDX
    }

    std::string Zip, Province;
    std::map<std::string, std::string> Old;
    std::vector<std::string> Boxes;
    kv::MessageBoxHandler Previous;
    // Last: stopped before the members its handlers read are destroyed.
    LocalHttpServer Server;
};

// The journal's steps of this extract: 0 written, 1 to 3 the renames (FMSTATIO.DBF,
// FMSTATIO.MDX, PROVINCE.DBF), 4 the commit record.
constexpr int kCommitStep = 4;

TEST_F(CancelTokenRunTest, ACancelAtEachStepEndsTheRunAsBeforeAndTheFolderWhole) {
    const std::string interrupted =
        "message Aborted\nThe update was interrupted while installing its files: the "
        "broadcasting folder holds its previous files again.";
    struct Case {
        const char* what;
        // When the hook of the events processed in `row` cancels (the run's token at hand).
        kv::TUpdateRow row;
        std::function<bool()> when;
        // Instead of a Cancel: a signal raised into the process, as a user's kill does.
        int signal;
        // The journal step the install waits at for that signal (-1: none).
        int pauseAt;
        kv::TRunOutcome outcome;
        std::string word;
        int exitCode;
        bool installed;
        std::string last;  // the last message, or the error box's text
        // How the row cancelled ends (a step that missed the cancel would end with a check).
        const char* rowEnd;
        // An event that shows the cancel came too late (empty: none).
        std::string tooLate = "";
    };
    const std::string aborted = "message Aborted";
    const auto progressed = [&] {
        return !View.Progress.empty() && View.Progress.back().find('%') != std::string::npos &&
               View.Progress.back().rfind("0%", 0) != 0;
    };
    int calls = 0;  // the hook's calls in the row, counted from the row's start
    const auto call = [&](int n) { return [&calls, n] { return calls == n; }; };
    const auto batchRunning = [&] {
        return fs::exists(Run->TempDir() + "PID") && fs::file_size(Run->TempDir() + "PID") > 0;
    };
    const auto building = [&] {
        const auto messages = View.Only("message Now creating index for");
        return !messages.empty();
    };
    const Case cases[] = {
        {"download, while the bytes come in", kv::urDownload, progressed, 0, -1,
         kv::TRunOutcome::Aborted, "aborted", 2, false, aborted, "cross"},
        // Nothing extracted yet: the step fails with its sentence, still a cancel for the
        // last word.
        {"extraction, at its first progress", kv::urUnzip, call(2), 0, -1, kv::TRunOutcome::Failed,
         "aborted", 2, false, "failure Error occured|Unable to extract files from zip.\n", "cross"},
        {".NDX batch, while it runs", kv::urCreateNdx, batchRunning, 0, -1,
         kv::TRunOutcome::Aborted, "aborted", 2, false, aborted, "cross"},
        {".MDX build, before its first entry", kv::urCreateMdx, call(2), 0, -1,
         kv::TRunOutcome::Failed, "aborted", 2, false,
         "failure Error occured|Unable to create MDX files\nCreation of MDX aborted.", "cross",
         "message Now creating index for"},
        {".MDX build, while the entry builds", kv::urCreateMdx,
         [&] { return building() && calls >= 4; }, 0, -1, kv::TRunOutcome::Failed, "aborted", 2,
         false, "failure Error occured|Unable to create MDX files\nCreation of MDX aborted.",
         "cross", "message Done."},
        // The buttons are disabled while the files are installed: a Cancel then changes nothing.
        {"install, a Cancel as it starts", kv::urMoveFiles, call(1), 0, -1,
         kv::TRunOutcome::Succeeded, "updated", 0, true, "message Update completed successfully",
         "check"},
        {"install, a signal while staging", kv::urMoveFiles,
         [&] { return !View.Only("message Please Wait...Now Moving").empty(); }, SIGTERM, -1,
         kv::TRunOutcome::Aborted, "aborted", 2, false, interrupted, "cross"},
        {"install, a signal after the first rename", kv::urMoveFiles, nullptr, SIGINT, 1,
         kv::TRunOutcome::Aborted, "aborted", 2, false, interrupted, "cross"},
        {"install, a signal after the commit record", kv::urMoveFiles, nullptr, SIGHUP, kCommitStep,
         kv::TRunOutcome::Succeeded, "updated", 0, true, "message Update completed successfully",
         "check"},
    };
    for (const Case& c : cases) {
        RestoreOld();
        View.Events.clear();
        View.Progress.clear();
        View.Failures.clear();
        // The .NDX batch builds nothing; it waits when it is the step cancelled.
        WriteFile(Program / "listndx.bat",
                  c.row == kv::urCreateNdx ? "echo $$ > PID\nsleep 30\n" : "exit 0\n");
        kv::TCancelToken& token = Run->CancelToken();
        int row = -1;
        calls = 0;
        Run->SetActionEntered([&](kv::TUpdateRow entered) {
            row = entered;
            calls = 0;
        });
        std::atomic<bool> sent{false};
        kv::SetProcessMessagesHook([&] {
            ++calls;
            if (!sent && row == c.row && c.when && c.when()) {
                sent = true;
                if (c.signal != 0) {
                    ::raise(c.signal);
                } else {
                    token.Cancel();
                }
            }
        });
        // A headless run's routing of the signals, for the whole run.
        kv::TCancelOnSignals signals(token);
        std::optional<StderrWatch> watch;
        if (c.pauseAt >= 0) {
            ::setenv("VELMORA_INSTALL_PAUSE", std::to_string(c.pauseAt).c_str(), 1);
            const std::string marker = "velmora: install step " + std::to_string(c.pauseAt) + "\n";
            watch.emplace([&, marker](const std::string& all) {
                if (!sent && all.find(marker) != std::string::npos) {
                    sent = true;
                    ::kill(::getpid(), c.signal);  // from outside the run's thread
                }
            });
        }
        const auto started = std::chrono::steady_clock::now();
        const kv::TRunOutcome outcome = Run->Run();
        watch.reset();
        ::unsetenv("VELMORA_INSTALL_PAUSE");
        kv::SetProcessMessagesHook(nullptr);
        EXPECT_LT(std::chrono::steady_clock::now() - started, 20s) << c.what;

        EXPECT_TRUE(sent) << c.what;
        EXPECT_EQ(outcome, c.outcome) << c.what;
        const std::string word = kv::TRunReport::OutcomeWord(outcome, token.IsCancelled());
        EXPECT_EQ(word, c.word) << c.what;
        EXPECT_EQ(kv::HeadlessExitCode(word), c.exitCode) << c.what;
        EXPECT_EQ(Run->HeldSignal(), c.signal) << c.what;  // every signal here comes while held
        if (c.installed) {
            ExpectNewExtract(c.what);
        } else {
            EXPECT_EQ(Snapshot(Database), Old) << c.what;
        }
        EXPECT_EQ(WorkingFilesLeft(Database), std::vector<std::string>()) << c.what;
        EXPECT_FALSE(fs::exists(Run->TempDir())) << c.what;
        const std::string ended = "end " + std::to_string(c.row) + " ";
        EXPECT_EQ(View.Only(ended), std::vector<std::string>({ended + c.rowEnd})) << c.what;
        if (!c.tooLate.empty()) {
            EXPECT_EQ(View.Only(c.tooLate), std::vector<std::string>()) << c.what;
        }
        if (c.last.rfind("failure ", 0) == 0) {
            ASSERT_EQ(View.Failures.size(), 1u) << c.what;
            EXPECT_EQ(View.Failures[0].rfind(c.last.substr(8), 0), 0u) << c.what << "\n"
                                                                       << View.Failures[0];
        } else {
            EXPECT_TRUE(View.Failures.empty()) << c.what;
            EXPECT_EQ(View.Events.back(), c.last) << c.what;
        }
    }
}

}  // namespace
