/*
 * Opens, creates or wraps a .DBF table. The header and field descriptors are parsed into lengths
 * and offsets, records are read through a read-only shared mapping or with plain reads, and
 * appended records collect in memory until Flush writes them. Three counters keep the order
 * mappedRecords_ <= writtenRecords_ <= recordCount_: recordCount_ already includes pending
 * appends, writtenRecords_ counts the records on disk, and mappedRecords_ counts those the current
 * mapping covers. Reads past either limit flush first or remap first. A table over a kept mapping
 * has no descriptor, never flushes and never remaps.
 */
#include "xbase/Tdbffile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "common/Cp1252.h"
#include "common/Diskdirectoryutil.h"
#include "common/Filelayer.h"
#include "xbase/Txbexpression.h"
#include "xbase/Xberror.h"
#include "xbase/Xbfileio.h"
#include "xbase/Xbheaders.h"

namespace kv {

namespace {

bool ValidFieldType(char type) {
    // strchr also matches the terminating NUL, so a type byte of 0 would pass without the second
    // test.
    return std::strchr("CNFDLM", type) != nullptr && type != 0;
}

void WriteAll(int fd, const void* data, size_t size, off_t offset, const std::string& path) {
    if (!WriteAllAt(fd, static_cast<uint64_t>(offset), data, size)) {
        throw EXbaseError(xbWrite, FileErrorText(path, errno));
    }
}

// Both kinds of lock a checker may test: a BSD lock and a record lock over the whole file (an
// open-file-description lock, so that it lives and dies with this descriptor as the BSD one
// does). A read-only descriptor can only hold a shared record lock.
void LockOrThrow(int fd, bool exclusive, bool writable, const std::string& path) {
    struct flock record {};
    // A read-only descriptor cannot hold F_WRLCK, so an exclusive read-only open takes a shared
    // record lock beside its exclusive BSD lock. The zeroed l_start and l_len cover the whole
    // file, and the zeroed l_pid is what an open-file-description lock requires.
    record.l_type = (exclusive && writable) ? F_WRLCK : F_RDLCK;
    record.l_whence = SEEK_SET;
    // The BSD lock is taken first. If either lock fails, closing the descriptor also drops
    // whatever was already taken.
    if (::flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0 ||
        ::fcntl(fd, F_OFD_SETLK, &record) != 0) {
        ::close(fd);
        throw EXbaseError(xbBusy, path);
    }
}

}  // namespace

std::unique_ptr<TDbfFile> TDbfFile::Open(const std::string& path, bool readOnly, bool exclusive) {
    const int fd = ::open(path.c_str(), (readOnly ? O_RDONLY : O_RDWR) | O_CLOEXEC);
    if (fd < 0) {
        throw EXbaseError(xbOpen, FileErrorText(path, errno));
    }
    // Locking comes before parsing, so a table in use fails with xbBusy even when its header is
    // bad.
    LockOrThrow(fd, exclusive, !readOnly, path);
    std::unique_ptr<TDbfFile> table(new TDbfFile());
    table->path_ = path;
    table->fd_ = fd;
    table->readOnly_ = readOnly;
    // fd_ is set before parsing, so if ParseHeader throws, the unique_ptr's destructor closes the
    // descriptor. Nothing is pending and the header is not dirty, so the Flush in that destructor
    // writes nothing.
    table->ParseHeader();
    return table;
}

std::unique_ptr<TDbfFile> TDbfFile::Create(const std::string& path, std::vector<TDbfField> fields,
                                           uint8_t version, uint8_t language) {
    if (fields.empty() || fields.size() > 255) {
        throw EXbaseError(xbParameter, "A table needs 1 to 255 fields: " + path);
    }
    int offset = 0;
    for (TDbfField& f : fields) {
        // Names are upper-cased before they are checked, so the 10-character limit applies to the
        // upper-case form.
        f.Name = Cp1252UpperCase(f.Name);
        if (f.Name.empty() || f.Name.size() > 10 || !ValidFieldType(f.Type) || f.Length < 1 ||
            f.Length > 254 || f.Decimals < 0 || f.Decimals > 15) {
            throw EXbaseError(xbParameter, "Invalid field description: " + f.Name);
        }
        // Lengths of D, L and M fields are replaced only after the 1..254 check, so the length a
        // caller gives for them must still be in that range.
        if (f.Type == 'D') {
            f.Length = 8;
        } else if (f.Type == 'L') {
            f.Length = 1;
        } else if (f.Type == 'M') {
            f.Length = 10;
        }
        f.Offset = offset;
        offset += f.Length;
    }
    // One byte more for the deleted flag, and the total must fit the 16-bit record length in the
    // header.
    if (offset + 1 > 65535) {
        throw EXbaseError(xbParameter, "Record too long: " + path);
    }
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        throw EXbaseError(xbCreate, FileErrorText(path, errno));
    }
    // The file is locked before it is truncated, so an existing table that is open elsewhere fails
    // with xbBusy before its contents are lost. O_TRUNC in the open would truncate it first.
    LockOrThrow(fd, true, true, path);
    if (::ftruncate(fd, 0) != 0) {
        ::close(fd);
        throw EXbaseError(xbCreate, FileErrorText(path, errno));
    }
    std::unique_ptr<TDbfFile> table(new TDbfFile());
    table->path_ = path;
    table->fd_ = fd;
    table->readOnly_ = false;
    table->version_ = version;
    table->language_ = language;
    table->fields_ = std::move(fields);
    table->recordLength_ = offset + 1;
    // One 32-byte header, 32 bytes per descriptor and the 0x0D terminator: three fields give 32 +
    // 96 + 1 = 129.
    table->headerLength_ = 32 + 32 * static_cast<int>(table->fields_.size()) + 1;
    table->WriteHeader();
    static const uint8_t eof = 0x1A;
    // With no records, the end-of-file mark sits right after the header. The first Flush
    // overwrites it with records and writes a new mark after them.
    WriteAll(fd, &eof, 1, table->headerLength_, path);
    return table;
}

