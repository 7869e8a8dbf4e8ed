#pragma once
// The modal boxes of one test answered by the test: assign a handler; the one before comes back
// when the test ends.

#include <utility>

#include "translate/Modal.h"

namespace kvtest {

class ScopedModal {
  public:
    ScopedModal() : Previous(kv::SetModalHandler(nullptr)) {}
    ~ScopedModal() { kv::SetModalHandler(std::move(Previous)); }
    ScopedModal(const ScopedModal&) = delete;
    ScopedModal& operator=(const ScopedModal&) = delete;
    ScopedModal& operator=(kv::ModalHandler handler) {
        kv::SetModalHandler(std::move(handler));
        return *this;
    }

  private:
    kv::ModalHandler Previous;
};

}  // namespace kvtest
