// Keys and signatures made by the minisign program: what it signs verifies, in both forms, and
// each way a signature can be wrong is told apart.

#include "common/Minisign.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "support/FileContent.h"
#include "support/Minisigner.h"

namespace {

namespace fs = std::filesystem;

// Each test gets a fresh temporary folder holding two signing identities that share one keys
// folder, a small file to sign, and Key parsed from the publisher's key line. TearDown removes the
// whole folder.
class MinisignTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char templ[] = "/tmp/velmora-minisign-XXXXXX";
        ASSERT_NE(::mkdtemp(templ), nullptr);
        Dir = templ;
        // The signers are optionals so that they can be built with emplace once Dir is known.
        Publisher.emplace(Dir / "keys", "publisher");
        Stranger.emplace(Dir / "keys", "stranger");
        File = Dir / "baserad.zip";
        std::ofstream(File, std::ios::binary) << "PK\x03\x04 not really an archive\n";
        ASSERT_TRUE(kv::ParseMinisignKey(Publisher->KeyLine(), Key));
    }
    void TearDown() override { fs::remove_all(Dir); }

    // Check parses a signature text, hashes the content, and returns VerifyMinisign's fault, so a
    // test can tell which check failed. Odd sizes put the extra byte in the second piece: 9 bytes
    // are hashed as 4 then 5.
    kv::TMinisignFault Check(const std::string& signatureText, const std::string& content) {
        kv::TMinisignSignature signature;
        std::string why;
        EXPECT_TRUE(kv::ParseMinisignSignature(signatureText, signature, &why)) << why;
        kv::TBlake2b512 hash;
        // Fed in two pieces: the digest does not depend on how the bytes came.
        hash.Update(content.data(), content.size() / 2);
        hash.Update(content.data() + content.size() / 2, content.size() - content.size() / 2);
        // VerifyMinisign gets both the digest and the raw content, so this one helper serves both
        // the prehashed and the legacy signatures of the loop below.
        return kv::VerifyMinisign(Key, signature, hash.Digest(), content);
    }

    fs::path Dir, File;
    std::optional<kvtest::Minisigner> Publisher, Stranger;
    kv::TMinisignKey Key;
};

TEST_F(MinisignTest, KeyIdIsShownAsMinisignShowsIt) {
    EXPECT_EQ(Key.KeyIdHex(), Publisher->KeyId());
    // The whole .pub file reads as its key line does.
    kv::TMinisignKey fromFile;
    ASSERT_TRUE(kv::ParseMinisignKey(kvtest::ReadFile(Publisher->Public), fromFile));
    EXPECT_EQ(fromFile.PublicKey, Key.PublicKey);
    EXPECT_EQ(fromFile.KeyIdHex(), Publisher->KeyId());
}

TEST_F(MinisignTest, BothFormsVerifyAndEachFaultIsToldApart) {
    const std::string content = kvtest::ReadFile(File);
    // Each pass signs File again, so the .minisig read afterwards is that pass's signature.
    for (const bool legacy : {false, true}) {
        SCOPED_TRACE(legacy ? "legacy" : "prehashed");
        Publisher->Sign(File, "timestamp:1\tfile:baserad.zip", legacy);
        const std::string good = kvtest::ReadFile(File.string() + ".minisig");
        kv::TMinisignSignature signature;
        ASSERT_TRUE(kv::ParseMinisignSignature(good, signature));
        EXPECT_EQ(signature.Prehashed, !legacy);
        EXPECT_EQ(signature.KeyIdHex(), Publisher->KeyId());
        EXPECT_EQ(signature.TrustedComment, "timestamp:1\tfile:baserad.zip");
        EXPECT_EQ(Check(good, content), kv::TMinisignFault::None);

        // One appended byte is enough to break the signature over the content.
        EXPECT_EQ(Check(good, content + "x"), kv::TMinisignFault::BadSignature);
        std::string edited = good;
        // Only the trusted comment is edited, so the file signature still holds and the fault
        // names the comment.
        edited.replace(edited.find("file:"), 5, "FILE:");
        EXPECT_EQ(Check(edited, content), kv::TMinisignFault::BadTrustedComment);

        // The stranger's signature overwrites the publisher's, and its key id differs from Key's.
        Stranger->Sign(File, "timestamp:1\tfile:baserad.zip", legacy);
        EXPECT_EQ(Check(kvtest::ReadFile(File.string() + ".minisig"), content),
                  kv::TMinisignFault::OtherKey);
    }
}

TEST_F(MinisignTest, MalformedTextsAreRefused) {
    Publisher->Sign(File, "comment");
    const std::string good = kvtest::ReadFile(File.string() + ".minisig");
    const std::string cases[] = {
        "",
        good.substr(0, good.size() / 2),  // truncated
        "garbage\n",
        good.substr(good.find('\n') + 1),                          // no untrusted comment
        "untrusted comment: x\nRWQ=\ntrusted comment: y\nAAAA\n",  // too short to be one
    };
    // Every refusal must also give a reason through why, not just return false.
    for (const std::string& text : cases) {
        kv::TMinisignSignature signature;
        std::string why;
        EXPECT_FALSE(kv::ParseMinisignSignature(text, signature, &why)) << text;
        EXPECT_FALSE(why.empty());
    }
    // Two extra base64 characters make the key line too long to be a key.
    const std::string keys[] = {"", "RWQ", "not base64 at all!", Publisher->KeyLine() + "AA",
                                // a signature line is no key
                                good.substr(good.find('\n') + 1, 100)};
    for (const std::string& text : keys) {
        kv::TMinisignKey key;
        EXPECT_FALSE(kv::ParseMinisignKey(text, key)) << text;
    }
}

TEST(MinisignText, KeyIdsAreHexadecimalWithoutLeadingZerosAsMinisignPrintsThem) {
    kv::TMinisignKey key;
    // Little-endian: the last byte is the number's highest.
    key.KeyId = {0xFD, 0x5D, 0x81, 0x41, 0x97, 0xC1, 0x93, 0x09};
    // Read highest byte first, the id is 0993C19741815DFD, and the leading zero is dropped.
    EXPECT_EQ(key.KeyIdHex(), "993C19741815DFD");
    key.KeyId = {0x01, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(key.KeyIdHex(), "1");
    key.KeyId = {};
    EXPECT_EQ(key.KeyIdHex(), "0");
}

TEST(MinisignText, ControlCharactersAreEscaped) {
    // A tab and a newline get their letter escapes, ESC and DEL get hex escapes, and a backslash
    // is doubled so that an escape cannot be faked.
    EXPECT_EQ(kv::EscapeControlCharacters("a\tb\nc\x1b[31md\\e\x7f"),
              "a\\tb\\nc\\x1B[31md\\\\e\\x7F");
    // Accented letters pass through unchanged.
    EXPECT_EQ(kv::EscapeControlCharacters("Élysée 2026"), "Élysée 2026");
}

}  // namespace
