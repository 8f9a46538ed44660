#pragma once
// A scripted console with a window: its size changes as the script says, the screen can
// be a file instead of a terminal, and the terminal can lose the screen before chosen keys.

#include <set>
#include <vector>

#include "tests/support/scripted_console.h"

class WindowConsole : public ScriptedConsole {
public:
  using ScriptedConsole::ScriptedConsole;

  bool screen = true;                 // false: the screen is a file
  std::vector<ScreenSize> sizes;      // the window, one size per change; the last stays
  std::set<int> lostBeforeKey;        // kScreenLost comes before the key of this number (from 0)
  int changesAwaited = 0;

  int readKey() override {
    if (lostBeforeKey.erase(keysRead) == 1) return kScreenLost;
    return ScriptedConsole::readKey();
  }
  bool drawsScreen() override { return screen; }
  ScreenSize screenSize() override {
    if (sizes.empty()) return {80, 24};
    return sizes[static_cast<std::size_t>(changesAwaited) < sizes.size() ? changesAwaited : sizes.size() - 1];
  }
  int awaitScreenChange() override {
    if (static_cast<std::size_t>(changesAwaited) + 1 >= sizes.size()) return kEndOfInput;
    ++changesAwaited;
    return 0;
  }
};
