// The install and the readers of the extract: a read holds the folder's read lock shared, the
// install takes it exclusively around its moves only, and the run's own lock still keeps a second
// update out.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "common/Processmessages.h"
#include "common/Tfolderlock.h"
#include "data/Tdm_zelb.h"
#include "support/ActionFixture.h"

namespace {

using namespace kvtest;
using namespace std::chrono_literals;

// The station table's fields the reader copies.
const std::vector<kv::TDbfField> kFmFields = {
    {"CALL_SIGN", 'C', 12, 0, 0, false}, {"BANNER", 'C', 2, 0, 0, false},
    {"CITY", 'C', 30, 0, 0, false},      {"PROVINCE", 'C', 2, 0, 0, false},
    {"CHANNEL", 'N', 4, 0, 0, false},    {"FREQUENCY", 'N', 7, 3, 0, false},
    {"CLASS", 'C', 3, 0, 0, false},      {"ERPHAV", 'N', 9, 1, 0, false},
    {"ERPHPK", 'N', 9, 1, 0, false},     {"ERPVAV", 'N', 9, 1, 0, false},
    {"ERPVPK", 'N', 9, 1, 0, false},     {"LATITUDE", 'N', 8, 1, 0, false},
    {"LONGITUDE", 'N', 9, 1, 0, false},  {"ANT_MODE", 'C', 1, 0, 0, false},
    {"BEAM_TILT", 'N', 5, 1, 0, false},  {"SS_CODE", 'C', 5, 0, 0, false},
    {"EHAATT", 'N', 7, 1, 0, false},     {"GROUND_LEV", 'N', 7, 1, 0, false},
    {"OVERALL_H", 'N', 6, 1, 0, false},  {"RAD_CENTER", 'N', 7, 1, 0, false},
    {"NETWORK", 'C', 4, 0, 0, false}};

class ReadLockInstallTest : public ActionTest {
  protected:
    void SetUp() override {
        ActionTest::SetUp();
        fs::create_directories(Run->TempDir());
        Db = Options.DatabaseDir;
        fs::create_directories(Db + ".velmora");  // the system check made it
    }
    void TearDown() override {
        kv::SetProcessMessagesHook(nullptr);
        ActionTest::TearDown();
    }
    // A station table holding these call signs.
    std::string Stations(const std::vector<std::string>& calls) {
        const fs::path scratch = Root / "stations.dbf";
        {
            auto table = kv::TDbfFile::Create(scratch.string(), kFmFields);
            for (const std::string& call : calls) {
                std::vector<std::string> row(kFmFields.size(), "0");
                row[0] = call;
                row[1] = "";
                row[2] = "LAVAL";
                table->AppendRecord(row);
            }
            table->Flush();
        }
        std::string bytes = ReadFile(scratch);
        fs::remove(scratch);
        return bytes;
    }
    std::string Install() {
        return FailureOf([&] { Run->RunAction(kv::urMoveFiles); });
    }
    // What a reader of the folder lists, call signs in table order.
    static std::vector<std::string> Read(kv::TDM_ZELB& reader) {
        std::vector<std::string> calls;
        if (reader.OpenFmStationTable("")) {
            for (bool more = reader.ClientDataSetFm.First(); more;
                 more = reader.ClientDataSetFm.Next()) {
                calls.push_back(reader.ClientDataSetFm.GetText("CallSign"));
            }
        }
        return calls;
    }

