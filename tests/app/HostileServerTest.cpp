// The update against a server that lies, an address that holds a password, archives whose names
// hold controls or whose sizes cannot be taken, and a planted listing that surprises: the real
// program (or the real run) against a local server of the test's own.

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>

#include "app/Trunreport.h"
#include "common/Maskedaddress.h"
#include "common/Registry.h"
#include "common/Trunlog.h"
#include "support/ActionFixture.h"
#include "support/LocalHttpServer.h"
#include "support/VelmoraProcess.h"
#include "support/ZipMaker.h"
#include "xbase/Txbcontext.h"

namespace {

using namespace kvtest;

constexpr std::size_t kMiB = 1024 * 1024;

// Whether `text` holds a C1 control character (U+0080 to U+009F) in UTF-8, or the byte 0x1B.
bool HoldsControls(const std::string& text) {
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const auto next = static_cast<unsigned char>(text[i + 1]);
        if (lead == 0xC2 && next >= 0x80 && next <= 0x9F) {
            return true;
        }
    }
    return text.find('\x1B') != std::string::npos;
}

class HostileServerTest : public ActionTest {
  protected:
    void SetUp() override {
        ActionTest::SetUp();
        Fm = Table({"FM one", "FM two"});
        Zip = Archive({{"FMSTATIO.DBF", Fm}});
        // The archive with a strong validator, whatever is asked.
        Server.Server.Get("/plain.zip", [this](const httplib::Request&, httplib::Response& r) {
            std::lock_guard<std::mutex> hold(Lock);
            r.set_header("ETag", "\"one\"");
            r.set_content(Zip, "application/zip");
        });
        // Cuts every whole transfer half way (only the first one when Once is set), and
        // answers the request for the rest with the archive from its first byte.
        Server.Server.Get("/range-liar.zip", [this](const httplib::Request& request,
                                                    httplib::Response& response) {
            std::lock_guard<std::mutex> hold(Lock);
            response.set_header("ETag", "\"one\"");
            if (request.method == "HEAD") {
                ++Heads;
                response.set_content(Zip, "application/zip");
                return;
            }
            // Before the fix the run never stopped asking: the server gives up for it.
            if (++Gets > 40) {
                response.status = 404;
                return;
            }
            if (request.has_header("Range")) {
                const_cast<httplib::Request&>(request).ranges.clear();
                response.status = 206;
                response.set_header("Content-Range", "bytes 0-" + std::to_string(Zip.size() - 1) +
                                                         "/" + std::to_string(Zip.size()));
                response.set_content(Zip, "application/zip");
                return;
            }
            if (Once && Gets > 1) {
                response.set_content(Zip, "application/zip");
                return;
            }
            kvtest::SendHalfThenDrop(response, Zip);  // the connection drops
        });
        // Answers every request with the status of its path, and the archive when the status
        // has a body.
        Server.Server.Get(R"(/status/(\d+))", [this](const httplib::Request& request,
                                                     httplib::Response& response) {
            response.status = std::stoi(request.matches[1]);
            if (response.status != 204 && response.status != 304) {
                response.set_content(Zip, "application/zip");
            }
            if (response.status == 206) {
                response.set_header("Content-Range", "bytes 0-" + std::to_string(Zip.size() - 1) +
                                                         "/" + std::to_string(Zip.size()));
            }
        });
        Server.Server.Get("/validated.zip",
                          [this](const httplib::Request& request, httplib::Response& response) {
                              response.set_header("ETag", "\"one\"");
                              if (request.get_header_value("If-None-Match") == "\"one\"") {
                                  response.status = 304;
                                  return;
                              }
                              response.set_content(Zip, "application/zip");
                          });
        Server.Server.Get(
            "/private.zip", [this](const httplib::Request& request, httplib::Response& response) {
                // "reader:s3cr@t"
                if (request.get_header_value("Authorization") != "Basic cmVhZGVyOnMzY3JAdA==") {
                    response.status = 401;
                    return;
                }
                response.set_header("ETag", "\"one\"");
                response.set_content(Zip, "application/zip");
            });
        Server.Server.Get("/names.zip", [this](const httplib::Request&, httplib::Response& r) {
            std::lock_guard<std::mutex> hold(Lock);
            r.set_content(Zip, "application/zip");
        });
        auto stopping = Stopping;
        // Two MiB announced (HEAD and GET alike).
        Server.Server.Get("/two-mib.zip", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(std::string(2 * kMiB, 'z'), "application/zip");
        });
        // No size announced, and no end: 64 MiB at most, so that the run ends even if not stopped.
        Server.Server.Get(
            "/endless.zip", [stopping](const httplib::Request&, httplib::Response& response) {
                response.set_chunked_content_provider(
                    "application/zip", [stopping](size_t offset, httplib::DataSink& sink) {
                        if (offset >= 64 * kMiB || *stopping) {
                            sink.done();
                            return true;
                        }
                        const std::string chunk(64 * 1024, 'e');
                        return sink.write(chunk.data(), chunk.size());
                    });
            });
        // HEAD announces 1,000 bytes; the GET then sends without end.
        Server.Server.Get("/growing.zip", [stopping](const httplib::Request& request,
                                                     httplib::Response& response) {
            if (request.method == "HEAD") {
                response.set_content(std::string(1000, 'g'), "application/zip");
                return;
            }
            response.set_chunked_content_provider(
                "application/zip", [stopping](size_t offset, httplib::DataSink& sink) {
                    if (offset >= 64 * kMiB || *stopping) {
                        sink.done();
                        return true;
                    }
                    const std::string chunk(64 * 1024, 'g');
                    return sink.write(chunk.data(), chunk.size());
                });
        });
        Server.Start();
    }
    void TearDown() override {
        *Stopping = true;
        Server.Stop();
        ActionTest::TearDown();
    }
    std::string Archive(const std::vector<ZipMember>& members) {
        const std::string path = (Root / "made.zip").string();
        MakeZip(path, members);
        return ReadFile(path);
    }
    VelmoraResult Velmora(const std::string& url, std::vector<std::string> more = {}) {
        std::vector<std::string> arguments = {
            "--headless", "--folder", Database.string(), "--ndx", "off",           "--mdx", "off",
            "--url",      url,        "--retries",       "0",     "--retry-delay", "0"};
        arguments.insert(arguments.end(), more.begin(), more.end());
        return RunVelmora(Root / ("run" + std::to_string(++Runs)), arguments);
    }
    std::string Log() const { return ReadFile(Registry.StateFolder() / "orvant" / "velmora.log"); }
    // The request counts, reset.
    void Reset() {
        std::lock_guard<std::mutex> hold(Lock);
        Gets = Heads = 0;
    }

    std::mutex Lock;
    std::string Fm, Zip;
    int Gets = 0, Heads = 0, Runs = 0;
    std::atomic<bool> Once{false};
    std::shared_ptr<std::atomic<bool>> Stopping = std::make_shared<std::atomic<bool>>(false);
    // Last: stopped before the members its handlers read are destroyed.
    LocalHttpServer Server;
};

