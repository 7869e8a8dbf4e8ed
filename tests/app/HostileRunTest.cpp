// velmora --headless against a hostile folder and environment: working files planted in the
// database folder by whoever may write it, a secret in the environment, a batch that talks, a
// registry file that does not parse, a server that stalls while the run holds a password.

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <sstream>
#include <thread>

#include "support/ActionFixture.h"
#include "support/LocalHttpServer.h"
#include "support/ZipMaker.h"

namespace {

using namespace kvtest;
using Folder = std::map<std::string, std::string>;

struct Outcome {
    int Code = -1;  // exit code, or -signal
    std::string Out, Err;
    std::string LastLine() const {
        std::string text = Out;
        while (!text.empty() && text.back() == '\n') {
            text.pop_back();
        }
        return text.substr(text.rfind('\n') == std::string::npos ? 0 : text.rfind('\n') + 1);
    }
    std::string All() const { return Out + Err; }
};

// The SHA-256 of a text, in lower-case hexadecimal, from OpenSSL directly.
std::string Sha256(const std::string& text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr);
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        char two[3];
        std::snprintf(two, sizeof two, "%02x", digest[i]);
        hex += two;
    }
    return hex;
}

// "SIZE SHA" of a content, as a journal line records it.
std::string IdentityOf(const std::string& content) {
    return std::to_string(content.size()) + " " + Sha256(content);
}

// Field 22 of /proc/PID/stat: what anyone on the machine can read of a process's start.
std::string StartTimeOf(pid_t pid) {
    const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    for (int i = 3; i <= 22 && (fields >> field); ++i) {
    }
    return field;
}

// Whether our child `pid` still runs (not ended, not a zombie waiting for us).
bool Running(pid_t pid) {
    return ::waitpid(pid, nullptr, WNOHANG) == 0;
}

class HostileRunTest : public ActionTest {
  protected:
    void SetUp() override {
        ActionTest::SetUp();
        OldFm = Table({"old fm"});
        WriteFile(Database / "FMSTATIO.DBF", OldFm);
        WriteFile(Database / "README.TXT", "the user's own notes");
        Old = Snapshot(Database);
        const std::string zip = (Root / "served.zip").string();
        MakeZip(zip, {{"FMSTATIO.DBF", Table({"new fm", "new fm 2"})},
                      {"PROVINCE.DBF", Table({"Québec"})}});
        Zip = ReadFile(zip);
        Server.Server.Get("/baserad.zip", [this](const httplib::Request&, httplib::Response& r) {
            r.set_content(Zip, "application/zip");
        });
        Server.Start();
        // The program in a folder of ours, beside the helper files the tests write.
        Exe = (Program / "velmora").string();
        fs::copy_file(VELMORA_EXE, Exe);
    }

    // Starts velmora --headless (after `arguments`) with its own TMPDIR and output files in a
    // fresh folder, `environment` added and the core file limit raised (so that only the
    // program can be what lowers it).
    pid_t Start(const std::vector<std::string>& arguments,
                const std::map<std::string, std::string>& environment = {}) {
        RunFolder = Root / ("run" + std::to_string(++Runs));
        fs::create_directories(RunFolder);
        const pid_t child = ::fork();
        if (child == 0) {
            ::setenv("TMPDIR", RunFolder.c_str(), 1);
            for (const auto& [name, value] : environment) {
                ::setenv(name.c_str(), value.c_str(), 1);
            }
            const rlimit core{1 << 20, 1 << 20};
            if (::setrlimit(RLIMIT_CORE, &core) != 0 ||
                !std::freopen((RunFolder / "stdout").c_str(), "w", stdout) ||
                !std::freopen((RunFolder / "stderr").c_str(), "w", stderr)) {
                ::_exit(126);
            }
            std::vector<std::string> all = {Exe, "--headless"};
            all.insert(all.end(), arguments.begin(), arguments.end());
            std::vector<char*> argv;
            for (std::string& argument : all) {
                argv.push_back(argument.data());
            }
            argv.push_back(nullptr);
            ::execv(Exe.c_str(), argv.data());
            ::_exit(127);
        }
        return child;
    }
    Outcome Finish(pid_t child) {
        int status = 0;
        ::waitpid(child, &status, 0);
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status),
                ReadFile(RunFolder / "stdout"), ReadFile(RunFolder / "stderr")};
    }
    // A run on the database folder, its log in the run's folder (LogOf).
    Outcome Velmora(const std::string& path, std::vector<std::string> more = {},
                    const std::map<std::string, std::string>& environment = {}) {
        std::vector<std::string> arguments = {
            "--folder",  Database.string(),
            "--url",     Server.Url(path),
            "--retries", "0",
            "--log",     (Root / ("log" + std::to_string(Runs + 1))).string()};
        if (std::find(more.begin(), more.end(), "--ndx") == more.end()) {
            arguments.insert(arguments.end(), {"--ndx", "off", "--mdx", "off"});
        }
        arguments.insert(arguments.end(), more.begin(), more.end());
        return Finish(Start(arguments, environment));
    }
    std::string LogOf(int run) const { return ReadFile(Root / ("log" + std::to_string(run))); }
    fs::path Work() const { return Database / ".velmora"; }

    std::string Exe, Zip, OldFm;
    Folder Old;
    fs::path RunFolder;
    int Runs = 0;
    // Last: stopped before the members its handlers read are destroyed.
    LocalHttpServer Server;
};

