/*
 * Builds and reads the multi-tag index file of a table. Create checks the tags, flushes the table
 * and gives each tag a key set sized by its key cost. It reads and sorts the keys on several
 * cores, then fixes each tag's pages from its key count. Trees are written in parallel into a
 * replacement file, the tag table is linked by name, and the header is written before the
 * replacement is committed. The table's index flags are set last. The constructor checks the
 * header and every tag header of a mapped file, and FindTag and Walker read from that mapping.
 */
#include "xbase/Tmdxfile.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <ctime>
#include <exception>
#include <filesystem>
#include <functional>
#include <thread>

#include "common/Cp1252.h"
#include "xbase/Tdbffile.h"
#include "xbase/Txbexpression.h"
#include "xbase/Txbkeyset.h"
#include "xbase/Xberror.h"
#include "xbase/Xbfileio.h"
#include "xbase/Xbheaders.h"
#include "xbase/Xbtreebuilder.h"

namespace kv {

namespace {

constexpr size_t kBlock = 1024;
constexpr size_t kPage = 512;
// Page numbers in the file count 512-byte units, and each block spans two of them.
constexpr size_t kPagesPerBlock = kBlock / kPage;
constexpr size_t kHeaderBytes = TMdxFileHeader::kBytes;
constexpr size_t kTagTable = TMdxFileHeader::kTagTable;
constexpr size_t kTagEntry = TMdxTagEntry::kBytes;
constexpr size_t kMaxTags = 47;

size_t MaxKeys(size_t keyLength) {
    // An entry is the key plus 4 bytes, rounded up to a multiple of 4, and each block keeps 12
    // bytes for itself: a key length of 10 gives entries of 16 bytes and (1024 - 12) / 16 = 63
    // keys per block.
    return (kBlock - 12) / ((keyLength + 4 + 3) & ~size_t{3});
}

struct TagPlan {
    uint32_t HeaderPage = 0;
    size_t Blocks = 0;  // header block and tree
};

// Writes one tag's tree from its keys, then its header block, and fills its tag-table entry
// (all but the links of the name tree).
void WriteTag(TXbBlockSink& file, TXbKeySet& keys, const TXbTagDesc& desc, uint32_t headerPage,
              TMdxTagEntry& entry, TXbBuildMonitor& monitor) {
    const size_t keyLength = static_cast<size_t>(keys.KeyLength());
    const size_t entryBytes = (keyLength + 4 + 3) & ~size_t{3};
    const size_t maxKeys = MaxKeys(keyLength);
    TXbTreeLayout layout;
    layout.Mdx = true;
    layout.BlockBytes = kBlock;
    layout.PageBytes = kPage;
    layout.KeyLength = keyLength;
    layout.EntryBytes = entryBytes;
    const size_t count = keys.Count();
    // The tree starts on the page right after this tag's header block, headerPage + 2.
    TXbTreeBuilder tree(layout, maxKeys, count, static_cast<uint32_t>(headerPage + kPagesPerBlock),
                        file);
    tree.SetMonitor(&monitor);
    keys.WriteTo(tree, &monitor);

    TMdxTagHeader header;
    header.RootPage = tree.RootPage();
    header.NodePages = tree.PagesUsed();
    header.Descending = desc.Descending;
    header.Unique = desc.Unique;
    header.KeyType = keys.KeyType();
    header.KeyLength = static_cast<uint16_t>(keyLength);
    header.MaxKeys = static_cast<uint16_t>(maxKeys);
    header.EntryBytes = static_cast<uint16_t>(entryBytes);
    header.Expression = desc.Expression;
    header.Filter = desc.Filter;
    header.HasKeys = count > 0;
    header.FirstLeaf = tree.FirstLeafPage();
    header.LastLeaf = tree.LastLeafPage();
    header.SingleField = keys.SingleField() >= 0;
    uint8_t h[kBlock];
    header.Encode(h, kBlock);
    // The header block can be written only after the tree is built, since it records the root page
    // and the first and last leaf pages.
    file.Write(static_cast<uint64_t>(headerPage) * kPage, h, kBlock);

    entry.HeaderPage = headerPage;
    entry.Name = desc.Name;
    entry.KeyType = keys.KeyType();
}

// Runs work(0) .. work(count - 1) on the machine's cores, this thread among them; when its own
// share is done, this thread serves the monitor's calls until the others end. The first failure
// is thrown again; a stop ends every worker at its next count and takes no further work.
void OnCores(size_t count, const std::function<void(size_t)>& work, TXbBuildMonitor& monitor) {
    // Each item's failure has its own slot, so workers never write to the same element.
    std::vector<std::exception_ptr> failures(count);
    // hardware_concurrency may return 0, so at least one worker is used, and never more than there
    // are items.
    const size_t workers =
        std::min<size_t>(count, std::max(1u, std::thread::hardware_concurrency()));
    std::atomic<size_t> next{0};
    auto run = [&] {
        while (!monitor.Stopped()) {
            // The atomic counter gives each item to exactly one worker, whichever worker asks
            // first.
            const size_t t = next++;
            if (t >= count) {
                break;
            }
            try {
                work(t);
            } catch (...) {
                failures[t] = std::current_exception();
            }
        }
    };
    // Counts only the helper threads. This thread runs its own share in run() before it serves.
    std::atomic<size_t> running{workers - 1};
    std::vector<std::thread> threads;
    for (size_t w = 1; w < workers; ++w) {
        threads.emplace_back([&] {
            run();
            --running;
            // Wake lets Serve test its predicate again, so the serving thread notices the last
            // helper finishing.
            monitor.Wake();
        });
    }
    run();
    monitor.Serve([&] { return running == 0; });
    for (std::thread& thread : threads) {
        thread.join();
    }
    // A stop makes the workers fail with it: any other failure says more.
    for (const std::exception_ptr& failure : failures) {
        // Slots are scanned in item order, so the error thrown is the first by item number, not by
        // time. Cancellations are skipped, so a real error wins, and if the build was stopped,
        // ThrowIfStopped below raises the stop itself.
        if (failure) {
            try {
                std::rethrow_exception(failure);
            } catch (const EXbaseError& e) {
                if (e.Code != xbCancelled) {
                    throw;
                }
            }
        }
    }
    monitor.ThrowIfStopped();
}

}  // namespace

std::string TMdxFile::PathFor(const std::string& tablePath) {
    const std::filesystem::path p(tablePath);
    const std::string ext = p.extension().string();
    std::string stem = p.stem().string();
    std::string newExt;
    // A three-letter extension passes its case on letter by letter: "Table.Dbf" gives "Table.Mdx".
    // Characters that are not lower-case letters give upper-case ones.
    if (ext.size() == 4) {
        const char* letters = "MDX";
        newExt = ".";
        for (int i = 0; i < 3; ++i) {
            const bool lower =
                ext[static_cast<size_t>(i + 1)] >= 'a' && ext[static_cast<size_t>(i + 1)] <= 'z';
            newExt += lower ? static_cast<char>(letters[i] - 'A' + 'a') : letters[i];
        }
    } else {
        // Otherwise the case follows the whole file name: "data.db" gives "data.mdx" and "DATA"
        // gives "DATA.MDX".
        const std::string name = p.filename().string();
        const bool anyLower =
            std::any_of(name.begin(), name.end(), [](char c) { return c >= 'a' && c <= 'z'; });
        newExt = anyLower ? ".mdx" : ".MDX";
    }
    return (p.parent_path() / (stem + newExt)).string();
}

std::string TMdxFile::Find(const std::string& tablePath) {
    const std::string exact = PathFor(tablePath);
    std::error_code ec;
    if (std::filesystem::is_regular_file(exact, ec)) {
        return exact;
    }
    // If the exact name is absent, the folder is searched for the same stem in any case.
    // Filesystem errors go to ec, and when nothing matches the result is empty.
    const std::filesystem::path p(tablePath);
    const std::string wanted = UpperCase(p.stem().string() + ".MDX");
    const std::filesystem::path dir = p.parent_path().empty() ? "." : p.parent_path();
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
        if (UpperCase(entry.path().filename().string()) == wanted && entry.is_regular_file(ec)) {
            // A table path without a folder yields a name without a folder, like the input.
            return p.parent_path().empty() ? entry.path().filename().string()
                                           : entry.path().string();
        }
    }
    return "";
}

