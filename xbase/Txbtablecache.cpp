#include "xbase/Txbtablecache.h"

#include <algorithm>
#include <exception>

#include "xbase/Tdbffile.h"
#include "xbase/Tmdxfile.h"
#include "xbase/Xberror.h"

namespace kv {

namespace {

// The errors TXbContext::Open reports: the engine's own, any other as an open failure.
template <class Work>
void AsEngineErrors(const std::string& path, Work work) {
    try {
        work();
    } catch (const EXbaseError&) {
        throw;
    } catch (const std::exception& e) {
        throw EXbaseError(xbOpen, path + ": " + e.what());
    }
}

}  // namespace

void TXbTableCache::LoadIndex(TEntry& entry) {
    entry.Index.reset();
    entry.TagKeys.reset();
    entry.IndexPath.clear();
    if (!entry.Table->HasProductionIndex()) {
        return;
    }
    const std::string mdx = TMdxFile::Find(entry.Path);
    if (mdx.empty()) {
        throw EXbaseError(xbOpen, "the production index of " + entry.Path + " is missing");
    }
    auto mapping = std::make_shared<const TXbMappedFile>(mdx, &entry.IndexId);
    entry.Index = std::make_shared<TMdxFile>(mdx, std::move(mapping));
    entry.TagKeys = std::make_shared<TXbTagKeys>();
    entry.IndexPath = mdx;
}

void TXbTableCache::Load(TEntry& entry) {
    auto mapping = std::make_shared<const TXbMappedFile>(entry.Path, &entry.TableId);
    entry.Table = TDbfFile::OverMapping(entry.Path, std::move(mapping));
    LoadIndex(entry);
}

std::unique_ptr<TXbTable> TXbTableCache::Open(const std::string& path) {
    auto it = std::find_if(entries_.begin(), entries_.end(),
                           [&](const TEntry& e) { return e.Path == path; });
    TXbFileIdentity now;
    if (it != entries_.end() && XbFileIdentity(path, now) && now == it->TableId) {
        // The table is the version kept; its index must be too. An index found under another
        // letter case than the usual one is looked for again, in case the usual one appeared.
        const bool indexKept = it->IndexPath.empty()
                                   ? !it->Table->HasProductionIndex()
                                   : it->IndexPath == it->UsualIndexPath &&
                                         XbFileIdentity(it->IndexPath, now) && now == it->IndexId;
        if (!indexKept) {
            try {
                AsEngineErrors(path, [&] { LoadIndex(*it); });
            } catch (...) {
                entries_.erase(it);
                throw;
            }
        }
        ++reused_;
        entries_.splice(entries_.begin(), entries_, it);
    } else {
        // New, replaced, changed or gone: mapped again (a file gone fails here as an open does).
        if (it != entries_.end()) {
            entries_.erase(it);
        }
        TEntry fresh;
        fresh.Path = path;
        fresh.UsualIndexPath = TMdxFile::PathFor(path);
        AsEngineErrors(path, [&] { Load(fresh); });
        entries_.push_front(std::move(fresh));
        ++mapped_;
        while (entries_.size() > std::max<size_t>(maxTables_, 1)) {
            entries_.pop_back();
        }
    }
    const TEntry& entry = entries_.front();
    return std::make_unique<TXbTable>(entry.Table, entry.Index, entry.TagKeys);
}

}  // namespace kv
