// Scheduled headless runs against a local server: an unchanged extract is skipped, a changed or
// tampered one installed; transient failures retried; a cut transfer resumed; what happened told
// on the last line, in the JSON summary and in the log.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <mutex>
#include <regex>

#include "common/Textlines.h"
#include "settings/Tproxycredentials.h"
#include "support/ActionFixture.h"
#include "support/LocalHttpServer.h"
#include "support/Readback.h"
#include "support/SelfSignedCertificate.h"
#include "support/VelmoraProcess.h"
#include "support/ZipMaker.h"
#include "xbase/Tdbffile.h"
#include "xbase/Tndxfile.h"

namespace {

using namespace kvtest;

// Fixture serving a small two-table archive under several routes, each acting out one server
// behaviour. Every handler runs on the server thread and reads Zip, Version and the counters under
// Lock, so test code that changes them takes Lock too.
class ScheduledUpdateTest : public ActionTest {
  protected:
    void SetUp() override {
        ActionTest::SetUp();
        // Serve runs before the routes are registered and before Start, so Zip holds the archive
        // and Version is 1 when the first request arrives.
        Serve({"FM one", "FM two"});
        // Validators: an ETag that follows the content, and 304 when the client has it.
        Server.Server.Get("/etag.zip",
                          [this](const httplib::Request& request, httplib::Response& response) {
                              std::lock_guard<std::mutex> hold(Lock);
                              response.set_header("ETag", ETag());
                              // The match is exact: the client must send back the quoted ETag it
                              // was given; e.g. "extract-1" in quotes gives 304 while Version is
                              // 1.
                              if (request.get_header_value("If-None-Match") == ETag()) {
                                  ++NotModified;
                                  response.status = 304;
                                  return;
                              }
                              response.set_content(Zip, "application/zip");
                          });
        Server.Server.Get("/plain.zip",
                          [this](const httplib::Request&, httplib::Response& response) {
                              std::lock_guard<std::mutex> hold(Lock);
                              response.set_content(Zip, "application/zip");
                          });
        // Fails the first Failures requests (HEAD and GET alike) with 503.
        Server.Server.Get("/flaky.zip",
                          [this](const httplib::Request&, httplib::Response& response) {
                              std::lock_guard<std::mutex> hold(Lock);
                              // Requests counts every request to this route; with Failures at 2,
                              // requests 1 and 2 get 503 and request 3 is served.
                              if (++Requests <= Failures) {
                                  response.status = 503;
                                  return;
                              }
                              response.set_content(Zip, "application/zip");
                          });
        // Too many requests the first time, with the wait the server asks for.
        Server.Server.Get("/busy.zip",
                          [this](const httplib::Request&, httplib::Response& response) {
                              std::lock_guard<std::mutex> hold(Lock);
                              // Only the first request after Requests is reset gets 429, so each
                              // case must reset Requests.
                              if (++Requests == 1) {
                                  response.status = 429;
                                  response.set_header("Retry-After", RetryAfter);
                                  return;
                              }
                              response.set_content(Zip, "application/zip");
                          });
        // The first GET breaks off half way; later ones get the range asked for when it still
        // names this content (If-Range), else the whole.
        Server.Server.Get("/cut.zip",
                          [this](const httplib::Request& request, httplib::Response& response) {
                              std::lock_guard<std::mutex> hold(Lock);
                              response.set_header("ETag", ETag());
                              // Requests other than GET get the whole archive and the ETag and are
                              // not counted, so the cut only ever hits the first GET.
                              if (request.method != "GET") {
                                  response.set_content(Zip, "application/zip");
                                  return;
                              }
                              if (++Requests == 1) {
                                  kvtest::SendHalfThenDrop(response, Zip);  // the connection drops
                                  // Serving new content bumps Version, so the ETag the client saw
                                  // before the cut no longer matches.
                                  if (ChangeAfterCut) {
                                      Serve({"FM one", "FM two", "FM three"});
                                  }
                                  return;
                              }
                              // Records e.g. "bytes=500- if" followed by the quoted ETag the
                              // client sent, for the test to compare.
                              RangesAsked.push_back(request.get_header_value("Range") + " if " +
                                                    request.get_header_value("If-Range"));
                              // When If-Range still names the current ETag the range is kept and
                              // only the remaining bytes are sent; otherwise the whole new archive
                              // goes out.
                              if (request.get_header_value("If-Range") != ETag()) {
                                  // The library would cut the body to the range: the request is
                                  // ours to edit.
                                  const_cast<httplib::Request&>(request).ranges.clear();
                              }
                              response.set_content(Zip, "application/zip");
                          });
        Server.Start();
    }
    // The served archive: FMSTATIO.DBF with these stations, and PROVINCE.DBF.
    void Serve(const std::vector<std::string>& stations) {
        // Overwrites served.zip on each call. Serve takes no lock itself: callers hold Lock once
        // the server is running, as the tests and the cut handler do.
        const std::string zip = (Root / "served.zip").string();
        Fm = Table(stations);
        Province = Table({"Québec", "Ontario"});
        MakeZip(zip, {{"FMSTATIO.DBF", Fm}, {"PROVINCE.DBF", Province}});
        Zip = ReadFile(zip);
        // Each call bumps Version, so every served archive gets a new ETag, even one with the same
        // stations.
        ++Version;
    }
    // Quoted as HTTP entity tags are; Version 1 gives "extract-1" in double quotes.
    std::string ETag() const { return "\"extract-" + std::to_string(Version) + "\""; }

