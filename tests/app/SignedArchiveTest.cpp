// Archives signed with minisign by the publisher: with its key set, an update installs only an
// archive whose signature verifies, and refuses every other one before extracting anything.

#include <gtest/gtest.h>

#include <map>

#include "app/Tmanifest.h"
#include "support/ActionFixture.h"
#include "support/LocalHttpServer.h"
#include "support/Minisigner.h"
#include "support/VelmoraProcess.h"
#include "support/ZipMaker.h"

namespace {

using namespace kvtest;

// Each test gets a real system probe, two signing keys, two zip archives and a local HTTP server.
// The archives hold different FM tables and provinces. The server answers only what Serve put in
// Served and records every request in Asked.
class SignedArchiveTest : public ActionTest {
  protected:
    void SetUp() override {
        ActionTest::SetUp();
        // Sets a kv::TSystemProbe on this run, so the preparation checks look at the actual disk.
        Run->SetSystemProbe(std::make_unique<kv::TSystemProbe>());
        // With both index kinds off, a run does not need the NDX or MDX helper programs next to
        // the program.
        Options.CreateNdx = Options.CreateMdx = false;
        // Only Publisher's key is configured below; Stranger exists to produce signatures by a
        // wrong key.
        Publisher.emplace(Root / "keys", "publisher");
        Stranger.emplace(Root / "keys", "stranger");
        // The two FM tables have different rows (300 against 200 entries), so FMSTATIO.DBF after a
        // run shows which archive was installed.
        FmA = Table(std::vector<std::string>(300, "FM station A"));
        FmB = Table(std::vector<std::string>(200, "FM station B"));
        ArchiveA = Root / "a.zip";
        ArchiveB = Root / "b.zip";
        MakeZip(ArchiveA.string(), {{"FMSTATIO.DBF", FmA}, {"PROVINCE.DBF", Table({"QC"})}});
        MakeZip(ArchiveB.string(), {{"FMSTATIO.DBF", FmB}, {"PROVINCE.DBF", Table({"ON"})}});
        Server.Server.Get(".*",
                          [this](const httplib::Request& request, httplib::Response& response) {
                              // Rebuilds path plus "?name=value", so a request with a query is
                              // looked up under the same key a test wrote into Served.
                              std::string target = request.path;
                              if (!request.params.empty()) {
                                  target += "?";
                                  for (const auto& [name, value] : request.params) {
                                      target += name + "=" + value;
                                  }
                              }
                              // Requests are recorded before the lookup, including those that get
                              // a 404, so a test can check the last URL asked for or that none
                              // was.
                              Asked.push_back(target);
                              const auto found = Served.find(target);
                              // A URL missing from Served gets a 404; this is how the "no
                              // signature file" case is produced.
                              if (found == Served.end()) {
                                  response.status = 404;
                                  return;
                              }
                              response.set_content(found->second, "application/octet-stream");
                          });
        Server.Start();
        Options.UpdateWebAddress = Server.Url("/baserad.zip");
        // KeyLine is the public-key form the settings take; runs therefore verify against
        // Publisher unless a test changes it.
        Options.UpdatePublicKey = Publisher->KeyLine();
        // A stale FMSTATIO.DBF in the database lets a test see whether a run replaced it.
        WriteFile(Database / "FMSTATIO.DBF", "old fm");
    }

    // Serves `archive` at /baserad.zip and `signature` beside it ("" for none).
    void Serve(const fs::path& archive, const std::string& signature) {
        // Clearing first drops an earlier case's signature, so passing "" leaves the .minisig URL
        // unanswered.
        Served.clear();
        Served["/baserad.zip"] = ReadFile(archive);
        if (!signature.empty()) {
            Served["/baserad.zip.minisig"] = signature;
        }
    }
    // The signature `signer` makes of `archive`.
    std::string Signature(const Minisigner& signer, const fs::path& archive,
                          const std::string& comment, bool legacy = false) {
        // Every call signs into this same file and reads it back, so only the returned string
        // survives the next call.
        const fs::path to = Root / "signature.minisig";
        signer.Sign(archive, comment, legacy, to);
        return ReadFile(to);
    }
    kv::TManifest Installed() {
        kv::TManifest manifest;
        // EXPECT_TRUE records a failed load but still returns the manifest, so the caller's
        // comparison also runs.
        EXPECT_TRUE(manifest.Load(Options.DatabaseDir));
        return manifest;
    }

