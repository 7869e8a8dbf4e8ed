#include "xbase/Xbtagrange.h"

#include <algorithm>
#include <bitset>
#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "common/Cp1252.h"
#include "xbase/Tmdxfile.h"
#include "xbase/Txbexpression.h"
#include "xbase/Txbtable.h"
#include "xbase/Xberror.h"
#include "xbase/Xbexprfunctions.h"
#include "xbase/Xbexprtree.h"
#include "xbase/Xbkeys.h"

namespace kv {
namespace {

// Two compiled expressions are the same expression: what the texts mean, whatever their
// spacing, letter case, quotes or abbreviated function names.
bool SameTree(const TXbNode& a, const TXbNode& b) {
    if (a.op != b.op || a.type != b.type || a.kids.size() != b.kids.size()) {
        return false;
    }
    switch (a.op) {
        case TXbOp::Const:
            if (a.type == 'C' ? a.v.Str != b.v.Str
                              : (a.type == 'L' ? a.v.Log != b.v.Log : a.v.Num != b.v.Num)) {
                return false;
            }
            break;
        case TXbOp::Field:
            if (a.field != b.field) {
                return false;
            }
            break;
        case TXbOp::Func:
            if (a.fn != b.fn) {
                return false;
            }
            break;
        default:
            break;
    }
    for (size_t i = 0; i < a.kids.size(); ++i) {
        if (!SameTree(*a.kids[i], *b.kids[i])) {
            return false;
        }
    }
    return true;
}

void Conjuncts(const TXbNode& node, std::vector<const TXbNode*>& out) {
    if (node.op == TXbOp::And && node.kids.size() == 2) {
        Conjuncts(*node.kids[0], out);
        Conjuncts(*node.kids[1], out);
    } else {
        out.push_back(&node);
    }
}

// A constant operand, a negated number included.
bool ConstantOf(const TXbNode& node, TXbValue& value) {
    if (node.op == TXbOp::Const && node.kids.empty()) {
        value = node.v;
        value.Type = node.type;
        return true;
    }
    if (node.op == TXbOp::Neg && node.kids.size() == 1 && node.kids[0]->IsConstNumber()) {
        value.Type = 'N';
        value.Num = -node.kids[0]->v.Num;
        return true;
    }
    return false;
}

TXbOp Mirrored(TXbOp op) {
    switch (op) {
        case TXbOp::Lt:
            return TXbOp::Gt;
        case TXbOp::Le:
            return TXbOp::Ge;
        case TXbOp::Gt:
            return TXbOp::Lt;
        case TXbOp::Ge:
            return TXbOp::Le;
        default:
            return op;
    }
}

// The keys a tag's range holds. Character bounds are prefixes: a key k is in the range when
// k >= Low and k's first |High| bytes are <= High (byte order, as the keys are stored). Numbers
// and dates are bounds on the value, both inclusive.
struct TTagRange {
    const TMdxFile::TTag* Tag = nullptr;
    std::shared_ptr<TXbExpression> Key;
    // A character field the key begins with (the key itself, or the first of a sum of texts):
    // its value is the key's first LeadWidth bytes, so a comparison on it bounds the key too.
    const TXbNode* Lead = nullptr;
    size_t LeadWidth = 0;
    // The key changes letter case (UPPER, LOWER): its accented letters may be stored in either
    // case, as engines that change ASCII letters only store them.
    bool MapsCase = false;
    bool Bounded = false;
    bool HasLow = false, HasHigh = false;
    std::string Low, High;
    double LowValue = -std::numeric_limits<double>::infinity();
    double HighValue = std::numeric_limits<double>::infinity();
    // Instead of Low and High: a key must begin with a spelling of this text, that is a text
    // whose upper case it is.
    bool Spelled = false;
    std::string Spelling;
    // The tag's place in the index, and the bytes its keys hold at each position when known.
    size_t TagIndex = 0;
    const std::vector<std::bitset<256>>* Present = nullptr;
};

const TXbNode* LeadingField(const TXbNode& root) {
    const TXbNode* n = &root;
    while (n->op == TXbOp::Add && n->type == 'C' && n->kids.size() == 2) {
        n = n->kids[0].get();
    }
    return n->op == TXbOp::Field && n->type == 'C' ? n : nullptr;
}

// The character field that follows `lead` in a key that sums texts (NAME of CALLS_BANR+NAME), or
// null.
const TXbNode* FieldAfter(const TXbNode& root, const TXbNode* lead) {
    for (const TXbNode* n = &root; n->op == TXbOp::Add && n->type == 'C' && n->kids.size() == 2;
         n = n->kids[0].get()) {
        if (n->kids[0].get() == lead) {
            const TXbNode* next = n->kids[1].get();
            return next->op == TXbOp::Field && next->type == 'C' ? next : nullptr;
        }
    }
    return nullptr;
}

bool ChangesCase(const TXbNode& node, const TXbFunction* upper, const TXbFunction* lower) {
    if (node.op == TXbOp::Func && (node.fn == upper || node.fn == lower)) {
        return true;
    }
    return std::any_of(node.kids.begin(), node.kids.end(),
                       [&](const auto& kid) { return ChangesCase(*kid, upper, lower); });
}

// The bytes whose upper case (the engine's UPPER) is each byte.
const std::vector<std::string>& UpperPreimages() {
    static const std::vector<std::string> preimages = [] {
        std::vector<std::string> p(256);
        for (int c = 0; c < 256; ++c) {
            const std::string upper = Cp1252UpperCase(std::string(1, static_cast<char>(c)));
            p[static_cast<unsigned char>(upper[0])] += static_cast<char>(c);
        }
        return p;
    }();
    return preimages;
}

// The tighter of two upper prefix bounds: the one whose extensions all lie below the other's.
bool TighterHigh(const std::string& a, const std::string& b) {
    const size_t n = std::min(a.size(), b.size());
    const int r = a.compare(0, n, b, 0, n);
    return r != 0 ? r < 0 : a.size() > b.size();
}

// Narrows the tag's range by `key OP constant` (`cased`: the key's text went through UPPER or
// LOWER); false when the comparison says nothing usable.
bool Narrow(TTagRange& range, TXbOp op, const TXbValue& constant, size_t prefixLength, bool cased) {
    const bool low = op == TXbOp::Eq || op == TXbOp::Gt || op == TXbOp::Ge;
    const bool high = op == TXbOp::Eq || op == TXbOp::Lt || op == TXbOp::Le;
    if (range.Tag->KeyType == 'C') {
        if (constant.Type != 'C') {
            return false;
        }
        // With SET EXACT OFF a value compares on as many characters as the constant holds (a
        // key holds the first KeyLength of them). "" matches everything. A value shorter than
        // the constant is blank-padded in its key, which keeps the prefix bounds sound unless
        // the constant holds bytes below the blank.
        std::string prefix = constant.Str.substr(0, prefixLength);
        if (cased) {
            // Another engine's UPPER() may have kept "é" where ours gives "É" (and LOWER()
            // the reverse); both sort above every ASCII byte, so bounds cut before the first
            // byte past ASCII hold every key whichever case rule made it.
            const auto ascii = std::find_if(prefix.begin(), prefix.end(), [](char c) {
                return static_cast<unsigned char>(c) >= 0x80;
            });
            prefix.erase(ascii, prefix.end());
        }
        if (prefix.empty() || std::any_of(prefix.begin(), prefix.end(), [](char c) {
                return static_cast<unsigned char>(c) < 0x20;
            })) {
            return false;
        }
        if (low && (!range.HasLow || prefix > range.Low)) {
            range.Low = prefix;
            range.HasLow = true;
        }
        if (high && (!range.HasHigh || TighterHigh(prefix, range.High))) {
            range.High = prefix;
            range.HasHigh = true;
        }
    } else {
        if ((constant.Type != 'N' && constant.Type != 'D') || std::isnan(constant.Num)) {
            return false;
        }
        if (low) {
            range.LowValue = std::max(range.LowValue, constant.Num);
        }
        if (high) {
            range.HighValue = std::min(range.HighValue, constant.Num);
        }
    }
    range.Bounded = true;
    return true;
}

// Appends the records of the keys from `from` (the first key when empty) while `inRange`; false
// once more than `cap` records were gathered.
template <class InRange>
bool Gather(TXbTreeWalker& walker, const std::string& from, InRange inRange, size_t cap,
            std::vector<uint32_t>& out) {
    for (bool ok = from.empty() ? walker.First() : walker.Seek(from); ok && inRange();
         ok = walker.Next()) {
        out.push_back(walker.RecNo());
        if (out.size() > cap) {
            return false;
        }
    }
    return true;
}

// The range's records, ascending; none when they would be more than `cap`.
std::optional<std::vector<uint32_t>> Records(const TMdxFile& index, const TTagRange& range,
                                             uint32_t recordCount, size_t cap) {
    const TMdxFile::TTag& tag = *range.Tag;
    auto walker = index.Walker(tag);
    walker->SetRecordCount(recordCount);
    std::vector<uint32_t> records;
    bool within = true;
    if (range.Spelled) {
        // The spellings the tag holds, found one byte at a time: a longer spelling is sought only
        // below a shorter one some key begins with, so the seeks follow the keys present (about
        // two a byte for texts stored in one case), never every combination of cases.
        std::vector<std::string> pending{std::string()};
        while (within && !pending.empty()) {
            const std::string prefix = std::move(pending.back());
            pending.pop_back();
            if (prefix.size() == range.Spelling.size()) {
                within = Gather(
                    *walker, prefix, [&] { return walker->Compare(walker->Key(), prefix) == 0; },
                    cap, records);
                continue;
            }
            const std::string& alike =
                UpperPreimages()[static_cast<unsigned char>(range.Spelling[prefix.size()])];
            // Only the spellings some key holds at this position can begin a match.
            const std::bitset<256>* present =
                range.Present != nullptr && prefix.size() < range.Present->size()
                    ? &(*range.Present)[prefix.size()]
                    : nullptr;
            const auto held = [&](char c) {
                return present == nullptr || present->test(static_cast<unsigned char>(c));
            };
            const auto candidates = std::count_if(alike.begin(), alike.end(), held);
            if (candidates == 1) {
                // One spelling only (blanks, digits, signs, or the one case the keys hold):
                // nothing to choose between, so no seek; whether keys hold the prefix is found
                // by the seeks further on and the gather.
                pending.push_back(prefix + *std::find_if(alike.begin(), alike.end(), held));
                continue;
            }
            for (auto a = alike.rbegin(); a != alike.rend(); ++a) {
                if (!held(*a)) {
                    continue;
                }
                const std::string longer = prefix + *a;
                if (walker->Seek(longer) && walker->Compare(walker->Key(), longer) == 0) {
                    pending.push_back(longer);
                }
            }
        }
    } else if (tag.KeyType == 'C') {
        within = Gather(
            *walker, range.HasLow ? range.Low : std::string(),
            [&] { return !range.HasHigh || walker->Compare(walker->Key(), range.High) <= 0; }, cap,
            records);
    } else {
        const TXbKeyForm form{tag.KeyType, tag.KeyLength, true};
        double low = range.LowValue;
        const double high = range.HighValue;
        if (low > high) {
            return records;
        }
        if (tag.KeyType == 'D') {
            // A blank date is the value 0 to the query but sorts after every date in the tag.
            if (low <= 0 && high >= 0) {
                const std::string blank = EncodeKey(form, 0.0);
                within = Gather(
                    *walker, blank, [&] { return walker->Compare(walker->Key(), blank) == 0; }, cap,
                    records);
            }
            if (high < 1) {
                low = high + 1;  // no real date: nothing more
            } else if (low < 1) {
                low = -std::numeric_limits<double>::infinity();
            }
        }
        if (within && low <= high) {
            const bool fromStart = std::isinf(low) && low < 0;
            const std::string from = fromStart ? std::string() : EncodeKey(form, low);
            const std::string to = std::isinf(high) ? std::string() : EncodeKey(form, high);
            within = Gather(
                *walker, from,
                [&] { return to.empty() || walker->Compare(walker->Key(), to) <= 0; }, cap,
                records);
        }
    }
    if (!within) {
        return std::nullopt;
    }
    std::sort(records.begin(), records.end());
    records.erase(std::unique(records.begin(), records.end()), records.end());
    return records;
}

// The bytes the tag's keys hold at each position, once the tag has served enough case-blind
// searches of this version of the index to pay for one walk of it; null until then. A walk
// costs about 0.1 µs a key (on the benchmark's machine); the seeks it spares a search, a few µs:
// the walk comes once the searches made without it have cost about as much as it will (0.6 s
// of walking at the fourth contour read of a large extract was a pause no user should see).
const std::vector<std::bitset<256>>* BytesSeen(const TMdxFile& index, TXbTagKeys& kept, size_t t,
                                               uint32_t recordCount) {
    const uint64_t walkAfter = std::max<uint64_t>(4, recordCount / 16);
    if (kept.Seen.size() != index.Tags().size()) {
        kept.Seen.assign(index.Tags().size(), {});
    }
    TXbTagKeys::TBytesSeen& seen = kept.Seen[t];
    if (!seen.Walked && ++seen.Searches >= walkAfter) {
        seen.Walked = true;
        try {
            const TMdxFile::TTag& tag = index.Tags()[t];
            std::vector<std::bitset<256>> at(static_cast<size_t>(std::max(tag.KeyLength, 0)));
            auto walker = index.Walker(tag);
            walker->SetRecordCount(recordCount);
            for (bool ok = walker->First(); ok; ok = walker->Next()) {
                const uint8_t* key = walker->Key();
                for (size_t p = 0; p < at.size(); ++p) {
                    at[p].set(key[p]);
                }
            }
            seen.AtPosition = std::move(at);
        } catch (const EXbaseError&) {
            // A tag that cannot be walked whole is searched as before; its faults are reported
            // by the searches that reach them.
        }
    }
    return seen.AtPosition.empty() ? nullptr : &seen.AtPosition;
}

}  // namespace

std::optional<std::vector<uint32_t>> XbTagRangeRecords(TXbTable& table,
                                                       const TXbExpression& query) {
    const TMdxFile* index = table.Index();
    if (index == nullptr) {
        return std::nullopt;
    }
    std::vector<const TXbNode*> conjuncts;
    Conjuncts(query.Root(), conjuncts);
    const TXbFunction* const upper = XbFindFunction("UPPER");
    const TXbFunction* const lower = XbFindFunction("LOWER");

    // Tags that hold every record in key order: no filter, not unique, ascending.
    std::vector<TTagRange> ranges;
    // Kept with the index (a reader's kept files): compiled at the first query only.
    TXbTagKeys* kept = table.TagKeys();
    if (kept != nullptr && kept->Keys.size() != index->Tags().size()) {
        kept->Keys.assign(index->Tags().size(), nullptr);
        for (size_t t = 0; t < index->Tags().size(); ++t) {
            try {
                kept->Keys[t] =
                    std::make_shared<TXbExpression>(index->Tags()[t].Expression, &table.File());
            } catch (const EXbaseError&) {
                // a tag we cannot read serves nothing
            }
        }
    }
    for (size_t t = 0; t < index->Tags().size(); ++t) {
        const TMdxFile::TTag& tag = index->Tags()[t];
        if (tag.Unique || tag.Descending ||
            tag.Filter.find_first_not_of(" \0", 0, 2) != std::string::npos) {
            continue;
        }
        TTagRange range;
        range.Tag = &tag;
        range.TagIndex = t;
        if (kept != nullptr) {
            range.Key = kept->Keys[t];
            if (!range.Key) {
                continue;
            }
        } else {
            try {
                range.Key = std::make_shared<TXbExpression>(tag.Expression, &table.File());
            } catch (const EXbaseError&) {
                continue;  // a tag we cannot read serves nothing
            }
        }
        if (range.Key->Type() != tag.KeyType) {
            continue;
        }
        if (tag.KeyType == 'C') {
            range.MapsCase = ChangesCase(range.Key->Root(), upper, lower);
            range.Lead = LeadingField(range.Key->Root());
            if (range.Lead != nullptr) {
                range.LeadWidth = std::min(static_cast<size_t>(range.Lead->width),
                                           static_cast<size_t>(tag.KeyLength));
            }
        }
        ranges.push_back(std::move(range));
    }

    for (const TXbNode* c : conjuncts) {
        if (c->kids.size() != 2 ||
            (c->op != TXbOp::Eq && c->op != TXbOp::Lt && c->op != TXbOp::Le && c->op != TXbOp::Gt &&
             c->op != TXbOp::Ge)) {
            continue;
        }
        TXbValue constant;
        const TXbNode* keySide = nullptr;
        TXbOp op = c->op;
        if (ConstantOf(*c->kids[1], constant)) {
            keySide = c->kids[0].get();
        } else if (ConstantOf(*c->kids[0], constant) && c->kids[1]->type != 'C') {
            // Numbers and dates compare alike both ways; texts do not (the right side sets
            // the compared length).
            keySide = c->kids[1].get();
            op = Mirrored(op);
        }
        if (keySide == nullptr) {
            continue;
        }
        const size_t tagCount = ranges.size();
        for (size_t t = 0; t < tagCount; ++t) {
            TTagRange& range = ranges[t];
            if (SameTree(*keySide, range.Key->Root())) {
                Narrow(range, op, constant, static_cast<size_t>(range.Tag->KeyLength),
                       range.MapsCase);
            } else if (range.Lead != nullptr && SameTree(*keySide, *range.Lead)) {
                // The lead field's bytes are stored as they are, by any engine.
                Narrow(range, op, constant, range.LeadWidth, false);
            } else if (range.Lead != nullptr && op == TXbOp::Eq && constant.Type == 'C' &&
                       !constant.Str.empty() && keySide->op == TXbOp::Func &&
                       keySide->fn == upper && keySide->kids.size() == 1 &&
                       SameTree(*keySide->kids[0], *range.Lead)) {
                // A case-blind match on the lead: the key ranges of its spellings, as a plan of
                // its own beside the tag's bounds.
                TTagRange spelled;
                spelled.Tag = range.Tag;
                spelled.Key = range.Key;
                spelled.Bounded = true;
                spelled.Spelled = true;
                spelled.Spelling = constant.Str.substr(0, range.LeadWidth);
                // A lead matched over its whole width is followed in the key by the next field:
                // a case-blind match on that field lengthens the spelling, so the range holds
                // only the records both can match (a station's one contour, not all of them).
                const TXbNode* next = spelled.Spelling.size() == range.LeadWidth
                                          ? FieldAfter(range.Key->Root(), range.Lead)
                                          : nullptr;
                const size_t room = static_cast<size_t>(range.Tag->KeyLength) - range.LeadWidth;
                for (const TXbNode* other : conjuncts) {
                    TXbValue more;
                    if (next == nullptr || room == 0 || other->op != TXbOp::Eq ||
                        other->kids.size() != 2 || !ConstantOf(*other->kids[1], more) ||
                        more.Type != 'C' || more.Str.empty()) {
                        continue;
                    }
                    const TXbNode& side = *other->kids[0];
                    if (side.op == TXbOp::Func && side.fn == upper && side.kids.size() == 1 &&
                        SameTree(*side.kids[0], *next)) {
                        spelled.Spelling += more.Str.substr(
                            0, std::min(room, static_cast<size_t>(std::max(next->width, 0))));
                        break;
                    }
                }
                spelled.TagIndex = range.TagIndex;
                if (kept != nullptr) {
                    spelled.Present = BytesSeen(*index, *kept, range.TagIndex, table.RecordCount());
                }
                ranges.push_back(std::move(spelled));
            }
        }
    }

    const uint32_t count = table.RecordCount();
    std::optional<std::vector<uint32_t>> best;
    for (const TTagRange& range : ranges) {
        if (!range.Bounded) {
            continue;
        }
        // Beyond the smallest range so far (or the table) this one cannot win.
        const size_t cap = best ? best->size() : count;
        auto records = Records(*index, range, count, cap);
        if (records && (!best || records->size() < best->size())) {
            best = std::move(records);
        }
    }
    if (best && best->size() >= count) {
        return std::nullopt;
    }
    return best;
}

}  // namespace kv
