#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <regex>

#include "support/ActionFixture.h"
#include "support/LocalHttpServer.h"
#include "support/VelmoraProcess.h"
#include "support/ZipMaker.h"

namespace {

using namespace kvtest;

// velmora --headless as a user runs it: its output and exit code.
class HeadlessTest : public ActionTest {
  protected:
    void SetUp() override {
        ActionTest::SetUp();
        const std::string zip = (Root / "served.zip").string();
        Province = Table({"provinces"});
        MakeZip(zip, {{"FMSTATIO.DBF", Table(std::vector<std::string>(3000, "FM station"))},
                      {"PROVINCE.DBF", Province}});
        Zip = ReadFile(zip);
        Server.Server.Get("/baserad.zip",
                          [this](const httplib::Request&, httplib::Response& response) {
                              response.set_content(Zip, "application/zip");
                          });
        Server.Server.Get("/slow.zip", [](const httplib::Request&, httplib::Response& response) {
            response.set_content_provider(
                10'000'000, "application/zip", [](size_t, size_t, httplib::DataSink& sink) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                    sink.write(std::string(4096, 's').data(), 4096);
                    return true;
                });
        });
        Server.Start();
    }
    // Runs velmora with `arguments`; `whileRunning` gets its pid and output so far.
    int Velmora(const std::vector<std::string>& arguments, std::string& output,
                const std::function<void(pid_t, const std::string&)>& whileRunning = nullptr) {
        int pipeFds[2];
        EXPECT_EQ(::pipe(pipeFds), 0);
        const std::string tmpdir = FreshTmpDir();
        const pid_t child = ::fork();
        if (child == 0) {
            ::setenv("TMPDIR", tmpdir.c_str(), 1);
            ::dup2(pipeFds[1], 1);
            ::dup2(pipeFds[1], 2);
            ::close(pipeFds[0]);
            kvtest::ExecVelmora(arguments);
        }
        ::close(pipeFds[1]);
        char buffer[4096];
        ssize_t n = 0;
        while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0) {
            output.append(buffer, static_cast<std::size_t>(n));
            if (whileRunning) {
                whileRunning(child, output);
            }
        }
        ::close(pipeFds[0]);
        int status = 0;
        ::waitpid(child, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::vector<std::string> Headless(std::vector<std::string> more) const {
        std::vector<std::string> arguments = {
            "--headless", "--folder", Database.string(), "--ndx", "off", "--mdx", "off"};
        arguments.insert(arguments.end(), more.begin(), more.end());
        return arguments;
    }

    std::string Zip, Province;
    // Last: stopped before the members its handlers read are destroyed.
    LocalHttpServer Server;
};

TEST_F(HeadlessTest, AnUpdateReportsEachRowAndExitsZero) {
    std::string output;
    EXPECT_EQ(Velmora(Headless({"--url", Server.Url("/baserad.zip")}), output), 0) << output;
    for (const char* line : {"[ .. ] Check System Status\n", "[ OK ] Check System Status\n",
                             "[ OK ] Download Database\n", "[ OK ] Creating .NDX Files (skipped)\n",
                             "[ OK ] Creating .MDX Files (skipped)\n",
                             "       Please Wait...Now Moving: FMSTATIO.DBF\n",
                             "       Update completed successfully\n"}) {
        EXPECT_NE(output.find(line), std::string::npos) << line << "\nin\n" << output;
    }
    // After the download row, its real size and speed (the progress text counts whole seconds).
    const std::regex downloaded(
        "\\[ OK \\] Download Database\n       [0-9]+[.,][0-9]{2} (kB|ko|MB|Mo) (in|en) "
        "[0-9]+[.,][0-9]{2} s \\([0-9]+[.,][0-9]{2} (kB|ko|MB|Mo)/s\\)\n");
    EXPECT_TRUE(std::regex_search(output, downloaded)) << output;
    EXPECT_EQ(ReadFile(Database / "PROVINCE.DBF"), Province);
    // One-off options are not stored without --save-settings.
    EXPECT_FALSE(fs::exists(Registry.UserFile()));
    EXPECT_EQ(Velmora(Headless({"--save-settings", "--url", Server.Url("/baserad.zip")}), output),
              0);
    kv::TUpdateZelbOptions stored;
    stored.Load();
    EXPECT_EQ(stored.DatabaseDir, Database.string() + "/");
    EXPECT_FALSE(stored.CreateNdx);
}

TEST_F(HeadlessTest, TheProxyOptionsOverrideTheStoredProxy) {
    LocalHttpProxy proxy;
    std::string output;
    EXPECT_EQ(Velmora(Headless({"--proxy", "127.0.0.1:" + std::to_string(proxy.Port), "--url",
                                Server.Url("/baserad.zip")}),
                      output),
              0)
        << output;
    EXPECT_EQ(proxy.Requests, 2);   // HEAD and GET
    kv::TUpdateZelbOptions stored;  // a proxy stored but switched off for this run
    stored.UseHttpProxy = true;
    stored.HttpProxyServer = "127.0.0.1";
    stored.HttpProxyPort = proxy.Port;
    stored.Save();
    EXPECT_EQ(Velmora(Headless({"--no-proxy", "--url", Server.Url("/baserad.zip")}), output), 0);
    EXPECT_EQ(proxy.Requests, 2);
    EXPECT_EQ(Velmora(Headless({"--url", Server.Url("/baserad.zip")}), output), 0);
    EXPECT_EQ(proxy.Requests, 4);
}

TEST_F(HeadlessTest, FailuresAndWrongCommandLinesHaveTheirExitCodes) {
    std::string output;
    EXPECT_EQ(Velmora(Headless({"--language", "fr", "--url", Server.Url("/none.zip")}), output), 1);
    EXPECT_NE(output.find("[FAIL] Téléchargement de la base de données"), std::string::npos)
        << output;
    EXPECT_NE(output.find("Erreur: Incapable de télécharger"), std::string::npos) << output;
    const std::vector<std::vector<std::string>> wrongs = {{"--bogus"},
                                                          {"--ndx", "maybe"},
                                                          {"--language", "de"},
                                                          {"--url"},
                                                          {"--proxy", "h:x"},
                                                          {"--proxy", "h:70000"},
                                                          {"--proxy", "h:0"},
                                                          {"--proxy", "h:99999999999"},
                                                          {"--proxy", ":8080"},
                                                          {"--stall-timeout", "soon"},
                                                          {"--connect-timeout", "-1"}};
    output.clear();
    EXPECT_EQ(Velmora({"--headless", "--help"}, output), 0);
    EXPECT_EQ(output.rfind("velmora --headless [OPTION]...", 0), 0u);
    for (const auto& wrong : wrongs) {
        output.clear();
        std::vector<std::string> arguments = {"--headless"};
        arguments.insert(arguments.end(), wrong.begin(), wrong.end());
        EXPECT_EQ(Velmora(arguments, output), 64) << wrong[0];
        EXPECT_NE(output.find("velmora --headless [OPTION]..."), std::string::npos);
    }
}

TEST_F(HeadlessTest, CtrlCCancelsTheUpdateAndNothingIsInstalled) {
    WriteFile(Database / "FMSTATIO.DBF", "old");
    const auto before = Snapshot(Database);
    std::string output;
    bool sent = false;
    const int code =
        Velmora(Headless({"--url", Server.Url("/slow.zip")}), output,
                [&](pid_t pid, const std::string& soFar) {
                    if (!sent && soFar.find("[ .. ] Download Database") != std::string::npos) {
                        sent = true;
                        ::kill(pid, SIGINT);
                    }
                });
    EXPECT_TRUE(sent);
    EXPECT_EQ(code, 2) << output;
    EXPECT_NE(output.find("[FAIL] Download Database"), std::string::npos) << output;
    EXPECT_NE(output.find("       Aborted"), std::string::npos) << output;
    EXPECT_EQ(Snapshot(Database), before);
}

}  // namespace
