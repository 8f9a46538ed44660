// talk: the conversation program.

#include <cstdio>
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
    "Usage: talk [/S] [--segment]\n"
    "       talk --help | -h | --version\n"
    "A Japanese conversation with 汐凪ミオ, who learns words and sentences from what\n"
    "you type. Her memory is BUN.DAT, MATRIX.DAT and JYOGAI.TNG in the current folder\n"
    "(seeddict makes a fresh one); the launcher kotoba runs talk in her memory folder.\n"
    "  /S          keep 私/あなた and her name as they are in what she recalls\n"
    "  --segment   split a line typed without spaces into words (MeCab)\n"
    "  --help, -h  show this text; --version: the version (nothing else is done)\n"
    "Separate the words with spaces (with --segment, or not); Enter alone ends it.\n"
    "\n"
    "使い方: talk [/S] [--segment]\n"
    "汐凪ミオ との 会話です。カレントフォルダの BUN.DAT、MATRIX.DAT、JYOGAI.TNG が\n"
    "記憶です（新しい 記憶は seeddict で 作ります）。\n"
    "  /S          思い出した 文の 私/あなた と 名前を 入れ替えない\n"
    "  --segment   スペースの ない 行を 単語に 区切る（MeCab）\n"
    "  --help, -h  この 説明を 表示して 終了、--version: 版を 表示して 終了\n"
    "品詞ごとに スペースで 区切って下さい。リターンのみで 終了します。\n";

constexpr char kVersion[] = "talk (kotoba) " KOTOBA_VERSION "\n";

constexpr int kExitSegmentationUnavailable = 2;

bool asksForSegmentation(int argc, const char* const argv[]) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--segment") == 0) return true;
  }
  return false;
}

// MeCab and its dictionary, loaded once, before her memory is opened; nullptr after the
// line that says why there is no segmentation.
Tokenizer* openSegmentation(Console& console) {
  // Short enough that the whole line, its line feed included, fits writeFailureLine's.
  char why[256];
  Tokenizer* tokenizer = openMecabTokenizer(why, sizeof why);
  if (tokenizer == nullptr) {
    char reason[320];
    std::snprintf(reason, sizeof reason, "word segmentation is not available: %s", why);
    writeFailureLine(console, "talk --segment", reason,
                     "install libmecab2 and mecab-ipadic-utf8 (libmecab-dev to build with "
                     "it), or start talk without --segment");
  }
  return tokenizer;
}

} // namespace

int main(int argc, char* argv[]) {
  // Before any file is opened: no learning file may become a standard stream.
  if (guardStandardDescriptors() != 0) return 255;
  // Asking what the program is never starts a conversation nor opens her memory; every
  // other argument but /S is ignored.
  const InformationRequest request = findInformationRequest(argc, argv);
  const int answered = answerInformationRequest(request, kUsage, kVersion);
  if (answered >= 0) return answered;
  Console& console = openProcessConsole(KeyInput::raw);
  Tokenizer* tokenizer = nullptr;
  if (asksForSegmentation(argc, argv)) {
    tokenizer = openSegmentation(console);
    if (tokenizer == nullptr) return kExitSegmentationUnavailable;
  }
  Services services{console, systemClock()};
  const int startup = startTalk(state, services, posixFileSystem(), argc, argv);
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
    return 255;
  }
  const int status = talkUntilEnd(state, services);
  stopRawKeys();
  return status;
}
