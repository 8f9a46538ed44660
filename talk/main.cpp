// talk: the conversation program.

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "learning/failure_line.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/information_request.h"
#include "platform/mecab_tokenizer.h"
#include "platform/process_console.h"
#include "platform/standard_descriptors.h"
#include "talk/conversation.h"
#include "talk/line_segmentation.h"

namespace {

ConversationState state; // the one state of the run

constexpr char kUsage[] =
    "Usage: talk [/S] [--segment | --segment=auto]\n"
    "       talk --help | -h | --version\n"
    "A Japanese conversation with 汐凪ミオ, who learns words and sentences from what\n"
    "you type. Her memory is BUN.DAT, MATRIX.DAT and JYOGAI.TNG in the current folder\n"
    "(seeddict makes a fresh one); the launcher kotoba runs talk in that folder.\n"
    "  /S          keep 私/あなた and her name as they are in what she recalls\n"
    "  --segment   split a line typed without spaces into words (MeCab)\n"
    "  --segment=auto  the same when MeCab can be used; else talk without it, and\n"
    "              say why after the farewell\n"
    "  --help, -h  show this text; --version: the version (nothing else is done)\n"
    "Separate the words with spaces (with --segment, or not); Enter alone ends it.\n"
    "\n"
    "使い方: talk [/S] [--segment | --segment=auto]\n"
    "汐凪ミオ との 会話です。カレントフォルダの BUN.DAT、MATRIX.DAT、JYOGAI.TNG が\n"
    "記憶です（新しい 記憶は seeddict で 作ります）。\n"
    "  /S          思い出した 文の 私/あなた と 名前を 入れ替えない\n"
    "  --segment   スペースの ない 行を 単語に 区切る（MeCab）\n"
    "  --segment=auto  MeCab が 使えれば 区切る（使えなければ 終了後に 理由を 表示）\n"
    "  --help, -h  この 説明を 表示して 終了、--version: 版を 表示して 終了\n"
    "品詞ごとに スペースで 区切って下さい。リターンのみで 終了します。\n";

constexpr char kVersion[] = "talk (kotoba) " KOTOBA_VERSION "\n";

// What asked for segmentation, as the user typed it: the launcher names itself or its
// variable in KOTOBA_SEGMENT_ASKED_BY (printable ASCII, short); else this program's option.
const char* segmentationAsker(Segmentation asked) {
  const char* asker = std::getenv("KOTOBA_SEGMENT_ASKED_BY");
  bool usable = asker != nullptr && asker[0] != '\0' && std::strlen(asker) <= 40;
  for (const char* at = asker; usable && *at != '\0'; ++at) usable = *at >= ' ' && *at <= '~';
  if (usable) return asker;
  return asked == Segmentation::asked ? "talk --segment" : "talk --segment=auto";
}

// How to go on without it, for the asker.
const char* withoutSegmentation(const char* asker) {
  if (std::strncmp(asker, "KOTOBA_SEGMENT=", 15) == 0) return "or unset KOTOBA_SEGMENT";
  if (std::strncmp(asker, "kotoba", 6) == 0) return "or start kotoba with --no-segment";
  return "or start talk without --segment";
}

// Why there is no segmentation and what would give it, kept for the line that says so.
struct SegmentationFailure {
  // Short enough that the whole line, its line feed included, fits writeFailureLine's.
  char why[256] = "";
  const char* fix = ""; // what would give it
};

// MeCab and its dictionary, loaded once, before her memory is opened; nullptr with
// `failure` filled when there is none.
Tokenizer* openSegmentation(SegmentationFailure& failure) {
  return openMecabTokenizer(failure.why, sizeof failure.why, failure.fix);
}

void sayUnavailable(Console& console, const char* asker, const SegmentationFailure& failure) {
  char reason[320];
  std::snprintf(reason, sizeof reason, "word segmentation is not available: %s", failure.why);
  char fix[256];
  std::snprintf(fix, sizeof fix, "%s, %s", failure.fix, withoutSegmentation(asker));
  writeFailureLine(console, asker, reason, fix);
}

// After the farewell of a conversation that had to go without it.
void sayItWentWithout(Console& console, const char* asker, const SegmentationFailure& failure) {
  char reason[320];
  std::snprintf(reason, sizeof reason, "lines typed without spaces were not split into words: %s",
                failure.why);
  char fix[256];
  std::snprintf(fix, sizeof fix, "%s; then Japanese can be typed without spaces", failure.fix);
  writeFailureLine(console, asker, reason, fix);
}

} // namespace

int main(int argc, char* argv[]) {
  // Before any file is opened: no learning file may become a standard stream.
  if (guardStandardDescriptors() != 0) return kExitStartupFailure;
  // Asking what the program is never starts a conversation nor opens her memory.
  const InformationRequest request = findInformationRequest(argc, argv);
  const int answered = answerInformationRequest(request, kUsage, kVersion);
  if (answered >= 0) return answered;
  const TalkOptions options = readTalkOptions(argc, argv);
  Console& console = openProcessConsole(KeyInput::raw);
  Tokenizer* tokenizer = nullptr;
  const Segmentation asked = options.segmentation;
  SegmentationFailure failure;
  if (asked != Segmentation::off) {
    tokenizer = openSegmentation(failure);
    if (tokenizer == nullptr && asked == Segmentation::asked) {
      sayUnavailable(console, segmentationAsker(asked), failure);
      return kExitSegmentationUnavailable;
    }
  }
  Services services{console, systemClock()};
  const int startup = startTalk(state, services, posixFileSystem(), options);
  if (startup != 0) return startup;
  if (tokenizer != nullptr) {
    static LineSegmenter segmenter(*tokenizer, state.files);
    services.typedLineFilter = &segmenter;
  }
  // Without raw keys the terminal would echo and edit on its own, beside the editor.
  if (startRawKeys() != 0) {
    console.writeText("\n端末を設定できません\n");
    writeFailureLine(console, "standard input", "the terminal refused raw mode",
                     "run talk in another terminal, or give it its lines from a file or a pipe");
    return kExitStartupFailure;
  }
  const int status = talkUntilEnd(state, services);
  stopRawKeys();
  if (asked == Segmentation::whenAvailable && tokenizer == nullptr) {
    sayItWentWithout(console, segmentationAsker(asked), failure);
  }
  return status;
}
