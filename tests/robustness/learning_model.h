#pragma once
// What the robustness tests know about the learning files: their records, the operation
// log that the fault library writes, a replay of that log over files kept in memory (the
// state a run had reached after any number of its operations), and generators for large
// files and realistic conversations.

#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace robustness {

inline constexpr int kSentenceSize = 68;
inline constexpr int kEntrySize = 46;
inline constexpr char kSentenceFile[] = "BUN.DAT";
inline constexpr char kIndexFile[] = "MATRIX.DAT";

// ---- records ----

// Views into `bytes`, which must outlive them; an incomplete record at the end is left out.
std::vector<std::string_view> splitRecords(const std::string& bytes, int size);
// A record's text: up to its NUL, or all 68 bytes.
std::string sentenceText(std::string_view record);

struct Entry {
  std::string word;
  std::vector<std::uint16_t> numbers; // the used slots, oldest first
};
Entry decodeEntry(std::string_view bytes);
std::string encodeEntry(const Entry& entry);

// Empty when the file holds whole records that keep the layout rules (text, NUL, zeros;
// word, NUL, zeros; slots used without a gap, no number twice, reserved zero; no number
// beyond the last sentence); otherwise what is wrong, for the failure message.
std::string sentenceFileProblems(const std::string& bytes);
std::string indexFileProblems(const std::string& bytes, std::size_t sentenceCount);

// What the start-up repair leaves: each record file cut back to its last whole record.
std::string cutToWhole(const std::string& bytes, int size);

// ---- the operation log ----

struct Operation {
  unsigned long sequence = 0;
  std::string kind;       // open read pread write pwrite lseek ftruncate fsync rename ...
  unsigned long number = 0; // the n-th operation of this kind
  std::string file;       // base name; "FROM>TO" for rename
  long long offset = 0;   // write/read position; the length for ftruncate
  long long count = 0;    // bytes asked for; the flags for open
  long long result = 0;
  int error = 0;
  std::string data;       // the bytes a transfer put into a file
  bool changesFiles() const;
};
std::vector<Operation> readOperationLog(const std::string& path);

// Files by base name, as the log's operations leave them.
using FileSet = std::map<std::string, std::string>;
void apply(FileSet& files, const Operation& operation);
// `operation` cut short after `bytes` bytes (a torn write).
void applyPart(FileSet& files, const Operation& operation, std::size_t bytes);
FileSet replay(const FileSet& start, const std::vector<Operation>& log, std::size_t count);
FileSet readLearningFiles(const std::string& directory);
void writeLearningFiles(const std::string& directory, const FileSet& files);
FileSet afterRepair(FileSet files);

// Where the first difference between two file sets is, for failure messages; empty when
// they are equal.
std::string describeDifference(const FileSet& expected, const FileSet& actual);

// The index of the first fault-free state (0: before any operation, k: after the first k
// operations of `log`) that `actual` shows once repaired, allowing the next operation to
// have been torn anywhere; nullopt when `actual` is no such state.
std::optional<std::size_t> matchingPrefix(const FileSet& start, const std::vector<Operation>& log,
                                          const FileSet& actual);

// Nothing learned before is gone: `after` has every record of `before`, sentences
// unchanged, entries with the same word and their numbers kept (or pushed out only by
// newer ones from a full list). Empty, or the first loss.
std::string lossesSince(const FileSet& before, const FileSet& after);

// ---- generated contents ----

using Random = std::mt19937;

// The exclusion text as talk reads it: its first 10000 bytes, up to a NUL.
std::string exclusionText(const std::string& path);

// Words of 2 to `maxCharacters` characters from one kana block (true: katakana), never
// one of `taken`, never inside `exclusion`, with no character twice in a row.
std::string makeWord(Random& random, bool katakana, int maxCharacters,
                     const std::string& exclusion, std::set<std::string>& taken);

// Appends `sentences` sentences of generated katakana words to the sentence file of
// `files` and `words` entries for those words, each linked to up to ten sentences that
// hold it (the newest ten). Returns the vocabulary.
std::vector<std::string> growLearningFiles(FileSet& files, int sentences, int words,
                                           Random& random, const std::string& exclusion,
                                           std::set<std::string>& taken);

// A conversation in Shift-JIS lines, as normalized lines (every line the tests write is
// already normalized but for a question mark): statements with new words, which the
// persona asks about and whose next line is taken as the answer; questions about known
// words; lines without a keyword; lines that validation rejects.
struct Conversation {
  std::vector<std::string> lines;
  std::string pipedInput() const; // UTF-8, one line each, no empty line at the end
};
Conversation makeConversation(int lines, Random& random, const std::vector<std::string>& known,
                              const std::string& exclusion, std::set<std::string>& taken);
// The line as stored: without its question mark; empty for a line that is not stored.
std::string normalizedForm(const std::string& line);

// The seed pair, made by the real seeddict in an empty directory.
FileSet seedFiles();
// The words of the seed entries that the exclusion text does not bar.
std::vector<std::string> seedWords(const FileSet& files, const std::string& exclusion);

} // namespace robustness
