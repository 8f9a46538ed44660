#pragma once
// Single records of the learning files, read, appended and rewritten: the one way the
// programs do it. Every transfer is one positioned request of one whole record, so no
// operation depends on the position that another left behind. Whole-file scans go
// through record_scan.h.

#include <cstdint>

#include "learning/record_formats.h"

class FileSystem;

// The whole records in the file (its size divided by `recordSize`), or -1 when its end
// cannot be found.
std::int32_t countRecords(FileSystem& fileSystem, int handle, int recordSize);

// Sentence `number` into `text` (at least 69 bytes), with a NUL at byte 68. 1 when the
// whole record was read; 0 otherwise (a number past the end, a failed read), and the first
// 68 bytes of `text` then stay as they were: a record is taken whole or not at all.
int readSentence(FileSystem& fileSystem, int handle, std::uint16_t number, char* text);

// Writes the record of `text` as sentence `number`. 0, or -1 when it was not written in
// full.
int writeSentence(FileSystem& fileSystem, int handle, std::uint16_t number, const char* text);

// Appends the record of `text` after the last whole record, over a torn tail if there is
// one, so that the record stands where its number says. Its number; 0 when BUN.DAT holds
// 40000 records already (nothing is written); -1 when the end cannot be found or the
// record was not written in full.
int appendSentence(FileSystem& fileSystem, int handle, const char* text);

// Writes the entry at `offset` (wordEntryOffset, or where a scan delivered it), in place
// or as the next one. 0, or -1 when it was not written in full.
int writeWordEntry(FileSystem& fileSystem, int handle, std::int32_t offset,
                   const WordEntry& entry);

// The bytes after the last whole record of a file of `size` bytes (a record torn by a
// crash) into `bytes`, which holds a record: their count, 0 when the file ends in whole
// records, -1 when they could not be read.
int readTornTail(FileSystem& fileSystem, int handle, int recordSize, std::int32_t size,
                 unsigned char* bytes);

// Appends the entry after the last whole entry: when the start-up cut could not remove a
// torn tail, the entry goes over it instead of behind it, where the next start would cut
// it up. 0, or -1 when the end cannot be found or the entry was not written in full.
// `offset`, when given, gets the entry's offset once it is known.
int appendWordEntry(FileSystem& fileSystem, int handle, const WordEntry& entry,
                    std::int32_t* offset = nullptr);