// A server that cuts every whole transfer half way, and answers the request for the rest with
// the archive from its first byte: before, the run asked again and again, without a wait.
TEST_F(HostileServerTest, ARangeAnsweredWithAnotherPartIsAFailedTryWithinTheRetries) {
    const std::string mismatch =
        "The server did not answer the request for the rest of the archive, from byte " +
        std::to_string(Zip.size() / 2) + ", with that part.";

    // Every whole transfer cut: three retries are four tries, the lying answer among them.
    Reset();
    const VelmoraResult failed = Velmora(Server.Url("/range-liar.zip"), {"--retries", "3"});
    EXPECT_EQ(failed.Code, 1) << failed.All();
    EXPECT_EQ(failed.LastLine(), "failed");
    EXPECT_LE(Gets, 2 * (3 + 1));
    EXPECT_GE(Gets, 4);
    EXPECT_NE(failed.Out.find(mismatch + "\n       Attempt 3 of 4 in "), std::string::npos)
        << failed.Out;
    EXPECT_EQ(failed.Out.find("Attempt 5"), std::string::npos) << failed.Out;
    EXPECT_FALSE(fs::exists(Database / "FMSTATIO.DBF"));

    // The first cut only: the part asked for does not come, the whole archive does.
    Once = true;
    Reset();
    const VelmoraResult updated = Velmora(Server.Url("/range-liar.zip"), {"--retries", "3"});
    EXPECT_EQ(updated.Code, 0) << updated.All();
    EXPECT_EQ(Gets, 3);  // cut, the wrong part, the whole
    EXPECT_NE(updated.Out.find(mismatch), std::string::npos) << updated.Out;
    EXPECT_EQ(ReadFile(Database / "FMSTATIO.DBF"), Fm);

    // On the last try the wrong part ends the run.
    Once = false;
    Reset();
    const VelmoraResult single = Velmora(Server.Url("/range-liar.zip"), {"--retries", "1"});
    EXPECT_EQ(single.Code, 1) << single.All();
    EXPECT_EQ(Gets, 2);
    EXPECT_NE(single.Err.find(mismatch), std::string::npos) << single.Err;
}

