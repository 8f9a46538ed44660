// seeddict: prepares a fresh memory for talk.

#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/information_request.h"
#include "platform/process_console.h"
#include "platform/standard_descriptors.h"
#include "seeddict/seed_dictionary.h"

namespace {

// A mistyped option must never be taken for "go ahead": seeddict replaces her memory.
constexpr int kExitUsage = 2;

constexpr char kUsage[] =
    "Usage: seeddict\n"
    "       seeddict --help | -h | --version\n"
    "Writes a fresh memory for talk into the current folder: BUN.DAT with 8 seed\n"
    "sentences and MATRIX.DAT with 61 seed words. When both files exist it asks\n"
    "before it replaces them; when only one exists it replaces it without asking.\n"
    "It takes no other arguments; JYOGAI.TNG is not touched.\n"
    "\n"
    "使い方: seeddict\n"
    "カレントフォルダに talk の 新しい 記憶（BUN.DAT と MATRIX.DAT）を 作ります。\n"
    "両方の ファイルが あるときは 上書きする前に 確認します。\n";

constexpr char kVersion[] = "seeddict (kotoba) " KOTOBA_VERSION "\n";

} // namespace

int main(int argc, char* argv[]) {
  // Before any file is opened: no learning file may become a standard stream.
  if (guardStandardDescriptors() != 0) return 1;
  const InformationRequest request = findInformationRequest(argc, argv);
  const int answered = answerInformationRequest(request, kUsage, kVersion);
  if (answered >= 0) return answered;
  if (request == InformationRequest::other) {
    writeInConsoleEncoding(2, "seeddict takes no arguments\n\n");
    writeInConsoleEncoding(2, kUsage);
    return kExitUsage;
  }
  Console& console = openProcessConsole(KeyInput::line);
  return makeDictionary(posixFileSystem(), console, systemClock(), [](const char* line) {
    writeInConsoleEncoding(2, "seeddict: ");
    writeInConsoleEncoding(2, line);
    writeInConsoleEncoding(2, "\n");
  });
}
