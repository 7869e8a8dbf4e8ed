// The tree walker reads .MDX tags packed as other engines pack them (branch blocks filled to their
// last key, the last child pointer right after it), and reports a tree it cannot trust as an
// error instead of walking it in a wrong order or stopping short.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>

#include "XbTestSupport.h"
#include "common/Getnextrecord.h"
#include "common/Numbers.h"
#include "xbase/Tdbffile.h"
#include "xbase/Tmdxfile.h"
#include "xbase/Xberror.h"

namespace {

using kv::TMdxFile;

constexpr size_t kKeyLength = 100;  // 104-byte entries: 9 keys to a block, 10 children to a branch

struct Entry {
    uint32_t RecNo;
    std::string Key;
};

// A table of one 100-character field, its keys repeating (`distinct` different ones, half the
// count unless given); the expected order of its tag worked out here: by key, equal keys by
// record number.
std::vector<Entry> WriteKeyTable(const std::string& path, size_t count, unsigned seed,
                                 size_t distinct = 0) {
    std::mt19937 random(seed);
    std::vector<Entry> entries;
    {
        auto table = kv::TDbfFile::Create(path, {{"KEY", 'C', static_cast<int>(kKeyLength)}});
        for (uint32_t recno = 1; recno <= count; ++recno) {
            const size_t keys = distinct != 0 ? distinct : count / 2;
            std::string key = kv::FormatC("K%05u", static_cast<unsigned>(random() % keys));
            table->AppendRecord({key});
            key.resize(kKeyLength, ' ');
            entries.push_back(Entry{recno, key});
        }
        table->Flush();
        TMdxFile::Create(*table, {{"BIGKEY", "KEY", "", false, false}}, TMdxFile::PathFor(path));
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.Key < b.Key; });
    return entries;
}

// Appends to `file` the tag's tree built from `entries` as the commercial engine packs it, every
// block filled to its last key, and points the tag at it. Returns the depth and counts the
// branch blocks filled to their last key.
int RepackFull(std::vector<uint8_t>& file, const TMdxFile::TTag& tag,
               const std::vector<Entry>& entries, int& fullBranches) {
    const size_t maxKeys = static_cast<size_t>(tag.MaxKeys);
    const size_t entryBytes = static_cast<size_t>(tag.EntryBytes);
    auto newBlock = [&]() {
        const size_t at = file.size();
        file.resize(at + 1024, 0);
        return at;
    };
    struct Node {
        uint32_t Page;
        std::string LastKey;
    };
    std::vector<Node> level;
    for (size_t start = 0; start < entries.size(); start += maxKeys) {
        const size_t n = std::min(maxKeys, entries.size() - start);
        const size_t at = newBlock();
        xbtest::Put32(file, at, static_cast<uint32_t>(n));
        for (size_t i = 0; i < n; ++i) {
            const size_t e = at + 8 + i * entryBytes;
            xbtest::Put32(file, e, entries[start + i].RecNo);
            std::memcpy(&file[e + 4], entries[start + i].Key.data(), kKeyLength);
        }
        level.push_back(Node{static_cast<uint32_t>(at / 512), entries[start + n - 1].Key});
    }
    int depth = 1;
    fullBranches = 0;
    while (level.size() > 1) {
        std::vector<Node> parents;
        for (size_t start = 0; start < level.size(); start += maxKeys + 1) {
            const size_t children = std::min(maxKeys + 1, level.size() - start);
            const size_t keys = children - 1;
            const size_t at = newBlock();
            xbtest::Put32(file, at, static_cast<uint32_t>(keys));
            for (size_t i = 0; i < keys; ++i) {
                const size_t e = at + 8 + i * entryBytes;
                xbtest::Put32(file, e, level[start + i].Page);
                std::memcpy(&file[e + 4], level[start + i].LastKey.data(), kKeyLength);
            }
            // The child pointer past the last key stands right after it, full block or not:
            // (1024 - 12) / entry keys always leave those 4 bytes.
            xbtest::Put32(file, at + 8 + keys * entryBytes, level[start + keys].Page);
            if (keys == maxKeys) {
                ++fullBranches;
            }
            parents.push_back(Node{static_cast<uint32_t>(at / 512), level[start + keys].LastKey});
        }
        level = std::move(parents);
        ++depth;
    }
    xbtest::Put32(file, static_cast<size_t>(tag.HeaderPage) * 512, level.front().Page);
    return depth;
}

