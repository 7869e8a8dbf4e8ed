#include "common/Minisign.h"

#include <sodium.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace kv {
namespace {

constexpr std::string_view kUntrusted = "untrusted comment: ";
constexpr std::string_view kTrusted = "trusted comment: ";

struct SodiumStart {
    SodiumStart() {
        if (sodium_init() < 0) {
            std::abort();  // no source of randomness: nothing of libsodium can be trusted
        }
    }
};

void Start() {
    static SodiumStart started;
}

// The lines of a text file, each without its end ("\n" or "\r\n").
std::vector<std::string_view> Lines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        lines.push_back(line);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
    return lines;
}

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

// Decodes standard base64 of exactly `size` bytes.
bool Decode(std::string_view text, unsigned char* out, std::size_t size) {
    std::size_t decoded = 0;
    const char* end = nullptr;
    if (sodium_base642bin(out, size, text.data(), text.size(), nullptr, &decoded, &end,
                          sodium_base64_VARIANT_ORIGINAL) != 0) {
        return false;
    }
    return decoded == size && end == text.data() + text.size();
}

bool Fail(std::string* why, const char* reason) {
    if (why != nullptr) {
        *why = reason;
    }
    return false;
}

std::string Hex(const std::array<std::uint8_t, 8>& keyId) {
    // minisign reads the eight bytes as a little-endian number and prints it in upper-case
    // hexadecimal.
    std::string hex;
    for (auto byte = keyId.rbegin(); byte != keyId.rend(); ++byte) {
        char two[3];
        std::snprintf(two, sizeof two, "%02X", *byte);
        hex += two;
    }
    // minisign prints the number without leading zeros.
    const std::size_t first = hex.find_first_not_of('0');
    return first == std::string::npos ? "0" : hex.substr(first);
}

}  // namespace

std::string TMinisignKey::KeyIdHex() const {
    return Hex(KeyId);
}

std::string TMinisignSignature::KeyIdHex() const {
    return Hex(KeyId);
}

bool ParseMinisignKey(std::string_view text, TMinisignKey& key, std::string* why) {
    std::string_view line;
    for (std::string_view candidate : Lines(text)) {
        candidate = Trimmed(candidate);
        if (!candidate.empty() && candidate.substr(0, kUntrusted.size()) != kUntrusted) {
            if (!line.empty()) {
                return Fail(why, "more than one key line");
            }
            line = candidate;
        }
    }
    if (line.empty()) {
        return Fail(why, "no key");
    }
    unsigned char raw[2 + 8 + 32];
    if (!Decode(line, raw, sizeof raw)) {
        return Fail(why, "not the base64 of a minisign public key");
    }
    if (raw[0] != 'E' || raw[1] != 'd') {
        return Fail(why, "not an Ed25519 key");
    }
    std::copy(raw + 2, raw + 10, key.KeyId.begin());
    std::copy(raw + 10, raw + 42, key.PublicKey.begin());
    return true;
}

bool ParseMinisignSignature(std::string_view text, TMinisignSignature& signature,
                            std::string* why) {
    std::vector<std::string_view> lines = Lines(text);
    // Blank lines after the fourth are tolerated (an editor's final newline).
    while (lines.size() > 4 && Trimmed(lines.back()).empty()) {
        lines.pop_back();
    }
    if (lines.size() != 4) {
        return Fail(why, "not four lines");
    }
    if (lines[0].substr(0, kUntrusted.size()) != kUntrusted) {
        return Fail(why, "the first line is not an untrusted comment");
    }
    unsigned char raw[2 + 8 + 64];
    if (!Decode(Trimmed(lines[1]), raw, sizeof raw)) {
        return Fail(why, "the signature line does not decode");
    }
    if (raw[0] != 'E' || (raw[1] != 'd' && raw[1] != 'D')) {
        return Fail(why, "an unknown signature algorithm");
    }
    if (lines[2].substr(0, kTrusted.size()) != kTrusted) {
        return Fail(why, "the third line is not a trusted comment");
    }
    unsigned char global[64];
    if (!Decode(Trimmed(lines[3]), global, sizeof global)) {
        return Fail(why, "the global signature does not decode");
    }
    signature.Prehashed = raw[1] == 'D';
    std::copy(raw + 2, raw + 10, signature.KeyId.begin());
    std::copy(raw + 10, raw + 74, signature.Signature.begin());
    signature.TrustedComment = std::string(lines[2].substr(kTrusted.size()));
    std::copy(global, global + 64, signature.GlobalSignature.begin());
    return true;
}

struct TBlake2b512::TState {
    crypto_generichash_blake2b_state State;
};

TBlake2b512::TBlake2b512() : FState(std::make_unique<TState>()) {
    Restart();
}

TBlake2b512::~TBlake2b512() = default;

void TBlake2b512::Restart() {
    Start();
    crypto_generichash_blake2b_init(&FState->State, nullptr, 0, 64);
}

void TBlake2b512::Update(const void* data, std::size_t size) {
    crypto_generichash_blake2b_update(&FState->State, static_cast<const unsigned char*>(data),
                                      size);
}

std::array<std::uint8_t, 64> TBlake2b512::Digest() const {
    // Finishing consumes the state: a copy keeps this one open to more bytes.
    crypto_generichash_blake2b_state copy = FState->State;
    std::array<std::uint8_t, 64> digest{};
    crypto_generichash_blake2b_final(&copy, digest.data(), digest.size());
    return digest;
}

TMinisignFault VerifyMinisign(const TMinisignKey& key, const TMinisignSignature& signature,
                              const std::array<std::uint8_t, 64>& digest,
                              std::string_view content) {
    Start();
    if (signature.KeyId != key.KeyId) {
        return TMinisignFault::OtherKey;
    }
    const auto* message = signature.Prehashed
                              ? digest.data()
                              : reinterpret_cast<const unsigned char*>(content.data());
    const std::size_t size = signature.Prehashed ? digest.size() : content.size();
    if (crypto_sign_verify_detached(signature.Signature.data(), message, size,
                                    key.PublicKey.data()) != 0) {
        return TMinisignFault::BadSignature;
    }
    std::string global(signature.Signature.begin(), signature.Signature.end());
    global += signature.TrustedComment;
    if (crypto_sign_verify_detached(signature.GlobalSignature.data(),
                                    reinterpret_cast<const unsigned char*>(global.data()),
                                    global.size(), key.PublicKey.data()) != 0) {
        return TMinisignFault::BadTrustedComment;
    }
    return TMinisignFault::None;
}

std::string EscapeControlCharacters(std::string_view text) {
    std::string escaped;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\n') {
            escaped += "\\n";
        } else if (c == '\t') {
            escaped += "\\t";
        } else if (c == '\\') {
            escaped += "\\\\";
        } else if (byte < 0x20 || byte == 0x7f) {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", byte);
            escaped += hex;
        } else {
            escaped += c;
        }
    }
    return escaped;
}

}  // namespace kv
