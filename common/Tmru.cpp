/*
 * Holds the list in Entries, loaded from the registry at construction and, when asked, saved in
 * the destructor through SaveReportingFailure so that no exception leaves it. Duplicates are found
 * by comparing UpperCase forms, so entries differing only in case count as one.
 */
#include "common/Tmru.h"

#include <algorithm>

#include "common/Cp1252.h"
#include "common/Numbers.h"
#include "common/Registry.h"
#include "common/Showmsg.h"

namespace kv {

// The clamp turns a maximum of 0 into 2 and 500 into 100.
TMRU::TMRU(const std::string& key, const std::string& prefix, int maximum, bool saveOnDestroy,
           const std::vector<std::string>* defaults)
    : Key(key), Prefix(prefix), Maximum(std::clamp(maximum, 2, 100)), SaveOnDestroy(saveOnDestroy) {
    // Defaults apply whenever the read finds no non-empty value, including when the key exists but
    // holds only empty values.
    if (GetListFromRegistry(Entries) == 0 && defaults != nullptr) {
        SetList(*defaults);
    }
}

TMRU::~TMRU() {
    if (SaveOnDestroy) {
        SaveReportingFailure("Unable to save the recently used list " + Key + "\\" + Prefix,
                             [this] { SaveToRegistry(); });
    }
}

std::string TMRU::ValueName(int index) const {
    // Prefix "Dir" with index 7 gives "Dir07"; from 100 on the number has three digits.
    return Prefix + FormatC("%2.2d", index);
}

int TMRU::GetListFromRegistry(std::vector<std::string>& out) const {
    out.clear();
    TRegistry reg(TRootKey::HKEY_CURRENT_USER);
    if (!reg.OpenKey(Key, false)) {
        return 0;
    }
    // Gaps are skipped and the result is compacted: values 00 and 02 alone give two entries.
    for (int i = 0; i < Maximum; ++i) {
        const std::string name = ValueName(i);
        if (!reg.ValueExists(name)) {
            continue;
        }
        std::string value = reg.ReadString(name);
        if (!value.empty()) {
            out.push_back(std::move(value));
        }
    }
    return static_cast<int>(out.size());
}

void TMRU::SaveToRegistry() {
    TRegistry reg(TRootKey::HKEY_CURRENT_USER);
    // The writes and deletes below are grouped in this update and committed together at its end.
    TRegistryUpdate update(reg);
    reg.OpenKey(Key, true);
    const int count = Size();
    for (int i = 0; i < count; ++i) {
        reg.WriteString(ValueName(i), Entries[static_cast<std::size_t>(i)]);
    }
    // Every stale name the list reads is deleted, gaps included: stopping at the first missing
    // one would let an entry removed behind a gap come back on the next read. Beyond the
    // maximum, names left by a longer list go while they follow on.
    for (int i = count; i < Maximum; ++i) {
        // With 2 entries and a maximum of 5, names 02 to 04 are deleted where present.
        if (reg.ValueExists(ValueName(i))) {
            reg.DeleteValue(ValueName(i));
        }
    }
    // Past the maximum, deletion stops at the first missing name.
    for (int i = std::max(count, Maximum); reg.ValueExists(ValueName(i)); ++i) {
        reg.DeleteValue(ValueName(i));
    }
    update.Commit();
}

void TMRU::Add(const std::string& entry) {
    if (entry.empty()) {
        return;  // no entry: the list would write an empty value, which it never does
    }
    const std::string upper = UpperCase(entry);
    const auto same = std::find_if(Entries.begin(), Entries.end(),
                                   [&](const std::string& e) { return UpperCase(e) == upper; });
    if (same != Entries.end()) {
        // The old duplicate is removed before trimming, so re-adding an entry takes the newest
        // spelling and pushes no other entry out.
        Entries.erase(same);
    }
    // Trims to one below the maximum so the insert leaves at most Maximum entries.
    while (Size() >= Maximum) {
        Entries.pop_back();
    }
    Entries.insert(Entries.begin(), entry);
}

int TMRU::GetList(std::vector<std::string>& out) const {
    out = Entries;
    return Size();
}

void TMRU::SetList(const std::vector<std::string>& in) {
    Entries.clear();
    for (const std::string& entry : in) {
        // Skipped empty texts do not count toward the maximum.
        if (Size() == Maximum) {
            break;
        }
        if (!entry.empty()) {  // empty texts are no entries (see Add)
            Entries.push_back(entry);
        }
    }
}

void TMRU::Delete(const std::string& entry) {
    const std::string upper = UpperCase(entry);
    const auto same = std::find_if(Entries.begin(), Entries.end(),
                                   [&](const std::string& e) { return UpperCase(e) == upper; });
    if (same != Entries.end()) {
        Entries.erase(same);
    }
}

void TMRU::Delete(int index) {
    if (index >= 0 && index < Size()) {
        Entries.erase(Entries.begin() + index);
    }
}

std::string TMRU::operator[](int index) const {
    return index >= 0 && index < Size() ? Entries[static_cast<std::size_t>(index)] : std::string();
}

}  // namespace kv
