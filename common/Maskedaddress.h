#pragma once
// A download address as it may be shown or written down: a password in its user information
// ("http://user:password@host/...") becomes "***". The address itself, as the user typed it, is
// what is stored in the settings and sent to the server.

#include <algorithm>
#include <string>

namespace kv {

// `url` with the password of its user information replaced by "***"; an address without one
// comes back unchanged.
inline std::string MaskedAddress(const std::string& url) {
    const std::size_t scheme = url.find("://");
    const std::size_t start = scheme == std::string::npos ? 0 : scheme + 3;
    const std::size_t end = std::min(url.size(), url.find_first_of("/?#", start));
    const std::size_t at = url.rfind('@', end == 0 ? 0 : end - 1);
    if (at == std::string::npos || at < start || end == start) {
        return url;
    }
    const std::size_t colon = url.find(':', start);
    if (colon == std::string::npos || colon > at) {
        return url;  // a user name alone is no secret
    }
    return url.substr(0, colon + 1) + "***" + url.substr(at);
}

}  // namespace kv