// A record names a process group and its leader's start time, both public in /proc: the next
// run ends the group only when its leader is our shell running listndx.bat in the private
// temporary folder of a run that has ended, as the record says; anything else is left alone,
// and the log says so.
TEST_F(HostileRunTest, ABatchRecordEndsOnlyADeadRunsOwnBatch) {
    // A temporary folder as a run makes it: owner-only, with its marker and the batch's copy.
    auto runFolder = [&](const std::string& name, mode_t mode, bool marker) {
        const fs::path folder = Root / name / "_updateZelb_1_0";
        fs::create_directories(folder);
        WriteFile(folder / "listndx.bat", "sleep 30\n");
        if (marker) {
            WriteFile(folder / ".velmora-temp", "");
        }
        ::chmod(folder.c_str(), mode);
        return folder.string() + "/";
    };
    // Starts `argv` as the leader of a group of its own, in `folder`.
    auto startGroup = [](std::vector<std::string> argv, const std::string& folder) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::setpgid(0, 0);
            if (::chdir(folder.c_str()) != 0 || !std::freopen("/dev/null", "w", stdout)) {
                ::_exit(126);
            }
            std::vector<char*> pointers;
            for (std::string& argument : argv) {
                pointers.push_back(argument.data());
            }
            pointers.push_back(nullptr);
            ::execv(pointers[0], pointers.data());
            ::_exit(127);
        }
        ::setpgid(pid, pid);
        // Until it runs what it was started for.
        for (int i = 0; i < 500 && ReadFile("/proc/" + std::to_string(pid) + "/cmdline")
                                           .rfind(argv[0] + '\0' + argv[1], 0) != 0;
             ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return pid;
    };
    auto batchIn = [&](const std::string& folder) {
        return startGroup({"/bin/sh", "listndx.bat", "/", folder}, folder);
    };
    auto record = [](pid_t group, const std::string& folder) {
        return std::to_string(group) + " " + StartTimeOf(group) +
               (folder.empty() ? "" : " " + folder) + "\n";
    };

    struct Case {
        std::string what;
        pid_t group;
        std::string record;
        bool ended;
    };
    std::vector<Case> cases;
    const std::string dead = runFolder("dead", 0700, true);
    pid_t group = batchIn(dead);
    cases.push_back({"the batch of a run that died", group, record(group, dead), true});
    const std::string other = runFolder("other", 0700, true);
    group = startGroup({"/bin/sleep", "30"}, other);
    cases.push_back({"a program that is no batch", group, record(group, other), false});
    const std::string open = runFolder("open", 0755, true);
    group = batchIn(open);
    cases.push_back({"a batch in a folder open to others", group, record(group, open), false});
    const std::string unmarked = runFolder("unmarked", 0700, false);
    group = batchIn(unmarked);
    cases.push_back(
        {"a batch in a folder without our marker", group, record(group, unmarked), false});
    const std::string live = runFolder("live", 0700, true);
    const int held = ::open((live + ".velmora-temp").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);  // as a live run holds it
    group = batchIn(live);
    cases.push_back({"the batch of a live run", group, record(group, live), false});
    const std::string elsewhere = runFolder("elsewhere", 0700, true);
    const std::string named = runFolder("named", 0700, true);
    group = batchIn(elsewhere);
    cases.push_back({"a record naming another folder", group, record(group, named), false});
    // The record of the version before named only the group and its start.
    const std::string older = runFolder("older", 0700, true);
    group = batchIn(older);
    cases.push_back({"a record without its folder", group, record(group, ""), false});
    group = startGroup({"/bin/sleep", "30"}, older);
    cases.push_back({"a record without its folder naming a program that is no batch", group,
                     record(group, ""), false});

    for (const Case& c : cases) {
        WriteFile(Work() / "batch", c.record);
        ASSERT_TRUE(Running(c.group)) << c.what;
        const Outcome outcome = Velmora("/none.zip");  // a run that fails at the download
        EXPECT_EQ(outcome.Code, 1) << c.what << "\n" << outcome.All();
        EXPECT_EQ(Running(c.group), !c.ended) << c.what;
        EXPECT_FALSE(fs::exists(Work() / "batch")) << c.what;
        const std::string said = c.ended ? "An index batch left running by an earlier update has "
                                           "been ended."
                                         : "names no index batch of an earlier update (";
        EXPECT_NE(LogOf(Runs).find(said), std::string::npos) << c.what << "\n" << LogOf(Runs);
        ::kill(-c.group, SIGKILL);
        ::waitpid(c.group, nullptr, 0);
    }
    ::close(held);
    EXPECT_EQ(Snapshot(Database), Old);
}

