#pragma once
// The console of this process: keys from standard input, all output on standard error.

#include "platform/console.h"

enum class KeyInput {
  raw,  // talk: key by key; a terminal is put in raw mode by startRawKeys
  line, // seeddict: the terminal's own line mode; CR skipped, 0x1A ends the input
};

// Sets the locale from the environment, picks the terminal's encoding, and returns the
// console. Call once, at the start of main.
Console& openProcessConsole(KeyInput input);

// When standard input is a terminal: raw key input from now on, and the previous mode
// put back on every way out (normal end, the signals that end or stop the process).
// When standard error is a terminal as well: the screen is watched (a resize or a
// continue makes readKey report kScreenLost), and a UTF-8 terminal is asked how wide it
// draws ambiguous-width characters (at most 200 ms; keys typed meanwhile are kept).
// Returns 0, or -1 when the terminal could not be set up.
int startRawKeys();
// The previous terminal mode again; safe to call when raw mode was never started.
void stopRawKeys();
