#pragma once
// The proxy passwords, kept out of the registry file (which other tools read and copy) in an
// owner-only file of their own beside it, as .netrc does for other programs: one line per proxy
// and user,
//
//   proxy HOST:PORT USER PASSWORD
//
// each field percent-encoded (so spaces and line ends are safe). The password of a download
// server whose address names only the user ("http://reader@host/...") is kept the same way,
// written by hand:
//
//   server HOST:PORT USER PASSWORD

#include <string>

namespace kv {

class TProxyCredentials {
  public:
    // "credentials" in the folder of the user's registry file.
    static std::string FilePath();

    // The password stored for `user` on the proxy `host`:`port`; empty when none (or when the
    // file cannot be read).
    static std::string Password(const std::string& host, int port, const std::string& user);
    // The password kept for `user` on the download server `host`:`port`; empty when none.
    static std::string ServerPassword(const std::string& host, int port, const std::string& user);
    // Stores the password (an empty one removes the entry). The file is created owner-only (0600)
    // and replaced whole; its folder is made owner-only when missing. Throws kv::Exception.
    static void Store(const std::string& host, int port, const std::string& user,
                      const std::string& password);
};

}  // namespace kv
