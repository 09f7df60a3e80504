// Positions in a list found by a seeded hash of their keys: a sheet list's folded names, a pivot
// field's distinct values.
//
// Design choice: the caller hashes a key under the index's seed (`Seed`, drawn for each index and
// each Clear by NewHashSeed), so that a file cannot choose keys whose hashes share a run of
// places: the names and values are the file's to choose. Slots are 8-byte words, the hash's top 32
// bits beside the position plus one (0: free), probed one after another from the place the top
// bits give; the slots double when half full, moved by the bits they keep, without a look at a
// key. Should a walk still pass kLongWalk places (keys crowded under this very seed), a new seed is
// drawn and every position hashed again through the caller's `hashOf`, at most once each time the
// positions have doubled since, so that however the keys fall filling the index costs O(n).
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
struct THashIndexProbe;
}

class TXLSHashIndex {
 public:
  TXLSHashIndex() : FSeed(NewHashSeed()) {}

  // The seed the caller's hashes are made under; it changes after a walk past kLongWalk places.
  uint64_t Seed() const { return FSeed; }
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

  // Empties the index, gives its slots back and draws a new seed.
  void Clear() {
    std::vector<uint64_t>().swap(FSlots);
    FCount = FPlacedAgainAt = 0;
    FShift = 32;
    FSeed = NewHashSeed();
  }

  // A walk of more places than this means the keys crowd despite the seed: in an index at most
  // half full of hashes that scatter, one walk in about 10^20 is that long.
  static constexpr size_t kLongWalk = 128;

 private:
  friend struct detail::THashIndexProbe;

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
    if (FSteps) *FSteps += walked;
    if (walked <= kLongWalk || FCount < 2 * FPlacedAgainAt) return;
    FPlacedAgainAt = FCount;
    PlaceAgain(NewHashSeed(), hashOf);
  }
  // Every position placed again under `seed`, hashed again through hashOf.
  template <class HashOf>
  void PlaceAgain(uint64_t seed, const HashOf& hashOf) {
    FSeed = seed;
    std::vector<uint64_t> old(FSlots.size(), 0);
    old.swap(FSlots);
    for (const uint64_t word : old)
      if (word != 0) Put(uint64_t(hashOf(int32_t(uint32_t(word) - 1)) >> 32 << 32) | uint32_t(word));
  }

  std::vector<uint64_t> FSlots;  // a power of two of them, or none
  size_t FCount = 0;
  unsigned FShift = 32;  // 32 - log2(slots)
  uint64_t FSeed;
  size_t FPlacedAgainAt = 0;   // positions when they were last placed again for a long walk
  uint64_t* FSteps = nullptr;  // the places walked, added here when a test asks
};

}  // namespace xls
