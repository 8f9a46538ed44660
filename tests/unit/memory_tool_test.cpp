// The memory tool on bytes: the export and its import are exact for any pair, the
// listings never send a raw invalid byte, and an import file with an error names its line.

#include <gtest/gtest.h>

#include <iconv.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "learning/pair_backup.h"
#include "memory_tool/memory_backups.h"
#include "memory_tool/memory_check.h"
#include "memory_tool/memory_find.h"
#include "memory_tool/memory_folder.h"
#include "memory_tool/memory_import.h"
#include "memory_tool/memory_restore.h"
#include "memory_tool/memory_sentences.h"
#include "memory_tool/memory_stats.h"
#include "memory_tool/memory_words.h"
#include "learning/pair_replacement.h"
#include "tests/support/memory_round_trip.h"
#include "tests/support/record_bytes.h"

namespace {

// Text as a UTF-8 terminal or editor has it (narrow literals here are Shift-JIS).
std::string utf8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

// ---- The round trip ------------------------------------------------------------------

class PairMaker {
public:
  // The seed alone decides the pair, so the seed printed by a failing round is enough to build
  // that pair again.
  explicit PairMaker(std::uint32_t seed) : random_(seed) {}

  // Gives 0 to 11 whole records and, one time in three, a torn tail of 1 to 67 bytes. The tail
  // stays shorter than a record, since 68 bytes would simply be one more sentence.
  std::string sentences() {
    std::string bytes;
    const int count = below(12);
    for (int i = 0; i < count; ++i) bytes += field(kSentenceRecordSize);
    if (below(3) == 0) bytes += anyBytes(1 + below(kSentenceRecordSize - 1));
    return bytes;
  }

  // An entry is the word field, ten slots of two bytes and the reserved bytes: 22 + 20 + 4 = 46.
  // As with the sentences, a torn tail stops one byte short of a whole entry.
  std::string entries() {
    std::string bytes;
    const int count = below(12);
    for (int i = 0; i < count; ++i) {
      bytes += field(kWordFieldSize);
      for (int slot = 0; slot < kSentenceSlots; ++slot) {
        const int kind = below(4);
        // A quarter of the slots are 0, a quarter are any 16-bit number and half are 1 to 20. With
        // at most 11 sentences in the pair, many links point past the last one, and the round trip
        // must keep those too.
        const unsigned number = kind == 0 ? 0 : kind == 1 ? random_() % 65536 : 1 + below(20);
        // Slots are stored low byte first: 300, which is 0x012C, becomes 0x2C 0x01.
        bytes += static_cast<char>(number & 0xFF);
        bytes += static_cast<char>(number >> 8);
      }
      // One entry in four gets random reserved bytes, so that both forms of an entry line are
      // tried, with and without its reserved= part.
      bytes += below(4) == 0 ? anyBytes(kReservedSize) : std::string(kReservedSize, '\0');
    }
    if (below(3) == 0) bytes += anyBytes(1 + below(kWordEntrySize - 1));
    return bytes;
  }

private:
  // Gives 0 to n - 1. n must be above 0, because the remainder by 0 is undefined.
  int below(int n) { return static_cast<int>(random_() % static_cast<std::uint32_t>(n)); }

  std::string anyBytes(int count) {
    std::string bytes;
    for (int i = 0; i < count; ++i) bytes += static_cast<char>(random_() & 0xFF);
    return bytes;
  }

  // Text made of the pieces that matter to the escapes, in a field of `size` bytes.
  std::string text(int size) {
    // No piece holds a NUL, so text() never ends a field early by itself. Lone bytes such as 0x81
    // can pair up with the first byte of the next piece, which gives codes that are not in this
    // list.
    static const char* const pieces[] = {
        "こ", "ん", "椿", "ー", "？", "・", " ", "a", "\\", "ソ" /* 0x83 0x5C */, "\x87\x90",
        "\x81\xE0", "\xED\x40", "\xFA\x5C", "\xB1", "\x9B", "\x81", "\x0A", "\x7F", "\xFF",
        "\x85\x40", "\t", "0"};
    std::string bytes;
    // The target may be 0, for an empty text, and may be the full size.
    const int target = below(size + 1);
    while (static_cast<int>(bytes.size()) < target) bytes += pieces[below(std::size(pieces))];
    // The last piece may overshoot the target, and the cut can then split a character. With a
    // target of 3, two double-byte characters make 4 bytes and leave a lone lead byte at the end.
    bytes.resize(static_cast<std::size_t>(std::min(target, size)));
    return bytes;
  }

