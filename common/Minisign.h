#pragma once
// Ed25519 signatures in the format of the minisign tool: the publisher's public key (the base64
// line of its .pub file) and a detached signature file (.minisig), checked with libsodium.
//
// A signature file holds four lines: an untrusted comment, the base64 of the algorithm ("Ed":
// over the whole file; "ED": over the file's BLAKE2b-512), the key id and the signature, a
// trusted comment, and the base64 of the global signature over the signature followed by the
// trusted comment's text.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace kv {

struct TMinisignKey {
    std::array<std::uint8_t, 8> KeyId{};
    std::array<std::uint8_t, 32> PublicKey{};

    // The key id as minisign shows it (up to 16 upper-case hexadecimal digits, no leading zero,
    // as in the .pub file's comment).
    std::string KeyIdHex() const;
};

// Reads a public key: its base64 line alone, or a whole .pub file (the comment line is skipped).
// False when it does not decode to a minisign Ed25519 key, with the reason in `why`.
bool ParseMinisignKey(std::string_view text, TMinisignKey& key, std::string* why = nullptr);

struct TMinisignSignature {
    bool Prehashed = false;  // "ED": signs the BLAKE2b-512 of the file
    std::array<std::uint8_t, 8> KeyId{};
    std::array<std::uint8_t, 64> Signature{};
    std::string TrustedComment;  // the text after "trusted comment: ", as signed
    std::array<std::uint8_t, 64> GlobalSignature{};

    std::string KeyIdHex() const;
};

// What is wrong with a signature, in the order checked.
enum class TMinisignFault {
    None,
    Malformed,          // not a minisign signature file
    OtherKey,           // made by another key than the one trusted
    BadSignature,       // does not match the file
    BadTrustedComment,  // the trusted comment was changed after signing
};

// Reads a signature file; false when it is not one, with the reason in `why`.
bool ParseMinisignSignature(std::string_view text, TMinisignSignature& signature,
                            std::string* why = nullptr);

// BLAKE2b-512 fed piece by piece: the prehashed form's digest, computed as the file passes.
class TBlake2b512 {
  public:
    TBlake2b512();
    ~TBlake2b512();
    TBlake2b512(const TBlake2b512&) = delete;
    TBlake2b512& operator=(const TBlake2b512&) = delete;
    void Update(const void* data, std::size_t size);
    void Restart();
    std::array<std::uint8_t, 64> Digest() const;

  private:
    // libsodium's state stays out of this header, which the installed library ships.
    struct TState;
    std::unique_ptr<TState> FState;
};

// Checks `signature` against `key`. `digest` is the file's BLAKE2b-512 (used by the prehashed
// form); `content` is the whole file (used by the legacy form; may be empty for the prehashed).
TMinisignFault VerifyMinisign(const TMinisignKey& key, const TMinisignSignature& signature,
                              const std::array<std::uint8_t, 64>& digest, std::string_view content);

// The comment with its control characters escaped (\n, \t, \xHH), safe to show or store on a
// line.
std::string EscapeControlCharacters(std::string_view text);

}  // namespace kv
