#include "settings/fuzz/Settingsfuzztargets.h"

#include <sys/stat.h>

#include <cctype>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "settings/Tproxycredentials.h"

namespace kv {
namespace {

struct TKey {
    bool Proxy = true;
    std::string Host;
    int Port = 0;
    std::string User;
    bool operator==(const TKey&) const = default;
};

std::string Lookup(const TKey& key) {
    return key.Proxy ? TProxyCredentials::Password(key.Host, key.Port, key.User)
                     : TProxyCredentials::ServerPassword(key.Host, key.Port, key.User);
}

// The file's percent-encoding, read independently of the code under test: '%' and two
// hexadecimal digits stand for one byte, anything else for itself.
std::string Unescape(const std::string& text) {
    std::string out;
    size_t at = 0;
    for (size_t percent = 0; (percent = text.find('%', at)) != std::string::npos;) {
        out += text.substr(at, percent - at);
        const std::string pair = text.substr(percent + 1, 2);
        if (pair.size() == 2 && std::isxdigit(static_cast<unsigned char>(pair[0])) != 0 &&
            std::isxdigit(static_cast<unsigned char>(pair[1])) != 0) {
            out += static_cast<char>(std::stoi(pair, nullptr, 16));
            at = percent + 3;
        } else {
            out += '%';
            at = percent + 1;
        }
    }
    return out + text.substr(at);
}

// The file's escaping of a host or user: bytes up to the space, '%' and DEL as "%XX".
std::string Escape(const std::string& text) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (const unsigned char c : text) {
        if (c <= 0x20 || c == '%' || c == 0x7F) {
            out += {'%', digits[c >> 4], digits[c & 15]};
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// The lines of the file: ended by LF, CR LF or CR.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines(1);
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            i += text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n' ? 1 : 0;
            lines.emplace_back();
        } else {
            lines.back() += text[i];
        }
    }
    return lines;
}

// The password the file gives `key`: that of its first line "KIND HOST:PORT USER PASSWORD"
// whose password is not empty (a line without one stores nothing).
std::string Expected(const std::string& text, const TKey& key) {
    const std::string kind = key.Proxy ? "proxy" : "server";
    const std::string prefix = kind + " " + Escape(key.Host) + ":" + std::to_string(key.Port) +
                               " " + Escape(key.User) + " ";
    for (const std::string& line : Lines(text)) {
        if (line.size() > prefix.size() && line.compare(0, prefix.size(), prefix) == 0 &&
            line.find(' ', prefix.size()) == std::string::npos) {
            return Unescape(line.substr(prefix.size()));
        }
    }
    return "";
}

// The entries the input's lines name ("KIND HOST:PORT USER PASSWORD"), as keys to look up.
std::vector<TKey> KeysNamedIn(const std::string& text) {
    std::vector<TKey> keys;
    for (const std::string& line : Lines(text)) {
        if (keys.size() == 8) {
            break;
        }
        std::vector<std::string> fields;
        for (size_t at = 0; at <= line.size() && fields.size() < 3;) {
            const size_t space = std::min(line.find(' ', at), line.size());
            fields.push_back(line.substr(at, space - at));
            at = space + 1;
        }
        const size_t colon = fields.size() < 3 ? std::string::npos : fields[1].rfind(':');
        if (colon == std::string::npos || colon + 1 >= fields[1].size() ||
            fields[1].size() - colon > 6 ||
            fields[1].find_first_not_of("0123456789", colon + 1) != std::string::npos) {
            continue;
        }
        keys.push_back({fields[0] != "server", Unescape(fields[1].substr(0, colon)),
                        std::stoi(fields[1].substr(colon + 1)), Unescape(fields[2])});
    }
    return keys;
}

}  // namespace

int FuzzCredentials(const uint8_t* data, size_t size) {
    const std::string path = TProxyCredentials::FilePath();
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;

    std::vector<TKey> keys = KeysNamedIn(text);
    keys.push_back({true, "proxy.example", 8080, "alice"});
    keys.push_back({false, "mirror.example", 443, "bob"});
    // The entry stored: a user and password with every byte the file must escape.
    const std::string tail = text.substr(text.size() - std::min<size_t>(text.size(), 12));
    const TKey stored{true, "h%st " + tail.substr(0, tail.size() / 2), 3128,
                      "u\n" + tail.substr(tail.size() / 2)};
    const std::string password = "p% \r\n" + tail;

    std::vector<std::string> before;
    for (const TKey& key : keys) {
        before.push_back(Lookup(key));
        if (before.back() != Expected(text, key)) {
            return 1;
        }
    }
    auto othersUnchanged = [&] {
        for (size_t k = 0; k < keys.size(); ++k) {
            if (!(keys[k] == stored) && Lookup(keys[k]) != before[k]) {
                return false;
            }
        }
        return true;
    };
    try {
        TProxyCredentials::Store(stored.Host, stored.Port, stored.User, password);
        struct stat info {};
        if (Lookup(stored) != password || !othersUnchanged() || ::stat(path.c_str(), &info) != 0 ||
            (info.st_mode & 0777) != 0600) {
            return 1;
        }
        TProxyCredentials::Store(stored.Host, stored.Port, stored.User, "");
        if (!Lookup(stored).empty() || !othersUnchanged()) {
            return 1;
        }
    } catch (const std::exception&) {
        return 1;  // the file is ours and writable: storing must not fail
    }
    std::filesystem::remove(path);
    return 0;
}

}  // namespace kv