  std::string field(int size) {
    std::string bytes;
    // Each of the first three kinds comes up one time in five and the default two times in five.
    switch (below(5)) {
    case 0: bytes = anyBytes(size); break;                      // anything at all
    case 1: bytes = text(size); break;                          // possibly full, no NUL
    case 2: bytes = text(size - 1) + '\0' + anyBytes(size); break; // bytes after the NUL
    default: bytes = text(size - 1); break;                     // as the programs write it
    }
    // Brings every kind to the exact field size: short text is padded with NULs, and the third
    // kind, which can reach twice the size, loses its surplus. Without this, all records after it
    // would be shifted.
    bytes.resize(static_cast<std::size_t>(size), '\0');
    return bytes;
  }

  // sentences() and entries() draw from this one generator, so calling them in another order gives
  // another pair for the same seed.
  std::mt19937 random_;
};

// No byte of the export is a control byte but the line feed, and it is UTF-8.
void expectPlainUtf8(const std::string& text) {
  // Only the verdict of the conversion matters. iconv fails on an invalid sequence and also on one
  // cut off at the end, and the UTF-16 it produces is thrown away.
  iconv_t check = iconv_open("UTF-16LE", "UTF-8");
  ASSERT_NE(check, reinterpret_cast<iconv_t>(-1));
  // iconv takes a pointer to non-const bytes and moves it forward, so it works on a copy.
  std::string copy = text;
  char* in = copy.data();
  std::size_t inLeft = copy.size();
  // UTF-8 grows to at most two bytes of UTF-16 for each byte, as ASCII does. Four times the size
  // therefore rules out a failure for lack of room, which would look like bad text.
  std::string out(copy.size() * 4 + 4, '\0');
  char* next = out.data();
  std::size_t outLeft = out.size();
  EXPECT_NE(iconv(check, &in, &inLeft, &next, &outLeft), static_cast<std::size_t>(-1));
  iconv_close(check);
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // Bytes from 0x80 up pass here as parts of UTF-8 characters, which the conversion above has
    // already checked.
    EXPECT_TRUE(byte == '\n' || (byte >= 0x20 && byte != 0x7F)) << "byte " << int(byte);
  }
}

TEST(MemoryExport, ImportOfTheExportGivesBackRandomAndDamagedPairs) {
  for (std::uint32_t seed = 1; seed <= 400; ++seed) {
    PairMaker maker(seed);
    MemoryToolHarness harness;
    const std::string sentences = maker.sentences();
    const std::string entries = maker.entries();
    harness.setPair(sentences, entries);
    const std::string text = harness.exportText();
    ASSERT_FALSE(text.empty());
    expectPlainUtf8(text);
    std::string sentencesBack;
    std::string entriesBack;
    // importText returns the problem found, so an empty string means success.
    ASSERT_EQ(harness.importText(text, sentencesBack, entriesBack), "") << "seed " << seed << "\n" << text;
    EXPECT_EQ(sentencesBack, sentences) << "seed " << seed << "\n" << text;
    EXPECT_EQ(entriesBack, entries) << "seed " << seed << "\n" << text;
  }
}