    // Indexes are off so only the two tables are installed, and a retry delay of 0 keeps retries
    // from slowing the test. The extra options are appended after these.
    VelmoraResult Velmora(const std::string& path, std::vector<std::string> more = {}) {
        std::vector<std::string> arguments = {
            "--headless", "--folder", Database.string(), "--ndx",         "off", "--mdx",
            "off",        "--url",    Server.Url(path),  "--retry-delay", "0"};
        arguments.insert(arguments.end(), more.begin(), more.end());
        // ++Runs gives every run its own folder, run1, run2 and so on.
        return RunVelmora(Root / ("run" + std::to_string(++Runs)), arguments);
    }
    // The tests tell a replaced file from one left in place by its inode. A failed stat leaves the
    // zeroed struct, giving 0.
    ino_t Inode(const std::string& name) const {
        struct stat info {};
        ::stat((Database / name).c_str(), &info);
        return info.st_ino;
    }
    std::string Log() const { return ReadFile(Registry.StateFolder() / "orvant" / "velmora.log"); }

    std::mutex Lock;
    std::string Zip, Fm, Province;
    // Requests and Failures drive the flaky, busy and cut routes; NotModified counts the 304
    // answers of /etag.zip.
    int Version = 0, Requests = 0, Failures = 0, NotModified = 0, Runs = 0;
    // Sent verbatim as Retry-After, in seconds.
    std::string RetryAfter = "0";
    // Set to make the cut route serve a changed archive right after the cut.
    bool ChangeAfterCut = false;
    std::vector<std::string> RangesAsked;
    // Last: stopped before the members its handlers read are destroyed.
    LocalHttpServer Server;
};

TEST_F(ScheduledUpdateTest, AnUnchangedArchiveIsNotInstalledAgainWithOrWithoutValidators) {
    // The same checks run once with validators (/etag.zip) and once without (/plain.zip); the
    // folder is emptied each time so the first run always installs.
    for (const std::string path : {"/etag.zip", "/plain.zip"}) {
        SCOPED_TRACE(path);
        fs::remove_all(Database);
        fs::create_directories(Database);
        const VelmoraResult first = Velmora(path);
        EXPECT_EQ(first.Code, 0) << first.All();
        EXPECT_EQ(first.LastLine(), "updated");
        EXPECT_EQ(ReadFile(Database / "FMSTATIO.DBF"), Fm);
        const ino_t installed = Inode("FMSTATIO.DBF");

        const VelmoraResult second = Velmora(path);
        EXPECT_EQ(second.Code, 0) << second.All();
        EXPECT_EQ(second.LastLine(), "unchanged");
        // The seven leading spaces are part of how the message is printed, so the match is on the
        // whole line.
        EXPECT_NE(second.Out.find("       Already up to date\n"), std::string::npos) << second.Out;
        EXPECT_EQ(second.Out.find("Now Moving"), std::string::npos) << second.Out;
        EXPECT_EQ(second.Out.find("Extract Database"), std::string::npos) << second.Out;
        EXPECT_EQ(Inode("FMSTATIO.DBF"), installed);  // never replaced

        const VelmoraResult french = Velmora(path, {"--language", "fr"});
        EXPECT_EQ(french.LastLine(), "unchanged");
        EXPECT_NE(french.Out.find("       Déjà à jour\n"), std::string::npos) << french.Out;
    }
    // Three runs per path: the first /etag.zip run gets the archive, the second and the French run
    // get 304, giving 2; /plain.zip never adds to it.
    EXPECT_EQ(NotModified, 2);  // the two later runs of /etag.zip were answered 304
}

TEST_F(ScheduledUpdateTest, AChangedArchiveOrForceIsInstalledAndUnchangedSavesTheSettings) {
    ASSERT_EQ(Velmora("/etag.zip").Code, 0);
    // Unchanged is a success: --save-settings stores this run's options.
    EXPECT_EQ(Velmora("/etag.zip", {"--save-settings"}).LastLine(), "unchanged");
    kv::TUpdateZelbOptions stored;
    stored.Load();
    // The stored address and folder come from this run's options; the folder is stored with a
    // trailing slash.
    EXPECT_EQ(stored.UpdateWebAddress, Server.Url("/etag.zip"));
    EXPECT_EQ(stored.DatabaseDir, Database.string() + "/");

    const ino_t before = Inode("FMSTATIO.DBF");
    const VelmoraResult forced = Velmora("/etag.zip", {"--force"});
    EXPECT_EQ(forced.Code, 0);
    EXPECT_EQ(forced.LastLine(), "updated");
    // --force installs even though the archive is unchanged, so the table gets a new inode.
    EXPECT_NE(Inode("FMSTATIO.DBF"), before);

    {
        std::lock_guard<std::mutex> hold(Lock);
        // The server thread reads Zip and Version, so the new archive is swapped in under Lock.
        Serve({"FM one", "FM two", "FM three"});
    }
    const VelmoraResult changed = Velmora("/etag.zip");
    EXPECT_EQ(changed.Code, 0) << changed.All();
    EXPECT_EQ(changed.LastLine(), "updated");
    EXPECT_EQ(ReadFile(Database / "FMSTATIO.DBF"), Fm);
}

TEST_F(ScheduledUpdateTest, ATamperedFileFailsVerifyAndMakesTheNextRunUpdate) {
    ASSERT_EQ(Velmora("/etag.zip").Code, 0);
    // --verify checks the installed folder against what the last update recorded; no download
    // takes place, so the URL is left empty.
    const VelmoraResult sound = Velmora("", {"--verify", Database.string()});
    EXPECT_EQ(sound.Code, 0) << sound.All();
    EXPECT_EQ(sound.LastLine(), "verified");

    // Same size, one byte of a record changed: only the checksum tells.
    std::string province = ReadFile(Database / "PROVINCE.DBF");
    province[province.size() - 3] ^= 0x20;
    WriteFile(Database / "PROVINCE.DBF", province);
    const VelmoraResult damaged = Velmora("", {"--verify", Database.string()});
    EXPECT_EQ(damaged.Code, 1);
    EXPECT_EQ(damaged.LastLine(), "damaged");
    EXPECT_NE(damaged.Out.find("PROVINCE.DBF: content changed"), std::string::npos) << damaged.Out;
    // Only the changed table is named; the untouched FMSTATIO.DBF must not appear.
    EXPECT_EQ(damaged.Out.find("FMSTATIO.DBF"), std::string::npos) << damaged.Out;

    // A table whose header no longer agrees with its size is named as damaged too.
    WriteFile(Database / "FMSTATIO.DBF", Fm + std::string(700, 'x'));
    const VelmoraResult broken = Velmora("", {"--verify", Database.string(), "--json"});
    EXPECT_EQ(broken.Code, 1);
    EXPECT_NE(broken.Out.find("The table FMSTATIO.DBF is damaged"), std::string::npos)
        << broken.Out;
    // rfind with position 0 only matches at the start, so this checks that the JSON begins with
    // these fields.
    EXPECT_EQ(broken.Out.rfind("{\"outcome\":\"damaged\",\"exit_code\":1,", 0), 0u) << broken.Out;
    // SchemaFailures returns an empty string when the output validates against the schema.
    EXPECT_EQ(kvtest::SchemaFailures("velmora-verify-report.schema.json", broken.Out), "");

    const VelmoraResult repaired = Velmora("/etag.zip");
    EXPECT_EQ(repaired.Code, 0) << repaired.All();
    EXPECT_EQ(repaired.LastLine(), "updated");
    // The damage found before is reported and the next run updates even though the archive itself
    // is unchanged.
    EXPECT_NE(repaired.Out.find("The installed files differ from those of the last update:"),
              std::string::npos)
        << repaired.Out;
    EXPECT_EQ(ReadFile(Database / "PROVINCE.DBF"), Province);
    EXPECT_EQ(Velmora("", {"--verify", Database.string()}).Code, 0);

    // A folder no update has recorded cannot be vouched for.
    fs::remove(Database / ".velmora" / "manifest");
    const VelmoraResult unknown = Velmora("", {"--verify", Database.string()});
    EXPECT_EQ(unknown.Code, 1);
    EXPECT_NE(unknown.Out.find("No record of an installed extract"), std::string::npos);
}

TEST_F(ScheduledUpdateTest, TheJsonSummaryAndTheLogTellWhatHappened) {
    const VelmoraResult updated = Velmora("/etag.zip", {"--json"});
    EXPECT_EQ(updated.Code, 0) << updated.All();
    // Standard output holds the summary alone; the steps went to standard error.
    EXPECT_EQ(std::count(updated.Out.begin(), updated.Out.end(), '\n'), 1) << updated.Out;
    // bytes_downloaded is the whole archive size, since this first run fetches it in full.
    EXPECT_EQ(updated.Out.rfind("{\"outcome\":\"updated\",\"exit_code\":0,\"bytes_downloaded\":" +
                                    std::to_string(Zip.size()) + ",",
                                0),
              0u)
        << updated.Out;
    EXPECT_NE(updated.Out.find("\"files_installed\":[\"FMSTATIO.DBF\",\"PROVINCE.DBF\"]"),
              std::string::npos);
    for (const char* step : {"check", "download", "extract", "install"}) {
        EXPECT_NE(updated.Out.find("{\"step\":\"" + std::string(step) + "\",\"result\":\"ok\""),
                  std::string::npos)
            << step;
    }
    // Indexes are off in every run of Velmora, so the ndx step reports skipped.
    EXPECT_NE(updated.Out.find("{\"step\":\"ndx\",\"result\":\"skipped\""), std::string::npos);
    EXPECT_NE(updated.Err.find("[ OK ] Download Database"), std::string::npos) << updated.Err;
    EXPECT_EQ(kvtest::SchemaFailures("velmora-run-report.schema.json", updated.Out), "");

    const VelmoraResult unchanged = Velmora("/etag.zip", {"--json"});
    EXPECT_EQ(unchanged.Out.rfind(
                  "{\"outcome\":\"unchanged\",\"exit_code\":0,\"bytes_downloaded\":0,", 0),
              0u)
        << unchanged.Out;
    EXPECT_NE(unchanged.Out.find("\"files_installed\":[]"), std::string::npos);
    // An unchanged run stops before extracting, so no extract step is listed.
    EXPECT_EQ(unchanged.Out.find("\"step\":\"extract\""), std::string::npos);
    EXPECT_EQ(kvtest::SchemaFailures("velmora-run-report.schema.json", unchanged.Out), "");

    // Quiet: nothing at all when the run succeeds, the outcome and the error when it fails.
    const VelmoraResult quiet = Velmora("/etag.zip", {"--quiet"});
    EXPECT_EQ(quiet.Code, 0);
    EXPECT_EQ(quiet.Out + quiet.Err, "");
    // No route is registered for /none.zip, so the download fails.
    const VelmoraResult failed = Velmora("/none.zip", {"--quiet"});
    EXPECT_EQ(failed.Code, 1);
    EXPECT_EQ(failed.Out, "failed\n");
    EXPECT_NE(failed.Err.find("Unable to download broadcasting database."), std::string::npos);

    // The log accumulates over every run of this test, so the updated, unchanged and failed
    // outcomes all appear in it.
    const std::string log = Log();
    for (const std::string& line :
         {"run started: " + Server.Url("/etag.zip") + " -> " + Database.string() + "/",
          std::string("step download ok ("), std::string("step ndx skipped"),
          std::string("message: Update completed successfully"),
          std::string("outcome: updated (exit code 0, ") + std::to_string(Zip.size()) +
              " bytes downloaded, 2 files installed",
          std::string("outcome: unchanged (exit code 0, 0 bytes downloaded, 0 files installed"),
          std::string("error: Unable to download broadcasting database."),
          std::string("outcome: failed (exit code 1")}) {
        EXPECT_NE(log.find(line), std::string::npos) << line << "\nin\n" << log;
    }
    // Every line starts with its local time and offset.
    const std::regex stamped(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d{4} .*)");
    for (const std::string& line : kv::SplitLines(log)) {
        EXPECT_TRUE(std::regex_match(line, stamped)) << line;
    }
    struct stat info {};
    ASSERT_EQ(::stat((Registry.StateFolder() / "orvant" / "velmora.log").c_str(), &info), 0);
    // Only the owner may read or write the log.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(ScheduledUpdateTest, TransientFailuresAreRetriedWithinTheBounds) {
    struct Case {
        int failures;
        std::string retries;
        int code;
        int requests;  // HEAD and GET
    };
    // failures, retries, expected exit code, expected request count. With 2 failures and 2
    // retries: two 503s, then HEAD and GET succeed, 4 requests. With 1 retry both allowed attempts
    // get 503, so the run fails after 2 requests. With no failures: HEAD and GET, 2 requests.
    for (const Case& c : {Case{2, "2", 0, 4}, Case{2, "1", 1, 2}, Case{0, "0", 0, 2}}) {
        SCOPED_TRACE(c.retries);
        {
            std::lock_guard<std::mutex> hold(Lock);
            Requests = 0;
            Failures = c.failures;
        }
        const VelmoraResult result = Velmora("/flaky.zip", {"--retries", c.retries, "--force"});
        EXPECT_EQ(result.Code, c.code) << result.All();
        EXPECT_EQ(Requests, c.requests);
        if (c.failures > 0) {
            // The total shown is retries + 1; e.g. "2" gives "Attempt 2 of 3", and "in 0" comes
            // from the zero retry delay.
            EXPECT_NE(
                result.Out.find("The requested URL returned error: 503\n       Attempt 2 of " +
                                std::to_string(std::stoi(c.retries) + 1) + " in 0"),
                std::string::npos)
                << result.Out;
        }
    }
}

TEST_F(ScheduledUpdateTest, ARefusedConnectionIsTriedTheGivenNumberOfTimes) {
    // Port 1 of the loopback: nothing listens there, the connection is refused at once.
    const VelmoraResult refused =
        RunVelmora(Root / "refused",
                   {"--headless", "--folder", Database.string(), "--url",
                    "http://127.0.0.1:1/baserad.zip", "--retries", "2", "--retry-delay", "0"});
    EXPECT_EQ(refused.Code, 1);
    EXPECT_EQ(refused.LastLine(), "failed");
    EXPECT_NE(refused.Out.find("Attempt 2 of 3"), std::string::npos) << refused.Out;
    EXPECT_NE(refused.Out.find("Attempt 3 of 3"), std::string::npos) << refused.Out;
    EXPECT_EQ(refused.Out.find("Attempt 4"), std::string::npos) << refused.Out;
    EXPECT_NE(refused.Err.find("Failed to connect to 127.0.0.1 port 1"), std::string::npos)
        << refused.Err;
}

TEST_F(ScheduledUpdateTest, TooManyRequestsWaitsAsToldWithinTheBound) {
    struct Case {
        std::string retryAfter;
        std::vector<std::string> more;
        double atLeast, below;
    };
    for (const Case& c :
         {Case{"2", {}, 2.0, 30.0}, Case{"100", {"--retry-max-wait", "1"}, 1.0, 30.0}}) {
        SCOPED_TRACE(c.retryAfter);
        {
            std::lock_guard<std::mutex> hold(Lock);
            Requests = 0;
            RetryAfter = c.retryAfter;
        }
        std::vector<std::string> more = c.more;
        // --force makes sure the archive is fetched even if an earlier case already installed it.
        more.push_back("--force");
        const auto start = std::chrono::steady_clock::now();
        const VelmoraResult result = Velmora("/busy.zip", more);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_EQ(result.Code, 0) << result.All();
        EXPECT_GE(seconds, c.atLeast);
        EXPECT_LT(seconds, c.below);
        EXPECT_NE(result.Out.find("returned error: 429"), std::string::npos) << result.Out;
    }
}

TEST_F(ScheduledUpdateTest, ACutTransferResumesWithARangeOrStartsOverWhenTheArchiveChanged) {
    const VelmoraResult resumed = Velmora("/cut.zip", {"--json"});
    EXPECT_EQ(resumed.Code, 0) << resumed.All();
    // The resumed request must start where the cut left off; e.g. a 1000-byte archive gives
    // "bytes=500-". SetUp served once, so the ETag compared is still the one of Version 1.
    const std::size_t half = Zip.size() / 2;
    EXPECT_EQ(RangesAsked,
              std::vector<std::string>({"bytes=" + std::to_string(half) + "- if " + ETag()}));
    EXPECT_EQ(ReadFile(Database / "FMSTATIO.DBF"), Fm);
    EXPECT_EQ(ReadFile(Database / "PROVINCE.DBF"), Province);
    // Half, then the other half: nothing twice.
    EXPECT_NE(resumed.Out.find("\"bytes_downloaded\":" + std::to_string(Zip.size()) + ","),
              std::string::npos)
        << resumed.Out;

    fs::remove_all(Database);
    fs::create_directories(Database);
    {
        std::lock_guard<std::mutex> hold(Lock);
        Requests = 0;
        RangesAsked.clear();
        // The cut now re-serves three stations, so the client's If-Range no longer matches and the
        // handler sends the whole new archive; the range is still asked exactly once.
        ChangeAfterCut = true;
    }
    const VelmoraResult restarted = Velmora("/cut.zip");
    EXPECT_EQ(restarted.Code, 0) << restarted.All();
    ASSERT_EQ(RangesAsked.size(), 1u);
    EXPECT_EQ(ReadFile(Database / "FMSTATIO.DBF"), Fm);  // the new content, whole
}

// The index of a table: `rows` in a scratch table, indexed on NAME.
std::string NdxOf(const fs::path& scratch, const std::string& table) {
    WriteFile(scratch / "T.DBF", table);
    auto opened = kv::TDbfFile::Open((scratch / "T.DBF").string(), true, false);
    kv::TNdxFile::Create(*opened, "NAME", false, (scratch / "T.NDX").string());
    return ReadFile(scratch / "T.NDX");
}

TEST_F(ScheduledUpdateTest, VerifyWalksEveryIndexOverItsTable) {
    const std::string ndx = NdxOf(Root / "scratch", Fm);
    {
        std::lock_guard<std::mutex> hold(Lock);
        MakeZip((Root / "indexed.zip").string(),
                {{"FMSTATIO.DBF", Fm}, {"FMSTATI1.NDX", ndx}, {"PROVINCE.DBF", Province}});
        Zip = ReadFile(Root / "indexed.zip");
    }
    ASSERT_EQ(Velmora("/plain.zip").Code, 0);
    EXPECT_EQ(Velmora("", {"--verify", Database.string()}).LastLine(), "verified");

    // An index of another table: one key for the two records of FMSTATIO.DBF.
    WriteFile(Database / "FMSTATI1.NDX", NdxOf(Root / "other", Table({"FM one"})));
    const VelmoraResult walked = Velmora("", {"--verify", Database.string()});
    EXPECT_EQ(walked.Code, 1);
    EXPECT_NE(walked.Out.find("The index FMSTATI1.NDX is damaged: 1 keys for 2 records"),
              std::string::npos)
        << walked.Out;
}

// A forwarding proxy that demands Basic authentication of one user.
class AuthenticatingProxy : public LocalHttpServer {
  public:
    // The catch-all route is registered and the server started in the constructor, so the proxy
    // listens once it is built.
    explicit AuthenticatingProxy(std::string expected) : Expected(std::move(expected)) {
        Server.Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
            // Any request without exactly the expected header is refused with 407 and a Basic
            // challenge, which is what makes the client send credentials.
            if (request.get_header_value("Proxy-Authorization") != Expected) {
                ++Refused;
                response.status = 407;
                response.set_header("Proxy-Authenticate", "Basic realm=\"office\"");
                return;
            }
            ++Passed;
            const std::string& target = request.path;  // the whole URL
            const std::size_t hostStart = target.find("://") + 3;
            const std::size_t pathStart = target.find('/', hostStart);
            const std::string host = target.substr(hostStart, pathStart - hostStart);
            const std::size_t colon = host.find(':');
            httplib::Client origin(host.substr(0, colon), std::stoi(host.substr(colon + 1)));
            const auto answer = origin.Get(target.substr(pathStart));
            // No answer from the origin gives 502.
            response.status = answer ? answer->status : 502;
            if (answer) {
                response.set_content(answer->body, "application/zip");
            }
        });
        Start();
    }
    std::string Expected;
    // Atomic because the handler counts on the server thread while the test reads.
    std::atomic<int> Refused{0}, Passed{0};
};

