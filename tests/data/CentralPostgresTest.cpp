// The central reader on a PostgreSQL server through ODBC. The suite starts its own server: a
// cluster made with initdb in a temporary folder, run by an unprivileged user (the tests may run
// as root), listening on 127.0.0.1 at a free port, stopped at the end whatever happens (a
// watchdog stops it when the test process is gone). Where no server can be started, the tests
// are skipped and say why.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "CentralTestSupport.h"
#include "common/Databaselogin.h"
#include "common/Exceptions.h"
#include "common/Showmsg.h"
#include "data/Tdm_korva.h"
#include "data/Todbccentral.h"
#include "tools/Tsamplecentral.h"

namespace fs = std::filesystem;

namespace {

// Runs a program (no shell), its output appended to `log`; returns its exit status (-1 when it
// could not run).
int Run(const std::vector<std::string>& argv, const std::string& log, bool wait = true) {
    const pid_t pid = ::fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (fd >= 0) {
            ::dup2(fd, 1);
            ::dup2(fd, 2);
        }
        if (!wait)
            ::setsid();
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    if (!wait)
        return 0;
    int status = 0;
    if (::waitpid(pid, &status, 0) < 0 || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

int FreePort() {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    int port = 0;
    if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &n) == 0)
        port = ntohs(a.sin_port);
    ::close(s);
    return port;
}

std::string Tail(const std::string& file) {
    std::ifstream in(file);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    return text.size() > 1500 ? text.substr(text.size() - 1500) : text;
}

class TPostgresServer {
  public:
    // Empty when running; otherwise why the server could not be started.
    std::string Start() {
        std::string bin;
        std::error_code ec;
        if (fs::exists("/usr/lib/postgresql", ec))
            for (const auto& e : fs::directory_iterator("/usr/lib/postgresql", ec))
                if (fs::exists(e.path() / "bin" / "pg_ctl") && e.path().string() > bin)
                    bin = e.path().string();
        if (bin.empty())
            return "no PostgreSQL server installed (/usr/lib/postgresql/*/bin/pg_ctl)";
        bin += "/bin/";
        folder_ = std::make_unique<centraltest::TTempFolder>();
        data_ = folder_->Path() + "/data";
        log_ = folder_->Path() + "/commands.log";
        const std::string serverLog = folder_->Path() + "/server.log";
        if (::geteuid() == 0) {
            // The server refuses to run as root: an unprivileged account runs it.
            for (const char* name : {"postgres", "nobody"}) {
                if (const passwd* pw = ::getpwnam(name)) {
                    user_ = name;
                    if (::chown(folder_->Path().c_str(), pw->pw_uid, pw->pw_gid) != 0)
                        return "cannot give the test folder to " + user_;
                    break;
                }
            }
            if (user_.empty())
                return "no unprivileged account to run the server";
        }
        port_ = FreePort();
        if (port_ == 0)
            return "no free port on 127.0.0.1";
        if (As({bin + "initdb", "-D", data_, "-U", "owner", "-A", "trust", "-E", "UTF8",
                "--locale=C.UTF-8", "-N"}) != 0)
            return "initdb failed: " + Tail(log_);
        {
            // The owner may connect without a password; every other user must give one.
            std::ofstream hba(data_ + "/pg_hba.conf", std::ios::trunc);
            hba << "local all all trust\n"
                   "host all owner 127.0.0.1/32 trust\n"
                   "host all all 127.0.0.1/32 scram-sha-256\n";
        }
        if (As({bin + "pg_ctl", "-D", data_, "-l", serverLog, "-w", "-t", "60", "-o",
                "-p " + std::to_string(port_) + " -k " + folder_->Path() +
                    " -c listen_addresses=127.0.0.1 -c fsync=off",
                "start"}) != 0)
            return "the server did not start: " + Tail(log_) + Tail(serverLog);
        running_ = true;
        // Stops the server when this process is gone, even killed.
        As({"/bin/sh", "-c",
            "while [ -d /proc/" + std::to_string(::getpid()) + " ]; do sleep 1; done; " + bin +
                "pg_ctl -D " + data_ + " -m immediate stop; rm -rf " + folder_->Path()},
           false);
        stopCommand_ = {bin + "pg_ctl", "-D", data_, "-m", "fast", "-w", "stop"};
        return std::string();
    }

    ~TPostgresServer() {
        if (running_)
            As(stopCommand_);
    }

    std::string Connection(const std::string& database, const std::string& user) const {
        return "Driver={PostgreSQL ANSI};Server=127.0.0.1;Port=" + std::to_string(port_) +
               ";Database=" + database + ";UID=" + user;
    }

  private:
    int As(std::vector<std::string> argv, bool wait = true) {
        if (!user_.empty())
            argv.insert(argv.begin(), {"runuser", "-u", user_, "--"});
        return Run(argv, log_, wait);
    }