// Every double-byte code in a sentence of its own: the pair comes back, and a code is
// written as a character only when UTF-8 converts back to the very same bytes.
TEST(MemoryExport, EveryShiftJisCodeComesBackAndIsEscapedUnlessUtf8KeepsIt) {
  // 60 lead bytes (31 up to 0x9F, 29 from 0xE0) with 188 trail bytes each give 11280 sentences,
  // well within the limit of 40000.
  std::string sentences;
  std::vector<int> codes;
  for (int lead = 0x81; lead <= 0xFC; ++lead) {
    // 0xA0 to 0xDF are no lead bytes in Shift-JIS; the half-width katakana lie there as single
    // bytes.
    if (lead > 0x9F && lead < 0xE0) continue;
    for (int trail = 0x40; trail <= 0xFC; ++trail) {
      if (trail == 0x7F) continue;
      // codes and sentences grow in step. The loop further down relies on this when it takes the
      // next export line as the one for the next code.
      codes.push_back(lead << 8 | trail);
      sentences += sentenceRecordBytes(std::string{static_cast<char>(lead), static_cast<char>(trail)});
    }
  }
  MemoryToolHarness harness;
  harness.setPair(sentences, "");
  const std::string text = harness.exportText();
  std::string back;
  std::string entries;
  ASSERT_EQ(harness.importText(text, back, entries), "");
  // A plain truth test keeps a mismatch from printing two strings of 767040 bytes each.
  EXPECT_TRUE(back == sentences);

  iconv_t toSjis = iconv_open("CP932", "UTF-8");
  ASSERT_NE(toSjis, reinterpret_cast<iconv_t>(-1));
  // Skips the header line, so that at stands on the line of sentence 1.
  std::size_t at = text.find('\n') + 1;
  int characters = 0;
  for (const int code : codes) {
    const std::size_t end = text.find('\n', at);
    std::string line = text.substr(at, end - at);
    at = end + 1;
    // The search starts behind "s " and so finds the space after the number. In "s 12 X" that is
    // position 4, and the value begins at 5.
    std::string value = line.substr(line.find(' ', 2) + 1);
    if (value.find('\\') != std::string::npos) continue; // escaped
    ++characters;
    char out[8];
    char* in = value.data();
    std::size_t inLeft = value.size();
    char* next = out;
    std::size_t outLeft = sizeof out;
    ASSERT_NE(iconv(toSjis, &in, &inLeft, &next, &outLeft), static_cast<std::size_t>(-1)) << line;
    ASSERT_EQ(next - out, 2) << line;
    // Puts the two bytes together again with the lead byte high, as codes holds them: 0x82 0xA0
    // gives 0x82A0.
    EXPECT_EQ((static_cast<unsigned char>(out[0]) << 8) | static_cast<unsigned char>(out[1]), code) << line;
  }
  iconv_close(toSjis);
  // The loop passes over escaped codes, so without this lower bound an export that escaped
  // everything would go through it unchecked.
  EXPECT_GT(characters, 7000); // the JIS rows and the NEC and IBM extensions are text

  EXPECT_NE(text.find("\\x87\\x90\n"), std::string::npos); // 0x8790 also becomes ≒
  EXPECT_NE(text.find("\\xED\\x40\n"), std::string::npos); // comes back as 0xFA5C
  // Of two codes for one character, only the one that the conversion back yields may stand
  // unescaped. 0xFA5C and 0x81E0 are those partners of the two codes above.
  EXPECT_EQ(text.find("\\xFA\\x5C\n"), std::string::npos);
  EXPECT_EQ(text.find("\\x81\\xE0\n"), std::string::npos);
}

