// A long piped conversation on large files: it ends with the farewell, its memory stays
// flat, and afterwards every number that the run linked points at the line it was linked
// for (or at the stored sentence that counted as that line), as the files show.

#include <gtest/gtest.h>

#include <cstdio>
#include <map>

#include "harness.h"
#include "learning_model.h"

namespace robustness {
namespace {


bool isPrefix(const std::string& prefix, const std::string& text) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

std::vector<std::string> wordsOf(const std::string& line) {
  std::vector<std::string> words;
  std::size_t start = 0;
  while (start <= line.size()) {
    const std::size_t end = std::min(line.find(' ', start), line.size());
    if (end > start) words.push_back(line.substr(start, end - start));
    start = end + 1;
  }
  return words;
}

// The number of new words in the farewell, or -1 when it says there were none.
int learnedCount(const std::string& console) {
  const std::string before = utf8(u8"覚えた新しい 言葉 は ");
  const std::size_t at = console.find(before);
  if (at == std::string::npos) return -1;
  std::size_t end = at + before.size();
  while (end < console.size() && console[end] >= '0' && console[end] <= '9') ++end;
  if (end == at + before.size() || console.compare(end, 4, utf8(u8" 個")) != 0) return -1;
  return std::stoi(console.substr(at + before.size(), end - at - before.size()));
}

TEST(LongRun, FiveThousandLinesOnLargeFiles) {
  const bool small = sanitized();
  const int sentences = small ? 8000 : 25000;
  const int words = small ? 6000 : 20000;
  const int lines = 5000;
  const std::string exclusion = exclusionText(exclusionSourcePath());
  Random random(5000);
  std::set<std::string> taken;
  FileSet original = seedFiles();
  std::vector<std::string> known = seedWords(original, exclusion);
  for (const std::string& word : known) taken.insert(word);
  const std::vector<std::string> vocabulary =
      growLearningFiles(original, sentences, words, random, exclusion, taken);
  known.insert(known.end(), vocabulary.begin(), vocabulary.end());
  const Conversation conversation = makeConversation(lines, random, known, exclusion, taken);

  ScratchFolder directory("long");
  writeFile((directory / "JYOGAI.TNG"), readFile(exclusionSourcePath()));
  const auto talk = [&](const Conversation& script) {
    writeLearningFiles(directory.path(), original);
    ShimRunOptions options;
    options.directory = directory.path();
    options.input = script.pipedInput();
    options.timeoutSeconds = 150;
    return runProgram(talkPath(), {}, options);
  };

  Conversation opening;
  opening.lines.assign(conversation.lines.begin(), conversation.lines.begin() + 50);
  const RunResult shortRun = talk(opening);
  ASSERT_EQ(shortRun.exitStatus, 0) << shortRun.console.substr(0, 2000);
  const RunResult longRun = talk(conversation);
  ASSERT_FALSE(longRun.timedOut);
  ASSERT_EQ(longRun.exitStatus, 0);
  ASSERT_TRUE(longRun.console.find(kFarewell) != std::string::npos);
  std::printf("%d lines in %.1f s; peak RSS %ld KiB after 50 lines, %ld KiB after %d\n", lines,
              longRun.seconds, shortRun.maxRssKiB, longRun.maxRssKiB, lines);
  // talk allocates nothing per line (its logic has no heap); under the sanitizers the
  // runtime's own bookkeeping grows a little, so only a gross leak counts there.
  const long tolerance = small ? 4096 : 1024;
  EXPECT_LE(longRun.maxRssKiB - shortRun.maxRssKiB, tolerance)
      << "memory grows with the conversation";

  const FileSet after = readLearningFiles(directory.path());
  const std::string& sentenceFile = after.at(kSentenceFile);
  const std::size_t sentenceCount = sentenceFile.size() / kSentenceSize;
  ASSERT_EQ(sentenceFileProblems(sentenceFile), "");
  ASSERT_EQ(indexFileProblems(after.at(kIndexFile), sentenceCount), "");
  ASSERT_EQ(lossesSince(original, after), "");

  // The lines as stored, and for every word the lines that hold it.
  std::set<std::string> said;
  std::map<std::string, std::vector<std::string>> linesWith;
  for (const std::string& line : conversation.lines) {
    const std::string stored = normalizedForm(line);
    if (stored.empty() || !said.insert(stored).second) continue;
    for (const std::string& word : wordsOf(stored)) linesWith[word].push_back(stored);
  }
  const std::vector<std::string_view> records = splitRecords(sentenceFile, kSentenceSize);
  const std::size_t originalSentences = original.at(kSentenceFile).size() / kSentenceSize;
  for (std::size_t i = originalSentences; i < records.size(); ++i) {
    EXPECT_EQ(said.count(sentenceText(records[i])), 1u)
        << "sentence " << i + 1 << " was never said";
  }

  const std::vector<std::string_view> oldEntries =
      splitRecords(original.at(kIndexFile), kEntrySize);
  const std::vector<std::string_view> entries = splitRecords(after.at(kIndexFile), kEntrySize);
  int checked = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const Entry entry = decodeEntry(entries[i]);
    const bool created = i >= oldEntries.size();
    std::set<std::uint16_t> before;
    if (!created) {
      for (const std::uint16_t number : decodeEntry(oldEntries[i]).numbers) before.insert(number);
    }
    for (std::size_t slot = 0; slot < entry.numbers.size(); ++slot) {
      const std::uint16_t number = entry.numbers[slot];
      if (before.count(number) != 0) continue;
      ++checked;
      const std::string text = sentenceText(records[number - 1]);
      bool explained = false;
      // Linked: a line holding the word, stored under this number or found as it.
      for (const std::string& line : linesWith[entry.word]) {
        if (isPrefix(line, text) || isPrefix(text, line)) {
          explained = true;
          break;
        }
      }
      // Learned: the answer to the question about a new word, its first number.
      if (created && slot == 0 && number > originalSentences && said.count(text) != 0) {
        explained = true;
      }
      EXPECT_TRUE(explained) << "entry " << i + 1 << " links sentence " << number
                             << ", which neither holds the word nor answered for it";
    }
  }
  EXPECT_GT(checked, lines / 4);
  EXPECT_EQ(learnedCount(longRun.console), static_cast<int>(entries.size() - oldEntries.size()));
  std::printf("%d new links checked, %zu sentences and %zu words learned\n", checked,
              records.size() - originalSentences, entries.size() - oldEntries.size());
}

} // namespace
} // namespace robustness