TXbExpressionCache& TDbfFile::Queries() const {
    if (!queries_) {
        // Created on first use. The member is mutable, so a const table can still build its cache.
        queries_ = std::make_unique<TXbExpressionCache>();
    }
    return *queries_;
}

TDbfFile::~TDbfFile() {
    try {
        Flush();
    } catch (...) {
        // A destructor cannot report; callers that care call Flush() first.
    }
    // A mapping from kept_ belongs to TXbMappedFile and is left for it to release.
    if (map_ != nullptr && !kept_) {
        ::munmap(map_, mapSize_);
    }
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

void TDbfFile::ParseHeader() {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) {
        throw EXbaseError(xbRead, FileErrorText(path_, errno));
    }
    const uint64_t fileSize = static_cast<uint64_t>(st.st_size);
    uint8_t head[32];
    // 33 bytes is the least a table can have: the 32-byte header and the descriptor terminator.
    if (fileSize < 33 || ::pread(fd_, head, 32, 0) != 32) {
        throw EXbaseError(xbData, path_ + ": the file is too short for a table header");
    }
    const TDbfHeader decoded = TDbfHeader::Decode(head);
    const uint64_t headerLength = decoded.HeaderLength;
    // The full header is read only when its stated length is possible. Otherwise only the first 32
    // bytes are passed on, and ParseHeaderBytes rejects the lengths.
    std::vector<uint8_t> header(headerLength >= 33 && headerLength <= fileSize ? headerLength : 32);
    std::memcpy(header.data(), head, 32);
    if (header.size() > 32 && ::pread(fd_, header.data() + 32, header.size() - 32, 32) !=
                                  static_cast<ssize_t>(header.size() - 32)) {
        // Checked in the same order as before: impossible lengths are reported first.
        ParseHeaderBytes(head, 32, fileSize);
        throw EXbaseError(xbRead, path_);
    }
    ParseHeaderBytes(header.data(), header.size(), fileSize);
}

