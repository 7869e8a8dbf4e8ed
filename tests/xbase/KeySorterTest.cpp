// The key sorter against std::stable_sort of the same items: memcmp order on the ordering bytes,
// ties in the order of appending, with and without spilled runs, with duplicates dropped on
// request. The items are drawn so that every path of the sort is taken: long shared prefixes,
// runs of equal keys, groups small and large, bytes that all items share.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "XbTestSupport.h"
#include "xbase/Xbkeysorter.h"

namespace {

using Item = std::vector<uint8_t>;

struct Shape {
    const char* Name;
    size_t ItemBytes;
    size_t OrderBytes;
    size_t Count;
    size_t Memory;  // sort memory: small ones spill
};

// Keys from a small alphabet behind a prefix shared by most of them, most drawn again from a
// pool so that many are equal; the bytes after the ordering ones number the items.
std::vector<Item> Draw(const Shape& shape, unsigned seed) {
    std::mt19937 random(seed);
    auto key = [&] {
        Item k(shape.OrderBytes, 0);
        const size_t prefix = random() % 4 == 0 ? 0 : std::min<size_t>(shape.OrderBytes, 10);
        for (size_t b = 0; b < shape.OrderBytes; ++b) {
            k[b] = b < prefix ? static_cast<uint8_t>('P')
                              : static_cast<uint8_t>(random() % 3 == 0 ? 0xFF : 'A' + random() % 3);
        }
        return k;
    };
    std::vector<Item> pool(shape.Count / 8 + 1);
    for (Item& k : pool) {
        k = key();
    }
    std::vector<Item> items;
    for (size_t i = 0; i < shape.Count; ++i) {
        Item item = random() % 4 == 0 ? key() : pool[random() % pool.size()];
        for (size_t b = shape.OrderBytes; b < shape.ItemBytes; ++b) {
            item.push_back(static_cast<uint8_t>(i >> (8 * ((shape.ItemBytes - 1 - b) % 4))));
        }
        items.push_back(std::move(item));
    }
    return items;
}

std::vector<Item> Sorted(kv::TXbKeySorter& sorter, size_t itemBytes) {
    std::vector<Item> out;
    for (const uint8_t* item; (item = sorter.Next()) != nullptr;) {
        out.emplace_back(item, item + itemBytes);
    }
    return out;
}

TEST(KeySorterTest, OrderIsStableSortOfTheOrderingBytesInMemoryAndSpilled) {
    const Shape shapes[] = {
        {"twelve bytes ordered by eight", 12, 8, 70000, 64 << 20},
        {"twelve bytes ordered by eight, spilled", 12, 8, 70000, 200 << 10},
        {"long keys", 40, 36, 30000, 64 << 20},
        {"long keys, spilled", 40, 36, 30000, 300 << 10},
        {"short keys", 6, 2, 5000, 64 << 20},
        {"fewer than a group", 20, 16, 50, 64 << 20},
        {"one item", 9, 5, 1, 64 << 20},
        {"none", 9, 5, 0, 64 << 20},
    };
    xbtest::TempDir dir;
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.Name);
        const std::vector<Item> items = Draw(shape, 7);
        std::vector<Item> expected = items;
        std::stable_sort(expected.begin(), expected.end(), [&](const Item& a, const Item& b) {
            return std::memcmp(a.data(), b.data(), shape.OrderBytes) < 0;
        });
        kv::TXbKeySorter sorter(shape.ItemBytes, shape.OrderBytes, shape.Memory, dir.Dir());
        for (const Item& item : items) {
            std::memcpy(sorter.Append(), item.data(), shape.ItemBytes);
        }
        sorter.Finish();
        EXPECT_EQ(sorter.Count(), items.size());
        EXPECT_TRUE(Sorted(sorter, shape.ItemBytes) == expected);
    }
}

TEST(KeySorterTest, SameKeysKeepTheirFirstItemInMemoryAndSpilled) {
    const Shape shape{"long keys", 40, 36, 30000, 0};
    const std::vector<Item> items = Draw(shape, 11);
    std::vector<Item> expected = items;
    auto less = [&](const Item& a, const Item& b) {
        return std::memcmp(a.data(), b.data(), shape.OrderBytes) < 0;
    };
    std::stable_sort(expected.begin(), expected.end(), less);
    expected.erase(std::unique(expected.begin(), expected.end(),
                               [&](const Item& a, const Item& b) { return !less(a, b); }),
                   expected.end());
    ASSERT_LT(expected.size(), items.size() / 2);  // the draw repeats keys
    xbtest::TempDir dir;
    for (const size_t memory : {size_t{64} << 20, size_t{300} << 10}) {
        SCOPED_TRACE(memory);
        kv::TXbKeySorter sorter(shape.ItemBytes, shape.OrderBytes, memory, dir.Dir());
        for (const Item& item : items) {
            std::memcpy(sorter.Append(), item.data(), shape.ItemBytes);
        }
        sorter.Finish([&](const uint8_t* a, const uint8_t* b) {
            return std::memcmp(a, b, shape.OrderBytes) == 0;
        });
        EXPECT_EQ(sorter.Count(), expected.size());
        EXPECT_TRUE(Sorted(sorter, shape.ItemBytes) == expected);
    }
}

}  // namespace
