/*
 * Replays logged file operations over in-memory copies of the learning files, so that what a run
 * left on disk can be compared with each state it passed through, and makes words, files and
 * conversation lines as test material. A log is read into operations, and applying them one by one
 * to a start set gives the successive states; matchingPrefix finds the one that equals the disk,
 * even with a write only partly done. The format checks and lossesSince judge file contents
 * without a log. The generators share one random source and one set of taken words, so a word is
 * not made twice across calls.
 */
#include "learning_model.h"

#include <algorithm>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "harness.h"
#include "tests/support/record_bytes.h"

namespace robustness {

namespace {

// An index entry holds the word in bytes 0 to 21, its NUL included, so a word has at most 21
// bytes. Ten two-byte numbers follow in bytes 22 to 41, and what comes after them must be zero.
constexpr int kWordField = 22;
constexpr int kSlots = 10;
// Names outside this list are neither read from a folder nor removed from it, so a new temporary
// file of the pair has to be added here to be seen.
constexpr const char* kWatchedNames[] = {"BUN.DAT", "MATRIX.DAT", "BUN.TMP", "MATRIX.TMP",
                                           "PAIR.NEW"};

// Zero means that the file has no records, as for the temporary files; callers must test for it
// before they divide by the size.
int recordSizeOf(const std::string& name) {
  if (name == kSentenceFile) return kSentenceSize;
  if (name == kIndexFile) return kEntrySize;
  return 0;
}

// Takes lower-case digits; another character counts as 0 and is not reported.
int hexValue(char digit) {
  if (digit >= '0' && digit <= '9') return digit - '0';
  if (digit >= 'a' && digit <= 'f') return digit - 'a' + 10;
  return 0;
}

// A lone "-" stands for no data, which keeps the field present when the log line is split at white
// space. Two digits make one byte: "4a" gives 4 * 16 + 10 = 74.
std::string fromHex(const std::string& hex) {
  if (hex == "-") return {};
  std::string bytes(hex.size() / 2, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    bytes[i] = static_cast<char>(hexValue(hex[2 * i]) * 16 + hexValue(hex[2 * i + 1]));
  }
  return bytes;
}

// Acts as a positioned write does: a write past the end first fills the gap with zeros, and one
// inside the file leaves the bytes after it alone.
void putBytes(std::string& file, long long offset, const std::string& bytes) {
  const std::size_t at = static_cast<std::size_t>(offset);
  if (file.size() < at + bytes.size()) file.resize(at + bytes.size(), '\0');
  file.replace(at, bytes.size(), bytes);
}

// Rounds down to whole records: with records of 10 bytes, 25 would become 25 / 10 * 10 = 20. Files
// without records keep their size.
std::size_t repairedSize(const std::string& name, std::size_t size) {
  const int record = recordSizeOf(name);
  const auto whole = static_cast<std::size_t>(record);
  return record == 0 ? size : size / whole * whole;
}

std::string sjisCharacter(unsigned lead, unsigned trail) {
  return std::string{static_cast<char>(lead), static_cast<char>(trail)};
}

// Draws one two-byte Shift JIS character. The katakana range has a hole at 0x837F, since 0x7F is
// no valid second byte, so that code is drawn again; the hiragana range has no such hole.
std::string kana(Random& random, bool katakana) {
  if (katakana) {
    for (;;) {
      const unsigned code = 0x8340 + random() % (0x8396 - 0x8340 + 1);
      if (code != 0x837F) return sjisCharacter(code >> 8, code & 0xFF);
    }
  }
  const unsigned code = 0x829F + random() % (0x82F1 - 0x829F + 1);
  return sjisCharacter(code >> 8, code & 0xFF);
}

// The list must not be empty, as the remainder would divide by zero. The result refers into the
// list and lasts no longer than the element does.
template <typename T>
const T& pick(Random& random, const std::vector<T>& items) {
  return items[random() % items.size()];
}

} // namespace

// The views point into `bytes`, which must outlive them unchanged. A part of a record at the end
// is left out without notice, so callers to whom it matters check the size first.
std::vector<std::string_view> splitRecords(const std::string& bytes, int size) {
  std::vector<std::string_view> records;
  const std::string_view all(bytes);
  for (std::size_t at = 0; at + static_cast<std::size_t>(size) <= all.size(); at += size) {
    records.push_back(all.substr(at, size));
  }
  return records;
}

// A record without a NUL is text to its last byte: find then gives npos and substr takes the whole
// of it.
std::string sentenceText(std::string_view record) {
  return std::string(record.substr(0, record.find('\0')));
}

namespace {

// Low byte first: 0x34 0x12 reads as 0x1234. The casts to unsigned char keep a byte of 0x80 or
// more from being extended with its sign and spoiling the high half.
std::uint16_t slotNumber(std::string_view entry, int slot) {
  const auto low = static_cast<unsigned char>(entry[kWordField + 2 * slot]);
  const auto high = static_cast<unsigned char>(entry[kWordField + 2 * slot + 1]);
  return static_cast<std::uint16_t>(low | high << 8);
}

} // namespace

// Numbers are taken up to the first zero slot, so anything after a gap is dropped here;
// indexFileProblems is what reports such a gap.
Entry decodeEntry(std::string_view bytes) {
  Entry entry;
  entry.word = sentenceText(bytes.substr(0, kWordField));
  for (int slot = 0; slot < kSlots; ++slot) {
    const std::uint16_t number = slotNumber(bytes, slot);
    if (number == 0) break;
    entry.numbers.push_back(number);
  }
  return entry;
}

std::string encodeEntry(const Entry& entry) { return wordEntryBytes(entry.word, entry.numbers); }

// Gives the first problem found, or an empty text when there is none. An empty file passes, and so
// does a sentence that fills its record and has no NUL.
std::string sentenceFileProblems(const std::string& bytes) {
  if (bytes.size() % kSentenceSize != 0) return "BUN.DAT ends in a part of a record";
  const std::vector<std::string_view> records = splitRecords(bytes, kSentenceSize);
  for (std::size_t i = 0; i < records.size(); ++i) {
    const std::size_t end = records[i].find('\0');
    if (end == 0) return "sentence " + std::to_string(i + 1) + " is empty";
    if (end != std::string_view::npos &&
        records[i].find_first_not_of('\0', end) != std::string_view::npos) {
      return "sentence " + std::to_string(i + 1) + " has bytes after its NUL";
    }
  }
  return {};
}

std::string indexFileProblems(const std::string& bytes, std::size_t sentenceCount) {
  if (bytes.size() % kEntrySize != 0) return "MATRIX.DAT ends in a part of an entry";
  const std::vector<std::string_view> records = splitRecords(bytes, kEntrySize);
  for (std::size_t i = 0; i < records.size(); ++i) {
    const std::string_view record = records[i];
    const auto where = [i] { return "entry " + std::to_string(i + 1) + ": "; };
    // Unlike a sentence, a word must have its NUL inside its field; a missing NUL gives npos,
    // which also fails the second test.
    const std::size_t end = record.find('\0');
    if (end == 0 || end >= kWordField) return where() + "no word";
    // When only zeros follow, the search gives npos, which is not below the field's end, and a
    // first nonzero byte in the number slots is no fault of the word either.
    if (record.find_first_not_of('\0', end) < static_cast<std::size_t>(kWordField)) {
      return where() + "bytes after the word's NUL";
    }
    // Filled only up to `used`, so the loops below must not read past it. With slots 5, 7, 0, ...
    // `used` ends at 2, and the slots from there on must be zero.
    std::uint16_t numbers[kSlots];
    int used = 0;
    while (used < kSlots && (numbers[used] = slotNumber(record, used)) != 0) ++used;
    for (int slot = used; slot < kSlots; ++slot) {
      if (slotNumber(record, slot) != 0) return where() + "a number after an empty slot";
    }
    if (record.find_first_not_of('\0', kWordField + 2 * kSlots) != std::string_view::npos) {
      return where() + "reserved bytes not zero";
    }
    for (int slot = 0; slot < used; ++slot) {
      for (int other = 0; other < slot; ++other) {
        if (numbers[other] == numbers[slot]) {
          return where() + "number " + std::to_string(numbers[slot]) + " twice";
        }
      }
      if (numbers[slot] > sentenceCount) {
        return where() + "number " + std::to_string(numbers[slot]) +
               " beyond the last sentence " + std::to_string(sentenceCount);
      }
    }
  }
  return {};
}

// The division comes first and drops the remainder, so the product is the largest multiple of
// `size` that fits.
std::string cutToWhole(const std::string& bytes, int size) {
  return bytes.substr(0, bytes.size() / size * size);
}

// Failed calls and writes of zero bytes leave the files alone. For an open, `count` holds its
// flags, and without O_CREAT or O_TRUNC it cannot change a file.
bool Operation::changesFiles() const {
  if (result < 0) return false;
  if (kind == "write" || kind == "pwrite") return result > 0;
  if (kind == "open") return (count & (O_CREAT | O_TRUNC)) != 0;
  return kind == "ftruncate" || kind == "rename" || kind == "unlink";
}

// The fields stand in a fixed order, separated by white space, with the data in hex last. The
// descriptor is read to get past it and then dropped. A path that cannot be opened gives an empty
// log.
std::vector<Operation> readOperationLog(const std::string& path) {
  std::vector<Operation> log;
  std::ifstream stream(path);
  std::string line;
  while (std::getline(stream, line)) {
    std::istringstream fields(line);
    Operation operation;
    int fd = 0;
    std::string hex;
    fields >> operation.sequence >> operation.kind >> operation.number >> operation.file >> fd >>
        operation.offset >> operation.count >> operation.result >> operation.error >> hex;
    if (!fields) break; // a line cut short by a kill ends the log
    operation.data = fromHex(hex);
    log.push_back(std::move(operation));
  }
  return log;
}

void apply(FileSet& files, const Operation& operation) {
  applyPart(files, operation, operation.data.size());
}

// `bytes` limits writes only, to model one that was cut off; the other kinds happen as a whole. A
// count beyond the data writes all of it, because substr stops at the end.
void applyPart(FileSet& files, const Operation& operation, std::size_t bytes) {
  if (!operation.changesFiles()) return;
  if (operation.kind == "write" || operation.kind == "pwrite") {
    putBytes(files[operation.file], operation.offset, operation.data.substr(0, bytes));
  } else if (operation.kind == "open") {
    // An open that may create but not truncate leaves an existing file as it is; a missing one
    // appears empty.
    if ((operation.count & O_TRUNC) != 0 || files.count(operation.file) == 0) {
      files[operation.file].clear();
    }
  } else if (operation.kind == "ftruncate") {
    // For this kind the offset field carries the new length; growing adds zeros.
    files[operation.file].resize(static_cast<std::size_t>(operation.offset), '\0');
  } else if (operation.kind == "rename") {
    // The file field of a rename holds both names, as in "BUN.TMP>BUN.DAT". The target's old
    // content is replaced, and a source that the set does not hold changes nothing.
    const std::size_t arrow = operation.file.find('>');
    const std::string from = operation.file.substr(0, arrow);
    const std::string to = operation.file.substr(arrow + 1);
    const auto found = files.find(from);
    if (found != files.end()) {
      files[to] = found->second;
      files.erase(from);
    }
  } else if (operation.kind == "unlink") {
    files.erase(operation.file);
  }
}

// Gives the state after the first `count` operations; zero gives the start itself, and a count
// past the log's end replays all of it.
FileSet replay(const FileSet& start, const std::vector<Operation>& log, std::size_t count) {
  FileSet files = start;
  for (std::size_t i = 0; i < count && i < log.size(); ++i) apply(files, log[i]);
  return files;
}

// A missing file gets no entry, while an empty one gets an empty string; the comparisons depend on
// that difference.
FileSet readLearningFiles(const std::string& directory) {
  FileSet files;
  for (const char* name : kWatchedNames) {
    const std::string path = directory + "/" + name;
    if (fileExists(path)) files[name] = readFile(path);
  }
  return files;
}

// Watched files are removed first, so that one left from an earlier state does not survive when
// `files` lacks it.
void writeLearningFiles(const std::string& directory, const FileSet& files) {
  for (const char* name : kWatchedNames) removeFile(directory + "/" + name);
  for (const auto& [name, bytes] : files) writeFile(directory + "/" + name, bytes);
}

// Works on its own copy and drops the part of a record at the end of the two record files.
FileSet afterRepair(FileSet files) {
  for (auto& [name, bytes] : files) bytes.resize(repairedSize(name, bytes.size()));
  return files;
}

// Names the first difference found, or gives an empty text when the sets are equal. Missing and
// changed files are looked for before files that should not be there.
std::string describeDifference(const FileSet& expected, const FileSet& actual) {
  for (const auto& [name, bytes] : expected) {
    const auto found = actual.find(name);
    if (found == actual.end()) return name + " is missing";
    const std::string& other = found->second;
    if (bytes == other) continue;
    // A file without records counts in single bytes, so the number in the message is then a
    // 1-based byte position. If one content is the start of the other, the difference lies where
    // the shorter one ends.
    const int record = recordSizeOf(name) == 0 ? 1 : recordSizeOf(name);
    std::size_t at = 0;
    while (at < bytes.size() && at < other.size() && bytes[at] == other[at]) ++at;
    return name + ": " + std::to_string(other.size()) + " bytes instead of " +
           std::to_string(bytes.size()) + ", first difference in record " +
           std::to_string(at / record + 1);
  }
  for (const auto& [name, bytes] : actual) {
    if (expected.count(name) == 0) return name + " should not exist";
  }
  return {};
}

namespace {

// Byte ranges [begin, end) of one file; end may be npos (to the end of the file).
using Spans = std::vector<std::pair<std::size_t, std::size_t>>;

// Where the operations of `log` change each file: every state of the run equals the
// start everywhere else, so states need only be told apart inside these ranges.
std::map<std::string, Spans> touchedRanges(const std::vector<Operation>& log) {
  std::map<std::string, Spans> ranges;
  for (const Operation& operation : log) {
    if (!operation.changesFiles()) continue;
    const auto at = static_cast<std::size_t>(operation.offset);
    if (operation.kind == "write" || operation.kind == "pwrite") {
      ranges[operation.file].push_back({at, at + operation.data.size()});
    } else if (operation.kind == "ftruncate") {
      // A change of length touches everything from the new length on, whether it cuts or grows;
      // the bytes before it stay.
      ranges[operation.file].push_back({at, std::string::npos});
    } else if (operation.kind == "rename") {
      // The target is listed whole, as it takes over the content of another file. That the source
      // name is gone shows in the set of names, which sameInside compares.
      const std::size_t arrow = operation.file.find('>');
      ranges[operation.file.substr(arrow + 1)].push_back({0, std::string::npos});
    } else {
      ranges[operation.file].push_back({0, std::string::npos});
    }
  }
  // Sorted and merged spans let sameOutside walk the gaps between them and sameInside stop early.
  // {0,512}, {512,1024}, {2048,npos} become {0,1024}, {2048,npos}: spans that just touch are
  // joined as well.
  for (auto& [name, spans] : ranges) {
    std::sort(spans.begin(), spans.end());
    Spans merged;
    for (const auto& span : spans) {
      if (!merged.empty() && span.first <= merged.back().second) {
        merged.back().second = std::max(merged.back().second, span.second);
      } else {
        merged.push_back(span);
      }
    }
    spans = merged;
  }
  return ranges;
}

// Outside the touched ranges `actual` must be the start (zeros past the start's end).
bool sameOutside(const FileSet& start, const FileSet& actual,
                 const std::map<std::string, Spans>& ranges) {
  // Walks the gaps between the spans; the extra pass with i equal to the number of spans checks
  // the tail after the last one. A span that ends at npos moves `at` past the file, which ends the
  // walk. Files missing from `actual` are not noticed here but in sameInside.
  for (const auto& [name, bytes] : actual) {
    const auto startFile = start.find(name);
    const std::string none;
    const std::string& old = startFile == start.end() ? none : startFile->second;
    const auto found = ranges.find(name);
    const Spans spans = found == ranges.end() ? Spans{} : found->second;
    std::size_t at = 0;
    for (std::size_t i = 0; i <= spans.size() && at < bytes.size(); ++i) {
      const std::size_t until =
          std::min(i < spans.size() ? spans[i].first : bytes.size(), bytes.size());
      for (std::size_t j = at; j < until; ++j) {
        const char expected = j < old.size() ? old[j] : '\0';
        if (bytes[j] != expected) return false;
      }
      if (i < spans.size()) at = spans[i].second;
    }
  }
  return true;
}

// `state` once repaired equals `actual`, given that they agree outside the ranges.
bool sameInside(const FileSet& state, const FileSet& actual,
                const std::map<std::string, Spans>& ranges) {
  // Equal counts, with every name of `state` found in `actual`, mean that the two sets hold the
  // same names.
  if (state.size() != actual.size()) return false;
  for (const auto& [name, bytes] : state) {
    const auto found = actual.find(name);
    if (found == actual.end()) return false;
    const std::string& other = found->second;
    // The state is not repaired itself; its size is cut in the comparison, so `actual` has to be
    // the files after repair.
    const std::size_t size = repairedSize(name, bytes.size());
    if (other.size() != size) return false;
    const auto spans = ranges.find(name);
    if (spans == ranges.end()) continue;
    for (const auto& [begin, end] : spans->second) {
      // The spans are sorted, so the later ones begin past the end too. Leaving here also keeps
      // the subtraction below from going under zero, and the minimum turns npos into the file's
      // end.
      if (begin >= size) break;
      const std::size_t length = std::min(end, size) - begin;
      if (bytes.compare(begin, length, other, begin, length) != 0) return false;
    }
  }
  return true;
}

} // namespace

// Gives the smallest k for which the first k operations, perhaps with a part of the next write,
// lead to `actual`; no value means that no state of the run fits. Bytes outside the touched ranges
// are compared once, up front, so each step need look only inside them.
std::optional<std::size_t> matchingPrefix(const FileSet& start, const std::vector<Operation>& log,
                                          const FileSet& actual) {
  const std::map<std::string, Spans> ranges = touchedRanges(log);
  if (!sameOutside(start, actual, ranges)) return std::nullopt;
  FileSet state = start;
  for (std::size_t k = 0;; ++k) {
    if (sameInside(state, actual, ranges)) return k;
    // The state after the whole log has been tried by now, and there is no next operation to read.
    if (k == log.size()) return std::nullopt;
    const Operation& next = log[k];
    if (next.changesFiles() && !next.data.empty() && actual.count(next.file) != 0) {
      // A torn transfer: the leading bytes that reached the file, the rest as it was.
      const std::string& onDisk = actual.at(next.file);
      // Counts how many leading bytes of the write are on disk. None would be the state just
      // tried, and all of them is the state of the next round, so only a count in between is tried
      // here.
      std::size_t reached = 0;
      const std::size_t at = static_cast<std::size_t>(next.offset);
      while (reached < next.data.size() && at + reached < onDisk.size() &&
             onDisk[at + reached] == next.data[reached]) {
        ++reached;
      }
      if (reached > 0 && reached < next.data.size()) {
        // Tried in place and undone, so that no large file is copied per step.
        std::string& file = state[next.file];
        const std::size_t oldSize = file.size();
        // Fewer than `reached` bytes are saved when the write runs past the old end. With 100
        // bytes, offset 90 and 20 reached, 10 are saved and the file grows to 110; the replace
        // puts those 10 in place of the 20, which gives 100 again. The resize is needed when the
        // write began beyond the end, to take off the zeros of the gap.
        const std::string oldBytes = file.substr(std::min(at, oldSize), reached);
        applyPart(state, next, reached);
        const bool same = sameInside(state, actual, ranges);
        file.replace(std::min(at, oldSize), reached, oldBytes);
        file.resize(oldSize);
        if (same) return k;
      }
    }
    apply(state, next);
  }
}

// Tells the first thing in `before` that `after` no longer holds, or gives an empty text. Old
// sentences must be unchanged in their places, and new ones may follow. Index entries keep their
// place and word, but their lists may grow. A file that `before` lacks is not looked at.
std::string lossesSince(const FileSet& before, const FileSet& after) {
  const auto sentencesBefore = before.find(kSentenceFile);
  const auto sentencesAfter = after.find(kSentenceFile);
  if (sentencesBefore != before.end()) {
    if (sentencesAfter == after.end()) return "BUN.DAT is gone";
    const auto old = splitRecords(sentencesBefore->second, kSentenceSize);
    const auto now = splitRecords(sentencesAfter->second, kSentenceSize);
    if (now.size() < old.size()) {
      return "BUN.DAT lost records: " + std::to_string(now.size()) + " instead of " +
             std::to_string(old.size());
    }
    for (std::size_t i = 0; i < old.size(); ++i) {
      if (old[i] != now[i]) return "sentence " + std::to_string(i + 1) + " was overwritten";
    }
  }
  const auto indexBefore = before.find(kIndexFile);
  const auto indexAfter = after.find(kIndexFile);
  if (indexBefore != before.end()) {
    if (indexAfter == after.end()) return "MATRIX.DAT is gone";
    const auto old = splitRecords(indexBefore->second, kEntrySize);
    const auto now = splitRecords(indexAfter->second, kEntrySize);
    if (now.size() < old.size()) {
      return "MATRIX.DAT lost entries: " + std::to_string(now.size()) + " instead of " +
             std::to_string(old.size());
    }
    for (std::size_t i = 0; i < old.size(); ++i) {
      if (old[i] == now[i]) continue;
      const Entry was = decodeEntry(old[i]);
      const Entry is = decodeEntry(now[i]);
      const std::string where = "entry " + std::to_string(i + 1) + ": ";
      if (was.word != is.word) return where + "its word was overwritten";
      // Links only append, and a full list drops its oldest numbers first.
      bool kept = false;
      // Tries how many of the oldest numbers were dropped; what is left must begin the new list.
      // From 1..10 to 2..11 one is dropped and 2..10 match. From {1,2} to {2,3} is a loss, since a
      // list that is not full has no reason to drop any. The size test precedes std::equal, which
      // would otherwise read past the new list.
      for (std::size_t dropped = 0; dropped <= was.numbers.size() && !kept; ++dropped) {
        if (dropped > 0 && is.numbers.size() != kSlots) break;
        const std::size_t rest = was.numbers.size() - dropped;
        kept = is.numbers.size() >= rest &&
               std::equal(was.numbers.begin() + static_cast<long>(dropped), was.numbers.end(),
                          is.numbers.begin());
      }
      if (!kept) return where + "sentence numbers were lost";
    }
  }
  return {};
}

// Only the first 10000 bytes count, and of those only the ones before the first NUL.
std::string exclusionText(const std::string& path) {
  std::string text = readFile(path).substr(0, 10000);
  return text.substr(0, text.find('\0'));
}

// Draws until a word is neither part of the exclusion text nor taken, then records it in `taken`;
// it does not return if no such word is left. `maxCharacters` must be at least 2, because the
// remainder is taken by one less.
std::string makeWord(Random& random, bool katakana, int maxCharacters,
                     const std::string& exclusion, std::set<std::string>& taken) {
  for (;;) {
    // With a maximum of 5 the remainder is 0 to 3, which gives 2 to 5 characters, or 4 to 10
    // bytes, well inside an entry's word field.
    const int characters = 2 + static_cast<int>(random() % static_cast<unsigned>(maxCharacters - 1));
    std::string word;
    for (int i = 0; i < characters; ++i) {
      std::string next = kana(random, katakana);
      // No character follows itself, so a word cannot contain the kind of run that validation
      // turns away.
      while (word.size() >= 2 && word.compare(word.size() - 2, 2, next) == 0) {
        next = kana(random, katakana);
      }
      word += next;
    }
    if (exclusion.find(word) != std::string::npos) continue;
    if (taken.insert(word).second) return word;
  }
}

// Appends sentences and one index entry per new word to what `files` already holds, and returns
// the new words. The existing files must end on a whole record, or the appended ones would be out
// of step. `words` must be above zero when sentences are asked for.
std::vector<std::string> growLearningFiles(FileSet& files, int sentences, int words,
                                           Random& random, const std::string& exclusion,
                                           std::set<std::string>& taken) {
  std::vector<std::string> vocabulary;
  for (int i = 0; i < words; ++i) vocabulary.push_back(makeWord(random, true, 5, exclusion, taken));
  std::string& sentenceFile = files[kSentenceFile];
  std::map<std::string, std::vector<std::uint16_t>> links;
  // Numbers go on from the sentences already there: with 40 present, the first new one is 41. They
  // are stored in 16 bits, so the total must stay within 65535.
  std::size_t number = sentenceFile.size() / kSentenceSize;
  sentenceFile.reserve(sentenceFile.size() + static_cast<std::size_t>(sentences) * kSentenceSize);
  for (int i = 0; i < sentences; ++i) {
    ++number;
    std::string text;
    std::vector<std::string> used;
    const int count = 3 + static_cast<int>(random() % 3);
    for (int w = 0; w < count; ++w) {
      const std::string& word = pick(random, vocabulary);
      // Keeps the text, with the space before the word, within one record, so the replace below
      // does not make the record longer.
      if (text.size() + 1 + word.size() > kSentenceSize) break;
      text += (text.empty() ? "" : " ") + word;
      used.push_back(word);
    }
    std::string record(kSentenceSize, '\0');
    record.replace(0, text.size(), text);
    sentenceFile += record;
    for (const std::string& word : used) {
      std::vector<std::uint16_t>& numbers = links[word];
      // A word drawn twice for one sentence is linked once, as a number may not stand twice in an
      // entry. Looking at the last number is enough because the numbers only rise.
      if (!numbers.empty() && numbers.back() == number) continue;
      numbers.push_back(static_cast<std::uint16_t>(number));
      // Keeps the ten newest: a word in sentences 1 to 11 ends with 2 to 11.
      if (numbers.size() > kSlots) numbers.erase(numbers.begin());
    }
  }
  std::string& indexFile = files[kIndexFile];
  indexFile.reserve(indexFile.size() + vocabulary.size() * kEntrySize);
  // A word that no sentence used gets an entry with an empty list.
  for (const std::string& word : vocabulary) indexFile += encodeEntry({word, links[word]});
  return vocabulary;
}

// Lines are held in Shift JIS and converted together, each ended by a newline, the last one too.
std::string Conversation::pipedInput() const {
  std::string sjis;
  for (const std::string& line : lines) sjis += line + "\n";
  return utf8FromSjis(sjis);
}

namespace {

// Lines that validation turns away: one character, a triple, no kana at all, a run of
// more than 20 bytes.
const std::vector<std::string>& rejectedLines() {
  static const std::vector<std::string> lines = {"あ", "ははは", "What?", "ABC",
                                                 "あいうえおかきくけこさし ねこ", "すごーーーい"};
  return lines;
}

// Lines that validation takes but that hold no keyword: one word, short words, words that
// the exclusion text bars.
const std::vector<std::string>& keywordlessLines() {
  static const std::vector<std::string> lines = {"うん", "そうね", "ね いいね", "です よね",
                                                 "こんにちは", "へえ そうなんだ"};
  return lines;
}

// Sentence endings that close a statement after its two new words.
const std::vector<std::string>& endings() {
  static const std::vector<std::string> words = {"だよ", "なの", "かも", "だね", "らしい"};
  return words;
}

} // namespace

// Makes lines in a random mix; the limits on `kind` are running totals, so 25 to 36 gives the
// second form, 12 lines in 100. New words go into `taken` and can come back in later lines as
// familiar ones. `known` must not be empty.
Conversation makeConversation(int lines, Random& random, const std::vector<std::string>& known,
                              const std::string& exclusion, std::set<std::string>& taken) {
  Conversation conversation;
  std::vector<std::string> introduced;
  const auto fresh = [&] {
    std::string word = makeWord(random, false, 4, exclusion, taken);
    introduced.push_back(word);
    return word;
  };
  // Once a word has been introduced, about half the picks come from the conversation's own words
  // and the rest from `known`.
  const auto familiar = [&]() -> std::string {
    if (!introduced.empty() && random() % 2 == 0) return pick(random, introduced);
    return pick(random, known);
  };
  for (int i = 0; i < lines; ++i) {
    const unsigned kind = random() % 100;
    std::string line;
    if (kind < 25) {
      // A statement with two new words: the persona asks about one of them.
      line = fresh() + " " + fresh() + " " + pick(random, endings());
    } else if (kind < 37) {
      // New and known words together, as an answer would have them.
      line = fresh() + " は " + familiar() + " の なかま";
    } else if (kind < 50) {
      // Known words only: the line is linked to both, and one is recalled.
      line = familiar() + " と " + familiar() + " が すき";
    } else if (kind < 70) {
      // A question about a known word: the persona recalls a sentence.
      line = familiar() + (random() % 2 == 0 ? " は どこ ？" : " って どんな もの？");
    } else if (kind < 85) {
      line = pick(random, keywordlessLines());
    } else {
      line = pick(random, rejectedLines());
    }
    conversation.lines.push_back(line);
  }
  return conversation;
}

// Gives the line without its closing question mark and the spaces before it, or an empty text for
// a line that validation turns away: "... は どこ ？" becomes "... は どこ". Rejected lines are known by
// comparison with the fixed list, so a new kind of them must be added there.
std::string normalizedForm(const std::string& line) {
  for (const std::string& rejected : rejectedLines()) {
    if (line == rejected) return {};
  }
  std::string text = line;
  // Compares two bytes, so the literal has to be Shift JIS in the built program; in UTF-8 the
  // full-width mark has three bytes and would not match.
  if (text.size() >= 2 && text.compare(text.size() - 2, 2, "？") == 0) text.resize(text.size() - 2);
  if (!text.empty() && text.back() == '?') text.pop_back();
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// Runs seeddict on the first call and keeps its files; later calls get a copy that they may
// change. If the run throws, nothing is kept and the next call tries again.
FileSet seedFiles() {
  static const FileSet seeds = [] {
    ScratchFolder directory("seed");
    ShimRunOptions options;
    options.directory = directory.path();
    options.preload = false;
    const RunResult result = runProgram(seeddictPath(), {}, options);
    if (result.exitStatus != 0) throw std::runtime_error("seeddict failed: " + result.console);
    FileSet files = readLearningFiles(directory.path());
    if (files.count(kSentenceFile) == 0 || files.count(kIndexFile) == 0) {
      throw std::runtime_error("seeddict wrote no files");
    }
    return files;
  }();
  return seeds;
}

// Lists the words that a conversation can use as known ones, in index order. Words inside the
// exclusion text are left out, and so is an empty word, which find reports at position 0. A set
// without an index file makes at() throw.
std::vector<std::string> seedWords(const FileSet& files, const std::string& exclusion) {
  std::vector<std::string> words;
  for (const std::string_view record : splitRecords(files.at(kIndexFile), kEntrySize)) {
    const std::string word = decodeEntry(record).word;
    if (exclusion.find(word) == std::string::npos) words.push_back(word);
  }
  return words;
}

} // namespace robustness
