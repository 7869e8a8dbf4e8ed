#include "common/Processmessages.h"

#include <utility>

namespace kv {
namespace {
// Set and called on the user-interface thread only.
std::function<void()> gHook;
}  // namespace

void ProcessMessages() {
    if (gHook) {
        gHook();
    }
}

std::function<void()> SetProcessMessagesHook(std::function<void()> hook) {
    std::swap(gHook, hook);
    return hook;
}

}  // namespace kv
