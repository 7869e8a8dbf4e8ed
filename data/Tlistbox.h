#pragma once
// The list control a hot list fills: lines, a clear operation and the selected line. A Qt list
// widget stands behind it in the programs; tests and terminal tools use TStringListBox.

#include <string>
#include <vector>

namespace kv {

class TListBox {
  public:
    virtual ~TListBox() = default;
    virtual void Clear() = 0;
    virtual void Add(const std::string& line) = 0;
    // The selected line, -1 when none.
    virtual int ItemIndex() const = 0;
};

class TStringListBox : public TListBox {
  public:
    void Clear() override {
        Items.clear();
        Selected = -1;
    }
    void Add(const std::string& line) override { Items.push_back(line); }
    int ItemIndex() const override { return Selected; }

    std::vector<std::string> Items;
    int Selected = -1;
};

}  // namespace kv
