#pragma once
// Forgetting sentences: how the pair changes when sentences are taken out of it, so that
// every link left still points at the sentence it pointed at. For a set F of sentence
// numbers:
//  1. The sentences of F go, and every later one moves up: sentence s becomes
//     s - |{f in F : f < s}|. A slot past the last sentence moves up as well, so that it
//     stays past it.
//  2. In each entry, every slot that holds a number of F is dropped; its other slots keep
//     their order (an empty slot stays where it is among them), renumbered by 1, and
//     zeros fill the slots freed at the end. The word and the reserved bytes stay.
//  3. An entry that held a number and holds none after 2 is removed: she no longer knows
//     a word learned only from what was forgotten. An entry that held none stays.
// Forgetting F at once is forgetting its numbers one at a time, from the highest; the
// tests hold the two against each other.
//
// The set is a bitmap over the numbers talk uses, 1 to 40000, with a running count per
// 64 numbers so that renumbering a slot costs two reads, not a walk.

#include <cstdint>

#include "learning/record_formats.h"

class ForgottenSentences {
public:
  ForgottenSentences() { clear(); }

  void clear();
  // Adds the numbers `from` to `to` (1 <= from <= to <= kMaxSentences).
  void add(std::int32_t from, std::int32_t to);

  bool holds(std::int64_t number) const {
    if (number < 1 || number > kMaxSentences) return false;
    const auto bit = static_cast<std::uint32_t>(number - 1);
    return ((bits_[bit / 64] >> (bit % 64)) & 1) != 0;
  }
  std::int32_t count() const { return below_[kWords]; }
  // The number `number` (1 or more, not forgotten) has once F is gone (rule 1).
  std::int64_t moved(std::int64_t number) const;

private:
  static constexpr int kWords = (kMaxSentences + 63) / 64;
  std::uint64_t bits_[kWords];     // bit n-1 set: sentence n is forgotten
  std::int32_t below_[kWords + 1]; // forgotten numbers in the words before each word
};

enum class EntryFate {
  unchanged, // no slot held a forgotten number, and none moved
  changed,   // slots dropped or renumbered (rule 2)
  removed,   // it held numbers, and all of them were forgotten (rule 3)
};

// Rules 2 and 3 applied to `entry`; `dropped` gets the count of slots dropped.
EntryFate forgetInEntry(const ForgottenSentences& forgotten, WordEntry& entry, int& dropped);