// Only a 200 (or the 206 of a resume) is an archive; a 304 only answers a scheduled run's
// question. Each of these once went on to install the body, or an empty archive.
TEST_F(HostileServerTest, AFinalStatusThatIsNotTheArchiveFailsTheDownload) {
    for (const int status : {300, 203, 204, 206, 304, 302}) {
        SCOPED_TRACE(status);
        const VelmoraResult result = Velmora(Server.Url("/status/" + std::to_string(status)));
        EXPECT_EQ(result.Code, 1) << result.All();
        EXPECT_EQ(result.LastLine(), "failed");
        EXPECT_NE(result.Err.find("Unable to download broadcasting database.\nThe URL of the data "
                                  "file to be downloaded may be invalid or your may have a "
                                  "problem with your Internet connection.\nThe server answered "
                                  "with the HTTP status " +
                                  std::to_string(status) + " instead of the archive."),
                  std::string::npos)
            << result.Err;
        EXPECT_FALSE(fs::exists(Database / "FMSTATIO.DBF"));
    }
    // A scheduled run's 304 still means the folder is current.
    ASSERT_EQ(Velmora(Server.Url("/validated.zip")).Code, 0);
    const VelmoraResult unchanged = Velmora(Server.Url("/validated.zip"));
    EXPECT_EQ(unchanged.Code, 0) << unchanged.All();
    EXPECT_EQ(unchanged.LastLine(), "unchanged");
}

// A password in the download address reaches the server and nowhere else: not the manifest
// (readable by others), the log, the terminal or the summary.
TEST_F(HostileServerTest, APasswordInTheAddressIsNeverWrittenNorShown) {
    const std::string secret = "s3cr%40t";  // "s3cr@t", percent-encoded in the address
    const std::string url =
        "http://reader:" + secret + "@127.0.0.1:" + std::to_string(Server.Port) + "/private.zip";
    const std::string shown =
        "http://reader:***@127.0.0.1:" + std::to_string(Server.Port) + "/private.zip";

    const VelmoraResult updated = Velmora(url, {"--json"});
    EXPECT_EQ(updated.Code, 0) << updated.All();
    const VelmoraResult unchanged = Velmora(url);
    EXPECT_EQ(unchanged.LastLine(), "unchanged") << unchanged.All();
    const VelmoraResult missing =
        Velmora("http://reader:" + secret + "@127.0.0.1:1/private.zip", {"--json"});
    EXPECT_EQ(missing.Code, 1);

    const std::string manifest = ReadFile(Database / ".velmora" / "manifest");
    EXPECT_NE(manifest.find("url " + shown + "\n"), std::string::npos) << manifest;
    EXPECT_NE(Log().find("run started: " + shown), std::string::npos) << Log();
    for (const auto& [what, text] : {std::pair<std::string, std::string>{"manifest", manifest},
                                     {"log", Log()},
                                     {"first run", updated.All()},
                                     {"second run", unchanged.All()},
                                     {"failed run", missing.All()}}) {
        EXPECT_EQ(text.find("s3cr"), std::string::npos) << what << ":\n" << text;
    }

    // An address that names only the user takes the password kept for that server.
    fs::remove_all(Database);
    fs::create_directories(Database);
    WriteFile(Registry.UserFile().parent_path() / "credentials",
              "server 127.0.0.1:" + std::to_string(Server.Port) + " reader " + secret + "\n");
    const VelmoraResult stored =
        Velmora("http://reader@127.0.0.1:" + std::to_string(Server.Port) + "/private.zip");
    EXPECT_EQ(stored.Code, 0) << stored.All();
    EXPECT_EQ(ReadFile(Database / "FMSTATIO.DBF"), Fm);
}

