/*
 * Prepares a directory for talk and describes how to start the programs in it. A Launch only
 * describes a run: tests hand talk's to a TerminalSession, while seedDictionary passes seeddict's
 * to runPiped and waits for its end. Tests seed the directory and install the exclusion file
 * before they start talk there.
 */
#include "tests/e2e/programs.h"


namespace e2e {

Launch talkLaunch(const std::string& directory, const std::string& frozenTime) {
  Launch launch;
  launch.arguments = {KOTOBA_TALK_PATH};
  // No argument names the memory, so the work directory decides which files talk uses.
  launch.workDirectory = directory;
  launch.frozenTime = frozenTime;
  return launch;
}

Launch seeddictLaunch(const std::string& directory) {
  Launch launch;
  launch.arguments = {KOTOBA_SEEDDICT_PATH};
  launch.workDirectory = directory;
  return launch;
}

testkit::RunResult runPiped(const Launch& launch, const std::string& input) {
  testkit::RunOptions options;
  options.directory = launch.workDirectory;
  options.input = input;
  options.environment = programEnvironment(launch);
  options.timeoutSeconds = kDefaultTimeoutMs / 1000.0;
  // The program path goes to runProgram separately, so the arguments must hold at least that one
  // element.
  std::vector<std::string> arguments(launch.arguments.begin() + 1, launch.arguments.end());
  return testkit::runProgram(launch.arguments[0], arguments, options);
}

std::string seedDictionary(const std::string& directory) {
  const testkit::RunResult result = runPiped(seeddictLaunch(directory), "");
  if (result.exitStatus == 0) return {};
  // A negative exit status means that a signal ended the run.
  return "seeddict ended with " +
         (result.exitStatus >= 0 ? "status " + std::to_string(result.exitStatus)
                                 : "signal " + std::to_string(result.signal)) +
         "\n" + result.console;
}

// The position in the list is the screen row: the reply is the 16th entry, the input the 21st.
std::vector<std::string> screenRows(const std::string& reply, const std::string& input) {
  return {
      kSeparatorRow,
      std::string(30, ' ') + utf8(u8"ルミナコトバ Ver1.00"),
      kSeparatorRow,
      utf8(u8"・品詞ごとにスペース（全角／半角 どちらでもよい）で 区切って下さい。"),
      "",
      utf8(u8"    例：きょう　は　いい　てんき　だね"),
      "",
      utf8(u8"・終了は、リターンのみを入力して下さい。"),
      utf8(u8"・１行の最大入力可能数は、68 文字（全角 34 文字）です。"),
      utf8(u8"・終了するときは、リターンのみを入力。"),
      "",
      "",
      kSeparatorRow,
      utf8(u8"［ 汐凪ミオ ］"),
      kSeparatorRow,
      reply,
      "",
      kSeparatorRow,
      utf8(u8"［ あなた ］"),
      kSeparatorRow,
      input,
  };
}

void installExclusionFile(const std::string& directory) {
  const std::string shipped = readFile(std::string(KOTOBA_SOURCE_DIR) + "/data/JYOGAI.TNG");
  // Shift-JIS literals: the execution character set of every target.
  writeFile(directory + "/JYOGAI.TNG", shipped.empty() ? "です\r\nから\r\nまで\r\n" : shipped);
}

} // namespace e2e
