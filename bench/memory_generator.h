#pragma once
// Learning files of a long-used memory, made up: the seed memory first, then as many
// sentences and word entries as asked for, and the lines of conversation that the
// benchmark feeds to a turn. Everything is Shift-JIS and comes from one fixed seed, so
// every run measures the same files.

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

// A small, fast, repeatable generator (splitmix64).
class Random {
public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next();
  // 0 to n - 1.
  int below(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }
  int between(int low, int high) { return low + below(high - low + 1); }

private:
  std::uint64_t state_;
};

// One line of a turn and the line typed after the persona's reply (the answer to her
// question, or simply the next line).
struct TurnScript {
  std::string line;
  std::string answer;
};

class MemoryGenerator {
public:
  // `exclusionText`: what JYOGAI.TNG holds, so that no candidate of a turn is barred.
  MemoryGenerator(std::uint64_t seed, std::string exclusionText);

  // Appends sentences until BUN.DAT holds `sentenceCount` records, and entries until
  // MATRIX.DAT holds `entryCount`, to the files of the current directory (the seed
  // memory that seeddict wrote). The words of the new entries are remembered, so that a
  // turn can name known words and invent new ones.
  bool extend(int sentenceCount, int entryCount);

  // A statement of ten candidates, `knownCount` of them known words, the rest new, not
  // stored yet; and an answer that is a fresh sentence.
  TurnScript statement(int knownCount);
  // A question whose candidates are `knownCount` known words and one new one.
  TurnScript question(int knownCount);

  // Lines of a piped conversation, each a statement of ten candidates and not stored yet:
  // all ten known (she recalls), or all ten new and never used before (she asks, and the
  // next line is the answer).
  std::string knownWordsLine();
  std::string newWordsLine();

  int sentencesInFile() const { return sentencesInFile_; }
  int entriesInFile() const { return entriesInFile_; }

private:
  std::string newWord(int maxBytes);   // a word of 4 to maxBytes bytes not yet in the index
  std::string knownWord(int maxBytes); // a word of the index, no longer than maxBytes
  std::string inventWord();
  std::string sentence(int targetBytes);
  bool usable(const std::string& word) const;

  Random random_;
  std::string exclusionText_;
  std::unordered_set<std::string> words_;
  std::vector<std::string> generatedWords_;
  std::vector<std::string> seedWords_;
  int sentencesInFile_ = 0;
  int entriesInFile_ = 0;
};

// Shift-JIS to UTF-8, for a terminal that speaks UTF-8.
std::string toUtf8(const std::string& sjis);
