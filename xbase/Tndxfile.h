#pragma once
// dBASE III index (.NDX): one key expression over one table, a B-tree of 512-byte pages.
// Character keys are the blank-padded code page 1252 bytes; numeric and date keys are
// little-endian doubles (dates as Julian day numbers). Equal keys are ordered by record number.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "xbase/Txbbuildmonitor.h"
#include "xbase/Txbkeyset.h"
#include "xbase/Txbtreewalker.h"
#include "xbase/Xbfileio.h"

namespace kv {

class TDbfFile;

class TNdxFile {
  public:
    // Builds the index from the table's records and writes it to `path`, replacing any file
    // there; the keys are sorted within `sortMemory`, spilling sorted runs beside `path`
    // beyond it. `progress` (may be empty) is called on this thread as TXbBuildMonitor says;
    // when it stops the build, no file is left at `path` (the one there before stays) and no
    // spill file. Throws EXbaseError (xbExpression, xbCreate, xbWrite, xbCancelled).
    static void Create(TDbfFile& table, const std::string& expression, bool unique,
                       const std::string& path, size_t sortMemory = kXbSortMemory,
                       const TXbBuildCallback& progress = {});

    // Reads and checks the file. Throws EXbaseError (xbOpen, xbRead, xbIndex).
    explicit TNdxFile(const std::string& path);

    const std::string& Path() const { return path_; }
    const std::string& Expression() const { return expression_; }
    char KeyType() const { return keyType_; }  // C, or N for numbers and dates
    int KeyLength() const { return keyLength_; }
    bool Unique() const { return unique_; }
    std::unique_ptr<TXbTreeWalker> Walker() const;

  private:
    std::string path_;
    std::unique_ptr<TXbMappedFile> file_;
    std::string expression_;
    char keyType_ = 'C';
    int keyLength_ = 0;
    int entryBytes_ = 0;
    bool unique_ = false;
    uint32_t root_ = 0;
};

}  // namespace kv
