#include "memory_tool/memory_forget.h"

#include <cstdint>

#include "learning/pair_backup.h"
#include "learning/pair_replacement.h"
#include "learning/record_formats.h"
#include "learning/record_io.h"
#include "learning/sentence_forgetting.h"
#include "memory_tool/command_arguments.h"
#include "memory_tool/listing_lines.h"
#include "memory_tool/memory_backups.h"
#include "memory_tool/memory_pair.h"
#include "memory_tool/memory_tool.h"
#include "memory_tool/memory_words.h"
#include "memory_tool/record_writer.h"
#include "memory_tool/text_output.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "text/decimal.h"

namespace {

// What the command line asks.
struct ForgetRequest {
  bool dryRun = false; // --dry-run: say what would go, change nothing
  bool words = false; // the operands are words, not sentence numbers
  const char* const* operands = nullptr; // the sentence numbers or words, as typed
  int count = 0;                         // how many operands
};

// The sentence numbers and words to forget, in static storage: no heap, and the same
// memory whatever her memory's size.
ForgottenSentences forgotten;
unsigned char namedWords[kMaxNamedWords][32];
int namedLengths[kMaxNamedWords];
bool namedFound[kMaxNamedWords];
int namedCount = 0;
FileRecordWriter forgetWriter; // its 64 KiB buffer

// ---- The command line ---------------------------------------------------------------

struct SentenceRange {
  std::int64_t from = 0; // the first number of N or N-M
  std::int64_t to = 0;   // the last (from again for N alone)
};

enum class RangeText { read, malformed, zero, reversed };

// The whole of `text` as a number from 0: its length, or 0 when it is not one.
int readWholeNumber(const char* text, int length, std::int64_t& value) {
  return length > 0 && Decimal::read(text, length, INT32_MAX, value) == length ? length : 0;
}

// "N" or "N-M".
RangeText readRange(const char* text, SentenceRange& range) {
  int length = 0;
  int dash = -1;
  for (; text[length] != '\0'; ++length) {
    if (text[length] == '-' && dash < 0) dash = length;
  }
  if (dash < 0) {
    if (readWholeNumber(text, length, range.from) == 0) return RangeText::malformed;
    range.to = range.from;
  } else if (readWholeNumber(text, dash, range.from) == 0 ||
             readWholeNumber(text + dash + 1, length - dash - 1, range.to) == 0) {
    return RangeText::malformed;
  }
  if (range.from == 0 || range.to == 0) return RangeText::zero;
  return range.to < range.from ? RangeText::reversed : RangeText::read;
}

// Every operand read as a range or a word before anything is opened: a usage error's
// exit status, or -1.
int readOperands(MemoryTool& tool, const ForgetRequest& request) {
  if (request.count == 0) {
    return reportUsageError(tool, request.words ? "forget --word needs the words to forget"
                                                : "forget needs sentence numbers (N or N-M), "
                                                  "or --word and words");
  }
  if (request.words && request.count > kMaxNamedWords) {
    return reportUsageError(tool, "forget: at most 256 words at once");
  }
  namedCount = 0;
  for (int i = 0; i < request.count; ++i) {
    const char* operand = request.operands[i];
    if (request.words) {
      const int length = readArgument(tool, operand, namedWords[i], kMaxWordLength + 1);
      if (length < 0) return kStatusError;
      namedLengths[i] = length;
      namedFound[i] = false;
      namedCount = i + 1;
      continue;
    }
    SentenceRange range;
    switch (readRange(operand, range)) {
    case RangeText::read: break;
    case RangeText::malformed:
      return reportUsageError(tool, "forget: not a sentence number N or a range N-M: ", operand);
    case RangeText::zero:
      return reportUsageError(tool, "forget: sentences are numbered from 1: ", operand);
    case RangeText::reversed:
      return reportUsageError(tool, "forget: the range ends before it begins: ", operand);
    }
  }
  return -1;
}

// ---- What goes ----------------------------------------------------------------------

// What a forgetting takes out, counted as the records go by.
struct ForgetTally {
  std::int64_t sentences = 0;      // sentences forgotten
  std::int64_t later = 0;          // sentences kept that moved up
  std::int64_t removedEntries = 0; // entries forgotten
  std::int64_t droppedSlots = 0;   // slots dropped from the entries kept
  std::int64_t changedEntries = 0; // entries kept with slots dropped
};

// Where the records of the old pair go: the new files, or the listing of what goes.
class ForgetVisitor {
public:
  // A record kept (changed or not), or a torn tail: false when it could not be written.
  virtual bool keep(const unsigned char* bytes, int count) = 0;
  virtual void forgetSentence(std::int64_t number, const unsigned char* record) = 0;
  // An entry that goes, as it was.
  virtual void forgetEntry(const WordEntry& entry) = 0;

protected:
  ~ForgetVisitor() = default;
};

enum class PassResult { done, readFailed, writeFailed };

bool isNamedWord(const WordEntry& entry) {
  bool named = false;
  for (int i = 0; i < namedCount; ++i) {
    if (sameWord(entry, namedWords[i], namedLengths[i])) named = namedFound[i] = true;
  }
  return named;
}

// The bytes after the last whole record, as they are.
PassResult keepTornTail(FileSystem& fileSystem, int handle, int recordSize, std::int32_t size,
                        ForgetVisitor& visitor) {
  unsigned char tail[kSentenceRecordSize];
  const int count = readTornTail(fileSystem, handle, recordSize, size, tail);
  if (count < 0) return PassResult::readFailed;
  if (count > 0 && !visitor.keep(tail, count)) return PassResult::writeFailed;
  return PassResult::done;
}

// BUN.DAT of `size` bytes, record by record.
PassResult passSentences(FileSystem& fileSystem, int handle, std::int32_t size, bool words,
                         ForgetVisitor& visitor, ForgetTally& tally) {
  RecordScan scan(fileSystem, handle, kSentenceRecordSize, toolScanBuffer());
  std::int64_t number = 0;
  while (const unsigned char* record = scan.next()) {
    if (++number > size / kSentenceRecordSize) break; // what a talk appended is not read
    if (!words && forgotten.holds(number)) {
      ++tally.sentences;
      visitor.forgetSentence(number, record);
      continue;
    }
    if (tally.sentences > 0) ++tally.later;
    if (!visitor.keep(record, kSentenceRecordSize)) return PassResult::writeFailed;
  }
  if (scan.failed()) return PassResult::readFailed;
  return keepTornTail(fileSystem, handle, kSentenceRecordSize, size, visitor);
}

// MATRIX.DAT of `size` bytes, entry by entry.
PassResult passEntries(FileSystem& fileSystem, int handle, std::int32_t size, bool words,
                       ForgetVisitor& visitor, ForgetTally& tally) {
  RecordScan scan(fileSystem, handle, kWordEntrySize, toolScanBuffer());
  std::int64_t index = 0;
  while (const unsigned char* bytes = scan.next()) {
    if (++index > size / kWordEntrySize) break;
    WordEntry entry;
    decodeWordEntry(bytes, entry);
    if (words) {
      if (isNamedWord(entry)) {
        ++tally.removedEntries;
        visitor.forgetEntry(entry);
      } else if (!visitor.keep(bytes, kWordEntrySize)) {
        return PassResult::writeFailed;
      }
      continue;
    }
    WordEntry after = entry;
    int dropped = 0;
    const EntryFate fate = forgetInEntry(forgotten, after, dropped);
    if (fate == EntryFate::removed) {
      ++tally.removedEntries;
      visitor.forgetEntry(entry);
      continue;
    }
    if (dropped > 0) {
      tally.droppedSlots += dropped;
      ++tally.changedEntries;
    }
    unsigned char changed[kWordEntrySize];
    encodeWordEntry(after, changed);
    if (!visitor.keep(fate == EntryFate::unchanged ? bytes : changed, kWordEntrySize)) {
      return PassResult::writeFailed;
    }
  }
  if (scan.failed()) return PassResult::readFailed;
  return keepTornTail(fileSystem, handle, kWordEntrySize, size, visitor);
}

// ---- The new pair -------------------------------------------------------------------

// The new pair, written from the old as it is read: the sentences kept, then the entries.
class ForgetContents final : public PairContents {
public:
  ForgetContents(const PairForReading& pair, bool words) : old_(pair), words_(words) {}

