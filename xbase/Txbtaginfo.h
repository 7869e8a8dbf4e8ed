#pragma once
// A collection of tag descriptions for one production index: what the index builder collects
// before it creates a table's .MDX.

#include <string>
#include <vector>

namespace kv {

struct TXbTagDesc {
    std::string Name;        // trimmed, upper case, at most 10 characters
    std::string Expression;  // dBASE key expression
    std::string Filter;      // dBASE logical expression, empty for none
    bool Unique = false;
    bool Descending = false;
};

class TXbTagInfo {
  public:
    // The name (UTF-8) is trimmed, upper-cased and cut to 10 characters of code page 1252.
    void Add(const std::string& name, const std::string& expression, const std::string& filter = "",
             bool unique = false, bool descending = false);
    void Free() { tags_.clear(); }
    const std::vector<TXbTagDesc>& Tags() const { return tags_; }
    bool Empty() const { return tags_.empty(); }

  private:
    std::vector<TXbTagDesc> tags_;
};

// A tag name as the index stores it (code page 1252): trimmed, upper-cased, at most 10
// characters.
std::string XbTagName(const std::string& name);

}  // namespace kv
