#pragma once
// Where the central database is: a setting of the registry store under
// HKEY_CURRENT_USER\Software\Orvant\Misc, shared with the other broadcasting programs.
//   CentralBackend   "sqlite" (the default) or "odbc"
//   CentralDatabase  the SQLite file, or the ODBC connection string without its password
//   CentralSchema    the owner of the central tables on a server ("korva"); empty: the default
// A password is never stored: it comes from the login dialog when the server asks for one.

#include <string>

namespace kv {

class TCentralSettings {
  public:
    static constexpr const char* kKey = "Software\\Orvant\\Misc";

    std::string Backend = "sqlite";
    std::string Database;
    std::string Schema;

    // The stored settings; the defaults where a value is missing.
    static TCentralSettings FromRegistry();
    // Writes the three values in one batch. Refuses (kv::Exception) a connection string that
    // holds a password.
    void SaveToRegistry() const;

    bool IsOdbc() const;
    // Throws kv::Exception naming the value when the backend is neither "sqlite" nor "odbc".
    void Check() const;
};

}  // namespace kv
