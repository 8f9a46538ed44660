#pragma once
// MeCab behind the Tokenizer interface: the library is opened and its dictionary loaded
// only when word segmentation is asked for (talk --segment or --segment=auto), once, at
// start-up.

#include "platform/tokenizer.h"

// The tokenizer, or nullptr when MeCab cannot be used, with `why` (NUL-terminated within
// `whySize` bytes) saying what is missing or wrong: the library, its configuration, its
// dictionary folder and the file of it, or this build's support for it; and `fix` what
// would mend it. Call once.
Tokenizer* openMecabTokenizer(char* why, int whySize, const char*& fix);
