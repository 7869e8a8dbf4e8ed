#pragma once
// A throw-away PostgreSQL server for tests and benchmarks: a cluster made with initdb in a new
// temporary folder, run by an unprivileged account when we are root (the server refuses root),
// listening on 127.0.0.1 at a free port, the account "owner" trusted without a password and any
// other user asked for one. It is stopped and its folder removed on destruction, and by a
// watchdog when the process that started it is gone (even killed).

#include <memory>
#include <string>

namespace kv {

class TLocalPostgres {
  public:
    TLocalPostgres();
    ~TLocalPostgres();
    TLocalPostgres(const TLocalPostgres&) = delete;
    TLocalPostgres& operator=(const TLocalPostgres&) = delete;

    // Empty when the server runs; otherwise why it could not be started.
    std::string Start();
    // An ODBC connection string (psqlODBC) for a database and user, without password.
    std::string Connection(const std::string& database, const std::string& user) const;

  private:
    class TImpl;
    std::unique_ptr<TImpl> impl_;
};

}  // namespace kv
