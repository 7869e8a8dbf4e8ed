#include <gtest/gtest.h>

#include <cstring>

#include "common/Showmsg.h"
#include "support/ActionFixture.h"
#include "support/LocalHttpServer.h"
#include "support/ZipMaker.h"
#include "xbase/Tndxfile.h"

namespace {

using namespace kvtest;

// Archives made to subvert the install: each is refused before anything is installed, the folder
// (outside its working subfolder) is unchanged and no working file is left.
class HostileArchiveTest : public ActionTest {
  protected:
    void SetUp() override {
        ActionTest::SetUp();
        Run->SetSystemProbe(std::make_unique<kv::TSystemProbe>());
        Options.CreateNdx = Options.CreateMdx = false;
        Server.Server.Get("/baserad.zip", [this](const httplib::Request&, httplib::Response& r) {
            r.set_content(Zip, "application/zip");
        });
        Server.Start();
        Options.UpdateWebAddress = Server.Url("/baserad.zip");
        WriteFile(Database / "FMSTATIO.DBF", Table({"old fm"}));
        WriteFile(Database / "FMSTATI1.NDX", "old index");
        Previous =
            kv::SetMessageBoxHandler([this](const std::string& text, const std::string&, int) {
                Boxes.push_back(text);
                return kv::IDOK;
            });
    }
    void TearDown() override {
        EXPECT_TRUE(Boxes.empty()) << "the run reaches the user through its view only";
        kv::SetMessageBoxHandler(Previous);
        ActionTest::TearDown();
    }
    std::string Archive(const std::vector<ZipMember>& members) {
        const std::string path = (Root / "hostile.zip").string();
        MakeZip(path, members);
        return ReadFile(path);
    }
    // Lowers the size a single-member archive declares for its member, in the local and the
    // central header, leaving the compressed data as it is.
    static std::string Understated(std::string zip, uint32_t declared) {
        for (const auto& [signature, offset] : {std::pair<const char*, size_t>{"PK\3\4", 22},
                                                std::pair<const char*, size_t>{"PK\1\2", 24}}) {
            const size_t at = zip.find(signature);
            EXPECT_NE(at, std::string::npos);
            std::memcpy(&zip[at + offset], &declared, 4);  // little-endian on this machine
        }
        return zip;
    }

    // A failure shown by the view, without its caption.
    std::string FailureText(size_t i) const {
        return View.Failures[i].substr(View.Failures[i].find('|') + 1);
    }