  bool writeSentences(FileSystem& fileSystem, int handle) override {
    return write(fileSystem, handle, kSentenceFileName, [&] {
      return passSentences(fileSystem, old_.sentenceFile, old_.sentenceSize, words_, visitor_,
                           tally_);
    });
  }
  bool writeWordEntries(FileSystem& fileSystem, int handle) override {
    return write(fileSystem, handle, kIndexFileName, [&] {
      return passEntries(fileSystem, old_.indexFile, old_.indexSize, words_, visitor_, tally_);
    });
  }

  const ForgetTally& tally() const { return tally_; }
  // The old pair could not be read: which file, and why.
  const PairFailure* readFailure() const {
    return readFailure_.file != nullptr ? &readFailure_ : nullptr;
  }

private:
  class Writer final : public ForgetVisitor {
  public:
    bool keep(const unsigned char* bytes, int count) override {
      return forgetWriter.write(bytes, count) == 0;
    }
    void forgetSentence(std::int64_t, const unsigned char*) override {}
    void forgetEntry(const WordEntry&) override {}
  };

  template <typename Pass>
  bool write(FileSystem& fileSystem, int handle, const char* file, Pass pass) {
    forgetWriter.start(fileSystem, handle);
    const PassResult result = pass();
    if (result == PassResult::readFailed) noteFailure(fileSystem, readFailure_, file);
    return result == PassResult::done && forgetWriter.flush() == 0;
  }