    // Held in optionals so they can be built in SetUp, after the base fixture has set Root.
    std::optional<Minisigner> Publisher, Stranger;
    std::string FmA, FmB;
    fs::path ArchiveA, ArchiveB;
    std::map<std::string, std::string> Served;
    std::vector<std::string> Asked;
    // Last: stopped before the members its handlers read are destroyed.
    LocalHttpServer Server;
};

TEST_F(SignedArchiveTest, AnArchiveSignedInEitherFormInstallsAndTellsItsTrustedComment) {
    struct Case {
        bool legacy;
        fs::path archive;
        std::string fm;
        std::string comment, shown;  // the trusted comment, and as shown and recorded
    };
    // The shown form is escaped: the first comment's tabs come back as the two characters \t, and
    // the second comment's escape byte comes back as the text \x1B. Both the message and the
    // manifest store the escaped form.
    const Case cases[] = {
        {false, ArchiveA, FmA, "timestamp:1765000000\tfile:baserad.zip\thashed",
         "timestamp:1765000000\\tfile:baserad.zip\\thashed"},
        {true, ArchiveB, FmB, "extract of 2026-12-13 \x1b[31mred",
         "extract of 2026-12-13 \\x1B[31mred"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legacy ? "legacy" : "prehashed");
        Serve(c.archive, Signature(*Publisher, c.archive, c.comment, c.legacy));
        // Clearing the events makes back() the final message of this case's run.
        View.Events.clear();
        EXPECT_EQ(Run->Run(), kv::TRunOutcome::Succeeded);
        // The streamed Failures[0] is evaluated only when the assertion fails, that is, when the
        // vector has an element.
        ASSERT_TRUE(View.Failures.empty()) << View.Failures[0];
        EXPECT_EQ(ReadFile(Database / "FMSTATIO.DBF"), c.fm);
        EXPECT_EQ(View.Events.back(),
                  "message Update completed successfully\nSigned with the "
                  "publisher's key " +
                      Publisher->KeyId() + ": " + c.shown);
        EXPECT_TRUE(Run->SignatureVerified());
        EXPECT_EQ(Installed().SignatureKeyId, Publisher->KeyId());
        EXPECT_EQ(Installed().TrustedComment, c.shown);
    }
    // The signature sits beside the archive, the address's query after it.
    Options.UpdateWebAddress = Server.Url("/baserad.zip?edition=2");
    // Served is not cleared, so the earlier /baserad.zip entries stay, but only the query URLs are
    // asked for.
    Served["/baserad.zip?edition=2"] = ReadFile(ArchiveA);
    Served["/baserad.zip.minisig?edition=2"] = Signature(*Publisher, ArchiveA, "with a query");
    Asked.clear();
    EXPECT_EQ(Run->Run(), kv::TRunOutcome::Succeeded);
    // The last request of the run is the signature's, made after the archive's.
    EXPECT_EQ(Asked.back(), "/baserad.zip.minisig?edition=2");
    EXPECT_EQ(Installed().TrustedComment, "with a query");
}

TEST_F(SignedArchiveTest, EveryBadSignatureIsRefusedBeforeAnythingIsExtracted) {
    // The trusted comment starts with "timestamp:1" so that it can be edited below.
    const std::string good = Signature(*Publisher, ArchiveA, "timestamp:1\tfile:baserad.zip");
    std::string edited = good;
    // "timestamp:1" is 11 characters and is replaced by a string of the same length, so the file
    // still parses and only the trusted comment's check can fail.
    edited.replace(edited.find("timestamp:1"), 11, "timestamp:2");
    struct Case {
        const char* what;
        fs::path archive;
        std::string signature;
        std::string english, french;  // what the message names
    };
    const Case cases[] = {
        {"another extract under the first one's signature", ArchiveB, good,
         "The archive does not match the publisher's signature",
         "L'archive ne correspond pas à la signature de l'éditeur"},
        {"signed by another key", ArchiveA, Signature(*Stranger, ArchiveA, "stranger"),
         "The archive was signed by another key (" + Stranger->KeyId() +
             ") than the publisher's (" + Publisher->KeyId() + ").",
         "L'archive a été signée par une autre clé (" + Stranger->KeyId() +
             ") que celle de l'éditeur (" + Publisher->KeyId() + ")."},
        {"no signature file", ArchiveA, "",
         "The publisher's signature could not be downloaded from " + Server.Url("/baserad.zip") +
             ".minisig: ",
         "La signature de l'éditeur n'a pu être téléchargée de " + Server.Url("/baserad.zip") +
             ".minisig: "},
        {"truncated signature", ArchiveA, good.substr(0, good.size() - 40),
         "The publisher's signature of the archive is malformed (",
         "La signature de l'éditeur de l'archive est mal formée ("},
        {"garbage", ArchiveA, "<html>Not here</html>\n",
         "The publisher's signature of the archive is malformed (",
         "La signature de l'éditeur de l'archive est mal formée ("},
        {"trusted comment edited after signing", ArchiveA, edited,
         "The trusted comment of the publisher's signature was changed after signing.",
         "Le commentaire de confiance de la signature de l'éditeur a été modifié après la "
         "signature."},
        {"a signature file of 5000 bytes", ArchiveA, good + std::string(5000, '\n'),
         "The signature file is larger than 4 KiB.", "Le fichier de signature dépasse 4 Kio."},
    };
    // Taken once: every case, in both languages, must leave the database exactly as it was.
    const auto before = Snapshot(Database);
    for (const kv::TLanguage language : {kv::lgEnglish, kv::lgFrench}) {
        Options.Language = language;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (language == kv::lgEnglish ? " (en)" : " (fr)"));
            Serve(c.archive, c.signature);
            View.Events.clear();
            View.Failures.clear();
            EXPECT_EQ(Run->Run(), kv::TRunOutcome::Failed);
            // Each refusal produces exactly one failure, so indexing [0] below is guarded.
            ASSERT_EQ(View.Failures.size(), 1u);
            const std::string& failure = View.Failures[0];
            const std::string start =
                language == kv::lgEnglish
                    ? "Error occured|Unable to download broadcasting database.\n"
                    : "Erreur|Incapable de télécharger la base de données de radiodiffusion.\n";
            // rfind(start, 0) returns 0 only when failure begins with start, so this is a prefix
            // test.
            EXPECT_EQ(failure.rfind(start, 0), 0u) << failure;
            EXPECT_NE(failure.find(language == kv::lgEnglish ? c.english : c.french),
                      std::string::npos)
                << failure;
            // Only the download step (step 1) ends, with a cross. Extraction (step 2) never
            // starts.
            EXPECT_EQ(View.Only("end 1"), std::vector<std::string>{"end 1 cross"});
            EXPECT_TRUE(View.Only("start 2").empty()) << "nothing is extracted";
            EXPECT_EQ(Snapshot(Database), before);
            // A refused run also removes its temporary folder.
            EXPECT_FALSE(fs::exists(Run->TempDir()));
        }
    }
}