    std::string Zip;
    std::vector<std::string> Boxes;
    kv::MessageBoxHandler Previous;
    // Last: stopped before the members its handlers read are destroyed.
    LocalHttpServer Server;
};

TEST_F(HostileArchiveTest, EachIsRefusedBeforeAnythingIsInstalled) {
    const std::string table = Table({"new fm"});
    const std::string extract = "Unable to extract files from zip.\n";
    const std::string transfer = "Unable to transfer files to " + Database.string() + "/\n";
    const std::string longName(300, 'L');
    std::string tooLong = table;
    tooLong.append("extra bytes past the records");
    std::string threeRecords = Table({"a", "b", "c"});
    // An index built on two records, shipped beside a table of three.
    WriteFile(Root / "two.dbf", Table({"a", "b"}));
    {
        auto two = kv::TDbfFile::Open((Root / "two.dbf").string(), false, true);
        kv::TNdxFile::Create(*two, "NAME", false, (Root / "two.ndx").string());
    }
    const std::string shortIndex = ReadFile(Root / "two.ndx");

    struct Case {
        const char* what;
        std::string zip;
        std::string message;
    };
    const Case cases[] = {
        {"duplicate member", Archive({{"a/FMSTATIO.DBF", table}, {"b/FMSTATIO.DBF", table}}),
         extract + "The archive holds the member FMSTATIO.DBF twice."},
        {"names equal but for letter case",
         Archive({{"FMSTATIO.DBF", table}, {"fmstatio.dbf", table}}),
         extract + "The archive holds the members FMSTATIO.DBF and fmstatio.dbf, whose names "
                   "differ only in letter case."},
        {"a name too long, beside a backup name",
         Archive({{"FMSTATIO.DBF", table}, {"FMSTATIO.DBF.backup", "x"}, {longName, "x"}}),
         extract + "The name of the archive member " + std::string(40, 'L') +
             "... is too long for the file system."},
        {"the archive's own name", Archive({{"FMSTATIO.DBF", table}, {"x/baserad.zip", "zip"}}),
         extract + "The archive member baserad.zip bears the name of a file of this program."},
        {"the batch", Archive({{"FMSTATIO.DBF", table}, {"listndx.bat", "rm -rf /"}}),
         extract + "The archive member listndx.bat bears the name of a file of this program."},
        {"the indexing program", Archive({{"INDEXIT.EXE", "program"}}),
         extract + "The archive member INDEXIT.EXE bears the name of a file of this program."},
        {"the working folder", Archive({{"FMSTATIO.DBF", table}, {".velmora", "lock"}}),
         extract + "The archive member .velmora bears the name of a file of this program."},
        {"a control character", Archive({{"FM\nSTATIO.DBF", table}}),
         extract + "The name of the archive member FM?STATIO.DBF holds control characters."},
        {"a member larger than declared",
         Understated(Archive({{"FMSTATIO.DBF", std::string(400'000, '\0')}}), 1000),
         extract + "The archive member FMSTATIO.DBF expands beyond its declared size of 1000 "
                   "bytes."},
        {"garbage for a table", Archive({{"FMSTATIO.DBF", std::string(5000, 'G')}}),
         transfer + "The table FMSTATIO.DBF is damaged: "},
        {"a truncated table", Archive({{"FMSTATIO.DBF", table.substr(0, table.size() - 20)}}),
         transfer + "The table FMSTATIO.DBF is damaged: "},
        {"a table longer than its header says", Archive({{"FMSTATIO.DBF", tooLong}}),
         transfer + "The table FMSTATIO.DBF is damaged: its header announces " +
             std::to_string(table.size() - 1) + " bytes, the file has " +
             std::to_string(tooLong.size())},
        {"garbage for an index",
         Archive({{"FMSTATIO.DBF", table}, {"FMSTATI1.NDX", std::string(2048, 'I')}}),
         transfer + "The index FMSTATI1.NDX is damaged: "},
        {"an index that does not cover its table",
         Archive({{"FMSTATIO.DBF", threeRecords}, {"FMSTATI1.NDX", shortIndex}}),
         transfer + "The index FMSTATI1.NDX is damaged: 2 keys for 3 records"},
        {"an index without its table", Archive({{"TVSTATI1.NDX", shortIndex}}),
         transfer + "The index TVSTATI1.NDX is damaged: its table is not part of the extract"},
    };
    const auto before = Snapshot(Database);
    for (const Case& c : cases) {
        Zip = c.zip;
        View.Failures.clear();
        EXPECT_EQ(Run->Run(), kv::TRunOutcome::Failed) << c.what;
        ASSERT_EQ(View.Failures.size(), 1u) << c.what;
        EXPECT_EQ(FailureText(0).rfind(c.message, 0), 0u) << c.what << "\n" << FailureText(0);
        EXPECT_EQ(Snapshot(Database), before) << c.what;
        EXPECT_EQ(WorkingFilesLeft(Database), std::vector<std::string>()) << c.what;
        EXPECT_FALSE(fs::exists(Run->TempDir())) << c.what;
    }
    // The French texts of the archive's refusals.
    Options.Language = kv::lgFrench;
    Zip = Archive({{"a/FMSTATIO.DBF", table}, {"b/FMSTATIO.DBF", table}});
    View.Failures.clear();
    Run->Run();
    ASSERT_EQ(View.Failures.size(), 1u);
    EXPECT_EQ(FailureText(0),
              "Incapable d'extraire les fichiers de l'archive(.zip)\nL'archive contient "
              "deux fois le fichier FMSTATIO.DBF.");
    Zip = Archive({{"FMSTATIO.DBF", std::string(5000, 'G')}});
    View.Failures.clear();
    Run->Run();
    ASSERT_EQ(View.Failures.size(), 1u);
    EXPECT_EQ(
        FailureText(0).rfind("Incapable de transférer les fichiers vers " + Database.string() +
                                 "/\nLa table FMSTATIO.DBF est endommagée: ",
                             0),
        0u)
        << FailureText(0);
    EXPECT_EQ(Snapshot(Database), before);
}

}  // namespace
