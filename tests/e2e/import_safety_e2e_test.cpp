// kotoba-memory import, the real binary, on texts a person or a failed copy leaves: a
// version-2 export cut anywhere is refused and changes nothing, a version-1 export is
// taken with a warning, and a text that check would find fault with is taken as it is,
// with check's findings on the errors.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/command_run.h"
#include "tests/e2e/programs.h"
#include "tests/support/record_bytes.h"

namespace e2e {
namespace {

const std::string kVersion2 = "kotoba-memory export 2\n";
const std::string kVersion1 = "kotoba-memory export 1\n";
// Two sentences and three entries, clean as check sees them.
const std::string kRecords =
    "s 1 neko ga suki\n"
    "s 2 inu desu\n"
    "w 1 neko 1\n"
    "w 2 suki 1\n"
    "w 3 inu 2\n";
const std::string kEnd = "end 2 sentences 3 entries\n";

class ImportSafetyTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_FALSE(memory_.path().empty());
    ASSERT_FALSE(work_.path().empty());
    ASSERT_EQ(seedDictionary(memory_.path()), "");
  }

  CommandResult tool(const std::vector<std::string>& arguments) {
    std::vector<std::string> line = {KOTOBA_MEMORY_TOOL_PATH, "--memory", memory_.path()};
    line.insert(line.end(), arguments.begin(), arguments.end());
    return runCommand(line, work_.path());
  }

  CommandResult import(const std::string& text) {
    writeFile(file(), text);
    return tool({"import", file()});
  }

  std::string file() const { return work_ / "memory.txt"; }

  ScratchFolder memory_;
  ScratchFolder work_;
};

// Every size short of the whole: status 2, the memory folder as it was (the pair byte for
// byte, no file left), and a message that says the export is incomplete once the header
// is there to say it is one.
TEST_F(ImportSafetyTest, EveryCutOfAVersion2ExportIsRefusedAndChangesNothing) {
  const std::string text = kVersion2 + kRecords + kEnd;
  const auto before = folderTree(memory_.path());
  for (std::size_t size = 0; size < text.size(); ++size) {
    const CommandResult cut = import(text.substr(0, size));
    EXPECT_EQ(cut.status, 2) << size << ": " << cut.errors;
    EXPECT_EQ(cut.output, "") << size;
    EXPECT_NE(cut.errors.find("; nothing changed\n"), std::string::npos) << size << ": " << cut.errors;
    if (size >= kVersion2.size() - 1) {
      EXPECT_NE(cut.errors.find("the export is incomplete"), std::string::npos)
          << size << ": " << cut.errors;
    }
    ASSERT_EQ(folderTree(memory_.path()), before) << "cut at " << size;
  }
  const CommandResult whole = import(text);
  EXPECT_EQ(whole.status, 0) << whole.errors;
  EXPECT_TRUE(whole.output.starts_with("imported 2 sentences and 3 word entries\nkept the memory it replaced in backups/"));
  EXPECT_EQ(whole.errors, "");
  EXPECT_EQ(readFile(memory_ / "BUN.DAT"),
            sentenceRecordBytes("neko ga suki") + sentenceRecordBytes("inu desu"));
  EXPECT_EQ(readFile(memory_ / "MATRIX.DAT"), wordEntryBytes("neko", {1}) +
                                                  wordEntryBytes("suki", {1}) +
                                                  wordEntryBytes("inu", {2}));
}

// What each text gives: its status and every line on the errors; a refused text leaves the
// memory folder as it was.
TEST_F(ImportSafetyTest, TheEndLineDecidesAndAVersion1ExportIsTakenWithAWarning) {
  const std::string name = work_ / "memory.txt";
  const struct {
    const char* what;
    std::string text;
    int status;
    std::string errors;
  } cases[] = {
      {"version 1", kVersion1 + kRecords, 0,
       "kotoba-memory: " + name +
           " is a version-1 export, without an end line: its completeness cannot be checked\n"},
      {"version 2 with notes after its end", kVersion2 + kRecords + kEnd + "\n# done\n", 0, ""},
      {"no end line", kVersion2 + kRecords, 2,
       "kotoba-memory: " + name +
           ": the export is incomplete: it has no end line (it ends after line 6, with 2 "
           "sentences and 3 entries); nothing changed\n"},
      {"an entry lost", kVersion2 + kRecords + "end 2 sentences 4 entries\n", 2,
       "kotoba-memory: " + name +
           " line 7: the export is incomplete: its end line counts 2 sentences and 4 entries, "
           "the text holds 2 and 3; nothing changed\n"},
      {"a sentence lost", kVersion2 + kRecords + "end 3 sentences 3 entries\n", 2,
       "kotoba-memory: " + name +
           " line 7: the export is incomplete: its end line counts 3 sentences and 3 entries, "
           "the text holds 2 and 3; nothing changed\n"},
      {"no line feed after the end line", kVersion2 + kRecords + "end 2 sentences 3 entries", 2,
       "kotoba-memory: " + name +
           " line 7: the export is incomplete: it ends inside this line, which has no line "
           "feed; nothing changed\n"},
  };
  for (const auto& c : cases) {
    const auto before = folderTree(memory_.path());
    const CommandResult imported = import(c.text);
    EXPECT_EQ(imported.status, c.status) << c.what << ": " << imported.errors;
    EXPECT_EQ(imported.errors, c.errors) << c.what;
    if (c.status == 0) {
      EXPECT_TRUE(imported.output.starts_with("imported 2 sentences and 3 word entries\nkept the memory it replaced in backups/")) << c.what;
      EXPECT_EQ(tool({"check"}).status, 0) << c.what;
    } else {
      EXPECT_EQ(folderTree(memory_.path()), before) << c.what;
    }
  }
}

