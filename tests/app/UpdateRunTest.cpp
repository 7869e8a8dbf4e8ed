#include "app/Tupdaterun.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "common/Registry.h"
#include "common/Showmsg.h"
#include "support/RecordingView.h"
#include "support/RunScript.h"
#include "support/ScopedRegistry.h"

namespace fs = std::filesystem;
using kvtest::RecordingView;
using kvtest::RunScript;

namespace {

class UpdateRunTest : public testing::Test {
  protected:
    void SetUp() override {
        Options.Language = kv::lgEnglish;
        Options.DatabaseDir = "/srv/broadcast/";
        Previous = kv::SetMessageBoxHandler(
            [this](const std::string& text, const std::string& caption, int flags) {
                Boxes.push_back(caption + "|" + text + "|" + std::to_string(flags));
                return kv::IDOK;
            });
    }
    void TearDown() override {
        kv::SetMessageBoxHandler(Previous);
        EXPECT_TRUE(Boxes.empty()) << "the run reaches the user through its view only";
    }
    bool Saved() const { return kv::TRegistry().KeyExists(Options.RegistryKey); }

    kvtest::ScopedRegistry Registry{"run"};
    kv::TUpdateZelbOptions Options;
    RecordingView View;
    kv::TUpdateRun Run{Options, View, "/opt/velmora/"};
    RunScript Script{Run};
    std::vector<std::string> Boxes;
    kv::MessageBoxHandler Previous;
};

TEST_F(UpdateRunTest, ACompleteRunChecksEveryRowAndSavesTheSettings) {
    EXPECT_EQ(Run.Run(), kv::TRunOutcome::Succeeded);
    EXPECT_EQ(View.Events,
              std::vector<std::string>({"message Updating in progress...", "start 0", "end 0 check",
                                        "start 1", "end 1 check", "start 2", "end 2 check",
                                        "start 3", "end 3 check", "start 4", "end 4 check",
                                        "installing on", "start 5", "end 5 check", "installing off",
                                        "message Update completed successfully"}));
    EXPECT_TRUE(View.Failures.empty());
    EXPECT_TRUE(Saved());
    EXPECT_FALSE(Run.Running());
}

TEST_F(UpdateRunTest, AFailingActionEndsTheRunWithItsSentenceAndTheErrorBox) {
    Script.Rows[kv::urUnzip] = RunScript::Fail("Archive is corrupt");
    EXPECT_EQ(Run.Run(), kv::TRunOutcome::Failed);
    const std::string message = "Unable to extract files from zip.\nArchive is corrupt";
    EXPECT_EQ(std::vector<std::string>(View.Events.end() - 3, View.Events.end()),
              std::vector<std::string>({"start 2", "message " + message, "end 2 cross"}));
    EXPECT_EQ(Script.Entered,
              std::vector<kv::TUpdateRow>({kv::urPrepareSystem, kv::urDownload, kv::urUnzip}));
    EXPECT_EQ(View.Failures, std::vector<std::string>({"Error occured|" + message + ""}));
    EXPECT_FALSE(Saved());
}

TEST_F(UpdateRunTest, TheSystemCheckPassesItsMessageOnUnchanged) {
    Options.Language = kv::lgFrench;
    Script.Rows[kv::urPrepareSystem] = RunScript::Fail("Le répertoire n'existe pas.");
    EXPECT_EQ(Run.Run(), kv::TRunOutcome::Failed);
    EXPECT_EQ(View.Events,
              std::vector<std::string>({"message Mise à jour en cours...", "start 0",
                                        "message Le répertoire n'existe pas.", "end 0 cross"}));
    EXPECT_EQ(View.Failures, std::vector<std::string>({"Erreur|Le répertoire n'existe pas."}));
}

TEST_F(UpdateRunTest, CancelEndsAbortedWithoutInstallingSavingOrABox) {
    Script.Rows[kv::urDownload] = RunScript::Cancelling();
    Options.Language = kv::lgFrench;
    EXPECT_EQ(Run.Run(), kv::TRunOutcome::Aborted);
    EXPECT_EQ(std::vector<std::string>(View.Events.begin() + 3, View.Events.end()),
              std::vector<std::string>({"start 1", "end 1 cross", "message Annulé"}));
    // The later actions are entered and return at once; installing is never entered.
    EXPECT_EQ(Script.Entered.back(), kv::urCreateMdx);
    EXPECT_TRUE(View.Failures.empty());
    EXPECT_FALSE(Saved());
    // The next run starts with the flag cleared.
    Script.Rows.clear();
    EXPECT_EQ(Run.Run(), kv::TRunOutcome::Succeeded);
}

TEST_F(UpdateRunTest, SwitchedOffIndexActionsAreSkippedWithACheck) {
    Options.CreateNdx = false;
    Options.CreateMdx = false;
    EXPECT_EQ(Run.Run(), kv::TRunOutcome::Succeeded);
    const std::vector<std::string> expected = {
        "text 3 Creating .NDX Files (skipped)", "end 3 check",
        "text 4 Creating .MDX Files (skipped)", "end 4 check"};
    EXPECT_EQ(std::vector<std::string>(View.Events.begin() + 7, View.Events.begin() + 11),
              expected);
    Options.Language = kv::lgFrench;
    View.Events.clear();
    Run.Run();
    EXPECT_EQ(View.Events[7], "text 3 Création des fichiers .NDX (omis)");
    EXPECT_EQ(View.Events[9], "text 4 Création des fichiers .MDX (omis)");
}

TEST_F(UpdateRunTest, ASettingsSaveThatFailsIsAFailedRun) {
    ::setenv("VELMORA_REGISTRY", "/dev/null/registry.reg", 1);
    EXPECT_EQ(Run.Run(), kv::TRunOutcome::Failed);
    ASSERT_EQ(View.Failures.size(), 1u);
    EXPECT_EQ(View.Failures[0].rfind(
                  "Error occured|Cannot lock registry file '/dev/null/registry.reg'", 0),
              0u)
        << View.Failures[0];
}

TEST_F(UpdateRunTest, TheTemporaryFolderGoesWhateverEndsTheRun) {
    const fs::path root = fs::temp_directory_path() / ("kv_run_" + std::to_string(::getpid()));
    fs::create_directories(root / "db");
    const fs::path outside = root / "outside";
    std::ofstream(outside) << "keep";
    Options.DatabaseDir = (root / "db").string() + "/";
    Options.CreateNdx = Options.CreateMdx = false;  // no index helpers in this program folder
    Run.SetTempDir((root / "_updateZelb_1_0").string() + "/");
    Script.Own.insert(kv::urPrepareSystem);  // the real check makes and locks the folder
    Script.Rows[kv::urDownload] = [&](kv::TUpdateRun& run) -> kv::TRowPicture {
        fs::create_directories(run.TempDir() + "sub/deeper");
        std::ofstream(run.TempDir() + "baserad.zip") << "zip";
        std::ofstream(run.TempDir() + "sub/deeper/FMSTATIO.DBF") << "dbf";
        fs::create_symlink(outside, run.TempDir() + "sub/link");
        fs::create_directory_symlink(outside.parent_path(), run.TempDir() + "dirlink");
        throw kv::Exception("no network");
    };
    EXPECT_EQ(Run.Run(), kv::TRunOutcome::Failed);
    ASSERT_EQ(View.Failures.size(), 1u);
    EXPECT_TRUE(View.Failures[0].ends_with("\nno network")) << View.Failures[0];
    EXPECT_FALSE(fs::exists(Run.TempDir()));
    EXPECT_TRUE(fs::exists(outside));  // links are removed, never followed
    View.Failures.clear();

    Script.Rows[kv::urDownload] = [](kv::TUpdateRun& run) -> kv::TRowPicture {
        EXPECT_TRUE(fs::exists(run.TempDir()));
        throw std::runtime_error("not a library failure");
    };
    EXPECT_THROW(Run.Run(), std::runtime_error);
    EXPECT_TRUE(View.Failures.empty());
    EXPECT_FALSE(fs::exists(Run.TempDir()));
    EXPECT_FALSE(Run.Running());
    fs::remove_all(root);
}

}  // namespace
