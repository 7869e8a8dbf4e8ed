// samplecentral: the sample central database holds every record the sample extract of the same
// seed holds, and the program reports its errors with the exit codes of our tools.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "CentralTestSupport.h"
#include "data/Tsqlitecentral.h"
#include "tools/Tsampleextract.h"

namespace {

long long Count(kv::TSqlConnection& c, const std::string& table) {
    long long n = -1;
    c.Query(
        "SELECT COUNT(*) FROM " + table, {},
        [&](const std::vector<std::string>&, const kv::TSqlValues& v) { n = std::stoll(*v[0]); });
    return n;
}

int RunSampleCentral(const std::string& arguments, std::string& output) {
    FILE* pipe = ::popen((std::string(SAMPLECENTRAL) + " " + arguments + " 2>&1").c_str(), "r");
    output.clear();
    char buffer[512];
    while (pipe != nullptr && std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
    const int status = pipe != nullptr ? ::pclose(pipe) : -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(CentralSample, HoldsEveryRecordOfTheExtractOfTheSameSeed) {
    centraltest::TTempFolder folder;
    std::filesystem::create_directory(folder.Path() + "/extract");
    const auto records = kv::TSampleExtract(3, {30, 12, 9}).WriteTables(folder.Path() + "/extract");
    std::string output;
    ASSERT_EQ(RunSampleCentral(
                  "--seed 3 --fm 30 --tv 12 --am 9 --sqlite " + folder.Path() + "/c.db", output),
              0)
        << output;
    kv::TSqliteCentral c(folder.Path() + "/c.db", true);
    c.Open("", "");
    EXPECT_EQ(Count(c, "station"), 30 + 12 + 9);
    EXPECT_EQ(Count(c, "fm_station"), records.at("FMSTATIO.DBF"));
    EXPECT_EQ(Count(c, "tv_station"), records.at("TVSTATIO.DBF"));
    EXPECT_EQ(Count(c, "am_station"), records.at("AMSTATIO.DBF"));
    EXPECT_EQ(Count(c, "contour"), records.at("CONTOURS.DBF"));
    EXPECT_EQ(Count(c, "pattern_station"), records.at("APATSTAT.DBF"));
    EXPECT_EQ(Count(c, "pattern_description"), records.at("APATDESC.DBF"));
    EXPECT_EQ(Count(c, "pattern_datapoint"), records.at("APATDAT.DBF"));
    EXPECT_EQ(Count(c, "pattern_special_name"), records.at("APATKEY.DBF"));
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
    ASSERT_EQ(RunSampleCentral("--fm 1 --tv 0 --am 0 --sqlite " + file, output), 0) << output;
    const auto size = std::filesystem::file_size(file);
    EXPECT_EQ(RunSampleCentral("--sqlite " + file, output), 1);
    EXPECT_NE(output.find("exists already"), std::string::npos) << output;
    EXPECT_EQ(std::filesystem::file_size(file), size);
    EXPECT_EQ(RunSampleCentral("--fm -3 --sqlite " + folder.Path() + "/d.db", output), 2);
    EXPECT_EQ(RunSampleCentral("--fm 2", output), 2);
    EXPECT_FALSE(std::filesystem::exists(folder.Path() + "/d.db"));
}

}  // namespace
