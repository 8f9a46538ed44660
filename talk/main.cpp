// talk: the conversation program.

#include "learning/failure_line.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/information_request.h"
#include "platform/process_console.h"
#include "platform/standard_descriptors.h"
#include "talk/conversation.h"

namespace {

ConversationState state; // the one state of the run

constexpr char kUsage[] =
    "Usage: talk [/S]\n"
    "       talk --help | -h | --version\n"
    "A Japanese conversation with 汐凪ミオ, who learns words and sentences from what\n"
    "you type. Her memory is BUN.DAT, MATRIX.DAT and JYOGAI.TNG in the current folder\n"
    "(seeddict makes a fresh one); the launcher kotoba runs talk in her memory folder.\n"
    "  /S          keep 私/あなた and her name as they are in what she recalls\n"
    "  --help, -h  show this text; --version: the version (nothing else is done)\n"
    "Separate the words with spaces; Enter alone ends the conversation.\n"
    "\n"
    "使い方: talk [/S]\n"
    "汐凪ミオ との 会話です。カレントフォルダの BUN.DAT、MATRIX.DAT、JYOGAI.TNG が\n"
    "記憶です（新しい 記憶は seeddict で 作ります）。\n"
    "  /S          思い出した 文の 私/あなた と 名前を 入れ替えない\n"
    "  --help, -h  この 説明を 表示して 終了、--version: 版を 表示して 終了\n"
    "品詞ごとに スペースで 区切って下さい。リターンのみで 終了します。\n";

constexpr char kVersion[] = "talk (kotoba) " KOTOBA_VERSION "\n";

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
  Services services{console, systemClock()};
  const int startup = startTalk(state, services, posixFileSystem(), argc, argv);
  if (startup != 0) return startup;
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
