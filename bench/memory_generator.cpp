/*
 * Makes up Shift-JIS words, for records appended to the learning files and for lines of
 * conversation. Every choice comes from the one sequence in random_, so the same calls in the same
 * order give the same bytes, and an extra draw shifts whatever follows it. words_ holds the words
 * already taken, which newWord avoids. Call extend before asking for lines: known words come from
 * the entries it added, or from the seed words while there are none.
 */
#include "bench/memory_generator.h"

#include <cstdio>
#include <iconv.h>
#include <utility>

#include "learning/record_formats.h"
#include "seeddict/seed_tables.h"
#include "talk/line_validation.h"

namespace {

// Particles and endings: too short to become keywords, frequent in every sentence.
const char* const kParticles[] = {"が", "は", "を", "に", "の", "と", "も", "で", "へ", "や"};
// Last words of a line: never candidates, whatever their length.
const char* const kEndings[] = {"だよ", "です", "かな", "だね", "なの", "よね"};

std::string hiragana(Random& random) {
  return {'\x82', static_cast<char>(0x9F + random.below(0xF1 - 0x9F + 1))};
}

std::string katakana(Random& random) {
  int trail = 0x40 + random.below(0x96 - 0x40 + 1);
  // 0x7F is no trail byte in Shift-JIS. Its draw goes to 0x80, which so comes up twice as often as
  // the others.
  if (trail == 0x7F) trail = 0x80;
  return {'\x83', static_cast<char>(trail)};
}

// A kanji of the first level (lead bytes 0x89 to 0x97, every trail byte but 0x7F).
std::string kanji(Random& random) {
  int trail = 0x40 + random.below(0xFC - 0x40 + 1);
  if (trail == 0x7F) trail = 0x80;
  return {static_cast<char>(0x89 + random.below(0x97 - 0x89 + 1)), static_cast<char>(trail)};
}

std::string letters(Random& random, int count) {
  std::string word;
  for (int i = 0; i < count; ++i) word += static_cast<char>('a' + random.below(26));
  return word;
}

// Low byte first: 40000 is 0x9C40 and is stored as 40 9C.
void appendNumber(unsigned char* bytes, std::uint16_t number) {
  bytes[0] = static_cast<unsigned char>(number & 0xFF);
  bytes[1] = static_cast<unsigned char>(number >> 8);
}

} // namespace