void TMdxFile::Create(TDbfFile& table, const std::vector<TXbTagDesc>& tags, const std::string& path,
                      size_t sortMemory, const TXbBuildCallback& progress) {
    if (table.ReadOnly()) {
        throw EXbaseError(xbReadOnly, table.Path());
    }
    if (tags.empty() || tags.size() > kMaxTags) {
        throw EXbaseError(xbTagInfo, "A production index holds 1 to 47 tags");
    }
    for (size_t i = 0; i < tags.size(); ++i) {
        // A name that XbTagName would change is refused, so stored names are already in the form
        // FindTag compares against.
        if (tags[i].Name.empty() || tags[i].Name.size() > 10 ||
            tags[i].Name != XbTagName(tags[i].Name)) {
            throw EXbaseError(xbTagInfo, "Invalid tag name \"" + tags[i].Name + "\"");
        }
        if (tags[i].Expression.size() > 219 || tags[i].Filter.size() > 219) {
            throw EXbaseError(xbTagInfo, "Expression too long in tag " + tags[i].Name);
        }
        for (size_t j = 0; j < i; ++j) {
            if (tags[j].Name == tags[i].Name) {
                throw EXbaseError(xbTagInfo, "Tag " + tags[i].Name + " is given twice");
            }
        }
    }
    // Everything pending goes to disk before the workers start, so their concurrent reads never
    // need to flush the table.
    table.Flush();
    // The tags' keys are read and sorted on the machine's cores: each worker reads the table
    // once for its share of the tags, each tag sorting in its share of the sort memory and
    // spilling beside the index beyond it.
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    const std::string folder = parent.empty() ? "." : parent.string();
    std::vector<std::unique_ptr<TXbKeySet>> keySets(tags.size());
    size_t costs = 0;
    for (size_t t = 0; t < tags.size(); ++t) {
        // Each tag first gets an equal share of the memory. The loop below replaces it once the
        // total cost is known.
        keySets[t] = std::make_unique<TXbKeySet>(
            table, tags[t].Expression, tags[t].Filter, tags[t].Unique, tags[t].Descending,
            TXbKeyFormat::Mdx, sortMemory / tags.size(), folder);
        costs += keySets[t]->ItemCost();
    }
    // Each tag's share of the memory follows the size of its keys, so that tags of a table
    // that fits sort in memory together.
    for (const auto& keys : keySets) {
        // Shares are proportional to cost: with 300 MB and costs of 1 and 2, the tags get 100 MB
        // and 200 MB.
        keys->SetSortMemory(static_cast<size_t>(static_cast<double>(sortMemory) *
                                                static_cast<double>(keys->ItemCost()) /
                                                static_cast<double>(costs)));
    }
    const size_t workers =
        std::min<size_t>(tags.size(), std::max(1u, std::thread::hardware_concurrency()));
    TXbBuildMonitor monitor(progress);
    // Each worker reads the whole table once, so the records to read are the record count times
    // the number of workers.
    monitor.AddRecordsTotal(uint64_t{table.RecordCount()} * workers);
    OnCores(
        workers,
        [&](size_t w) {
            std::vector<TXbKeySet*> mine;
            // Worker w takes tags w, w + workers, and so on. With 5 tags and 2 workers, worker 0
            // gets tags 0, 2 and 4, and worker 1 gets tags 1 and 3.
            for (size_t t = w; t < tags.size(); t += workers) {
                mine.push_back(keySets[t].get());
            }
            TXbKeySet::Read(table, mine, &monitor);
        },
        monitor);
    // The end of the reading and sorting phase is a call of its own, whichever worker ended it.
    monitor.Checkpoint();

    // Every tag's place in the file follows from its number of keys.
    std::vector<TagPlan> plans(tags.size());
    // The first tag starts right after the file header and tag table, counted in 512-byte pages.
    uint32_t page = static_cast<uint32_t>(kHeaderBytes / kPage);
    for (size_t t = 0; t < tags.size(); ++t) {
        plans[t].HeaderPage = page;
        // One header block plus the tree's blocks. A tag whose tree needs 3 blocks takes 4 blocks,
        // which is 8 pages, and the next tag starts 8 pages later.
        plans[t].Blocks =
            1 + TXbTreeBuilder::Blocks(keySets[t]->Count(),
                                       MaxKeys(static_cast<size_t>(keySets[t]->KeyLength())));
        page += static_cast<uint32_t>(plans[t].Blocks * kPagesPerBlock);
        monitor.AddKeysTotal(keySets[t]->Count(), plans[t].Blocks - 1);
    }
    monitor.Checkpoint();
    // A field is flagged when some tag's key is that field alone.
    std::vector<bool> fieldFlags(table.Fields().size(), false);
    for (const auto& keys : keySets) {
        if (keys->SingleField() >= 0) {
            fieldFlags[static_cast<size_t>(keys->SingleField())] = true;
        }
    }
    TXbReplacement output(path);
    std::vector<TMdxTagEntry> entries(tags.size());
    OnCores(
        tags.size(),
        [&](size_t t) {
            // Each tag is written only within its planned pages, so tags can be written in
            // parallel to the one output. Its key set is released right after, freeing its memory.
            WriteTag(output, *keySets[t], tags[t], plans[t].HeaderPage, entries[t], monitor);
            keySets[t].reset();
        },
        monitor);
    // The tag table is also a binary search tree by name: left, right and parent, 1-based.
    for (size_t t = 1; t < tags.size(); ++t) {
        size_t at = 0;
        for (;;) {
            // Tag 0 is the root, and each later tag descends by byte order of name to the first
            // empty link. Links are 1-based, so 0 means none: for B, A, C, B gets Left 2 and Right
            // 3, and A and C get Parent 1. Duplicate names were refused above.
            uint8_t& link = tags[t].Name < tags[at].Name ? entries[at].Left : entries[at].Right;
            if (link == 0) {
                link = static_cast<uint8_t>(t + 1);
                entries[t].Parent = static_cast<uint8_t>(at + 1);
                break;
            }
            at = link - 1u;
        }
    }
    std::vector<uint8_t> file(kHeaderBytes, 0);  // the file's header and tag table
    TMdxFileHeader header;
    header.TableName = UpperCase(std::filesystem::path(table.Path()).stem().string());
    header.PagesPerBlock = kPagesPerBlock;
    header.BlockBytes = kBlock;
    header.TagEntryBytes = kTagEntry;
    header.TagCount = static_cast<uint16_t>(tags.size());
    header.Language = table.Language();
    // The page counter now points past the last tag, so it gives the pages the whole file uses.
    header.Pages = page;
    header.Encode(file.data());
    for (size_t t = 0; t < tags.size(); ++t) {
        entries[t].Encode(file.data() + kTagTable + t * kTagEntry);
    }

    output.Write(0, file.data(), file.size());
    // The last word before the file takes its name: a stop here still leaves nothing.
    monitor.Checkpoint();
    // The twin is looked up before the commit: after it, the exact name would find the new file.
    // With an existing "T.MDX" and a new "t.mdx", the older file is removed, unless both names
    // reach the same file.
    const std::string twin = Find(table.Path());
    output.Commit();
    std::error_code ec;
    if (!twin.empty() && !std::filesystem::equivalent(twin, path, ec)) {
        std::filesystem::remove(twin, ec);
    }
    // The table is marked only after the index file is in place.
    table.SetProductionIndex(true, fieldFlags);
}

