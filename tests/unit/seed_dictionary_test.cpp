#include "seeddict/seed_dictionary.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/memory_file_system.h"
#include "tests/support/scripted_console.h"

namespace {

const std::string kNotice = "\nファイルが既に存在しています。\n上書きしますか？(y/n)>";
const std::string kSuccess = "Making of a dictionary was successful\n";

std::string sentenceRecord(const std::string& text) {
  std::string record = text;
  record.resize(68, '\0');
  return record;
}

std::string wordEntry(const std::string& word, std::initializer_list<int> numbers) {
  std::string entry = word;
  entry.resize(22, '\0');
  int slots = 0;
  for (int n : numbers) {
    entry += static_cast<char>(n & 0xFF);
    entry += static_cast<char>(n >> 8);
    ++slots;
  }
  entry.resize(46, '\0');
  return entry;
}

TEST(SeedDictionary, FreshFilesHoldTheExactSeedBytes) {
  MemoryFileSystem fs;
  ScriptedConsole console;
  EXPECT_EQ(makeDictionary(fs, console), 0);
  EXPECT_EQ(console.text, kSuccess);

  const std::string& sentences = fs.files["BUN.DAT"];
  ASSERT_EQ(sentences.size(), 544u);
  EXPECT_EQ(sentences.substr(0, 68), sentenceRecord("\x82\xb1\x82\xf1\x82\xc9\x82\xbf\x82\xcd"));
  EXPECT_EQ(sentences.substr(68, 68), sentenceRecord("なにか 用なの \x81\x48"));
  EXPECT_EQ(sentences.substr(5 * 68, 68), sentenceRecord("そう\x81\x48"));
  EXPECT_EQ(sentences.substr(7 * 68, 68), sentenceRecord("一号艇の船長さん"));

  const std::string& index = fs.files["MATRIX.DAT"];
  ASSERT_EQ(index.size(), 2806u);
  EXPECT_EQ(index.substr(0, 46), wordEntry("よい", {4, 5, 6}));
  EXPECT_EQ(index.substr(7 * 46, 46), wordEntry("はい", {4, 5, 6, 7}));
  EXPECT_EQ(index.substr(10 * 46, 46), wordEntry("こんにちは", {1, 2, 3}));
  EXPECT_EQ(index.substr(12 * 46, 46), wordEntry("こうた", {8}));
  EXPECT_EQ(index.substr(31 * 46, 46), wordEntry("つばきこうたせんぱい", {8}));
  EXPECT_EQ(index.substr(60 * 46, 46), wordEntry("椿先輩", {8}));
  // Every sentence number points at one of the eight records.
  for (std::size_t e = 0; e < 61; ++e) {
    for (std::size_t s = 0; s < 10; ++s) {
      const auto lo = static_cast<unsigned char>(index[e * 46 + 22 + 2 * s]);
      const auto hi = static_cast<unsigned char>(index[e * 46 + 23 + 2 * s]);
      EXPECT_LE(lo | hi << 8, 8);
    }
  }
}

struct AnswerCase {
  const char* name;
  std::string keys;
  int status;
  bool replaced;
  int notices;
};

class OverwriteQuestion : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(OverwriteQuestion, AsksUntilYesOrNo) {
  const AnswerCase& c = GetParam();
  MemoryFileSystem fs;
  fs.files["BUN.DAT"] = "old sentences";
  fs.files["MATRIX.DAT"] = "old index";
  ScriptedConsole console(c.keys);
  EXPECT_EQ(makeDictionary(fs, console), c.status);
  std::string expected;
  for (int i = 0; i < c.notices; ++i) expected += kNotice;
  if (c.replaced) expected += kSuccess;
  EXPECT_EQ(console.text, expected);
  EXPECT_EQ(fs.files["BUN.DAT"].size(), c.replaced ? 544u : 13u);
  EXPECT_EQ(fs.files["MATRIX.DAT"].size(), c.replaced ? 2806u : 9u);
}

INSTANTIATE_TEST_SUITE_P(
    SeedDictionary, OverwriteQuestion,
    ::testing::Values(AnswerCase{"LowerY", "y\n", 0, true, 1},
                      AnswerCase{"UpperY", "Y\n", 0, true, 1},
                      AnswerCase{"Yes", "yes\n", 0, true, 1},
                      AnswerCase{"LowerN", "n\n", 0, false, 1},
                      AnswerCase{"No", "no\n", 0, false, 1},
                      AnswerCase{"OtherLetterAsksForItAndForTheLineEnd", "x\ny\n", 0, true, 3},
                      AnswerCase{"EmptyLineAsksAgain", "\nn\n", 0, false, 2},
                      AnswerCase{"InputEndsUnanswered", "x\n", 1, false, 3}),
    [](const ::testing::TestParamInfo<AnswerCase>& test) { return std::string(test.param.name); });

TEST(SeedDictionary, OneExistingFileIsReplacedWithoutAQuestion) {
  for (const char* present : {"BUN.DAT", "MATRIX.DAT"}) {
    MemoryFileSystem fs;
    fs.files[present] = "old";
    ScriptedConsole console;
    EXPECT_EQ(makeDictionary(fs, console), 0);
    EXPECT_EQ(console.text, kSuccess);
    EXPECT_EQ(fs.files["BUN.DAT"].size(), 544u);
    EXPECT_EQ(fs.files["MATRIX.DAT"].size(), 2806u);
    EXPECT_FALSE(fs.exists("JYOGAI.TNG"));
  }
}

TEST(SeedDictionary, OpenAndWriteFailures) {
  {
    MemoryFileSystem fs;
    fs.files["BUN.DAT"] = "old";
    fs.readOnlyNames.push_back("BUN.DAT");
    ScriptedConsole console;
    EXPECT_EQ(makeDictionary(fs, console), 1);
    EXPECT_EQ(console.text, "FILE open error\n");
    EXPECT_EQ(fs.files["BUN.DAT"], "old");
    EXPECT_FALSE(fs.exists("MATRIX.DAT"));
  }
  {
    MemoryFileSystem fs;
    fs.failWriteNumber = 3; // the third sentence falls short
    fs.shortWriteBytes = 10;
    ScriptedConsole console;
    EXPECT_EQ(makeDictionary(fs, console), 1);
    EXPECT_EQ(console.text, "FILE write error\n");
    EXPECT_EQ(fs.files["BUN.DAT"].size(), 2u * 68 + 10);
    EXPECT_FALSE(fs.exists("MATRIX.DAT"));
  }
  {
    MemoryFileSystem fs;
    fs.failWriteNumber = 8 + 5; // the fifth word entry falls short
    fs.shortWriteBytes = 0;
    ScriptedConsole console;
    EXPECT_EQ(makeDictionary(fs, console), 1);
    EXPECT_EQ(console.text, "FILE write error\n");
    EXPECT_EQ(fs.files["BUN.DAT"].size(), 544u);
    EXPECT_EQ(fs.files["MATRIX.DAT"].size(), 4u * 46);
  }
}

} // namespace
