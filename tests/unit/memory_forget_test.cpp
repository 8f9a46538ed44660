// kotoba-memory forget on the in-memory file system: the rule against a reference that
// forgets one sentence at a time, on random and damaged memories; the command line; and
// the replacement's all or nothing (a refusal, a fault, a lock held) leaving the pair as
// it was.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "learning/pair_replacement.h"
#include "learning/sentence_forgetting.h"
#include "memory_tool/command_arguments.h"
#include "memory_tool/memory_check.h"
#include "memory_tool/memory_forget.h"
#include "tests/support/memory_round_trip.h"
#include "tests/support/record_bytes.h"

namespace {

// ---- The reference --------------------------------------------------------------------

// A pair as records, the torn tails apart.
struct ForgetPair {
  // One string per whole record, in file order, so sentence number n is sentences[n - 1].
  std::vector<std::string> sentences;
  // Bytes after the last whole record: shorter than a record, and empty when the file ends on a
  // record boundary.
  std::string sentenceTail;
  std::vector<std::string> entries;
  std::string entryTail;
};

// Cuts both files at record boundaries and loses nothing: sentenceBytes and entryBytes join the
// parts into the same bytes again.
ForgetPair splitPair(const std::string& sentences, const std::string& entries) {
  ForgetPair pair;
  std::size_t at = 0;
  // Runs only while a whole record is left, so `at` ends on the first byte of the tail. With
  // 68-byte records, 140 bytes give records at 0 and 68 and a tail of 4 bytes.
  for (; at + kSentenceRecordSize <= sentences.size(); at += kSentenceRecordSize) {
    pair.sentences.push_back(sentences.substr(at, kSentenceRecordSize));
  }
  // When no tail is left, `at` equals the size, for which substr gives an empty string and does
  // not throw.
  pair.sentenceTail = sentences.substr(at);
  for (at = 0; at + kWordEntrySize <= entries.size(); at += kWordEntrySize) {
    pair.entries.push_back(entries.substr(at, kWordEntrySize));
  }
  pair.entryTail = entries.substr(at);
  return pair;
}

// Reads slot 0 to 9 of an entry, two bytes each from offset 22, low byte first: 0x41 0x9C is
// 0x9C41, or 40001. The casts to unsigned char matter, since a byte of 0x80 or more could
// otherwise be sign-extended and spoil the number.
unsigned slotOf(const std::string& entry, int slot) {
  return static_cast<unsigned char>(entry[22 + 2 * slot]) |
         static_cast<unsigned char>(entry[23 + 2 * slot]) << 8;
}

// The inverse of slotOf. The number has to fit 16 bits, because the bits above those are lost.
void setSlot(std::string& entry, int slot, unsigned number) {
  entry[22 + 2 * slot] = static_cast<char>(number & 0xFF);
  entry[23 + 2 * slot] = static_cast<char>(number >> 8);
}

// Record k removed, the slots holding k dropped, every slot s > k made s - 1, the entries
// left empty that had a slot removed.
void forgetOne(ForgetPair& pair, unsigned k) {
  // k counts from 1 and must name a record that is still there; 0 or a number past the end would
  // make this erase undefined.
  pair.sentences.erase(pair.sentences.begin() + (k - 1));
  std::vector<std::string> kept;
  // Taken by copy, since the slots are rewritten below before it is known whether the entry stays.
  for (std::string entry : pair.entries) {
    std::vector<unsigned> slots;
    bool had = false;
    for (int slot = 0; slot < 10; ++slot) {
      const unsigned s = slotOf(entry, slot);
      // Looks at the slots before anything is dropped, which is what tells an entry that never had
      // a sentence from one that has just lost its last.
      had = had || s != 0;
      // An empty slot is 0, which is neither k nor above it, so it is carried over and keeps its
      // place among the others. With k = 3, the slots 1 3 4 become 1 3: the 3 goes and the 4 moves
      // up.
      if (s != k) slots.push_back(s > k ? s - 1 : s);
    }
    // Each dropped slot shortened the list, so zeros fill it up to ten again and the loop below
    // overwrites what the old last slots held.
    slots.resize(10, 0);
    for (int slot = 0; slot < 10; ++slot)
      setSlot(entry, slot, slots[static_cast<std::size_t>(slot)]);
    const bool has = std::any_of(slots.begin(), slots.end(), [](unsigned s) { return s != 0; });
    // Removes an entry only if it had a number before and has none now. With k = 3, {3} goes, {1,
    // 3} stays as {1}, and an entry with no numbers at all stays.
    if (!had || has) kept.push_back(entry);
  }
  pair.entries = kept;
}

// Joins the records and the tail as BUN.DAT should hold them, so that a comparison covers the torn
// tail as well.
std::string sentenceBytes(const ForgetPair& pair) {
  std::string bytes;
  for (const std::string& record : pair.sentences) bytes += record;
  return bytes + pair.sentenceTail;
}

// The same for MATRIX.DAT, after forgetOne has taken out and renumbered entries.
std::string entryBytes(const ForgetPair& pair) {
  std::string bytes;
  for (const std::string& record : pair.entries) bytes += record;
  return bytes + pair.entryTail;
}

// ---- Running the command --------------------------------------------------------------

struct ForgetRun {
  int status;
  std::string output;
  std::string errors;
};

// The command as the table of commands hands it over: --word and --dry-run as flags, the
// rest as operands in order.
ForgetRun forgetIn(MemoryToolHarness& harness, const std::vector<std::string>& arguments) {
  // Flags are picked out wherever they stand among the arguments, so a test can put --dry-run
  // before or after an operand.
  CommandArguments given;
  std::vector<const char*> operands;
  for (const std::string& argument : arguments) {
    if (argument == "--word") {
      given.values['w'] = "";
    } else if (argument == "--dry-run") {
      given.values['n'] = "";
    } else {
      // The pointers lead into the strings of `arguments`, which outlive the call of runForget
      // below.
      operands.push_back(argument.c_str());
    }
  }
  given.count = static_cast<int>(operands.size());
  // Taken only after the last push_back, since a growing vector moves its array and would leave an
  // earlier pointer dangling.
  given.operands = operands.data();
  // Cleared so that a second run on the same harness returns its own text alone, not that of the
  // run before it.
  harness.output.bytes.clear();
  harness.errorOutput.bytes.clear();
  const int status = runForget(harness.tool, given);
  return {status, harness.output.bytes, harness.errorOutput.bytes};
}

// What check finds, each line without its numbers: the kinds of finding.
std::set<std::string> findingKinds(MemoryToolHarness& harness) {
  StringSink sink;
  TextOutput out(sink);
  EXPECT_GE(writeFindings(harness.tool, out), 0);
  // The sink is read directly below, so whatever the output still holds back has to reach it
  // first.
  out.flush();
  std::set<std::string> kinds;
  std::string line;
  // Digits are left out because forgetting renumbers records: the same finding may name another
  // number afterwards. Findings that differ only in their numbers fall together into one kind.
  // Bytes of multi-byte characters are never in the range '0' to '9', so such text stays whole.
  for (const char c : sink.bytes) {
    if (c == '\n') {
      kinds.insert(line);
      line.clear();
    } else if (c < '0' || c > '9') {
      line += c;
    }
  }
  return kinds;
}

// The names of the memory folder other than backups/.
std::map<std::string, std::string> liveFiles(const MemoryFileSystem& fileSystem) {
  // Backups are left out so that one made before a failure does not count as a change. All other
  // names count, so a temporary file or marker left behind shows up as a difference.
  std::map<std::string, std::string> live;
  for (const auto& [name, bytes] : fileSystem.files) {
    if (!name.starts_with("backups/")) live[name] = bytes;
  }
  return live;
}

// Four sentences whose numbers 1 to 4 are their positions; the slots in seedEntryRecords refer to
// them, so the two have to be changed together.
std::string seedSentenceRecords() {
  return sentenceRecordBytes("ねこ が すき") + sentenceRecordBytes("いぬ だ") +
         sentenceRecordBytes("ねこ と いぬ") + sentenceRecordBytes("そら");
}

// Covers the cases the rule tells apart: ねこ and いぬ have two sentences each, すき and そら lose their
// entry with their only one, and くも never had any.
std::string seedEntryRecords() {
  return wordEntryBytes("ねこ", {1, 3}) + wordEntryBytes("いぬ", {2, 3}) +
         wordEntryBytes("すき", {1}) + wordEntryBytes("そら", {4}) + wordEntryBytes("くも", {});
}

// ---- The rule ---------------------------------------------------------------------------

TEST(SentenceForgetting, RenumbersEverySlotAndDropsTheForgottenOnes) {
  // The ranges come to 3, 7 to 10 and 40000, six numbers once the overlap at 8 and 9 is merged.
  ForgottenSentences forgotten;
  forgotten.add(3, 3);
  forgotten.add(7, 9);
  forgotten.add(8, 10); // overlapping: merged
  forgotten.add(kMaxSentences, kMaxSentences);
  EXPECT_EQ(forgotten.count(), 6);
  // A slot that stays falls by the count of forgotten numbers below it: 4 becomes 3 (one below),
  // 11 becomes 6 (five below), 40001 becomes 39995 and 65535 becomes 65529 (six below). `after`
  // may be shorter than ten; the slots it leaves out are expected to be 0.
  const struct {
    std::vector<std::uint16_t> before;
    std::vector<std::uint16_t> after;
    EntryFate fate;
    int dropped;
  } cases[] = {
      {{1, 2}, {1, 2}, EntryFate::unchanged, 0},
      {{1, 3, 4}, {1, 3}, EntryFate::changed, 1},       // 4 moves up past 3
      {{4, 11, 12}, {3, 6, 7}, EntryFate::changed, 0},  // moved only
      {{3, 7, 8, 9, 10}, {}, EntryFate::removed, 5},    // nothing left
      {{}, {}, EntryFate::unchanged, 0},                // never had a slot: stays
      {{5, 0, 3, 6}, {4, 0, 5}, EntryFate::changed, 1}, // an empty slot keeps its place
      {{0, 3}, {0, 0}, EntryFate::removed, 1},          // had one, past a gap
      {{39999, 40000, 40001, 65535},
       {39994, 39995, 65529},
       EntryFate::changed,
       1}, // past the end: still past
      {{1, 2, 4, 5, 6, 11, 12, 13, 14, 15}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, EntryFate::changed, 0},
  };
  for (const auto& c : cases) {
    WordEntry entry = makeWordEntry("ねこ", 0);
    for (std::size_t i = 0; i < c.before.size(); ++i) entry.sentenceNumbers[i] = c.before[i];
    entry.reserved[1] = 7; // kept as it is
    // No case expects -1, so a call that leaves the count unset fails the comparison.
    int dropped = -1;
    EXPECT_EQ(forgetInEntry(forgotten, entry, dropped), c.fate) << c.before.size();
    EXPECT_EQ(dropped, c.dropped);
    for (int slot = 0; slot < kSentenceSlots; ++slot) {
      // Slots beyond the list must be cleared, which catches an old number left standing at the
      // end after the others closed up.
      const std::uint16_t expected =
          slot < static_cast<int>(c.after.size()) ? c.after[static_cast<std::size_t>(slot)] : 0;
      // The slots of a removed entry are not compared, since the entry is not kept; its fate and
      // its dropped count are.
      if (c.fate != EntryFate::removed) {
        EXPECT_EQ(entry.sentenceNumbers[slot], expected) << slot;
      }
    }
    EXPECT_EQ(entry.reserved[1], 7);
  }
}

// ---- The reference, on random memories ------------------------------------------------

class ForgetMemoryMaker {
public:
  // The seed alone fixes the memory and the operands, so a failure can be repeated from the seed
  // named in its message.
  explicit ForgetMemoryMaker(std::uint32_t seed) : random_(seed) {}