std::unique_ptr<TDbfFile> TDbfFile::OverMapping(const std::string& path,
                                                std::shared_ptr<const TXbMappedFile> mapping) {
    std::unique_ptr<TDbfFile> table(new TDbfFile());
    table->path_ = path;
    table->readOnly_ = true;
    const uint64_t fileSize = mapping->size();
    if (fileSize < 33) {
        throw EXbaseError(xbData, path + ": the file is too short for a table header");
    }
    const TDbfHeader decoded = TDbfHeader::Decode(mapping->data());
    const uint64_t headerLength = decoded.HeaderLength;
    // The mapping already holds the whole file, so the header bytes are read from it directly,
    // with the same fallback to 32 bytes as ParseHeader.
    table->ParseHeaderBytes(mapping->data(),
                            headerLength >= 33 && headerLength <= fileSize ? headerLength : 32,
                            fileSize);
    // A table built here is read-only, so nothing is ever written through map_. Record and
    // ReadRecords take its kept_ branch, and the destructor neither flushes nor unmaps.
    table->map_ = const_cast<uint8_t*>(mapping->data());
    table->mapSize_ = mapping->size();
    table->mappedRecords_ = table->recordCount_;
    table->kept_ = std::move(mapping);
    return table;
}

// `header` holds the file's first `available` bytes: the whole header when its length is
// possible, else only the first 32.
void TDbfFile::ParseHeaderBytes(const uint8_t* header, size_t available, uint64_t fileSize) {
    const TDbfHeader decoded = TDbfHeader::Decode(header);
    version_ = decoded.Version;
    // Only the low three bits are tested: 0x03 and 0x8B both give level 3.
    const int level = version_ & 0x07;
    if (level != 3 && level != 4 && level != 5) {
        throw EXbaseError(xbData, path_ + ": unknown table version byte");
    }
    recordCount_ = decoded.RecordCount;
    headerLength_ = decoded.HeaderLength;
    recordLength_ = decoded.RecordLength;
    productionFlag_ = decoded.ProductionIndex;
    language_ = decoded.Language;
    // A record needs at least the deleted flag and one byte of field data.
    if (headerLength_ < 33 || static_cast<uint64_t>(headerLength_) > fileSize ||
        recordLength_ < 2) {
        throw EXbaseError(xbData, path_ + ": the header gives impossible lengths");
    }
    // The lengths were checked above, so a short buffer means the caller could not read the rest
    // of the header.
    if (available < static_cast<size_t>(headerLength_)) {
        return;  // the caller reports the short read
    }
    const size_t headerSize = static_cast<size_t>(headerLength_);
    int offset = 0;
    size_t pos = 32;
    // Descriptors are taken in 32-byte steps until the 0x0D terminator or the end of the header,
    // and each field's offset is the sum of the lengths before it.
    for (; pos + 32 <= headerSize && header[pos] != 0x0D; pos += 32) {
        const TDbfFieldDescriptor d = TDbfFieldDescriptor::Decode(header + pos);
        TDbfField f;
        f.Name = Cp1252UpperCase(d.Name);
        f.Type = d.Type;
        f.Length = d.Length;
        f.Decimals = d.Decimals;
        f.IndexFlag = d.IndexFlag;
        f.Offset = offset;
        if (f.Name.empty() || !ValidFieldType(f.Type) || f.Length == 0) {
            throw EXbaseError(xbData, path_ + ": field " + std::to_string(fields_.size() + 1) +
                                          " has no name, an unknown type or a length of 0");
        }
        offset += f.Length;
        fields_.push_back(std::move(f));
    }
    // The terminator must lie inside the header, and the field lengths plus the deleted flag must
    // equal the record length: fields of 10 and 8 bytes need a record length of 19.
    if (fields_.empty() || pos >= headerSize || header[pos] != 0x0D ||
        offset + 1 != recordLength_) {
        throw EXbaseError(xbData, path_ + ": the field descriptors do not match the record length");
    }
    // The product is computed in 64 bits, because a 32-bit count times a record length of up to
    // 65535 can overflow 32 bits.
    const uint64_t needed =
        static_cast<uint64_t>(headerLength_) + static_cast<uint64_t>(recordCount_) * recordLength_;
    if (needed > fileSize) {
        throw EXbaseError(xbRead, path_ + ": the file is shorter than its record count says");
    }
    // Every record counted in the header is on disk, so there is nothing pending.
    writtenRecords_ = recordCount_;
}

void TDbfFile::Map() {
    if (map_ != nullptr) {
        ::munmap(map_, mapSize_);
        map_ = nullptr;
        mapSize_ = 0;
    }
    // The mapping covers only the records on disk. Pending records are added to it by a Flush
    // followed by a remap.
    const size_t size =
        static_cast<size_t>(headerLength_) + static_cast<size_t>(writtenRecords_) * recordLength_;
    // The old mapping is unmapped first, so a pointer returned by an earlier Record call is
    // invalid after any remap.
    void* p = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd_, 0);
    if (p == MAP_FAILED) {
        throw EXbaseError(xbRead, FileErrorText(path_, errno));
    }
    ::madvise(p, size, MADV_SEQUENTIAL);
    map_ = static_cast<uint8_t*>(p);
    mapSize_ = size;
    mappedRecords_ = writtenRecords_;
}