TEST_F(SignedArchiveTest, WithoutAKeyTheArchiveIsTakenAsItComesAndTheLogSaysSo) {
    // Without a key, no signature is fetched or required, so serving none still succeeds.
    Options.UpdatePublicKey.clear();
    Serve(ArchiveA, "");
    EXPECT_EQ(Run->Run(), kv::TRunOutcome::Succeeded);
    EXPECT_EQ(ReadFile(Database / "FMSTATIO.DBF"), FmA);
    EXPECT_FALSE(Run->SignatureVerified());
    EXPECT_EQ(View.Notes, std::vector<std::string>{
                              "the archive is not verified: no publisher's public key is set"});
    EXPECT_EQ(Installed().SignatureKeyId, "");
    EXPECT_EQ(View.Events.back(), "message Update completed successfully");
    // A key that does not decode fails the download; nothing is fetched.
    Options.UpdatePublicKey = "RWQ-not-a-key";
    // Asked stays empty: the key is decoded before any request, so not even the archive is
    // downloaded.
    Asked.clear();
    EXPECT_EQ(Run->Run(), kv::TRunOutcome::Failed);
    ASSERT_EQ(View.Failures.size(), 1u);
    EXPECT_NE(View.Failures[0].find("The publisher's public key of the settings is not a minisign "
                                    "public key"),
              std::string::npos);
    EXPECT_TRUE(Asked.empty());
}

