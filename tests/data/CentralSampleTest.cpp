// samplecentral: the sample central database holds every record the sample extract of the same
// seed holds, and the program reports its errors with the exit codes of our tools.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "CentralTestSupport.h"
#include "data/Tsqlitecentral.h"
#include "tools/Tsampleextract.h"

namespace {

// Runs the count and reads the first column of the one row it gets; n keeps -1 unless the row
// callback runs, so an unread count can never equal a real count. The table name is spliced into
// the SQL, which is why only fixed names are passed.
long long Count(kv::TSqlConnection& c, const std::string& table) {
    long long n = -1;
    c.Query(
        "SELECT COUNT(*) FROM " + table, {},
        [&](const std::vector<std::string>&, const kv::TSqlValues& v) { n = std::stoll(*v[0]); });
    return n;
}

int RunProgram(const std::string& program, const std::string& arguments, std::string& output) {
    // Standard error is sent into the same pipe, so the captured output also holds the messages
    // that the tests search for.
    FILE* pipe = ::popen((program + " " + arguments + " 2>&1").c_str(), "r");
    output.clear();
    char buffer[512];
    while (pipe != nullptr && std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
    const int status = pipe != nullptr ? ::pclose(pipe) : -1;
    // A failed popen gives status -1, which is not a normal exit, and neither is a death by
    // signal; both return -1 instead of an exit code.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int RunSampleCentral(const std::string& arguments, std::string& output) {
    return RunProgram(SAMPLECENTRAL, arguments, output);
}

// The lines of a zelbtool list, each cut before its position (the extract keeps tenths of a
// second, the central database whole seconds), sorted: the central TV and AM lists come in no
// set order.
std::vector<std::string> ListLines(const std::string& output) {
    std::vector<std::string> lines;
    size_t start = 0;
    // Only lines ended by a newline are taken. Text after the last '\n' is dropped.
    for (size_t end; (end = output.find('\n', start)) != std::string::npos; start = end + 1) {
        std::string line = output.substr(start, end - start);
        // A line with no double blank yields npos, and substr(0, npos) keeps the whole line.
        const size_t position = line.rfind("  ");
        lines.push_back(line.substr(0, position));
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

TEST(CentralSample, HoldsEveryRecordOfTheExtractOfTheSameSeed) {
    centraltest::TTempFolder folder;
    std::filesystem::create_directory(folder.Path() + "/extract");
    // records maps each extract file name, such as "FMSTATIO.DBF", to the number of records
    // written for it. Each count below is checked against it.
    const auto records = kv::TSampleExtract(3, {30, 12, 9}).WriteTables(folder.Path() + "/extract");
    std::string output;
    ASSERT_EQ(RunSampleCentral(
                  "--seed 3 --fm 30 --tv 12 --am 9 --sqlite " + folder.Path() + "/c.db", output),
              0)
        << output;
    kv::TSqliteCentral c(folder.Path() + "/c.db", true);
    c.Open("", "");
    // Every station of the three kinds has one row in station, so the count is 30 + 12 + 9 = 51.
    EXPECT_EQ(Count(c, "station"), 30 + 12 + 9);
    EXPECT_EQ(Count(c, "fm_station"), records.at("FMSTATIO.DBF"));
    EXPECT_EQ(Count(c, "tv_station"), records.at("TVSTATIO.DBF"));
    EXPECT_EQ(Count(c, "am_station"), records.at("AMSTATIO.DBF"));
    EXPECT_EQ(Count(c, "contour"), records.at("CONTOURS.DBF"));
    EXPECT_EQ(Count(c, "pattern_station"), records.at("APATSTAT.DBF"));
    EXPECT_EQ(Count(c, "pattern_description"), records.at("APATDESC.DBF"));
    EXPECT_EQ(Count(c, "pattern_datapoint"), records.at("APATDAT.DBF"));
    EXPECT_EQ(Count(c, "pattern_special_name"), records.at("APATKEY.DBF"));
    // Each province record gives two central rows, one per language, so the central count is twice
    // the extract's. The three lookup tables together double LOOKUP.DBF in the same way.
    EXPECT_EQ(Count(c, "ct_province"), 2 * records.at("PROVINCE.DBF"));
    EXPECT_EQ(Count(c, "ct_country"), records.at("CTRYDESC.DBF"));
    EXPECT_EQ(Count(c, "ct_station_banner") + Count(c, "ct_station_class") +
                  Count(c, "ct_station_network"),
              2 * records.at("LOOKUP.DBF"));
}

TEST(CentralSample, RefusesAnExistingFileAndAWrongCommandLine) {
    centraltest::TTempFolder folder;
    const std::string file = folder.Path() + "/c.db";
    std::string output;
    // One FM station and no TV or AM station is enough to create the file whose size is kept
    // below.
    ASSERT_EQ(RunSampleCentral("--fm 1 --tv 0 --am 0 --sqlite " + file, output), 0) << output;
    const auto size = std::filesystem::file_size(file);
    // With no counts given, the run still has to stop at the existing file. It exits 1, and the
    // unchanged size shows that nothing was written.
    EXPECT_EQ(RunSampleCentral("--sqlite " + file, output), 1);
    EXPECT_NE(output.find("exists already"), std::string::npos) << output;
    EXPECT_EQ(std::filesystem::file_size(file), size);
    // A negative count and a missing --sqlite are command-line errors (exit 2), and neither may
    // create d.db.
    EXPECT_EQ(RunSampleCentral("--fm -3 --sqlite " + folder.Path() + "/d.db", output), 2);
    EXPECT_EQ(RunSampleCentral("--fm 2", output), 2);
    EXPECT_FALSE(std::filesystem::exists(folder.Path() + "/d.db"));
}

// zelbtool puts the same questions to either source and prints the same stations.
TEST(CentralSample, ZelbtoolAsksEitherSourceTheSameQuestions) {
    centraltest::TTempFolder folder;
    const std::string extract = folder.Path() + "/extract", central = folder.Path() + "/c.db";
    std::filesystem::create_directory(extract);
    kv::TSampleExtract(5, {40, 15, 12}).WriteTables(extract);
    std::string output;
    ASSERT_EQ(RunSampleCentral("--seed 5 --fm 40 --tv 15 --am 12 --sqlite " + central, output), 0)
        << output;
    for (const char* kind : {"fm", "tv", "am"}) {
        std::string fromExtract, fromCentral;
        // The shell turns '' into an empty argument, a call-sign prefix that must match at least
        // one station of each kind.
        const std::string question = std::string(" callsign ") + kind + " ''";
        ASSERT_EQ(RunProgram(ZELBTOOL, "--folder " + extract + question, fromExtract), 0)
            << fromExtract;
        ASSERT_EQ(RunProgram(ZELBTOOL, "--central " + central + question, fromCentral), 0)
            << fromCentral;
        const auto lines = ListLines(fromExtract);
        EXPECT_FALSE(lines.empty()) << kind;
        EXPECT_EQ(ListLines(fromCentral), lines) << kind;
    }
    // Both sources, or a central file that is not there, are errors.
    EXPECT_EQ(
        RunProgram(ZELBTOOL, "--folder " + extract + " --central " + central + " callsign fm C",
                   output),
        2);
    // A central file that does not exist is a run failure (exit 1), not a command-line error.
    EXPECT_EQ(RunProgram(ZELBTOOL, "--central " + folder.Path() + "/none.db callsign fm C", output),
              1);
    EXPECT_NE(output.find("has failed"), std::string::npos) << output;
}

}  // namespace
