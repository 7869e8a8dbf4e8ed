/*
 * Tests the download step of an update run against a local HTTP server, where each route acts out
 * one server behaviour: a plain body, a slow one, a hang, a refused HEAD, redirects, a body
 * without a length, one cut short, one shorter than its HEAD said. DownloadTest points
 * Options.UpdateWebAddress at a route and runs kv::urDownload. It then checks the archive in the
 * run's temp folder, the view's events and progress texts, and how many HEAD and GET requests
 * arrived. DownloadChecksumTest records each GET's Range header per path and checks the manifest's
 * size and SHA-256 against the file as it ends. A last test checks the progress text's format on
 * its own.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "common/Processmessages.h"
#include "support/ActionFixture.h"
#include "support/LocalHttpServer.h"

namespace {

using namespace kvtest;

// Every failure message starts with these two lines; the tests match it as a prefix, followed by
// the client's own description on the third line.
const std::string kSentence =
    "Unable to download broadcasting database.\nThe URL of the data file to be downloaded may be "
    "invalid or your may have a problem with your Internet connection.\n";

// Fills the bytes with (i * 131) % 251, so i = 0, 1, 2 give 0, 131, 11. The pattern only repeats
// every 251 bytes, so a dropped or doubled chunk shows up as a mismatch unless it is a multiple of
// 251 long.
std::string Pattern(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>((i * 131) % 251);
    }
    return bytes;
}

class DownloadTest : public ActionTest {
  protected:
    void SetUp() override {
        ActionTest::SetUp();
        // 300,000 bytes is what the progress text shows as 300.00K and what AnnouncedSize must
        // report.
        Body = Pattern(300'000);
        Origin.Server.Get("/baserad.zip",
                          [this](const httplib::Request& request, httplib::Response& response) {
                              // httplib sends HEAD requests to the Get handler too, so this one
                              // handler counts both. A plain download is expected to make exactly
                              // one of each.
                              ++(request.method == "HEAD" ? Heads : Gets);
                              response.set_content(Body, "application/zip");
                          });
        // Sends its announced two million bytes slowly, for cancel.
        Origin.Server.Get("/slow.zip", [](const httplib::Request&, httplib::Response& response) {
            // Announces 2,000,000 bytes but sends at most 8,192 every 5 ms, so the transfer takes
            // over a second, long enough for a cancel to land in the middle.
            response.set_content_provider(
                2'000'000, "application/zip",
                [](size_t offset, size_t length, httplib::DataSink& sink) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                    const std::string chunk(std::min<size_t>(length, 8192), 'x');
                    sink.write(chunk.data(), chunk.size());
                    // Keeps providing until the offset reaches the announced size; the sink write
                    // advances the offset that the next call receives.
                    return offset < 2'000'000;
                });
        });
        // Servers that hang: a HEAD never answered, a GET whose body never comes, one byte a
        // second. They give up when the test ends.
        // The handlers own what they use: they may outlive the test by a moment.
        auto stopping = Stopping;
        // Sleeps in 10 ms slices, for example 2,000 slices for wait(20'000), and leaves early once
        // TearDown sets the shared flag. Without that, a hanging handler would hold up Origin.Stop
        // for the full wait.
        auto wait = [stopping](int ms) {
            for (int i = 0; i < ms / 10 && !*stopping; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        };
        // Only the HEAD hangs; a GET would be answered at once, so a client that skips or times
        // out the HEAD is what this route tests.
        Origin.Server.Get("/silent-head.zip", [body = Body, wait](const httplib::Request& request,
                                                                  httplib::Response& response) {
            if (request.method == "HEAD") {
                wait(20'000);
            }
            response.set_content(body, "application/zip");
        });
        // The HEAD is answered at once and announces 1,000 bytes; only the GET's body never comes.
        Origin.Server.Get("/silent-get.zip",
                          [wait](const httplib::Request& request, httplib::Response& response) {
                              if (request.method != "HEAD") {
                                  wait(20'000);
                              }
                              response.set_content(std::string(1000, 's'), "application/zip");
                          });
        Origin.Server.Get("/trickle.zip", [stopping, wait](const httplib::Request&,
                                                           httplib::Response& response) {
            // Announces 1,000 bytes and sends one 't' a second. That keeps the connection alive
            // but below any useful rate, so only a stall limit or Cancel ends it. Returning false
            // once stopping ends the provider.
            response.set_content_provider(
                1000, "application/zip", [stopping, wait](size_t, size_t, httplib::DataSink& sink) {
                    sink.write("t", 1);
                    wait(1000);
                    return !stopping->load();
                });
        });
        // HEAD refused as a method the server does not do; redirects, one to another protocol.
        Origin.Server.Get("/nohead.zip",
                          [this](const httplib::Request& request, httplib::Response& response) {
                              // A 405 with no body for the HEAD. Only GETs are counted here, so
                              // Gets == 1 shows the fallback made exactly one GET.
                              if (request.method == "HEAD") {
                                  response.status = 405;
                                  return;
                              }
                              ++Gets;
                              response.set_content(Body, "application/zip");
                          });
        Origin.Server.Get("/moved.zip", [](const httplib::Request&, httplib::Response& response) {
            // A redirect within the same server; the client must follow it to the real body.
            response.set_redirect("/baserad.zip");
        });
        Origin.Server.Get("/to-file.zip", [](const httplib::Request&, httplib::Response& response) {
            // A redirect to another protocol, which the client must refuse rather than read a
            // local file.
            response.set_redirect("file:///etc/hostname");
        });
        // No Content-Length: a chunked body.
        Origin.Server.Get(
            "/nolength.zip", [this](const httplib::Request&, httplib::Response& response) {
                // With no Content-Length, the 300,000 bytes come in pieces of 65,536: four full
                // ones (262,144) and one of 37,856, then done() closes the chunked body.
                response.set_chunked_content_provider(
                    "application/zip", [this](size_t offset, httplib::DataSink& sink) {
                        if (offset >= Body.size()) {
                            sink.done();
                        } else {
                            sink.write(Body.data() + offset,
                                       std::min<size_t>(65536, Body.size() - offset));
                        }
                        return true;
                    });
            });
        // Announces 100,000 bytes, sends half and closes.
        Origin.Server.Get("/short.zip", [](const httplib::Request&, httplib::Response& response) {
            response.set_content_provider(100'000, "application/zip",
                                          [](size_t offset, size_t, httplib::DataSink& sink) {
                                              // The first call sends 50,000 bytes; at offset
                                              // 50,000 the provider returns false and the
                                              // connection drops. The client is left short of the
                                              // 100,000 announced and reports 50000 bytes
                                              // remaining.
                                              if (offset >= 50'000) {
                                                  return false;
                                              }
                                              const std::string chunk(50'000, 'y');
                                              sink.write(chunk.data(), chunk.size());
                                              return true;
                                          });
        });
        // HEAD announces 1,000 bytes; the GET then sends 500 without announcing anything.
        Origin.Server.Get("/shrinking.zip",
                          [](const httplib::Request& request, httplib::Response& response) {
                              // The HEAD's 1,000-byte body sets the announced length. The GET is
                              // chunked, so it announces nothing, and it ends after 500 bytes.
                              // Only a client that compares against the HEAD's size can report the
                              // shortfall.
                              if (request.method == "HEAD") {
                                  response.set_content(std::string(1000, 'z'), "application/zip");
                                  return;
                              }
                              response.set_chunked_content_provider(
                                  "application/zip", [](size_t offset, httplib::DataSink& sink) {
                                      if (offset >= 500) {
                                          sink.done();
                                      } else {
                                          sink.write(std::string(500, 'z').data(), 500);
                                      }
                                      return true;
                                  });
                          });
        Origin.Start();
        // The download writes its archive into the run's temp folder, which must exist beforehand.
        fs::create_directories(Run->TempDir());
    }
    void TearDown() override {
        *Stopping = true;
        Origin.Stop();
        // Clears any hook a test set, since those lambdas capture this fixture.
        kv::SetProcessMessagesHook(nullptr);
        ActionTest::TearDown();
    }
    // FailureOf yields the run's failure message: empty on success and also on a cancel, which the
    // cancel tests rely on.
    std::string Download(const std::string& url) {
        Options.UpdateWebAddress = url;
        return FailureOf([&] { Run->RunAction(kv::urDownload); });
    }
    std::string Archive() const { return ReadFile(Run->TempDir() + "baserad.zip"); }

    std::string Body;
    std::atomic<int> Heads{0}, Gets{0};
    // A shared pointer, so handlers that finish a moment after the fixture is gone still read a
    // live flag.
    std::shared_ptr<std::atomic<bool>> Stopping = std::make_shared<std::atomic<bool>>(false);
    // Last: stopped before the members its handlers read are destroyed.
    LocalHttpServer Origin;
};

TEST_F(DownloadTest, StreamsTheBodyIntoTheArchiveWithProgress) {
    EXPECT_EQ(Download(Origin.Url("/baserad.zip")), "");
    EXPECT_EQ(Archive(), Body);
    EXPECT_EQ(Run->AnnouncedSize(), 300'000);
    EXPECT_EQ(Heads, 1);
    EXPECT_EQ(Gets, 1);
    // A successful download opens step 1 and ends it with a check mark, with no message in
    // between.
    EXPECT_EQ(View.Events, std::vector<std::string>({"start 1", "end 1 check"}));
    ASSERT_GE(View.Progress.size(), 2u);
    // The last progress text is the empty one that hides the bar, so the final figure is the one
    // before it.
    const std::string& last = View.Progress[View.Progress.size() - 2];
    EXPECT_EQ(last.rfind("100% of 300.00K (at ", 0), 0u) << last;
    EXPECT_EQ(View.Progress.back(), "");  // hidden at the end
}

TEST_F(DownloadTest, ABodyWithoutALengthStillDownloads) {
    EXPECT_EQ(Download(Origin.Url("/nolength.zip")), "");
    EXPECT_EQ(Archive(), Body);
    EXPECT_EQ(Run->AnnouncedSize(), 0);
    // With no size known there is no percentage; the text shows only bytes and rate.
    for (const std::string& text : View.Progress) {
        EXPECT_EQ(text.find('%'), std::string::npos) << text;
    }
}

TEST_F(DownloadTest, FailuresEndWithTheSentenceAndTheClientsDescription) {
    struct Case {
        std::string url;
        std::string detail;  // the start of the third line
    };
    // Each case fails before or during the transfer. The detail is the client's description, or
    // the run's own sentence for the shrinking body.
    const Case cases[] = {
        {Origin.Url("/missing.zip"), "The requested URL returned error: 404"},
        {Origin.Url("/short.zip"), "transfer closed with 50000 bytes remaining to read"},
        {Origin.Url("/shrinking.zip"), "The transfer ended after 500 of the 1000 bytes announced."},
        {"http://127.0.0.1:1/baserad.zip", "Failed to connect to 127.0.0.1 port 1"},
        {"file:///etc/hostname", "Protocol \"file\" not supported"},
    };
    for (const Case& c : cases) {
        View.Events.clear();
        const std::string message = Download(c.url);
        EXPECT_EQ(message.rfind(kSentence + c.detail, 0), 0u) << message;
        EXPECT_EQ(View.Events.back(), "end 1 cross");
        // The message shown to the user is the second event, between the step's start and its
        // cross.
        EXPECT_EQ(View.Events[1], "message " + message);
    }
    // None of these cases reaches a route that counts GETs: missing.zip has no route, and the
    // others either count nothing or never reach the server.
    EXPECT_EQ(Gets, 0);
    // A failing HEAD writes nothing into the archive.
    Download(Origin.Url("/missing.zip"));
    // The archive file is still created; it is only left empty.
    EXPECT_TRUE(fs::exists(Run->TempDir() + "baserad.zip"));
    EXPECT_EQ(Archive(), "");
    // In French the message's first line changes; only that prefix is checked here.
    Options.Language = kv::lgFrench;
    EXPECT_EQ(Download(Origin.Url("/missing.zip"))
                  .rfind("Incapable de télécharger la base de données de radiodiffusion.\n", 0),
              0u);
}

TEST_F(DownloadTest, CancelDuringTheTransferEndsWithACrossAndNoMessage) {
    // The hook runs while the download processes messages. It cancels once more than five progress
    // texts exist and the last one carries a percentage, so the body is already arriving.
    kv::SetProcessMessagesHook([&] {
        if (View.Progress.size() > 5 && View.Progress.back().find('%') != std::string::npos) {
            Run->CancelToken().Cancel();  // the user presses Cancel while the bytes come in
        }
    });
    EXPECT_EQ(Download(Origin.Url("/slow.zip")), "");
    EXPECT_EQ(View.Events, std::vector<std::string>({"start 1", "end 1 cross"}));
    // The cancel must stop the transfer before all 2,000,000 announced bytes are written.
    EXPECT_LT(Archive().size(), 2'000'000u);
    EXPECT_EQ(View.Progress.back(), "");
}

TEST_F(DownloadTest, TheProxyIsUsedOnlyWhenItIsOn) {
    LocalHttpProxy proxy;
    Options.UseHttpProxy = true;
    Options.HttpProxyServer = "127.0.0.1";
    Options.HttpProxyPort = proxy.Port;
    EXPECT_EQ(Download(Origin.Url("/baserad.zip")), "");
    EXPECT_EQ(Archive(), Body);
    // The proxy sees both requests of one download.
    EXPECT_EQ(proxy.Requests, 2);  // HEAD and GET
    // Off again: direct, even with a proxy in the environment.
    Options.UseHttpProxy = false;
    ::setenv("http_proxy", proxy.Url("").c_str(), 1);
    const int directBefore = Gets;
    EXPECT_EQ(Download(Origin.Url("/baserad.zip")), "");
    ::unsetenv("http_proxy");
    EXPECT_EQ(proxy.Requests, 2);
    EXPECT_EQ(Gets, directBefore + 1);
    // A proxy that does not answer fails the download.
    Options.UseHttpProxy = true;
    // Nothing listens on port 1, so the connection to the proxy is refused and the download fails
    // with the usual sentence.
    Options.HttpProxyPort = 1;
    EXPECT_NE(Download(Origin.Url("/baserad.zip")).find(kSentence), std::string::npos);
}

TEST_F(DownloadTest, RedirectsAreFollowedWithinHttpOnly) {
    EXPECT_EQ(Download(Origin.Url("/moved.zip")), "");
    EXPECT_EQ(Archive(), Body);
    const std::string message = Download(Origin.Url("/to-file.zip"));
    EXPECT_EQ(message.rfind(kSentence, 0), 0u) << message;
    // The client's description of the refused redirect names the file protocol.
    EXPECT_NE(message.find("file"), std::string::npos) << message;
}

TEST_F(DownloadTest, AHeadTheServerDoesNotDoFallsBackToTheGetWithoutASize) {
    EXPECT_EQ(Download(Origin.Url("/nohead.zip")), "");
    EXPECT_EQ(Archive(), Body);
    // After the 405, no size is known, so AnnouncedSize stays 0 even though the body arrives
    // whole.
    EXPECT_EQ(Run->AnnouncedSize(), 0);
    EXPECT_EQ(Gets, 1);
}

// A server that hangs ends the download by the stall limit, or by Cancel; the limits are the
// run's (a user sets them with the headless options).
TEST_F(DownloadTest, AHangingServerEndsByTimeoutOrCancel) {
    // A one-second stall limit. Each hanging route would otherwise hold for 20 seconds, so
    // finishing within 10 seconds shows the limit ended it.
    Run->Settings().LowSpeedSeconds = 1;
    for (const char* path : {"/silent-head.zip", "/silent-get.zip", "/trickle.zip"}) {
        const auto start = std::chrono::steady_clock::now();
        const std::string message = Download(Origin.Url(path));
        EXPECT_EQ(message.rfind(kSentence + "Operation too slow", 0), 0u) << path << message;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << path;
    }
    // With no limit, the hook cancels after 300 ms. The outcome is no message and a cross, well
    // inside the 20-second hang.
    Run->Settings().LowSpeedSeconds = 0;  // no limit: only Cancel ends it
    const auto start = std::chrono::steady_clock::now();
    kv::SetProcessMessagesHook([&] {
        if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(300)) {
            Run->CancelToken().Cancel();
        }
    });
    EXPECT_EQ(Download(Origin.Url("/silent-head.zip")), "");
    EXPECT_EQ(View.Events.back(), "end 1 cross");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

// sha256sum's digest of a file: a reference the update's code did not produce.
std::string Sha256sum(const std::string& path) {
    // Quotes the path for the shell. The first 64 characters of sha256sum's line are the hex
    // digest; on failure the returned text can never equal a digest, so the comparison fails
    // visibly.
    FILE* pipe = ::popen(("sha256sum '" + path + "'").c_str(), "r");
    if (pipe == nullptr) {
        return "popen failed";
    }
    char line[256] = "";
    const bool read = std::fgets(line, sizeof line, pipe) != nullptr;
    ::pclose(pipe);
    return read ? std::string(line).substr(0, 64) : "sha256sum failed";
}

// The archive's size and checksum for the manifest are taken from the bytes as they are written.
// Whichever way the body came (redirected, without a length, cut and resumed, cut and started
// over, answered with the wrong part, over a stale file), they must be those of the file as it
// ends.
class DownloadChecksumTest : public ActionTest {
  protected:
    void SetUp() override {
        ActionTest::SetUp();
        // An odd size: the resume offset becomes 700,001 / 2 = 350,000, so a resumed file is
        // correct only if both halves join exactly.
        First = Pattern(700'001);
        // A second body with a different size and content, so a file that mixes in parts of First
        // cannot pass as Second.
        Second = std::string(650'003, 'n');
        for (std::size_t i = 0; i < Second.size(); i += 7) {
            Second[i] = static_cast<char>(i % 253);
        }
        // Every GET is recorded with the range it asked for; `answer` serves request number
        // `n` (from 1) of its path.
        const auto route = [this](const std::string& path, auto answer) {
            Server.Server.Get(path, [this, path, answer](const httplib::Request& request,
                                                         httplib::Response& response) {
                // n is the number of GETs for this path so far, including this one. A HEAD is
                // passed 0, so an answer can tell the HEAD (0), the first GET (1) and any retries
                // apart.
                int n = 0;
                {
                    // Handlers run on the server's threads while the test reads Ranges, hence the
                    // lock.
                    std::lock_guard<std::mutex> hold(Lock);
                    if (request.method == "GET") {
                        // A GET without a Range header records "", which is what the cases expect
                        // for a whole-file request.
                        Ranges[path].push_back(request.get_header_value("Range"));
                    }
                    n = static_cast<int>(Ranges[path].size());
                }
                answer(request.method == "HEAD" ? 0 : n, request, response);
            });
        };
        using Request = const httplib::Request&;
        using Response = httplib::Response&;
        route("/whole.zip", [this](int, Request, Response response) {
            // The ETag is the validator a client can use with If-Range.
            response.set_header("ETag", "\"one\"");
            response.set_content(First, "application/zip");
        });
        // A redirect with a body of its own, which is not the archive.
        route("/redirect.zip", [](int, Request, Response response) {
            response.status = 302;
            response.set_header("Location", "/whole.zip");
            // The redirect's own HTML body must not end up in the archive or count towards its
            // checksum.
            response.set_content("<p>Moved to /whole.zip</p>", "text/html");
        });
        route("/chunked.zip", [this](int, Request, Response response) {
            response.set_chunked_content_provider(
                "application/zip", [this](size_t offset, httplib::DataSink& sink) {
                    if (offset >= First.size()) {
                        sink.done();
                    } else {
                        // Pieces of 10,007 bytes do not divide 700,001 evenly, so the last piece
                        // is short.
                        sink.write(First.data() + offset,
                                   std::min<size_t>(10'007, First.size() - offset));
                    }
                    return true;
                });
        });
        route("/nohead.zip", [this](int n, Request, Response response) {
            if (n == 0) {
                response.status = 405;
                return;
            }
            response.set_content(First, "application/zip");
        });
        // Cut half way; the rest asked for with If-Range and served as a range.
        route("/resumed.zip", [this](int n, Request, Response response) {
            response.set_header("ETag", "\"one\"");
            if (n == 1) {
                // The first GET is cut half way; the retry asks for bytes=350000-, and httplib
                // serves set_content as that range.
                kvtest::SendHalfThenDrop(response, First);
                return;
            }
            response.set_content(First, "application/zip");
        });
        // Cut half way; the archive has changed meanwhile, so the whole new one comes.
        route("/changed.zip", [this](int n, Request request, Response response) {
            // The HEAD (0) and the first GET (1) both see ETag "one"; the retry sees "two", so its
            // If-Range no longer matches.
            if (n <= 1) {
                response.set_header("ETag", "\"one\"");
                if (n == 1) {
                    kvtest::SendHalfThenDrop(response, First);
                } else {
                    response.set_content(First, "application/zip");
                }
                return;
            }
            response.set_header("ETag", "\"two\"");
            // Clearing the parsed ranges stops httplib from slicing the body, so the whole Second
            // comes back as a full response.
            const_cast<httplib::Request&>(request).ranges.clear();
            response.set_content(Second, "application/zip");
        });
        // Cut half way, without a validator to resume with: started over.
        route("/novalidator.zip", [this](int n, Request, Response response) {
            // No ETag is sent, so the client has nothing to resume with and must start over with a
            // plain GET.
            if (n == 1) {
                kvtest::SendHalfThenDrop(response, First);
                return;
            }
            response.set_content(First, "application/zip");
        });
        // Cut half way; the range is answered with another part (the start again), which is
        // refused, and the whole is asked for once more.
        route("/wrongpart.zip", [this](int n, Request request, Response response) {
            response.set_header("ETag", "\"one\"");
            if (n == 1) {
                kvtest::SendHalfThenDrop(response, First);
                return;
            }
            // The client asked for the range from 350,000, but the answer claims bytes 0 to
            // 700,000 of 700,001. The client refuses that part and asks once more for the whole
            // file, which gives the third, empty, range.
            if (request.has_header("Range")) {
                const_cast<httplib::Request&>(request).ranges.clear();
                response.status = 206;
                response.set_header("Content-Range", "bytes 0-" + std::to_string(First.size() - 1) +
                                                         "/" + std::to_string(First.size()));
            }
            response.set_content(First, "application/zip");
        });
        // Announces 1,000 bytes and sends more.
        route("/toomuch.zip", [](int n, Request, Response response) {
            // The HEAD announces 1,000 bytes; the GET then sends three chunks of 1,000, that is
            // 3,000 bytes.
            if (n == 0) {
                response.set_content(std::string(1000, 'a'), "application/zip");
                return;
            }
            response.set_chunked_content_provider(
                "application/zip", [](size_t offset, httplib::DataSink& sink) {
                    if (offset >= 3000) {
                        sink.done();
                    } else {
                        sink.write(std::string(1000, 'a').data(), 1000);
                    }
                    return true;
                });
        });
        Server.Start();
        fs::create_directories(Run->TempDir());
        // Four attempts with no delay between them: the cut routes need two GETs, wrongpart.zip
        // three, and retries happen at once.
        Run->Settings().Retry.MaxAttempts = 4;
        Run->Settings().Retry.BaseDelaySeconds = 0;
        Run->Settings().Retry.MaxDelaySeconds = 0;
    }
    void TearDown() override {
        // The server stops first, so no handler is still running when the hook and the fixture go.
        Server.Stop();
        kv::SetProcessMessagesHook(nullptr);
        ActionTest::TearDown();
    }
    std::string ArchivePath() const { return Run->TempDir() + "baserad.zip"; }
    std::string Archive() const { return ReadFile(ArchivePath()); }
    std::string Download(const std::string& path) {
        Options.UpdateWebAddress = Server.Url(path);
        return FailureOf([&] { Run->RunAction(kv::urDownload); });
    }

    std::string First, Second;
    std::mutex Lock;
    std::map<std::string, std::vector<std::string>> Ranges;
    // Last: stopped before the members its handlers read are destroyed.
    LocalHttpServer Server;
};

TEST_F(DownloadChecksumTest, TheChecksumIsThatOfTheFileHoweverTheBodyCame) {
    struct Case {
        std::string path;
        const std::string& body;          // what the archive must hold at the end
        std::vector<std::string> ranges;  // the GETs' ranges, in order
    };
    // For First this is "bytes=350000-".
    const std::string half = "bytes=" + std::to_string(First.size() / 2) + "-";
    const Case cases[] = {
        {"/whole.zip", First, {""}},           {"/redirect.zip", First, {""}},
        {"/chunked.zip", First, {""}},         {"/nohead.zip", First, {""}},
        {"/resumed.zip", First, {"", half}},   {"/changed.zip", Second, {"", half}},
        {"/novalidator.zip", First, {"", ""}}, {"/wrongpart.zip", First, {"", half, ""}},
    };
    for (const Case& c : cases) {
        // A stale, longer file where the archive goes: none of it may count.
        WriteFile(ArchivePath(), std::string(1'000'000, 's'));
        EXPECT_EQ(Download(c.path), "") << c.path;
        EXPECT_EQ(Archive(), c.body) << c.path;
        const kv::TManifest& archive = Run->DownloadedArchive();
        // sha256sum reads the file independently, so the manifest's checksum must describe the
        // file on disk, not the bytes the server sent.
        EXPECT_EQ(archive.ArchiveSha256, Sha256sum(ArchivePath())) << c.path;
        // The size must be that of the final body, for example 650,003 for changed.zip, whatever
        // was sent and dropped before.
        EXPECT_EQ(archive.ArchiveSize, static_cast<long long>(c.body.size())) << c.path;
        std::lock_guard<std::mutex> hold(Lock);
        EXPECT_EQ(Ranges[c.path], c.ranges) << c.path;
    }
}

// A download that fails or is cancelled leaves no checksum that a manifest could record.
TEST_F(DownloadChecksumTest, AFailedOrCancelledDownloadHasNoChecksum) {
    const std::string message = Download("/toomuch.zip");
    EXPECT_NE(message.find("The server sent more than the 1000 bytes it announced."),
              std::string::npos)
        << message;
    // After a failure the manifest holds an empty checksum and a size of -1.
    EXPECT_EQ(Run->DownloadedArchive().ArchiveSha256, "");
    EXPECT_EQ(Run->DownloadedArchive().ArchiveSize, -1);

    // Cancelled once part of the body is in.
    kv::SetProcessMessagesHook([&] {
        const std::string& text = View.Progress.empty() ? "" : View.Progress.back();
        // Cancels once a percentage shows that does not start with "0%", so some of the body is
        // already in the file.
        if (text.find('%') != std::string::npos && text.rfind("0%", 0) != 0) {
            Run->CancelToken().Cancel();
        }
    });
    EXPECT_EQ(Download("/whole.zip"), "");
    EXPECT_EQ(View.Events.back(), "end 1 cross");
    // A cancelled download leaves an empty checksum as well.
    EXPECT_EQ(Run->DownloadedArchive().ArchiveSha256, "");
}

TEST(DownloadProgress, ShowsPercentThousandsAndRate) {
    struct Case {
        double received, size, rate;
        kv::TLanguage language;
        const char* text;
    };
    // Sizes show in thousands of bytes with two decimals, so 1,234,567 gives 1234.57K. The rate is
    // shown as given, so 12.5 gives 12.50K/sec. 1,990 of 2,000 is 99.5%, shown as 100%. A size of
    // 0 drops the percentage and shows only the received 123.46K.
    const Case cases[] = {
        {1'000'000, 2'000'000, 12.5, kv::lgEnglish, "50% of 2000.00K (at 12.50K/sec)"},
        {1'000'000, 2'000'000, 12.5, kv::lgFrench, "50% de 2000.00K (à 12.50K/sec)"},
        {0, 1'234'567, 0, kv::lgEnglish, "0% of 1234.57K (at 0.00K/sec)"},
        {1'990, 2'000, 1, kv::lgEnglish, "100% of 2.00K (at 1.00K/sec)"},
        {123'456, 0, 3.333, kv::lgEnglish, "123.46K (at 3.33K/sec)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kv::TUpdateRun::ProgressText(c.received, c.size, c.rate, c.language), c.text);
    }
}

}  // namespace