    std::unique_ptr<centraltest::TTempFolder> folder_;
    std::string data_, log_, user_;
    std::vector<std::string> stopCommand_;
    int port_ = 0;
    bool running_ = false;
};

// A server holding the sample of kSeed in schema "korva" of database "korva", and a role
// "reader" that logs in with a password.
class CentralPostgres : public ::testing::Test {
  protected:
    void SetUp() override {
        const std::string why = server_.Start();
        if (!why.empty())
            GTEST_SKIP() << "PostgreSQL could not be started here: " << why;
        {
            kv::TOdbcCentral admin(server_.Connection("postgres", "owner"));
            admin.Open("", "");
            admin.Execute("CREATE DATABASE korva ENCODING 'UTF8' TEMPLATE template0");
        }
        kv::TOdbcCentral c(server_.Connection("korva", "owner"));
        c.Open("", "");
        kv::TSampleCentral(centraltest::kSeed, {})
            .Write(c, kv::TCentralDialect(kv::TCentralServer::PostgreSQL, "korva"));
        c.Execute("CREATE ROLE reader LOGIN PASSWORD 'Right-Pass-5521'");
        c.Execute("GRANT USAGE ON SCHEMA korva TO reader");
        c.Execute("GRANT SELECT ON ALL TABLES IN SCHEMA korva TO reader");
    }

    kv::TCentralSettings Settings(const std::string& user) const {
        kv::TCentralSettings s;
        s.Backend = "odbc";
        s.Database = server_.Connection("korva", user);
        s.Schema = "korva";
        return s;
    }

    TPostgresServer server_;
    centraltest::TTempFolder folder_;
};

TEST_F(CentralPostgres, TableOfCasesGivesTheSameRowsAsSqlite) {
    const std::string file = folder_.Path() + "/central.db";
    centraltest::WriteSqliteSample(file);
    kv::TCentralSettings lite;
    lite.Database = file;
    kv::TDM_KORVA sqlite(lite);
    kv::TDM_KORVA postgres(Settings("owner"));
    size_t rows = 0;
    for (const centraltest::TCase& c : centraltest::Cases()) {
        SCOPED_TRACE(c.Name);
        const std::vector<std::string> expected = c.Run(sqlite);
        const std::vector<std::string> got = c.Run(postgres);
        EXPECT_EQ(got, expected);
        rows += expected.size();
    }
    EXPECT_EQ(postgres.Dialect().Server(), kv::TCentralServer::PostgreSQL);
    // The cases read the sample: hundreds of stations, contours, patterns and codes.
    EXPECT_GT(rows, 1000u);
}

// A refused login asks through the login seam; headless (no dialog) the answer is Cancel and
// the error carries the server's reason, never a password.
TEST_F(CentralPostgres, LoginCycleThroughTheSeam) {
    std::vector<std::string> shown;
    const auto previousBox =
        kv::SetMessageBoxHandler([&](const std::string& text, const std::string&, int) {
            shown.push_back(text);
            return kv::IDOK;
        });
    kv::SetDatabaseLoginHandler(nullptr);
    {
        kv::TDM_KORVA db(Settings("reader"));
        try {
            db.FmStationListCity("montr");
            ADD_FAILURE() << "connected without a password";
        } catch (const kv::Exception& e) {
            const std::string m = e.what();
            EXPECT_EQ(m.rfind("TDM_KORVA::FmStationListCity has failed.\n"
                              "TDM_KORVA::QueryActivation has failed.\n"
                              "Connection to the central database failed.\n",
                              0),
                      0u)
                << m;
            EXPECT_NE(m.find("password"), std::string::npos) << m;
        }
    }

    std::vector<std::string> asked;
    std::vector<std::string> answers{"Wrong-Pass-9137", "Right-Pass-5521"};
    kv::SetDatabaseLoginHandler(
        [&](const kv::TDatabaseLoginRequest& request, std::string& user, std::string& password) {
            asked.push_back(request.Database);
            if (asked.size() > answers.size())
                return false;
            user = "reader";
            password = answers[asked.size() - 1];
            return true;
        });
    {
        kv::TDM_KORVA db(Settings("reader"));
        EXPECT_TRUE(db.FmStationListCity("montr"));
        ASSERT_EQ(asked.size(), 2u);
        EXPECT_EQ(asked[0].find("PWD"), std::string::npos);
        EXPECT_EQ(shown, std::vector<std::string>{"Invalid username\\password"});
    }

    asked.clear();
    shown.clear();
    answers = {"Wrong-Pass-9137"};
    {
        kv::TDM_KORVA db(Settings("reader"));
        db.SetLanguage(kv::lgFrench);
        try {
            db.TvStationListAllCity();
            ADD_FAILURE() << "connected with a wrong password";
        } catch (const kv::Exception& e) {
            const std::string m = e.what();
            EXPECT_NE(m.find("Connexion à la base de données centrale a échoué.\n"),
                      std::string::npos);
            EXPECT_EQ(m.find("Wrong-Pass"), std::string::npos) << m;
        }
        EXPECT_EQ(asked.size(), 2u);  // the wrong answer, then Cancel
        EXPECT_EQ(shown, std::vector<std::string>{"Nom usager\\mot de passe non valide"});
    }
    kv::SetDatabaseLoginHandler(nullptr);
    kv::SetMessageBoxHandler(previousBox);
}

}  // namespace
