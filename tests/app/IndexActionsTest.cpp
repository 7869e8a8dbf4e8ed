/*
 * Tests the two index-building update actions, urCreateNdx and urCreateMdx, through the shared
 * ActionRun fixture. CreateNdxTest stands a shell script in for listndx.bat beside the program. It
 * checks the script's arguments and working folder, the failure text, the view's start and end
 * events for step 3, and that the helper copies leave the temporary folder. CreateMdxTest builds
 * two small dBase tables and a listing of table, tag and key lines, then reads the tags back with
 * TXbContext. Cancels are raised from the process-messages hook, which the actions call while they
 * work; each TearDown clears that hook.
 */
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>

#include "common/Processmessages.h"
#include "common/Showmsg.h"
#include "support/ActionFixture.h"
#include "xbase/Tdbffile.h"
#include "xbase/Txbcontext.h"

namespace {

using namespace kvtest;

class CreateNdxTest : public ActionTest {
  protected:
    void SetUp() override {
        ActionTest::SetUp();
        // The skip test checks that this folder is still empty afterwards, so it must exist even
        // when the action writes nothing into it.
        fs::create_directories(Run->TempDir());
    }
    void TearDown() override {
        // The hooks capture the test's locals by reference, so they are cleared before the fixture
        // goes away.
        kv::SetProcessMessagesHook(nullptr);
        ActionTest::TearDown();
    }
    // Runs under the configured shell (/bin/sh in the failure cases), so the content is sh syntax
    // despite the .bat name.
    void Batch(const std::string& script) { WriteFile(Program / "listndx.bat", script); }
    std::string CreateNdx() {
        // Returns the failure text the action reports, empty when it succeeds.
        return FailureOf([&] { Run->RunAction(kv::urCreateNdx); });
    }
    // The action copies the batch and indexit.exe into the temporary folder; either copy still
    // there means cleanup did not happen.
    bool CopiesLeft() const {
        return fs::exists(Run->TempDir() + "listndx.bat") ||
               fs::exists(Run->TempDir() + "indexit.exe");
    }
};

TEST_F(CreateNdxTest, TheBatchRunsInTheTemporaryFolderWithTheDriveAndTheFolder) {
    // Records $1, $2 and the working folder joined by '|'. It writes the index only if indexit.exe
    // sits in that working folder, which proves the helper was copied beside it.
    Batch(
        "printf '%s|%s|%s' \"$1\" \"$2\" \"$(pwd)/\" > ARGS.TXT\n"
        "test -f indexit.exe && echo built > FMSTATI1.NDX\n");
    EXPECT_EQ(CreateNdx(), "");
    // For example, with a temporary folder T the file must read "drive-of-T|T|T", T keeping its
    // trailing slash.
    EXPECT_EQ(
        ReadFile(Run->TempDir() + "ARGS.TXT"),
        kv::TSystemProbe().Drive(Run->TempDir()) + "|" + Run->TempDir() + "|" + Run->TempDir());
    EXPECT_EQ(ReadFile(Run->TempDir() + "FMSTATI1.NDX"), "built\n");
    EXPECT_FALSE(CopiesLeft());
    // Step 3 is the NDX step; "check" marks success and "cross" marks failure.
    EXPECT_EQ(View.Events, std::vector<std::string>({"start 3", "end 3 check"}));
}

TEST_F(CreateNdxTest, FailuresEndWithTheIndexSentence) {
    struct Case {
        const char* what;
        std::function<void()> arrange;
        std::string message;
    };
    const Case cases[] = {
        {"exit code 1", [&] { Batch("exit 1\n"); },
         "Unable to create index.\nThe DOS Application has terminated in an unexpected way."},
        {"exit code 1 with a reason",
         [&] {
             // Only the first non-blank stderr line becomes the reason; the whitespace-only line
             // adds nothing to the message.
             Batch("echo 'indexit.exe: FMSTATIO.DBF: no field CALL' >&2\necho '  ' >&2\nexit 1\n");
         },
         "Unable to create index.\nThe DOS Application has terminated in an unexpected way.\n"
         "indexit.exe: FMSTATIO.DBF: no field CALL"},
        {"no batch", [&] { fs::remove(Program / "listndx.bat"); },
         "Unable to create index.\nFile listndx.bat is missing."},
        {"no indexing program", [&] { fs::remove(Program / "indexit.exe"); },
         "Unable to create index.\nFile indexit.exe is missing."},
        {"no shell", [&] { Run->Settings().Shell = "/no/such/shell"; },
         "Unable to create index.\nUnable to launch the create index process.\nFile was not found"},
    };
    // Each pass first restores a working batch, helper and shell, because earlier cases removed
    // files or changed the shell.
    for (const Case& c : cases) {
        Batch("exit 0\n");
        WriteFile(Program / "indexit.exe", "program");
        Run->Settings().Shell = "/bin/sh";
        c.arrange();
        // Cleared so that back() is this case's own end event.
        View.Events.clear();
        EXPECT_EQ(CreateNdx(), c.message) << c.what;
        EXPECT_EQ(View.Events.back(), "end 3 cross") << c.what;
        EXPECT_FALSE(CopiesLeft()) << c.what;
    }
    // Exit code 3 gets the same sentence as 1, here in the run's language.
    Options.Language = kv::lgFrench;
    Run->Settings().Shell = "/bin/sh";
    Batch("exit 3\n");
    EXPECT_EQ(CreateNdx(),
              "Incapable de créer les fichiers d'indexage\nL'application DOS s'est "
              "terminée de façon inattendue.");
}

TEST_F(CreateNdxTest, CancelEndsTheBatchAndEverythingItStarted) {
    for (const char* script : {"echo $$ > PID\nsleep 30\n",
                               // ignores the polite request: ended the hard way
                               "trap '' TERM\necho $$ > PID\nsleep 30\n"}) {
        Batch(script);
        const auto start = std::chrono::steady_clock::now();
        // Cancels only once the shell has written its PID, so the cancel lands during the sleep;
        // the size check skips a PID file created but not yet written.
        kv::SetProcessMessagesHook([&] {
            if (fs::exists(Run->TempDir() + "PID") && fs::file_size(Run->TempDir() + "PID") > 0) {
                Run->CancelToken().Cancel();
            }
        });
        View.Events.clear();
        EXPECT_EQ(CreateNdx(), "");  // no failure message, whatever the killed batch returned
        kv::SetProcessMessagesHook(nullptr);
        // Far below the 30-second sleep, so the batch was ended rather than waited for.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
        EXPECT_EQ(View.Events, std::vector<std::string>({"start 3", "end 3 cross"}));
        const pid_t pid = std::stoi(ReadFile(Run->TempDir() + "PID"));
        // Signal 0 only tests whether the process exists; failure means the shell is gone.
        EXPECT_NE(::kill(pid, 0), 0);  // gone
        EXPECT_FALSE(CopiesLeft());
        fs::remove(Run->TempDir() + "PID");
        // The next script gets a new run, with a temporary folder under Root/tmp.
        Run = std::make_unique<ActionRun>(Options, View, Program.string() + "/");
        Run->SetTempDir((Root / "tmp" / "_updateZelb_1_0").string() + "/");
    }
}

TEST_F(CreateNdxTest, SwitchedOffIndexActionsNeedNoHelperFiles) {
    // With every helper removed, any attempt to use one would fail the step.
    for (const char* helper : {"listndx.bat", "indexit.exe", "listmdx.dat"}) {
        fs::remove(Program / helper);
    }
    // Both steps still report to the view, as "(skipped)" text followed by a check.
    Options.CreateNdx = Options.CreateMdx = false;
    EXPECT_EQ(CreateNdx(), "");
    EXPECT_EQ(FailureOf([&] { Run->RunAction(kv::urCreateMdx); }), "");
    EXPECT_EQ(View.Events,
              std::vector<std::string>({"text 3 Creating .NDX Files (skipped)", "end 3 check",
                                        "text 4 Creating .MDX Files (skipped)", "end 4 check"}));
    EXPECT_TRUE(fs::is_empty(Run->TempDir()));
}

class CreateMdxTest : public ActionTest {
  protected:
    void SetUp() override {
        ActionTest::SetUp();
        fs::create_directories(Run->TempDir());
        for (const char* name : {"FMSTATIO", "TVSTATIO"}) {
            // CALL_SIGN is character, width 8; FREQUENCY is numeric, width 7 with 2 decimals.
            auto table = kv::TDbfFile::Create(Run->TempDir() + name + ".DBF",
                                              {{"CALL_SIGN", 'C', 8}, {"FREQUENCY", 'N', 7, 2}});
            table->AppendRecord({"CBF-FM", "95.10"});
            table->AppendRecord({"CKOI", "96.90"});
            // Flushed so the whole table is on disk before the action opens it.
            table->Flush();
        }
        // A line starting with '/' is not an entry: three entries remain, matching the "3 index on
        // 3" message below. Each entry names the table without .DBF, the tag, and the key
        // expression.
        WriteFile(Program / "listmdx.dat",
                  "/ the sample's tags\nFMSTATIO CALL CALL_SIGN\nFMSTATIO FREQ FREQUENCY\n"
                  "TVSTATIO CALL CALL_SIGN\n");
    }
    void TearDown() override {
        kv::SetProcessMessagesHook(nullptr);
        ActionTest::TearDown();
    }
    std::string CreateMdx() {
        return FailureOf([&] { Run->RunAction(kv::urCreateMdx); });
    }
    // Gives an empty list when the table does not open or has no production index, so it also
    // proves that nothing was left behind.
    std::vector<std::string> Tags(const std::string& table) {
        kv::TXbContext context;
        kv::TXbTable* open = context.Open(Run->TempDir() + table);
        std::vector<std::string> names;
        if (open != nullptr && open->Index() != nullptr) {
            for (const auto& tag : open->Index()->Tags()) {
                names.push_back(tag.Name);
            }
        }
        return names;
    }
};

TEST_F(CreateMdxTest, TheListingBesideTheProgramBuildsTheIndexesOfTheExtract) {
    Run->CancelToken().Cancel();  // a Cancel of an earlier run ...
    Run->CancelToken().Reset();   // ... cleared by the start of this one does not abort the build
    EXPECT_EQ(CreateMdx(), "");
    EXPECT_EQ(Tags("FMSTATIO.DBF"), std::vector<std::string>({"CALL", "FREQ"}));
    EXPECT_EQ(Tags("TVSTATIO.DBF"), std::vector<std::string>({"CALL"}));
    EXPECT_EQ(View.Events.back(), "end 4 check");
    // Three listing entries, and all three were built.
    EXPECT_EQ(View.Only("message").back(), "message Done. 3 index on 3 were created successfully.");
}

TEST_F(CreateMdxTest, FailuresEndWithTheMdxSentence) {
    struct Case {
        const char* what;
        std::function<void()> arrange;
        std::string message;
    };
    const Case cases[] = {
        {"no listing", [&] { fs::remove(Program / "listmdx.dat"); },
         "Unable to create MDX files\nFile listmdx.dat is missing"},
        {"table missing", [&] { WriteFile(Program / "listmdx.dat", "AMSTATIO CALL CALL_SIGN\n"); },
         "Unable to create MDX files\n" + Run->TempDir() +
             "AMSTATIO.DBF is missing.\nCannot create index for missing dBase tables.\n"
             "Haven't found any dBase table in " +
             Run->TempDir() + "\n"},
        {"bad key", [&] { WriteFile(Program / "listmdx.dat", "FMSTATIO CALL NO_SUCH_FIELD\n"); },
         "Unable to create MDX files\nError creating index for " + Run->TempDir() +
             "FMSTATIO.DBF\nExpression error\nunknown field name NO_SUCH_FIELD at position 1 in "
             "\"NO_SUCH_FIELD\""},
        {"too many tags",
         [&] {
             std::string listing;
             // 48 tags, one more than the 47 a production index holds.
             for (int i = 0; i < 48; ++i) {
                 listing += "FMSTATIO T" + std::to_string(i) + " CALL_SIGN\n";
             }
             WriteFile(Program / "listmdx.dat", listing);
         },
         "Unable to create MDX files\nError creating index for " + Run->TempDir() +
             "FMSTATIO.DBF\nInvalid tag description\nA production index holds 1 to 47 tags"},
        {"cancel", [&] { kv::SetProcessMessagesHook([&] { Run->CancelToken().Cancel(); }); },
         "Unable to create MDX files\nCreation of MDX aborted."},
    };
    // Each case starts from a valid one-entry listing and a cleared token before it breaks one
    // thing.
    for (const Case& c : cases) {
        WriteFile(Program / "listmdx.dat", "FMSTATIO CALL CALL_SIGN\n");
        Run->CancelToken().Reset();
        c.arrange();
        EXPECT_EQ(CreateMdx(), c.message) << c.what;
        // Cleared after each case so the cancelling hook cannot reach the next case.
        kv::SetProcessMessagesHook(nullptr);
        EXPECT_EQ(View.Events.back(), "end 4 cross") << c.what;
    }
}

// Cancel pressed while a table's index is being built reaches the run through the events the
// build processes: the build stops, nothing of it is left (a build that ran to its end would
// leave FMSTATIO.MDX), and the step ends with the same sentence as a cancel between entries, in
// the run's language.
TEST_F(CreateMdxTest, CancelDuringTheBuildEndsTheStepWithTheMdxSentence) {
    struct Case {
        kv::TLanguage language;
        std::string message;
    };
    const Case cases[] = {
        {kv::lgEnglish, "Unable to create MDX files\nCreation of MDX aborted."},
        {kv::lgFrench, "Incapable de créer les fichiers MDX\nCréation des fichiers MDX annulée."},
    };
    for (const Case& c : cases) {
        WriteFile(Program / "listmdx.dat", "FMSTATIO CALL CALL_SIGN\n");
        Options.Language = c.language;
        Run->CancelToken().Reset();
        // The creator names the table, processes events once, then builds: the second round of
        // events after the name comes from inside the build.
        int sinceName = 0;
        kv::SetProcessMessagesHook([&] {
            const auto messages = View.Only("message");
            // Once the token is cancelled, the && stops before ++sinceName, so the count freezes
            // at 2. The check below then proves the cancel came on the second round after the
            // name.
            if (!Run->CancelToken().IsCancelled() && !messages.empty() &&
                messages.back().find("FMSTATIO.DBF") != std::string::npos && ++sinceName == 2) {
                Run->CancelToken().Cancel();
            }
        });
        EXPECT_EQ(CreateMdx(), c.message);
        kv::SetProcessMessagesHook(nullptr);
        EXPECT_EQ(sinceName, 2);
        EXPECT_EQ(View.Events.back(), "end 4 cross");
        // A build stopped midway leaves neither an MDX file nor any tag.
        EXPECT_FALSE(fs::exists(Run->TempDir() + "FMSTATIO.MDX"));
        EXPECT_EQ(Tags("FMSTATIO.DBF"), std::vector<std::string>{});
    }
}

}  // namespace
