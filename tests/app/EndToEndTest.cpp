/*
 * Runs the real update actions against a local HTTP server. The server serves a zip built in SetUp
 * that holds three DBF tables, and a second path serves bytes that are not a zip. The fixture
 * seeds the database folder with old tables and an index. It also routes message boxes into a list
 * that must stay empty, because failures should reach the user only through the view. The tests
 * check that a successful run replaces only the archived tables, drops the stale index, cleans up
 * and saves the settings. They also check that failures or cancels before installing leave the
 * folder unchanged, and that a temp folder the run did not make survives.
 */
#include <gtest/gtest.h>

#include "common/Processmessages.h"
#include "common/Registry.h"
#include "common/Showmsg.h"
#include "support/ActionFixture.h"
#include "support/LocalHttpServer.h"
#include "support/ZipMaker.h"

namespace {

using namespace kvtest;

// Whole runs of the real actions against a local server (index building switched off).
class EndToEndTest : public ActionTest {
  protected:
    void SetUp() override {
        ActionTest::SetUp();
        Run->SetSystemProbe(std::make_unique<kv::TSystemProbe>());
        // With index creation off, a successful run leaves no index for the replaced table, so the
        // old index is expected to be gone rather than rebuilt.
        Options.CreateNdx = Options.CreateMdx = false;
        const std::string zip = (Root / "served.zip").string();
        Fm = Table(std::vector<std::string>(3000, "FM station"));
        Province = Table({"provinces"});
        MakeZip(zip, {{"extract/FMSTATIO.DBF", Fm},
                      {"extract/TVSTATIO.DBF", Table(std::vector<std::string>(2000, "TV"))},
                      {"extract/PROVINCE.DBF", Province}});
        Zip = ReadFile(zip);
        Server.Server.Get("/baserad.zip",
                          [this](const httplib::Request&, httplib::Response& response) {
                              response.set_content(Zip, "application/zip");
                          });
        Server.Server.Get("/corrupt.zip", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(std::string(5000, 'Z'), "application/zip");
        });
        Server.Start();
        Options.UpdateWebAddress = Server.Url("/baserad.zip");
        // FMSTATIO.DBF is in the archive and must be replaced, AMSTATIO.DBF is not and must keep
        // its content, and FMSTATI1.NDX is the old index of the replaced table.
        WriteFile(Database / "FMSTATIO.DBF", "old fm");
        WriteFile(Database / "FMSTATI1.NDX", "old index");
        WriteFile(Database / "AMSTATIO.DBF", "old am");
        // Each box is recorded as "caption|text" and answered with IDOK, so a run never waits on a
        // dialog; TearDown fails the test if any box was shown.
        Previous = kv::SetMessageBoxHandler(
            [this](const std::string& text, const std::string& caption, int) {
                Boxes.push_back(caption + "|" + text);
                return kv::IDOK;
            });
    }
    void TearDown() override {
        EXPECT_TRUE(Boxes.empty()) << "the run reaches the user through its view only";
        // Restoring the handler and clearing any hook a test left keeps later tests on the
        // defaults.
        kv::SetMessageBoxHandler(Previous);
        kv::SetProcessMessagesHook(nullptr);
        ActionTest::TearDown();
    }
    // The settings count as saved when the run's registry key exists.
    bool Saved() const { return kv::TRegistry().KeyExists(Options.RegistryKey); }

    std::string Zip, Fm, Province;
    std::vector<std::string> Boxes;
    kv::MessageBoxHandler Previous;
    // Last: stopped before the members its handlers read are destroyed.
    LocalHttpServer Server;
};

TEST_F(EndToEndTest, AnUpdateInstallsTheExtractAndSavesTheSettings) {
    EXPECT_EQ(Run->Run(), kv::TRunOutcome::Succeeded);
    EXPECT_TRUE(View.Failures.empty());
    EXPECT_EQ(ReadFile(Database / "FMSTATIO.DBF"), Fm);
    EXPECT_EQ(ReadFile(Database / "PROVINCE.DBF"), Province);
    EXPECT_EQ(ReadFile(Database / "AMSTATIO.DBF"), "old am");
    EXPECT_FALSE(fs::exists(Database / "FMSTATI1.NDX"));  // stale: indexes were not rebuilt
    EXPECT_FALSE(fs::exists(Database / "FMSTATIO.DBF.backup"));
    EXPECT_TRUE(WorkingFilesLeft(Database).empty());
    EXPECT_FALSE(fs::exists(Run->TempDir()));
    EXPECT_TRUE(Saved());
    // One "end" event per row, rows 0 to 5, each finishing with the check picture.
    EXPECT_EQ(View.Only("end"),
              std::vector<std::string>({"end 0 check", "end 1 check", "end 2 check", "end 3 check",
                                        "end 4 check", "end 5 check"}));
}

