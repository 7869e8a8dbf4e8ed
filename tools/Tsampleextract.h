#pragma once
// A synthetic broadcasting extract: the eleven dBASE tables the update tool downloads and the
// station readers open, filled with made-up but plausible FM, TV and AM stations of Canada and
// its neighbours, with their contours, antenna patterns and code tables. The same seed and sizes
// always give the same bytes. Records are streamed to disk, so large extracts need little memory.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace kv {

// Receives the records of the tables in the order they are generated, each value as the table
// holds it (code page 1252 text, numbers as written).
class TSampleRecordSink {
  public:
    virtual ~TSampleRecordSink() = default;
    virtual void Record(const std::string& tableFile, const std::vector<std::string>& values) = 0;
};

class TSampleExtract {
  public:
    struct TSize {
        int Fm = 200;
        int Tv = 50;
        int Am = 20;
    };

    // The date stamped in every table header and archive member, so that a run can be repeated
    // byte for byte on any day.
    static constexpr int kExtractYear = 2026;
    static constexpr int kExtractMonth = 12;
    static constexpr int kExtractDay = 1;

    TSampleExtract(uint64_t seed, TSize size);

    // The file names of the tables ("FMSTATIO.DBF" ...), in the order they are written.
    static const std::vector<std::string>& TableFiles();

    // Writes every table into `folder` (which must exist), replacing files of the same names.
    // Returns the record count of each table by file name. Throws kv::Exception.
    std::map<std::string, uint32_t> WriteTables(const std::string& folder) const;

    // Generates the same records as WriteTables, from the same seed and station stream, and
    // hands them to `sink` instead of writing tables (the central database sample is made from
    // them). Throws kv::Exception.
    void Generate(TSampleRecordSink& sink) const;

    // Zips the tables of `folder` into `zipPath` (replaced), each member under `subFolder` when it
    // is not empty. Throws kv::Exception.
    static void ZipTables(const std::string& folder, const std::string& zipPath,
                          const std::string& subFolder);

  private:
    uint64_t seed_;
    TSize size_;
};

}  // namespace kv