  // Well formed (as talk leaves them) or damaged: slots past the end, twice in an
  // entry, after an empty one, reserved bytes, torn tails.
  void make(bool damaged, std::string& sentences, std::string& entries) {
    // 1 to 40 sentences, so there is always one to forget. The records are appended, so the caller
    // passes empty strings.
    const int count = 1 + below(40);
    for (int n = 1; n <= count; ++n) sentences += sentenceRecordBytes("s" + std::to_string(n));
    const int entryCount = below(30);
    for (int i = 0; i < entryCount; ++i) {
      std::vector<std::uint16_t> slots;
      const int used = below(11);
      for (int slot = 0; slot < used; ++slot) {
        auto number = static_cast<std::uint16_t>(1 + below(count));
        if (damaged && below(6) == 0) {
          // About one number in six of a damaged memory is replaced: a quarter of those by 0, a
          // gap, the rest by count + 1 to 65535, past the last sentence yet still within a 16-bit
          // slot.
          number = static_cast<std::uint16_t>(below(4) == 0 ? 0 : count + 1 + below(65535 - count));
        }
        // A repeated number is skipped, not drawn again, so a well-formed entry may end up with
        // fewer than `used` slots.
        if (!damaged && std::find(slots.begin(), slots.end(), number) != slots.end()) continue;
        slots.push_back(number);
      }
      // Only eight names are drawn from when damaged, so the same word can have several entries;
      // otherwise the index makes each word unique.
      std::string entry = wordEntryBytes("w" + std::to_string(damaged ? below(8) : i), slots);
      if (damaged && below(5) == 0) entry[kReservedOffset + 2] = 'r';
      entries += entry;
    }
    // At most 67 bytes, one short of a sentence record; a longer tail would count as another
    // record and shift what the operands may name.
    if (damaged && below(3) == 0) sentences += std::string(1 + below(67), 'x');
    if (damaged && below(3) == 0) entries += std::string(1 + below(45), 'y');
  }