TEST(MemoryExport, EscapesWhatTheLinesRelyOn) {
  MemoryToolHarness harness;
  std::string tail = "ab";
  // The NUL has to be added as a character, because a string made from a literal ends at its first
  // NUL.
  tail += '\0';
  // Each sentence tries one rule: spaces at the ends are escaped but inner ones are not; an empty
  // field is \0; a full field has no end mark; and bytes after the NUL are written in hex,
  // printable or not, without the zero padding that follows them.
  harness.setPair(sentenceRecordBytes(" 先頭 と 末尾 ") + sentenceRecordBytes("") +
                      sentenceRecordBytes(std::string(68, 'x')) +
                      sentenceRecordBytes(std::string("a\\b\x9B\x0A") + '\0' + "zz") + tail,
                  wordEntryBytes("a b", {0, 4}) + std::string(46, '\0'));
  std::string entries = harness.fileSystem.files[kIndexFileName];
  // Byte 42 is the first reserved one, after 22 bytes of word and 20 of slots. Setting it to 1
  // must show as reserved=01000000.
  entries[42] = 1;
  harness.fileSystem.files[kIndexFileName] = entries;
  // Slots are written up to the last one that is not 0, so {0, 4} keeps its leading 0. The end
  // line counts whole records and leaves the torn tail out.
  EXPECT_EQ(harness.exportText(),
            "kotoba-memory export 2\n"
            "s 1 \\x20" + utf8(u8"先頭 と 末尾") + "\\x20\n"
            "s 2 \\0\n"
            "s 3 " + std::string(68, 'x') + "\n"
            "s 4 a\\\\b\\x9B\\x0A\\0\\x7A\\x7A\n"
            "tail BUN.DAT ab\\0\n"
            "w 1 a\\x20b 0 4 reserved=01000000\n"
            "w 2 \\0\n"
            "end 4 sentences 2 entries\n");
}

// ---- Listings ------------------------------------------------------------------------

TEST(MemoryListing, ShowsTextInTheTerminalsEncodingAndEscapesTheRest) {
  for (const TerminalEncoding encoding : {TerminalEncoding::utf8, TerminalEncoding::shiftJis}) {
    MemoryToolHarness harness(encoding);
    // The text carries the terminal sequence that clears the screen. Its ESC byte must come out as
    // \x1B, after which the rest, [2J, is harmless plain text.
    harness.setPair(sentenceRecordBytes("ねこ\x9B\x1B[2J\\") + sentenceRecordBytes("いぬ"), seedEntries());
    ASSERT_EQ(showSentences(harness.tool, 1, 0), kStatusSuccess);
    // Narrow literals here are Shift-JIS, so the UTF-8 form has to be spelled out in bytes.
    const std::string neko = encoding == TerminalEncoding::utf8 ? "\xE3\x81\xAD\xE3\x81\x93" : "ねこ";
    const std::string inu = encoding == TerminalEncoding::utf8 ? "\xE3\x81\x84\xE3\x81\xAC" : "いぬ";
    EXPECT_EQ(harness.output.bytes, "    1  " + neko + "\\x9B\\x1B[2J\\\\\n    2  " + inu + "\n");
  }
}

// The links of an entry end at its first 0, so {0, 3} has none and counts as a word with no link:
// 2 + 0 + 10 + 0 = 12. Links past the last sentence do count, as the entry with 1 to 10 shows
// beside only 3 sentences.
TEST(MemoryListing, StatsCountsWhatTalkCounts) {
  MemoryToolHarness harness;
  std::string entries = wordEntryBytes("はい", {1, 2}) + wordEntryBytes("いいえ", {}) +
                        wordEntryBytes("よい", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}) +
                        wordEntryBytes("だめ", {0, 3});
  // The four bytes of "tail" make the torn tail: 3 * 68 + 4 = 208 bytes.
  harness.setPair(seedSentences() + "tail", entries);
  ASSERT_EQ(showStats(harness.tool), kStatusSuccess);
  EXPECT_EQ(harness.output.bytes,
            "sentences: 3 of 40000\n"
            "word entries: 4\n"
            "links: 12\n"
            "words with no link: 2\n"
            "entries with all ten slots used: 1\n"
            "BUN.DAT: 208 bytes\n"
            "MATRIX.DAT: 184 bytes\n"
            "torn tail: BUN.DAT 4 bytes (cut at the next start of talk)\n");
}

