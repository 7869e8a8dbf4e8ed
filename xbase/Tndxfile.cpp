/*
 * Builds a dBASE III index from a table's records and opens an existing one for walking. Create
 * flushes the table and gathers every record's key into a key set, which sorts them and spills
 * sorted runs beside the target when memory runs short. It then streams the keys in order into a
 * tree builder that writes pages into a replacement file, writes the header on page 0, and
 * commits. The constructor maps the file, decodes its header and rejects impossible descriptions,
 * and Walker hands the mapped bytes and a page layout to a tree walker.
 */
#include "xbase/Tndxfile.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "xbase/Tdbffile.h"
#include "xbase/Txbkeyset.h"
#include "xbase/Xberror.h"
#include "xbase/Xbfileio.h"
#include "xbase/Xbheaders.h"
#include "xbase/Xbtreebuilder.h"

namespace kv {

namespace {
constexpr size_t kPage = 512;
}  // namespace

void TNdxFile::Create(TDbfFile& table, const std::string& expression, bool unique,
                      const std::string& path, size_t sortMemory,
                      const TXbBuildCallback& progress) {
    // Checked before the table is flushed or read, so a rejected expression touches nothing.
    if (expression.size() > 219) {
        throw EXbaseError(xbTagInfo, "Key expression too long");
    }
    table.Flush();
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    // A bare file name has an empty parent path, so the spill runs go to "." to stay beside
    // `path`.
    TXbKeySet keys(table, expression, "", unique, false, TXbKeyFormat::Ndx, sortMemory,
                   parent.empty() ? "." : parent.string());
    TXbBuildMonitor monitor(progress);
    monitor.AddRecordsTotal(table.RecordCount());
    TXbKeySet::Read(table, {&keys}, &monitor);
    const size_t keyLength = static_cast<size_t>(keys.KeyLength());
    // Each entry is 8 bytes plus the key rounded up to a multiple of 4: a 10-byte key takes 8 + 12
    // = 20 bytes, and (512 - 4) / 20 gives 25 keys a page.
    const size_t entryBytes = 8 + ((keyLength + 3) & ~size_t{3});
    const size_t maxKeys = (kPage - 4) / entryBytes;
    TXbTreeLayout layout;
    layout.Mdx = false;
    layout.BlockBytes = kPage;
    layout.PageBytes = kPage;
    layout.KeyLength = keyLength;
    layout.EntryBytes = entryBytes;
    monitor.AddKeysTotal(keys.Count(), TXbTreeBuilder::Blocks(keys.Count(), maxKeys));
    monitor.Checkpoint();
    TXbReplacement file(path);
    TXbTreeBuilder tree(layout, maxKeys, keys.Count(), 1, file);
    tree.SetMonitor(&monitor);
    keys.WriteTo(tree, &monitor);

    TNdxHeader header;
    header.RootPage = tree.RootPage();
    // The count includes page 0, which holds the header.
    header.Pages = 1 + tree.PagesUsed();
    // Dates are stored as doubles too, so every key type other than C is marked numeric.
    header.NumericKeys = keys.KeyType() != 'C';
    header.KeyType = header.NumericKeys ? 'N' : 'C';
    header.KeyLength = static_cast<uint16_t>(keyLength);
    header.MaxKeys = static_cast<uint16_t>(maxKeys);
    header.EntryBytes = static_cast<uint16_t>(entryBytes);
    header.Unique = unique;
    header.Expression = expression;
    uint8_t h[kPage];
    header.Encode(h);
    // The header is written after the tree because it needs the root page the builder chose.
    file.Write(0, h, kPage);
    // The last word before the file takes its name: a stop here still leaves nothing.
    monitor.Checkpoint();
    file.Commit();
}

TNdxFile::TNdxFile(const std::string& path)
    : path_(path), file_(std::make_unique<TXbMappedFile>(path)) {
    auto fail = [&](const std::string& why) { throw EXbaseError(xbIndex, path + ": " + why); };
    if (file_->size() < kPage) {
        fail("the file is too short for an .NDX header");
    }
    const TNdxHeader header = TNdxHeader::Decode(file_->data());
    root_ = header.RootPage;
    keyLength_ = header.KeyLength;
    keyType_ = header.KeyType;
    entryBytes_ = header.EntryBytes;
    unique_ = header.Unique;
    expression_ = header.Expression;
    if ((keyType_ == 'C' && (keyLength_ < 1 || keyLength_ > 100)) ||
        (keyType_ == 'N' && keyLength_ != 8) || entryBytes_ < keyLength_ + 8 ||
        entryBytes_ > static_cast<int>(kPage) - 4) {
        fail("impossible key description");
    }
    // Page 0 is the header, and the root page must lie wholly inside the file: root 3 needs at
    // least 4 * 512 = 2048 bytes.
    if (root_ == 0 || (static_cast<uint64_t>(root_) + 1) * kPage > file_->size()) {
        fail("the root page lies outside the file");
    }
}

std::unique_ptr<TXbTreeWalker> TNdxFile::Walker() const {
    TXbTreeLayout layout;
    layout.Mdx = false;
    layout.BlockBytes = kPage;
    layout.PageBytes = kPage;
    layout.KeyLength = static_cast<size_t>(keyLength_);
    layout.EntryBytes = static_cast<size_t>(entryBytes_);
    layout.KeyType = keyType_;
    return std::make_unique<TXbTreeWalker>(file_->data(), file_->size(), layout, root_);
}

}  // namespace kv