const uint8_t* TDbfFile::Record(uint32_t recno) {
    if (kept_) {
        return map_ + headerLength_ + static_cast<size_t>(recno - 1) * recordLength_;
    }
    // A record still pending must be written before the mapping can show it, and the mapping must
    // then be extended to reach it.
    if (recno > writtenRecords_) {
        Flush();
    }
    if (recno > mappedRecords_ || map_ == nullptr) {
        Map();
    }
    return map_ + headerLength_ + static_cast<size_t>(recno - 1) * recordLength_;
}

void TDbfFile::ReadRecords(uint32_t first, uint32_t count, uint8_t* out) {
    if (count == 0) {
        return;
    }
    // A count of 0 returns before this test, whatever first is. The end of the range is computed
    // in 64 bits so that first + count cannot wrap.
    if (first < 1 || static_cast<uint64_t>(first) + count - 1 > recordCount_) {
        throw EXbaseError(xbParameter, path_ + ": no records " + std::to_string(first) + " to " +
                                           std::to_string(first + count - 1));
    }
    // Flushing once here means that every record of the window is on disk before the plain reads
    // start.
    if (first + count - 1 > writtenRecords_) {
        Flush();
    }
    const size_t size = static_cast<size_t>(count) * recordLength_;
    if (kept_) {
        std::memcpy(out, Record(first), size);
        return;
    }
    const off_t at = static_cast<off_t>(headerLength_) +
                     static_cast<off_t>(first - 1) * static_cast<off_t>(recordLength_);
    size_t done = 0;
    // pread may return fewer bytes than asked, so the loop continues from where the last read
    // stopped and retries when a signal interrupts it.
    while (done < size) {
        const ssize_t n = ::pread(fd_, out + done, size - done, at + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // A read of 0 bytes means the file ended before the records that the header promises.
        if (n <= 0) {
            throw EXbaseError(xbRead, path_ + ": " +
                                          (n == 0 ? std::string("the table ends early")
                                                  : SystemErrorText(errno)));
        }
        done += static_cast<size_t>(n);
    }
}

int TDbfFile::FieldIndex(std::string_view name) const {
    const std::string wanted = Cp1252UpperCase(name);
    for (size_t i = 0; i < fields_.size(); ++i) {
        if (fields_[i].Name == wanted) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

const std::vector<int>& TDbfFile::FieldIndexes(const std::vector<const char*>& names) const {
    // Lists are matched by the contents of the names, not by pointer, so the same names from
    // different arrays share one entry.
    for (const TFieldList& list : fieldLists_) {
        if (list.Names.size() == names.size() &&
            std::equal(names.begin(), names.end(), list.Names.begin(),
                       [](const char* a, const std::string& b) { return b == a; })) {
            return list.Indexes;
        }
    }
    TFieldList list;
    for (const char* name : names) {
        list.Names.emplace_back(name);
        list.Indexes.push_back(FieldIndex(name));
    }
    // A handful of lists per table; a caller building lists of its own cannot grow this much.
    if (fieldLists_.size() >= 64) {
        fieldLists_.erase(fieldLists_.begin());
    }
    fieldLists_.push_back(std::move(list));
    return fieldLists_.back().Indexes;
}

void TDbfFile::AppendRecord(const std::vector<std::string>& values, bool deleted) {
    if (readOnly_) {
        throw EXbaseError(xbReadOnly, path_);
    }
    if (values.size() != fields_.size()) {
        throw EXbaseError(xbParameter, "One value per field is needed: " + path_);
    }
    const size_t start = pending_.size();
    // The record is built space-filled at the end of pending_, so fields with short values are
    // already padded.
    pending_.resize(start + static_cast<size_t>(recordLength_), ' ');
    char* record = pending_.data() + start;
    record[0] = deleted ? '*' : ' ';
    for (size_t i = 0; i < fields_.size(); ++i) {
        const TDbfField& f = fields_[i];
        const std::string& v = values[i];
        const size_t n = std::min(v.size(), static_cast<size_t>(f.Length));
        char* dest = record + 1 + f.Offset;
        if (f.Type == 'N' || f.Type == 'F' || f.Type == 'M') {
            // Numeric and memo values keep their rightmost bytes: "12345" in a field of length 3
            // is stored as "345". The other types keep their first bytes.
            std::memcpy(dest + f.Length - n, v.data() + (v.size() - n), n);
        } else {
            std::memcpy(dest, v.data(), n);
        }
    }
    // The count grows at once, so RecordCount() and range checks include records that are not yet
    // written. The header is only marked for the next Flush.
    ++recordCount_;
    headerDirty_ = true;
    // Pending records are written once they reach 1 MiB, which bounds the memory one table holds.
    if (pending_.size() >= (1u << 20)) {
        Flush();
    }
}

void TDbfFile::SetProductionIndex(bool on, const std::vector<bool>& fieldIndexFlags) {
    if (readOnly_) {
        throw EXbaseError(xbReadOnly, path_);
    }
    productionFlag_ = on;
    for (size_t i = 0; i < fields_.size(); ++i) {
        // Fields beyond the given flags get a flag of false.
        fields_[i].IndexFlag = i < fieldIndexFlags.size() && fieldIndexFlags[i];
    }
    uint8_t flag = on ? 1 : 0;
    // The flags are patched in place, byte by byte, instead of rewriting the header, so the other
    // header bytes stay as they are on disk.
    WriteAll(fd_, &flag, 1, TDbfHeader::kProductionIndexAt, path_);
    for (size_t i = 0; i < fields_.size(); ++i) {
        const uint8_t f = fields_[i].IndexFlag ? 1 : 0;
        const size_t at = TDbfHeader::kBytes + TDbfFieldDescriptor::kBytes * i +
                          TDbfFieldDescriptor::kIndexFlagAt;
        WriteAll(fd_, &f, 1, static_cast<off_t>(at), path_);
    }
}

void TDbfFile::WriteHeader() {
    // Zero-filled, so the unused bytes of the header and the descriptors are written as zeros. The
    // narrowing casts below rely on the ranges that Create checks.
    std::vector<uint8_t> header(static_cast<size_t>(headerLength_), 0);
    TDbfHeader head;
    head.Version = version_;
    head.RecordCount = recordCount_;
    head.HeaderLength = static_cast<uint16_t>(headerLength_);
    head.RecordLength = static_cast<uint16_t>(recordLength_);
    head.ProductionIndex = productionFlag_;
    head.Language = language_;
    head.Encode(header.data());
    for (size_t i = 0; i < fields_.size(); ++i) {
        TDbfFieldDescriptor d;
        d.Name = fields_[i].Name;
        d.Type = fields_[i].Type;
        d.Length = static_cast<uint8_t>(fields_[i].Length);
        d.Decimals = static_cast<uint8_t>(fields_[i].Decimals);
        d.IndexFlag = fields_[i].IndexFlag;
        d.Encode(header.data() + TDbfHeader::kBytes + TDbfFieldDescriptor::kBytes * i);
    }
    header[header.size() - 1] = 0x0D;
    WriteAll(fd_, header.data(), header.size(), 0, path_);
}

void TDbfFile::Flush() {
    if (readOnly_ || fd_ < 0) {
        return;
    }
    if (!pending_.empty()) {
        const off_t at =
            static_cast<off_t>(headerLength_) + static_cast<off_t>(writtenRecords_) * recordLength_;
        // The end-of-file mark goes out in the same write, right after the last new record, and it
        // overwrites the previous mark.
        pending_.push_back(0x1A);
        WriteAll(fd_, pending_.data(), pending_.size(), at, path_);
        writtenRecords_ = recordCount_;
        pending_.clear();
    }
    if (headerDirty_) {
        // The date and the record count, bytes 1 to 7, in one write.
        uint8_t head[7];
        TDbfHeader::StampDate(head);
        // The record count is bytes 4 to 7 of the file, after the three date bytes that StampDate
        // filled.
        XbPut32(head + 3, recordCount_);
        WriteAll(fd_, head, sizeof head, TDbfHeader::kDateAt, path_);
        headerDirty_ = false;
    }
}

}  // namespace kv
