// The installed program as a new user meets it: `cmake --install` into a temporary
// prefix, then the launcher in a pseudo-terminal with a temporary HOME; what
// --help, -h, --version and a stray argument do to each program (nothing, on any file);
// and `--target uninstall`, which leaves the prefix as it was before the install.

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "tests/e2e/command_run.h"
#include "tests/e2e/programs.h"
#include "tests/e2e/terminal_session.h"
#include "tests/support/record_bytes.h"

namespace e2e {
namespace {

using testkit::modeOf;
using testkit::namesIn;

// Every install writes the build tree's install_manifest.txt, which the uninstall reads:
// the tests that install at the same time take turns.
class ManifestTurn {
public:
  ManifestTurn() : fd_(::open(KOTOBA_BUILD_DIR "/install-manifest.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0644)) {
    if (fd_ >= 0) ::flock(fd_, LOCK_EX);
  }
  ~ManifestTurn() {
    if (fd_ >= 0) ::close(fd_);
  }
  ManifestTurn(const ManifestTurn&) = delete;
  ManifestTurn& operator=(const ManifestTurn&) = delete;

private:
  int fd_;
};

CommandResult install(const std::string& prefix) {
  return runCommand({KOTOBA_CMAKE_COMMAND, "--install", KOTOBA_BUILD_DIR, "--prefix", prefix}, "/");
}

// One install per test program: the prefix lives as long as the suite.
class InstalledTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    prefix_ = new ScratchFolder;
    const ManifestTurn turn;
    const CommandResult install = e2e::install(prefix_->path());
    installed_ = install.status == 0;
    installLog_ = install.output + install.errors;
  }
  static void TearDownTestSuite() {
    delete prefix_;
    prefix_ = nullptr;
  }