TEST_F(EndToEndTest, NothingChangesInTheFolderOnAFailureOrCancelBeforeInstalling) {
    const auto before = Snapshot(Database);
    struct Case {
        const char* what;
        std::function<void()> arrange;
        kv::TRunOutcome outcome;
        std::string box;  // the start of the error box's text
    };
    // The cases share one fixture in turn; the loop resets the address and the table's write
    // permission before each arrange step.
    const Case cases[] = {
        {"missing archive", [&] { Options.UpdateWebAddress = Server.Url("/none.zip"); },
         kv::TRunOutcome::Failed, "Error occured|Unable to download broadcasting database."},
        {"corrupt archive", [&] { Options.UpdateWebAddress = Server.Url("/corrupt.zip"); },
         kv::TRunOutcome::Failed, "Error occured|Unable to extract files from zip.\n"},
        {"cancel while downloading",
         [&] {
             // The hook runs while the run processes messages; once a progress line holds a '%',
             // the download has reported progress and is cancelled.
             kv::SetProcessMessagesHook([&] {
                 if (!View.Progress.empty() &&
                     View.Progress.back().find('%') != std::string::npos) {
                     Run->CancelToken().Cancel();
                 }
             });
         },
         kv::TRunOutcome::Aborted, ""},
        {"cancel while extracting",
         [&] {
             // Cancelling after row 2 has started surfaces as an extraction failure, not as
             // Aborted.
             kv::SetProcessMessagesHook([&] {
                 if (!View.Only("start 2").empty()) {
                     Run->CancelToken().Cancel();
                 }
             });
         },
         kv::TRunOutcome::Failed, "Error occured|Unable to extract files from zip.\n"},
        {"read-only table", [&] { fs::permissions(Database / "AMSTATIO.DBF", fs::perms(0444)); },
         kv::TRunOutcome::Failed, "Error occured|File 'AMSTATIO.DBF' is read-only."},
    };
    for (const Case& c : cases) {
        Options.UpdateWebAddress = Server.Url("/baserad.zip");
        fs::permissions(Database / "AMSTATIO.DBF", fs::perms(0644));
        c.arrange();
        // Taken after arrange, so a permission change made by the case is part of the baseline.
        const auto unchanged = Snapshot(Database);
        View.Failures.clear();
        View.Events.clear();
        View.Progress.clear();
        EXPECT_EQ(Run->Run(), c.outcome) << c.what;
        // Cleared before the checks so the hook cannot fire during the next case.
        kv::SetProcessMessagesHook(nullptr);
        if (c.box.empty()) {
            EXPECT_TRUE(View.Failures.empty()) << c.what;
            EXPECT_EQ(View.Events.back(), "message Aborted");
        } else {
            ASSERT_EQ(View.Failures.size(), 1u) << c.what;
            // rfind with position 0 returns 0 only when the failure text starts with the expected
            // "caption|text" prefix.
            EXPECT_EQ(View.Failures[0].rfind(c.box, 0), 0u) << View.Failures[0];
        }
        EXPECT_EQ(Snapshot(Database), unchanged) << c.what;
        EXPECT_FALSE(fs::exists(Run->TempDir())) << c.what;
        EXPECT_FALSE(Saved()) << c.what;
    }
    // Undoes the last case's read-only mark so the folder can match the snapshot taken before the
    // loop.
    fs::permissions(Database / "AMSTATIO.DBF", fs::perms(0644));
    EXPECT_EQ(Snapshot(Database), before);
}

TEST_F(EndToEndTest, AFolderTheRunDidNotMakeIsLeftAlone) {
    // Another program's update is using the folder of that name when this one fails its check.
    WriteFile(Run->TempDir() + "baserad.zip", "theirs");
    // An empty database folder makes the run fail its check, so it must leave the existing temp
    // folder's file untouched.
    Options.DatabaseDir = "";
    EXPECT_EQ(Run->Run(), kv::TRunOutcome::Failed);
    EXPECT_EQ(ReadFile(Run->TempDir() + "baserad.zip"), "theirs");
}

}  // namespace
