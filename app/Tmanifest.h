#pragma once
// What the last successful install put in the database folder: where the archive came from, the
// server's validators, the archive's size and checksum, and every installed file's size and
// checksum. Kept in the folder's working subfolder; a scheduled run compares against it to skip
// an unchanged extract, and --verify checks the folder against it.

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace kv {

struct TManifestFile {
    std::string Name;
    long long Size = 0;
    std::string Sha256;  // lower-case hexadecimal
    bool operator==(const TManifestFile&) const = default;
};

class TManifest {
  public:
    std::string Url;           // written with its password masked (MaskedAddress)
    std::string ETag;          // as the server sent it, quotes included; empty when none
    std::string LastModified;  // the server's text; empty when none
    long long ArchiveSize = -1;
    std::string ArchiveSha256;
    // The publisher's key that verified the archive (minisign's hexadecimal id) and the trusted
    // comment of its signature, control characters escaped; empty when it was not verified.
    std::string SignatureKeyId;
    std::string TrustedComment;
    std::vector<TManifestFile> Files;
    bool operator==(const TManifest&) const = default;

    // The manifest is TWorkArea(databaseDir).ManifestPath(); `databaseDir` ends in '/'.
    // False when the folder has no manifest, or one this version cannot read.
    bool Load(const std::string& databaseDir);
    // Written beside, synced, renamed: a crash leaves the old manifest or the new one.
    void Save(const std::string& databaseDir) const;
    std::string Text() const;
    bool Parse(const std::string& text);

    // One line per installed file that is missing or differs from its record, empty when the
    // folder holds exactly what was installed. Throws when a file cannot be read.
    std::vector<std::string> Differences(const std::string& databaseDir) const;

    // The size and SHA-256 of a file; throws kv::Exception naming the file when it cannot be read.
    static TManifestFile Describe(const std::string& folder, const std::string& name);
};

// A SHA-256 digest fed piece by piece, so that bytes can be hashed as they pass (a download
// hashes what it writes, never reading the file back).
class TSha256 {
  public:
    TSha256();
    ~TSha256();
    TSha256(const TSha256&) = delete;
    TSha256& operator=(const TSha256&) = delete;

    void Update(const void* data, std::size_t size);
    // Drops everything fed so far.
    void Restart();
    // The digest of everything fed since the start or the last Restart(), in lower-case
    // hexadecimal; the bytes fed stay counted (the digest can be asked again, or fed more).
    std::string Hex() const;
    long long Size() const { return FSize; }

  private:
    struct Context;
    std::unique_ptr<Context> FContext;
    long long FSize = 0;
};

// The SHA-256 of a file's content in lower-case hexadecimal; throws kv::Exception naming it.
std::string FileSha256(const std::string& path, long long* size = nullptr);
// The same of an open file, read from where it stands; `path` names it in errors.
std::string FileSha256(int fd, const std::string& path, long long* size = nullptr);

}  // namespace kv
