#pragma once
// A short most-recently-used list of texts (typically folders), newest first, kept in the
// registry below HKEY_CURRENT_USER as one string value per entry: prefix + "00", "01", ...
// (the extract reader's list under "Software\Orvant\Misc" with the prefix "ZELBDir" shares its
// first value, ZELBDir00, with the update tool's database folder).

#include <string>
#include <vector>

namespace kv {

class TMRU {
  public:
    // The maximum is kept within 2 to 100. The list is read from the registry; when nothing is
    // there and `defaults` is given, it starts as the first `maximum` of them.
    TMRU(const std::string& key, const std::string& prefix, int maximum, bool saveOnDestroy,
         const std::vector<std::string>* defaults = nullptr);
    TMRU(const TMRU&) = delete;
    TMRU& operator=(const TMRU&) = delete;
    // Saves when asked at construction; a failure is reported, never thrown.
    ~TMRU();

    // Replaces `out` with the non-empty values prefix00 to prefix(maximum - 1), in order (a
    // missing one is skipped); returns their number, 0 when the key does not exist.
    int GetListFromRegistry(std::vector<std::string>& out) const;
    // Writes every entry and deletes every other value of the list's names, in one registry
    // transaction.
    void SaveToRegistry();

    // Puts `entry` in front; an entry equal ignoring case goes, and the oldest go beyond the
    // maximum. An empty text is no entry and changes nothing, so no empty value is ever saved.
    void Add(const std::string& entry);
    int GetList(std::vector<std::string>& out) const;
    // The entries become the first `maximum` non-empty texts of `in`, in order.
    void SetList(const std::vector<std::string>& in);
    void Clear() { Entries.clear(); }
    int Size() const { return static_cast<int>(Entries.size()); }
    int GetMaximum() const { return Maximum; }
    // Removes the first entry equal to `entry` ignoring case.
    void Delete(const std::string& entry);
    // Removes the entry at `index` when there is one.
    void Delete(int index);
    // The entry at `index`, or "" outside the list.
    std::string operator[](int index) const;

  private:
    std::string ValueName(int index) const;

    std::vector<std::string> Entries;
    std::string Key;
    std::string Prefix;
    int Maximum;
    bool SaveOnDestroy;
};

}  // namespace kv