TMdxFile::TMdxFile(const std::string& path)
    : TMdxFile(path, std::make_shared<const TXbMappedFile>(path)) {}

TMdxFile::TMdxFile(const std::string& path, std::shared_ptr<const TXbMappedFile> file)
    : path_(path), file_(std::move(file)) {
    // Every check below fails with xbIndex and the path, so a damaged index is reported apart from
    // a damaged table.
    auto fail = [&](const std::string& why) { throw EXbaseError(xbIndex, path + ": " + why); };
    if (file_->size() < kHeaderBytes) {
        fail("the file is too short for an .MDX header");
    }
    const TMdxFileHeader header = TMdxFileHeader::Decode(file_->data());
    if (header.Version != 2) {
        fail("not a dBASE IV production index");
    }
    blockBytes_ = header.BlockBytes;
    // The block size must be a whole number of 512-byte pages and must agree with the
    // pages-per-block count.
    if (blockBytes_ < kPage || blockBytes_ % kPage != 0 ||
        header.PagesPerBlock * kPage != blockBytes_) {
        fail("impossible block size");
    }
    tableName_ = header.TableName;
    const size_t tagBytes = header.TagEntryBytes;
    const size_t count = header.TagCount;
    // The entry size must reach at least 21 bytes, and the whole tag table must lie inside the
    // mapped file.
    if (tagBytes < 21 || count > header.MaxTags || kTagTable + count * tagBytes > file_->size()) {
        fail("the tag table does not fit in the file");
    }
    for (size_t t = 0; t < count; ++t) {
        const TMdxTagEntry entry =
            TMdxTagEntry::Decode(file_->data() + kTagTable + t * tagBytes, tagBytes);
        TTag tag;
        tag.HeaderPage = entry.HeaderPage;
        tag.Name = entry.Name;
        const uint64_t at = static_cast<uint64_t>(tag.HeaderPage) * kPage;
        // Page 0 holds the file header, so no tag can start there, and the tag's header block must
        // fit inside the file.
        if (tag.HeaderPage == 0 || at + blockBytes_ > file_->size() || blockBytes_ < 1024) {
            fail("tag " + tag.Name + " points past the end of the file");
        }
        const TMdxTagHeader th = TMdxTagHeader::Decode(file_->data() + at, blockBytes_);
        tag.RootPage = th.RootPage;
        tag.Descending = th.Descending;
        tag.Unique = th.Unique;
        tag.KeyType = th.KeyType;
        tag.KeyLength = th.KeyLength;
        tag.MaxKeys = th.MaxKeys;
        tag.EntryBytes = th.EntryBytes;
        tag.Expression = th.Expression;
        tag.Filter = th.Filter;
        // Character keys are 1 to 100 bytes, numeric keys 12 and date keys 8. Each entry must hold
        // the key plus 4 bytes and fit within a block less 8.
        const bool typeOk = (tag.KeyType == 'C' && tag.KeyLength >= 1 && tag.KeyLength <= 100) ||
                            (tag.KeyType == 'N' && tag.KeyLength == 12) ||
                            (tag.KeyType == 'D' && tag.KeyLength == 8);
        if (!typeOk || tag.EntryBytes < tag.KeyLength + 4 ||
            static_cast<size_t>(tag.EntryBytes) > blockBytes_ - 8) {
            fail("tag " + tag.Name + " has an impossible key description");
        }
        tags_.push_back(std::move(tag));
    }
}

const TMdxFile::TTag* TMdxFile::FindTag(const std::string& name) const {
    // The wanted name is normalized the same way Create requires. Stored names are upper-cased
    // before comparing, so the lookup ignores case, and the pointer stays valid as long as this
    // object does.
    const std::string wanted = XbTagName(name);
    for (const TTag& tag : tags_) {
        if (Cp1252UpperCase(tag.Name) == wanted) {
            return &tag;
        }
    }
    return nullptr;
}

// The layout repeats the one the trees were built with, taken from the tag's own header.
std::unique_ptr<TXbTreeWalker> TMdxFile::Walker(const TTag& tag) const {
    TXbTreeLayout layout;
    layout.Mdx = true;
    layout.BlockBytes = blockBytes_;
    layout.PageBytes = kPage;
    layout.KeyLength = static_cast<size_t>(tag.KeyLength);
    layout.EntryBytes = static_cast<size_t>(tag.EntryBytes);
    layout.KeyType = tag.KeyType;
    layout.Descending = tag.Descending;
    return std::make_unique<TXbTreeWalker>(file_->data(), file_->size(), layout, tag.RootPage);
}

}  // namespace kv