  void SetUp() override {
    ASSERT_TRUE(installed_) << installLog_;
    ASSERT_EQ(::mkdir(home_.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(work_.c_str(), 0755), 0);
  }

  static std::string prefix(const std::string& path) { return prefix_->path() + path; }
  std::string defaultMemory() const { return home_ + "/.local/share/kotoba"; }

  // The installed launcher in the 80x24 terminal, in an empty current folder, with
  // nothing but HOME to tell it where her memory lives.
  Launch kotoba(std::vector<std::string> arguments = {}, std::vector<std::string> environment = {}) {
    Launch launch;
    launch.arguments = {prefix("/bin/kotoba")};
    launch.arguments.insert(launch.arguments.end(), arguments.begin(), arguments.end());
    launch.workDirectory = work_;
    launch.frozenTime = kAfternoonSecondPick;
    launch.environment = {"HOME=" + home_};
    launch.environment.insert(launch.environment.end(), environment.begin(), environment.end());
    return launch;
  }

  static ::testing::AssertionResult awaitFirstLine(TerminalSession& talk) {
    if (talk.waitFor([&] { return talk.row(20) == kSeparatorRow && talk.cursor() == Position{21, 1}; })) {
      return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "no first line awaited:\n" << talk.screen();
  }
  // Types a line and waits for the reply row to show `reply`.
  static ::testing::AssertionResult say(TerminalSession& talk, std::u8string_view line,
                                        std::u8string_view reply) {
    talk.type(utf8(line) + "\r");
    if (talk.waitForRow(16, utf8(reply))) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "no reply " << utf8(reply) << ":\n" << talk.screen();
  }

  // Ends the conversation with an empty line: the farewell, and then the launcher's line
  // below it (`said`), which may scroll the screen before it can be read.
  static ::testing::AssertionResult endWith(TerminalSession& talk, std::u8string_view farewell,
                                            const std::string& said = "kotoba: her memory is in ") {
    talk.type("\r");
    const Ending ending = talk.waitExit();
    const size_t at = talk.transcript().find(utf8(farewell));
    if (ending == Ending::exited(0) && at != std::string::npos &&
        talk.transcript().find(said, at) != std::string::npos) {
      return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "ended with " << ending << ", no farewell "
                                         << utf8(farewell) << ":\n" << talk.screen();
  }

  std::string seedFile(const char* name) {
    if (seeds_.path().empty() || !fileExists(seeds_ / "BUN.DAT")) seedDictionary(seeds_.path());
    return readFile(seeds_ / name);
  }

  static ScratchFolder* prefix_;
  static bool installed_;
  static std::string installLog_;
  ScratchFolder root_; // holds HOME and the current folder, and nothing else
  const std::string home_ = root_ / "home";
  const std::string work_ = root_ / "work";
  ScratchFolder seeds_;
};

ScratchFolder* InstalledTest::prefix_ = nullptr;
bool InstalledTest::installed_ = false;
std::string InstalledTest::installLog_;

TEST_F(InstalledTest, PrefixHoldsTheProgramsAndOnlyOurCommandsInBin) {
  for (const std::string& name : namesIn(prefix("/bin"))) {
    EXPECT_EQ(name.rfind("kotoba", 0), 0u) << "not one of ours: bin/" << name;
  }
  EXPECT_EQ(modeOf(prefix("/bin/kotoba")) & 0111, 0111);
  EXPECT_EQ(modeOf(prefix("/bin/kotoba-memory")) & 0111, 0111);
  EXPECT_TRUE(fileExists(prefix("/libexec/kotoba/talk")));
  EXPECT_TRUE(fileExists(prefix("/libexec/kotoba/seeddict")));
  EXPECT_EQ(readFile(prefix("/share/kotoba/JYOGAI.TNG")),
            readFile(std::string(KOTOBA_SOURCE_DIR) + "/data/JYOGAI.TNG"));
  EXPECT_TRUE(fileExists(prefix("/share/man/man1/kotoba-memory.1")));
  for (const char* page : {"kotoba.6", "talk.6", "seeddict.6"}) {
    EXPECT_TRUE(fileExists(prefix("/share/man/man6/") + page)) << page;
  }
}

// The first run makes and seeds her memory folder, a conversation is learned, and the
// next run goes on with it; nothing is written outside HOME.
TEST_F(InstalledTest, FirstRunMakesTheMemoryAndLaterRunsGoOnWithIt) {
  const std::string memory = defaultMemory();
  {
    auto talk = std::make_unique<TerminalSession>(kotoba());
    ASSERT_EQ(talk->startError(), "");
    ASSERT_TRUE(awaitFirstLine(*talk));
    EXPECT_EQ(modeOf(memory), 0700);
    EXPECT_EQ(readFile(memory + "/BUN.DAT"), seedFile("BUN.DAT"));
    EXPECT_EQ(readFile(memory + "/MATRIX.DAT"), seedFile("MATRIX.DAT"));
    EXPECT_EQ(modeOf(memory + "/BUN.DAT"), 0600);
    EXPECT_EQ(modeOf(memory + "/MATRIX.DAT"), 0600);
    EXPECT_EQ(readFile(memory + "/JYOGAI.TNG"), readFile(prefix("/share/kotoba/JYOGAI.TNG")));
    ASSERT_TRUE(say(*talk, u8"ねこ が すき", u8"「ねこ」 って なに ？"));
    ASSERT_TRUE(say(*talk, u8"ねこ です", u8"ねこ よ"));
    // One line names the folder, in which the user does not stand.
    ASSERT_TRUE(endWith(*talk, u8"覚えた新しい 言葉 は 1 個 。じゃ さよなら",
                        "kotoba: made a fresh memory in " + memory + "\r\n"));
    EXPECT_EQ(talk->transcript().find("her memory is in"), std::string::npos) << talk->screen();
  }
  const std::string learned = seedFile("BUN.DAT") + sentenceRecordBytes("ねこ が すき") +
                              sentenceRecordBytes("ねこ です");
  EXPECT_EQ(readFile(memory + "/BUN.DAT"), learned);
  {
    // ねこ is known now: the question is answered from what the first run learned.
    auto talk = std::make_unique<TerminalSession>(kotoba());
    ASSERT_TRUE(awaitFirstLine(*talk));
    ASSERT_TRUE(say(*talk, u8"わたし は ねこ が すき です？", u8"あなた は ねこ が すき よ"));
    ASSERT_TRUE(endWith(*talk, u8"新しい 言葉 は 無かった。じゃ さよなら"));
    EXPECT_EQ(talk->transcript().find("fresh memory"), std::string::npos);
  }
  EXPECT_EQ(readFile(memory + "/BUN.DAT"), learned + sentenceRecordBytes("わたし は ねこ が すき です"));
  // The memory tool beside the launcher finds the same folder with nothing but HOME.
  const CommandResult sentences =
      runCommand({prefix("/bin/kotoba-memory"), "sentences", "--from", "10"}, work_, {"HOME=" + home_});
  EXPECT_EQ(sentences.status, 0) << sentences.errors;
  EXPECT_EQ(sentences.output, utf8(u8"   10  ねこ です\n   11  わたし は ねこ が すき です\n"));
  EXPECT_TRUE(namesIn(work_).empty());
  for (const auto& [path, entry] : folderTree(root_.path())) {
    EXPECT_TRUE(path == "." || path == "/work" || path.rfind("/home", 0) == 0) << path;
  }
}

struct Survivor {
  const char* name;
  const char* kept;    // the file that is there
  const char* missing; // the one that is not
  std::u8string_view message;
};
void PrintTo(const Survivor& test, std::ostream* out) { *out << test.name; }

class SurvivorTest : public InstalledTest, public ::testing::WithParamInterface<Survivor> {};

// seeddict would replace a lone survivor without asking: the launcher seeds nothing,
// and talk says what is missing.
TEST_P(SurvivorTest, OneFileOfThePairIsNeverSeededOver) {
  const std::string memory = defaultMemory();
  ASSERT_EQ(::system(("mkdir -p -m 0700 '" + memory + "'").c_str()), 0);
  const std::string survivor = std::string(3 * 68, 's');
  writeFile(memory + "/" + GetParam().kept, survivor);
  auto talk = std::make_unique<TerminalSession>(kotoba());
  EXPECT_EQ(talk->waitExit(), Ending::exited(255));
  EXPECT_NE(talk->screen().find(utf8(GetParam().message)), std::string::npos) << talk->screen();
  EXPECT_EQ(readFile(memory + "/" + GetParam().kept), survivor);
  EXPECT_FALSE(fileExists(memory + "/" + GetParam().missing));
  EXPECT_NE(talk->transcript().find("kotoba: her memory is in " + memory), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Launcher, SurvivorTest,
    ::testing::Values(Survivor{"SentencesOnly", "BUN.DAT", "MATRIX.DAT", u8"マトリックスファイルがオープンできません"},
                      Survivor{"IndexOnly", "MATRIX.DAT", "BUN.DAT", u8"辞書ファイルがオープンできません"}),
    [](const auto& test) { return std::string(test.param.name); });

// --memory names another folder (made the same way), and wins over KOTOBA_MEMORY, which
// wins over the default.
TEST_F(InstalledTest, MemoryOptionAndVariableChooseTheFolder) {
  const std::string byOption = root_ / "home/elsewhere/mio";
  const std::string byVariable = root_ / "home/from-variable";
  struct Run {
    std::vector<std::string> arguments;
    std::vector<std::string> environment;
    std::string used;
  };
  for (const Run& run : {Run{{"--memory", byOption}, {"KOTOBA_MEMORY=" + byVariable}, byOption},
                         Run{{}, {"KOTOBA_MEMORY=" + byVariable}, byVariable}}) {
    SCOPED_TRACE(run.used);
    Launch launch = kotoba(run.arguments, run.environment);
    launch.standardInput = ""; // the end of the input ends the conversation
    auto talk = std::make_unique<TerminalSession>(launch);
    EXPECT_EQ(talk->waitExit(), Ending::exited(0));
    EXPECT_EQ(modeOf(run.used), 0700);
    EXPECT_EQ(readFile(run.used + "/BUN.DAT"), seedFile("BUN.DAT"));
    EXPECT_NE(talk->transcript().find("kotoba: made a fresh memory in " + run.used), std::string::npos);
  }
  EXPECT_FALSE(fileExists(defaultMemory()));
}

// A memory/ that an older scripts/talk left in the checkout is copied into the default
// folder the first time that holds no memory, and never touched: not moved, not changed,
// and not copied again over what she learned since.
TEST_F(InstalledTest, CheckoutMemoryIsCopiedOnceAndLeftAsItWas) {
  const std::string checkout = root_ / "checkout-memory";
  ASSERT_EQ(::mkdir(checkout.c_str(), 0700), 0);
  ASSERT_EQ(seedDictionary(checkout), "");
  writeFile(checkout + "/BUN.DAT", readFile(checkout + "/BUN.DAT") + sentenceRecordBytes("ねこ です"));
  writeFile(checkout + "/JYOGAI.TNG", "です\r\n");
  const auto checkoutBefore = folderTree(checkout);
  const std::string memory = defaultMemory();
  Launch launch = kotoba({}, {"KOTOBA_TEST_CHECKOUT_MEMORY=" + checkout});
  launch.arguments[0] = KOTOBA_CHECKOUT_LAUNCHER_PATH;
  launch.standardInput = "";
  {
    auto talk = std::make_unique<TerminalSession>(launch);
    EXPECT_EQ(talk->waitExit(), Ending::exited(0));
    EXPECT_NE(talk->transcript().find("kotoba: copied her memory from " + checkout +
                                      " (left as it was) into " + memory + "\r\n"),
              std::string::npos)
        << talk->screen();
    EXPECT_EQ(talk->transcript().find("fresh memory"), std::string::npos);
  }
  for (const char* name : {"BUN.DAT", "MATRIX.DAT", "JYOGAI.TNG"}) {
    EXPECT_EQ(readFile(memory + "/" + name), readFile(checkout + "/" + name)) << name;
  }
  EXPECT_EQ(modeOf(memory), 0700);
  EXPECT_EQ(namesIn(memory).size(), 3u); // no temporary copy left behind
  EXPECT_EQ(folderTree(checkout), checkoutBefore);

  // She learns something in the default folder; the checkout's memory is not copied again.
  const std::string learned = readFile(memory + "/BUN.DAT") + sentenceRecordBytes("いぬ です");
  writeFile(memory + "/BUN.DAT", learned);
  {
    auto talk = std::make_unique<TerminalSession>(launch);
    EXPECT_EQ(talk->waitExit(), Ending::exited(0));
    EXPECT_EQ(talk->transcript().find("copied"), std::string::npos);
  }
  EXPECT_EQ(readFile(memory + "/BUN.DAT"), learned);
  EXPECT_EQ(folderTree(checkout), checkoutBefore);

  // A copy killed between its moves: MATRIX.DAT has its name, BUN.DAT is still in the
  // whole copy's folder. The next run gives it its name.
  removeFile(memory + "/BUN.DAT");
  ASSERT_EQ(::mkdir((memory + "/first-run.new").c_str(), 0700), 0);
  writeFile(memory + "/first-run.new/BUN.DAT", readFile(checkout + "/BUN.DAT"));
  {
    auto talk = std::make_unique<TerminalSession>(launch);
    EXPECT_EQ(talk->waitExit(), Ending::exited(0)) << talk->screen();
  }
  EXPECT_EQ(readFile(memory + "/BUN.DAT"), readFile(checkout + "/BUN.DAT"));
  EXPECT_FALSE(fileExists(memory + "/first-run.new"));
}

// ---- the uninstall -------------------------------------------------------------------

struct Prefix {
  const char* name;
  const char* prefix;                // below the test's folder
  std::vector<const char*> folders;  // made before the install, below the test's folder
  std::vector<const char*> files;    // written there before the install
};
void PrintTo(const Prefix& test, std::ostream* out) { *out << test.name; }

class UninstallTest : public ::testing::TestWithParam<Prefix> {};

// The manifest names every file the install added, and the uninstall removes those and
// the folders the install made, nothing else: what was there before stays, an empty
// folder of the user's among ours included.
TEST_P(UninstallTest, LeavesThePrefixAsItWasBeforeTheInstall) {
  ScratchFolder root;
  for (const char* folder : GetParam().folders) {
    ASSERT_EQ(::mkdir((root.path() + folder).c_str(), 0755), 0) << folder;
  }
  for (const char* file : GetParam().files) writeFile(root.path() + file, file);
  const auto before = folderTree(root.path());
  const std::string prefix = root.path() + GetParam().prefix;

  const ManifestTurn turn;
  const CommandResult installed = install(prefix);
  ASSERT_EQ(installed.status, 0) << installed.output << installed.errors;
  std::string added;
  for (const auto& [path, entry] : folderTree(root.path())) {
    struct stat status {};
    if (!before.contains(path) && ::lstat((root.path() + path).c_str(), &status) == 0 &&
        !S_ISDIR(status.st_mode)) {
      added += root.path() + path + "\n";
    }
  }
  std::string manifest = readFile(std::string(KOTOBA_BUILD_DIR) + "/install_manifest.txt");
  std::vector<std::string> listed;
  for (size_t at = 0, end; at < manifest.size(); at = end + 1) {
    end = manifest.find('\n', at);
    if (end == std::string::npos) end = manifest.size();
    listed.push_back(manifest.substr(at, end - at));
  }
  std::sort(listed.begin(), listed.end());
  std::string sortedManifest;
  for (const std::string& file : listed) sortedManifest += file + "\n";
  EXPECT_EQ(sortedManifest, added);
  EXPECT_NE(added.find(prefix + "/bin/kotoba-memory\n"), std::string::npos) << added;

  const CommandResult uninstalled =
      runCommand({KOTOBA_CMAKE_COMMAND, "--build", KOTOBA_BUILD_DIR, "--target", "uninstall"}, "/");
  EXPECT_EQ(uninstalled.status, 0) << uninstalled.output << uninstalled.errors;
  EXPECT_EQ(folderTree(root.path()), before);
}

INSTANTIATE_TEST_SUITE_P(
    Install, UninstallTest,
    ::testing::Values(Prefix{"IntoAMissingPrefix", "/opt/kotoba", {}, {}},
                      Prefix{"BesideOtherPrograms",
                             "/usr",
                             {"/usr", "/usr/bin", "/usr/share", "/usr/share/man", "/usr/share/man/man1",
                              "/usr/share/doc"},
                             {"/usr/bin/other", "/usr/share/man/man1/other.1"}}),
    [](const auto& test) { return std::string(test.param.name); });

// ---- --help, -h, --version and a stray argument -------------------------------------

enum class Expect { usageOut, versionOut, usageError, ignored };

struct InformationCase {
  const char* name;
  const char* program; // below the prefix
  std::vector<std::string> arguments;
  Expect expect;
  std::string usageStart; // the first words of the usage, or the version line
};
void PrintTo(const InformationCase& test, std::ostream* out) { *out << test.name; }

class InformationTest : public InstalledTest, public ::testing::WithParamInterface<InformationCase> {};

// In an empty folder and in a memory folder alike, no file is read, created or changed
// (HOME and the memory folder included): everything under the test's root stays byte for
// byte as it was.
TEST_P(InformationTest, ChangesNoFile) {
  const InformationCase& c = GetParam();
  ASSERT_EQ(seedDictionary(work_), "");
  installExclusionFile(work_);
  const std::string memoryFolder = work_;
  const std::string emptyFolder = root_ / "empty";
  ASSERT_EQ(::mkdir(emptyFolder.c_str(), 0755), 0);
  for (const std::string& folder : {emptyFolder, memoryFolder}) {
    SCOPED_TRACE(folder == emptyFolder ? "empty folder" : "memory folder");
    const auto before = folderTree(root_.path());
    std::vector<std::string> arguments = {prefix(c.program)};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const CommandResult result =
        runCommand(arguments, folder, {"HOME=" + home_, "KOTOBA_MEMORY=" + folder});
    switch (c.expect) {
    case Expect::usageOut:
      EXPECT_EQ(result.status, 0);
      EXPECT_EQ(result.output.rfind(c.usageStart, 0), 0u) << result.output;
      EXPECT_NE(result.output.find(utf8(u8"使い方")), std::string::npos); // UTF-8, as the console
      EXPECT_EQ(result.errors, "");
      break;
    case Expect::versionOut:
      EXPECT_EQ(result.status, 0);
      EXPECT_EQ(result.output, c.usageStart);
      EXPECT_EQ(result.errors, "");
      break;
    case Expect::usageError:
      EXPECT_EQ(result.status, 2);
      EXPECT_EQ(result.output, "");
      EXPECT_NE(result.errors.find(c.usageStart), std::string::npos) << result.errors;
      break;
    case Expect::ignored: // talk: a conversation that the end of the input ends at once
      EXPECT_EQ(result.output, "");
      EXPECT_EQ(result.status, folder == emptyFolder ? 255 : 0) << result.errors;
      break;
    }
    EXPECT_EQ(folderTree(root_.path()), before);
  }
}

// Under a Shift-JIS locale the usage comes in Shift-JIS, as talk's screen would.
TEST_F(InstalledTest, UsageSpeaksTheConsoleEncoding) {
  const std::vector<std::string> shiftJis = shiftJisLocale(root_ / "locales");
  if (shiftJis.empty()) GTEST_SKIP() << "no Shift-JIS locale can be made here";
  for (const char* program : {"/libexec/kotoba/talk", "/libexec/kotoba/seeddict", "/bin/kotoba"}) {
    SCOPED_TRACE(program);
    const CommandResult utf8Usage = runCommand({prefix(program), "--help"}, work_);
    const CommandResult sjisUsage = runCommand({prefix(program), "--help"}, work_, shiftJis);
    EXPECT_EQ(sjisUsage.status, 0);
    // 使い方 in Shift-JIS, and no UTF-8 form of it.
    EXPECT_NE(sjisUsage.output.find("\x8e\x67\x82\xa2\x95\xfb"), std::string::npos) << sjisUsage.output;
    EXPECT_EQ(sjisUsage.output.find(utf8(u8"使い方")), std::string::npos);
    EXPECT_EQ(sjisUsage.output.substr(0, 40), utf8Usage.output.substr(0, 40)); // the English part
  }
  EXPECT_TRUE(namesIn(work_).empty());
}

// The launcher speaks as talk does because it asks kotoba-memory, found as it finds the
// programs, installed and in the build tree alike; without it, UTF-8.
TEST_F(InstalledTest, TheLauncherAsksKotobaMemoryForTheConsoleEncoding) {
  const std::vector<std::string> shiftJis = shiftJisLocale(root_ / "locales");
  if (shiftJis.empty()) GTEST_SKIP() << "no Shift-JIS locale can be made here";
  const struct {
    std::vector<std::string> environment;
    const char* encoding;
  } locales[] = {{shiftJis, "shift-jis\n"}, {{}, "utf-8\n"}, {{"LC_ALL=C"}, "utf-8\n"}};
  for (const auto& locale : locales) {
    const CommandResult asked =
        runCommand({prefix("/bin/kotoba-memory"), "--console-encoding"}, work_, locale.environment);
    EXPECT_EQ(asked.status, 0);
    EXPECT_EQ(asked.output, locale.encoding);
    EXPECT_EQ(asked.errors, "");
  }
  const std::string sjisUsage = "\x8e\x67\x82\xa2\x95\xfb"; // 使い方
  const CommandResult fromBuild =
      runCommand({std::string(KOTOBA_BUILD_DIR) + "/kotoba", "--help"}, work_, shiftJis);
  EXPECT_EQ(fromBuild.status, 0);
  EXPECT_NE(fromBuild.output.find(sjisUsage), std::string::npos) << fromBuild.output;

  // A launcher with no kotoba-memory beside it.
  const std::string alone = root_ / "alone";
  ASSERT_EQ(::mkdir(alone.c_str(), 0755), 0);
  writeFile(alone + "/kotoba", readFile(prefix("/bin/kotoba")));
  ASSERT_EQ(::chmod((alone + "/kotoba").c_str(), 0755), 0);
  const CommandResult unasked = runCommand({alone + "/kotoba", "--help"}, work_, shiftJis);
  EXPECT_EQ(unasked.status, 0);
  EXPECT_NE(unasked.output.find(utf8(u8"使い方")), std::string::npos) << unasked.output;
  EXPECT_EQ(unasked.errors, "");
  EXPECT_TRUE(namesIn(work_).empty());
}

// A usage that cannot be written is not a success.
TEST_F(InstalledTest, UsageIntoAFullDiskFails) {
  for (const char* program : {"/libexec/kotoba/talk", "/libexec/kotoba/seeddict", "/bin/kotoba"}) {
    for (const char* option : {"--help", "--version"}) {
      const CommandResult result =
          runCommand({"/bin/sh", "-c", "\"$0\" \"$1\" >/dev/full", prefix(program), option}, work_);
      EXPECT_EQ(result.status, 1) << program << " " << option << ": " << result.errors;
    }
  }
  EXPECT_TRUE(namesIn(work_).empty());
}

const char kTalk[] = "/libexec/kotoba/talk";
const char kSeeddict[] = "/libexec/kotoba/seeddict";
const char kKotoba[] = "/bin/kotoba";

INSTANTIATE_TEST_SUITE_P(
    Programs, InformationTest,
    ::testing::Values(
        InformationCase{"TalkHelp", kTalk, {"--help"}, Expect::usageOut, "Usage: talk"},
        InformationCase{"TalkH", kTalk, {"-h"}, Expect::usageOut, "Usage: talk"},
        InformationCase{"TalkHelpAfterSwapOption", kTalk, {"/S", "x", "-h"}, Expect::usageOut,
                        "Usage: talk"},
        InformationCase{"TalkVersion", kTalk, {"--version"}, Expect::versionOut, "talk (kotoba) 1.0\n"},
        InformationCase{"TalkUnknown", kTalk, {"--bogus"}, Expect::ignored, ""},
        InformationCase{"SeeddictHelp", kSeeddict, {"--help"}, Expect::usageOut, "Usage: seeddict"},
        InformationCase{"SeeddictH", kSeeddict, {"-h"}, Expect::usageOut, "Usage: seeddict"},
        InformationCase{"SeeddictVersion", kSeeddict, {"--version"}, Expect::versionOut,
                        "seeddict (kotoba) 1.0\n"},
        InformationCase{"SeeddictUnknown", kSeeddict, {"--bogus"}, Expect::usageError,
                        "Usage: seeddict"},
        InformationCase{"SeeddictY", kSeeddict, {"y"}, Expect::usageError, "Usage: seeddict"},
        InformationCase{"KotobaHelp", kKotoba, {"--help"}, Expect::usageOut, "Usage: kotoba"},
        InformationCase{"KotobaH", kKotoba, {"--memory", "/nowhere", "-h"}, Expect::usageOut,
                        "Usage: kotoba"},
        InformationCase{"KotobaVersion", kKotoba, {"--version"}, Expect::versionOut, "kotoba 1.0\n"},
        InformationCase{"KotobaUnknown", kKotoba, {"--bogus"}, Expect::usageError,
                        "kotoba: unknown argument: --bogus\nTry 'kotoba --help'.\n"},
        InformationCase{"MemoryToolConsoleEncoding", "/bin/kotoba-memory", {"--console-encoding"},
                        Expect::versionOut, "utf-8\n"}),
    [](const auto& test) { return std::string(test.param.name); });

} // namespace
} // namespace e2e