TEST_F(ScheduledUpdateTest, AProxyDemandingBasicAuthenticationIsPassedAndThePasswordNeverShown) {
    const std::string secret = "s3cr3t pass";
    // "jean:s3cr3t pass" in base64, worked out by hand.
    AuthenticatingProxy proxy("Basic amVhbjpzM2NyM3QgcGFzcw==");
    kv::TUpdateZelbOptions stored;
    // Saving these settings is what makes the following runs go through the proxy with these
    // credentials.
    stored.UseHttpProxy = true;
    stored.HttpProxyServer = "127.0.0.1";
    stored.HttpProxyPort = proxy.Port;
    stored.HttpProxyUserName = "jean";
    stored.HttpProxyPassword = secret;
    stored.Save();
    struct stat info {};
    // The password is kept in a separate credentials file readable only by its owner, and never in
    // the settings file.
    ASSERT_EQ(::stat(kv::TProxyCredentials::FilePath().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(ReadFile(Registry.UserFile()).find("s3cr3t"), std::string::npos);

    const VelmoraResult passed = Velmora("/etag.zip", {"--json"});
    EXPECT_EQ(passed.Code, 0) << passed.All();
    // Passed counts requests forwarded: 2 after this first run.
    EXPECT_EQ(proxy.Passed, 2);  // HEAD and GET

    // The environment's password wins over the stored one; a wrong one fails with the
    // proxy's refusal, the password shown nowhere.
    const VelmoraResult refused =
        RunVelmora(Root / "refused",
                   {"--headless", "--folder", Database.string(), "--ndx", "off", "--mdx", "off",
                    "--url", Server.Url("/etag.zip"), "--force", "--retries", "0"},
                   {{"VELMORA_PROXY_PASSWORD", "wrong-but-secret"}});
    // The wrong password from the environment is used instead of the stored one, so the proxy
    // refuses and, with no retries, the run fails; Passed stays 2.
    EXPECT_EQ(refused.Code, 1);
    EXPECT_NE(refused.All().find("407"), std::string::npos) << refused.All();
    const VelmoraResult fromEnvironment =
        RunVelmora(Root / "environment",
                   {"--headless", "--folder", Database.string(), "--ndx", "off", "--mdx", "off",
                    "--url", Server.Url("/etag.zip"), "--force"},
                   {{"VELMORA_PROXY_PASSWORD", secret}});
    EXPECT_EQ(fromEnvironment.Code, 0) << fromEnvironment.All();
    // The correct password from the environment lets HEAD and GET through, bringing Passed from 2
    // to 4.
    EXPECT_EQ(proxy.Passed, 4);

    // Every run's output and the log are searched for the stored password, the wrong one and the
    // encoded header value.
    for (const std::string& text : {passed.All(), refused.All(), fromEnvironment.All(), Log()}) {
        EXPECT_EQ(text.find("s3cr3t"), std::string::npos) << text;
        EXPECT_EQ(text.find("wrong-but-secret"), std::string::npos) << text;
        EXPECT_EQ(text.find("amVhbjpzM2NyM3QgcGFzcw"), std::string::npos) << text;
    }
}

TEST_F(ScheduledUpdateTest, AnUnknownCertificateFailsNamingTheHostAndPassesWithTheCaOption) {
    const std::string certificate = (Root / "server.pem").string();
    const std::string key = (Root / "server.key").string();
    MakeSelfSignedCertificate(certificate, key);
    // The server presents a self-signed certificate that no default trust store knows.
    httplib::SSLServer secure(certificate.c_str(), key.c_str());
    ASSERT_TRUE(secure.is_valid());
    secure.Get("/baserad.zip", [this](const httplib::Request&, httplib::Response& response) {
        std::lock_guard<std::mutex> hold(Lock);
        response.set_content(Zip, "application/zip");
    });
    // bind_to_any_port picks a free port at once, so the URL is known before listen_after_bind
    // blocks on its thread.
    const int port = secure.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { secure.listen_after_bind(); });
    // Stop is declared after the thread, so its destructor runs on every exit, including an early
    // ASSERT return; stop comes first or join would wait forever.
    struct Stop {
        httplib::SSLServer& Server;
        std::thread& Thread;
        ~Stop() {
            Server.stop();
            Thread.join();
        }
    } stop{secure, serving};
    const std::string url = "https://127.0.0.1:" + std::to_string(port) + "/baserad.zip";
    const std::vector<std::string> base = {
        "--headless", "--folder", Database.string(), "--ndx", "off", "--mdx", "off", "--url", url};

    const VelmoraResult refused = RunVelmora(Root / "unverified", base);
    EXPECT_EQ(refused.Code, 1);
    EXPECT_EQ(refused.LastLine(), "failed");
    EXPECT_NE(refused.Err.find("The certificate of the server 127.0.0.1 could not be verified: "),
              std::string::npos)
        << refused.Err;
    EXPECT_NE(refused.Err.find("--ca-bundle FILE"), std::string::npos) << refused.Err;
    // A refused certificate must leave nothing installed.
    EXPECT_FALSE(fs::exists(Database / "FMSTATIO.DBF"));

    std::vector<std::string> trusted = base;
    // The self-signed certificate itself serves as the trust anchor, so verification succeeds.
    trusted.insert(trusted.end(), {"--ca-bundle", certificate});
    const VelmoraResult passed = RunVelmora(Root / "trusted", trusted);
    EXPECT_EQ(passed.Code, 0) << passed.All();
    EXPECT_EQ(ReadFile(Database / "FMSTATIO.DBF"), Fm);
}

}  // namespace
