/*
 * TSha256 wraps an OpenSSL EVP context to hash data in pieces while counting the bytes, and
 * FileSha256 feeds it a file in 1 MiB blocks. TManifest writes a line-based text to the work
 * area's manifest path: a header, the url with its password masked, etag, last-modified, the
 * archive's size and digest, an optional signature key with its trusted comment, and one line per
 * file. Parse reads this text back strictly and refuses any unknown or malformed line. Differences
 * hashes each recorded file in the database folder again and lists the ones that are missing,
 * resized or changed.
 */
#include "app/Tmanifest.h"

#include <algorithm>

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <memory>
#include <vector>

#include "common/Exceptions.h"
#include "common/Filelayer.h"
#include "common/Maskedaddress.h"
#include "common/Numbers.h"
#include "common/Textlines.h"
#include "common/Tworkarea.h"

namespace kv {
namespace {

// Must be the exact first line: any other header, another version's included, makes Parse refuse
// the text.
constexpr const char* kHeader = "velmora-manifest 1";

// "key rest" of one line; false when the line does not start with `key` and a space.
bool Field(const std::string& line, const std::string& key, std::string& rest) {
    // The line must be longer than the key, so "etag abc" gives "abc", while "etag" alone and
    // "etagx" give false. The bare-key forms are checked separately by Parse.
    if (line.size() <= key.size() || line.compare(0, key.size(), key) != 0 ||
        line[key.size()] != ' ') {
        return false;
    }
    rest = line.substr(key.size() + 1);
    return true;
}

bool IsHexDigest(const std::string& text) {
    // 64 lower-case hex digits for 32 bytes, as Hex writes them; upper case is refused.
    return text.size() == 64 && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

}  // namespace

struct TSha256::Context {
    // Null when EVP_MD_CTX_new fails; Restart checks this and throws.
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> Evp{EVP_MD_CTX_new(), EVP_MD_CTX_free};
};

TSha256::TSha256() : FContext(std::make_unique<Context>()) {
    // Run here so that a new digest is ready for Update, or the constructor throws.
    Restart();
}

TSha256::~TSha256() = default;

void TSha256::Restart() {
    if (!FContext->Evp || EVP_DigestInit_ex(FContext->Evp.get(), EVP_sha256(), nullptr) != 1) {
        throw Exception("The SHA-256 digest could not be initialised.");
    }
    // FSize counts only the bytes fed since the last Restart.
    FSize = 0;
}

void TSha256::Update(const void* data, std::size_t size) {
    if (EVP_DigestUpdate(FContext->Evp.get(), data, size) != 1) {
        throw Exception("The SHA-256 digest could not be computed.");
    }
    FSize += static_cast<long long>(size);
}

std::string TSha256::Hex() const {
    // Finished on a copy, so that this one can go on.
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> copy(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    // SHA-256 fills 32 of these bytes, which become 64 hex characters.
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!copy || EVP_MD_CTX_copy_ex(copy.get(), FContext->Evp.get()) != 1 ||
        EVP_DigestFinal_ex(copy.get(), digest, &length) != 1) {
        throw Exception("The SHA-256 digest could not be computed.");
    }
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        // Two lower-case digits per byte: 0x0a becomes "0a".
        hex += FormatC("%02x", digest[i]);
    }
    return hex;
}

std::string FileSha256(const std::string& path, long long* size) {
    TOwnedFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.Valid()) {
        ThrowFileError("Cannot open " + path);
    }
    return FileSha256(fd.Get(), path, size);
}

std::string FileSha256(int fd, const std::string& path, long long* size) {
    TSha256 digest;
    // Blocks of 1 MiB; the callback returns true so that reading goes on to the end.
    if (!ReadBlocks(fd, 1 << 20, [&digest](const char* data, std::size_t n) {
            digest.Update(data, n);
            return true;
        })) {
        ThrowFileError("Cannot read " + path);
    }
    // The size is the count of bytes actually hashed, so size and digest describe the same read.
    if (size != nullptr) {
        *size = digest.Size();
    }
    return digest.Hex();
}

TManifestFile TManifest::Describe(const std::string& folder, const std::string& name) {
    TManifestFile file;
    file.Name = name;
    // `folder` is joined to the name as it stands, so it must end in '/'.
    file.Sha256 = FileSha256(folder + name, &file.Size);
    return file;
}

std::string TManifest::Text() const {
    std::string text = std::string(kHeader) + "\n";
    // The folder's files are readable by others: an address's password never goes there.
    text += "url " + MaskedAddress(Url) + "\n";
    // An empty value is written as the key and a space; Parse accepts that form and the bare key
    // alike.
    text += "etag " + ETag + "\n";
    text += "last-modified " + LastModified + "\n";
    text += "archive " + std::to_string(ArchiveSize) + " " + ArchiveSha256 + "\n";
    // Both lines are left out without a key, because Parse refuses a trusted comment that has no
    // key.
    if (!SignatureKeyId.empty()) {
        text += "signature-key " + SignatureKeyId + "\n";
        text += "trusted-comment " + TrustedComment + "\n";
    }
    for (const TManifestFile& file : Files) {
        // The name comes last so that it may hold spaces.
        text += "file " + std::to_string(file.Size) + " " + file.Sha256 + " " + file.Name + "\n";
    }
    return text;
}

