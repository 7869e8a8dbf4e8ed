#pragma once
// The antenna patterns of one orientation of a station, in the order they were added, one of
// which may be the default. The list owns copies; a stored pattern keeps its address until it is
// deleted, so callers may name a pattern by its address.

#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "model/Tantennapattern.h"

namespace kv {

class TAntennaPatternList {
  public:
    TAntennaPatternList() = default;
    TAntennaPatternList(const TAntennaPatternList& other);
    TAntennaPatternList& operator=(const TAntennaPatternList& other);
    ~TAntennaPatternList() = default;

    // The pattern at that position; throws "Unable to get antenna pattern with index i from
    // pattern list.\nIndex out of range." outside 0 to count - 1.
    const TAntennaPattern& operator[](int index) const;
    TAntennaPattern& operator[](int index);

    int GetCount() const { return static_cast<int>(Patterns.size()); }
    int GetDefaultIndex() const { return DefaultIndex; }

    void Add(const TAntennaPattern& pattern);
    // The copy appended becomes the default.
    void AddDefault(const TAntennaPattern& pattern);
    // Removes the pattern at that position / stored at that address (identity, not equality);
    // the default follows, and iteration starts again from the first pattern.
    void Delete(int index);
    void Delete(const TAntennaPattern* pattern);
    // -1 clears the default.
    void SetDefault(int index);
    void SetDefault(const TAntennaPattern* pattern);
    // Null when there is no default.
    TAntennaPattern* Default();
    const TAntennaPattern* Default() const;

    // The first / next pattern, null after the last.
    TAntennaPattern* First();
    TAntennaPattern* Next();
    void Clear();

    // Position of the pattern stored at that address, -1 if none.
    int GetIndex(const TAntennaPattern* pattern) const;
    bool IsDefault(const TAntennaPattern* pattern) const;

    // The "[ANTENNAPATTERNLISTv1" form, after its first token.
    void LoadFromOldFormat(std::istream& in, const int& version);
    // Every pattern's CheckStorable, each named by its position in `what`.
    void CheckStorable(const std::string& what) const;
    // ".ANTPATLIST" appended unless the name has it (any case). A list that CheckStorable
    // refuses is refused before the file is opened.
    void SaveToFile(const std::string& name) const;
    // On failure (a file cut short included) the list is left as it was.
    void LoadFromFile(const std::string& name);

    friend std::istream& operator>>(std::istream& in, TAntennaPatternList& list);

  private:
    // Reads `count` patterns in their stream form and appends them.
    void ReadPatterns(std::istream& in, int count);

    std::vector<std::unique_ptr<TAntennaPattern>> Patterns;
    int DefaultIndex = -1;
    int Cursor = 0;
};

// "AntennaPatternList_Version: " 1, "DefaultIndex: ", "AntPatternCount: ", then each pattern.
std::ostream& operator<<(std::ostream& out, const TAntennaPatternList& list);
// Failures throw kv::Exception headed "Unable to load antenna pattern list from stream.".
std::istream& operator>>(std::istream& in, TAntennaPatternList& list);

}  // namespace kv