// Whoever plants a journal in the folder can compute checksums too: a journal is acted on only
// when it and its folders are ours alone, nothing is a link, and each file it would move or
// delete is the one it recorded. Any other is set aside, the folder left as it is, and the run
// (and every later one) goes on.
TEST_F(HostileRunTest, APlantedJournalIsSetAsideAndTouchesNothing) {
    const std::string header = "velmora install journal 2\n";
    const std::string planted = "planted table";
    const fs::path elsewhere = Root / "elsewhere";
    struct Case {
        std::string what;
        std::function<void()> plant;
    };
    const Case cases[] = {
        {"an add line naming the user's file",
         [&] {
             WriteFile(Work() / "journal", header + "add " + IdentityOf(planted) + " README.TXT\n");
         }},
        {"an add line naming a table as it is, in a journal others may write",
         [&] {
             WriteFile(Work() / "journal", header + "add " + IdentityOf(OldFm) + " FMSTATIO.DBF\n");
             fs::permissions(Work() / "journal", fs::perms(0666));
         }},
        {"a replace line whose kept copy is a link to a planted table",
         [&] {
             WriteFile(elsewhere / "FMSTATIO.DBF", planted);
             WriteFile(Work() / "journal", header + "replace " + IdentityOf(OldFm) + " " +
                                               IdentityOf(planted) + " FMSTATIO.DBF\n");
             fs::create_directories(Work() / "old");
             fs::permissions(Work() / "old", fs::perms(0700));
             fs::create_symlink(elsewhere / "FMSTATIO.DBF", Work() / "old" / "FMSTATIO.DBF");
         }},
        {"a replace line whose folder of kept copies is a link",
         [&] {
             WriteFile(elsewhere / "FMSTATIO.DBF", planted);
             WriteFile(Work() / "journal", header + "replace " + IdentityOf(OldFm) + " " +
                                               IdentityOf(planted) + " FMSTATIO.DBF\n");
             fs::create_directory_symlink(elsewhere, Work() / "old");
         }},
        {"a journal that is a link to one elsewhere",
         [&] {
             WriteFile(elsewhere / "journal",
                       header + "add " + IdentityOf("the user's own notes") + " README.TXT\n");
             fs::create_symlink(elsewhere / "journal", Work() / "journal");
         }},
        {"a journal of the version before, which recorded no identities",
         [&] { WriteFile(Work() / "journal", "velmora install journal 1\nadd README.TXT\n"); }},
        {"something else",
         [&] {
             WriteFile(Work() / "journal",
                       "\x7f"
                       "ELF garbage\n");
         }},
        {"a pipe that never answers",
         [&] { ASSERT_EQ(::mkfifo((Work() / "journal").c_str(), 0600), 0); }},
    };
    for (const Case& c : cases) {
        fs::remove_all(Work());
        fs::remove_all(elsewhere);
        fs::create_directories(Work());
        c.plant();
        const Outcome outcome = Velmora("/none.zip");
        // Reported, set aside, and the run went on to its download.
        EXPECT_EQ(outcome.Code, 1) << c.what << "\n" << outcome.All();
        EXPECT_NE(outcome.Out.find("this program cannot prove its own ("), std::string::npos)
            << c.what << "\n"
            << outcome.All();
        EXPECT_NE(outcome.All().find("Unable to download broadcasting database."),
                  std::string::npos)
            << c.what << "\n"
            << outcome.All();
        EXPECT_EQ(Snapshot(Database), Old) << c.what;
        EXPECT_FALSE(fs::exists(fs::symlink_status(Work() / "journal"))) << c.what;
        int setAside = 0;
        for (const auto& entry : fs::directory_iterator(Work())) {
            setAside += entry.path().filename().string().rfind("journal-", 0) == 0;
        }
        EXPECT_EQ(setAside, 1) << c.what;
        // What the journal named elsewhere is untouched too.
        if (fs::exists(elsewhere / "FMSTATIO.DBF")) {
            EXPECT_EQ(ReadFile(elsewhere / "FMSTATIO.DBF"), planted) << c.what;
        }
        // Later runs go on without a word about it.
        const Outcome later = Velmora("/none.zip");
        EXPECT_EQ(later.Code, 1) << c.what;
        EXPECT_EQ(later.All().find("cannot prove"), std::string::npos) << c.what;
        EXPECT_EQ(Snapshot(Database), Old) << c.what;
    }
    // And an update installs over it.
    const Outcome updated = Velmora("/baserad.zip");
    EXPECT_EQ(updated.Code, 0) << updated.All();
    EXPECT_EQ(ReadFile(Database / "README.TXT"), "the user's own notes");
}

