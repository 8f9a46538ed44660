/*
 * Holds a set of sentence numbers as bits with running counts, and renumbers the slots of an entry
 * by it. The set must be complete before the first entry is processed, and each entry may be
 * processed only once per set, or its numbers would move up twice.
 */
#include "learning/sentence_forgetting.h"

#include <bit>
#include <cassert>

void ForgottenSentences::clear() {
  for (std::uint64_t& word : bits_) word = 0;
  for (std::int32_t& count : below_) count = 0;
}

void ForgottenSentences::add(std::int32_t from, std::int32_t to) {
  assert(from >= 1 && from <= to && to <= kMaxSentences);
  for (std::int32_t number = from; number <= to; ++number) {
    const auto bit = static_cast<std::uint32_t>(number - 1);
    bits_[bit / 64] |= std::uint64_t{1} << (bit % 64);
  }
  // Recounted from the bits on every call, so ranges may overlap or come in any order.
  for (int word = 0; word < kWords; ++word) {
    below_[word + 1] = below_[word] + std::popcount(bits_[word]);
  }
}

std::int64_t ForgottenSentences::moved(std::int64_t number) const {
  assert(number >= 1 && !holds(number));
  if (number > kMaxSentences) return number - count();
  const auto bit = static_cast<std::uint32_t>(number - 1);
  // With 3 and 70 forgotten, 72 has bit 7 of word 1: one number lies in the word before, one below
  // it here, so it becomes 70.
  const std::uint64_t before = bits_[bit / 64] & ((std::uint64_t{1} << (bit % 64)) - 1);
  return number - below_[bit / 64] - std::popcount(before);
}

EntryFate forgetInEntry(const ForgottenSentences& forgotten, WordEntry& entry, int& dropped) {
  dropped = 0;
  if (forgotten.count() == 0) return EntryFate::unchanged;
  bool held = false;
  bool holds = false;
  bool changed = false;
  int kept = 0;
  for (int slot = 0; slot < kSentenceSlots; ++slot) {
    const std::uint16_t number = entry.sentenceNumbers[slot];
    held = held || number != 0;
    if (forgotten.holds(number)) {
      ++dropped;
      changed = true;
      continue;
    }
    const auto now = number == 0 ? number : static_cast<std::uint16_t>(forgotten.moved(number));
    changed = changed || now != number;
    holds = holds || now != 0;
    // kept never passes slot, so no unread number is overwritten.
    entry.sentenceNumbers[kept++] = now;
  }
  for (; kept < kSentenceSlots; ++kept) entry.sentenceNumbers[kept] = 0;
  if (held && !holds) return EntryFate::removed;
  return changed ? EntryFate::changed : EntryFate::unchanged;
}
