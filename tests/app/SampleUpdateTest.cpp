/*
 * Runs a full update against a generated sample extract and checks every index it installs. SetUp
 * builds the extract with SAMPLEEXTRACT, keeps baserad.zip in Zip and serves it from a local HTTP
 * server; the test then runs the program headless with both .NDX and .MDX indexes on. Each .MDX
 * tag listed in listmdx.dat is walked by the project's own reader and by TDBFWALK, and each .NDX
 * by the Perl walker and by TDBFWALK. Every walk is compared with the order KeyOrder computes
 * straight from the table. Output keeps each command's text in Last so failed assertions can print
 * it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <sstream>

#include "support/ActionFixture.h"
#include "support/LocalHttpServer.h"
#include "xbase/Tdbffile.h"
#include "xbase/Tndxfile.h"
#include "xbase/Txbcontext.h"
#include "xbase/Txbexpression.h"

namespace {

using namespace kvtest;

// The whole job: a generated sample extract served locally, a headless update with both kinds of
// indexes, and every index installed read back by the independent readers.
class SampleUpdateTest : public ActionTest {
  protected:
    void SetUp() override {
        ActionTest::SetUp();
        const fs::path www = Root / "www";
        Output(std::string(SAMPLEEXTRACT) + " --fm 60 --tv 20 --am 10 --seed 5 " + www.string(),
               Status);
        // The archive must exist before the route below can serve it, so a failed generation stops
        // SetUp here with the generator's output.
        ASSERT_EQ(Status, 0) << Last;
        Zip = ReadFile(www / "baserad.zip");
        // The handler captures this and reads Zip on the server thread; Zip is filled above before
        // Start, so requests never see it half-built.
        Server.Server.Get("/baserad.zip",
                          [this](const httplib::Request&, httplib::Response& response) {
                              response.set_content(Zip, "application/zip");
                          });
        Server.Start();
    }
    // Standard output of a shell command; `status` gets its exit code.
    std::string Output(const std::string& command, int& status) {
        std::string output;
        FILE* pipe = ::popen(command.c_str(), "r");
        char buffer[4096];
        std::size_t n = 0;
        // A null pipe skips the loop and leaves output empty; fread returns 0 at end of the
        // command's output, which ends the loop.
        while (pipe != nullptr && (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
            output.append(buffer, n);
        }
        // WEXITSTATUS takes the exit code out of pclose's wait status; -1 marks a command that
        // could not be started at all.
        status = pipe != nullptr ? WEXITSTATUS(::pclose(pipe)) : -1;
        Last = output;
        return output;
    }
    std::string Tdbf(const std::string& arguments, int& status) {
        // Runs from inside the database folder so TDBFWALK can be given bare file names, and 2>&1
        // puts its errors into Last.
        return Output("cd " + Database.string() + " && " + TDBFWALK + " " + arguments + " 2>&1",
                      status);
    }
    int Update() {
        int status = 0;
        // Each run gets its own fresh TMPDIR so temporary files of one update cannot feed the
        // next; stderr is merged so a failure message reaches Last.
        Output("TMPDIR=" + FreshTmpDir() + " " + std::string(VELMORA_EXE) +
                   " --headless --folder " + Database.string() + " --ndx on --mdx on --url " +
                   Server.Url("/baserad.zip") + " 2>&1",
               status);
        return status;
    }
    // Record numbers in the order of the key `expression` over the table: keys compared as their
    // bytes (character) or values (numeric), equal keys by record number.
    std::vector<std::string> KeyOrder(const std::string& table, const std::string& expression) {
        auto file = kv::TDbfFile::Open(table, true, false);
        kv::TXbExpression key(expression, file.get());
        std::vector<std::pair<kv::TXbValue, uint32_t>> keys;
        // Record numbers are 1-based and go up to RecordCount inclusive, so keys is filled in
        // ascending record order.
        for (uint32_t recno = 1; recno <= file->RecordCount(); ++recno) {
            keys.emplace_back(key.Evaluate(file->Record(recno), recno), recno);
        }
        // stable_sort keeps that ascending record order among equal keys, which is how ties are
        // broken; e.g. keys B,A,B at records 1,2,3 give 2,1,3.
        std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) {
            // The key type is taken from the left operand only; every key of one expression has
            // the same type, so mixing cannot occur.
            return a.first.Type == 'C' ? a.first.Str < b.first.Str : a.first.Num < b.first.Num;
        });
        std::vector<std::string> order;
        for (const auto& entry : keys) {
            order.push_back(std::to_string(entry.second));
        }
        return order;
    }
    // Record numbers in a tag's order, as our own reader walks it.
    static std::vector<std::string> Walk(const std::string& table, const std::string& tag) {
        kv::TXbContext context;
        context.ReadOnly = true;
        kv::TXbTable* open = context.Open(table);
        std::vector<std::string> order;
        // An unopenable table or a missing tag yields an empty list, so the comparison with
        // KeyOrder fails instead of crashing.
        if (open == nullptr || open->Tag(tag) == nullptr) {
            return order;
        }
        open->SelectTag(open->Tag(tag));
        // Top returns false on an empty tag, so no record number is added; Skip returning false
        // ends the walk after the last key.
        for (bool more = open->Top(); more; more = open->Skip()) {
            order.push_back(std::to_string(open->RecNo()));
        }
        return order;
    }
    static std::vector<std::string> Lines(const std::string& text) {
        std::vector<std::string> lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) {
            lines.push_back(line);
        }
        return lines;
    }

    // Last holds the output of the most recent command run by Output, used only in failure
    // messages.
    std::string Zip, Last;
    int Status = 0;
    // Last: stopped before the members its handlers read are destroyed.
    LocalHttpServer Server;
};

TEST_F(SampleUpdateTest, EveryInstalledIndexReadsInKeyOrderWithTheIndependentReaders) {
    ASSERT_FALSE(Zip.empty());
    // Everything below reads files this update installed, so the test stops if it fails.
    ASSERT_EQ(Update(), 0) << Last;

    // The .MDX tags of the listing beside the program, table by table.
    std::map<std::string, std::vector<std::pair<std::string, std::string>>> listing;
    for (const std::string& line :
         Lines(ReadFile(fs::path(VELMORA_EXE).parent_path() / "listmdx.dat"))) {
        std::istringstream fields(line);
        std::string table, tag, expression;
        // Empty lines, lines starting with '/' and lines with fewer than three
        // whitespace-separated fields are skipped; the expression is the third token.
        if (!line.empty() && line[0] != '/' && (fields >> table >> tag >> expression)) {
            listing[table].emplace_back(tag, expression);
        }
    }
    // An empty listing would make the loop below check nothing, so it counts as a failure.
    ASSERT_FALSE(listing.empty());
    for (const auto& [table, tags] : listing) {
        const std::string dbf = (Database / (table + ".DBF")).string();
        for (const auto& [tag, expression] : tags) {
            EXPECT_EQ(Walk(dbf, tag), KeyOrder(dbf, expression)) << table << " " << tag;
        }
        // TDBFWALK is given the table and all its tag names in one call, e.g. "FMSTATIO.DBF A B".
        std::string command = table + ".DBF";
        std::string names = "TAGS";
        for (const auto& [tag, expression] : tags) {
            command += " " + tag;
            names += " " + tag;
        }
        int status = 0;
        const auto lines = Lines(Tdbf(command, status));
        ASSERT_EQ(status, 0) << command << "\n" << Last;
        ASSERT_FALSE(lines.empty());
        // The first line echoes the tags, "TAGS A B"; then each tag prints "TAG A" followed by one
        // record number per line.
        EXPECT_EQ(lines[0], names) << table;
        // Worked example: two tags over 3 records give 1 + (1+3) + (1+3) = 9 lines; at steps 1, 5,
        // 9.
        std::size_t at = 1;
        for (const auto& [tag, expression] : tags) {
            ASSERT_LT(at, lines.size());
            EXPECT_EQ(lines[at++], "TAG " + tag);
            const auto expected = KeyOrder(dbf, expression);
            const std::vector<std::string> walked(
                lines.begin() + static_cast<long>(at),
                lines.begin() + static_cast<long>(at + expected.size()));
            EXPECT_EQ(walked, expected) << table << " " << tag;
            at += expected.size();
        }
    }

    // Every .NDX, by TDbf and by DBD::XBase.
    int ndxFiles = 0;
    for (const auto& entry : fs::directory_iterator(Database)) {
        if (entry.path().extension() != ".NDX") {
            continue;
        }
        ++ndxFiles;
        const std::string stem = entry.path().stem().string();
        std::string table;
        // The table is found by name: an 8-character .DBF stem loses its last character, a shorter
        // one is kept whole, and the .NDX stem loses its last character. E.g. FMSTATIO.DBF and
        // FMSTATI1.NDX both give FMSTATI; CITY.DBF matches CITY1.NDX.
        for (const auto& candidate : fs::directory_iterator(Database)) {
            const std::string name = candidate.path().stem().string();
            if (candidate.path().extension() == ".DBF" &&
                (name.size() == 8 ? name.substr(0, 7) : name) == stem.substr(0, stem.size() - 1)) {
                table = candidate.path().string();
            }
        }
        ASSERT_FALSE(table.empty()) << stem;
        // The key expression is read from the .NDX header itself, so the expected order follows
        // whatever the program wrote.
        const std::string expression = kv::TNdxFile(entry.path().string()).Expression();
        const auto expected = KeyOrder(table, expression);
        int status = 0;
        const auto perl = Lines(Output(
            std::string(XB_PERL) + " " + XBASEWALK + " ndx " + entry.path().string(), status));
        ASSERT_EQ(status, 0);
        EXPECT_EQ(perl, expected) << stem;
        // TDbf reads the .NDX beside a copy of its table that does not announce the production
        // index (the .MDX is checked above).
        const fs::path scratch = Root / "ndx";
        // The scratch folder is emptied for each .NDX so only this table and this index are beside
        // each other.
        fs::remove_all(scratch);
        fs::create_directories(scratch);
        std::string bytes = ReadFile(table);
        // Clears bit 0 of header byte 28, the dBASE flag that a production .MDX exists, so
        // TDBFWALK does not look for one.
        bytes[28] = static_cast<char>(bytes[28] & ~1);
        WriteFile(scratch / fs::path(table).filename(), bytes);
        fs::copy_file(entry.path(), scratch / entry.path().filename());
        auto tdbf = Lines(Output("cd " + scratch.string() + " && " + TDBFWALK + " " +
                                     fs::path(table).filename().string() + " --ndx " +
                                     entry.path().filename().string() + " 2>&1",
                                 status));
        EXPECT_EQ(status, 0) << stem << " " << kv::TNdxFile(entry.path().string()).Expression()
                             << "\n"
                             << Last;
        ASSERT_FALSE(tdbf.empty());
        // TDBFWALK prints "NDX" first, then the record numbers in key order.
        EXPECT_EQ(tdbf[0], "NDX");
        EXPECT_EQ(std::vector<std::string>(tdbf.begin() + 1, tdbf.end()), expected) << stem;
    }
    // The sample extract is expected to yield at least ten .NDX files; fewer means indexes went
    // missing.
    EXPECT_GE(ndxFiles, 10);

    // A second update over the first replaces the files and leaves no backup.
    const auto first = Snapshot(Database);
    ASSERT_EQ(Update(), 0) << Last;
    // Same file count after the second update means files were replaced rather than added.
    EXPECT_EQ(Snapshot(Database).size(), first.size());
    for (const auto& entry : fs::directory_iterator(Database)) {
        EXPECT_NE(entry.path().extension(), ".backup") << entry.path();
    }
}

}  // namespace