// VELMORA_PROXY_PASSWORD reaches neither the batch nor the indexing program it starts, proxy
// or no proxy.
TEST_F(HostileRunTest, NoChildProcessInheritsTheProxyPassword) {
    const std::string batchEnvironment = (Root / "batch.env").string();
    const std::string programEnvironment = (Root / "indexit.env").string();
    WriteFile(Program / "listndx.bat", "env > '" + batchEnvironment + "'\n./indexit.exe\n");
    WriteFile(Program / "indexit.exe", "#!/bin/sh\nenv > '" + programEnvironment + "'\n");
    fs::permissions(Program / "indexit.exe", fs::perms(0755));
    for (const auto& proxy : std::vector<std::vector<std::string>>{
             {"--no-proxy"}, {"--proxy", "127.0.0.1:9", "--proxy-user", "jean", "--no-proxy"}}) {
        fs::remove(batchEnvironment);
        fs::remove(programEnvironment);
        std::vector<std::string> arguments = {"--ndx", "on", "--mdx", "off", "--force"};
        arguments.insert(arguments.end(), proxy.begin(), proxy.end());
        const Outcome outcome =
            Velmora("/baserad.zip", arguments, {{"VELMORA_PROXY_PASSWORD", "s3cr3t-env"}});
        EXPECT_EQ(outcome.Code, 0) << outcome.All();
        for (const std::string& file : {batchEnvironment, programEnvironment}) {
            const std::string environment = ReadFile(file);
            EXPECT_NE(environment.find("TMPDIR="), std::string::npos) << file;  // it was read
            EXPECT_EQ(environment.find("s3cr3t-env"), std::string::npos) << environment;
            EXPECT_EQ(environment.find("VELMORA_PROXY_PASSWORD"), std::string::npos) << environment;
        }
    }
}

