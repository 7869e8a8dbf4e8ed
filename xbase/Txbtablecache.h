#pragma once
// Tables and their production indexes kept between reads: each file mapped once, its header (or
// its tags) decoded once, the tags' key expressions compiled once, and the whole reused for as
// long as the path names the same version of the file.
//
// What is kept is a mapping, never a descriptor nor a lock: between reads the files count as
// open for no check of another process (an install's "busy" test lists descriptors and probes
// locks), and a file renamed over or removed leaves the kept mapping valid (it holds the old
// version's pages) until the next Open drops it.
//
// Every Open checks each file it uses again: the path is stat'ed and its identity (device,
// inode, size, modification time to the nanosecond) compared with that of the version mapped;
// any difference maps the file again. A caller that holds the folder's read lock while it opens
// every table of a read (the extract reader does) therefore never uses a version an install
// has replaced, nor a table from one extract with an index from another.
//
// What the cache assumes: files are replaced by renaming a new file over them (as installs and
// index builds do), or changed in place by appends and header writes, never truncated in place
// while a reader may be reading them. A file truncated in place under a kept mapping would make
// a read of its lost pages fail with SIGBUS, as it would have for the engine's own mapping
// during a read.
//
// One cache per reader object: not thread-safe, like the engine's tables.

#include <cstddef>
#include <list>
#include <memory>
#include <string>

#include "xbase/Txbtable.h"
#include "xbase/Xbfileio.h"

namespace kv {

class TXbTableCache {
  public:
    // At most this many tables are kept (an extract has about fifteen); the least recently
    // opened goes first. Its mapping goes when the last table opened from it is destroyed.
    explicit TXbTableCache(size_t maxTables = 32) : maxTables_(maxTables) {}
    TXbTableCache(const TXbTableCache&) = delete;
    TXbTableCache& operator=(const TXbTableCache&) = delete;

    // Opens the table read-only with its production index when the table's header says it has
    // one (a missing one is an error, as for TXbContext::Open with AutoOpen). Throws EXbaseError
    // with the code and detail TXbContext::Open would leave in its context for the same files.
    std::unique_ptr<TXbTable> Open(const std::string& path);

    // Drops every kept file.
    void Clear() { entries_.clear(); }
    size_t Size() const { return entries_.size(); }
    // How many Opens mapped the table file, and how many reused it (for tests and benchmarks).
    size_t Mapped() const { return mapped_; }
    size_t Reused() const { return reused_; }

  private:
    struct TEntry {
        std::string Path;
        std::string UsualIndexPath;  // TMdxFile::PathFor(Path)
        TXbFileIdentity TableId;
        std::shared_ptr<TDbfFile> Table;
        std::string IndexPath;  // empty: the table has no production index
        TXbFileIdentity IndexId;
        std::shared_ptr<TMdxFile> Index;
        std::shared_ptr<TXbTagKeys> TagKeys;
    };

    void Load(TEntry& entry);
    void LoadIndex(TEntry& entry);

    size_t maxTables_;
    std::list<TEntry> entries_;  // most recently opened first
    size_t mapped_ = 0;
    size_t reused_ = 0;
};

}  // namespace kv
