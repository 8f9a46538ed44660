// Whole conversations with the real talk, from seeddict's files and the shipped exclusion
// list, under a frozen clock: what she says on the reply row, and what BUN.DAT and
// MATRIX.DAT hold afterwards, byte for byte. The same conversations, piped in, must
// leave the same bytes.
//
// The clock stands still at a whole minute plus a chosen second, so every random pick
// of n choices is that second modulo n (n = 1, 2, 4 or 5 here, all divisors of 60).

#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tests/e2e/programs.h"
#include "tests/e2e/terminal_session.h"
#include "tests/support/record_bytes.h"

namespace e2e {
namespace {

constexpr int kSentenceSize = 68;
constexpr int kEntrySize = 46;
constexpr int kWordSize = 22;
constexpr int kFullSentenceFile = 40000;
constexpr int kSeedSentences = 8;

std::string timeAt(int second) { return "2026-12-20 15:20:0" + std::to_string(second); }

// The entry of `word` rewritten in place, or appended when the index has none.
std::string withEntry(std::string words, std::string_view word, const std::vector<std::uint16_t>& numbers) {
  const std::string entry = wordEntryBytes(word, numbers);
  for (size_t at = 0; at + kEntrySize <= words.size(); at += kEntrySize) {
    if (words.compare(at, kWordSize, entry, 0, kWordSize) == 0) {
      words.replace(at, kEntrySize, entry);
      return words;
    }
  }
  return words + entry;
}

// One line typed: the keys, what the input row shows before Enter (the keys when empty),
// and the reply row afterwards (empty: unchanged, the line got no reply).
struct Turn {
  std::u8string_view keys;
  std::u8string_view reply;
  std::u8string_view shown = {};
};

struct IndexEntry {
  const char* word; // Shift-JIS
  std::vector<std::uint16_t> numbers;
};

struct ScriptedConversation {
  const char* name;
  int second;
  std::vector<std::string> arguments;
  std::vector<Turn> turns;             // the last is the empty line and its farewell
  std::vector<const char*> sentences;  // appended to BUN.DAT, Shift-JIS
  std::vector<IndexEntry> entries;          // MATRIX.DAT entries changed or appended, in order
};
void PrintTo(const ScriptedConversation& conversation, std::ostream* out) { *out << conversation.name; }

const std::u8string_view kGreeting = u8"３時　大須ういろうの時間";
const std::u8string_view kNoNewWords = u8"新しい 言葉 は 無かった。じゃ さよなら";

std::vector<Turn> catConversation(std::u8string_view lastReply) {
  return {
      // Only ねこ is a candidate (が is too short, すき is last): new, so she asks.
      {u8"ねこ が すき", u8"「ねこ」 って なに ？"},
      // The answer is learned as sentence 10, then answered as a line of its own.
      {u8"ねこ です", u8"ねこ よ"},
      // わたし is excluded, すき is new, ねこ known: a question takes ねこ, whose
      // entry now holds 10 and this line's 11.
      {u8"わたし は ねこ が すき です？", lastReply},
      {u8"", u8"覚えた新しい 言葉 は 1 個 。じゃ さよなら"},
  };
}

const std::vector<ScriptedConversation> kConversations = {
    {"RecallSwapsTheLeadingPerson", 1, {}, catConversation(u8"あなた は ねこ が すき よ"),
     {"ねこ が すき", "ねこ です", "わたし は ねこ が すき です"}, {{"ねこ", {10, 11}}}},
    {"RecallWithoutSwap", 1, {"/S"}, catConversation(u8"わたし は ねこ が すき よ"),
     {"ねこ が すき", "ねこ です", "わたし は ねこ が すき です"}, {{"ねこ", {10, 11}}}},
    {"RecallOfTheOlderSentence", 2, {}, catConversation(u8"ねこ よ"),
     {"ねこ が すき", "ねこ です", "わたし は ねこ が すき です"}, {{"ねこ", {10, 11}}}},
    {"QuestionsByTheEndingOfTheWord",
     0,
     {},
     {
         {u8"たかい です", u8"「たかい」 って どういうこと ？"},
         {u8"たかい ねだん", u8"たかい ねだん"},
         {u8"たなかさん です", u8"「たなかさん」 って だれ ？"},
         {u8"たなかさん は せんせい", u8"たなかさん は せんせい"},
         {u8"みかん です", u8"「みかん」 って なに ？"},
         {u8"あ", u8""}, // a rejected answer: nothing learned, no reply
         {u8"", u8"覚えた新しい 言葉 は 2 個 。じゃ さよなら"},
     },
     {"たかい です", "たかい ねだん", "たなかさん です", "たなかさん は せんせい", "みかん です"},
     {{"たかい", {10}}, {"たなかさん", {12}}}},
    // At second 4 a pick over all candidates would take the first (そう, then いぬ);
    // a statement must take the new ねこ, a question the known そう.
    {"StatementPrefersNewQuestionKnown",
     4,
     {},
     {
         {u8"そう ねこ だよ", u8"「ねこ」 って なに ？"},
         {u8"あ", u8""},
         // そう holds 4, 5, 6, 9 and now 10: the pick of 5 is slot 4, this very line.
         {u8"いぬ が そう だよ？", u8"いぬ が そう ね"},
         {u8"", kNoNewWords},
     },
     {"そう ねこ だよ", "いぬ が そう だよ"},
     {{"そう", {4, 5, 6, 9, 10}}}},
    {"RejectedAndKeywordlessLinesAreNotStored",
     3,
     {},
     {
         {u8"あ", u8""},
         {u8"ははは", u8""},
         {u8"あいうえおかきくけこさ です", u8""}, // a run of 22 bytes
         {u8"わたし は です", u8"なら そうすれば"}, // わたし excluded: the fallback of second 3
         {u8"ね こ", u8""},
         {u8"", kNoNewWords},
     },
     {},
     {}},
};

// The candidates above must be allowed, and わたし barred, by the shipped list.
TEST(ConversationPremises, TheShippedExclusionListBarsOnlyWhatTheConversationsExpect) {
  const std::string exclusion = readFile(std::string(KOTOBA_SOURCE_DIR) + "/data/JYOGAI.TNG");
  ASSERT_FALSE(exclusion.empty());
  for (const char* word : {"ねこ", "すき", "たかい", "たなかさん", "みかん", "そう", "いぬ", "はい"}) {
    EXPECT_EQ(exclusion.find(word), std::string::npos) << "a candidate is excluded";
  }
  EXPECT_NE(exclusion.find("わたし"), std::string::npos);
}

class ConversationTest : public ::testing::Test {
protected:
  void SetUp() override { prepare(dir_); }