bool TManifest::Parse(const std::string& text) {
    // Read into a fresh manifest, taken only whole: a refused text leaves this one as it was.
    TManifest read;
    const std::vector<std::string> lines = SplitLines(text);
    // An empty text, or one with a different first line, is refused.
    if (lines.empty() || lines[0] != kHeader) {
        return false;
    }
    bool sawArchive = false;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        std::string rest;
        if (line.empty()) {
            continue;
        }
        // A key given twice keeps its last value.
        if (Field(line, "url", rest) || line == "url") {
            read.Url = rest;
        } else if (Field(line, "etag", rest) || line == "etag") {
            read.ETag = rest;
        } else if (Field(line, "last-modified", rest) || line == "last-modified") {
            read.LastModified = rest;
        } else if (Field(line, "archive", rest)) {
            long long size = -1;
            char digest[65] = "";
            // The digest buffer holds 64 characters and the terminating NUL; a negative size or a
            // digest that is not hexadecimal is refused.
            if (ScanC(rest.c_str(), "%lld %64s", &size, digest) != 2 || size < 0 ||
                !IsHexDigest(digest)) {
                return false;
            }
            read.ArchiveSize = size;
            read.ArchiveSha256 = digest;
            sawArchive = true;
        } else if (Field(line, "signature-key", rest)) {
            // The key id must be 1 to 16 upper-case hexadecimal digits.
            if (rest.empty() || rest.size() > 16 ||
                rest.find_first_not_of("0123456789ABCDEF") != std::string::npos) {
                return false;
            }
            read.SignatureKeyId = rest;
        } else if (Field(line, "trusted-comment", rest) || line == "trusted-comment") {
            // Written escaped: a control character means the file was not written by us.
            if (std::any_of(rest.begin(), rest.end(), [](char c) {
                    return static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
                })) {
                return false;
            }
            read.TrustedComment = rest;
        } else if (Field(line, "file", rest)) {
            // SIZE DIGEST NAME, the name being the rest of the line (it may hold spaces).
            const std::size_t first = rest.find(' ');
            const std::size_t second =
                first == std::string::npos ? std::string::npos : rest.find(' ', first + 1);
            // For "12 <digest> my db.dat", first and second are the spaces after the size and
            // after the digest, and the name is "my db.dat". An empty name is refused.
            if (second == std::string::npos || second + 1 >= rest.size()) {
                return false;
            }
            TManifestFile file;
            const std::string size = rest.substr(0, first);
            // Digits only, so the signs and blanks that %lld would accept are refused. At most 18
            // digits always fits in a long long.
            if (size.empty() || size.find_first_not_of("0123456789") != std::string::npos ||
                size.size() > 18 || ScanC(size.c_str(), "%lld", &file.Size) != 1) {
                return false;
            }
            file.Sha256 = rest.substr(first + 1, second - first - 1);
            file.Name = rest.substr(second + 1);
            // No other file (nor a truncated name) is checked in its place.
            if (!IsHexDigest(file.Sha256) || !IsNameInFolder(file.Name)) {
                return false;
            }
            read.Files.push_back(file);
        } else {
            return false;
        }
    }
    // A trusted comment is recorded only with the key that verified it.
    if (!sawArchive || (!read.TrustedComment.empty() && read.SignatureKeyId.empty())) {
        return false;
    }
    *this = std::move(read);
    return true;
}

bool TManifest::Load(const std::string& databaseDir) {
    std::string text;
    // A manifest that is missing or cannot be read gives false, just as a malformed one does.
    if (!ReadWholeFile(TWorkArea(databaseDir).ManifestPath(), text)) {
        return false;
    }
    return Parse(text);
}

void TManifest::Save(const std::string& databaseDir) const {
    // Uses the same work-area path that Load reads.
    ReplaceFileSynced(TWorkArea(databaseDir).ManifestPath(), Text());
}

std::vector<std::string> TManifest::Differences(const std::string& databaseDir) const {
    std::vector<std::string> differences;
    for (const TManifestFile& recorded : Files) {
        const std::string path = databaseDir + recorded.Name;
        // A missing file is listed without hashing. A file that exists but cannot be read makes
        // Describe throw, and is not listed.
        if (::access(path.c_str(), F_OK) != 0) {
            differences.push_back(recorded.Name + ": missing");
            continue;
        }
        const TManifestFile found = Describe(databaseDir, recorded.Name);
        // Sizes are compared first; the digests are compared only when the sizes agree.
        if (found.Size != recorded.Size) {
            differences.push_back(recorded.Name + ": " + std::to_string(found.Size) +
                                  " bytes instead of " + std::to_string(recorded.Size));
        } else if (found.Sha256 != recorded.Sha256) {
            differences.push_back(recorded.Name + ": content changed (SHA-256 " + found.Sha256 +
                                  " instead of " + recorded.Sha256 + ")");
        }
    }
    return differences;
}

}  // namespace kv
