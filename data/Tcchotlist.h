#pragma once
// The call-sign and city hot list: the stations of one kind by call sign, banner and city,
// sorted once and searched on every keystroke to show the entries that begin with the typed
// text. Cities sort by French collation, ignoring case, accents and hyphens, and the search
// uses exactly the same keys as the sort, so what a prefix shows is every entry whose city
// begins with it. Texts are UTF-8 in and out, stored as code page 1252 in fixed fields.

#include <string>
#include <vector>

#include "data/Tlistbox.h"

namespace kv {

struct TCC {
    char CallSign[13] = {};
    char City[21] = {};
    char Banner[3] = {};

    // Each text is cut to its field (12, 2 and 20 characters); blanks are kept.
    void Add(const char* callSign, const char* banner, const char* city);
    bool operator<(const TCC& other) const;
};

// Whether a sorts before b: call signs byte by byte (case-sensitive).
bool CallSignCompare(const TCC& a, const TCC& b);
// Call signs without regard to case over the length of a's call sign.
bool CallSignPartialCompare(const TCC& a, const TCC& b);
// Cities by French collation without regard to case, accents or hyphens; equal cities by call
// sign.
bool CityCompare(const TCC& a, const TCC& b);
// Cities folded (upper case, no accents, no hyphens) compared over the length of a's folded
// city by the same collation.
bool CityPartialCompare(const TCC& a, const TCC& b);

// Removes every "-" and replaces the accented capitals of code page 1252 by their base letter,
// in place on code page 1252 bytes; returns the length the text had before.
int RemoveAccents(char* text);
// The city as the hot list compares it (UTF-8): upper case, no accents, no hyphens.
std::string FoldCity(const std::string& city);

class TCCHotList {
  public:
    enum TSortOrder { soCallSign = 0, soCity = 1 };

    TCCHotList();
    ~TCCHotList();
    TCCHotList(const TCCHotList&) = delete;
    TCCHotList& operator=(const TCCHotList&) = delete;

    void Init(TListBox* listBox) { listBox_ = listBox; }
    void BuildList(const char* callSign, const char* banner, const char* city);
    void ResetList();
    void Sort(int order);
    void ByCallSign(bool byCallSign);
    void Sort();
    void ShowMatchingCallSigns(const char* text);
    // The entry of the selected line; false (outputs unchanged) when nothing is selected or the
    // list is not sorted.
    bool GetItem(std::string& callSign, std::string& banner, std::string& city) const;
    // The same into buffers of 13, 3 and 21 bytes (code page 1252); null when nothing was
    // selected, else the city buffer.
    char* GetItem(char* callSign, char* banner, char* city) const;
    void Db() {}

    int Count() const { return static_cast<int>(entries_.size()); }
    bool IsSorted() const { return sorted_; }
    bool SortedByCallSign() const { return byCallSign_; }
    const TCC& Entry(int i) const { return entries_[static_cast<size_t>(i)]; }
    // The entries shown by the last search, in list order (indexes into Entry).
    const std::vector<int>& Shown() const { return shown_; }

  private:
    const TCC* SelectedEntry() const;

    std::vector<TCC> entries_;
    std::vector<std::string> keys_;  // parallel to entries_ once sorted: the search key
    TListBox* listBox_ = nullptr;
    bool byCallSign_ = true;
    bool sorted_ = false;
    std::vector<int> shown_;
};

}  // namespace kv