  void prepare(const ScratchFolder& dir) {
    ASSERT_FALSE(dir.path().empty()) << "no temporary directory";
    ASSERT_EQ(seedDictionary(dir.path()), "");
    installExclusionFile(dir.path());
    seededSentences_ = readFile(dir / "BUN.DAT");
    seededWords_ = readFile(dir / "MATRIX.DAT");
    ASSERT_EQ(seededSentences_.size(), static_cast<size_t>(kSeedSentences * kSentenceSize));
  }

  std::string expectedSentences(const ScriptedConversation& conversation) const {
    std::string sentences = seededSentences_;
    for (const char* text : conversation.sentences) sentences += sentenceRecordBytes(text);
    return sentences;
  }
  std::string expectedWords(const ScriptedConversation& conversation) const {
    std::string words = seededWords_;
    for (const IndexEntry& entry : conversation.entries) words = withEntry(words, entry.word, entry.numbers);
    return words;
  }

  // Types every turn in a pty and checks the reply row after each; ends with the farewell.
  static void converse(const ScratchFolder& dir, int second, const std::vector<std::string>& arguments,
                       const std::vector<Turn>& turns) {
    Launch launch = talkLaunch(dir.path(), timeAt(second));
    for (const std::string& argument : arguments) launch.arguments.push_back(argument);
    TerminalSession talk(launch);
    ASSERT_EQ(talk.startError(), "");
    std::string reply = utf8(kGreeting);
    ASSERT_TRUE(talk.waitFor([&] { return talk.row(16) == reply && talk.cursor() == Position{21, 1}; }))
        << talk.screen();
    for (size_t i = 0; i < turns.size(); ++i) {
      const Turn& turn = turns[i];
      SCOPED_TRACE("turn " + std::to_string(i) + ": " + utf8(turn.keys));
      if (!turn.keys.empty()) {
        talk.type(utf8(turn.keys));
        const std::string shown = utf8(turn.shown.empty() ? turn.keys : turn.shown);
        ASSERT_TRUE(talk.waitForRow(21, shown)) << talk.screen();
      }
      talk.type("\r");
      if (!turn.reply.empty()) reply = utf8(turn.reply);
      const bool last = i + 1 == turns.size();
      const Position cursor = last ? Position{23, 1} : Position{21, 1};
      ASSERT_TRUE(talk.waitFor([&] {
        return talk.row(16) == reply && talk.cursor() == cursor && (last || talk.row(21).empty());
      })) << "expected reply: " << reply << "\n" << talk.screen();
    }
    EXPECT_EQ(talk.waitExit(), Ending::exited(0));
  }

