#pragma once
// The encoding of the process's terminal, as the locale of its environment names it: the
// one rule that talk's console, the --help texts and the memory tool all follow.

#include "platform/console_codec.h" // TerminalEncoding

// Sets the locale from the environment (LC_ALL, LANG, ...) and returns the encoding to
// speak: that of the locale's character set (terminalEncodingFor).
TerminalEncoding processTerminalEncoding();
