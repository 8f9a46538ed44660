// talk: the conversation program.

#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/process_console.h"
#include "talk/conversation.h"

namespace {
ConversationState state; // the one state of the run
} // namespace

int main(int argc, char* argv[]) {
  Console& console = openProcessConsole(KeyInput::raw);
  Services services{console, systemClock()};
  const int startup = startTalk(state, services, posixFileSystem(), argc, argv);
  if (startup != 0) return startup;
  // Without raw keys the terminal would echo and edit on its own, beside the editor.
  if (startRawKeys() != 0) {
    console.writeText("\n端末を設定できません\n");
    return 255;
  }
  const int status = talkUntilEnd(state, services);
  stopRawKeys();
  return status;
}