TEST(MemoryListing, WordsAndFind) {
  MemoryToolHarness harness;
  harness.setPair(seedSentences(), seedEntries() + wordEntryBytes("ね", {9}));
  const unsigned char words[2][32] = {{0x82, 0xCD, 0x82, 0xA2}, {'x'}}; // はい, x
  const int lengths[2] = {4, 1};
  // One unknown word is enough for kStatusFound, yet the word that does exist is still listed in
  // full.
  EXPECT_EQ(showWords(harness.tool, words, lengths, 2, true), kStatusFound);
  EXPECT_EQ(harness.output.bytes, "\xE3\x81\xAF\xE3\x81\x84\n"
                                  "      1  \xE3\x81\x93\xE3\x82\x93\xE3\x81\xAB\xE3\x81\xA1\xE3\x81\xAF\n"
                                  "      2  \xE3\x81\x9D\xE3\x81\x86\xE3\x81\xAD\n");
  EXPECT_EQ(harness.errorOutput.bytes, "kotoba-memory: no such word in MATRIX.DAT: x\n");

  MemoryToolHarness search;
  search.setPair(seedSentences(), seedEntries() + wordEntryBytes("ね", {9}));
  const unsigned char ne[] = {0x82, 0xCB};
  // The text turns up in sentence 2 and in word entry 3. That entry is shown with its slot as
  // stored, although there is no sentence 9.
  EXPECT_EQ(findText(search.tool, ne, 2), kStatusSuccess);
  EXPECT_EQ(search.output.bytes, "    2  \xE3\x81\x9D\xE3\x81\x86\xE3\x81\xAD\n"
                                 "word entry 3: \xE3\x81\xAD\t9\n");
  // A byte that is only the second half of a character is not found there: ソ is 0x83 0x5C.
  MemoryToolHarness halves;
  halves.setPair(sentenceRecordBytes("ソ"), "");
  const unsigned char backslash[] = {0x5C};
  // Here kStatusFound stands for no match, while the search above that had matches gave
  // kStatusSuccess.
  EXPECT_EQ(findText(halves.tool, backslash, 1), kStatusFound);
  EXPECT_EQ(halves.output.bytes, "");
  EXPECT_EQ(halves.errorOutput.bytes, "kotoba-memory: find: nothing in BUN.DAT or MATRIX.DAT holds \\\\\n");
}

TEST(MemoryListing, APendingReplacementIsReportedAndNothingRead) {
  MemoryToolHarness harness;
  harness.setPair(seedSentences(), seedEntries());
  // The marker is empty: its presence alone makes the replacement pending.
  harness.fileSystem.files[kPairMarkerName] = "";
  EXPECT_EQ(showStats(harness.tool), kStatusError);
  EXPECT_EQ(checkMemory(harness.tool), kStatusError);
  EXPECT_EQ(harness.output.bytes, "");
  EXPECT_NE(harness.errorOutput.bytes.find("pending (PAIR.NEW)"), std::string::npos);
  EXPECT_EQ(harness.fileSystem.readCount, 0);
  EXPECT_EQ(harness.fileSystem.openHandleCount(), 0);
}

// A read that fails in any listing is an error, never a short listing that looks whole.
TEST(MemoryListing, AFailedReadIsAnError) {
  const struct {
    const char* name;
    int (*run)(MemoryTool&);
  } commands[] = {
      {"stats", [](MemoryTool& tool) { return showStats(tool); }},
      {"sentences", [](MemoryTool& tool) { return showSentences(tool, 1, 0); }},
      {"words", [](MemoryTool& tool) { return showWords(tool, nullptr, nullptr, 0, false); }},
      {"find", [](MemoryTool& tool) {
         static const unsigned char text[] = {0x82, 0xCB};
         return findText(tool, text, 2);
       }},
  };
  for (const auto& command : commands) {
    // Fails the first read, then the second, and so on, each in a fresh harness so that the count
    // starts anew. A command with three reads fails in rounds 1 to 3 and leaves the loop in round
    // 4, where the fault is never reached.
    for (unsigned long call = 1;; ++call) {
      MemoryToolHarness harness;
      harness.setPair(seedSentences(), seedEntries() + wordEntryBytes("ね", {2}));
      harness.fileSystem.planFaults(("pread:" + std::to_string(call) + ":eio").c_str());
      const int status = command.run(harness.tool);
      if (harness.fileSystem.calls(kFaultPread) < call) {
        EXPECT_NE(status, kStatusError) << command.name;
        // Leaving in round 1 would mean that the command read nothing and no failure was tried at
        // all.
        EXPECT_GT(call, 1u) << command.name;
        break;
      }
      EXPECT_EQ(status, kStatusError) << command.name << ", read " << call;
      EXPECT_NE(harness.errorOutput.bytes.find("cannot read"), std::string::npos)
          << command.name << ", read " << call;
    }
  }
}

