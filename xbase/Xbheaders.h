#pragma once
// The on-disk headers of the index files, each field named once with its place, and one encode
// and one decode per header, used by the writers and the readers alike. Encode writes every
// byte of the header's area (what no field names is zero); decode reads the fields as they
// stand and leaves their checks to the caller, which knows the file.

#include <cstddef>
#include <cstdint>
#include <string>

namespace kv {

// .DBF: the table's first 32 bytes.
struct TDbfHeader {
    static constexpr size_t kBytes = 32;
    static constexpr size_t kDateAt = 1;  // last update: year - 1900, month, day
    static constexpr size_t kRecordCountAt = 4;
    static constexpr size_t kProductionIndexAt = 28;
    uint8_t Version = 0;           // 0: 0x03 dBASE III, 0x04 dBASE IV, bit 0x80 memo
    uint32_t RecordCount = 0;      // 4
    uint16_t HeaderLength = 0;     // 8
    uint16_t RecordLength = 0;     // 10: the deleted flag and the fields
    bool ProductionIndex = false;  // 28: bit 0
    uint8_t Language = 0;          // 29: language driver

    // The date is today's.
    void Encode(uint8_t* out) const;
    static TDbfHeader Decode(const uint8_t* in);
    // Today's date as the header stores it, 3 bytes.
    static void StampDate(uint8_t* out);
};

// .DBF: one field descriptor, 32 bytes each after the header, ended by 0x0D.
struct TDbfFieldDescriptor {
    static constexpr size_t kBytes = 32;
    static constexpr size_t kIndexFlagAt = 31;
    std::string Name;        // 0: up to 10 characters, NUL-terminated
    char Type = 'C';         // 11
    uint8_t Length = 0;      // 16
    uint8_t Decimals = 0;    // 17
    bool IndexFlag = false;  // 31: a tag of the production index is this field

    void Encode(uint8_t* out) const;
    static TDbfFieldDescriptor Decode(const uint8_t* in);
};

// .NDX: the first page of the file.
struct TNdxHeader {
    static constexpr size_t kBytes = 512;
    uint32_t RootPage = 0;     // 0
    uint32_t Pages = 0;        // 4: pages in the file
    char KeyType = 'C';        // 9: 'C' or 'N', read by some engines (reserved in dBASE III)
    uint16_t KeyLength = 0;    // 12
    uint16_t MaxKeys = 0;      // 14: keys in a full page
    bool NumericKeys = false;  // 16: 0 character, 1 numbers and dates
    uint16_t EntryBytes = 0;   // 18
    bool Unique = false;       // 23
    std::string Expression;    // 24: NUL-terminated, code page 1252

    void Encode(uint8_t* out) const;
    static TNdxHeader Decode(const uint8_t* in);
};

// .MDX: the file's first block (the tag table starts at kTagTable).
struct TMdxFileHeader {
    static constexpr size_t kBytes = 2048;
    static constexpr size_t kTagTable = 544;
    uint8_t Version = 2;         // 0
    std::string TableName;       // 4: up to 15 characters, NUL-terminated
    uint16_t PagesPerBlock = 2;  // 20
    uint16_t BlockBytes = 1024;  // 22
    uint8_t MaxTags = 48;        // 25
    uint8_t TagEntryBytes = 32;  // 26
    uint16_t TagCount = 0;       // 28 (byte 30: the count plus one)
    uint8_t Language = 0;        // 31: the table's language driver
    uint32_t Pages = 0;          // 32: pages in the file
    // Dates of creation (1) and update (44) are today's when encoded.

    void Encode(uint8_t* out) const;
    static TMdxFileHeader Decode(const uint8_t* in);
};

// .MDX: one entry of the tag table, which is also a binary search tree by tag name.
struct TMdxTagEntry {
    static constexpr size_t kBytes = 32;
    uint32_t HeaderPage = 0;  // 0
    std::string Name;         // 4: up to 10 characters, NUL-terminated
    uint8_t Left = 0;         // 16: 1-based entries of the name tree, 0 for none
    uint8_t Right = 0;        // 17
    uint8_t Parent = 0;       // 18
    char KeyType = 'C';       // 20

    void Encode(uint8_t* out) const;
    // `bytes`: the size of an entry as the file header gives it.
    static TMdxTagEntry Decode(const uint8_t* in, size_t bytes);
};

// .MDX: the header block of one tag.
struct TMdxTagHeader {
    uint32_t RootPage = 0;     // 0
    uint32_t NodePages = 0;    // 4: pages of the tag's tree
    bool Descending = false;   // 8: bit 0x08 (0x10 always set, 0x40 unique)
    bool Unique = false;       // 8: bit 0x40, or byte 23
    char KeyType = 'C';        // 9: C N D ('F' reads as N)
    uint16_t KeyLength = 0;    // 12
    uint16_t MaxKeys = 0;      // 14: keys in a full block
    uint16_t EntryBytes = 0;   // 18
    std::string Expression;    // 24: up to 219 characters
    bool HasKeys = false;      // 246
    uint32_t FirstLeaf = 0;    // 248
    uint32_t LastLeaf = 0;     // 252
    bool SingleField = false;  // 480: the key is one field
    std::string Filter;        // 762 (byte 245 tells there is one)
    // Byte 16 (1 for dates), 11 (0x1B), 20 (1) are fixed; the update date (257) is today's.

    void Encode(uint8_t* out, size_t blockBytes) const;
    static TMdxTagHeader Decode(const uint8_t* in, size_t blockBytes);
};

}  // namespace kv
