#pragma once
// Where a long operation of the library shows its progress (a label of a form, a line of the
// terminal), without the library knowing which.

#include <string>

namespace kv {

class TTextSink {
  public:
    virtual ~TTextSink() = default;
    virtual void SetText(const std::string& text) = 0;
};

}  // namespace kv
