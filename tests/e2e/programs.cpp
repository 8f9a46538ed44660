#include "tests/e2e/programs.h"

#include <ftw.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

namespace e2e {

namespace {

int removeEntry(const char* path, const struct stat*, int, struct FTW*) { return ::remove(path); }

} // namespace

WorkDirectory::WorkDirectory() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/kotoba-e2e-XXXXXX";
  if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
}

WorkDirectory::~WorkDirectory() {
  if (!path_.empty()) ::nftw(path_.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
}

std::string readFile(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const std::string& file, const std::string& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool fileExists(const std::string& file) {
  struct stat status {};
  return ::stat(file.c_str(), &status) == 0;
}

void removeFile(const std::string& file) { ::unlink(file.c_str()); }

Launch talkLaunch(const std::string& directory, const std::string& frozenTime) {
  Launch launch;
  launch.arguments = {KOTOBA_TALK_PATH};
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

std::string seedDictionary(const std::string& directory) {
  Launch launch = seeddictLaunch(directory);
  launch.standardInput = "";
  TerminalSession seeddict(launch);
  if (!seeddict.startError().empty()) return seeddict.startError();
  const Ending ending = seeddict.waitExit();
  if (ending != Ending::exited(0)) {
    std::string report = "seeddict ended with ";
    report += ending.kind == Ending::Kind::exited ? "status " + std::to_string(ending.value)
                                                  : "no status";
    return report + "\n" + seeddict.screen();
  }
  return {};
}

std::vector<std::string> screenRows(const std::string& reply, const std::string& input) {
  const std::string separator(80, '-');
  return {
      separator,
      std::string(30, ' ') + utf8(u8"ルミナコトバ Ver1.00"),
      separator,
      utf8(u8"・品詞ごとにスペース（全角／半角 どちらでもよい）で 区切って下さい。"),
      "",
      utf8(u8"    例：きょう　は　いい　てんき　だね"),
      "",
      utf8(u8"・終了は、リターンのみを入力して下さい。"),
      utf8(u8"・１行の最大入力可能数は、68 文字（全角 34 文字）です。"),
      utf8(u8"・終了するときは、リターンのみを入力。"),
      "",
      "",
      separator,
      utf8(u8"［ 汐凪ミオ ］"),
      separator,
      reply,
      "",
      separator,
      utf8(u8"［ あなた ］"),
      separator,
      input,
  };
}

void installExclusionFile(const std::string& directory) {
  const std::string shipped = readFile(std::string(KOTOBA_SOURCE_DIR) + "/data/JYOGAI.TNG");
  // Shift-JIS literals: the execution character set of every target.
  writeFile(directory + "/JYOGAI.TNG", shipped.empty() ? "です\r\nから\r\nまで\r\n" : shipped);
}

} // namespace e2e
