#pragma once
// The F(50,50) curves: 15 standard heights, 40 standard distances, data file F5050.DAT.

#include "model/Tf50base.h"

namespace kv {

class TF5050Tables : public TF50Base {
  public:
    TF5050Tables();
};

}  // namespace kv
