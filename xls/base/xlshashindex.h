// The one table of positions found by a seeded hash of their keys, for every key a file chooses:
// a sheet list's folded names and its tables', a pivot field's distinct values, the zip entries'
// names, the content types' keys and types, a relationships part's types.
//
// Design choice: the caller hashes a key under the index's seed (`Seed`, drawn for each index and
// each Clear by NewHashSeed, xlshashseed.h), so that a file cannot choose keys whose hashes share a
// run of places: the keys are the file's to choose. Slots are 8-byte words, the hash's top 32 bits
// beside the position plus one (0: free), probed one after another from the place the top bits
// give; the slots double when half full, moved by the bits they keep, without a look at a key.
// Should a walk still pass kLongWalk places (keys crowded under this very seed), a new seed is
// drawn and every position hashed again through the caller's `hashOf`, at most once each time the
// positions have doubled since (TXLSSeedGuard), so that however the keys fall filling the index
// costs O(n).
// One table, one bound and one rule for every user: a user that walked its own loop had no guard.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>
#include <vector>

#include "xls/base/xlshashseed.h"

namespace xls {

namespace detail {
struct THashIndexWalks;
struct TSeedGuardProbe;
}  // namespace detail

// The rule every seeded table of the engine follows, this index and the tables that keep slots
// of their own (the shared strings' hash, xls/model/xlssst.h; the reader's key index,
// xls/xlsxreader/xlskeyindex.h): a seed drawn for each table and each Clear, one bound on a walk,
// and a new seed after a walk past it, at most once each time the keys have doubled since.
class TXLSSeedGuard {
 public:
  TXLSSeedGuard() : FSeed(NewHashSeed()) {}
  uint64_t Seed() const { return FSeed; }
  // A walk of more places than this means the keys crowd despite the seed: in a table at most
  // three-quarters full of hashes that scatter, about one walk in 10^16 is that long (a half-full
  // one, one in 10^80); the walks before a new seed cost at most kLongWalk^2/2 places.
  static constexpr size_t kLongWalk = 1024;
  static constexpr bool Long(size_t walked) { return walked > kLongWalk; }
  // After a walk past kLongWalk in a table of `count` keys: true when they are to be placed again
  // under the new Seed() drawn here, false when that was done since their count last doubled.
  bool NewSeedFor(size_t count) {
    if (count < 2 * FPlacedAgainAt) return false;
    FPlacedAgainAt = count;
    FSeed = NewHashSeed();
    return true;
  }
  // A table emptied: a new seed, no placing again on record.
  void Reset() {
    FSeed = NewHashSeed();
    FPlacedAgainAt = 0;
  }

 private:
  friend struct detail::TSeedGuardProbe;
  uint64_t FSeed;
  size_t FPlacedAgainAt = 0;  // keys when they were last placed again for a long walk
};

class TXLSHashIndex {
 public:
  // The seed the caller's hashes are made under; it changes after a walk past kLongWalk places.
  uint64_t Seed() const { return FGuard.Seed(); }
  size_t Count() const { return FCount; }

  // The position of the key sought, of hash `hash` under Seed(): the position placed under that
  // hash for which same(position) holds; -1 when none. hashOf(position) is the hash of a position
  // placed before, under Seed(), asked for only when the seed changes.
  template <class Same, class HashOf>
  int32_t Find(uint64_t hash, const Same& same, const HashOf& hashOf) {
    if (FCount == 0) return -1;
    const uint32_t tag = uint32_t(hash >> 32);
    size_t at = Place(tag), walked = 1;
    int32_t found = -1;
    for (; FSlots[at] != 0; at = (at + 1) & (FSlots.size() - 1), ++walked)
      if (uint32_t(FSlots[at] >> 32) == tag && same(int32_t(uint32_t(FSlots[at]) - 1))) {
        found = int32_t(uint32_t(FSlots[at]) - 1);
        break;
      }
    Walked(walked, hashOf);
    return found;
  }

  // Places `position` (0 to 2^31 - 2) under `hash`, its key's under Seed(). A key is placed once:
  // the caller adds a position whose key Find finds at no other.
  template <class HashOf>
  void Add(uint64_t hash, int32_t position, const HashOf& hashOf) {
    if (2 * (FCount + 1) > FSlots.size()) Grow(FSlots.empty() ? 16 : 2 * FSlots.size());
    const size_t walked = Put(uint64_t(hash >> 32 << 32) | (uint32_t(position) + 1));
    ++FCount;
    Walked(walked, hashOf);
  }

  // Find, then Add where the key is not found, in one walk: the position found, or -1 when
  // `position` was placed. hashOf may be asked for `position` as well: its key is the caller's
  // before the call.
  template <class Same, class HashOf>
  int32_t FindOrAdd(uint64_t hash, int32_t position, const Same& same, const HashOf& hashOf) {
    if (2 * (FCount + 1) > FSlots.size()) Grow(FSlots.empty() ? 16 : 2 * FSlots.size());
    const uint32_t tag = uint32_t(hash >> 32);
    size_t at = Place(tag), walked = 1;
    for (; FSlots[at] != 0; at = (at + 1) & (FSlots.size() - 1), ++walked)
      if (uint32_t(FSlots[at] >> 32) == tag && same(int32_t(uint32_t(FSlots[at]) - 1))) {
        const int32_t found = int32_t(uint32_t(FSlots[at]) - 1);
        Walked(walked, hashOf);
        return found;
      }
    FSlots[at] = uint64_t(tag) << 32 | (uint32_t(position) + 1);
    ++FCount;
    Walked(walked, hashOf);
    return -1;
  }

  // Empties the index, gives its slots back and draws a new seed.
  void Clear() {
    std::vector<uint64_t>().swap(FSlots);
    FCount = 0;
    FShift = 32;
    FGuard.Reset();
  }

  static constexpr size_t kLongWalk = TXLSSeedGuard::kLongWalk;

 private:
  friend struct detail::THashIndexWalks;

  size_t Place(uint32_t tag) const { return FShift >= 32 ? 0 : size_t(tag >> FShift); }
  // Puts a slot's word into the first free slot from its place on; the places walked.
  size_t Put(uint64_t word) {
    size_t at = Place(uint32_t(word >> 32)), walked = 1;
    for (; FSlots[at] != 0; at = (at + 1) & (FSlots.size() - 1)) ++walked;
    FSlots[at] = word;
    return walked;
  }
  void Grow(size_t size) {
    if (size > (size_t{1} << 32)) throw std::bad_alloc();
    std::vector<uint64_t> old(size, 0);
    old.swap(FSlots);
    FShift = 32 - unsigned(std::countr_zero(size));
    for (const uint64_t word : old)
      if (word != 0) Put(word);
  }
  template <class HashOf>
  void Walked(size_t walked, const HashOf& hashOf) {
    if (!TXLSSeedGuard::Long(walked) || !FGuard.NewSeedFor(FCount)) return;
    // Every position placed again under the new seed, hashed again through hashOf.
    std::vector<uint64_t> old(FSlots.size(), 0);
    old.swap(FSlots);
    for (const uint64_t word : old)
      if (word != 0) Put(uint64_t(hashOf(int32_t(uint32_t(word) - 1)) >> 32 << 32) | uint32_t(word));
  }

  std::vector<uint64_t> FSlots;  // a power of two of them, or none
  size_t FCount = 0;
  unsigned FShift = 32;  // 32 - log2(slots)
  TXLSSeedGuard FGuard;
};

}  // namespace xls