  ScratchFolder dir_;
  std::string seededSentences_;
  std::string seededWords_;
};

class ConversationInTerminalTest : public ConversationTest,
                                   public ::testing::WithParamInterface<ScriptedConversation> {};

TEST_P(ConversationInTerminalTest, RepliesAndLeavesTheExpectedFiles) {
  const ScriptedConversation& conversation = GetParam();
  converse(dir_, conversation.second, conversation.arguments, conversation.turns);
  EXPECT_EQ(readFile(dir_ / "BUN.DAT"), expectedSentences(conversation));
  EXPECT_EQ(readFile(dir_ / "MATRIX.DAT"), expectedWords(conversation));
}

INSTANTIATE_TEST_SUITE_P(FrozenClock, ConversationInTerminalTest, ::testing::ValuesIn(kConversations),
                         [](const auto& test) { return std::string(test.param.name); });

class ConversationFromFileTest : public ConversationTest,
                                 public ::testing::WithParamInterface<ScriptedConversation> {};

// The same lines piped in, the same clock: the same files as in the terminal, and every
// reply shown, in order.
TEST_P(ConversationFromFileTest, LeavesTheSameFilesAsInTheTerminal) {
  const ScriptedConversation& conversation = GetParam();
  std::string lines;
  for (const Turn& turn : conversation.turns) lines += utf8(turn.keys) + "\n";
  Launch launch = talkLaunch(dir_.path(), timeAt(conversation.second));
  for (const std::string& argument : conversation.arguments) launch.arguments.push_back(argument);
  const testkit::RunResult result = runPiped(launch, lines);
  EXPECT_EQ(result.exitStatus, 0) << result.console;
  EXPECT_EQ(readFile(dir_ / "BUN.DAT"), expectedSentences(conversation));
  EXPECT_EQ(readFile(dir_ / "MATRIX.DAT"), expectedWords(conversation));
  std::size_t from = 0;
  for (const Turn& turn : conversation.turns) {
    if (turn.reply.empty()) continue;
    const std::size_t at = result.console.find(utf8(turn.reply), from);
    ASSERT_NE(at, std::string::npos) << "not shown: " << utf8(turn.reply);
    from = at;
  }
}

INSTANTIATE_TEST_SUITE_P(FrozenClock, ConversationFromFileTest, ::testing::ValuesIn(kConversations),
                         [](const auto& test) { return std::string(test.param.name); });

// Erasing a character leaves its second byte behind the terminator in the line buffer;
// what is stored is the text and zeros only.
TEST_F(ConversationTest, StoresTheEditedLineWithoutTheErasedBytes) {
  converse(dir_, 0, {},
           {
               {u8"ねこ が すきい\x7f", u8"「ねこ」 って なに ？", u8"ねこ が すき"},
               {u8"ねこ が なくう\x7f", u8"ねこ が なく", u8"ねこ が なく"},
               {u8"", u8"覚えた新しい 言葉 は 1 個 。じゃ さよなら"},
           });
  EXPECT_EQ(readFile(dir_ / "BUN.DAT"),
            seededSentences_ + sentenceRecordBytes("ねこ が すき") + sentenceRecordBytes("ねこ が なく"));
  EXPECT_EQ(readFile(dir_ / "MATRIX.DAT"), withEntry(seededWords_, "ねこ", {10}));
}

// BUN.DAT full: no line and no answer is stored, the keyword is still answered, and the
// word learned meanwhile has no sentence, so recalling it gives a fallback reply.
TEST_F(ConversationTest, FullSentenceFileStoresNothingButStillAnswers) {
  std::string full = seededSentences_;
  full.reserve(static_cast<size_t>(kFullSentenceFile) * kSentenceSize);
  for (int i = kSeedSentences + 1; i <= kFullSentenceFile; ++i) {
    const std::string digits = std::to_string(i);
    full += sentenceRecordBytes("x" + std::string(5 - digits.size(), '0') + digits); // none a prefix of another
  }
  writeFile(dir_ / "BUN.DAT", full);
  // At second 9: a fallback pick of 5 is row 4, a recall among はい's 4, 5, 6, 7 is slot 1.
  converse(dir_, 9, {},
           {
               {u8"ねこ が すき", u8"「ねこ」 って なに ？"},
               {u8"ねこ は どうぶつ", u8"そう ？"},
               {u8"はい です", u8"そうなの"},
               {u8"", u8"覚えた新しい 言葉 は 1 個 。じゃ さよなら"},
           });
  EXPECT_TRUE(readFile(dir_ / "BUN.DAT") == full) << "BUN.DAT changed";
  EXPECT_EQ(readFile(dir_ / "MATRIX.DAT"), seededWords_ + wordEntryBytes("ねこ", {}));
}

} // namespace
} // namespace e2e