TEST(MaskedAddress, OnlyThePasswordOfTheUserInformationIsMasked) {
    const std::pair<const char*, const char*> cases[] = {
        {"http://user:pass@host/a.zip", "http://user:***@host/a.zip"},
        {"https://user:p@ss:w@host:8080/a.zip?x=1", "https://user:***@host:8080/a.zip?x=1"},
        {"user:pass@host/a.zip", "user:***@host/a.zip"},
        {"http://user:@host/", "http://user:***@host/"},
        {"http://[::1]:8080/a.zip", "http://[::1]:8080/a.zip"},
        {"http://user@host/a.zip", "http://user@host/a.zip"},
        {"http://host/a:b@c.zip", "http://host/a:b@c.zip"},
        {"http://host/a.zip?who=a:b@c", "http://host/a.zip?who=a:b@c"},
        {"http://host:80", "http://host:80"},
        {"", ""},
    };
    for (const auto& [address, shown] : cases) {
        EXPECT_EQ(kv::MaskedAddress(address), shown) << address;
    }
}

// Names with C1 controls (CSI, NEL) once reached the terminal and the log; names decoded from
// UTF-8 or code page 437 are judged by their characters, so É passes.
TEST_F(HostileServerTest, ArchiveMemberNamesAreJudgedByTheirCharacters) {
    // Clears the UTF-8 flag of a single-member archive, in the local and the central header,
    // and puts `raw` in place of `name` (of the same length) there.
    auto unflagged = [](std::string zip, const std::string& name = "",
                        const std::string& raw = "") {
        for (const auto& [signature, offset] : {std::pair<const char*, size_t>{"PK\3\4", 7},
                                                std::pair<const char*, size_t>{"PK\1\2", 9}}) {
            const size_t at = zip.find(signature);
            EXPECT_NE(at, std::string::npos);
            zip[at + offset] = static_cast<char>(zip[at + offset] & ~0x08);
        }
        for (size_t at = name.empty() ? std::string::npos : zip.find(name); at != std::string::npos;
             at = zip.find(name, at + 1)) {
            zip.replace(at, name.size(), raw);
        }
        return zip;
    };
    struct Case {
        const char* what;
        std::string zip;
        std::string installed;  // the file installed, or "" when the archive is refused
    };
    const Case cases[] = {
        {"CSI, flagged UTF-8",
         Archive({{"FM\xC2\x9B"
                   "31mSTATIO.DBF",
                   Fm}}),
         ""},
        {"NEL, flagged UTF-8", Archive({{"FM\xC2\x85STATIO.DBF", Fm}}), ""},
        {"CSI, unflagged but reading as UTF-8",
         unflagged(Archive({{"FM\xC2\x9B"
                             "31mSTATIO.DBF",
                             Fm}})),
         ""},
        {"TAB", Archive({{"FM\tSTATIO.DBF", Fm}}), ""},
        {"É, flagged UTF-8", Archive({{"RÉGION.DBF", Fm}}), "RÉGION.DBF"},
        {"É, unflagged", unflagged(Archive({{"RÉGION.DBF", Fm}})), "RÉGION.DBF"},
        // 0x82 is é in code page 437, in which an unflagged name that is no UTF-8 is read.
        {"code page 437", unflagged(Archive({{"RXGION.DBF", Fm}}), "RXGION", "R\x82GION"),
         "RéGION.DBF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            std::lock_guard<std::mutex> hold(Lock);
            Zip = c.zip;
        }
        fs::remove_all(Database);
        fs::create_directories(Database);
        const VelmoraResult result = Velmora(Server.Url("/names.zip"));
        EXPECT_FALSE(HoldsControls(result.All())) << result.All();
        if (c.installed.empty()) {
            EXPECT_EQ(result.Code, 1) << result.All();
            EXPECT_NE(result.Err.find("The name of the archive member FM?"), std::string::npos)
                << result.Err;
            EXPECT_NE(result.Err.find("holds control characters."), std::string::npos);
            EXPECT_EQ(Snapshot(Database), (std::map<std::string, std::string>{}));
        } else {
            EXPECT_EQ(result.Code, 0) << result.All();
            EXPECT_EQ(ReadFile(Database / c.installed), Fm);
        }
    }
    EXPECT_FALSE(HoldsControls(Log())) << Log();
}

