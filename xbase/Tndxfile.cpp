#include "xbase/Tndxfile.h"

#include <algorithm>
#include <cstring>

#include "xbase/Tdbffile.h"
#include "xbase/Txbkeyset.h"
#include "xbase/Xberror.h"
#include "xbase/Xbfileio.h"

namespace kv {

namespace {
constexpr size_t kPage = 512;
}

void TNdxFile::Create(TDbfFile& table, const std::string& expression, bool unique,
                      const std::string& path) {
    if (expression.size() > 219) {
        throw EXbaseError(xbTagInfo, "Key expression too long");
    }
    table.Flush();
    const TXbKeySet keys(table, expression, "", unique, false, TXbKeyFormat::Ndx);
    const size_t keyLength = static_cast<size_t>(keys.KeyLength());
    const size_t entryBytes = 8 + ((keyLength + 3) & ~size_t{3});
    const size_t maxKeys = (kPage - 4) / entryBytes;
    std::vector<uint8_t> file(kPage, 0);
    auto newPage = [&]() {
        const uint32_t page = static_cast<uint32_t>(file.size() / kPage);
        file.resize(file.size() + kPage, 0);
        return page;
    };

    struct Child {
        uint32_t Page;
        size_t LastKey;
    };
    std::vector<Child> level;
    const size_t count = keys.Count();
    for (size_t start = 0; start < count || level.empty(); start += maxKeys) {
        const size_t n = std::min(maxKeys, count - start);
        const uint32_t page = newPage();
        uint8_t* b = file.data() + page * kPage;
        XbPut32(b, static_cast<uint32_t>(n));
        for (size_t i = 0; i < n; ++i) {
            uint8_t* e = b + 4 + i * entryBytes;
            XbPut32(e + 4, keys.RecNo(start + i));
            std::memcpy(e + 8, keys.Key(start + i), keyLength);
        }
        level.push_back(Child{page, n > 0 ? start + n - 1 : 0});
        if (count == 0) {
            break;
        }
    }
    // A branch holds its keys and one more pointer; maxKeys children keep room for it.
    while (level.size() > 1) {
        const size_t groups = (level.size() + maxKeys - 1) / maxKeys;
        std::vector<Child> parents;
        size_t at = 0;
        for (size_t g = 0; g < groups; ++g) {
            const size_t n = level.size() / groups + (g < level.size() % groups ? 1 : 0);
            const uint32_t page = newPage();
            uint8_t* b = file.data() + page * kPage;
            XbPut32(b, static_cast<uint32_t>(n - 1));
            for (size_t i = 0; i < n; ++i) {
                uint8_t* e = b + 4 + i * entryBytes;
                XbPut32(e, level[at + i].Page);
                if (i + 1 < n) {
                    std::memcpy(e + 8, keys.Key(level[at + i].LastKey), keyLength);
                }
            }
            parents.push_back(Child{page, level[at + n - 1].LastKey});
            at += n;
        }
        level = std::move(parents);
    }
    uint8_t* h = file.data();
    XbPut32(h + 0, level.front().Page);
    XbPut32(h + 4, static_cast<uint32_t>(file.size() / kPage));
    const bool character = keys.KeyType() == 'C';
    h[9] = character ? 'C' : 'N';  // read by some engines; reserved for dBASE III
    XbPut16(h + 12, static_cast<uint32_t>(keyLength));
    XbPut16(h + 14, static_cast<uint32_t>(maxKeys));
    XbPut16(h + 16, character ? 0 : 1);
    XbPut16(h + 18, static_cast<uint32_t>(entryBytes));
    h[23] = unique ? 1 : 0;
    std::memcpy(h + 24, expression.data(), expression.size());
    XbReplaceFile(path, file);
}

TNdxFile::TNdxFile(const std::string& path) : path_(path), data_(XbReadFile(path)) {
    auto fail = [&](const std::string& why) { throw EXbaseError(xbIndex, path + ": " + why); };
    if (data_.size() < kPage) {
        fail("the file is too short for an .NDX header");
    }
    const uint8_t* h = data_.data();
    root_ = XbGet32(h);
    keyLength_ = XbGet16(h + 12);
    keyType_ = XbGet16(h + 16) == 0 ? 'C' : 'N';
    entryBytes_ = XbGet16(h + 18);
    unique_ = h[23] != 0;
    size_t n = 0;
    while (24 + n < kPage && h[24 + n] != 0) {
        ++n;
    }
    expression_.assign(reinterpret_cast<const char*>(h + 24), n);
    if ((keyType_ == 'C' && (keyLength_ < 1 || keyLength_ > 100)) ||
        (keyType_ == 'N' && keyLength_ != 8) || entryBytes_ < keyLength_ + 8 ||
        entryBytes_ > static_cast<int>(kPage) - 4) {
        fail("impossible key description");
    }
    if (root_ == 0 || (static_cast<uint64_t>(root_) + 1) * kPage > data_.size()) {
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
    return std::make_unique<TXbTreeWalker>(data_, layout, root_);
}

}  // namespace kv
