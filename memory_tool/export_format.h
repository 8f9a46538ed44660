#pragma once
// The whole pair as one UTF-8 text, a line per record: what export writes and import
// reads.
//
//   kotoba-memory export 2
//   s 1 こんにちは                   sentence 1: its text (record_text.h escapes)
//   tail BUN.DAT \x41\x42            the bytes of a torn last record, when there is one
//   w 1 よい 4 5 6                   entry 1: its word, then its slots up to the last
//   w 9 \0                           non-zero one (a 0 where a slot is empty), then
//   w 70 ねこ 12 0 3 reserved=00000001   the reserved bytes when they are not zero
//   tail MATRIX.DAT ...
//   end 1 sentences 70 entries       the last line: the number of s lines and of w
//                                    lines (tails not counted), and its line feed
//
// A field is written without the zeros that end it; reading pads it back, so every byte
// of every record is in the text. The end line is how a reader knows that the text is
// whole: a text cut anywhere lacks it or disagrees with it.

inline constexpr char kExportHeader[] = "kotoba-memory export 2";

// The words of the end line: "end S sentences E entries".
inline constexpr char kExportEndWord[] = "end";
inline constexpr char kExportSentencesWord[] = "sentences";
inline constexpr char kExportEntriesWord[] = "entries";
