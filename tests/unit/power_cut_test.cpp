// Power cuts at every moment of a conversation and of seeddict's replacement of the pair,
// each with many random subsets of the writes not yet synced: no link ever points at a
// sentence that is not on disk, and the pair is the old one or the new one, and the new
// one once seeddict has said so. The same search run on programs that skip their syncs
// finds the faults, so it can see them.

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>

#include "learning/learning_files.h"
#include "learning/record_formats.h"
#include "seeddict/seed_dictionary.h"
#include "talk/conversation.h"
#include "tests/support/drawn_segmenter.h"
#include "tests/support/fixed_clock.h"
#include "tests/support/memory_file_system.h"
#include "tests/support/power_cut_file_system.h"
#include "tests/support/record_bytes.h"
#include "tests/support/scripted_console.h"

namespace {

using Files = PowerCutFileSystem::Files;

constexpr int kSubsetsPerMoment = 100;

Files seedPair() {
  MemoryFileSystem fs;
  ScriptedConsole console;
  makeDictionary(fs, console, backupClock);
  return {{kSentenceFileName, fs.files[kSentenceFileName]}, {kIndexFileName, fs.files[kIndexFileName]}};
}

std::string wholeRecords(const Files& files, const char* name, std::size_t size) {
  const auto found = files.find(name);
  if (found == files.end()) return {};
  return found->second.substr(0, found->second.size() / size * size);
}

// Empty, or the first link (after the start-up repair) to a sentence that is not there:
// past the end of BUN.DAT, or a record that never reached the disk (zeros).
std::string danglingLink(const Files& files) {
  const std::string sentences = wholeRecords(files, kSentenceFileName, kSentenceRecordSize);
  const std::string index = wholeRecords(files, kIndexFileName, kWordEntrySize);
  const std::size_t count = sentences.size() / kSentenceRecordSize;
  for (std::size_t at = 0; at < index.size(); at += kWordEntrySize) {
    for (int slot = 0; slot < kSentenceSlots; ++slot) {
      const std::size_t field = at + kWordFieldSize + 2 * static_cast<std::size_t>(slot);
      const unsigned number =
          static_cast<unsigned char>(index[field]) | static_cast<unsigned char>(index[field + 1]) << 8;
      if (number == 0) break;
      if (number > count || sentences[(number - 1) * kSentenceRecordSize] == '\0') {
        return "entry " + std::to_string(at / kWordEntrySize + 1) + " links sentence " +
               std::to_string(number) + " of " + std::to_string(count);
      }
    }
  }
  return {};
}

struct Search {
  int moments = 0;
  int rewrites = 0; // entries of MATRIX.DAT rewritten in place
  int cuts = 0;
  int faults = 0;
  std::string firstFault;
  void note(const std::string& fault) {
    ++cuts;
    if (fault.empty()) return;
    if (faults++ == 0) firstFault = fault;
  }
};

// A conversation that stores lines, links them, asks about new words, learns the answers
// and recalls one; a power cut after each change to the files. `segmented`: the lines
// are typed without their spaces and segmented, so that the links come from the pass
// that segmentation made.
Search cutDuringAConversation(bool fileSyncsIgnored, bool segmented = false) {
  Files start = seedPair();
  start[kExclusionFileName] = "\x82\xb7\x82\xe9"; // する
  PowerCutFileSystem fs(start);
  fs.fileSyncsIgnored = fileSyncsIgnored;
  std::mt19937 random(2026);
  Search search;
  std::string index = start.at(kIndexFileName);
  fs.afterChange = [&] {
    ++search.moments;
    const std::string now = fs.current()[kIndexFileName];
    if (now.size() == index.size() && now != index) ++search.rewrites;
    index = now;
    for (int i = 0; i < kSubsetsPerMoment; ++i) search.note(danglingLink(fs.afterPowerCut(random)));
  };
  std::string keys = "ねこ が すき だよ\r"
                     "ねこ は ちいさな どうぶつ\r"
                     "ちいさな いぬ も すき\r"
                     "いぬ は おおきな こえ\r"
                     "おおきな こえ が すき\r"
                     "ねこ と いぬ が すき\r"
                     "こえ の おおきな ねこ\r"
                     "ねこ は どこ ？\r"
                     "\r";
  if (segmented) std::erase(keys, ' ');
  ScriptedConsole console(keys);
  FixedClock clock;
  Services services{console, clock};
  static ConversationState state;
  state = {};
  const char* argv[] = {"talk"};
  EXPECT_EQ(startTalk(state, services, fs, readTalkOptions(1, argv)), 0);
  DrawnSegmenter segmenter(state.files);
  if (segmented) services.typedLineFilter = &segmenter;
  EXPECT_EQ(talkUntilEnd(state, services), 0) << console.text;
  EXPECT_GT(fs.current().at(kIndexFileName).size(), start.at(kIndexFileName).size())
      << "the conversation learned no word";
  return search;
}

TEST(PowerCut, NoLinkEverPointsAtASentenceThatIsNotOnDisk) {
  for (const bool segmented : {false, true}) {
    SCOPED_TRACE(segmented ? "segmented" : "spaced");
    const Search search = cutDuringAConversation(false, segmented);
    EXPECT_EQ(search.faults, 0) << search.firstFault;
    EXPECT_GT(search.moments, 20);
    EXPECT_GT(search.rewrites, 2) << "no entry was linked in place";
    std::printf("%s: %d moments of a conversation, %d power cuts, no dangling link\n",
                segmented ? "segmented" : "spaced", search.moments, search.cuts);
  }
}

TEST(PowerCut, TheSearchFindsDanglingLinksWhenTheSentencesAreNotSynced) {
  for (const bool segmented : {false, true}) {
    SCOPED_TRACE(segmented ? "segmented" : "spaced");
    const Search search = cutDuringAConversation(true, segmented);
    EXPECT_GT(search.faults, 0);
    std::printf("without the syncs (%s): %d of %d power cuts leave a dangling link, first: %s\n",
                segmented ? "segmented" : "spaced", search.faults, search.cuts,
                search.firstFault.c_str());
  }
}

std::size_t outsideBackups(const std::map<std::string, std::string>& files) {
  std::size_t count = 0;
  for (const auto& [name, bytes] : files) count += name.rfind("backups/", 0) != 0;
  return count;
}

// Empty, or a backup under its name that is not the whole replaced pair (what is left in
// backups/.incomplete is removed by the next backup).
std::string tornBackup(const std::map<std::string, std::string>& files, const Files& replaced) {
  std::map<std::string, Files> backups;
  for (const auto& [name, bytes] : files) {
    if (name.rfind("backups/", 0) != 0 || name.rfind("backups/.incomplete/", 0) == 0) continue;
    const std::size_t slash = name.rfind('/');
    backups[name.substr(0, slash)][name.substr(slash + 1)] = bytes;
  }
  for (const auto& [folder, pair] : backups) {
    if (pair != replaced) return folder + " is not the whole replaced pair";
  }
  return {};
}

// seeddict over a learned pair, with a power cut after each change: the next start
// (talk's, which completes a pending replacement) finds the learned pair or the seed
// pair, and the seed pair once seeddict has reported success.
Search cutDuringAReplacement(bool fileSyncsIgnored, bool folderSyncsIgnored) {
  const Files seeds = seedPair();
  Files learned = seeds;
  learned[kSentenceFileName] += sentenceRecordBytes("ねこ が すき");
  learned[kIndexFileName] += wordEntryBytes("ねこ", {9});
  PowerCutFileSystem fs(learned);
  fs.fileSyncsIgnored = fileSyncsIgnored;
  fs.folderSyncsIgnored = folderSyncsIgnored;
  std::mt19937 random(2027);
  Search search;
  bool reported = false;
  const auto cut = [&] {
    ++search.moments;
    for (int i = 0; i < kSubsetsPerMoment; ++i) {
      MemoryFileSystem next;
      for (const auto& [name, bytes] : fs.afterPowerCut(random)) next.files[name] = bytes;
      ScriptedConsole console;
      LearningFiles files;
      if (openLearningFiles(next, console, files) != 0) {
        search.note("talk does not start: " + console.text);
        continue;
      }
      const Files pair = {{kSentenceFileName, next.files[kSentenceFileName]},
                          {kIndexFileName, next.files[kIndexFileName]}};
      const std::string backupFault = tornBackup(next.files, learned);
      if (outsideBackups(next.files) != 2) {
        search.note("a temporary file is left");
      } else if (!backupFault.empty()) {
        search.note(backupFault);
      } else if (pair == seeds) {
        search.note("");
      } else if (pair == learned && !reported) {
        search.note("");
      } else {
        search.note(pair == learned ? "the learned pair after seeddict's success"
                                    : "neither pair: BUN.DAT of " +
                                          std::to_string(pair.at(kSentenceFileName).size()) +
                                          " bytes, MATRIX.DAT of " +
                                          std::to_string(pair.at(kIndexFileName).size()));
      }
    }
  };
  fs.afterChange = cut;
  ScriptedConsole console("y\n");
  EXPECT_EQ(makeDictionary(fs, console, backupClock), 0) << console.text;
  EXPECT_EQ(tornBackup(fs.current(), learned), "");
  EXPECT_EQ(fs.current()["backups/0001-20261220-193000/MATRIX.DAT"], learned[kIndexFileName]);
  reported = true;
  cut();
  return search;
}

TEST(PowerCut, TheReplacedPairIsTheOldOrTheNewOne) {
  const Search search = cutDuringAReplacement(false, false);
  EXPECT_EQ(search.faults, 0) << search.firstFault;
  std::printf("%d moments of a replacement, %d power cuts, always one whole pair\n",
              search.moments, search.cuts);
}

TEST(PowerCut, TheSearchFindsTheFaultsOfAReplacementWithoutSyncs) {
  EXPECT_GT(cutDuringAReplacement(true, false).faults, 0) << "files not synced";
  EXPECT_GT(cutDuringAReplacement(false, true).faults, 0) << "the folder not synced";
}

} // namespace
