// The install and the readers of the extract: a read holds the folder's read lock shared, the
// install takes it exclusively around its moves only, and the run's own lock still keeps a second
// update out.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <set>
#include <thread>

#include "common/Cp1252.h"
#include "common/Getnextrecord.h"
#include "common/Processmessages.h"
#include "common/Tfolderlock.h"
#include "data/Tdm_zelb.h"
#include "support/ActionFixture.h"
#include "support/LocalHttpServer.h"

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
        Run->CancelToken().Reset();
        WriteFile(Run->TempDir() + "FMSTATIO.DBF", Stations(NewCalls));
        Run->Settings().ReadersWaitLimit = 5s;  // a Cancel that never comes fails the install
        kv::SetProcessMessagesHook([&] {
            const auto said = std::find(View.Events.begin(), View.Events.end(), waiting);
            if (said != View.Events.end() &&
                std::find(said, View.Events.end(), "installing off") != View.Events.end()) {
                Run->CancelToken().Cancel();  // what the dialog's Cancel, enabled again, does
            }
        });
        EXPECT_EQ(Install(), "");
        EXPECT_EQ(Snapshot(Database), before);
        EXPECT_EQ(View.Only(waiting), std::vector<std::string>({waiting}));
        EXPECT_EQ(View.Events.back(), "end 5 cross");
        EXPECT_EQ(WorkingFilesLeft(Database), std::vector<std::string>());
    }
}

// ---- a reader that keeps its tables, beside a real install in another process ----------------

#if defined(VELMORA_EXE) && defined(SAMPLEEXTRACT)

// One station row as the reader copies it: call sign, banner, city.
using TRow = std::vector<std::string>;

