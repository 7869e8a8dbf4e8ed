/*
 * Encodes and decodes the fixed binary headers of dBASE tables, NDX indexes and MDX files with
 * their tag entries and tag headers, at fixed byte offsets. Each Encode zeroes its area first and
 * then writes the fields; several also stamp the current local date. Each Decode reads the fields
 * back from a buffer the caller has already read. Text goes in with PutText, which writes no
 * terminator, and comes back with CString, which stops at the first NUL or at the area's end.
 */
#include "xbase/Xbheaders.h"

#include <algorithm>
#include <cstring>
#include <ctime>

#include "xbase/Xbfileio.h"

namespace kv {

namespace {

// Stores three bytes from local time: years since 1900 cut to a byte, month 1 to 12, and day of
// month.
void StampDate(uint8_t* p) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    p[0] = static_cast<uint8_t>(local.tm_year);
    p[1] = static_cast<uint8_t>(local.tm_mon + 1);
    p[2] = static_cast<uint8_t>(local.tm_mday);
}

// Text stored NUL-terminated in a fixed area; stops at the area's end.
std::string CString(const uint8_t* p, size_t max) {
    // If there is no NUL the whole area is taken: an 11-byte area without a zero gives 11
    // characters.
    size_t n = 0;
    while (n < max && p[n] != 0) {
        ++n;
    }
    return std::string(reinterpret_cast<const char*>(p), n);
}

// Copies at most max bytes and writes no terminator. The NUL comes from the caller's memset, so a
// text exactly max bytes long ends without one.
void PutText(uint8_t* p, const std::string& text, size_t max) {
    std::memcpy(p, text.data(), std::min(text.size(), max));
}

}  // namespace

void TDbfHeader::StampDate(uint8_t* out) {
    kv::StampDate(out);
}

// Zeroing first leaves every byte not written here as zero. The date is always today's, whatever
// the header held.
void TDbfHeader::Encode(uint8_t* h) const {
    std::memset(h, 0, kBytes);
    h[0] = Version;
    StampDate(h + kDateAt);
    XbPut32(h + kRecordCountAt, RecordCount);
    XbPut16(h + 8, HeaderLength);
    XbPut16(h + 10, RecordLength);
    h[kProductionIndexAt] = ProductionIndex ? 1 : 0;
    h[29] = Language;
}

// The date is not read back. For the production index flag only the low bit of its byte counts.
TDbfHeader TDbfHeader::Decode(const uint8_t* h) {
    TDbfHeader header;
    header.Version = h[0];
    header.RecordCount = XbGet32(h + kRecordCountAt);
    header.HeaderLength = XbGet16(h + 8);
    header.RecordLength = XbGet16(h + 10);
    header.ProductionIndex = (h[kProductionIndexAt] & 0x01) != 0;
    header.Language = h[29];
    return header;
}

// The name takes at most 10 bytes, so byte 10 stays zero from the memset and ends an 11-byte name
// area.
void TDbfFieldDescriptor::Encode(uint8_t* d) const {
    std::memset(d, 0, kBytes);
    PutText(d, Name, 10);
    d[11] = static_cast<uint8_t>(Type);
    d[16] = Length;
    d[17] = Decimals;
    d[kIndexFlagAt] = IndexFlag ? 1 : 0;
}

TDbfFieldDescriptor TDbfFieldDescriptor::Decode(const uint8_t* d) {
    TDbfFieldDescriptor field;
    field.Name = CString(d, 11);
    field.Type = static_cast<char>(d[11]);
    field.Length = d[16];
    field.Decimals = d[17];
    field.IndexFlag = d[kIndexFlagAt] != 0;
    return field;
}

void TNdxHeader::Encode(uint8_t* h) const {
    std::memset(h, 0, kBytes);
    XbPut32(h + 0, RootPage);
    XbPut32(h + 4, Pages);
    h[9] = static_cast<uint8_t>(KeyType);
    XbPut16(h + 12, KeyLength);
    XbPut16(h + 14, MaxKeys);
    XbPut16(h + 16, NumericKeys ? 1 : 0);
    XbPut16(h + 18, EntryBytes);
    h[23] = Unique ? 1 : 0;
    PutText(h + 24, Expression, kBytes - 25);
}

// KeyType comes from the numeric flag and not from byte 9: a nonzero flag gives 'N', otherwise
// 'C'.
TNdxHeader TNdxHeader::Decode(const uint8_t* h) {
    TNdxHeader header;
    header.RootPage = XbGet32(h);
    header.Pages = XbGet32(h + 4);
    header.KeyLength = XbGet16(h + 12);
    header.MaxKeys = XbGet16(h + 14);
    header.NumericKeys = XbGet16(h + 16) != 0;
    header.KeyType = header.NumericKeys ? 'N' : 'C';
    header.EntryBytes = XbGet16(h + 18);
    header.Unique = h[23] != 0;
    header.Expression = CString(h + 24, kBytes - 24);
    return header;
}

