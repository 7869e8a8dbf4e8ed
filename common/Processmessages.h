#pragma once
// Long work calls ProcessMessages() between steps so that the window stays live; the GUI
// installs its event pump, headless it does nothing.

#include <functional>

namespace kv {

void ProcessMessages();

// Installs the pump used from now on and returns the one it replaces; empty means none.
std::function<void()> SetProcessMessagesHook(std::function<void()> hook);

}  // namespace kv