// The largest archive accepted: an announced size is judged before anything is written, a body
// without one is stopped when it passes the limit, a body is stopped when it passes what it
// announced.
TEST_F(HostileServerTest, AnArchiveTooLargeIsStoppedBeforeItFillsTheDisk) {
    auto bytes = [](const VelmoraResult& result) {
        const std::string key = "\"bytes_downloaded\":";
        const std::size_t at = result.Out.find(key);
        return at == std::string::npos ? -1LL : std::stoll(result.Out.substr(at + key.size()));
    };
    const std::string limit = "MB: the setting MaxArchiveMB (--max-archive-mb for a headless run).";

    // The registry's limit, refused on what HEAD announced: nothing downloaded.
    {
        kv::TRegistry registry(kv::TRootKey::HKEY_CURRENT_USER);
        registry.OpenKey("Software\\Orvant\\Velmora", true);
        registry.WriteInteger("MaxArchiveMB", 1);
    }
    const VelmoraResult announced = Velmora(Server.Url("/two-mib.zip"), {"--json"});
    EXPECT_EQ(announced.Code, 1) << announced.All();
    EXPECT_NE(announced.Err.find("The archive (2097152 bytes) is larger than the largest archive "
                                 "accepted, 1 " +
                                 limit),
              std::string::npos)
        << announced.Err;
    EXPECT_EQ(bytes(announced), 0) << announced.Out;
    // The option wins over the registry.
    EXPECT_NE(Velmora(Server.Url("/two-mib.zip"), {"--max-archive-mb", "3"})
                  .Err.find("Unable to extract files from zip."),
              std::string::npos);
    EXPECT_EQ(Velmora(Server.Url("/two-mib.zip"), {"--max-archive-mb", "0"}).Code, 64);

    // Without a size: stopped at the limit, not at the end of the body.
    const VelmoraResult endless =
        Velmora(Server.Url("/endless.zip"), {"--json", "--max-archive-mb", "2"});
    EXPECT_EQ(endless.Code, 1) << endless.All();
    EXPECT_NE(endless.Err.find("The archive (more than 2097152 bytes) is larger than the largest "
                               "archive accepted, 2 " +
                               limit),
              std::string::npos)
        << endless.Err;
    EXPECT_LE(bytes(endless), static_cast<long long>(2 * kMiB)) << endless.Out;
    EXPECT_GE(bytes(endless), static_cast<long long>(kMiB)) << endless.Out;

    // Past what HEAD announced: stopped there.
    const VelmoraResult growing = Velmora(Server.Url("/growing.zip"), {"--json"});
    EXPECT_EQ(growing.Code, 1) << growing.All();
    EXPECT_NE(growing.Err.find("The server sent more than the 1000 bytes it announced."),
              std::string::npos)
        << growing.Err;
    EXPECT_LE(bytes(growing), 1000) << growing.Out;
}