std::uint64_t Random::next() {
  // Only this addition changes state_; the mixing below works on a copy.
  std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

MemoryGenerator::MemoryGenerator(std::uint64_t seed, std::string exclusionText)
    : random_(seed), exclusionText_(std::move(exclusionText)) {
  // Both tables end at a row with an empty text. The counts come from the tables and not from the
  // files, so extend relies on files that hold just these rows.
  for (int row = 0; seedWordEntries[row].word[0] != '\0'; ++row) {
    words_.insert(seedWordEntries[row].word);
    seedWords_.push_back(seedWordEntries[row].word);
    ++entriesInFile_;
  }
  for (int row = 0; seedSentences[row][0] != '\0'; ++row) ++sentencesInFile_;
}

// Words as a long conversation teaches them: kana words, katakana loan words, kanji
// compounds with or without kana endings, a few in ASCII letters; 3 to 19 bytes.
std::string MemoryGenerator::inventWord() {
  for (;;) {
    std::string word;
    const int kind = random_.below(100);
    if (kind < 35) {
      const int count = random_.between(2, 6);
      for (int i = 0; i < count; ++i) word += hiragana(random_);
    } else if (kind < 55) {
      const int count = random_.between(2, 7);
      for (int i = 0; i < count; ++i) word += katakana(random_);
    } else if (kind < 93) {
      const int count = random_.between(1, 3);
      for (int i = 0; i < count; ++i) word += kanji(random_);
      const int endings = random_.between(0, 2);
      for (int i = 0; i < endings; ++i) word += hiragana(random_);
    } else {
      word = letters(random_, random_.between(3, 10));
    }
    // A lone kanji has 2 bytes and is drawn again; the longest draw, seven katakana, has 14.
    if (word.size() >= 3 && word.size() <= 19) return word;
  }
}

bool MemoryGenerator::usable(const std::string& word) const {
  // A search for the bytes anywhere in the text, so a word that is only part of a longer exclusion
  // is refused too. With an empty text every word passes.
  return exclusionText_.find(word) == std::string::npos;
}

bool MemoryGenerator::extend(int sentenceCount, int entryCount) {
  std::FILE* sentences = std::fopen(kSentenceFileName, "ab");
  std::FILE* index = std::fopen(kIndexFileName, "ab");
  if (sentences == nullptr || index == nullptr) return false;
  bool ok = true;
  // Entries come before sentences because sentence() draws on generatedWords_, which this loop
  // fills. Both counts are totals: a file that already has enough records gets none.
  for (; entriesInFile_ < entryCount && ok; ++entriesInFile_) {
    std::string word;
    do {
      word = inventWord();
    } while (!words_.insert(word).second);
    generatedWords_.push_back(word);

    // Zeroed first, so the rest of the word field and the unused slots stay 0; real sentence
    // numbers start at 1.
    unsigned char bytes[kWordEntrySize] = {};
    for (std::size_t i = 0; i < word.size(); ++i) bytes[i] = static_cast<unsigned char>(word[i]);
    // 0 to 10 distinct sentence numbers, oldest first.
    const int count =
        random_.between(0, sentenceCount < kSentenceSlots ? sentenceCount : kSentenceSlots);
    std::uint16_t numbers[kSentenceSlots] = {};
    for (int slot = 0; slot < count; ++slot) {
      std::uint16_t number;
      bool repeated;
      // This ends because count never exceeds sentenceCount: with 3 sentences at most 3 slots are
      // filled.
      do {
        // The number may name a sentence that only the loop further down writes. It has to fit 16
        // bits, so sentenceCount may be at most 65535.
        number = static_cast<std::uint16_t>(random_.between(1, sentenceCount));
        repeated = false;
        for (int earlier = 0; earlier < slot; ++earlier) repeated |= numbers[earlier] == number;
      } while (repeated);
      numbers[slot] = number;
      appendNumber(bytes + kWordFieldSize + 2 * slot, number);
    }
    ok = std::fwrite(bytes, 1, kWordEntrySize, index) == kWordEntrySize;
  }
  for (; sentencesInFile_ < sentenceCount && ok; ++sentencesInFile_) {
    std::string text = sentence(random_.between(8, kSentenceRecordSize));
    text.resize(kSentenceRecordSize, '\0');
    ok = std::fwrite(text.data(), 1, kSentenceRecordSize, sentences) == kSentenceRecordSize;
  }
  // fclose stands before ok so that the file is closed even after a failed write; it also reports
  // buffered bytes that could not be written.
  ok = std::fclose(sentences) == 0 && ok;
  ok = std::fclose(index) == 0 && ok;
  return ok;
}

// A normalized sentence of words and particles, close to `targetBytes` long.
std::string MemoryGenerator::sentence(int targetBytes) {
  std::string text;
  for (;;) {
    const std::string token = random_.below(10) < 7 ? knownWord(19)
                                                     : std::string(kParticles[random_.below(10)]);
    const std::size_t grown = text.size() + (text.empty() ? 0 : 1) + token.size();
    // With a target of 12 and 8 bytes so far, a 4-byte token would need 8 + 1 + 4 = 13, so the 8
    // bytes are returned. A first token that is too long is drawn again.
    if (grown > static_cast<std::size_t>(targetBytes)) {
      if (!text.empty()) return text;
      continue;
    }
    if (!text.empty()) text += ' ';
    text += token;
  }
}

std::string MemoryGenerator::knownWord(int maxBytes) {
  const std::vector<std::string>& pool = generatedWords_.empty() ? seedWords_ : generatedWords_;
  for (;;) {
    const std::string& word =
        pool[static_cast<std::size_t>(random_.below(static_cast<int>(pool.size())))];
    // The pool must hold at least one word that passes, or the loop does not end.
    if (word.size() >= 3 && word.size() <= static_cast<std::size_t>(maxBytes) && usable(word)) {
      return word;
    }
  }
}

// Two kanji, or a kanji and a kana: more such pairs exist than any index holds words.
std::string MemoryGenerator::newWord(int maxBytes) {
  for (;;) {
    std::string word =
        kanji(random_) + (random_.below(4) == 0 ? hiragana(random_) : kanji(random_));
    if (maxBytes >= 6 && random_.below(3) == 0) word += kanji(random_);
    // The word is not entered in words_, so two calls may return the same one; newWordsLine enters
    // its words itself.
    if (words_.count(word) == 0 && usable(word)) return word;
  }
}

namespace {

// The line as validateLine leaves it, and its result.
int validated(std::string& line) {
  // The zeros end the copied text, since copy() adds no terminator; the line must therefore stay
  // below 136 bytes.
  char buffer[136] = {};
  line.copy(buffer, line.size());
  const int result = validateLine(buffer);
  line = buffer;
  return result;
}

} // namespace

TurnScript MemoryGenerator::statement(int knownCount) {
  for (;;) {
    // Ten candidates; the first is new, so that no stored sentence can match the line.
    std::vector<std::string> candidates;
    candidates.push_back(newWord(4));
    for (int i = 1; i < 10; ++i) candidates.push_back(newWord(4));
    // Known words fill the places from 9 downwards: 2 of them take 9 and 8. knownCount may be 9 at
    // most, or the first candidate would no longer be new.
    for (int i = 0; i < knownCount; ++i) candidates[static_cast<std::size_t>(9 - i)] = knownWord(6);
    // Shuffles places 1 to 9 and leaves 0 alone.
    for (std::size_t i = 9; i > 1; --i) {
      std::swap(candidates[i],
                candidates[1 + static_cast<std::size_t>(random_.below(static_cast<int>(i)))]);
    }
    std::string line;
    for (const std::string& word : candidates) line += word + " ";
    line += kEndings[random_.below(6)];
    // Nine known words of 6 bytes would give 5 + 9 * 7 + 4 = 72 bytes and be drawn again.
    if (line.size() > 68) continue;
    std::string answer = sentence(random_.between(12, 40));
    // validated() rewrites both strings, so the script returned below holds them as validateLine
    // left them.
    if (validated(line) != 0 || validated(answer) < 0) continue;
    return {line, answer};
  }
}

TurnScript MemoryGenerator::question(int knownCount) {
  for (;;) {
    std::string line;
    for (int i = 0; i < knownCount; ++i) line += knownWord(8) + " ";
    line += newWord(4) + " ";
    line += kEndings[random_.below(6)];
    line += "？";
    if (line.size() > 68) continue;
    std::string next = sentence(random_.between(12, 40));
    // A question must come back as 1, where statement() demands 0.
    if (validated(line) != 1 || validated(next) < 0) continue;
    return {line, next};
  }
}

std::string MemoryGenerator::knownWordsLine() {
  for (;;) {
    std::string line;
    for (int i = 0; i < 10; ++i) line += knownWord(5) + " ";
    line += kEndings[random_.below(6)];
    if (line.size() <= 68 && validated(line) == 0) return line;
  }
}

std::string MemoryGenerator::newWordsLine() {
  for (;;) {
    std::vector<std::string> candidates;
    std::string line;
    for (int i = 0; i < 10; ++i) {
      candidates.push_back(newWord(4));
      line += candidates.back() + " ";
    }
    line += kEndings[random_.below(6)];
    if (validated(line) != 0) continue;
    // Taken: no later line may bring one of them back as a new word.
    bool repeated = false;
    // |= inserts every word even after a repeat, and the words of a rejected line stay taken. A
    // word that occurs twice within the line counts as a repeat as well.
    for (const std::string& word : candidates) repeated |= !words_.insert(word).second;
    if (!repeated) return line;
  }
}

std::string toUtf8(const std::string& sjis) {
  iconv_t converter = iconv_open("UTF-8", "CP932");
  if (converter == reinterpret_cast<iconv_t>(-1)) return {};
  std::string input = sjis;
  // A kanji grows from 2 bytes to 3: ten of them need 30 of the 56 bytes reserved here.
  std::string output(sjis.size() * 2 + 16, '\0');
  char* in = input.data();
  std::size_t inLeft = input.size();
  char* out = output.data();
  std::size_t outLeft = output.size();
  iconv(converter, &in, &inLeft, &out, &outLeft);
  iconv_close(converter);
  // outLeft is what iconv left unused, so this keeps just the bytes written.
  output.resize(output.size() - outLeft);
  return output;
}