  // Some numbers and ranges of 1..count, overlapping at times.
  std::vector<std::string> operands(int count) {
    // One to four operands, each within 1 to count, so that the command has no reason to refuse
    // them.
    std::vector<std::string> operands;
    const int n = 1 + below(4);
    for (int i = 0; i < n; ++i) {
      const int from = 1 + below(count);
      // A range covers up to four sentences and is cut off at the last one: with count 10, from =
      // 9 ends at 10 at the latest.
      const int to = std::min(count, from + below(4));
      // A single sentence is written as N or as N-N, so both spellings are tried.
      operands.push_back(to == from && below(2) == 0
                             ? std::to_string(from)
                             : std::to_string(from) + "-" + std::to_string(to));
    }
    return operands;
  }

  // Gives 0 to n - 1; n must be above zero. A plain remainder keeps the numbers the same with
  // every standard library, which the standard's distributions do not promise.
  int below(int n) { return static_cast<int>(random_() % static_cast<std::uint32_t>(n)); }

private:
  std::mt19937 random_;
};

// Runs each random memory through the command and through the reference, then compares both files
// byte for byte. Even seeds are damaged and odd ones well formed, so a failing seed's parity tells
// which kind it was.
TEST(MemoryForget, AgreesWithForgettingOneSentenceAtATimeOnRandomMemories) {
  int removedEntries = 0;
  for (std::uint32_t seed = 1; seed <= 300; ++seed) {
    ForgetMemoryMaker maker(seed);
    const bool damaged = seed % 2 == 0;
    std::string sentences;
    std::string entries;
    maker.make(damaged, sentences, entries);
    MemoryToolHarness harness;
    harness.setPair(sentences, entries);
    // Has to be taken before the command runs, as the command changes the files that are checked.
    const std::set<std::string> kindsBefore = findingKinds(harness);

    ForgetPair expected = splitPair(sentences, entries);
    // Counts whole records only; a torn tail is not a sentence that an operand could name.
    const std::vector<std::string> operands =
        maker.operands(static_cast<int>(expected.sentences.size()));
    // The set merges overlapping operands and keeps the numbers sorted, which the reversed walk
    // below depends on.
    std::set<unsigned> numbers;
    for (const std::string& operand : operands) {
      const std::size_t dash = operand.find('-');
      // Without a dash, substr(0, npos) is the whole operand, so N is read as the range N to N.
      const unsigned from = static_cast<unsigned>(std::stoul(operand.substr(0, dash)));
      const unsigned to = dash == std::string::npos
                              ? from
                              : static_cast<unsigned>(std::stoul(operand.substr(dash + 1)));
      for (unsigned n = from; n <= to; ++n) numbers.insert(n);
    }
    const std::size_t entriesBefore = expected.entries.size();
    // Highest number first, because forgetOne moves up only what comes after k. Forgetting 2 and 5
    // takes 5, then 2; the other way round, the old 5 would already be number 4 when its turn
    // came.
    for (auto k = numbers.rbegin(); k != numbers.rend(); ++k) forgetOne(expected, *k);
    removedEntries += static_cast<int>(entriesBefore - expected.entries.size());

    const ForgetRun run = forgetIn(harness, operands);
    const std::string context = "seed " + std::to_string(seed) + ": " + run.errors;
    ASSERT_EQ(run.status, kStatusSuccess) << context;
    ASSERT_EQ(harness.fileSystem.files[kSentenceFileName], sentenceBytes(expected)) << context;
    ASSERT_EQ(harness.fileSystem.files[kIndexFileName], entryBytes(expected)) << context;
    // The summary counts distinct sentences, so operands that overlap must not be counted twice.
    EXPECT_NE(run.output.find("forgot " + std::to_string(numbers.size()) +
                              (numbers.size() == 1 ? " sentence" : " sentences")),
              std::string::npos)
        << context << run.output;

    // Through export and import, byte for byte.
    std::string sentencesBack;
    std::string entriesBack;
    // importText returns the problem it met, so an empty text means that the export was read back.
    // Damaged memories go through this as well, with their tails and odd slots.
    ASSERT_EQ(harness.importText(harness.exportText(), sentencesBack, entriesBack), "") << context;
    EXPECT_EQ(sentencesBack, sentenceBytes(expected)) << context;
    EXPECT_EQ(entriesBack, entryBytes(expected)) << context;

    // check finds nothing new.
    const std::set<std::string> kindsAfter = findingKinds(harness);
    // Compared in one direction only: a finding may vanish along with a forgotten record, but none
    // may appear.
    for (const std::string& kind : kindsAfter) {
      EXPECT_EQ(kindsBefore.count(kind), 1u) << context << kind;
    }
    if (!damaged) {
      EXPECT_TRUE(kindsAfter.empty()) << context;
    }
    EXPECT_EQ(harness.fileSystem.openHandleCount(), 0) << context;
  }
  // Guards the generator: if its numbers were changed so that entries hardly ever lost their last
  // sentence, the comparisons above would still pass without testing removal.
  EXPECT_GT(removedEntries, 20) << "the random memories must reach rule 3";
}

// ---- The command line -------------------------------------------------------------------

TEST(MemoryForget, ReadsItsOperandsAndRefusesAllOrNothing) {
  // Ends the messages about operands that are missing or cannot be read, which go with status 2.
  // Operands that are well written but name something the memory lacks give status 1 and end in
  // "nothing changed" instead.
  const std::string fix = "\nTry 'kotoba-memory --help'.\n";
  const struct {
    // Several rows pair a good operand with a bad one, in either order, to show that the good one
    // is not carried out on its own. The eleven-digit number is beyond 32 bits and must be
    // refused, not wrapped round to some sentence.
    std::vector<std::string> arguments;
    int status;
    std::string errors;
  } cases[] = {
      {{}, 2, "kotoba-memory: forget needs sentence numbers (N or N-M), or --word and words" + fix},
      {{"--word"}, 2, "kotoba-memory: forget --word needs the words to forget" + fix},
      {{"0"}, 2, "kotoba-memory: forget: sentences are numbered from 1: 0" + fix},
      {{"0-2"}, 2, "kotoba-memory: forget: sentences are numbered from 1: 0-2" + fix},
      {{"3-2"}, 2, "kotoba-memory: forget: the range ends before it begins: 3-2" + fix},
      {{"1", "x"}, 2, "kotoba-memory: forget: not a sentence number N or a range N-M: x" + fix},
      {{"2-"}, 2, "kotoba-memory: forget: not a sentence number N or a range N-M: 2-" + fix},
      {{"1-2-3"}, 2, "kotoba-memory: forget: not a sentence number N or a range N-M: 1-2-3" + fix},
      {{"+1"}, 2, "kotoba-memory: forget: not a sentence number N or a range N-M: +1" + fix},
      {{"99999999999"},
       2,
       "kotoba-memory: forget: not a sentence number N or a range N-M: 99999999999" + fix},
      // All or nothing: a number past the end names itself.
      {{"2", "5"},
       1,
       "kotoba-memory: forget: 5 goes past the last sentence (4 in BUN.DAT); nothing changed\n"},
      {{"3-9", "1"},
       1,
       "kotoba-memory: forget: 3-9 goes past the last sentence (4 in BUN.DAT); nothing changed\n"},
      {{"--word", "ねこ", "とり"},
       1,
       "kotoba-memory: forget: no such word in MATRIX.DAT: とり; nothing changed\n"},
  };
  for (const auto& c : cases) {
    MemoryToolHarness harness(TerminalEncoding::shiftJis);
    harness.setPair(seedSentenceRecords(), seedEntryRecords());
    // A copy of all files, backups included, so a refused command may not even leave a backup
    // behind.
    const auto before = harness.fileSystem.files;
    const ForgetRun run = forgetIn(harness, c.arguments);
    // Indexing an empty list would be undefined, and the first case has no arguments.
    const std::string context = c.arguments.empty() ? "(none)" : c.arguments[0];
    EXPECT_EQ(run.status, c.status) << context;
    EXPECT_EQ(run.errors, c.errors) << context;
    EXPECT_EQ(run.output, "") << context;
    EXPECT_EQ(harness.fileSystem.files, before) << context;
    EXPECT_EQ(harness.fileSystem.openHandleCount(), 0) << context;
  }
}

TEST(MemoryForget, SaysWhatGoesAndWhereTheBackupIs) {
  // Forgetting 1 takes すき, whose only sentence it was, drops one slot of ねこ ({1, 3} becomes {2})
  // and moves 2 to 4 up, so いぬ becomes {1, 2} and そら {3}. Forgetting 3 and 4 has no later
  // sentences, so its summary says nothing of moving. With --word the sentences and the other
  // entries' slots stay as they are, and いぬ, given twice, is listed once.
  const struct {
    std::vector<std::string> arguments;
    std::string listing; // what goes, then the summary
    std::string sentences;
    std::string entries;
  } cases[] = {
      {{"1"},
       "forgot these sentences:\n      1  ねこ が すき\n"
       "and these word entries, which had no other sentence:\n  すき\t1\n"
       "forgot 1 sentence and 1 word entry; dropped 1 slot of 1 other word entry; moved 3 later "
       "sentences up\n",
       sentenceRecordBytes("いぬ だ") + sentenceRecordBytes("ねこ と いぬ") +
           sentenceRecordBytes("そら"),
       wordEntryBytes("ねこ", {2}) + wordEntryBytes("いぬ", {1, 2}) + wordEntryBytes("そら", {3}) +
           wordEntryBytes("くも", {})},
      {{"4", "3-4"}, // overlaps merge
       "forgot these sentences:\n      3  ねこ と いぬ\n      4  そら\n"
       "and these word entries, which had no other sentence:\n  そら\t4\n"
       "forgot 2 sentences and 1 word entry; dropped 2 slots of 2 other word entries\n",
       sentenceRecordBytes("ねこ が すき") + sentenceRecordBytes("いぬ だ"),
       wordEntryBytes("ねこ", {1}) + wordEntryBytes("いぬ", {2}) + wordEntryBytes("すき", {1}) +
           wordEntryBytes("くも", {})},
      {{"--word", "いぬ", "くも", "いぬ"},
       "forgot these word entries (her sentences stay):\n  いぬ\t2 3\n  くも\t\n"
       "forgot 2 word entries\n",
       seedSentenceRecords(),
       wordEntryBytes("ねこ", {1, 3}) + wordEntryBytes("すき", {1}) + wordEntryBytes("そら", {4})},
  };
  for (const auto& c : cases) {
    const std::string context = c.arguments[0];
    // --dry-run first: the same listing in its own words, and nothing written.
    MemoryToolHarness harness(TerminalEncoding::shiftJis);
    harness.setPair(seedSentenceRecords(), seedEntryRecords());
    const auto before = harness.fileSystem.files;
    std::vector<std::string> dry = c.arguments;
    dry.insert(dry.begin() + 1, "--dry-run"); // after an operand
    const ForgetRun shown = forgetIn(harness, dry);
    EXPECT_EQ(shown.status, kStatusSuccess) << context << shown.errors;
    // The dry run's text is derived from the real one, so the two listings cannot drift apart
    // unnoticed.
    std::string wouldListing = c.listing;
    // The newline in the third pair limits it to the summary line; the first line of the listing
    // is already covered by the first pair.
    for (const auto& [done, would] :
         std::vector<std::pair<std::string, std::string>>{{"forgot these", "would forget these"},
                                                          {"which had", "which have"},
                                                          {"\nforgot ", "\nwould forget "},
                                                          {"; dropped", "; would drop"},
                                                          {"; moved", "; would move"}}) {
      // The search goes on after the inserted text, so a replacement is never itself searched
      // again.
      for (std::size_t at = wouldListing.find(done); at != std::string::npos;
           at = wouldListing.find(done, at + would.size())) {
        wouldListing.replace(at, done.size(), would);
      }
    }
    EXPECT_EQ(shown.output, wouldListing + "nothing changed (--dry-run)\n") << context;
    EXPECT_EQ(harness.fileSystem.files, before) << context;
    // Unchanged bytes alone would not show a file rewritten with the same content; no sync at all
    // may have been asked for.
    EXPECT_EQ(harness.fileSystem.syncCount, 0) << context;

    const ForgetRun run = forgetIn(harness, c.arguments);
    EXPECT_EQ(run.status, kStatusSuccess) << context << run.errors;
    EXPECT_EQ(run.errors, "") << context;
    // rfind with position 0 matches only at the very start, so this asks whether the output begins
    // with the listing. It is an ASSERT because the backup's name is cut out of this text below.
    ASSERT_EQ(run.output.rfind(c.listing + "kept the memory it replaced in backups/", 0), 0u)
        << context << "\n"
        << run.output;
    EXPECT_EQ(harness.fileSystem.files[kSentenceFileName], c.sentences) << context;
    EXPECT_EQ(harness.fileSystem.files[kIndexFileName], c.entries) << context;
    // The backup named holds the memory as it was, byte for byte.
    const std::size_t name = run.output.find("backups/");
    // From "backups/" to the end of that line, which is the folder the command says it kept the
    // old pair in.
    const std::string backup = run.output.substr(name, run.output.find('\n', name) - name);
    // A missing backup file reads as empty through operator[] and so fails the comparison.
    EXPECT_EQ(harness.fileSystem.files[backup + "/BUN.DAT"], before.at(kSentenceFileName))
        << context;
    EXPECT_EQ(harness.fileSystem.files[backup + "/MATRIX.DAT"], before.at(kIndexFileName))
        << context;
    // The temporary names and the marker belong to a replacement under way; one left behind would
    // mean that it was not finished.
    for (const char* leftover : {kSentenceTempName, kIndexTempName, kPairMarkerName}) {
      EXPECT_EQ(harness.fileSystem.files.count(leftover), 0u) << context << leftover;
    }
    EXPECT_EQ(harness.fileSystem.openHandleCount(), 0) << context;
  }
}

TEST(MemoryForget, AllSentencesForgottenLeaveTheEntriesThatNeverHadOne) {
  MemoryToolHarness harness;
  // The four extra bytes are no sentence, so 1-4 still covers every record.
  harness.setPair(seedSentenceRecords() + "torn", seedEntryRecords());
  const ForgetRun run = forgetIn(harness, {"1-4"});
  EXPECT_EQ(run.status, kStatusSuccess) << run.errors;
  EXPECT_EQ(harness.fileSystem.files[kSentenceFileName], "torn")
      << "a torn tail stays for talk to cut";
  // The other four entries lose their last sentence and go; くも had none to lose.
  EXPECT_EQ(harness.fileSystem.files[kIndexFileName], wordEntryBytes("くも", {}));
}

// A BUN.DAT of more than 40000 records (damage: talk never stores one): the numbers talk
// reads can be forgotten, and the records past them move up with their slots; a number past
// them names the limit.
TEST(MemoryForget, NumbersPastTheFortyThousandthAreRefusedAndTheRecordsThereMoveUp) {
  // 40002 whole records, so 40001 and 40002 exist in the file but lie beyond kMaxSentences.
  std::string sentences;
  for (int n = 1; n <= kMaxSentences + 2; ++n)
    sentences += sentenceRecordBytes("s" + std::to_string(n));
  MemoryToolHarness harness;
  harness.setPair(sentences, wordEntryBytes("a", {1, 40001, 40002}) + wordEntryBytes("b", {40000}));
  // 40001 is there in the file, so this refusal comes from the limit and not from the end of the
  // file, and its message differs from that of a number past the last sentence.
  ForgetRun run = forgetIn(harness, {"40001"});
  EXPECT_EQ(run.status, kStatusFound);
  EXPECT_EQ(run.errors, "kotoba-memory: forget: 40001 goes past sentence 40000, the last that talk "
                        "reads; nothing changed\n");
  run = forgetIn(harness, {"40000"});
  EXPECT_EQ(run.status, kStatusSuccess) << run.errors;
  // The first 39999 records, then everything from record 40001 on: only the 68 bytes of record
  // 40000 are missing.
  EXPECT_EQ(harness.fileSystem.files[kSentenceFileName],
            sentences.substr(0, (kMaxSentences - 1) * 68) + sentences.substr(kMaxSentences * 68));
  // Entry b goes with its only sentence; in entry a, 40001 and 40002 become 40000 and 40001, while
  // 1 stays.
  EXPECT_EQ(harness.fileSystem.files[kIndexFileName], wordEntryBytes("a", {1, 40000, 40001}));
}

// The message of an import that misses a sentence line points at forget; one whose line
// comes twice, or that misses a word entry, has nothing of forget to say.
TEST(MemoryForget, AnImportThatMissesASentenceLineNamesForget) {
  const std::string header = "kotoba-memory export 1\n";
  const struct {
    std::string text;
    std::string problem;
  } cases[] = {
      {header + "s 1 a\ns 3 b\n", "line 3: sentence 2 expected here, not 3 (kotoba-memory forget N "
                                  "takes a sentence out and renumbers the rest)"},
      {header + "s 1 a\ns 1 b\n", "line 3: sentence 2 expected here, not 1"},
      {header + "w 1 a\nw 3 b\n", "line 3: word entry 2 expected here, not 3"},
  };
  for (const auto& c : cases) {
    MemoryToolHarness harness;
    std::string sentences;
    std::string entries;
    EXPECT_EQ(harness.importText(c.text, sentences, entries), c.problem);
  }
}

// ---- The replacement's refusals and faults ------------------------------------------------

TEST(MemoryForget, ARefusalOrAFaultLeavesThePairAsItWas) {
  const struct {
    const char* what;
    // Changes the file system after the pair is set and before the command runs. The lambdas
    // capture nothing, which lets them convert to this plain function pointer.
    void (*prepare)(MemoryFileSystem&);
    // The operation, which of its calls is hit, and how: "pread:3:eio" fails the third pread with
    // an input/output error. The rows for MATRIX.DAT count on the third read being the first to
    // fall on that file, so a change in how BUN.DAT is read can shift them.
    const char* plan;
    int status;
    const char* message; // a part of the errors
  } cases[] = {
      {"a talk holds the lock", [](MemoryFileSystem& fs) { fs.lockedByOthers = {"."}; }, "", 3,
       "is in use (a talk or seeddict runs on it); nothing changed, try again once it ends"},
      {"another user's folder",
       [](MemoryFileSystem& fs) { fs.folderRefusal = "the folder is not yours"; }, "", 2,
       "the folder is not yours"},
      {"a linked pair",
       [](MemoryFileSystem& fs) {
         // The link's target gets a real copy of the sentences, so the refusal is about the link
         // and not about a missing file.
         fs.files["/elsewhere/BUN.DAT"] = fs.files[kSentenceFileName];
         fs.symbolicLinks[kSentenceFileName] = "/elsewhere/BUN.DAT";
       },
       "", 2, "BUN.DAT is a link to /elsewhere/BUN.DAT: a replacement would turn it into a file"},
      {"a short write", [](MemoryFileSystem&) {}, "pwrite:1:short", 2, "her memory is as it was"},
      {"a failed sync", [](MemoryFileSystem&) {}, "fsync:1:eio", 2, "her memory is as it was"},
      {"a failed read of the old sentences", [](MemoryFileSystem&) {}, "pread:1:eio", 2,
       "cannot read BUN.DAT in .: Input/output error; her memory is as it was"},
      {"a failed read of the old entries", [](MemoryFileSystem&) {}, "pread:3:eio", 2,
       "cannot read MATRIX.DAT in .: Input/output error; her memory is as it was"},
  };
  for (const auto& c : cases) {
    MemoryToolHarness harness;
    harness.setPair(seedSentenceRecords(), seedEntryRecords());
    c.prepare(harness.fileSystem);
    // Taken after prepare, so that the changes a case makes for itself are not counted against the
    // command.
    const auto before = liveFiles(harness.fileSystem);
    harness.fileSystem.planFaults(c.plan);
    const ForgetRun run = forgetIn(harness, {"2"});
    EXPECT_EQ(run.status, c.status) << c.what << ": " << run.errors;
    EXPECT_NE(run.errors.find(c.message), std::string::npos) << c.what << ": " << run.errors;
    // The listing says "forgot", so nothing of it may be printed when nothing was forgotten.
    EXPECT_EQ(run.output, "") << c.what;
    EXPECT_EQ(liveFiles(harness.fileSystem), before) << c.what;
    EXPECT_EQ(harness.fileSystem.openHandleCount(), 0) << c.what;
  }
}

// A dry run whose read fails says which file, as a listing does, and lists nothing more.
TEST(MemoryForget, ADryRunWhoseReadFailsNamesTheFile) {
  for (const auto& [plan, message] : std::vector<std::pair<std::string, std::string>>{
           {"pread:1:eio", "kotoba-memory: cannot read BUN.DAT in .: Input/output error\n"},
           {"pread:3:eio", "kotoba-memory: cannot read MATRIX.DAT in .: Input/output error\n"}}) {
    MemoryToolHarness harness;
    harness.setPair(seedSentenceRecords(), seedEntryRecords());
    harness.fileSystem.planFaults(plan.c_str());
    const ForgetRun run = forgetIn(harness, {"--dry-run", "1"});
    EXPECT_EQ(run.status, kStatusError) << plan;
    EXPECT_EQ(run.errors, message) << plan;
    // The output is not required to be empty, as part of the listing may be out before the read
    // fails; only the closing line, which would make it look complete, must be missing.
    EXPECT_EQ(run.output.find("nothing changed"), std::string::npos) << run.output;
    EXPECT_EQ(harness.fileSystem.openHandleCount(), 0) << plan;
  }
}

// A replacement left pending by a killed import is completed first, then forgotten from.
TEST(MemoryForget, CompletesAPendingReplacementFirst) {
  // The live pair is a one-sentence memory, while the seed pair waits under the temporary names
  // with the marker beside it.
  MemoryToolHarness harness;
  harness.setPair(sentenceRecordBytes("old"), wordEntryBytes("old", {1}));
  MemoryFileSystem& fs = harness.fileSystem;
  fs.files[kSentenceTempName] = seedSentenceRecords();
  fs.files[kIndexTempName] = seedEntryRecords();
  fs.files[kPairMarkerName] = "BUN.TMP MATRIX.TMP\n";
  // The listing-like dry run says it is pending and reads nothing.
  ForgetRun run = forgetIn(harness, {"--dry-run", "4"});
  EXPECT_EQ(run.status, kStatusError);
  EXPECT_NE(run.errors.find("is pending (PAIR.NEW)"), std::string::npos) << run.errors;
  // Sentence 4 exists only in the waiting pair, so success already shows that the replacement was
  // completed before the operand was checked.
  run = forgetIn(harness, {"4"});
  EXPECT_EQ(run.status, kStatusSuccess) << run.errors;
  EXPECT_EQ(fs.files[kSentenceFileName], sentenceRecordBytes("ねこ が すき") +
                                             sentenceRecordBytes("いぬ だ") +
                                             sentenceRecordBytes("ねこ と いぬ"));
  // The marker must be gone, or the next program would take the replacement for one still pending.
  EXPECT_EQ(fs.files.count(kPairMarkerName), 0u);
}

} // namespace