// Only the bytes before kTagTable are zeroed. The tag table after them is written separately.
void TMdxFileHeader::Encode(uint8_t* h) const {
    std::memset(h, 0, kTagTable);
    h[0] = Version;
    StampDate(h + 1);
    PutText(h + 4, TableName, 15);
    XbPut16(h + 20, PagesPerBlock);
    XbPut16(h + 22, BlockBytes);
    h[24] = 1;
    h[25] = MaxTags;
    h[26] = TagEntryBytes;
    XbPut16(h + 28, TagCount);
    h[30] = static_cast<uint8_t>(TagCount + 1);
    h[31] = Language;
    XbPut32(h + 32, Pages);
    StampDate(h + 44);
    h[529] = 1;
}

TMdxFileHeader TMdxFileHeader::Decode(const uint8_t* h) {
    TMdxFileHeader header;
    header.Version = h[0];
    header.TableName = CString(h + 4, 16);
    header.PagesPerBlock = XbGet16(h + 20);
    header.BlockBytes = XbGet16(h + 22);
    header.MaxTags = h[25];
    header.TagEntryBytes = h[26];
    header.TagCount = XbGet16(h + 28);
    header.Language = h[31];
    header.Pages = XbGet32(h + 32);
    return header;
}

void TMdxTagEntry::Encode(uint8_t* e) const {
    std::memset(e, 0, kBytes);
    XbPut32(e, HeaderPage);
    PutText(e + 4, Name, 10);
    e[15] = 0x10;
    e[16] = Left;
    e[17] = Right;
    e[18] = Parent;
    e[19] = 0x02;
    e[20] = static_cast<uint8_t>(KeyType);
}

// Entries of 20 bytes or fewer keep the defaults for Left, Right, Parent and KeyType.
TMdxTagEntry TMdxTagEntry::Decode(const uint8_t* e, size_t bytes) {
    TMdxTagEntry entry;
    entry.HeaderPage = XbGet32(e);
    entry.Name = CString(e + 4, 11);
    if (bytes > 20) {
        entry.Left = e[16];
        entry.Right = e[17];
        entry.Parent = e[18];
        entry.KeyType = static_cast<char>(e[20]);
    }
    return entry;
}

// Byte 8 always has 0x10 set, with 0x08 for descending and 0x40 for unique; a unique ascending tag
// gives 0x50. Unique is also written to byte 23.
void TMdxTagHeader::Encode(uint8_t* h, size_t blockBytes) const {
    std::memset(h, 0, blockBytes);
    XbPut32(h + 0, RootPage);
    XbPut32(h + 4, NodePages);
    h[8] = static_cast<uint8_t>(0x10 | (Descending ? 0x08 : 0) | (Unique ? 0x40 : 0));
    h[9] = static_cast<uint8_t>(KeyType);
    h[11] = 0x1B;
    XbPut16(h + 12, KeyLength);
    XbPut16(h + 14, MaxKeys);
    XbPut16(h + 16, KeyType == 'D' ? 1 : 0);
    XbPut16(h + 18, EntryBytes);
    h[20] = 0x01;
    h[23] = Unique ? 1 : 0;
    PutText(h + 24, Expression, 219);
    // A filter of blanks only counts as no filter: the flag byte stays zero and no filter text is
    // written.
    const bool filtered = Filter.find_first_not_of(' ') != std::string::npos;
    h[245] = filtered ? 1 : 0;
    h[246] = HasKeys ? 1 : 0;
    XbPut32(h + 248, FirstLeaf);
    XbPut32(h + 252, LastLeaf);
    StampDate(h + 257);
    h[480] = SingleField ? 1 : 0;
    if (filtered) {
        PutText(h + 762, Filter, 219);
    }
}

// A tag counts as unique if either the flag bit or byte 23 says so. Key type 'F' is read as 'N'.
TMdxTagHeader TMdxTagHeader::Decode(const uint8_t* h, size_t blockBytes) {
    TMdxTagHeader header;
    header.RootPage = XbGet32(h);
    header.NodePages = XbGet32(h + 4);
    header.Descending = (h[8] & 0x08) != 0;
    header.Unique = (h[8] & 0x40) != 0 || h[23] != 0;
    header.KeyType = static_cast<char>(h[9]) == 'F' ? 'N' : static_cast<char>(h[9]);
    header.KeyLength = XbGet16(h + 12);
    header.MaxKeys = XbGet16(h + 14);
    header.EntryBytes = XbGet16(h + 18);
    header.Expression = CString(h + 24, 220);
    header.HasKeys = h[246] != 0;
    header.FirstLeaf = XbGet32(h + 248);
    header.LastLeaf = XbGet32(h + 252);
    header.SingleField = h[480] != 0;
    // The filter is read only when it is flagged and the block reaches offset 762, for at most 220
    // bytes or what is left of the block. With 512-byte blocks no filter is read.
    if (h[245] != 0 && blockBytes > 762) {
        header.Filter = CString(h + 762, std::min<size_t>(220, blockBytes - 762));
    }
    return header;
}

}  // namespace kv
