#pragma once
// Descriptors 0, 1 and 2 are the console. A program started with one of them closed would
// get a learning file as that descriptor from its first open, and then read its keys from
// the file or write its screen into it.

// Opens /dev/null on every one of descriptors 0, 1 and 2 that is closed. Call first in
// main, before any file is opened. 0, or -1 when a closed one could not be filled (the
// program must then not start).
int guardStandardDescriptors();