// ---- import's text -------------------------------------------------------------------

TEST(MemoryImport, AnErrorNamesItsLine) {
  const std::string header = "kotoba-memory export 1\n";
  // Several cases sit right at a limit: 69 bytes in a field of 68, a slot of 65536, an eleventh
  // slot, and a tail of 68 bytes, which would be a whole record. Input quoted in a message is cut
  // to 40 characters and "...".
  const struct {
    std::string text;
    std::string problem;
  } cases[] = {
      {"", "line 1: an empty file"},
      {"kotoba-memory export 3\n", "line 1: not an export"},
      {header + "s 1 a\ns 3 b\n", "line 3: sentence 2 expected here, not 3 (kotoba-memory forget N "
                                  "takes a sentence out and renumbers the rest)"},
      {header + "s 1 a\\q\n", "line 2: the sentence: a backslash"},
      {header + "s 1 \xC3\x28\n", "line 2: the sentence: bytes that are not UTF-8"},
      {header + "s 1 \xF0\x9F\x98\x80\n", "line 2: the sentence: a character that has no Shift-JIS form"},
      {header + "s 1 " + std::string(69, 'a') + "\n", "line 2: the sentence: more bytes than the field holds"},
      {header + "w 1 a 1 2 3 4 5 6 7 8 9 10 11\n", "line 2: more than ten slots, the eleventh: \"11\""},
      {header + "w 1 a 65536\n", "line 2: a slot is not a number from 0 to 65535: \"65536\""},
      {header + "w 1 a 1 " + std::string(50, '9') + "\n",
       "line 2: a slot is not a number from 0 to 65535: \"" + std::string(40, '9') + "...\""},
      {header + "w 1 a\n\ns 1 b\n", "line 4: a sentence after the word entries"},
      {header + "\n# note\nx\n", "line 4: a line that is none of s, w, tail, # or blank: \"x\""},
      {header + "tail BUN.DAT " + std::string(68, 'a') + "\n", "line 2: the tail: more bytes"},
      {header + "w 1 a reserved=0102\n", "line 2: reserved= needs 8 hex digits, once, at the end: \"reserved=0102\""},
      {header + "tail FOO.DAT a\n", "line 2: a tail names neither BUN.DAT nor MATRIX.DAT: \"FOO.DAT\""},
      {header + "s x a\n", "line 2: sentence number missing or too large: \"x\""},
  };
  for (const auto& c : cases) {
    MemoryToolHarness harness;
    std::string sentences;
    std::string entries;
    const std::string problem = harness.importText(c.text, sentences, entries);
    // Only the beginning is compared, so a case may give just the first words of its message.
    EXPECT_EQ(problem.rfind(c.problem, 0), 0u) << problem << "\n" << c.text;
  }
}

TEST(MemoryImport, TakesWhatAPersonTypes) {
  MemoryToolHarness harness;
  std::string sentences;
  std::string entries;
  // Tries a byte order mark, CRLF line ends, a note, a blank line, two spaces before the slots and
  // no end line. The CR must not become part of the sentence, and the closing 0 leaves the same
  // entry as {1}.
  ASSERT_EQ(harness.importText("\xEF\xBB\xBFkotoba-memory export 1\r\n# mine\r\n\r\n"
                               "s 1 " + utf8(u8"ねこ が すき") + "\r\nw 1 " + utf8(u8"ねこ") + "  1 0\r\n",
                               sentences, entries),
            "");
  EXPECT_EQ(sentences, sentenceRecordBytes("ねこ が すき"));
  EXPECT_EQ(entries, wordEntryBytes("ねこ", {1}));
}