  const PairForReading& old_; // the pair read from
  bool words_;                // words are forgotten, not sentence numbers
  Writer visitor_;            // keeps what stays into forgetWriter
  ForgetTally tally_;         // what went and what moved
  PairFailure readFailure_;   // the old pair's read failure; file nullptr: none
};

// ---- What is said -------------------------------------------------------------------

void putCount(TextOutput& out, std::int64_t count, const char* one, const char* many) {
  out.putNumber(count);
  out.put(" ");
  out.put(count == 1 ? one : many);
}

// The sentences and entries that go, each under a heading said before the first of them.
class ForgetListing final : public ForgetVisitor {
public:
  ForgetListing(MemoryTool& tool, bool done) : tool_(tool), done_(done) {}

  bool keep(const unsigned char*, int) override { return true; }
  void forgetSentence(std::int64_t number, const unsigned char* record) override {
    if (!sentenceHeading_) {
      tool_.out.put(done_ ? "forgot these sentences:\n" : "would forget these sentences:\n");
    }
    sentenceHeading_ = true;
    putSentenceLine(tool_, number, record, 2);
  }
  void forgetEntry(const WordEntry& entry) override {
    if (!entryHeading_) {
      if (sentenceHeading_) {
        tool_.out.put(done_ ? "and these word entries, which had no other sentence:\n"
                            : "and these word entries, which have no other sentence:\n");
      } else {
        tool_.out.put(done_ ? "forgot these word entries (her sentences stay):\n"
                            : "would forget these word entries (her sentences stay):\n");
      }
    }
    entryHeading_ = true;
    tool_.out.put("  ");
    putEntryLine(tool_, entry);
  }

private:
  MemoryTool& tool_;             // says the lines
  bool done_;                    // forgot (true) or would forget (a dry run)
  bool sentenceHeading_ = false; // the sentences' heading is said
  bool entryHeading_ = false;    // the entries' heading is said
};

// "forgot 2 sentences and 1 word entry; dropped 5 slots of 4 other word entries; moved 113
// later sentences up".
void putSummary(TextOutput& out, const ForgetTally& tally, bool words, bool done) {
  out.put(done ? "forgot " : "would forget ");
  if (!words) {
    putCount(out, tally.sentences, "sentence", "sentences");
    if (tally.removedEntries > 0) out.put(" and ");
  }
  if (words || tally.removedEntries > 0) {
    putCount(out, tally.removedEntries, "word entry", "word entries");
  }
  if (tally.droppedSlots > 0) {
    out.put(done ? "; dropped " : "; would drop ");
    putCount(out, tally.droppedSlots, "slot", "slots");
    out.put(" of ");
    putCount(out, tally.changedEntries, "other word entry", "other word entries");
  }
  if (tally.later > 0) {
    out.put(done ? "; moved " : "; would move ");
    putCount(out, tally.later, "later sentence", "later sentences");
    out.put(" up");
  }
  out.put("\n");
}

// The listing of what goes, from the pair given (the live one, or the backup): nullptr, or
// the file that could not be read.
const char* listForgetting(MemoryTool& tool, const PairForReading& pair, bool words, bool done,
                           ForgetTally& tally) {
  ForgetListing listing(tool, done);
  if (passSentences(tool.fileSystem, pair.sentenceFile, pair.sentenceSize, words, listing, tally) !=
      PassResult::done) {
    return kSentenceFileName;
  }
  if (passEntries(tool.fileSystem, pair.indexFile, pair.indexSize, words, listing, tally) !=
      PassResult::done) {
    return kIndexFileName;
  }
  return nullptr;
}

// The backup just made holds what went: true with its pair opened for the listing; false
// when it cannot be (the summary is said without the listing).
bool openBackup(MemoryTool& tool, const PairBackup& backup, PairForReading& pair) {
  if (backup.made[0] == '\0') return false;
  FileSystem& fileSystem = tool.fileSystem;
  char path[kBackupPathCapacity];
  backupPath(backup.made, kSentenceFileName, path);
  pair.sentenceFile = fileSystem.open(path, FileOpenMode::readOnlyNoFollow);
  backupPath(backup.made, kIndexFileName, path);
  pair.indexFile = fileSystem.open(path, FileOpenMode::readOnlyNoFollow);
  if (pair.sentenceFile < 0 || pair.indexFile < 0) return false;
  pair.sentenceSize = fileSystem.size(pair.sentenceFile);
  pair.indexSize = fileSystem.size(pair.indexFile);
  return pair.sentenceSize >= 0 && pair.indexSize >= 0;
}

void reportForgotten(MemoryTool& tool, const ForgetTally& tally, bool words,
                     const PairBackup& backup) {
  PairForReading kept;
  if (openBackup(tool, backup, kept)) {
    ForgetTally listed;
    listForgetting(tool, kept, words, true, listed);
  }
  closePair(tool, kept);
  putSummary(tool.out, tally, words, true);
  reportKeptBackup(tool, backup);
  tool.out.flush();
}

void reportReadFailure(MemoryTool& tool, const char* file, const char* reason) {
  ToolMessage(tool)
      .text("cannot read ")
      .text(file)
      .text(" in ")
      .text(tool.folder)
      .text(": ")
      .text(reason)
      .text("; her memory is as it was")
      .end();
}

// ---- All or nothing -----------------------------------------------------------------

// Every operand is in her memory: the numbers marked in `forgotten` and kStatusSuccess;
// else each one that is not named, and kStatusFound (kStatusError when MATRIX.DAT cannot
// be read).
int checkOperands(MemoryTool& tool, const ForgetRequest& request, const PairForReading& pair) {
  int status = kStatusSuccess;
  if (request.words) {
    RecordScan scan(tool.fileSystem, pair.indexFile, kWordEntrySize, toolScanBuffer());
    while (const unsigned char* bytes = scan.next()) {
      WordEntry entry;
      decodeWordEntry(bytes, entry);
      isNamedWord(entry);
    }
    if (scan.failed()) {
      reportReadFailure(tool, kIndexFileName, tool.fileSystem.lastFailure());
      return kStatusError;
    }
    for (int i = 0; i < request.count; ++i) {
      if (namedFound[i]) continue;
      ToolMessage(tool)
          .text("forget: no such word in ")
          .text(kIndexFileName)
          .text(": ")
          .shown(namedWords[i], namedLengths[i])
          .text("; nothing changed")
          .end();
      status = kStatusFound;
    }
    return status;
  }
  const std::int64_t last = pair.sentenceSize / kSentenceRecordSize;
  forgotten.clear();
  for (int i = 0; i < request.count; ++i) {
    SentenceRange range;
    readRange(request.operands[i], range);
    if (range.to <= last && range.to <= kMaxSentences) {
      forgotten.add(static_cast<std::int32_t>(range.from), static_cast<std::int32_t>(range.to));
      continue;
    }
    ToolMessage message(tool);
    message.text("forget: ").text(request.operands[i]);
    if (range.to <= last) {
      message.text(" goes past sentence ").number(kMaxSentences).text(", the last that talk reads");
    } else {
      message.text(" goes past the last sentence (")
          .number(last)
          .text(" in ")
          .text(kSentenceFileName)
          .text(")");
    }
    message.text("; nothing changed").end();
    status = kStatusFound;
  }
  return status;
}

// --dry-run: the pair as the listings read it, and what would go.
int showForgetting(MemoryTool& tool, const ForgetRequest& request) {
  PairForReading pair;
  if (openPairForReading(tool, pair) != 0) return kStatusError;
  const int status = checkOperands(tool, request, pair);
  if (status != kStatusSuccess) {
    closePair(tool, pair);
    return status;
  }
  ForgetTally tally;
  if (const char* unread = listForgetting(tool, pair, request.words, false, tally)) {
    return failedListingRead(tool, pair, unread);
  }
  closePair(tool, pair);
  putSummary(tool.out, tally, request.words, false);
  tool.out.put("nothing changed (--dry-run)\n");
  return finishListing(tool, kStatusSuccess);
}

// The pair replaced under the memory lock by the old one less what goes.
int forget(MemoryTool& tool, const ForgetRequest& request) {
  FileSystem& fileSystem = tool.fileSystem;
  int status = kStatusError;
  const int folder = lockForReplacement(tool, status);
  if (folder < 0) return status;
  PairFailure failure;
  if (finishPendingReplacement(fileSystem, folder, failure) != 0) {
    fileSystem.close(folder);
    return reportReplacementFailure(tool, PairReplacement::writeFailed, failure,
                                    "the replacement pending");
  }
  PairForReading pair;
  if (openPairForReading(tool, pair) != 0) {
    fileSystem.close(folder);
    return kStatusError;
  }
  status = checkOperands(tool, request, pair);
  if (status != kStatusSuccess) {
    closePair(tool, pair);
    fileSystem.close(folder);
    return status;
  }
  ForgetContents contents(pair, request.words);
  PairBackup backup{systemClock()};
  const PairReplacement result = replacePair(fileSystem, folder, contents, failure, backup);
  closePair(tool, pair);
  if (result == PairReplacement::done) {
    reportForgotten(tool, contents.tally(), request.words, backup);
    fileSystem.close(folder);
    return kStatusSuccess;
  }
  fileSystem.close(folder);
  if (const PairFailure* unread = contents.readFailure()) {
    reportReadFailure(tool, unread->file, unread->reason);
    return kStatusError;
  }
  return reportReplacementFailure(tool, result, failure, "the memory without them");
}

} // namespace

int runForget(MemoryTool& tool, const CommandArguments& arguments) {
  ForgetRequest request;
  request.dryRun = arguments.given('n');
  request.words = arguments.given('w');
  request.operands = arguments.operands;
  request.count = arguments.count;
  const int usage = readOperands(tool, request);
  if (usage >= 0) return usage;
  return request.dryRun ? showForgetting(tool, request) : forget(tool, request);
}
