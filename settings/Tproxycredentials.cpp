/*
 * Keeps proxy and server passwords in a text file named "credentials" beside the current user's
 * registry file. There is one line per entry, holding kind, HOST:PORT, user and password,
 * separated by single spaces, with each value percent-encoded so that none holds a space. Password
 * and ServerPassword read "proxy" and "server" lines through Lookup; Store rewrites only "proxy"
 * lines and keeps any other line as it was.
 */
#include "settings/Tproxycredentials.h"

#include <sys/stat.h>

#include <vector>

#include "common/Exceptions.h"
#include "common/Filelayer.h"
#include "common/Numbers.h"
#include "common/Processsecrets.h"
#include "common/Registry.h"
#include "common/Textlines.h"

namespace kv {
namespace {

std::string Encode(const std::string& text) {
    std::string out;
    for (const unsigned char c : text) {
        // Control bytes, space, '%' and DEL become '%' followed by two upper-case digits: a space
        // gives "%20", so a field never holds the separator.
        if (c <= 0x20 || c == '%' || c == 0x7F) {
            out += FormatC("%%%02X", c);
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

int HexDigit(char c) {
    return c >= '0' && c <= '9'   ? c - '0'
           : c >= 'A' && c <= 'F' ? c - 'A' + 10
           : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                  : -1;
}

// '%' and exactly two hexadecimal digits stand for a byte; anything else, a '%' written by hand
// into a password among them, for itself.
std::string Decode(const std::string& text) {
    std::string out;
    out.reserve(text.size());  // a password: one buffer, no copies left behind by growing
    for (std::size_t i = 0; i < text.size(); ++i) {
        // i + 2 < size checks that both digits are there: "%4" at the end stays as written.
        if (text[i] == '%' && i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 &&
            HexDigit(text[i + 2]) >= 0) {
            out += static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The fields of one line, split at spaces.
std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    // Empty fields are kept: "a  b" gives "a", "" and "b", and an empty line gives one empty
    // field, which no entry check accepts.
    while (start <= line.size()) {
        const std::size_t space = line.find(' ', start);
        fields.push_back(line.substr(start, space - start));
        if (space == std::string::npos) {
            break;
        }
        start = space + 1;
    }
    return fields;
}

// Host "my host" on port 3128 gives "my%20host:3128"; the port is a decimal number and is never
// encoded.
std::string Key(const std::string& host, int port) {
    return Encode(host) + ":" + std::to_string(port);
}

// The password of the line `kind` HOST:PORT USER.
std::string Lookup(const char* kind, const std::string& host, int port, const std::string& user) {
    std::string text, password;
    // A missing or unreadable file gives no lines, and so an empty password.
    const bool read = ReadWholeFile(TProxyCredentials::FilePath(), text);
    std::vector<std::string> lines = read ? SplitLines(text) : std::vector<std::string>();
    // Every copy of the file's passwords is overwritten once read.
    for (std::string& line : lines) {
        std::vector<std::string> fields = Fields(line);
        // The first matching line wins; later duplicates are read only to be wiped.
        if (password.empty() && fields.size() == 4 && fields[0] == kind &&
            fields[1] == Key(host, port) && fields[2] == Encode(user)) {
            password = Decode(fields[3]);
        }
        for (std::string& field : fields) {
            ForgetSecret(field);
        }
        ForgetSecret(line);
    }
    ForgetSecret(text);
    return password;
}

}  // namespace

std::string TProxyCredentials::FilePath() {
    const std::string registry = TRegistry::FileName(TRootKey::HKEY_CURRENT_USER);
    const std::size_t slash = registry.find_last_of('/');
    // Without any '/' in the registry path, the bare name "credentials" is returned.
    return (slash == std::string::npos ? std::string() : registry.substr(0, slash + 1)) +
           "credentials";
}

std::string TProxyCredentials::Password(const std::string& host, int port,
                                        const std::string& user) {
    return Lookup("proxy", host, port, user);
}

std::string TProxyCredentials::ServerPassword(const std::string& host, int port,
                                              const std::string& user) {
    return Lookup("server", host, port, user);
}

void TProxyCredentials::Store(const std::string& host, int port, const std::string& user,
                              const std::string& password) {
    const std::string path = FilePath();
    std::string text, kept;
    if (ReadWholeFile(path, text)) {
        for (const std::string& line : SplitLines(text)) {
            const std::vector<std::string> fields = Fields(line);
            // Drops the entry being replaced and any blank lines; every other line is kept.
            const bool same = fields.size() == 4 && fields[0] == "proxy" &&
                              fields[1] == Key(host, port) && fields[2] == Encode(user);
            if (!same && !line.empty()) {
                kept += line + "\n";
            }
        }
    }
    // An empty password removes the entry instead of storing it.
    if (!password.empty()) {
        kept += "proxy " + Key(host, port) + " " + Encode(user) + " " + Encode(password) + "\n";
    }
    // With no entry to write and no earlier text, the file is neither created nor written.
    if (kept.empty() && text.empty()) {
        return;  // nothing stored, nothing to store
    }
    const std::size_t slash = path.find_last_of('/');
    if (slash != std::string::npos && slash > 0) {
        const std::string folder = path.substr(0, slash);
        // Only the last folder level is made, readable by the owner alone; a folder that already
        // exists is accepted.
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
            ThrowFileError("Cannot create " + folder);
        }
    }
    ReplaceFileSynced(path, kept, 0600);
}

}  // namespace kv