std::vector<uint32_t> RecNos(const std::vector<Entry>& entries) {
    std::vector<uint32_t> recnos;
    for (const Entry& e : entries) {
        recnos.push_back(e.RecNo);
    }
    return recnos;
}

TEST(TreeWalkerTest, FullBranchBlocksOfAFourLevelTreeAreWalkedAndSought) {
    xbtest::TempDir dir;
    const std::string table = dir.Path("FULL.DBF");
    const std::vector<Entry> expected = WriteKeyTable(table, 1500, 7);
    const std::string mdxPath = dir.Path("FULL.MDX");
    int depth = 0;
    int fullBranches = 0;
    {
        std::vector<uint8_t> file = xbtest::ReadBytes(mdxPath);
        const TMdxFile ours(mdxPath);
        const TMdxFile::TTag& tag = *ours.FindTag("BIGKEY");
        ASSERT_EQ(tag.MaxKeys, 9);
        depth = RepackFull(file, tag, expected, fullBranches);
        xbtest::WriteBytes(mdxPath, file);
    }
    ASSERT_EQ(depth, 4);
    ASSERT_GT(fullBranches, 10);

    const TMdxFile mdx(mdxPath);
    auto walker = mdx.Walker(*mdx.FindTag("BIGKEY"));
    walker->SetRecordCount(1500);
    std::vector<uint32_t> walked;
    for (bool ok = walker->First(); ok; ok = walker->Next()) {
        walked.push_back(walker->RecNo());
    }
    EXPECT_EQ(walked, RecNos(expected));

    // Seek lands on the first entry not less than the key: every key present, keys between
    // them, before the first and after the last.
    std::vector<std::string> probes{"A", "K00000", "K9", "Z"};
    for (size_t i = 0; i < expected.size(); i += 37) {
        probes.push_back(kv::Trim(expected[i].Key));
        probes.push_back(kv::Trim(expected[i].Key) + "5");
    }
    for (const std::string& probe : probes) {
        const auto at = std::find_if(expected.begin(), expected.end(), [&](const Entry& e) {
            return e.Key.compare(0, probe.size(), probe) >= 0;
        });
        const bool found = walker->Seek(probe);
        ASSERT_EQ(found, at != expected.end()) << probe;
        if (found) {
            EXPECT_EQ(walker->RecNo(), at->RecNo) << probe;
        }
    }

    const xbtest::ToolResult tool = xbtest::Run({XB_XBTOOL, "walk", table, "BIGKEY"});
    ASSERT_EQ(tool.ExitCode, 0) << tool.Out;
    EXPECT_EQ(xbtest::ParseNumbers(tool.Out), RecNos(expected));
}

// Offsets of the blocks of a tag written by our engine, found by following first children.
struct TreeBlocks {
    size_t Root;
    size_t FirstLeaf;
};

TreeBlocks Blocks(const std::vector<uint8_t>& file, const TMdxFile::TTag& tag) {
    TreeBlocks blocks{static_cast<size_t>(tag.RootPage) * 512, 0};
    size_t at = blocks.Root;
    for (;;) {
        const uint32_t count = xbtest::Get32(file, at);
        const uint32_t extra =
            xbtest::Get32(file, at + 8 + count * static_cast<size_t>(tag.EntryBytes));
        if (extra == 0) {
            blocks.FirstLeaf = at;
            return blocks;
        }
        at = static_cast<size_t>(xbtest::Get32(file, at + 8)) * 512;
    }
}

int TreeDepth(const std::vector<uint8_t>& file, const TreeBlocks& blocks) {
    int depth = 1;
    for (size_t at = blocks.Root; at != blocks.FirstLeaf; ++depth) {
        at = static_cast<size_t>(xbtest::Get32(file, at + 8)) * 512;
    }
    return depth;
}

