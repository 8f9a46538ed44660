#pragma once
// A scripted console with a window: the terminal can lose the screen before chosen keys,
// and its window then takes the next size the script gives; the screen can be a file
// instead of a terminal, and the keys can come from a pipe.

#include <set>
#include <vector>

#include "talk/screen.h"
#include "tests/support/scripted_console.h"

class WindowConsole : public ScriptedConsole {
public:
  using ScriptedConsole::ScriptedConsole;

  bool screen = true;             // false: the screen is a file
  bool keysFromTerminal = true;   // false: from a pipe, which no resize waits for
  std::vector<ScreenSize> sizes;  // the window, one size per screen lost; the last stays
  std::set<int> lostBeforeKey;    // kScreenLost comes before the key of this number (from 0)
  int screensLost = 0;

  int readKey() override {
    if (lostBeforeKey.erase(keysRead) == 1) {
      ++screensLost;
      return kScreenLost;
    }
    return ScriptedConsole::readKey();
  }
  bool drawsScreen() override { return screen; }
  ScreenSize screenSize() override {
    if (sizes.empty()) return {80, 24};
    const auto at = static_cast<std::size_t>(screensLost);
    return sizes[at < sizes.size() ? at : sizes.size() - 1];
  }
  bool waitsForResize() override { return screen && keysFromTerminal; }
};