    std::string Db;
    const std::vector<std::string> OldCalls = {"CAAA", "CBBB"};
    const std::vector<std::string> NewCalls = {"CNEW1", "CNEW2", "CNEW3"};
    const std::string Waiting =
        "message Please Wait...Other programs are reading the broadcasting folder.";
};

TEST_F(ReadLockInstallTest, AReadInProgressMakesTheInstallWaitThenItSucceeds) {
    WriteFile(Db + "FMSTATIO.DBF", Stations(OldCalls));
    WriteFile(Run->TempDir() + "FMSTATIO.DBF", Stations(NewCalls));
    WriteFile(Run->TempDir() + "README.TXT", "new");
    kv::TFolderLock reading;  // what every read of the reader holds
    ASSERT_TRUE(reading.TryLock(kv::TFolderLock::ReadLockPath(Db), kv::TFolderLock::Shared));

    std::atomic<bool> done{false};
    std::string failure;
    std::thread install([&] {
        failure = Install();
        done = true;
    });
    std::this_thread::sleep_for(400ms);
    const bool endedWhileRead = done;
    const bool untouched =
        ReadFile(Db + "FMSTATIO.DBF") == Stations(OldCalls) && !fs::exists(Db + "README.TXT");
    reading.Unlock();
    install.join();

    EXPECT_FALSE(endedWhileRead);
    EXPECT_TRUE(untouched);
    EXPECT_EQ(failure, "");
    EXPECT_EQ(ReadFile(Db + "FMSTATIO.DBF"), Stations(NewCalls));
    EXPECT_EQ(View.Only("message Please Wait...Other"), std::vector<std::string>({Waiting}));
    EXPECT_EQ(View.Events.back(), "end 5 check");
    kv::TDM_ZELB reader;
    reader.ConnectTo(Db);
    EXPECT_EQ(Read(reader), NewCalls);
}

// A reader that starts while the moves are half done waits for the install's end, then reads the
// whole new extract.
TEST_F(ReadLockInstallTest, AnInstallInProgressMakesAReaderWaitForTheWholeNewExtract) {
    WriteFile(Db + "FMSTATIO.DBF", Stations(OldCalls));
    WriteFile(Run->TempDir() + "AAFIRST.TXT", "new");  // moved before the table
    WriteFile(Run->TempDir() + "FMSTATIO.DBF", Stations(NewCalls));
    kv::TDM_ZELB reader;
    reader.ConnectTo(Db);
    ASSERT_EQ(Read(reader), OldCalls);

    std::atomic<bool> started{false}, readDone{false};
    bool readEndedDuringInstall = true;
    bool halfInstalled = false;
    std::vector<std::string> seen;
    std::thread readerThread;
    // The install processes messages after each move; the first time it holds the read lock,
    // a reader starts.
    kv::SetProcessMessagesHook([&] {
        if (started) {
            return;
        }
        kv::TFolderLock probe;
        if (probe.TryLock(kv::TFolderLock::ReadLockPath(Db), kv::TFolderLock::Shared)) {
            return;  // the install does not hold it yet
        }
        started = true;
        halfInstalled =
            fs::exists(Db + "AAFIRST.TXT") && ReadFile(Db + "FMSTATIO.DBF") == Stations(OldCalls);
        readerThread = std::thread([&] {
            seen = Read(reader);
            readDone = true;
        });
        std::this_thread::sleep_for(300ms);
        readEndedDuringInstall = readDone;
    });
    EXPECT_EQ(Install(), "");
    ASSERT_TRUE(started);
    readerThread.join();
    kv::SetProcessMessagesHook(nullptr);
    EXPECT_TRUE(halfInstalled);
    EXPECT_FALSE(readEndedDuringInstall);
    EXPECT_EQ(seen, NewCalls);
}

// A reader is not an update: the run's check goes on beside it, and a second run is refused as
// before, in both languages.
TEST_F(ReadLockInstallTest, ASecondUpdateIsStillRefusedWhileAReaderReads) {
    kv::TFolderLock reading;
    ASSERT_TRUE(reading.TryLock(kv::TFolderLock::ReadLockPath(Db), kv::TFolderLock::Shared));
    ASSERT_EQ(FailureOf([&] { Run->RunAction(kv::urPrepareSystem); }), "");
    for (const kv::TLanguage language : {kv::lgEnglish, kv::lgFrench}) {
        Options.Language = language;
        RecordingView otherView;
        ActionRun second(Options, otherView, Program.string() + "/");
        second.SetTempDir((Root / "tmp" / "_updateZelb_2_0").string() + "/");
        EXPECT_EQ(FailureOf([&] { second.RunAction(kv::urPrepareSystem); }),
                  language == kv::lgEnglish
                      ? "The broadcasting folder " + Db +
                            " is being updated by another program.\nPlease wait until that "
                            "update has ended and try again."
                      : "Le répertoire de radiodiffusion " + Db +
                            " est en cours de mise à jour par un autre programme.\nVeuillez "
                            "attendre la fin de cette mise à jour et essayez à nouveau.");
    }
}

// Reads that outlast the wait: the install fails with nothing moved.
TEST_F(ReadLockInstallTest, ReadsThatOutlastTheWaitFailTheInstallWithNothingMoved) {
    WriteFile(Db + "FMSTATIO.DBF", Stations(OldCalls));
    WriteFile(Run->TempDir() + "FMSTATIO.DBF", Stations(NewCalls));
    const auto before = Snapshot(Database);
    kv::TFolderLock reading;
    ASSERT_TRUE(reading.TryLock(kv::TFolderLock::ReadLockPath(Db), kv::TFolderLock::Shared));
    Run->Settings().ReadersWaitLimit = 200ms;
    EXPECT_EQ(Install(), "Unable to transfer files to " + Db + "\nUnable to update " + Db +
                             "\nOther programs are still reading it.");
    EXPECT_EQ(Snapshot(Database), before);
    EXPECT_EQ(View.Events.back(), "end 5 cross");
    EXPECT_EQ(WorkingFilesLeft(Database), std::vector<std::string>());
}

// Cancel while the install waits for readers, in either language: the wait is announced, Cancel
// is offered again (the dialog's buttons follow "installing"), nothing moved, the row ends as
// interrupted.
TEST_F(ReadLockInstallTest, CancelWhileWaitingForReadersLeavesTheFolderAsItWas) {
    WriteFile(Db + "FMSTATIO.DBF", Stations(OldCalls));
    const auto before = Snapshot(Database);
    kv::TFolderLock reading;
    ASSERT_TRUE(reading.TryLock(kv::TFolderLock::ReadLockPath(Db), kv::TFolderLock::Shared));
    const std::pair<kv::TLanguage, std::string> cases[] = {
        {kv::lgEnglish, Waiting},
        {kv::lgFrench,
         "message Veuillez patienter...D'autres programmes lisent le répertoire de "
         "radiodiffusion."},
    };
    for (const auto& [language, waiting] : cases) {
        Options.Language = language;
        View.Events.clear();
        Run->SetCancelled(false);
        WriteFile(Run->TempDir() + "FMSTATIO.DBF", Stations(NewCalls));
        Run->Settings().ReadersWaitLimit = 5s;  // a Cancel that never comes fails the install
        kv::SetProcessMessagesHook([&] {
            const auto said = std::find(View.Events.begin(), View.Events.end(), waiting);
            if (said != View.Events.end() &&
                std::find(said, View.Events.end(), "installing off") != View.Events.end()) {
                Run->SetCancelled(true);  // what the dialog's Cancel, enabled again, does
            }
        });
        EXPECT_EQ(Install(), "");
        EXPECT_EQ(Snapshot(Database), before);
        EXPECT_EQ(View.Only(waiting), std::vector<std::string>({waiting}));
        EXPECT_EQ(View.Events.back(), "end 5 cross");
        EXPECT_EQ(WorkingFilesLeft(Database), std::vector<std::string>());
    }
}

}  // namespace
