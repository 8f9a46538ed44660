/*
 * Lists numbered sentences from the memory's sentence file. runSentences turns the two optional
 * limits into numbers and refuses bad ones before a file is opened; showSentences then opens the
 * pair, counts through the records from the first one and prints those within the limits. A
 * sentence's number is thus its place in the file.
 */
#include "memory_tool/memory_sentences.h"

#include "learning/record_formats.h"
#include "memory_tool/command_arguments.h"
#include "memory_tool/listing_lines.h"
#include "memory_tool/memory_pair.h"
#include "memory_tool/memory_tool.h"
#include "text/decimal.h"

namespace {

// A record number of the command line: 1 or more.
bool readPositiveNumber(const char* text, std::int64_t& number) {
  int length = 0;
  while (text[length] != '\0') ++length;
  // The number must take up the whole text: "12x" stops after 2 of 3 characters and is refused, as
  // are an empty text and "0".
  return length > 0 && Decimal::read(text, length, INT32_MAX, number) == length && number >= 1;
}

} // namespace

int runSentences(MemoryTool& tool, const CommandArguments& arguments) {
  std::int64_t from = 1;
  std::int64_t to = 0;
  const char* fromText = arguments.value('f');
  const char* toText = arguments.value('t');
  if (fromText != nullptr && !readPositiveNumber(fromText, from)) {
    return reportUsageError(tool, "sentences: --from needs a number from 1, not ", fromText);
  }
  if (toText != nullptr && !readPositiveNumber(toText, to)) {
    return reportUsageError(tool, "sentences: --to needs a number from 1, not ", toText);
  }
  // A typed 0 was refused above, so a 0 here can only mean that no end was given.
  if (to != 0 && to < from) {
    ToolMessage(tool).text("sentences: --to ").number(to).text(" comes before --from ").number(from)
        .usageFix().end();
    return kStatusError;
  }
  return showSentences(tool, from, to, fromText != nullptr || toText != nullptr);
}

int showSentences(MemoryTool& tool, std::int64_t from, std::int64_t to, bool ranged) {
  PairForReading pair;
  if (openPairForReading(tool, pair) != 0) return kStatusError;
  RecordScan scan(tool.fileSystem, pair.sentenceFile, kSentenceRecordSize, toolScanBuffer());
  std::int64_t number = 0;
  while (const unsigned char* record = scan.next()) {
    ++number;
    if (number < from) continue;
    if (to != 0 && number > to) break;
    putSentenceLine(tool, number, record, 0);
  }
  if (scan.failed()) return failedListingRead(tool, pair, kSentenceFileName);
  closePair(tool, pair);
  // After a full scan `number` is the count of records: with 10 sentences and --from 12, 10 < 12
  // and nothing was listed. An empty file without limits stays a success.
  const bool pastTheEnd = ranged && number < from;
  const int status = finishListing(tool, pastTheEnd ? kStatusFound : kStatusSuccess);
  if (status == kStatusFound) {
    ToolMessage(tool)
        .text(kSentenceFileName)
        .text(" holds ")
        .number(number)
        .text(number == 1 ? " sentence, none from " : " sentences, none from ")
        .number(from)
        .text(" on")
        .end();
  }
  return status;
}
