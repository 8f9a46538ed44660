// talk --segment on the real binary with the real MeCab: what is stored for lines typed
// without spaces, a conversation learned and recalled through it, the launcher's way of
// asking for it, and the one line it says when there is no dictionary or no MeCab.

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "tests/e2e/command_run.h"
#include "tests/e2e/programs.h"

namespace e2e {
namespace {

// Runs the real talk and kotoba programs on piped lines and judges them by exit status, by what
// they print and by what they leave in the memory folder. SetUp seeds that folder before the test
// body runs; talk and the launcher tests work in it directly, while explainMogura works in a
// throwaway copy, so table cases cannot teach each other. The stored sentences are read back from
// BUN.DAT by sentencesIn and matched by holds. Texts come in two encodings: the console speaks
// UTF-8 and is compared through utf8(), while BUN.DAT holds Shift-JIS, which plain literals
// already are. The tests on broken setups also compare the folder tree before and after, to show
// that a refused start changed nothing.
class SegmentTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The seeding reports failure as a non-empty text. A fatal failure in SetUp makes gtest skip
    // the test body, so no test runs on a half-made memory.
    ASSERT_EQ(seedDictionary(dir_.path()), "");
    installExclusionFile(dir_.path());
  }

  // talk --segment on the piped lines (UTF-8); its transcript.
  std::string talk(const std::string& lines, std::vector<std::string> environment = {}) {
    // The clock is frozen because her greeting tells the hour (３時 in the transcript test below);
    // with the real clock a comparison of the whole transcript would depend on when it runs.
    Launch launch = talkLaunch(dir_.path(), kAfternoon);
    launch.arguments.push_back("--segment");
    // This assignment replaces whatever environment entries the launch had; it does not add to
    // them.
    launch.environment = environment;
    const testkit::RunResult result = runPiped(launch, lines);
    // gtest's ASSERT macros work only in functions returning void, so a bad exit is recorded here
    // and the transcript is still handed back to the caller.
    EXPECT_EQ(result.exitStatus, 0) << result.console;
    return result.console;
  }

  // The explanation she asks for when もぐら is new, in a copy of the fresh memory: a line
  // that is always stored when it is kept at all. The transcript; `records` the sentences.
  std::string explainMogura(const std::string& line, std::vector<std::string>& records) const {
    // Each call gets its own folder, so what one sentence teaches her cannot change the answer to
    // the next, and dir_ stays as SetUp left it.
    ScratchFolder folder;
    for (const char* name : {"BUN.DAT", "MATRIX.DAT", "JYOGAI.TNG"}) {
      writeFile(folder / name, readFile(dir_ / name));
    }
    // At second 0 a recall of もぐら takes the first of its sentences: this one.
    Launch launch = talkLaunch(folder.path(), kAfternoon);
    launch.arguments.push_back("--segment");
    // Four lines go in: the first makes her ask about もぐら, the second is the explanation under
    // test, the third makes her recall it, and the empty one ends the conversation.
    const testkit::RunResult result =
        runPiped(launch, utf8(u8"もぐらだよ\n") + line + utf8(u8"\nもぐらだよ\n\n"));
    EXPECT_EQ(result.exitStatus, 0) << result.console;
    // Read only after the program has ended, so that BUN.DAT is complete, and before `folder` goes
    // out of scope.
    records = sentencesIn(folder.path());
    return result.console;
  }

  static std::vector<std::string> sentencesIn(const std::string& folder) {
    const std::string bytes = readFile(folder + "/BUN.DAT");
    std::vector<std::string> records;
    // BUN.DAT is read as records of 68 bytes with no header. The condition lets in whole records
    // only: 136 bytes give the records at 0 and 68, a shorter tail would be ignored, and an empty
    // file gives none.
    for (std::size_t at = 0; at + 68 <= bytes.size(); at += 68) {
      const std::string record = bytes.substr(at, 68);
      // The text ends at the first NUL. Without one, find gives npos and substr keeps all 68
      // bytes, so a sentence that fills its record is still read whole.
      records.push_back(record.substr(0, record.find('\0')));
    }
    return records;
  }

  // The comparison is of whole sentences, byte for byte, so one space too many or too few counts
  // as a different sentence.
  static bool holds(const std::vector<std::string>& records, const std::string& sentence) {
    for (const std::string& record : records) {
      if (record == sentence) return true;
    }
    return false;
  }

  // gtest builds a new fixture object for each test, so no test sees the memory of another.
  ScratchFolder dir_;
};

