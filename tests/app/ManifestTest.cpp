// The manifest of an installed extract, its checksums, and the retry policy's arithmetic.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include "app/Tmanifest.h"
#include "app/Tretrypolicy.h"
#include "app/Trunreport.h"
#include "common/Exceptions.h"

namespace {

namespace fs = std::filesystem;

// Fixture giving each test its own temporary folder, its path ending in "/", with the ".velmora"
// subfolder the manifest is saved under; TearDown removes the whole folder.
class ManifestTest : public testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "kv_manifest_XXXXXX").string();
        // mkdtemp replaces the X characters in place in the pattern's buffer, so afterwards
        // pattern holds the created folder's real name; a null return means no folder was made,
        // and the test stops.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        Folder = pattern + "/";
        // Save writes to Folder + ".velmora/manifest", so this subfolder must exist before any
        // test saves.
        fs::create_directories(Folder + ".velmora");
    }
    void TearDown() override { fs::remove_all(Folder); }
    void Write(const std::string& name, const std::string& content) {
        // The temporary stream is flushed and closed at the end of this statement, so the file is
        // complete before the caller reads it; binary mode keeps the bytes unchanged.
        std::ofstream(Folder + name, std::ios::binary) << content;
    }
    std::string Folder;
};

// Known digests of the SHA-256 standard's examples.
constexpr const char* kAbc = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
constexpr const char* kEmpty = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

