#pragma once
// Helpers of the xBase engine's tests: a scratch folder, the independent readers, sample tables.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "xbase/Tdbffile.h"

namespace xbtest {

// A fresh folder removed with its content at the end of the test.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    std::string Path(const std::string& name) const { return dir_ + "/" + name; }
    const std::string& Dir() const { return dir_; }

  private:
    std::string dir_;
};

struct ToolResult {
    int ExitCode = -1;
    std::string Out;
};
// Runs a command line (arguments quoted here) and collects its standard output, and its
// standard error too when asked.
ToolResult Run(const std::vector<std::string>& args, bool withErrors = false);

// TDbf: the tag names of the table's production index and the records of each named tag.
struct TdbfWalk {
    std::vector<std::string> TagNames;
    std::map<std::string, std::vector<uint32_t>> Orders;
};
TdbfWalk TdbfWalkTags(const std::string& table, const std::vector<std::string>& tags);
std::vector<uint32_t> TdbfWalkNdx(const std::string& table, const std::string& ndx);
std::vector<std::string> TdbfDump(const std::string& table);
// TDbf writes an index of its own: a tag of the production index, or an .NDX file.
void TdbfCreateIndex(const std::string& table, const std::string& tagOrFile,
                     const std::string& expression, bool descending = false);
// DBD::XBase.
std::vector<std::string> PerlDump(const std::string& table);
std::vector<uint32_t> PerlWalkNdx(const std::string& ndx);
// Its .MDX reader handles one-level character tags only.
std::vector<uint32_t> PerlWalkMdx(const std::string& mdx, const std::string& tag);

std::vector<uint32_t> ParseNumbers(const std::string& text);

// The brute force: the records (deleted ones too) on which the query, code page 1252, holds.
std::vector<uint32_t> ScanQuery(kv::TDbfFile& table, const std::string& query);

// `s` cut or padded with blanks to `n` characters, as a character field holds it.
std::string Pad(const std::string& s, size_t n);
// A numeric field's text as a number; blank is 0.
double Number(const std::string& s);

// A whole file's bytes, and a file written from bytes (replacing it).
std::vector<uint8_t> ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);
// Little-endian 32-bit numbers in a file's bytes.
uint32_t Get32(const std::vector<uint8_t>& bytes, size_t at);
void Put32(std::vector<uint8_t>& bytes, size_t at, uint32_t value);

// A sample table: NAME C(12), CITY C(20), POWER N(9,2), CHANNEL N(4), OPENED D, ACTIVE L.
// Names and cities repeat so keys have duplicates; every seventh record is deleted.
struct SampleRow {
    std::string Name, City, Power, Channel, Opened, Active;
    bool Deleted = false;
};
std::vector<SampleRow> SampleRows(size_t count, unsigned seed);
void WriteSampleTable(const std::string& path, const std::vector<SampleRow>& rows);

}  // namespace xbtest
