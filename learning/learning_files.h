#pragma once
// The open learning files of a run of talk, with what their reads keep, and the start-up
// steps that load and repair them. Both start-up steps print their own message on failure
// and return -1.

#include "learning/record_formats.h"
#include "learning/record_scan.h"
#include "learning/word_index_state.h"

class Console;
class FileSystem;

struct LearningFiles {
  FileSystem* fileSystem = nullptr; // the files' file system, for every step of the run
  int sentenceFile = -1; // BUN.DAT, open for reading and writing
  int indexFile = -1;    // MATRIX.DAT, open for reading and writing
  int folder = -1;       // the memory folder, holding the memory lock for the run
  ScanBuffer sentenceScan; // the reads of the search for a line in BUN.DAT
  WordIndexState index;    // what the passes over MATRIX.DAT keep
};

// Reads at most 10000 bytes of JYOGAI.TNG into the zero-filled `exclusionText`.
// 0 when at least one byte was read; -1 after its message otherwise.
int loadExclusionText(FileSystem& fileSystem, Console& console,
                      char (&exclusionText)[kExclusionBufferSize]);

// Locks the memory for the rest of the run, completes a replacement of the pair that a
// crash left pending, opens BUN.DAT and MATRIX.DAT for reading and writing, and cuts
// each back to its last whole record. 0 with both open; -1 after its message, with
// nothing left open (and nothing touched when another process holds the lock or the
// folder is not the user's own: BUN.DAT's open-failure message then). A name that is no
// regular file, or a file too large for 32-bit offsets, is that file's damaged-file
// message; an index that is no regular file is found after BUN.DAT's cut, where the
// seek to its end would have failed.
int openLearningFiles(FileSystem& fileSystem, Console& console, LearningFiles& files);
