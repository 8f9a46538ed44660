#include "talk/speech_conversion.h"

#include <cstdint>

#include "talk/persona_tables.h"
#include "talk/table_rows.h"
#include "text/sjis_text.h"

namespace {

// A 68-byte sentence grows by at most 4 bytes; the scratch leaves room to spare.
constexpr int kScratchSize = 88;

constexpr char kSpeakerSelf[] = "私";
constexpr char kAddressee[] = "あなた";

int rowLength(const char* form) { return SjisText::length(form); }
int rowLength(const EndingRule& rule) { return rule.patternLength; }

// The exchange sort of the tables: each row is compared with every later one and the two
// swap when the earlier is strictly shorter, so the longest rows come first.
template <typename Row>
void sortByDecreasingLength(Row* rows) {
  const int count = countRows(rows);
  for (int i = 0; i < count; ++i) {
    for (int j = i + 1; j < count; ++j) {
      if (rowLength(rows[i]) < rowLength(rows[j])) {
        const Row kept = rows[i];
        rows[i] = rows[j];
        rows[j] = kept;
      }
    }
  }
}

// The byte length of the first form that begins the sentence, or 0 when none does. A
// comparison stops at the sentence's NUL, which matches no byte of a form.
int leadingFormLength(const char* sentence, const char* const* forms) {
  for (int row = 0; !isEndRow(forms[row]); ++row) {
    const int length = SjisText::length(forms[row]);
    if (SjisText::sameBytes(sentence, forms[row], length)) return length;
  }
  return 0;
}

// Zeroes the bytes that a shortened text leaves behind, so nothing of the old text
// lingers after the new terminator.
void clearTail(char* text, int from, int oldLength) {
  for (int i = from; i < oldLength; ++i) text[i] = '\0';
}

} // namespace

void prepareSpeechTables() {
  sortByDecreasingLength(addresseeForms);
  sortByDecreasingLength(speakerForms);
  for (int row = 0; !isEndRow(endingRules[row]); ++row) {
    endingRules[row].patternLength = static_cast<std::int16_t>(SjisText::length(endingRules[row].pattern));
  }
  sortByDecreasingLength(endingRules);
}

void swapLeadingPerson(char* sentence) {
  const char* replacement = kSpeakerSelf;
  int matched = leadingFormLength(sentence, addresseeForms);
  if (matched == 0) {
    replacement = kAddressee;
    matched = leadingFormLength(sentence, speakerForms);
    if (matched == 0) return;
  }

  // Built apart and copied back: the replacement may be longer than the form it takes.
  char scratch[kScratchSize];
  int length = SjisText::copy(scratch, kScratchSize, replacement);
  length += SjisText::copy(scratch + length, kScratchSize - length, sentence + matched);
  const int oldLength = SjisText::length(sentence);
  for (int i = 0; i <= length; ++i) sentence[i] = scratch[i];
  clearTail(sentence, length + 1, oldLength);
}

void convertEnding(char* sentence) {
  const int length = SjisText::length(sentence);
  for (const EndingRule* rule = endingRules; !isEndRow(*rule); ++rule) {
    const int cut = length - rule->patternLength;
    if (cut < 0 || !SjisText::sameBytes(sentence + cut, rule->pattern, rule->patternLength)) {
      continue;
    }
    // No replacement is longer than its pattern, so it fits where the pattern was.
    const int newLength = cut + SjisText::copy(sentence + cut, rule->patternLength + 1,
                                               rule->replacement);
    clearTail(sentence, newLength + 1, length);
    return;
  }
}
