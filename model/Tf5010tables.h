#pragma once
// The F(50,10) curves: 15 standard heights, 50 standard distances, data file F5010.DAT.

#include "model/Tf50base.h"

namespace kv {

class TF5010Tables : public TF50Base {
  public:
    TF5010Tables();
};

}  // namespace kv