// Texts that begin like an export, or end like one, and go on: each keyword is taken only
// whole, so each is refused, status 2, and the memory folder stays as it was.
TEST_F(ImportSafetyTest, AKeywordThatGoesOnIsRefusedAndChangesNothing) {
  const std::string name = work_ / "memory.txt";
  const std::string notAnExport =
      "kotoba-memory: " + name +
      " line 1: not an export of kotoba-memory (its first line is \"kotoba-memory export 2\", "
      "or \"kotoba-memory export 1\" in an older export); nothing changed\n";
  const struct {
    const char* what;
    std::string text;
    std::string errors;
  } cases[] = {
      {"a header with 13 more bytes", "kotoba-memory export 2" + std::string(13, 'X') + "\n" + kRecords + kEnd,
       notAnExport},
      {"a longer word in the end line", kVersion2 + "end 0 sentencesXYZW 0 entries\n",
       "kotoba-memory: " + name +
           " line 2: the export is incomplete: its end line is not whole (\"end S sentences E "
           "entries\"); nothing changed\n"},
      {"a version-1 header with 4 more bytes", "kotoba-memory export 1XYZW\n", notAnExport},
  };
  const auto before = folderTree(memory_.path());
  for (const auto& c : cases) {
    const CommandResult imported = import(c.text);
    EXPECT_EQ(imported.status, 2) << c.what << ": " << imported.errors;
    EXPECT_EQ(imported.output, "") << c.what;
    EXPECT_EQ(imported.errors, c.errors) << c.what;
    ASSERT_EQ(folderTree(memory_.path()), before) << c.what;
  }
}

// A slot past the last sentence and a repeated word, as a hand edit leaves them: imported
// byte for byte, status 0, and check's findings on the errors, worded as check words them.
TEST_F(ImportSafetyTest, AnImportShowsWhatCheckFindsInTheNewMemory) {
  const std::string edited =
      "s 1 neko ga suki\n"
      "s 2 inu desu\n"
      "w 1 neko 1\n"
      "w 2 inu 2 9\n"
      "w 3 neko 2\n";
  for (const bool version2 : {true, false}) {
    const std::string text =
        version2 ? kVersion2 + edited + kEnd : kVersion1 + edited;
    const CommandResult imported = import(text);
    EXPECT_EQ(imported.status, 0) << imported.errors;
    EXPECT_TRUE(imported.output.starts_with("imported 2 sentences and 3 word entries\nkept the memory it replaced in backups/"));
    EXPECT_EQ(readFile(memory_ / "MATRIX.DAT"), wordEntryBytes("neko", {1}) +
                                                    wordEntryBytes("inu", {2, 9}) +
                                                    wordEntryBytes("neko", {2}));
    const CommandResult check = tool({"check"});
    EXPECT_EQ(check.status, 1);
    EXPECT_EQ(check.output,
              "MATRIX.DAT record 2: slot 2 holds sentence 9, past the last sentence (2)\n"
              "MATRIX.DAT record 3: the word of record 1 again\n");
    const std::string warning =
        version2 ? "" : "kotoba-memory: " + file() +
                            " is a version-1 export, without an end line: its completeness "
                            "cannot be checked\n";
    EXPECT_EQ(imported.errors,
              warning + check.output +
                  "kotoba-memory: imported as the text has it; check finds 2 things in the new "
                  "memory (above)\n");
  }
}

} // namespace
} // namespace e2e