TEST(TreeWalkerTest, ACorruptTreeIsAnErrorOfTheWalkNeverAWrongOrder) {
    struct Case {
        const char* Name;
        std::function<void(std::vector<uint8_t>&, const TreeBlocks&, size_t entryBytes)> Corrupt;
        const char* Reason;
        size_t DistinctKeys = 0;  // 1: every key equal, so key order shows nothing
    };
    auto page = [](size_t at) { return static_cast<uint32_t>(at / 512); };
    const std::vector<Case> cases{
        {"record past the table",
         [](std::vector<uint8_t>& f, const TreeBlocks& b, size_t entry) {
             xbtest::Put32(f, b.FirstLeaf + 8 + 2 * entry, 305);
         },
         "names record 305"},
        {"child past the file",
         [](std::vector<uint8_t>& f, const TreeBlocks& b, size_t) {
             xbtest::Put32(f, b.Root + 8, 0x00FFFFFF);
         },
         "outside the file"},
        {"keys out of order",
         [](std::vector<uint8_t>& f, const TreeBlocks& b, size_t entry) {
             f[b.FirstLeaf + 8 + 4] = 'Z';  // the leaf's first key now sorts after the others
             (void)entry;
         },
         "out of order"},
        {"a level skipped",
         [](std::vector<uint8_t>& f, const TreeBlocks& b, size_t) {
             // The root's first child is now the first leaf itself: it lies a level above
             // every other leaf.
             xbtest::Put32(f, b.Root + 8, static_cast<uint32_t>(b.FirstLeaf / 512));
         },
         "not all at one depth"},
        {"a leaf counting more keys than its block holds",
         [](std::vector<uint8_t>& f, const TreeBlocks& b, size_t) {
             xbtest::Put32(f, b.FirstLeaf, 10);  // 104-byte entries: 9 fit in 1,024 bytes
         },
         "more entries than fit"},
        {"a branch counting more keys than its block holds",
         [](std::vector<uint8_t>& f, const TreeBlocks& b, size_t) {
             xbtest::Put32(f, b.Root, 0x7FFFFFFF);
         },
         "more entries than fit"},
        {"a branch pointing back at the root",
         [page](std::vector<uint8_t>& f, const TreeBlocks& b, size_t) {
             const size_t middle = static_cast<size_t>(xbtest::Get32(f, b.Root + 8)) * 512;
             xbtest::Put32(f, middle + 8, page(b.Root));
         },
         "a loop"},
        {"a subtree reached twice, its keys all equal",
         [](std::vector<uint8_t>& f, const TreeBlocks& b, size_t entry) {
             // The root's second child is its first again: the same keys in the same order,
             // and the records of the real second child never read.
             xbtest::Put32(f, b.Root + 8 + entry, xbtest::Get32(f, b.Root + 8));
         },
         "a loop", 1},
        {"a branch pointing at the header block",
         [](std::vector<uint8_t>& f, const TreeBlocks& b, size_t) {
             xbtest::Put32(f, b.Root + 8, 0);
         },
         "outside the file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        xbtest::TempDir dir;
        const std::string table = dir.Path("BAD.DBF");
        WriteKeyTable(table, 300, 11, c.DistinctKeys);
        const std::string mdxPath = dir.Path("BAD.MDX");
        std::vector<uint8_t> file = xbtest::ReadBytes(mdxPath);
        {
            const TMdxFile mdx(mdxPath);
            const TMdxFile::TTag& tag = *mdx.FindTag("BIGKEY");
            const TreeBlocks blocks = Blocks(file, tag);
            ASSERT_EQ(TreeDepth(file, blocks), 3);
            c.Corrupt(file, blocks, static_cast<size_t>(tag.EntryBytes));
        }
        xbtest::WriteBytes(mdxPath, file);
        // A full walk, and a query whose range (keys from "K000" on, most of the table) is
        // sought and read through the damage: an error with its reason, never rows.
        for (const std::vector<std::string>& command :
             {std::vector<std::string>{XB_XBTOOL, "walk", table, "BIGKEY"},
              std::vector<std::string>{XB_XBTOOL, "query", table, "KEY = \"K000\""}}) {
            SCOPED_TRACE(command[1]);
            const xbtest::ToolResult tool = xbtest::Run(command, true);
            EXPECT_NE(tool.ExitCode, 0) << tool.Out.substr(0, 300);
            EXPECT_NE(tool.Out.find(c.Reason), std::string::npos) << tool.Out.substr(0, 300);
        }
    }
}

}  // namespace
