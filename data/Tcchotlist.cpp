/*
 * Stores the hot list's entries in fixed code page 1252 fields and sorts them once, along with a
 * parallel array of search keys: either the upper-cased call sign or the primary collation key of
 * the folded city. A search builds the same kind of key from the typed text, finds its first place
 * by binary search and walks forward while each key begins with it. It records the indexes it
 * shows in shown_, so a selected list line maps back to its entry. BuildList drops the keys, so
 * the next search sorts again first. The free comparison functions recompute keys on every call.
 */
#include "data/Tcchotlist.h"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <numeric>

#include "common/Cp1252.h"
#include "common/Exceptions.h"
#include "common/Removeaccents.h"
#include "common/Showmsg.h"

namespace kv {

namespace {

// Copies at most size bytes of in, stopping at its terminator, and always terminates out, so out
// needs size + 1 bytes.
void CopyCut(char* out, const char* in, size_t size) {
    size_t n = in ? strnlen(in, size) : 0;
    std::memcpy(out, in, n);
    out[n] = '\0';
}

// French rules at primary strength: case and accents do not count; blanks and punctuation do
// (hyphens are already gone from the folded text).
const icu::Collator& FrenchCollator() {
    // Built on first use and shared by every key; if creation throws, the static stays
    // uninitialized and the next call tries again.
    static const std::unique_ptr<icu::Collator> collator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Collator> c(
            icu::Collator::createInstance(icu::Locale::getFrench(), status));
        if (U_FAILURE(status) || !c)
            throw Exception("Unable to create the French collation");
        c->setStrength(icu::Collator::PRIMARY);
        c->setAttribute(UCOL_ALTERNATE_HANDLING, UCOL_NON_IGNORABLE, status);
        return c;
    }();
    return *collator;
}

// The collation key of a folded city. Keys of texts compare as the texts collate, and the key
// of a text is a byte prefix of the key of every text that begins with it, so one sorted array
// of keys serves both the sort and the prefix search.
std::string CityKey(const std::string& foldedUtf8) {
    icu::UnicodeString text = icu::UnicodeString::fromUTF8(foldedUtf8);
    const icu::Collator& collator = FrenchCollator();
    uint8_t buffer[256];
    // getSortKey returns the full key length even when the buffer is too small, so a long city is
    // keyed a second time into a buffer of exactly that size.
    int32_t length = collator.getSortKey(text, buffer, sizeof buffer);
    std::string key;
    if (length > static_cast<int32_t>(sizeof buffer)) {
        std::vector<uint8_t> big(static_cast<size_t>(length));
        collator.getSortKey(text, big.data(), length);
        key.assign(big.begin(), big.end());
    } else {
        key.assign(reinterpret_cast<const char*>(buffer), static_cast<size_t>(std::max(length, 0)));
    }
    // Keep the primary weights only: they end at the level separator or the terminator.
    size_t end = 0;
    while (end < key.size() && static_cast<unsigned char>(key[end]) > 1) ++end;
    // Cutting at the first byte of 1 or 0 drops the secondary and tertiary levels that follow the
    // separator, which is what makes the primary key of "STE" a byte prefix of the key of
    // "STEANNE".
    key.resize(end);
    return key;
}

// Call-sign keys are the upper-cased code page 1252 bytes, so "cbft" and "CBFT" share a key and
// plain byte order sorts them.
std::string CallSignKey(const char* callSign) {
    return Cp1252UpperCase(callSign);
}

// The call sign is padded to 16 bytes before conversion, so a banner follows every call sign of up
// to 12 single-byte characters at the same column.
std::string FormatLine(const TCC& e) {
    std::string call(e.CallSign);
    if (call.size() < 16)
        call.append(16 - call.size(), ' ');
    return Cp1252ToUtf8(call + "  " + e.Banner + "  " + e.City);
}

}  // namespace

void TCC::Add(const char* callSign, const char* banner, const char* city) {
    // The fields hold 13, 3 and 21 bytes, which leaves room for the terminator after each cut.
    CopyCut(CallSign, callSign, 12);
    CopyCut(Banner, banner, 2);
    CopyCut(City, city, 20);
}

bool TCC::operator<(const TCC& other) const {
    return CallSignCompare(*this, other);
}

bool CallSignCompare(const TCC& a, const TCC& b) {
    return std::strcmp(a.CallSign, b.CallSign) < 0;  // strcmp compares as unsigned char
}

// True when a's call sign, case-folded, sorts before b's cut to a's length: a "CA" against b
// "CBFT" compares "CA" with "CB" and gives true, while a "cb" compares "CB" with "CB" and gives
// false.
bool CallSignPartialCompare(const TCC& a, const TCC& b) {
    size_t n = std::strlen(a.CallSign);
    std::string x = CallSignKey(a.CallSign);
    std::string y = CallSignKey(b.CallSign).substr(0, std::min(n, std::strlen(b.CallSign)));
    return x.compare(0, n, y) < 0;
}

std::string FoldCity(const std::string& city) {
    std::string folded = UpperCase(city);
    RemoveUpperCaseAccents(folded);
    std::erase(folded, '-');
    return folded;
}

bool CityCompare(const TCC& a, const TCC& b) {
    std::string ka = CityKey(FoldCity(Cp1252ToUtf8(a.City)));
    std::string kb = CityKey(FoldCity(Cp1252ToUtf8(b.City)));
    if (ka != kb)
        return ka < kb;
    return CallSignCompare(a, b);
}

// True when b's city key, cut to the length of a's, sorts after a's key; any b whose city begins
// with a's compares equal and gives false.
bool CityPartialCompare(const TCC& a, const TCC& b) {
    std::string ka = CityKey(FoldCity(Cp1252ToUtf8(a.City)));
    std::string kb = CityKey(FoldCity(Cp1252ToUtf8(b.City)));
    return kb.compare(0, ka.size(), ka) > 0;
}