// ---- import --------------------------------------------------------------------------

TEST(MemoryImport, ReplacesThePairWithTheTextOrLeavesItAsItWas) {
  MemoryToolHarness harness;
  harness.setPair(seedSentences(), seedEntries());
  const std::string text = harness.exportText();
  std::string changed = text;
  changed.replace(changed.find("s 3 "), 4, "s 3 x");
  // The new sentence goes in ahead of the first word entry, since a sentence after the entries is
  // refused.
  changed.insert(changed.find("w 1 "), "s 4 " + utf8(u8"あたらしい") + "\n");
  // Keeps the end line's count in step with the sentence just added.
  changed.replace(changed.find("end 3 "), 6, "end 4 ");
  harness.fileSystem.files["memory.txt"] = changed;
  ASSERT_EQ(importMemory(harness.tool, "memory.txt"), kStatusSuccess) << harness.errorOutput.bytes;
  EXPECT_EQ(harness.fileSystem.files[kSentenceFileName],
            sentenceRecordBytes("こんにちは") + sentenceRecordBytes("そうね") +
                sentenceRecordBytes("xうん") + sentenceRecordBytes("あたらしい"));
  EXPECT_EQ(harness.fileSystem.files[kIndexFileName], seedEntries());
  // Only the start is compared, because the rest is the name of the new backup folder.
  EXPECT_EQ(harness.output.bytes.rfind("imported 4 sentences and 2 word entries\n"
            "kept the memory it replaced in backups/", 0), 0u) << harness.output.bytes;
  EXPECT_EQ(harness.fileSystem.openHandleCount(), 0);

  // A write that falls short: the pair stays as it is, nothing else is left behind.
  MemoryToolHarness failing;
  failing.setPair(seedSentences(), seedEntries());
  failing.fileSystem.files["memory.txt"] = changed;
  // The second pwrite is cut short, so the import fails after some writing has already been done.
  failing.fileSystem.planFaults("pwrite:2:part");
  EXPECT_EQ(importMemory(failing.tool, "memory.txt"), kStatusError);
  EXPECT_EQ(failing.fileSystem.files[kSentenceFileName], seedSentences());
  EXPECT_EQ(failing.fileSystem.files[kIndexFileName], seedEntries());
  // Three files mean that neither a temporary file nor a half-made backup remains.
  EXPECT_EQ(failing.fileSystem.files.size(), 3u) << "only the pair and the text";
  EXPECT_EQ(failing.fileSystem.openHandleCount(), 0);
}

// backups, import and restore each list backups/ once, however many backups there are.
TEST(MemoryBackups, EachCommandListsTheBackupsOnce) {
  MemoryToolHarness harness;
  harness.setPair(seedSentences(), seedEntries());
  harness.fileSystem.files["memory.txt"] = harness.exportText();
  MemoryFileSystem& fs = harness.fileSystem;
  fs.folders.insert("backups");
  for (int i = 1; i <= 30; ++i) {
    char name[40];
    std::snprintf(name, sizeof name, "backups/%04d-20261220-120000", i);
    fs.folders.insert(name);
    fs.files[std::string(name) + "/BUN.DAT"] = seedSentences();
    fs.files[std::string(name) + "/MATRIX.DAT"] = seedEntries();
  }
  // Counts the listings since the last call and then clears the record, so each check below covers
  // just the command before it.
  const auto listings = [&] {
    const long count = std::count(fs.listings.begin(), fs.listings.end(), "backups");
    fs.listings.clear();
    return count;
  };
  EXPECT_EQ(listBackups(harness.tool), kStatusSuccess);
  EXPECT_EQ(listings(), 1);
  EXPECT_EQ(std::count(harness.output.bytes.begin(), harness.output.bytes.end(), '\n'), 30);
  EXPECT_EQ(importMemory(harness.tool, "memory.txt"), kStatusSuccess) << harness.errorOutput.bytes;
  EXPECT_EQ(listings(), 1);
  EXPECT_EQ(restoreMemory(harness.tool, "0031-20261220-120000"), kStatusError)
      << "pruned: the five made last are 0027 to 0031";
  EXPECT_EQ(listings(), 0);
  int left = 0;
  // The slash keeps the backups folder itself out of the count.
  for (const std::string& folder : fs.folders) left += folder.starts_with("backups/");
  EXPECT_EQ(left, kBackupsKept);
  // The 30 backups and the one made by import are cut down to five, so 0027 is the oldest still
  // there to restore.
  EXPECT_EQ(restoreMemory(harness.tool, "0027-20261220-120000"), kStatusSuccess)
      << harness.errorOutput.bytes;
  EXPECT_EQ(listings(), 1);
}