TEST_F(SignedArchiveTest, AScheduledRunVerifiesAnExtractInstalledWithoutTheKey) {
    // With SkipUnchanged, a run whose archive matches the installed extract returns Unchanged, as
    // the third run below shows.
    Run->Settings().SkipUnchanged = true;
    Serve(ArchiveA, Signature(*Publisher, ArchiveA, "signed"));
    const std::string key = Options.UpdatePublicKey;
    Options.UpdatePublicKey.clear();
    EXPECT_EQ(Run->Run(), kv::TRunOutcome::Succeeded);
    // Installed without a key, the manifest records no key id.
    EXPECT_EQ(Installed().SignatureKeyId, "");
    // The same archive, now with the key: not "unchanged" until it has been verified.
    Options.UpdatePublicKey = key;
    // The installed extract has no recorded key, so this run downloads and verifies rather than
    // reporting Unchanged.
    EXPECT_EQ(Run->Run(), kv::TRunOutcome::Succeeded);
    EXPECT_EQ(Installed().SignatureKeyId, Publisher->KeyId());
    EXPECT_EQ(Run->Run(), kv::TRunOutcome::Unchanged);
    // Another publisher's key: the extract is verified again, and refused.
    Options.UpdatePublicKey = Stranger->KeyLine();
    // Under a different configured key, the earlier verification no longer counts; the archive is
    // checked again and fails.
    EXPECT_EQ(Run->Run(), kv::TRunOutcome::Failed);
}

TEST_F(SignedArchiveTest, AHeadlessRunTakesTheKeyAndReportsTheSignature) {
    Serve(ArchiveA, Signature(*Publisher, ArchiveA, "extract \"2026-12\""));
    const std::string log = (Root / "velmora.log").string();
    const std::vector<std::string> common = {
        "--headless", "--folder", Database.string(), "--ndx", "off",
        "--mdx",      "off",      "--log",           log,     "--json"};
    // Puts the common arguments first and the test's own arguments after them.
    auto with = [&](std::vector<std::string> more) {
        more.insert(more.begin(), common.begin(), common.end());
        return more;
    };
    // In the JSON output, the quotes of the trusted comment appear escaped as \".
    const std::string signature = "\"signature\":{\"key_id\":\"" + Publisher->KeyId() +
                                  "\",\"trusted_comment\":\"extract \\\"2026-12\\\"\"}";
    VelmoraResult run =
        RunVelmora(Root / "run1", with({"--url", Server.Url("/baserad.zip"), "--public-key",
                                        Publisher->KeyLine(), "--save-settings"}));
    EXPECT_EQ(run.Code, 0) << run.All();
    EXPECT_NE(run.Out.find(signature), std::string::npos) << run.Out;
    EXPECT_NE(ReadFile(log).find("signature: key " + Publisher->KeyId() +
                                 ", trusted comment: extract \"2026-12\""),
              std::string::npos);
    // Reads back the settings that run1 saved.
    kv::TUpdateZelbOptions stored;
    stored.Load();
    EXPECT_EQ(stored.UpdatePublicKey,
              Publisher->KeyLine());  // kept with --save-settings
                                      // --verify tells which key verified the installed extract.
    run = RunVelmora(Root / "run2", {"--headless", "--verify", Database.string(), "--json"});
    EXPECT_EQ(run.Code, 0) << run.All();
    EXPECT_NE(run.Out.find(signature), std::string::npos) << run.Out;
    // A key that does not decode is a wrong command line; another key's signature fails.
    run = RunVelmora(Root / "run3",
                     with({"--url", Server.Url("/baserad.zip"), "--public-key", "RWQnotakey"}));
    // Exit code 64 is the code the comment above calls a wrong command line.
    EXPECT_EQ(run.Code, 64) << run.All();
    run = RunVelmora(Root / "run4", with({"--url", Server.Url("/baserad.zip"), "--force",
                                          "--public-key", Stranger->KeyLine()}));
    // Exit code 1 is a failed update: the JSON reports no signature, and the output names the
    // other key.
    EXPECT_EQ(run.Code, 1) << run.All();
    EXPECT_NE(run.Out.find("\"signature\":null"), std::string::npos) << run.Out;
    EXPECT_NE(run.Out.find("another key"), std::string::npos) << run.Out;
}

}  // namespace
