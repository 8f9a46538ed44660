/*
 * Turns the lines of an export text back into record bytes, checking a line in full before its
 * bytes go to the writer. start() reads the header and fixes the version; read() is then called
 * for the sentences and after that for the entries, because the line that ends the first part is
 * held for the second. A line goes through kindOf to the reader of its kind, which checks it
 * against the counts and flags in ExportReading and hands the bytes to emit. The first error ends
 * the reading, with its text in the ImportProblem.
 */
#include "memory_tool/export_reader.h"

#include "learning/record_formats.h"
#include "memory_tool/export_format.h"
#include "memory_tool/line_reader.h"
#include "memory_tool/number_text.h"
#include "memory_tool/record_text.h"
#include "memory_tool/record_writer.h"
#include "platform/file_system.h"
#include "text/decimal.h"
#include "text/sjis_text.h"

namespace {

// The token of a word entry's reserved bytes: the key, then 8 hex digits.
constexpr char kReservedKey[] = "reserved=";
constexpr int kReservedKeyLength = static_cast<int>(sizeof kReservedKey) - 1;

// What a file with 32-bit offsets can hold.
constexpr std::int64_t kMaxSentenceRecords = INT32_MAX / kSentenceRecordSize - 1;
// The record taken off leaves room for a torn tail, which is shorter than a record, so the whole
// file still ends within 32 bits.
constexpr std::int64_t kMaxEntryRecords = INT32_MAX / kWordEntrySize - 1;

// A problem's text, built in its fixed buffer: the parts after each other, cut to fit.
class ProblemText {
public:
  ProblemText(ImportProblem& problem, std::int64_t line) : problem_(problem) {
    problem_.line = line;
    problem_.text[0] = '\0';
  }
  // A nullptr part adds nothing, so callers pass optional parts without a test. The NUL is put
  // back after the part, so the chain may stop here.
  ProblemText& text(const char* part) {
    while (part != nullptr && *part != '\0' && at_ < kCapacity) problem_.text[at_++] = *part++;
    problem_.text[at_] = '\0';
    return *this;
  }
  ProblemText& number(std::int64_t value) {
    char digits[Decimal::kMostBytes];
    const int count = Decimal::write(value, digits);
    for (int i = 0; i < count && at_ < kCapacity; ++i) problem_.text[at_++] = digits[i];
    problem_.text[at_] = '\0';
    return *this;
  }
  // A token of the line as the file has it, in double quotes: its first kMaxQuoted bytes
  // when it is long (cut where a UTF-8 character begins).
  ProblemText& quoted(const char* token, int length) {
    int shown = length;
    if (length > kMaxQuoted) {
      // Steps back over UTF-8 continuation bytes (10xxxxxx). With a 3-byte character at bytes 39
      // to 41, token[40] is a continuation byte and token[39] is not, so 39 bytes are shown.
      shown = kMaxQuoted;
      while (shown > 0 && (static_cast<unsigned char>(token[shown]) & 0xC0) == 0x80) --shown;
    }
    text("\"");
    for (int i = 0; i < shown && at_ < kCapacity; ++i) problem_.text[at_++] = token[i];
    problem_.text[at_] = '\0';
    return text(shown < length ? "...\"" : "\"");
  }

private:
  static constexpr int kCapacity = static_cast<int>(sizeof ImportProblem::text) - 1;
  static constexpr int kMaxQuoted = 40;
  ImportProblem& problem_; // where the text goes
  int at_ = 0; // bytes of it written, at most kCapacity
};

void setProblem(ImportProblem& problem, std::int64_t line, const char* first,
                std::int64_t number = -1, const char* second = nullptr) {
  ProblemText text(problem, line);
  text.text(first);
  if (number >= 0) text.number(number);
  text.text(second);
}

// "WHAT: \"TOKEN\"", the token as the line has it.
void setTokenProblem(ImportProblem& problem, std::int64_t line, const char* what, const char* token,
                     int length) {
  ProblemText(problem, line).text(what).text(": ").quoted(token, length);
}

// The length of the token at the start of `text`: up to a space or the end.
int tokenLength(const char* text, int length) {
  int end = 0;
  while (end < length && text[end] != ' ') ++end;
  return end;
}

// The next token of a line from `at`, past the spaces before it: its end, or `at` at
// the end of the line.
int nextToken(const char* line, int length, int& at) {
  while (at < length && line[at] == ' ') ++at;
  // The spaces are behind `at` by now, so an end equal to `at` means that no token is left.
  int end = at;
  while (end < length && line[end] != ' ') ++end;
  return end;
}

bool startsWith(const char* line, int length, const char* prefix) {
  int i = 0;
  for (; prefix[i] != '\0'; ++i) {
    if (i >= length || line[i] != prefix[i]) return false;
  }
  return true;
}

// A line's results: read, an error in the text, or the writer fell short.
constexpr int kLineRead = 0;
// The line readers return a bare -1 for a bad line and resultOf takes that for kLineBad, so this
// value and theirs must change together.
constexpr int kLineBad = -1;
constexpr int kLineUnwritten = -2;

using Reading = ExportReading;

int emit(Reading& reading, const unsigned char* bytes, int count) {
  if (reading.writer == nullptr || reading.writer->write(bytes, count) == 0) return kLineRead;
  setProblem(reading.problem, 0, "cannot write the new file");
  return kLineUnwritten;
}

// After a sentence line that comes too soon: one was deleted, and the way to take a
// sentence out is another.
constexpr char kForgetHint[] = " (kotoba-memory forget N takes a sentence out and renumbers the rest)";

// "N " or "N" at the end: the record number, which must be `expected`. The offset after it.
// `gapHint` follows the message of a number past `expected`.
int readRecordNumber(Reading& reading, const char* rest, int length, std::int64_t expected,
                     const char* what, std::int64_t limit, const char* gapHint = nullptr) {
  std::int64_t number = 0;
  const int digits = Decimal::read(rest, length, limit, number);
  // The number must fill its token: in "12x" the digits stop at 2, where neither a space nor the
  // end follows, so it is refused.
  if (digits == 0 || (digits < length && rest[digits] != ' ')) {
    ProblemText problem(reading.problem, reading.line);
    problem.text(what).text(" number missing or too large");
    const int token = tokenLength(rest, length);
    if (token > 0) problem.text(": ").quoted(rest, token);
    return -1;
  }
  if (number != expected) {
    ProblemText problem(reading.problem, reading.line);
    problem.text(what).text(" ").number(expected).text(" expected here, not ").number(number);
    // Only a number that is too high points to a missing line, as when 6 stands where 5 is due; a
    // repeated or lower one gets no hint.
    if (number > expected) problem.text(gapHint);
    return -1;
  }
  // Skips one space and no more, so further spaces belong to a sentence's text. "12 hi" gives 3;
  // "12" alone gives 2, its length, which leaves an empty text.
  return digits < length ? digits + 1 : digits;
}

// Reads one text into a field of fixed size and fills what is left with zeros, so no stale bytes
// of the caller's array reach the file. Returns the text's byte count, or -1 with the problem set.
int readField(Reading& reading, const char* text, int length, unsigned char* field, int size,
              const char* what) {
  const char* why = nullptr;
  const int count = readText(text, length, field, size, *reading.decoder, why);
  if (count < 0) {
    setProblem(reading.problem, reading.line, what, -1, why);
    return -1;
  }
  for (int i = count; i < size; ++i) field[i] = 0;
  return count;
}

int readSentenceLine(Reading& reading, const char* rest, int length) {
  // A tail is shorter than a record, so a sentence written after it would no longer start at a
  // multiple of the record size.
  if (reading.part == ExportPart::entries || reading.sentenceTail) {
    setProblem(reading.problem, reading.line, "a sentence after the word entries or the tail");
    return -1;
  }
  // Numbers must run 1, 2, 3 without a gap, because a record's number is its position in the file
  // and the word entries refer to sentences by it.
  const int at = readRecordNumber(reading, rest, length, reading.sentences + 1, "sentence",
                                  kMaxSentenceRecords, kForgetHint);
  if (at < 0) return -1;
  unsigned char record[kSentenceRecordSize];
  if (readField(reading, rest + at, length - at, record, kSentenceRecordSize, "the sentence: ") < 0) {
    return -1;
  }
  ++reading.sentences;
  return emit(reading, record, kSentenceRecordSize);
}

// Builds a word entry token by token. The first token is the word whatever it looks like, so a
// word that reads as digits or as reserved= is not taken for a slot.
int readEntryLine(Reading& reading, const char* rest, int length) {
  if (reading.entryTail) {
    setProblem(reading.problem, reading.line, "a word entry after the tail of MATRIX.DAT");
    return -1;
  }
  int at = readRecordNumber(reading, rest, length, reading.entries + 1, "word entry",
                            kMaxEntryRecords);
  if (at < 0) return -1;
  // Starts as zeros, so slots and reserved bytes that the line leaves out are zero in the record:
  // after "4 5" the other slots hold 0.
  WordEntry entry{};
  // The tokens: the word, then the slots, then the reserved bytes.
  int token = 0;
  int slots = 0;
  bool reserved = false;
  for (int end = nextToken(rest, length, at); end > at; end = nextToken(rest, length, at)) {
    const char* text = rest + at;
    const int size = end - at;
    at = end;
    if (token == 0) {
      unsigned char word[kWordFieldSize];
      if (readField(reading, text, size, word, kWordFieldSize, "the word: ") < 0) return -1;
      for (int i = 0; i < kWordFieldSize; ++i) entry.word[i] = static_cast<char>(word[i]);
    } else if (startsWith(text, size, kReservedKey)) {
      int value[kReservedSize * 2];
      bool valid = size == kReservedKeyLength + 2 * kReservedSize && !reserved;
      for (int i = 0; valid && i < 2 * kReservedSize; ++i) {
        valid = (value[i] = hexDigit(text[kReservedKeyLength + i])) >= 0;
      }
      if (!valid) {
        setTokenProblem(reading.problem, reading.line,
                        "reserved= needs 8 hex digits, once, at the end", text, size);
        return -1;
      }
      for (int i = 0; i < kReservedSize; ++i) {
        // Two digits make one byte, the high one first: "1f" gives 1 << 4 | 15 = 31.
        entry.reserved[i] = static_cast<unsigned char>(value[2 * i] << 4 | value[2 * i + 1]);
      }
      reserved = true;
    } else {
      std::int64_t number = 0;
      // Once reserved= was read, a slot is refused too. Comparing with `size` takes the number
      // only whole: "12x" does not pass, and 65536 is past the largest value a 16-bit slot holds.
      if (reserved || Decimal::read(text, size, 65535, number) != size) {
        setTokenProblem(reading.problem, reading.line, "a slot is not a number from 0 to 65535",
                        text, size);
        return -1;
      }
      // Tested before the store below, which would otherwise run past the end of sentenceNumbers.
      if (slots == kSentenceSlots) {
        setTokenProblem(reading.problem, reading.line, "more than ten slots, the eleventh", text,
                        size);
        return -1;
      }
      entry.sentenceNumbers[slots++] = static_cast<std::uint16_t>(number);
    }
    ++token;
  }
  if (token == 0) {
    setProblem(reading.problem, reading.line, "the word is missing (\\0 for an empty one)");
    return -1;
  }
  ++reading.entries;
  unsigned char bytes[kWordEntrySize];
  encodeWordEntry(entry, bytes);
  return emit(reading, bytes, kWordEntrySize);
}

// The file a tail names: the first token of what follows "tail ", compared whole. `text`:
// where the tail's bytes begin, past the one space after the name.
enum class TailFile { neither, sentences, entries };

TailFile tailFileOf(const char* rest, int length, int& text) {
  const int name = tokenLength(rest, length);
  text = name < length ? name + 1 : name;
  return SjisText::equals(kSentenceFileName, rest, name) ? TailFile::sentences
         : SjisText::equals(kIndexFileName, rest, name)  ? TailFile::entries
                                                  : TailFile::neither;
}

int readTailLine(Reading& reading, const char* rest, int length) {
  int at = 0;
  const TailFile file = tailFileOf(rest, length, at);
  if (file == TailFile::neither) {
    setTokenProblem(reading.problem, reading.line, "a tail names neither BUN.DAT nor MATRIX.DAT",
                    rest, tokenLength(rest, length));
    return -1;
  }
  const bool sentenceFile = file == TailFile::sentences;
  // The sentences' tail must come before the entries begin, since by then reading.writer belongs
  // to the other file. The entries' tail has just to be the first one.
  if (sentenceFile ? (reading.sentenceTail || reading.part == ExportPart::entries)
                   : reading.entryTail) {
    setProblem(reading.problem, reading.line, "a tail out of place (one per file, after its records)");
    return -1;
  }
  const int recordSize = sentenceFile ? kSentenceRecordSize : kWordEntrySize;
  unsigned char tail[kSentenceRecordSize];
  const char* why = nullptr;
  // The limit is one byte below the record size, because a full record's worth of bytes would be a
  // record, not a tail.
  const int count = readText(rest + at, length - at, tail, recordSize - 1, *reading.decoder, why);
  if (count < 0) {
    setProblem(reading.problem, reading.line, "the tail: ", -1, why);
    return -1;
  }
  if (count == 0) {
    setProblem(reading.problem, reading.line, "an empty tail");
    return -1;
  }
  (sentenceFile ? reading.sentenceTail : reading.entryTail) = true;
  return emit(reading, tail, count);
}

bool isBlank(const char* line, int length) {
  for (int i = 0; i < length; ++i) {
    if (line[i] != ' ' && line[i] != '\t') return false;
  }
  return true;
}

bool readWord(const char* line, int length, int& at, const char* word) {
  const int end = nextToken(line, length, at);
  const bool same = end > at && SjisText::equals(word, line + at, end - at);
  at = end;
  return same;
}

bool readCount(const char* line, int length, int& at, std::int64_t& value) {
  const int end = nextToken(line, length, at);
  // The test end > at is needed because at the end of the line both the size and the count read
  // would be 0 and so agree.
  const bool read = end > at && Decimal::read(line + at, end - at, INT32_MAX, value) == end - at;
  at = end;
  return read;
}

// "end S sentences E entries", with the counts of the lines read.
int readEndLine(Reading& reading, const char* line, int length) {
  std::int64_t sentences = 0;
  std::int64_t entries = 0;
  int at = 0;
  const bool whole = readWord(line, length, at, kExportEndWord) &&
                     readCount(line, length, at, sentences) &&
                     readWord(line, length, at, kExportEndSentencesWord) &&
                     readCount(line, length, at, entries) &&
                     readWord(line, length, at, kExportEndEntriesWord) &&
                     nextToken(line, length, at) == at;
  if (!whole) {
    ProblemText(reading.problem, reading.line)
        .text("the export is incomplete: its end line is not whole (\"")
        .text(kExportEndWord)
        .text(" S ")
        .text(kExportEndSentencesWord)
        .text(" E ")
        .text(kExportEndEntriesWord)
        .text("\")");
    return kLineBad;
  }
  // Record numbers cannot show lines lost from the end of a part, since what is left still counts
  // 1, 2, 3; these counts can.
  if (sentences != reading.sentences || entries != reading.entries) {
    ProblemText(reading.problem, reading.line)
        .text("the export is incomplete: its end line counts ")
        .number(sentences)
        .text(" sentences and ")
        .number(entries)
        .text(" entries, the text holds ")
        .number(reading.sentences)
        .text(" and ")
        .number(reading.entries);
    return kLineBad;
  }
  reading.ended = true;
  return kLineRead;
}

// What a line is, from its first token, compared whole: "s", "w" or "tail" with the one
// space after it, or "end" (in a version-2 text). `rest`: where the line goes on after
// that token and its space.
enum class LineKind { note, sentence, entry, tail, end, other };

// Leaves `rest` as it was for a note, so callers set it to 0 first. "end" needs no space after it,
// so a cut end line still reaches readEndLine and gets the message made for it.
LineKind kindOf(const Reading& reading, const char* line, int length, int& rest) {
  if (isBlank(line, length) || line[0] == '#') return LineKind::note;
  const int keyword = tokenLength(line, length);
  const bool spaced = keyword < length;
  rest = spaced ? keyword + 1 : keyword;
  if (spaced && SjisText::equals("s", line, keyword)) return LineKind::sentence;
  if (spaced && SjisText::equals("w", line, keyword)) return LineKind::entry;
  if (spaced && SjisText::equals("tail", line, keyword)) return LineKind::tail;
  if (reading.version == 2 && SjisText::equals(kExportEndWord, line, keyword)) return LineKind::end;
  return LineKind::other;
}

// A line that MATRIX.DAT's part begins with.
bool beginsTheEntries(const Reading& reading, const char* line, int length) {
  int rest = 0;
  const LineKind kind = kindOf(reading, line, length, rest);
  int text = 0;
  // The end line counts too: in a text with no entries it is what ends the sentences, and the
  // entries' pass then checks it.
  return kind == LineKind::entry || kind == LineKind::end ||
         (kind == LineKind::tail &&
          tailFileOf(line + rest, length - rest, text) == TailFile::entries);
}

// Every line after the first, its CR taken off; `fed` when a line feed ended it.
int readLine(Reading& reading, const char* line, int length, bool fed) {
  int rest = 0;
  const LineKind kind = kindOf(reading, line, length, rest);
  // Tested before the line feed, so a # line or blank line after the end line may lack one.
  if (reading.ended) {
    if (kind == LineKind::note) return kLineRead;
    setProblem(reading.problem, reading.line,
               "a line after the end line (only blank lines and # lines may follow it)");
    return kLineBad;
  }
  // A cut line can still read as a good one: "w 3 ab 12" may be what is left of "w 3 ab 123". The
  // missing line feed is the sign of it.
  if (!fed && reading.version == 2) {
    setProblem(reading.problem, reading.line,
               "the export is incomplete: it ends inside this line, which has no line feed");
    return kLineBad;
  }
  switch (kind) {
  case LineKind::note: return kLineRead;
  case LineKind::sentence: return readSentenceLine(reading, line + rest, length - rest);
  case LineKind::entry: return readEntryLine(reading, line + rest, length - rest);
  case LineKind::tail: return readTailLine(reading, line + rest, length - rest);
  case LineKind::end: return readEndLine(reading, line, length);
  case LineKind::other: break;
  }
  setTokenProblem(reading.problem, reading.line,
                  reading.version == 2 ? "a line that is none of s, w, tail, end, # or blank"
                                       : "a line that is none of s, w, tail, # or blank",
                  line, tokenLength(line, length));
  return kLineBad;
}

// The first line: which version of the format, if any.
int readHeader(Reading& reading, const char* line, int length, bool fed) {
  if (length > 0 && line[length - 1] == '\r') --length;
  if (startsWith(line, length, "\xEF\xBB\xBF")) {
    line += 3;
    length -= 3;
  }
  reading.version = SjisText::equals(kExportHeader, line, length)           ? 2
                    : SjisText::equals(kExportHeaderVersion1, line, length) ? 1
                                                                     : 0;
  if (reading.version == 0) {
    ProblemText(reading.problem, 1)
        .text("not an export of kotoba-memory (its first line is \"")
        .text(kExportHeader)
        .text("\", or \"")
        .text(kExportHeaderVersion1)
        .text("\" in an older export)");
    return kLineBad;
  }
  if (!fed && reading.version == 2) {
    setProblem(reading.problem, 1, "the export is incomplete: it ends after its first line");
    return kLineBad;
  }
  return kLineRead;
}

ExportRead resultOf(int line) {
  return line == kLineRead ? ExportRead::done
         : line == kLineBad ? ExportRead::badText
                            : ExportRead::writeFailed;
}

} // namespace

