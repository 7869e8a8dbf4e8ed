/*
 * Provides a cursor over a .DBF file and its optional .MDX file, which may be shared with other
 * tables. Top and Skip follow the selected tag's walker when there is one, and record numbers
 * otherwise. Go is the single place that sets recno_ and eof_. Seek turns a UTF-8 key into the
 * tag's stored form before the walker searches.
 */
#include "xbase/Txbtable.h"

#include <cstdlib>
#include <cstring>

#include "common/Cp1252.h"
#include "common/Numbers.h"
#include "xbase/Xberror.h"
#include "xbase/Xbkeys.h"

namespace kv {

TXbTable::TXbTable(std::shared_ptr<TDbfFile> file, std::shared_ptr<TMdxFile> index,
                   std::shared_ptr<TXbTagKeys> tagKeys)
    : file_(std::move(file)), index_(std::move(index)), tagKeys_(std::move(tagKeys)) {}

TXbTable::~TXbTable() = default;

void TXbTable::SetIndex(std::shared_ptr<TMdxFile> index) {
    // The tag keys, the selected tag and the walker all belong to the previous index, so they are
    // dropped before the new index takes over.
    tagKeys_.reset();
    selected_ = nullptr;
    walker_.reset();
    index_ = std::move(index);
}

const TMdxFile::TTag* TXbTable::Tag(const std::string& name) const {
    return index_ ? index_->FindTag(Utf8ToCp1252(name)) : nullptr;
}

void TXbTable::SelectTag(const TMdxFile::TTag* tag) {
    selected_ = tag;
    walker_ = tag != nullptr ? index_->Walker(*tag) : nullptr;
    if (walker_) {
        // The walker gets the table's record count so that it can reject entries naming records
        // past the end.
        walker_->SetRecordCount(file_->RecordCount());
    }
}

bool TXbTable::Go(uint32_t recno) {
    if (recno < 1 || recno > file_->RecordCount()) {
        eof_ = true;
        // Any failed Go, including one with recno 0, parks the cursor one past the last record.
        recno_ = file_->RecordCount() + 1;
        return false;
    }
    eof_ = false;
    recno_ = recno;
    return true;
}

bool TXbTable::Top() {
    if (walker_) {
        // An index entry naming a record the table does not hold is a corrupt index.
        if (!walker_->First()) {
            eof_ = true;
            return false;
        }
        if (!Go(walker_->RecNo())) {
            throw EXbaseError(xbIndex, "the index names record " +
                                           std::to_string(walker_->RecNo()) +
                                           " which the table does not hold");
        }
        return true;
    }
    return Go(1);
}

bool TXbTable::Skip(long count) {
    // A count of zero or less moves nothing and just reports !eof_; Skip never moves backward.
    for (long i = 0; i < count; ++i) {
        if (eof_) {
            return false;
        }
        if (walker_) {
            if (!walker_->Next()) {
                eof_ = true;
                return false;
            }
            if (!Go(walker_->RecNo())) {
                throw EXbaseError(xbIndex, "the index names record " +
                                               std::to_string(walker_->RecNo()) +
                                               " which the table does not hold");
            }
        } else if (!Go(recno_ + 1)) {
            return false;
        }
    }
    return !eof_;
}

bool TXbTable::Seek(const std::string& key) {
    if (!walker_) {
        throw EXbaseError(xbTagName, "no tag is selected");
    }
    std::string search;
    if (selected_->KeyType == 'C') {
        search = Utf8ToCp1252(key);
    } else {
        std::size_t used = 0;
        // A date key in CCYYMMDD form becomes a Julian day number, while a numeric key takes only
        // the number at the start of the text.
        const double value = selected_->KeyType == 'D' ? static_cast<double>(JulianFromDtos(key))
                                                       : ParseFloatPrefix(key, used);
        search = EncodeKey(TXbKeyForm{selected_->KeyType, selected_->KeyLength, true}, value);
    }
    // A key beyond the last entry leaves the table at Eof.
    if (!walker_->Seek(search) || !Go(walker_->RecNo())) {
        eof_ = true;
        return false;
    }
    return true;
}

const uint8_t* TXbTable::Record() {
    if (eof_) {
        throw EXbaseError(xbParameter, "no current record in " + Path());
    }
    return file_->Record(recno_);
}

}  // namespace kv
