#pragma once
// The central database on a server reached through ODBC (unixODBC): PostgreSQL with its psqlODBC
// driver, or the maker's Oracle server through its vendor's driver. The connection string is
// the setting; a password is added only for the call that connects and never appears in a
// message.

#include <string>
#include <vector>

#include "data/Tsqlconnection.h"

namespace kv {

class TOdbcCentral : public TSqlConnection {
  public:
    explicit TOdbcCentral(std::string connectionString);
    ~TOdbcCentral() override;
    TOdbcCentral(const TOdbcCentral&) = delete;
    TOdbcCentral& operator=(const TOdbcCentral&) = delete;

    void Open(const std::string& userName, const std::string& password) override;
    void Close() override;
    bool Connected() const override { return dbc_ != nullptr; }
    void Query(const std::string& sql, const std::vector<TSqlParam>& params,
               const TSqlRowHandler& row) override;
    void Begin() override;
    void Commit() override;
    void Rollback() override;
    std::string Describe() const override { return WithoutPassword(connection_); }
    std::string ServerName() const override { return serverName_; }

    // The connection string without its PWD or Password attribute.
    static std::string WithoutPassword(const std::string& connectionString);

  private:
    void EndTransaction(bool commit);
    // The driver's messages, each after its SQLSTATE (collected in `states` when given).
    std::string Diagnostics(short handleType, void* handle,
                            std::vector<std::string>* states = nullptr) const;
    [[noreturn]] void ThrowOpenFailed(const std::string& reason,
                                      const std::vector<std::string>& states) const;

    std::string connection_;
    std::string password_;  // only while connected, to remove it from driver messages
    std::string serverName_;
    void* env_ = nullptr;
    void* dbc_ = nullptr;
};

}  // namespace kv
