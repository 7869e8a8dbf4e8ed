// The central reader on a PostgreSQL server through ODBC. The suite starts its own server: a
// cluster made with initdb in a temporary folder, run by an unprivileged user (the tests may run
// as root), listening on 127.0.0.1 at a free port, stopped at the end whatever happens (a
// watchdog stops it when the test process is gone). Where no server can be started, the tests
// are skipped and say why.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "CentralTestSupport.h"
#include "common/Databaselogin.h"
#include "common/Exceptions.h"
#include "common/Showmsg.h"
#include "data/Tdm_korva.h"
#include "data/Todbccentral.h"
#include "tools/Tlocalpostgres.h"
#include "tools/Tsamplecentral.h"

namespace {

// A server holding the sample of kSeed in schema "korva" of database "korva", and a role
// "reader" that logs in with a password.
class CentralPostgres : public ::testing::Test {
  protected:
    void SetUp() override {
        const std::string why = centraltest::StartWithFrenchKorva(server_);
        if (!why.empty())
            GTEST_SKIP() << why;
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

    kv::TLocalPostgres server_;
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
    std::string collation;
    kv::TOdbcCentral c(server_.Connection("korva", "owner"));
    c.Open("", "");
    c.Query("SELECT datcollate FROM pg_database WHERE datname = 'korva'", {},
            [&](const std::vector<std::string>&, const kv::TSqlValues& v) { collation = *v[0]; });
    EXPECT_EQ(collation, "fr_FR.UTF-8");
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

// A server that cannot be reached is a connection failure with its address and the driver's
// reason: nobody is asked for a password that could not help.
TEST(CentralUnreachable, AClosedPortFailsWithoutAskingForALogin) {
    // Bound but never listening: a connection there is refused, and no other test can take it.
    const int held = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    ASSERT_EQ(::bind(held, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::getsockname(held, reinterpret_cast<sockaddr*>(&a), &n), 0);
    const int port = ntohs(a.sin_port);
    int asked = 0;
    kv::SetDatabaseLoginHandler(
        [&](const kv::TDatabaseLoginRequest&, std::string& user, std::string& password) {
            ++asked;
            user = "reader";
            password = "x";
            return asked < 3;
        });
    const auto previousBox = kv::SetMessageBoxHandler(
        [&](const std::string&, const std::string&, int) { return kv::IDOK; });
    kv::TCentralSettings settings;
    settings.Backend = "odbc";
    settings.Database = "Driver={PostgreSQL ANSI};Server=127.0.0.1;Port=" + std::to_string(port) +
                        ";Database=korva;UID=reader";
    settings.Schema = "korva";
    for (const kv::TLanguage language : {kv::lgEnglish, kv::lgFrench}) {
        kv::TDM_KORVA db(settings);
        db.SetLanguage(language);
        try {
            db.FmStationListCity("montr");
            ADD_FAILURE() << "listed from a closed port";
        } catch (const kv::Exception& e) {
            const std::string m = e.what();
            if (m.find("IM002") != std::string::npos || m.find("01000") != std::string::npos)
                GTEST_SKIP() << "the PostgreSQL ODBC driver is not installed here: " << m;
            const std::string address = "127.0.0.1:" + std::to_string(port);
            const std::string expected = language == kv::lgEnglish
                                             ? "TDM_KORVA::FmStationListCity has failed.\n"
                                               "TDM_KORVA::QueryActivation has failed.\n"
                                               "Connection to the central database failed.\n"
                                               "The server " +
                                                   address + " cannot be reached.\n08001: "
                                             : "TDM_KORVA::FmStationListCity has failed.\n"
                                               "TDM_KORVA::QueryActivation has failed.\n"
                                               "Connexion à la base de données centrale a échoué.\n"
                                               "Le serveur " +
                                                   address + " est injoignable.\n08001: ";
            EXPECT_EQ(m.rfind(expected, 0), 0u) << m;
        }
    }
    EXPECT_EQ(asked, 0);
    kv::SetDatabaseLoginHandler(nullptr);
    kv::SetMessageBoxHandler(previousBox);
    ::close(held);
}

}  // namespace