// What must be written has to fit on the temporary folder's file system, judged before the first
// byte: the archive from its announced size, the members from their declared sizes.
TEST_F(HostileServerTest, WhatDoesNotFitTheTemporaryFileSystemIsRefusedBeforeWriting) {
    const std::string member(400'000, '\0');  // compresses to almost nothing
    {
        std::lock_guard<std::mutex> hold(Lock);
        Zip = Archive({{"FMSTATIO.DBF", Fm}, {"CONTOURS.DBF", member}});
    }
    Options.UpdateWebAddress = Server.Url("/plain.zip");
    const std::string temp = Run->TempDir();
    long long room = -1;
    Probe->Free = [&](const std::string& path) {
        return path == temp ? room : kv::TSystemProbe().FreeBytes(path);
    };
    Probe->DriveOf = [](const std::string&) { return std::string("/tmpfs"); };
    fs::create_directories(temp);

    // The archive itself does not fit.
    room = static_cast<long long>(Zip.size()) - 1;
    EXPECT_EQ(FailureOf([&] { Run->RunAction(kv::urDownload); }),
              "Unable to download broadcasting database.\nThe URL of the data file to be "
              "downloaded may be invalid or your may have a problem with your Internet "
              "connection.\nThe archive (" +
                  std::to_string(Zip.size()) + " bytes) does not fit on the file system of " +
                  temp + " (/tmpfs), which has " + std::to_string(room) + " bytes free.");
    EXPECT_EQ(ReadFile(temp + "baserad.zip"), "");

    // It does; its members, 400 KB and more once extracted, do not.
    room = 300'000;
    ASSERT_EQ(FailureOf([&] { Run->RunAction(kv::urDownload); }), "");
    EXPECT_EQ(FailureOf([&] { Run->RunAction(kv::urUnzip); }),
              "Unable to extract files from zip.\nThe files of the archive need " +
                  std::to_string(Fm.size() + member.size()) + " bytes; the file system of " + temp +
                  " (/tmpfs) has 300000 bytes free.");
    EXPECT_FALSE(fs::exists(temp + "FMSTATIO.DBF"));
    EXPECT_FALSE(fs::exists(temp + "CONTOURS.DBF"));
}

// A planted listing whose groups replace each other, whose tag names are cut or would not be
// read by other dBASE programs is built as it says, and the run says what it found.
TEST_F(HostileServerTest, TheListingsSurprisesAreShownAndLogged) {
    {
        std::lock_guard<std::mutex> hold(Lock);
        Zip = Archive({{"AAA.DBF", Table({"a"})}, {"BBB.DBF", Table({"b"})}});
    }
    WriteFile(Program / "listmdx.dat",
              "/ planted\r\n"
              "AAA NAME NAME\r\n"
              "AAA ../../x NAME\r\n"
              "BBB NAME NAME\r\n"
              "AAA ABCDEFGHI\xC9X UPPER(NAME)\r\n");  // code page 1252: ABCDEFGHIÉX
    Options.CreateMdx = true;
    Options.CreateNdx = false;
    Options.UpdateWebAddress = Server.Url("/plain.zip");
    Run->SetSystemProbe(std::make_unique<kv::TSystemProbe>());
    // The run as the program reports it: to the terminal's view and to the log.
    kv::TRunLog log;
    log.Open((Root / "run.log").string());
    kv::TRunReport report(&View, log);
    kv::TUpdateRun run(Options, report, Program.string() + "/");
    run.SetTempDir((Root / "tmp" / "_updateZelb_2_0").string() + "/");
    ASSERT_EQ(run.Run(), kv::TRunOutcome::Succeeded) << testing::PrintToString(View.Failures);

    const std::string where = (Program / "listmdx.dat").string() + ", line ";
    const std::string remarks =
        where +
        "3: the tag name ../../X holds characters other dBASE programs do not accept (a "
        "letter, then letters, digits and _).\n" +
        where + "5: the tags of AAA from here replace those of its group of lines at line 2.\n" +
        where + "5: the tag name ABCDEFGHIÉX is cut to ABCDEFGHIÉ (10 characters).\n" + where +
        "5: the tag name ABCDEFGHIÉ holds characters other dBASE programs do not accept (a "
        "letter, then letters, digits and _).";
    const auto messages = View.Only("message ");
    EXPECT_NE(std::find(messages.begin(), messages.end(), "message " + remarks), messages.end())
        << testing::PrintToString(messages);
    EXPECT_EQ(messages.back(), "message Update completed successfully\n" + remarks);
    const std::string logged = ReadFile(Root / "run.log");
    EXPECT_NE(logged.find("message: " + where + "3: the tag name ../../X"), std::string::npos)
        << logged;

    // Built as the listing says: AAA's second group made its index anew, with the cut name.
    kv::TXbContext context;
    kv::TXbTable* table = context.Open((Database / "AAA.DBF").string());
    ASSERT_NE(table, nullptr) << context.ErrorMessage();
    ASSERT_NE(table->Index(), nullptr);
    std::vector<std::string> names;
    for (const auto& tag : table->Index()->Tags()) {
        names.push_back(tag.Name);  // as stored: code page 1252
    }
    EXPECT_EQ(names, std::vector<std::string>{"ABCDEFGHI\xC9"});
    // Stored as 10 bytes of code page 1252, as other programs read it.
    EXPECT_NE(ReadFile(Database / "AAA.MDX").find(std::string("ABCDEFGHI\xC9\0", 11)),
              std::string::npos);
}

}  // namespace