TEST_F(SegmentTest, EverydaySentencesAreStoredAsASpeakerSpacesThem) {
  // `typed` is a u8 literal because it goes through the pipe as UTF-8. `stored` is a plain
  // literal, compiled to the same bytes BUN.DAT holds, so it is compared without conversion.
  struct Case {
    const char8_t* typed;
    const char* stored; // Shift-JIS
  };
  // The last case is about room. Its 30 characters take 60 bytes, and 8 added spaces make 68, so
  // the ninth gap, in くろいねこ, stays closed. Each 、 of 2 bytes is then stored as one space: 56 bytes
  // of letters and 10 spaces make 66, which fits a record of 68.
  const Case cases[] = {
      // Statements, in kana and in kanji; polite, past and negative forms.
      {u8"きょうはいいてんきだね", "きょう は いい てんき だね"},
      {u8"今日はいい天気ですね", "今日 は いい 天気 ですね"},
      {u8"ねこがすきだよ", "ねこ が すき だよ"},
      {u8"わたしはねこがすきです", "わたし は ねこ が すき です"},
      {u8"駅まで歩きました", "駅 まで 歩きました"},
      {u8"昨日は映画を見なかった", "昨日 は 映画 を 見なかった"},
      {u8"ごはんをたべた", "ごはん を たべた"},
      {u8"きのうはさむかった", "きのう は さむかった"},
      {u8"しずかなへやだね", "しずかな へや だね"},
      {u8"大切なことです", "大切な ことです"},
      {u8"いやなことがあった", "いやな こと が あった"},
      // Questions.
      {u8"これはなんですか", "これ は なんですか"},
      {u8"どこに行くの", "どこ に 行くの"},
      {u8"ねこはすきですか", "ねこ は すき ですか"},
      {u8"それでいいかな", "それで いいかな"},
      {u8"一緒に帰りませんか", "一緒 に 帰りませんか"},
      // Te-forms and progressive forms.
      {u8"本を読んでいる", "本 を 読んでいる"},
      {u8"雨が降っているね", "雨 が 降っているね"},
      {u8"ねこがねている", "ねこ が ねている"},
      {u8"あなたはがんばってるんだよ", "あなた は がんばってるんだよ"},
      {u8"電車で来たんだよ", "電車 で 来たんだよ"},
      // Requests, wishes, invitations.
      {u8"窓を開けてください", "窓 を 開けてください"},
      {u8"はやくきてね", "はやく きてね"},
      {u8"宿題をしなさい", "宿題 を しなさい"},
      {u8"水が飲みたい", "水 が 飲みたい"},
      {u8"お茶を飲みませんか", "お茶 を 飲みませんか"},
      {u8"いっしょにあそぼう", "いっしょ に あそぼう"},
      {u8"東京駅で会おう", "東京駅 で 会おう"},
      // Hearsay.
      {u8"明日は雨が降るそうです", "明日 は 雨 が 降るそうです"},
      {u8"先生が来たらしいよ", "先生 が 来たらしいよ"},
      {u8"彼は来ないそうだ", "彼 は 来ないそうだ"},
      // A seed word MeCab cuts (つば|きせん|ぱいがすき): taken whole, as it is alone.
      {u8"つばきせんぱいがすき", "つばきせんぱい が すき"},
      {u8"つばきせんぱいだよ", "つばきせんぱい だよ"},
      {u8"つばきせんぱい", "つばきせんぱい"},
      {u8"椿先輩に会いたい", "椿先輩 に 会いたい"},
      // Short seed words hiding in ordinary words stay hidden: はい in は|いい, いい in
      // かわいい, はい in はいしゃ.
      {u8"かわいいねこだね", "かわいい ねこ だね"},
      {u8"はいしゃにいく", "はいしゃ に いく"},
      {u8"そうだね", "そうだね"},
      {u8"だめだよ", "だめ だよ"},
      // A space anywhere: the user's own segmentation.
      {u8"ねこ がすき", "ねこ がすき"},
      {u8"うさぎ　がすき", "うさぎ がすき"},
      // 60 bytes: room for 8 spaces of 9; punctuation takes none.
      {u8"あかいはなとあおいそら、しろいくもときいろいつき、くろいねこ",
       "あかい はな と あおい そら しろい くも と きいろい つき くろいねこ"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(utf8(c.typed));
    std::vector<std::string> records;
    const std::string transcript = explainMogura(utf8(c.typed), records);
    // A failed case does not end the loop, so one run shows all the sentences that are spaced
    // wrongly.
    EXPECT_TRUE(holds(records, c.stored)) << transcript;
    // Searches inside the records, unlike holds, because the wrong cut could stand anywhere in a
    // longer sentence.
    for (const std::string& record : records) EXPECT_EQ(record.find("つば きせん"), std::string::npos);
  }
  // Symbols alone: no word, nothing stored.
  std::vector<std::string> records;
  const std::string transcript = explainMogura(utf8(u8"！！？？"), records);
  // The echo proves that the line reached her. Without this check, the absence of ！ from the
  // records would also hold if the line had never been read.
  EXPECT_NE(transcript.find(utf8(u8"あなた: ！！？？\n")), std::string::npos) << transcript;
  for (const std::string& record : records) EXPECT_EQ(record.find("！"), std::string::npos);
}

// Each ending of hers that replaces a word's tail still finds it in a sentence typed
// without spaces: stored with the ending whole, recalled in her words.
TEST_F(SegmentTest, HerEndingsStillReplaceTheEndsOfUnspacedSentences) {
  // `stored` is compared with the Shift-JIS file but `recalled` with the UTF-8 transcript, hence
  // the two literal types.
  struct Case {
    const char8_t* typed;
    const char* stored;     // Shift-JIS
    const char8_t* recalled;
  };
  // The ending is kept as typed in the file and replaced only when she speaks: ねこがいるよ is stored as
  // ねこ が いるよ and comes back as ねこ が いるわ. Where the ending stands as a word of its own, so does its
  // replacement: ほん です becomes ほん よ. Cases whose recalled text equals the stored one check that
  // such endings are left alone.
  const Case cases[] = {
      {u8"ねこがいるよ", "ねこ が いるよ", u8"ねこ が いるわ"},
      {u8"ねこがいるね", "ねこ が いるね", u8"ねこ が いるわ"},
      {u8"ねこがいます", "ねこ が います", u8"ねこ が いるわ"},
      {u8"これはたかいよ", "これ は たかいよ", u8"これ は たかいわ"},
      {u8"そこで見ていろ", "そこで 見ていろ", u8"そこで 見ていて"},
      {u8"そこで見ていろよ", "そこで 見ていろよ", u8"そこで 見ていて"},
      {u8"あしたははれるかな", "あした は はれるかな", u8"あした は はれるかな"},
      {u8"あしたははれるかなあ", "あした は はれるかなあ", u8"あした は はれるかな"},
      {u8"あしたははれるかなぁ", "あした は はれるかなぁ", u8"あした は はれるかな"},
      {u8"あしたははれるかね", "あした は はれるかね", u8"あした は はれるかな"},
      {u8"あしたははれるかねえ", "あした は はれるかねえ", u8"あした は はれるかな"},
      {u8"あしたははれるかねぇ", "あした は はれるかねぇ", u8"あした は はれるかな"},
      {u8"たいへんなこと", "たいへんな こと", u8"たいへんな こと"},
      {u8"そういうことか", "そういう ことか", u8"そういう こと"},
      {u8"よくあることさ", "よく ある ことさ", u8"よく ある ことよ"},
      {u8"たいへんなことね", "たいへんな ことね", u8"たいへんな ことね"},
      {u8"よくあることだ", "よく ある ことだ", u8"よく ある ことよ"},
      {u8"たいへんなことで", "たいへんな ことで", u8"たいへんな ことね"},
      {u8"たいへんなことでね", "たいへんな ことでね", u8"たいへんな ことよ"},
      {u8"大切なことです", "大切な ことです", u8"大切な こと"},
      {u8"大切なことですよ", "大切な ことですよ", u8"大切な ことよ"},
      {u8"だれにもゆるされない", "だれ に も ゆるされない", u8"だれ に も ゆるされない"},
      {u8"ゆるされよ", "ゆるされよ", u8"ゆるされて"},
      {u8"ゆるされろ", "ゆるされろ", u8"ゆるされて"},
      {u8"先生に注意される", "先生 に 注意される", u8"先生 に 注意される"},
      {u8"先生に注意された", "先生 に 注意された", u8"先生 に 注意された"},
      {u8"先生に注意されたね", "先生 に 注意されたね", u8"先生 に 注意された"},
      {u8"先生に注意されてる", "先生 に 注意されてる", u8"先生 に 注意されてる"},
      {u8"先生に注意されてるし", "先生 に 注意されてるし", u8"先生 に 注意されてる"},
      {u8"先生に注意されてるしね", "先生 に 注意されてるしね", u8"先生 に 注意されてるわ"},
      {u8"ねこにごはんを食べさせる", "ねこ に ごはん を 食べさせる", u8"ねこ に ごはん を 食べさせる"},
      {u8"ねこにごはんを食べさせた", "ねこ に ごはん を 食べさせた", u8"ねこ に ごはん を 食べさせた"},
      {u8"ねこにごはんを食べさせたい", "ねこ に ごはん を 食べさせたい", u8"ねこ に ごはん を 食べさせたい"},
      {u8"しずかにして", "しずか に して", u8"しずか に して"},
      {u8"しずかにしてよ", "しずか に してよ", u8"しずか に して"},
      {u8"しずかにしてね", "しずか に してね", u8"しずか に して"},
      {u8"いま勉強している", "いま 勉強している", u8"いま 勉強してる"},
      {u8"きのう勉強していた", "きのう 勉強していた", u8"きのう 勉強してた"},
      {u8"いま勉強してる", "いま 勉強してる", u8"いま 勉強してる"},
      {u8"勉強したら", "勉強したら", u8"勉強したら"},
      {u8"もっと勉強したい", "もっと 勉強したい", u8"もっと 勉強したい"},
      {u8"はやく勉強しな", "はやく 勉強しな", u8"はやく 勉強して"},
      {u8"はやく勉強しなよ", "はやく 勉強しなよ", u8"はやく 勉強して"},
      {u8"はやく勉強しなさい", "はやく 勉強しなさい", u8"はやく 勉強するのよ"},
      {u8"はやく勉強しなさいね", "はやく 勉強しなさいね", u8"はやく 勉強するのよ"},
      {u8"はやく勉強しなさいよ", "はやく 勉強しなさいよ", u8"はやく 勉強するのよ"},
      {u8"はやく勉強しなさいよね", "はやく 勉強しなさいよね", u8"はやく 勉強するのよ"},
      {u8"あした勉強します", "あした 勉強します", u8"あした 勉強する"},
      {u8"いっしょに勉強しましょう", "いっしょ に 勉強しましょう", u8"いっしょ に 勉強するわ"},
      {u8"いっしょに勉強しよう", "いっしょ に 勉強しよう", u8"いっしょ に 勉強するわ"},
      {u8"はやく勉強しろ", "はやく 勉強しろ", u8"はやく 勉強して"},
      {u8"はやく勉強しろよ", "はやく 勉強しろよ", u8"はやく 勉強して"},
      {u8"あした勉強する", "あした 勉強する", u8"あした 勉強する"},
      {u8"よく注意せよ", "よく 注意せよ", u8"よく 注意して"},
      {u8"ねこがすきなんです", "ねこ が すきなんです", u8"ねこ が すきなの"},
      {u8"ねこがすきなんですよ", "ねこ が すきなんですよ", u8"ねこ が すきなの"},
      {u8"ねこがすきなんだ", "ねこ が すきなんだ", u8"ねこ が すきなの"},
      {u8"ねこがすきなんだよ", "ねこ が すきなんだよ", u8"ねこ が すきなの"},
      {u8"ねこがすきなのだ", "ねこ が すきなのだ", u8"ねこ が すきなの"},
      {u8"ねこがすきなのだよ", "ねこ が すきなのだよ", u8"ねこ が すきなの"},
      {u8"ねこがすきなのさ", "ねこ が すきなのさ", u8"ねこ が すきなの"},
      {u8"ねこがすきなら", "ねこ が すき なら", u8"ねこ が すき なら"},
      {u8"ねこがすきならね", "ねこ が すき ならね", u8"ねこ が すき ならね"},
      {u8"ねこが行くのだ", "ねこ が 行くのだ", u8"ねこ が 行くのよ"},
      {u8"ねこが行くのさ", "ねこ が 行くのさ", u8"ねこ が 行くのよ"},
      {u8"これはほんです", "これ は ほん です", u8"これ は ほん よ"},
      {u8"これはほんですよ", "これ は ほん ですよ", u8"これ は ほん よ"},
      {u8"これはほんでしょ", "これ は ほん でしょ", u8"これ は ほん でしょ"},
      {u8"あしたは雨でしょう", "あした は 雨 でしょう", u8"あした は 雨 でしょ"},
      {u8"きのうは雨でした", "きのう は 雨 でした", u8"きのう は 雨 でしょ"},
      {u8"わがはいはねこである", "わがはい は ねこ である", u8"わがはい は ねこ よ"},
      {u8"きょうは雨だし", "きょう は 雨 だし", u8"きょう は 雨 ね"},
      {u8"きょうは雨だね", "きょう は 雨 だね", u8"きょう は 雨 ね"},
      {u8"きょうは雨だよ", "きょう は 雨 だよ", u8"きょう は 雨 ね"},
      {u8"きょうは雨だよん", "きょう は 雨 だよん", u8"きょう は 雨 よ"},
      {u8"きょうは雨だぞ", "きょう は 雨 だぞ", u8"きょう は 雨 よ"},
      {u8"きょうは雨だろ", "きょう は 雨 だろ", u8"きょう は 雨 よ"},
      {u8"あしたは雨だろう", "あした は 雨 だろう", u8"あした は 雨 でしょ"},
      {u8"あしたは雨だろうよ", "あした は 雨 だろうよ", u8"あした は 雨 でしょ"},
      {u8"あしたは雨だって", "あした は 雨 だって", u8"あした は 雨 だって"},
      {u8"あしたは雨だってば", "あした は 雨 だってば", u8"あした は 雨 だって"},
      {u8"きのうは雨だった", "きのう は 雨 だった", u8"きのう は 雨 だった"},
      {u8"きのうは雨だったし", "きのう は 雨 だったし", u8"きのう は 雨 だった"},
      {u8"きのうは雨だったよ", "きのう は 雨 だったよ", u8"きのう は 雨 だった"},
      {u8"きのうは雨だったぞ", "きのう は 雨 だったぞ", u8"きのう は 雨 だったわ"},
      {u8"きのうは雨だったろ", "きのう は 雨 だったろ", u8"きのう は 雨 だったわ"},
      {u8"きのうは雨だったろう", "きのう は 雨 だったろう", u8"きのう は 雨 だったわ"},
      {u8"あしたは雨だそうだ", "あした は 雨 だそうだ", u8"あした は 雨 だそうよ"},
      {u8"あしたは雨だそうだね", "あした は 雨 だそうだね", u8"あした は 雨 だそうね"},
      {u8"あしたは雨だそうだよ", "あした は 雨 だそうだよ", u8"あした は 雨 だそうよ"},
      {u8"あしたは雨だそうだぞ", "あした は 雨 だそうだぞ", u8"あした は 雨 だそうよ"},
      {u8"ねこはいま走るんだ", "ねこ は いま 走るんだ", u8"ねこ は いま 走るのよ"},
      {u8"ねこはいま走るんだよ", "ねこ は いま 走るんだよ", u8"ねこ は いま 走るのよ"},
      {u8"ねこはいま走るんだね", "ねこ は いま 走るんだね", u8"ねこ は いま 走るのよ"},
      {u8"ねこはきのう来たんだ", "ねこ は きのう 来たんだ", u8"ねこ は きのう 来たのよ"},
      {u8"ねこはきのう来たんだよ", "ねこ は きのう 来たんだよ", u8"ねこ は きのう 来たのよ"},
      {u8"ねこはきのう来たんだね", "ねこ は きのう 来たんだね", u8"ねこ は きのう 来たのよ"},
      {u8"それでいいんだ", "それで いいんだ", u8"それで いいのよ"},
      {u8"それでいいんだよ", "それで いいんだよ", u8"それで いいのよ"},
      {u8"それでいいんだね", "それで いいんだね", u8"それで いいのよ"},
      {u8"ねこがかわいいってね", "ねこ が かわいいってね", u8"ねこ が かわいいってね"},
      {u8"ねこがかわいいってか", "ねこ が かわいい ってか", u8"ねこ が かわいい ってね"},
      {u8"ねこがかわいいってかぁ", "ねこ が かわいいってかぁ", u8"ねこ が かわいいってね"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(utf8(c.typed));
    std::vector<std::string> records;
    const std::string transcript = explainMogura(utf8(c.typed), records);
    EXPECT_TRUE(holds(records, c.stored)) << transcript;
    // Her answer must follow the second もぐら だよ directly; after the first one she asks what the
    // word means. The closing newline makes an answer with anything after the expected ending
    // fail.
    EXPECT_NE(transcript.find(utf8(u8"あなた: もぐら だよ\n汐凪ミオ: ") + utf8(c.recalled) + "\n"),
              std::string::npos)
        << transcript;
  }
}

TEST_F(SegmentTest, AWordLearnedFromUnspacedLinesIsRecalled) {
  const std::string transcript = talk(utf8(u8"うさぎだよ\n耳の長い動物\nうさぎだよ\n\n"));
  // The whole transcript is compared, so the greeting, her questions and the count of new words
  // are fixed too. The user's lines are echoed with their spaces, which shows that the segmented
  // form is what the conversation works on. The second うさぎだよ answers her question about 長い and
  // also brings back the explanation.
  EXPECT_EQ(transcript, utf8(u8"汐凪ミオ: ３時　大須ういろうの時間\n"
                             u8"あなた: うさぎ だよ\n"
                             u8"汐凪ミオ: 「うさぎ」 って なに ？\n"
                             u8"あなた: 耳 の 長い 動物\n"
                             u8"汐凪ミオ: 「長い」 って どういうこと ？\n"
                             u8"あなた: うさぎ だよ\n"
                             u8"汐凪ミオ: 耳 の 長い 動物\n"
                             u8"汐凪ミオ: 覚えた新しい 言葉 は 2 個 。じゃ さよなら\n"));
}

// kotoba on the piped lines (UTF-8), with HOME in the test's folder and `environment`.
testkit::RunResult runKotoba(const std::string& folder, std::vector<std::string> arguments,
                             const std::vector<std::string>& environment,
                             const std::string& lines) {
  testkit::RunOptions options;
  options.directory = folder;
  options.input = lines;
  // HOME points into the test's folder because a .mecabrc in the home folder is consulted even
  // when MECABRC is set, as the FIFO case further down shows; a developer's own file would
  // otherwise decide the outcome.
  std::vector<std::string> entries = {"HOME=" + folder};
  entries.insert(entries.end(), environment.begin(), environment.end());
  // talkLaunch serves here only to obtain the usual program environment; the path and arguments of
  // kotoba are given separately.
  options.environment = withEntries(programEnvironment(talkLaunch(folder)), entries);
  // Put in front, so that the options under test keep their order at the end, where the last one
  // has to win.
  arguments.insert(arguments.begin(), {"--memory", folder});
  return testkit::runProgram(std::string(KOTOBA_BUILD_DIR) + "/kotoba", arguments, options);
}

// On by default; the option and the variable in all their forms, the last option winning.
TEST_F(SegmentTest, TheLauncherSegmentsUnlessToldNotTo) {
  struct Case {
    std::vector<std::string> arguments;
    const char* variable; // KOTOBA_SEGMENT's value; nullptr: unset
    bool segments;
  };
  // An option outranks the variable in both directions: --segment with 0 still segments,
  // --no-segment with yes does not. Between two options the later one decides. An empty variable
  // counts as unset, and upper or lower case makes no difference in the values tried.
  const Case cases[] = {
      {{}, nullptr, true},
      {{}, "", true},
      {{"--no-segment"}, nullptr, false},
      {{"--segment"}, "", true},
      {{}, "1", true},       {{}, "yes", true},   {{}, "TRUE", true}, {{}, "On", true},
      {{}, "0", false},      {{}, "No", false},   {{}, "false", false}, {{}, "OFF", false},
      {{"--segment"}, "0", true},
      {{"--no-segment"}, "yes", false},
      {{"--no-segment", "--segment"}, nullptr, true},
      {{"--segment", "--no-segment"}, nullptr, false},
  };
  for (const Case& c : cases) {
    std::vector<std::string> environment;
    // An empty value still puts KOTOBA_SEGMENT= into the environment; only nullptr leaves the
    // variable out. The two are separate cases in the table.
    if (c.variable != nullptr) environment.push_back(std::string("KOTOBA_SEGMENT=") + c.variable);
    // environment[0] exists only when the variable was added, hence the same condition again.
    SCOPED_TRACE((c.variable != nullptr ? environment[0] : std::string("unset")) + " " +
                 (c.arguments.empty() ? "" : c.arguments.back()));
    const testkit::RunResult result =
        runKotoba(dir_.path(), c.arguments, environment, utf8(u8"ねこがすき\n\n"));
    EXPECT_EQ(result.exitStatus, 0) << result.console;
    // These runs share one memory folder, so her replies may depend on earlier cases. The echo of
    // the user's line does not, and it shows directly whether the line was split.
    EXPECT_NE(result.console.find(utf8(c.segments ? u8"あなた: ねこ が すき\n" : u8"あなた: ねこがすき\n")),
              std::string::npos)
        << result.console;
  }
}

TEST_F(SegmentTest, AnyOtherValueOfTheVariableIsAUsageErrorThatNamesIt) {
  const auto before = folderTree(dir_.path());
  // The last two values show that matching is strict: yes followed by another word is not taken as
  // yes, and a leading space is not trimmed from 1.
  for (const char* value : {"2", "maybe", "yes please", " 1"}) {
    SCOPED_TRACE(value);
    const testkit::RunResult result =
        runKotoba(dir_.path(), {}, {std::string("KOTOBA_SEGMENT=") + value}, utf8(u8"ねこがすき\n\n"));
    EXPECT_EQ(result.exitStatus, 2);
    // rfind with position 0 can match only at the very start, so this is a test for a prefix; the
    // rest of the message is left open.
    EXPECT_EQ(result.console.rfind("kotoba: KOTOBA_SEGMENT must be ", 0), 0u) << result.console;
    // No echoed line means she stopped before the conversation took any input.
    EXPECT_EQ(result.console.find(utf8(u8"あなた")), std::string::npos) << result.console;
  }
  EXPECT_TRUE(folderTree(dir_.path()) == before);
}

// Without MeCab's dictionary: by default she talks without it and says why after the
// farewell; asked for, it is one line that names what asked, status 2, before her memory
// is opened.
TEST_F(SegmentTest, WithoutMecabTheDefaultTalksOnAndARequestStops) {
  // No test creates this file, and the test's HOME holds no .mecabrc that could be used in its
  // place.
  const std::vector<std::string> broken = {"MECABRC=" + (dir_ / "nothing-here")};
  const testkit::RunResult plain = runKotoba(dir_.path(), {}, broken, utf8(u8"ねこ が すき\n\n"));
  EXPECT_EQ(plain.exitStatus, 0);
  const std::string farewell = utf8(u8"じゃ さよなら\n");
  const std::size_t end = plain.console.find(farewell);
  ASSERT_NE(end, std::string::npos) << plain.console;
  // The text is cut right after the farewell and must then begin with the explanation, so a notice
  // printed before or during the conversation would fail. What follows "unset MECABRC" is not
  // checked.
  EXPECT_EQ(plain.console.substr(end + farewell.size()).rfind(
                "kotoba: lines typed without spaces were not split into words: MECABRC=" +
                    (dir_ / "nothing-here") + " names no file - unset MECABRC",
                0),
            0u)
      << plain.console;
  // Here `variable` is a complete NAME=value entry, and an empty string means that none is added.
  struct Request {
    std::vector<std::string> arguments;
    const char* variable;
    const char* asker;
    const char* otherwise;
  };
  // The cause is the same in both cases; what differs is who asked. The line has to open with the
  // option or the variable that made the request and end with the way to withdraw that same
  // request.
  const Request requests[] = {
      {{"--segment"}, "", "kotoba --segment: ", "or start kotoba with --no-segment"},
      {{}, "KOTOBA_SEGMENT=yes", "KOTOBA_SEGMENT=yes: ", "or unset KOTOBA_SEGMENT"},
  };
  for (const Request& request : requests) {
    SCOPED_TRACE(request.asker);
    std::vector<std::string> environment = broken;
    if (request.variable[0] != '\0') environment.push_back(request.variable);
    // Taken for each request and after the plain run above, which held a conversation in this
    // folder and may have changed it.
    const auto before = folderTree(dir_.path());
    const testkit::RunResult result =
        runKotoba(dir_.path(), request.arguments, environment, utf8(u8"ねこがすき\n\n"));
    EXPECT_EQ(result.exitStatus, 2);
    // Keeps the first line with its newline. If there is no newline, npos + 1 wraps to 0, `said`
    // is empty and the prefix check below fails.
    const std::string said = result.console.substr(0, result.console.find('\n') + 1);
    EXPECT_EQ(
        said.rfind(std::string(request.asker) + "word segmentation is not available: MECABRC=", 0),
        0u)
        << result.console;
    EXPECT_NE(said.find(std::string(request.otherwise) + "\n"), std::string::npos) << said;
    EXPECT_EQ(result.console.find(utf8(u8"あなた")), std::string::npos) << result.console;
    EXPECT_TRUE(folderTree(dir_.path()) == before);
  }
}

// Each broken setup is named in the one line: the variable, the configuration, the folder and
// its file; a FIFO is never opened (it would block MeCab for good).
TEST_F(SegmentTest, WithoutItsDictionaryItSaysWhatIsWrongInOneLine) {
  // The broken setups live outside dir_, so they do not disturb the before and after comparison of
  // her memory.
  ScratchFolder setup;
  // The installed dictionary, through links but for a FIFO as its sys.dic.
  const std::string dictionary = "/var/lib/mecab/dic/debian";
  // symlink does not check its target, so a missing dictionary package is not noticed here but in
  // the successful run at the end of this test.
  ASSERT_EQ(::symlink(dictionary.c_str(), (setup / "dictionary").c_str()), 0);
  const std::string fifoFolder = setup / "fifo-dictionary";
  ASSERT_EQ(::mkdir(fifoFolder.c_str(), 0700), 0);
  // The other files are linked to the real ones so that sys.dic is the only thing wrong with the
  // folder and the message has to name it.
  for (const char* name : {"dicrc", "unk.dic", "matrix.bin", "char.bin"}) {
    ASSERT_EQ(::symlink((dictionary + "/" + name).c_str(), (fifoFolder + "/" + name).c_str()), 0);
  }
  // Opening a FIFO for reading waits until somebody opens it for writing, and nobody does here; a
  // program that opened it would hang instead of printing its line.
  ASSERT_EQ(::mkfifo((fifoFolder + "/sys.dic").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo((setup / "fifo-rc").c_str(), 0600), 0);
  writeFile(setup / "no-folder-rc", "dicdir = " + (setup / "no-dictionary") + "\n");
  // The comment line comes first so that the reader of the configuration has to skip it to find
  // dicdir.
  writeFile(setup / "fifo-folder-rc", "; MeCab's own words\ndicdir = " + fifoFolder + "\n");
  writeFile(setup / "no-dicdir-rc", "userdic = x\n");
  // The extra spaces around the value must be trimmed and $(rcpath) expanded for this to lead to
  // the link made above. The file is valid and is used twice: in the last case, where another file
  // is at fault, and in the successful run.
  writeFile(setup / "relative-rc", "dicdir =  $(rcpath)/dictionary \n");
  // A separate home, because the other cases use `setup` as HOME and must not meet this FIFO.
  ScratchFolder home;
  ASSERT_EQ(::mkfifo((home / ".mecabrc").c_str(), 0600), 0);
  struct Case {
    std::vector<std::string> environment;
    std::string named; // in the line
  };
  // In the last case MECABRC names a good file, yet the message is about .mecabrc in HOME: that
  // file comes first, and a broken one is reported, not passed over.
  const Case cases[] = {
      {{"MECABRC=" + (setup / "nothing")}, "MECABRC=" + (setup / "nothing") + " names no file"},
      {{"MECABRC=" + (setup / "fifo-rc")},
       "MECABRC=" + (setup / "fifo-rc") + " names a FIFO, not MeCab's configuration"},
      {{"MECABRC=" + (setup / "no-folder-rc")},
       "the dictionary folder " + (setup / "no-dictionary") + " (from " + (setup / "no-folder-rc") +
           ") has no dicrc"},
      {{"MECABRC=" + (setup / "fifo-folder-rc")},
       "sys.dic in the dictionary folder " + fifoFolder + " is a FIFO"},
      {{"MECABRC=" + (setup / "no-dicdir-rc")},
       (setup / "no-dicdir-rc") + " names no dictionary folder (dicdir)"},
      {{"MECABRC=" + (setup / "relative-rc"), "HOME=" + home.path()},
       home / ".mecabrc" + " is a FIFO, not MeCab's configuration"},
  };
  const auto before = folderTree(dir_.path());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.named);
    Launch launch = talkLaunch(dir_.path());
    launch.arguments.push_back("--segment");
    launch.environment = c.environment;
    // A single entry is MECABRC alone, so a HOME without .mecabrc is added. The last case brings
    // its own HOME, which must stay.
    if (c.environment.size() == 1) launch.environment.push_back("HOME=" + setup.path());
    const testkit::RunResult result = runPiped(launch, utf8(u8"ねこがすき\n\n"));
    EXPECT_EQ(result.exitStatus, 2);
    // The refusal must not appear in `output`; it is found in `console` only.
    EXPECT_EQ(result.output, "");
    const std::string& said = result.console;
    // The first newline must also be the last character, which means exactly one line. An empty
    // console would pass this alone, with npos on both sides, but not the prefix check that
    // follows.
    EXPECT_EQ(said.find('\n'), said.size() - 1) << said;
    EXPECT_EQ(
        said.rfind("talk --segment: word segmentation is not available: " + c.named + " - ", 0), 0u)
        << said;
    EXPECT_NE(said.find(", or start talk without --segment\n"), std::string::npos) << said;
  }
  EXPECT_TRUE(folderTree(dir_.path()) == before);
  // $(rcpath) is the configuration's folder, as MeCab reads it.
  Launch launch = talkLaunch(dir_.path());
  launch.arguments.push_back("--segment");
  // The same configuration as in the last case, now with a HOME that has no .mecabrc. It leads to
  // `setup`/dictionary, the link to the installed dictionary, so the split line proves that the
  // path was expanded.
  launch.environment = {"MECABRC=" + (setup / "relative-rc"), "HOME=" + setup.path()};
  const testkit::RunResult result = runPiped(launch, utf8(u8"ねこがすき\n\n"));
  EXPECT_EQ(result.exitStatus, 0) << result.console;
  EXPECT_NE(result.console.find(utf8(u8"あなた: ねこ が すき\n")), std::string::npos) << result.console;
}

// A UTF-8 dictionary whose parts of speech are not the IPA dictionary's would space by
// other names: refused at start, in words that say so.
TEST_F(SegmentTest, ADictionaryOfOtherPartsOfSpeechIsRefused) {
  const std::string indexer = "/usr/lib/mecab/mecab-dict-index"; // mecab-utils, under mecab-ipadic
  // The skip returns from the test at once, so a machine without the tool reports it as skipped,
  // not failed.
  if (!fileExists(indexer)) GTEST_SKIP() << indexer << " is not installed";
  ScratchFolder setup;
  const std::string source = setup / "source";
  const std::string built = setup / "dictionary";
  ASSERT_EQ(::mkdir(source.c_str(), 0700), 0);
  ASSERT_EQ(::mkdir(built.c_str(), 0700), 0);
  // Its nouns are 名詞,普通名詞 as in UniDic, not 名詞,一般.
  writeFile(source + "/char.def",
            "DEFAULT 0 1 0\nSPACE 0 1 0\nHIRAGANA 0 1 2\n0x0020 SPACE\n0x3041..0x309F HIRAGANA\n");
  // The three categories are those defined in char.def, and each needs its entry here for words
  // the lexicon does not know.
  writeFile(source + "/unk.def", utf8(u8"DEFAULT,0,0,0,記号,一般,*,*,*,*,*\n"
                                      u8"SPACE,0,0,0,記号,空白,*,*,*,*,*\n"
                                      u8"HIRAGANA,0,0,0,名詞,普通名詞,一般,*,*,*,*\n"));
  // The smallest matrix: one context on each side, with cost 0. The ids in lex.csv and unk.def can
  // therefore only be 0.
  writeFile(source + "/matrix.def", "1 1\n0 0 0\n");
  // The columns are the word, its left and right context ids, its cost, and then the features.
  // Both words of the typed line are present, so the dictionary can split it and only its names
  // for the parts of speech differ.
  writeFile(source + "/lex.csv", utf8(u8"ねこ,0,0,0,名詞,普通名詞,一般,*,*,*,ねこ\n"
                                      u8"が,0,0,0,助詞,格助詞,*,*,*,*,が\n"));
  const std::string dicrc = "cost-factor = 800\nbos-feature = BOS/EOS,*,*,*,*,*,*,*,*\n";
  writeFile(source + "/dicrc", dicrc);
  // The finished dictionary needs a dicrc of its own; without it the refusal would be about the
  // missing dicrc and not about the parts of speech.
  writeFile(built + "/dicrc", dicrc);
  // Input and output are both UTF-8, so the encoding gives no other reason for a refusal.
  const CommandResult index = runCommand(
      {indexer, "-d", source, "-o", built, "-f", "utf-8", "-t", "utf-8"}, setup.path());
  ASSERT_EQ(index.status, 0) << index.output << index.errors;
  writeFile(setup / "mecabrc", "dicdir = " + built + "\n");
  Launch launch = talkLaunch(dir_.path());
  launch.arguments.push_back("--segment");
  launch.environment = {"MECABRC=" + (setup / "mecabrc"), "HOME=" + setup.path()};
  const testkit::RunResult result = runPiped(launch, utf8(u8"ねこがすき\n\n"));
  EXPECT_EQ(result.exitStatus, 2);
  // Compared in full: this must be the only output, and it names the compiled file as well as the
  // way to choose another dictionary.
  EXPECT_EQ(result.console, "talk --segment: word segmentation is not available: MeCab's dictionary " +
                                built + "/sys.dic does not give the parts of speech of the IPA "
                                        "dictionary - install mecab-ipadic-utf8 and choose it "
                                        "(update-alternatives --config mecab-dictionary), or start "
                                        "talk without --segment\n");
}

// Configured with MeCab hidden, the build goes on without segmentation and says so.
TEST(SegmentBuildTest, ABuildWithoutMecabConfiguresAndSaysSo) {
  ScratchFolder tree;
  const CommandResult result =
      runCommand({KOTOBA_CMAKE_COMMAND, "-S", KOTOBA_SOURCE_DIR, "-B", tree.path(),
                  "-DKOTOBA_TESTS=OFF", "-DKOTOBA_BENCH=OFF", "-DCMAKE_IGNORE_PREFIX_PATH=/usr"},
                 tree.path());
  EXPECT_EQ(result.status, 0) << result.output << result.errors;
  EXPECT_NE(result.output.find("Word segmentation: not built, mecab.h not found"),
            std::string::npos)
      << result.output;
}

} // namespace
} // namespace e2e