class KeptTablesInstallTest : public ActionTest {
  protected:
    void SetUp() override {
        ActionTest::SetUp();
        Server.Server.Get("/baserad.zip",
                          [this](const httplib::Request&, httplib::Response& response) {
                              response.set_content(Served, "application/zip");
                          });
        Server.Start();
    }
    // The zip of a generated sample extract, its FM table and its production index.
    std::string Extract(int fm, int seed) {
        const fs::path www = Root / ("www" + std::to_string(seed));
        const std::string command = std::string(SAMPLEEXTRACT) + " --fm " + std::to_string(fm) +
                                    " --tv 10 --am 5 --seed " + std::to_string(seed) + " " +
                                    www.string() + " > /dev/null 2>&1";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return ReadFile(www / "baserad.zip");
    }
    // velmora --headless installing what the server serves, with its .MDX files: a process of
    // its own, with its own temporary folder. Its exit code (0: installed, 3: refused as busy).
    int Install() {
        const std::string log = (Root / ("install" + std::to_string(++Installs) + ".txt")).string();
        const std::string command = "TMPDIR=" + FreshTmpDir() + " " + std::string(VELMORA_EXE) +
                                    " --headless --folder " + Database.string() +
                                    " --ndx off --mdx on --retries 0 --url " +
                                    Server.Url("/baserad.zip") + " > " + log + " 2>&1";
        const int status = std::system(command.c_str());
        Output = ReadFile(log);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // The stations of the installed FM table, read afresh from the file: every record whose
    // banner is not "XX", in table order.
    std::vector<TRow> Installed() const {
        std::vector<TRow> rows;
        auto table = kv::TDbfFile::Open((Database / "FMSTATIO.DBF").string(), true, false);
        const int call = table->FieldIndex("CALL_SIGN"), banner = table->FieldIndex("BANNER"),
                  city = table->FieldIndex("CITY");
        for (uint32_t recno = 1; recno <= table->RecordCount(); ++recno) {
            const uint8_t* record = table->Record(recno);
            if (record[0] == '*') {
                continue;
            }
            TRow row;
            for (const int field : {call, banner, city}) {
                row.push_back(kv::TrimRight(kv::Cp1252ToUtf8(table->FieldBytes(record, field))));
            }
            if (kv::UpperCase(row[1]) != "XX") {
                rows.push_back(row);
            }
        }
        return rows;
    }
    // The rows as the reader's dataset holds them: the city cut to its 20 characters.
    static std::vector<TRow> AsCopied(std::vector<TRow> rows) {
        for (TRow& row : rows) {
            row[2] = kv::Cp1252ToUtf8(kv::Utf8ToCp1252(row[2]).substr(0, 20));
        }
        return rows;
    }
    static std::vector<TRow> Rows(kv::TDM_ZELB& reader) {
        std::vector<TRow> rows;
        kv::TClientDataSet& d = reader.ClientDataSetFm;
        for (bool more = d.First(); more; more = d.Next()) {
            rows.push_back({d.GetText("CallSign"), d.GetText("BannerCode"), d.GetText("City")});
        }
        return rows;
    }
    // Every question the reader answers from the table alone and from its index must agree
    // with the installed table: the whole table in order, each station found by call sign and
    // banner (tag CALLSIGN), each city's first three letters (tag CITY).
    void ExpectReads(kv::TDM_ZELB& reader, const std::vector<TRow>& installed) {
        ASSERT_FALSE(installed.empty());
        reader.OpenFmStationTable("");
        EXPECT_EQ(Rows(reader), AsCopied(installed));
        std::set<std::string> prefixes;
        for (size_t i = 0; i < installed.size(); i += 3) {
            const TRow& station = installed[i];
            reader.OpenFmStationTable(
                reader.GetExpressionStationCallSignBanner(station[0], station[1]));
            std::vector<TRow> expected;
            for (const TRow& row : installed) {
                if (kv::UpperCase(row[0]) == kv::UpperCase(station[0]) &&
                    kv::UpperCase(row[1]) == kv::UpperCase(station[1])) {
                    expected.push_back(row);
                }
            }
            EXPECT_EQ(Rows(reader), AsCopied(expected)) << station[0];
            prefixes.insert(
                kv::Cp1252ToUtf8(kv::Utf8ToCp1252(kv::UpperCase(station[2])).substr(0, 3)));
        }
        for (const std::string& prefix : prefixes) {
            reader.OpenFmStationTable(reader.GetExpressionStationCity(prefix));
            std::vector<TRow> expected;
            for (const TRow& row : installed) {
                const std::string city = kv::Utf8ToCp1252(kv::UpperCase(row[2]));
                if (city.compare(0, 3, kv::Utf8ToCp1252(prefix)) == 0) {
                    expected.push_back(row);
                }
            }
            EXPECT_EQ(Rows(reader), AsCopied(expected)) << prefix;
        }
    }
    // The files of the database folder this process has mapped now, by name, "(deleted)" kept.
    std::vector<std::string> Mapped() const {
        std::set<std::string> names;
        std::ifstream maps("/proc/self/maps");
        const std::string folder = Database.string() + "/";
        for (std::string line; std::getline(maps, line);) {
            const size_t at = line.find(folder);
            if (at != std::string::npos) {
                names.insert(line.substr(at + folder.size()));
            }
        }
        return {names.begin(), names.end()};
    }
    // This process's descriptors on files of the database folder.
    std::vector<std::string> OpenInFolder() const {
        std::vector<std::string> open;
        for (const auto& fd : fs::directory_iterator("/proc/self/fd")) {
            std::error_code ec;
            const fs::path target = fs::read_symlink(fd.path(), ec);
            if (!ec && target.string().rfind(Database.string() + "/", 0) == 0) {
                open.push_back(target.string());
            }
        }
        return open;
    }
    static ino_t Inode(const fs::path& file) {
        struct stat st {};
        return ::stat(file.c_str(), &st) == 0 ? st.st_ino : 0;
    }

    std::string Served, Output;
    int Installs = 0;
    // Last: stopped before the members its handlers read are destroyed.
    LocalHttpServer Server;
};

// The reader answers, keeping the FM table and its index mapped (no descriptor); a second
// process installs a new extract over them, not refused as busy; the reader's next call answers
// from the new table and the new index together, and its old mappings are gone.
TEST_F(KeptTablesInstallTest, AKeptTableNeitherBlocksAnInstallNorOutlivesIt) {
    Served = Extract(60, 5);
    ASSERT_EQ(Install(), 0) << Output;
    const std::vector<TRow> before = Installed();
    kv::TDM_ZELB reader;
    reader.ConnectTo(Database.string());
    ExpectReads(reader, before);
    const ino_t oldTable = Inode(Database / "FMSTATIO.DBF");
    // Kept between calls: mapped, but not open.
    EXPECT_EQ(Mapped(), std::vector<std::string>({"FMSTATIO.DBF", "FMSTATIO.MDX"}));
    EXPECT_EQ(OpenInFolder(), std::vector<std::string>());

    Served = Extract(90, 6);
    ASSERT_EQ(Install(), 0) << Output;  // 3 would be "refused: busy"
    const std::vector<TRow> after = Installed();
    ASSERT_NE(Inode(Database / "FMSTATIO.DBF"), oldTable);
    ASSERT_NE(after, before);
    // The old versions are still mapped (renamed over, not truncated) until the next call.
    EXPECT_EQ(Mapped(),
              std::vector<std::string>({"FMSTATIO.DBF (deleted)", "FMSTATIO.MDX (deleted)"}));

    ExpectReads(reader, after);
    EXPECT_EQ(Mapped(), std::vector<std::string>({"FMSTATIO.DBF", "FMSTATIO.MDX"}));
    EXPECT_EQ(OpenInFolder(), std::vector<std::string>());
    // A fresh reader agrees.
    kv::TDM_ZELB fresh;
    fresh.ConnectTo(Database.string());
    ExpectReads(fresh, after);
}

#endif

}  // namespace
