/*
 * Tests the extraction step (kv::urUnzip). It takes baserad.zip from the run's temporary folder
 * and extracts it flat into that folder, each member under its base name. The archive is then
 * removed, whether extraction succeeds or fails. Unzip returns the failure text, or "" on success;
 * Extracted lists the folder's entries, sorted. Cancel is pressed through the process-messages
 * hook, so TearDown clears the hook to keep it out of later tests.
 */
#include <gtest/gtest.h>

#include "common/Processmessages.h"
#include "support/ActionFixture.h"
#include "support/ZipMaker.h"

namespace {

using namespace kvtest;

class UnzipTest : public ActionTest {
  protected:
    void SetUp() override {
        ActionTest::SetUp();
        // Extraction reads the archive from the temporary folder, so the folder must exist before
        // MakeZip writes into it.
        fs::create_directories(Run->TempDir());
        Archive = Run->TempDir() + "baserad.zip";
    }
    void TearDown() override {
        kv::SetProcessMessagesHook(nullptr);
        ActionTest::TearDown();
    }
    std::string Unzip() {
        return FailureOf([&] { Run->RunAction(kv::urUnzip); });
    }
    std::vector<std::string> Extracted() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(Run->TempDir())) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string Archive;
};

TEST_F(UnzipTest, EveryMemberLandsInTheTemporaryFolderUnderItsBaseName) {
    // Members in subfolders, members with ".." or absolute paths, and members named with
    // backslashes all land in TempDir under their base name. Folder entries and link entries
    // produce no file.
    MakeZip(Archive, {{"data/FMSTATIO.DBF", "fm"},
                      {"TVSTATIO.DBF", "tv"},
                      {"deep/a/b/CONTOURS.DBF", "contours"},
                      {"empty-folder/", ""},
                      {"../../evil.txt", "outside?"},
                      {"/etc/absolute.txt", "absolute?"},
                      {"sub\\windows.txt", "backslashes"},
                      {"link", "/etc/hostname", true}});
    EXPECT_EQ(Unzip(), "");
    // baserad.zip is not listed, so a successful extraction has removed it.
    EXPECT_EQ(Extracted(), std::vector<std::string>({"CONTOURS.DBF", "FMSTATIO.DBF", "TVSTATIO.DBF",
                                                     "absolute.txt", "evil.txt", "windows.txt"}));
    EXPECT_EQ(ReadFile(Run->TempDir() + "CONTOURS.DBF"), "contours");
    // Nothing was written above the temporary folder, even by the ".." member.
    EXPECT_FALSE(fs::exists(Root / "evil.txt"));
    EXPECT_FALSE(fs::exists(Root / "tmp" / "evil.txt"));
    EXPECT_EQ(View.Events, std::vector<std::string>({"start 2", "end 2 check"}));
}

// The second line gives libzip's reason when the archive cannot be opened; an archive that
// opens but holds no file has nothing more to say.
TEST_F(UnzipTest, AnArchiveGivingNothingFailsWithItsReason) {
    struct Case {
        const char* what;
        std::function<void()> make;
        std::string reason;
    };
    const std::string cannotOpen = "Cannot open " + Archive + ": ";
    const Case cases[] = {
        {"garbage", [&] { WriteFile(Archive, "this is not a zip archive at all"); },
         cannotOpen + "Not a zip archive"},
        {"only folders",
         [&] {
             MakeZip(Archive, {{"a/", ""}, {"b/c/", ""}});
         },
         ""},
        {"only links",
         [&] {
             MakeZip(Archive, {{"l", "/etc/passwd", true}});
         },
         ""},
        {"missing", [] {}, cannotOpen + "No such file"},
    };
    for (const Case& c : cases) {
        c.make();
        EXPECT_EQ(Unzip(), "Unable to extract files from zip.\n" + c.reason) << c.what;
        // Even failures end step 2 with a cross, and the archive is removed, as the next check
        // shows.
        EXPECT_EQ(View.Events.back(), "end 2 cross");
        EXPECT_FALSE(fs::exists(Archive)) << c.what;
    }
    Options.Language = kv::lgFrench;
    WriteFile(Archive, "garbage");
    EXPECT_EQ(Unzip(), "Incapable d'extraire les fichiers de l'archive(.zip)\n" + cannotOpen +
                           "Not a zip archive");
}

TEST_F(UnzipTest, ADamagedMemberFailsTheExtraction) {
    const std::string good(100'000, 'g');
    std::string damaged(100'000, 'd');
    MakeZip(Archive, {{"A.DBF", good}, {"B.DBF", damaged, false, true}, {"C.DBF", good}});
    std::string bytes = ReadFile(Archive);
    // Changes one byte 5000 characters into B's data.
    bytes[bytes.find(damaged) + 5000] = 'X';  // the stored bytes no longer match their CRC
    WriteFile(Archive, bytes);
    EXPECT_EQ(Unzip(),
              "Unable to extract files from zip.\nDamaged members: B.DBF\nCannot read B.DBF: "
              "CRC error");
    // The damaged member is not left behind.
    EXPECT_FALSE(fs::exists(Run->TempDir() + "B.DBF"));
    EXPECT_FALSE(fs::exists(Archive));
}

TEST_F(UnzipTest, CancelKeepsWhatIsOutButCancelBeforeTheFirstFileFails) {
    std::vector<ZipMember> members;
    for (const char* name : {"A.DBF", "B.DBF", "C.DBF", "D.DBF"}) {
        members.push_back({name, std::string(200'000, name[0])});
    }
    struct Case {
        int cancelAt;  // progress event at which the user presses Cancel
        std::string message;
        std::vector<std::string> extracted;
    };
    // A member of 200,000 bytes takes four progress events.
    const Case cases[] = {{7, "", {"A.DBF"}}, {1, "Unable to extract files from zip.\n", {}}};
    for (const Case& c : cases) {
        fs::remove_all(Run->TempDir());
        fs::create_directories(Run->TempDir());
        MakeZip(Archive, members);
        // A new run for each case starts with a cancel token that has not been cancelled.
        auto run = std::make_unique<ActionRun>(Options, View, Program.string() + "/");
        run->SetTempDir(Run->TempDir());
        int calls = 0;
        kv::SetProcessMessagesHook([&] {
            // Presses Cancel at the chosen progress event.
            if (++calls == c.cancelAt) {
                run->CancelToken().Cancel();
            }
        });
        EXPECT_EQ(FailureOf([&] { run->RunAction(kv::urUnzip); }), c.message);
        // Cleared right away, before the hook's captured references can outlive this case.
        kv::SetProcessMessagesHook(nullptr);
        EXPECT_EQ(View.Events.back(), "end 2 cross");
        EXPECT_FALSE(fs::exists(Archive));
        EXPECT_EQ(Extracted(), c.extracted);  // no half-written file is left
        for (const std::string& name : c.extracted) {
            EXPECT_EQ(ReadFile(Run->TempDir() + name).size(), 200'000u);
        }
    }
}

}  // namespace
