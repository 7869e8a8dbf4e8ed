#pragma once
// The central database as an embedded SQLite file, the default backend. The connection gives
// the queries what the central server has built in: DISTANCE (great-circle km between two
// packed DDMMSS/DDDMMSS positions), TRANSLATE (letter by letter, as on the server), UPPER with
// the code page 1252 rules (accented letters included), and a case-sensitive LIKE.

#include <string>

#include "data/Tsqlconnection.h"

struct sqlite3;

namespace kv {

class TSqliteCentral : public TSqlConnection {
  public:
    // `readOnly`: the readers never write; a missing file is then an error, not a new database.
    TSqliteCentral(std::string path, bool readOnly);
    ~TSqliteCentral() override;
    TSqliteCentral(const TSqliteCentral&) = delete;
    TSqliteCentral& operator=(const TSqliteCentral&) = delete;

    void Open(const std::string& userName, const std::string& password) override;
    void Close() override;
    bool Connected() const override { return db_ != nullptr; }
    void Query(const std::string& sql, const std::vector<TSqlParam>& params,
               const TSqlRowHandler& row) override;
    void Begin() override;
    void Commit() override;
    void Rollback() override;
    std::string Describe() const override { return path_; }
    std::string ServerName() const override { return "SQLite"; }

  private:
    std::string path_;
    bool readOnly_;
    sqlite3* db_ = nullptr;
};

}  // namespace kv