// The name of the import file is part of every message about it, and none of its bytes
// reaches the terminal raw: each control byte is \xHH, as in every message of the tool.
TEST(MemoryImport, TheFileNameIsEscapedInEveryMessage) {
  const std::string file = "bad\x1B[31mRED\x7F.txt";
  const std::string shown = "kotoba-memory: bad\\x1B[31mRED\\x7F.txt";
  const struct {
    const char* text; // nullptr: no such file
    const char* faults;
    std::string message;
  } cases[] = {
      {"kotoba-memory export 1\ns 2 a\n", "",
       shown + " line 2: sentence 1 expected here, not 2 (kotoba-memory forget N takes a sentence "
               "out and renumbers the rest); nothing changed\n"},
      {"kotoba-memory export 1\n", "pread:1:eio", shown + ": cannot read the file: Input/output error; nothing changed\n"},
      {nullptr, "", shown + ": No such file or directory\n"},
  };
  for (const auto& c : cases) {
    MemoryToolHarness harness;
    harness.setPair(seedSentences(), seedEntries());
    if (c.text != nullptr) harness.fileSystem.files[file] = c.text;
    harness.fileSystem.planFaults(c.faults);
    EXPECT_EQ(importMemory(harness.tool, file.c_str()), kStatusError);
    EXPECT_EQ(harness.errorOutput.bytes, c.message);
    // A refused import must leave the stored sentences as they were, whichever of the three ways
    // it failed.
    EXPECT_EQ(harness.fileSystem.files[kSentenceFileName], seedSentences());
  }
}

// ---- The memory folder ---------------------------------------------------------------

TEST(MemoryFolder, OptionThenVariableThenTheDataHome) {
  char out[64];
  // The first usable source wins. An empty string counts as not set, and a relative data home is
  // passed over in favour of the home folder, whereas the option is taken as typed, even when
  // relative.
  const struct {
    const char* option;
    const char* variable;
    const char* dataHome;
    const char* home;
    const char* folder;
  } cases[] = {
      {"here", "/v", "/d", "/h", "here"},
      {nullptr, "/v", "/d", "/h", "/v"},
      {"", "", "/d", "/h", "/d/kotoba"},
      {nullptr, nullptr, "relative", "/h", "/h/.local/share/kotoba"},
      {nullptr, nullptr, nullptr, "/h", "/h/.local/share/kotoba"},
      {nullptr, nullptr, nullptr, nullptr, nullptr},
  };
  for (const auto& c : cases) {
    const int length = chooseMemoryFolder(c.option, c.variable, c.dataHome, c.home, out, sizeof out);
    // On failure only the return value is checked, as out may still hold the folder of the case
    // before.
    if (c.folder == nullptr) {
      EXPECT_EQ(length, -1);
    } else {
      EXPECT_EQ(std::string(out), c.folder);
      EXPECT_EQ(length, static_cast<int>(std::string(c.folder).size()));
    }
  }
  // 60 characters and the 20 of "/.local/share/kotoba" do not fit into 64 bytes, which must give
  // -1 and not a shortened path.
  EXPECT_EQ(chooseMemoryFolder(nullptr, nullptr, nullptr, std::string(60, 'h').c_str(), out, sizeof out), -1);
}

} // namespace