// The text goes through UTF-8 so that the same accent removal as FoldCity applies, without its
// upper-casing; the result and its terminator are then copied back over text.
int RemoveAccents(char* text) {
    int before = static_cast<int>(std::strlen(text));
    std::string utf8 = Cp1252ToUtf8(text);
    RemoveUpperCaseAccents(utf8);
    std::erase(utf8, '-');
    std::string bytes = Utf8ToCp1252(utf8);
    std::memcpy(text, bytes.c_str(), bytes.size() + 1);
    return before;
}

TCCHotList::TCCHotList() = default;
TCCHotList::~TCCHotList() = default;

// Null texts count as empty, and UTF-8 inputs are stored as code page 1252. Clearing keys_ makes
// the next search sort again.
void TCCHotList::BuildList(const char* callSign, const char* banner, const char* city) {
    TCC entry;
    entry.Add(Utf8ToCp1252(callSign ? callSign : "").c_str(),
              Utf8ToCp1252(banner ? banner : "").c_str(), Utf8ToCp1252(city ? city : "").c_str());
    entries_.push_back(entry);
    keys_.clear();
}

void TCCHotList::ResetList() {
    entries_.clear();
    keys_.clear();
    shown_.clear();
}

// Any other order only shows a message, and the list keeps its current order and key kind.
void TCCHotList::Sort(int order) {
    if (order == soCallSign)
        ByCallSign(true);
    else if (order == soCity)
        ByCallSign(false);
    else
        ShowMsg("Invalid sort order specified", "Velmora", MB_OK);
}

void TCCHotList::ByCallSign(bool byCallSign) {
    byCallSign_ = byCallSign;
    Sort();
}

// Each key is computed once per entry rather than per comparison. Equal keys fall back to the byte
// order of call signs, so equal cities list by call sign and "cbft" and "CBFT" keep a fixed order.
// Entries and keys are rebuilt in one order to stay parallel. shown_ is dropped because its
// indexes pointed into the old order.
void TCCHotList::Sort() {
    std::vector<std::string> keys(entries_.size());
    for (size_t i = 0; i < entries_.size(); ++i)
        keys[i] = byCallSign_ ? CallSignKey(entries_[i].CallSign)
                              : CityKey(FoldCity(Cp1252ToUtf8(entries_[i].City)));
    std::vector<size_t> order(entries_.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        if (keys[a] != keys[b])
            return keys[a] < keys[b];
        return CallSignCompare(entries_[a], entries_[b]);
    });
    std::vector<TCC> sortedEntries;
    std::vector<std::string> sortedKeys;
    sortedEntries.reserve(order.size());
    sortedKeys.reserve(order.size());
    for (size_t i : order) {
        sortedEntries.push_back(entries_[i]);
        sortedKeys.push_back(std::move(keys[i]));
    }
    entries_ = std::move(sortedEntries);
    keys_ = std::move(sortedKeys);
    shown_.clear();
    sorted_ = true;
}

void TCCHotList::ShowMatchingCallSigns(const char* text) {
    // Without a list box, nothing is searched or recorded. An empty text clears the box and shown_
    // without sorting.
    if (!listBox_)
        return;
    shown_.clear();
    std::string typed = text ? text : "";
    if (typed.empty()) {
        listBox_->Clear();
        return;
    }
    // Entries appended since the last sort are sorted in first: every entry is searchable.
    if (!sorted_ || keys_.size() != entries_.size())
        Sort();
    // The typed key is built exactly like the stored ones: typed "st-" folds to "ST", whose key
    // begins the keys of "ST-JEAN" and "STE-ANNE".
    std::string key =
        byCallSign_ ? CallSignKey(Utf8ToCp1252(typed).c_str()) : CityKey(FoldCity(typed));
    auto first = std::lower_bound(keys_.begin(), keys_.end(), key);
    listBox_->Clear();
    // Matching keys are contiguous from lower_bound, so the walk stops at the first key that does
    // not begin with the typed one. A typed city of only hyphens folds to an empty key and matches
    // every entry.
    for (auto it = first; it != keys_.end() && it->compare(0, key.size(), key) == 0; ++it) {
        int index = static_cast<int>(it - keys_.begin());
        shown_.push_back(index);
        listBox_->Add(FormatLine(entries_[static_cast<size_t>(index)]));
    }
}

// A list line maps to an entry through shown_; no selection (-1) or a line beyond shown_ gives
// null.
const TCC* TCCHotList::SelectedEntry() const {
    if (!sorted_ || !listBox_)
        return nullptr;
    int line = listBox_->ItemIndex();
    if (line < 0 || line >= static_cast<int>(shown_.size()))
        return nullptr;
    size_t index = static_cast<size_t>(shown_[static_cast<size_t>(line)]);
    return index < entries_.size() ? &entries_[index] : nullptr;
}

bool TCCHotList::GetItem(std::string& callSign, std::string& banner, std::string& city) const {
    const TCC* e = SelectedEntry();
    if (!e)
        return false;
    callSign = Cp1252ToUtf8(e->CallSign);
    banner = Cp1252ToUtf8(e->Banner);
    city = Cp1252ToUtf8(e->City);
    return true;
}

char* TCCHotList::GetItem(char* callSign, char* banner, char* city) const {
    const TCC* e = SelectedEntry();
    if (!e)
        return nullptr;
    // Whole fields are copied, including their terminators.
    std::memcpy(callSign, e->CallSign, sizeof e->CallSign);
    std::memcpy(banner, e->Banner, sizeof e->Banner);
    std::memcpy(city, e->City, sizeof e->City);
    return city;
}

}  // namespace kv
