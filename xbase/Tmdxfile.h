#pragma once
// dBASE IV production index (.MDX): one file per table holding up to 47 tags, each a B-tree of
// 1024-byte blocks addressed in 512-byte pages.
//
// Keys: character keys are the blank-padded code page 1252 bytes in byte order; numeric keys
// the 12-byte BCD form (see Xbkeys.h); date keys the Julian day number as a little-endian
// double. Equal keys are ordered by record number. Branch blocks are built with room for one
// more key, which the format allows and which readers that take a full block for a leaf need.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "xbase/Txbbuildmonitor.h"
#include "xbase/Txbkeyset.h"
#include "xbase/Txbtaginfo.h"
#include "xbase/Txbtreewalker.h"
#include "xbase/Xbfileio.h"

namespace kv {

class TDbfFile;

class TMdxFile {
  public:
    struct TTag {
        std::string Name;
        std::string Expression;
        std::string Filter;
        char KeyType = 'C';  // C N D
        int KeyLength = 0;
        bool Unique = false;
        bool Descending = false;
        uint32_t HeaderPage = 0;
        uint32_t RootPage = 0;
        int EntryBytes = 0;
        int MaxKeys = 0;
    };

    // The production index name of a table: the table's name with the extension's letters
    // replaced in the extension's own case ("FMSTATIO.DBF" -> "FMSTATIO.MDX").
    static std::string PathFor(const std::string& tablePath);
    // An existing production index of the table, whatever the case of its name; "" if none.
    static std::string Find(const std::string& tablePath);

    // Builds the index of all `tags` from the table's records, writes it to `path` (replacing
    // any file there, and any other-case twin of it) and sets the table's production-index flag.
    // The keys are sorted within `sortMemory`, spilling sorted runs beside `path` beyond it.
    // `progress` (may be empty) is called on this thread as TXbBuildMonitor says; when it stops
    // the build, nothing is left of it: no file at `path` (the one there before stays), no
    // spill file, the table's flag untouched.
    // Throws EXbaseError (xbTagInfo, xbExpression, xbCreate, xbWrite, xbReadOnly, xbCancelled).
    static void Create(TDbfFile& table, const std::vector<TXbTagDesc>& tags,
                       const std::string& path, size_t sortMemory = kXbSortMemory,
                       const TXbBuildCallback& progress = {});

    // Reads and checks the file. Throws EXbaseError (xbOpen, xbRead, xbIndex).
    explicit TMdxFile(const std::string& path);
    // The same over a mapping of the whole file that outlives this object (see TXbMappedFile):
    // what a reader keeps between reads, with its tags decoded once.
    TMdxFile(const std::string& path, std::shared_ptr<const TXbMappedFile> file);

    const std::string& Path() const { return path_; }
    // The table name stored in the header (without extension).
    const std::string& TableName() const { return tableName_; }
    const std::vector<TTag>& Tags() const { return tags_; }
    // The tag of that name (compared without regard to case), or null.
    const TTag* FindTag(const std::string& name) const;
    // A walker over the tag's keys; valid while this object lives.
    std::unique_ptr<TXbTreeWalker> Walker(const TTag& tag) const;

  private:
    std::string path_;
    std::string tableName_;
    std::shared_ptr<const TXbMappedFile> file_;
    std::vector<TTag> tags_;
    size_t blockBytes_ = 1024;
};

}  // namespace kv