TEST_F(ManifestTest, ChecksumsAreThoseOfTheStandard) {
    Write("abc", "abc");
    Write("empty", "");
    // Starts at -1 so the check below shows that FileSha256 wrote the size rather than left a
    // default.
    long long size = -1;
    EXPECT_EQ(kv::FileSha256(Folder + "abc", &size), kAbc);
    EXPECT_EQ(size, 3);
    EXPECT_EQ(kv::FileSha256(Folder + "empty"), kEmpty);
    // A million 'a', longer than one read.
    Write("million", std::string(1'000'000, 'a'));
    EXPECT_EQ(kv::FileSha256(Folder + "million"),
              "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
    try {
        kv::FileSha256(Folder + "none");
        // Reached only if FileSha256 returned normally for a file that does not exist.
        FAIL();
    } catch (const kv::Exception& e) {
        // rfind at position 0 is a prefix test: the message must start with the path and a colon,
        // whatever system error text follows it.
        EXPECT_EQ(e.Message.rfind("Cannot open " + Folder + "none: ", 0), 0u) << e.Message;
    }
}

TEST_F(ManifestTest, SavedAndLoadedBackAsWrittenByHand) {
    kv::TManifest manifest;
    manifest.Url = "http://127.0.0.1:8080/baserad.zip";
    // The ETag holds quotes and a space; the expected text below shows values written as the rest
    // of the line, unquoted.
    manifest.ETag = "\"abc 1\"";
    manifest.LastModified = "Sun, 13 Dec 2026 05:00:00 GMT";
    manifest.ArchiveSize = 3;
    manifest.ArchiveSha256 = kAbc;
    // The second name holds spaces; it comes last on its file line, so the spaces survive the
    // round trip.
    manifest.Files = {{"FMSTATIO.DBF", 0, kEmpty}, {"name with spaces.dbf", 3, kAbc}};
    manifest.Save(Folder);
    std::ifstream in(Folder + ".velmora/manifest", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The exact expected text is the header with format number 1, then the url, etag,
    // last-modified and archive size-and-digest lines, then one "file size digest name" line per
    // entry in list order.
    EXPECT_EQ(text, std::string("velmora-manifest 1\n"
                                "url http://127.0.0.1:8080/baserad.zip\n"
                                "etag \"abc 1\"\n"
                                "last-modified Sun, 13 Dec 2026 05:00:00 GMT\n"
                                "archive 3 ") +
                        kAbc + "\nfile 0 " + kEmpty + " FMSTATIO.DBF\nfile 3 " + kAbc +
                        " name with spaces.dbf\n");
    kv::TManifest loaded;
    ASSERT_TRUE(loaded.Load(Folder));
    EXPECT_EQ(loaded.Url, manifest.Url);
    EXPECT_EQ(loaded.ETag, manifest.ETag);
    EXPECT_EQ(loaded.LastModified, manifest.LastModified);
    EXPECT_EQ(loaded.ArchiveSize, 3);
    EXPECT_EQ(loaded.Files, manifest.Files);
}

TEST_F(ManifestTest, ARecordThatIsNotWholeIsNotTrusted) {
    const std::string good =
        std::string("velmora-manifest 1\nurl u\netag \nlast-modified \narchive 3 ") + kAbc + "\n";
    kv::TManifest manifest;
    // Empty values after "etag " and "last-modified " are accepted and read as empty strings.
    EXPECT_TRUE(manifest.Parse(good));
    EXPECT_EQ(manifest.ETag, "");
    // Each of these must be refused: a wrong format number, no archive line, a file line with no
    // name, a non-numeric or negative size, a malformed digest, a name starting with "..", an
    // unknown key, a digest cut to 63 characters, a key id in lower case or of 17 digits, an empty
    // key id, and a raw escape byte.
    for (const std::string& bad :
         {std::string(""), std::string("velmora-manifest 2\n"),
          std::string("velmora-manifest 1\nurl u\n"),  // no archive line
          good + "file 3 " + kAbc + "\n",              // no name
          good + "file x " + kAbc + " A.DBF\n", good + "file -3 " + kAbc + " A.DBF\n",
          good + "file 3 ABC A.DBF\n", good + "file 3 " + kAbc + " ../A.DBF\n",
          good + "unknown line\n", good.substr(0, good.size() - 2) + "\n",
          good + "signature-key 7db42d243103d46b\n",  // minisign shows it upper case
          good + "signature-key 7DB42D243103D46B0\n", good + "signature-key \n",
          good + "trusted-comment a\x1b[31mb\n"}) {  // written escaped, never raw
        EXPECT_FALSE(manifest.Parse(bad)) << bad;
    }
}

TEST_F(ManifestTest, TheVerifiedSignatureIsRecordedAndOlderRecordsStillLoad) {
    kv::TManifest manifest;
    manifest.Url = "http://127.0.0.1/baserad.zip";
    manifest.ArchiveSize = 3;
    manifest.ArchiveSha256 = kAbc;
    // Sixteen upper-case hex digits, the form Parse accepts; the comment holds a literal
    // backslash-t, not a tab character.
    manifest.SignatureKeyId = "7DB42D243103D46B";
    manifest.TrustedComment = "timestamp:1\\tfile:baserad.zip";
    // Text returns the serialized record without touching the disk, so Parse can be checked on the
    // same string.
    const std::string text = manifest.Text();
    EXPECT_NE(text.find("\nsignature-key 7DB42D243103D46B\n"
                        "trusted-comment timestamp:1\\tfile:baserad.zip\n"),
              std::string::npos)
        << text;
    kv::TManifest loaded;
    ASSERT_TRUE(loaded.Parse(text));
    // Whole-record equality, so both signature fields must come back with exactly these values.
    EXPECT_EQ(loaded, manifest);
    // A record of an unverified install has neither line, and reads with both empty.
    manifest.SignatureKeyId = manifest.TrustedComment = "";
    EXPECT_EQ(manifest.Text().find("signature"), std::string::npos);
    ASSERT_TRUE(loaded.Parse(manifest.Text()));
    EXPECT_EQ(loaded.SignatureKeyId, "");
}

TEST_F(ManifestTest, DifferencesNameEachFileThatChanged) {
    Write("SAME.DBF", "abc");
    Write("GROWN.DBF", "abcd");
    Write("EDITED.DBF", "abd");
    kv::TManifest manifest;
    manifest.ArchiveSize = 0;
    manifest.ArchiveSha256 = kEmpty;
    manifest.Files = {{"SAME.DBF", 3, kAbc},
                      {"GROWN.DBF", 3, kAbc},
                      {"EDITED.DBF", 3, kAbc},
                      {"GONE.DBF", 3, kAbc}};
    // Entries appear in Files order and SAME.DBF, which matches, is left out. GROWN.DBF is
    // reported by size (4 against 3), EDITED.DBF keeps 3 bytes and is reported by its new digest,
    // and GONE.DBF is reported as missing.
    EXPECT_EQ(manifest.Differences(Folder),
              std::vector<std::string>({"GROWN.DBF: 4 bytes instead of 3",
                                        "EDITED.DBF: content changed (SHA-256 " +
                                            kv::FileSha256(Folder + "EDITED.DBF") + " instead of " +
                                            kAbc + ")",
                                        "GONE.DBF: missing"}));
    // With only SAME.DBF kept, nothing differs, and the files on disk that the manifest does not
    // list are not reported.
    manifest.Files.resize(1);
    EXPECT_TRUE(manifest.Differences(Folder).empty());
}

TEST(RetryPolicy, OnlyTransientFailuresAreRetried) {
    // One row per case: the libcurl result code, the HTTP status (0 when there was no response),
    // and whether a retry is expected.
    struct Case {
        int code;
        long status;
        bool transient;
    };
    // libcurl's codes: 6 host unknown, 7 no connection, 18 cut, 22 HTTP error, 28 time-out,
    // 35 TLS handshake, 52 nothing, 56 reset, 60 certificate.
    for (const Case& c :
         {Case{7, 0, true}, Case{28, 0, true}, Case{18, 200, true}, Case{56, 0, true},
          Case{52, 0, true}, Case{22, 503, true}, Case{22, 500, true}, Case{22, 429, true},
          Case{22, 408, true}, Case{22, 404, false}, Case{22, 403, false}, Case{22, 407, false},
          Case{6, 0, false}, Case{60, 0, false}, Case{35, 0, false}}) {
        EXPECT_EQ(kv::TRetryPolicy::IsTransient(c.code, c.status), c.transient)
            << c.code << " " << c.status;
    }
}

TEST(RetryPolicy, WaitsDoubleWithJitterWithinTheBounds) {
    kv::TRetryPolicy policy;
    policy.BaseDelaySeconds = 2;
    policy.MaxDelaySeconds = 10;
    policy.MaxRetryAfterSeconds = 30;
    // The fixed seed makes the jitter sequence the same on every run.
    std::mt19937 random(7);
    // Each wait lies in the upper half of min(10, 2 * 2^(retry-1)).
    for (int retry = 1; retry <= 6; ++retry) {
        // Worked: retry 1 gives 2, retry 2 gives 4, retry 3 gives 8, and from retry 4 on 16 or
        // more is capped at 10.
        const double full = std::min(10.0, 2.0 * (1 << (retry - 1)));
        // low starts at the cap and high at zero, so the first draw sets both.
        double low = full, high = 0;
        for (int i = 0; i < 200; ++i) {
            // A Retry-After of -1 means none was given, so the exponential wait applies.
            const double wait = policy.Delay(retry, -1, random);
            low = std::min(low, wait);
            high = std::max(high, wait);
        }
        EXPECT_GE(low, full / 2) << retry;
        EXPECT_LE(high, full) << retry;
        // Over 200 draws, an equal low and high would mean there is no jitter.
        EXPECT_LT(low, high) << retry;  // jitter: not all the same
    }
    // A given Retry-After replaces the computed wait: 12 is used as is even though MaxDelaySeconds
    // is 10, 3600 is capped at MaxRetryAfterSeconds (30), and 0 means no wait.
    EXPECT_EQ(policy.Delay(1, 12, random), 12);
    EXPECT_EQ(policy.Delay(1, 3600, random), 30);
    EXPECT_EQ(policy.Delay(1, 0, random), 0);
}

TEST(RetryPolicy, RetryAfterTakesSecondsOrAnHttpDate) {
    // Sun, 06 Nov 1994 08:49:37 GMT is 784111777 seconds after the epoch.
    const long long then = 784111777;
    EXPECT_EQ(kv::TRetryPolicy::ParseRetryAfter("120", then), 120);
    EXPECT_EQ(kv::TRetryPolicy::ParseRetryAfter(" 5 ", then), 5);
    // A date gives its distance from then: 08:50:07 is 30 seconds after 08:49:37, and a date
    // already past gives 0, never a negative wait.
    EXPECT_EQ(kv::TRetryPolicy::ParseRetryAfter("Sun, 06 Nov 1994 08:50:07 GMT", then), 30);
    EXPECT_EQ(kv::TRetryPolicy::ParseRetryAfter("Sun, 06 Nov 1994 08:49:00 GMT", then), 0);
    // -1 means no usable value, returned for empty text, words and negative numbers alike.
    EXPECT_EQ(kv::TRetryPolicy::ParseRetryAfter("", then), -1);
    EXPECT_EQ(kv::TRetryPolicy::ParseRetryAfter("soon", then), -1);
    EXPECT_EQ(kv::TRetryPolicy::ParseRetryAfter("-5", then), -1);
}

TEST(RunSummary, TextsBecomeJsonStrings) {
    const std::pair<std::string, std::string> cases[] = {
        {"plain", "\"plain\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"C:\\dir", "\"C:\\\\dir\""},
        {"two\nlines\r\t", "\"two\\nlines\\r\\t\""},
        {std::string("\x01\x1f\x7f", 3), "\"\\u0001\\u001f\\u007f\""},
        {"Montréal", "\"Montréal\""},
        // A byte that is no UTF-8 (a code page 1252 name never converted) would make the whole
        // summary unreadable: it becomes U+FFFD.
        {"Montr\xE9"
         "al",
         "\"Montr\xEF\xBF\xBD"
         "al\""},
    };
    for (const auto& [text, json] : cases) {
        EXPECT_EQ(kv::TRunReport::JsonString(text), json) << text;
    }
}

}  // namespace