ExportRead ExportReader::start(FileSystem& fileSystem, int handle, TextDecoder& decoder) {
  fileSystem_ = &fileSystem;
  lines_.start(fileSystem, handle);
  // Drops counts, flags and the problem of an earlier text, so a reader can be started again. The
  // decoder has to be set after this, or it would be cleared.
  reading_ = {};
  reading_.decoder = &decoder;
  held_ = {};
  const char* line = nullptr;
  int length = 0;
  const int result = lines_.next(line, length);
  reading_.line = 1;
  if (result == 0) {
    setProblem(reading_.problem, 1, "an empty file, not an export of kotoba-memory");
    return ExportRead::badText;
  }
  if (result == -1) {
    setProblem(reading_.problem, 0, "cannot read the file: ", -1, fileSystem_->lastFailure());
    return ExportRead::badText;
  }
  if (result == -2) {
    setProblem(reading_.problem, 1, "a line longer than 4096 bytes");
    return ExportRead::badText;
  }
  return resultOf(readHeader(reading_, line, length, result == 1));
}

ExportRead ExportReader::read(ExportPart part, RecordWriter* writer) {
  reading_.part = part;
  reading_.writer = writer;
  for (;;) {
    // Taken out and cleared in one go, so a held line is read once. It was counted and lost its CR
    // when it was first read, so it skips those steps.
    HeldLine next = held_;
    held_ = {};
    if (next.text == nullptr) {
      const int result = lines_.next(next.text, next.length);
      if (result == 0) break;
      if (result == -1) {
        setProblem(reading_.problem, 0, "cannot read the file: ", -1, fileSystem_->lastFailure());
        return ExportRead::badText;
      }
      ++reading_.line;
      if (result == -2) {
        setProblem(reading_.problem, reading_.line, "a line longer than 4096 bytes");
        return ExportRead::badText;
      }
      next.fed = result == 1;
      if (next.length > 0 && next.text[next.length - 1] == '\r') --next.length;
    }
    // Without the test of the part, the entries would stop at their own first line and hold it
    // again.
    if (part == ExportPart::sentences && beginsTheEntries(reading_, next.text, next.length)) {
      // The text points into the buffer of lines_, so next() must not be called until this line is
      // used.
      held_ = next;
      return ExportRead::done;
    }
    const ExportRead line = resultOf(readLine(reading_, next.text, next.length, next.fed));
    if (line != ExportRead::done) return line;
  }
  // A text that ends among the sentences returns done from that pass; the missing end line is
  // reported here, when the entries are read.
  if (part == ExportPart::entries && reading_.version == 2 && !reading_.ended) {
    ProblemText(reading_.problem, 0)
        .text("the export is incomplete: it has no end line (it ends after line ")
        .number(reading_.line)
        .text(", with ")
        .number(reading_.sentences)
        .text(" sentences and ")
        .number(reading_.entries)
        .text(" entries)");
    return ExportRead::badText;
  }
  return ExportRead::done;
}