// While a run holds the proxy password (a proxy that stalls once it has it), no core file can
// be written and the password is nowhere in the process's environment, though the proxy got it.
TEST_F(HostileRunTest, ARunHoldingThePasswordWritesNoCoreAndKeepsItOutOfItsEnvironment) {
    LocalHttpServer proxy;
    std::mutex lock;
    std::string authorization;
    std::atomic<bool> stalling{false}, released{false};
    proxy.Server.Get(".*", [&](const httplib::Request& request, httplib::Response& response) {
        const std::string offered = request.get_header_value("Proxy-Authorization");
        if (offered.empty()) {
            response.status = 407;
            response.set_header("Proxy-Authenticate", "Basic realm=\"office\"");
            return;
        }
        {
            std::lock_guard<std::mutex> hold(lock);
            authorization = offered;
        }
        response.set_content_provider(
            1'000'000, "application/zip", [&](size_t, size_t, httplib::DataSink&) {
                stalling = true;
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                return !released;
            });
    });
    proxy.Start();
    const pid_t child = Start({"--folder", Database.string(), "--ndx", "off", "--mdx", "off",
                               "--url", "http://broadcast.invalid/baserad.zip", "--proxy",
                               "127.0.0.1:" + std::to_string(proxy.Port), "--proxy-user", "jean",
                               "--retries", "0", "--log", (Root / "stall.log").string()},
                              {{"VELMORA_PROXY_PASSWORD", "s3cr3t-env"}});
    for (int i = 0; i < 1000 && !stalling; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(stalling);
    const std::string proc = "/proc/" + std::to_string(child) + "/";
    const std::string limits = ReadFile(proc + "limits");
    const std::string environment = ReadFile(proc + "environ");
    ::kill(child, SIGTERM);
    released = true;
    const Outcome outcome = Finish(child);
    EXPECT_EQ(outcome.Code, 2) << outcome.All();
    {
        std::lock_guard<std::mutex> hold(lock);
        EXPECT_EQ(authorization, "Basic amVhbjpzM2NyM3QtZW52");  // jean:s3cr3t-env, by hand
    }
    const std::size_t core = limits.find("Max core file size");
    ASSERT_NE(core, std::string::npos) << limits;
    std::istringstream fields(limits.substr(core + std::string("Max core file size").size()));
    std::string soft, hard;
    fields >> soft >> hard;
    EXPECT_EQ(soft, "0") << limits;
    EXPECT_EQ(hard, "0") << limits;
    EXPECT_NE(environment.find("TMPDIR="), std::string::npos);
    EXPECT_EQ(environment.find("s3cr3t-env"), std::string::npos);
    EXPECT_EQ(environment.find("VELMORA_PROXY_PASSWORD="), std::string::npos);
}

// What the batch writes goes to the log, and to standard error unless quiet; standard output
// holds the run's own report: its steps and last word, nothing under --quiet, the JSON object
// alone under --json.
TEST_F(HostileRunTest, TheBatchsOutputGoesToTheLogAndStandardErrorNeverStandardOutput) {
    WriteFile(Program / "listndx.bat",
              "i=1\nwhile [ $i -le 20 ]; do echo \"batch says $i\"; i=$((i + 1)); done\n"
              "echo 'batch warns' >&2\n");
    const std::vector<std::string> ndx = {"--ndx", "on", "--mdx", "off", "--force"};
    auto with = [&](std::vector<std::string> more) {
        more.insert(more.begin(), ndx.begin(), ndx.end());
        return more;
    };
    auto logged = [&](const std::string& log) {
        return log.find("batch: batch says 1\n") != std::string::npos &&
               log.find("batch: batch says 20\n") != std::string::npos &&
               log.find("batch: batch warns\n") != std::string::npos;
    };

    const Outcome plain = Velmora("/baserad.zip", with({}));
    EXPECT_EQ(plain.Code, 0) << plain.All();
    EXPECT_EQ(plain.Out.find("batch"), std::string::npos) << plain.Out;
    EXPECT_NE(plain.Out.find("[ OK ] Creating .NDX Files"), std::string::npos) << plain.Out;
    EXPECT_EQ(plain.LastLine(), "updated");
    EXPECT_NE(plain.Err.find("batch says 20\n"), std::string::npos) << plain.Err;
    EXPECT_NE(plain.Err.find("batch warns\n"), std::string::npos) << plain.Err;
    EXPECT_TRUE(logged(LogOf(Runs))) << LogOf(Runs);

    const Outcome quiet = Velmora("/baserad.zip", with({"--quiet"}));
    EXPECT_EQ(quiet.Code, 0);
    EXPECT_EQ(quiet.Out + quiet.Err, "");
    EXPECT_TRUE(logged(LogOf(Runs))) << LogOf(Runs);

    const Outcome json = Velmora("/baserad.zip", with({"--json"}));
    EXPECT_EQ(json.Code, 0);
    EXPECT_EQ(std::count(json.Out.begin(), json.Out.end(), '\n'), 1) << json.Out;
    EXPECT_EQ(json.Out.rfind("{\"outcome\":\"updated\",", 0), 0u) << json.Out;
    EXPECT_EQ(json.Out.substr(json.Out.size() - 2), "}\n") << json.Out;
    EXPECT_NE(json.Err.find("batch says 20\n"), std::string::npos) << json.Err;
    EXPECT_TRUE(logged(LogOf(Runs))) << LogOf(Runs);

    // A failing batch under --quiet: its reason in the error, its chatter in the log only.
    WriteFile(Program / "listndx.bat",
              "echo 'batch says 1'\necho 'indexit.exe: FMSTATIO.DBF: broken' >&2\nexit 1\n");
    const Outcome failed = Velmora("/baserad.zip", with({"--quiet"}));
    EXPECT_EQ(failed.Code, 1);
    EXPECT_EQ(failed.Out, "failed\n");
    EXPECT_NE(failed.Err.find("The DOS Application has terminated in an unexpected way.\n"
                              "indexit.exe: FMSTATIO.DBF: broken"),
              std::string::npos)
        << failed.Err;
    EXPECT_EQ(failed.Err.find("batch says"), std::string::npos) << failed.Err;
    EXPECT_NE(LogOf(Runs).find("batch: batch says 1\n"), std::string::npos);
}

// Settings that do not parse fail the run as every other failure does, in the language and
// form the command line asks for.
TEST_F(HostileRunTest, UnreadableSettingsEndWithTheLastWordOrTheJsonObject) {
    WriteFile(Registry.UserFile(), "Windows Registry Editor Version 5.00\n\nnot a registry line\n");
    const Outcome plain = Velmora("/baserad.zip", {"--language", "en"});
    EXPECT_EQ(plain.Code, 1);
    EXPECT_EQ(plain.LastLine(), "failed");
    EXPECT_NE(plain.Err.find("The settings could not be read.\n"), std::string::npos) << plain.Err;
    EXPECT_NE(plain.Err.find("user.reg"), std::string::npos) << plain.Err;  // which file
    EXPECT_NE(LogOf(Runs).find("outcome: failed"), std::string::npos) << LogOf(Runs);

    const Outcome quiet = Velmora("/baserad.zip", {"--quiet", "--language", "fr"});
    EXPECT_EQ(quiet.Code, 1);
    EXPECT_EQ(quiet.Out, "failed\n");
    EXPECT_NE(quiet.Err.find("Les paramètres n'ont pas pu être lus.\n"), std::string::npos)
        << quiet.Err;

    const Outcome json = Velmora("/baserad.zip", {"--json"});
    EXPECT_EQ(json.Code, 1);
    EXPECT_EQ(std::count(json.Out.begin(), json.Out.end(), '\n'), 1) << json.Out;
    EXPECT_EQ(json.Out.rfind("{\"outcome\":\"failed\",\"exit_code\":1,", 0), 0u) << json.Out;
    EXPECT_NE(json.Out.find("\"error\":\""), std::string::npos) << json.Out;
    EXPECT_NE(json.Out.find("settings could not be read.\\n"), std::string::npos) << json.Out;
    EXPECT_EQ(Snapshot(Database), Old);
}

}  // namespace
