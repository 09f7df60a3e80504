// The reader's index of numbers by 64-bit key (the array-formula areas of the sheet being read).
//
// Design choice: numbers in one flat array of 8-byte slots probed linearly from their key's place:
// one insertion costs no allocation of its own, and the array doubles when half full. The caller
// keeps each number's key (keyOf), so a slot holds the number (plus one: a free slot holds 0, and
// new arrays come zeroed from the allocator, not filled) beside 32 bits of its key's mix, which
// tell a slot of another key without reading the caller's key, and place the numbers again when
// the array doubles; a key and its number take 8 bytes, where both beside each other took 12.
// A key's place is taken from its bits mixed with a seed drawn for each index and each Clear
// (NewHashSeed), so that a file cannot choose keys that share a run of places: the keys of cells
// are the file's to choose. The mix leaves out the key's low three bits, which give the place
// within an aligned block of eight slots: the eight keys alike but for those bits (neighbouring
// cells' keys, which callers look up one after another) share one block, a cache line or two,
// where each key of its own place cost a cache miss of its own. A file can fill a block, no more:
// the blocks are scattered by the seed as keys were. Should a walk still pass kLongWalk places,
// the keys are placed again under a new seed, at most once each time their count has doubled, so
// that however they fall the index costs O(n) to fill and a lookup's walk stays short.
// An array of kPagedFrom bytes or more is a page buffer laid on huge pages (kws::PageBuffer), not
// a heap block: the index of a sheet of a million areas doubles to 16 MB, and each doubling's
// fresh array, filled at random places, cost a page fault for each 4 KB of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "platform/filebytes.h"
#include "xls/base/xlshashindex.h"

namespace xls {

namespace detail {
struct TKeyIndexProbe;
}

class TXLSKeyIndex {
 public:
  TXLSKeyIndex();

  // Adds value (below 2^32 - 1) under key unless a value of that key is there; false when one
  // was. keyOf(v) gives the key of a value v added before. The slots looked at are added to
  // `steps` when it is given (the reader's calls give none, and count nothing once inlined).
  template <class KeyOf>
  bool TryAdd(uint64_t key, uint32_t value, const KeyOf& keyOf, uint64_t* steps = nullptr) {
    if (2 * (FCount + 1) > FSize) Grow(FSize ? 2 * FSize : 16);
    const uint32_t mix = Mix(key);
    size_t i = Slot(mix), walked = 1;
    bool there = false;
    for (; FSlots[i] != 0; i = (i + 1) & (FSize - 1), ++walked)
      if (uint32_t(FSlots[i] >> 32) == mix && keyOf(uint32_t(FSlots[i]) - 1) == key) {
        there = true;
        break;
      }
    if (steps) *steps += walked;
    if (!there) {
      FSlots[i] = uint64_t(mix) << 32 | (value + 1);
      ++FCount;
    }
    if (TXLSSeedGuard::Long(walked)) PlaceAgain(keyOf);
    return !there;
  }
  // The value of key into value; false when the key is not there. `steps` as for TryAdd.
  template <class KeyOf>
  bool Find(uint64_t key, uint32_t& value, const KeyOf& keyOf, uint64_t* steps = nullptr) {
    if (FCount == 0) return false;
    const uint32_t mix = Mix(key);
    size_t i = Slot(mix), walked = 1;
    bool found = false;
    for (; FSlots[i] != 0; i = (i + 1) & (FSize - 1), ++walked)
      if (uint32_t(FSlots[i] >> 32) == mix && keyOf(uint32_t(FSlots[i]) - 1) == key) {
        value = uint32_t(FSlots[i]) - 1;
        found = true;
        break;
      }
    if (steps) *steps += walked;
    if (TXLSSeedGuard::Long(walked)) PlaceAgain(keyOf);
    return found;
  }
  size_t Size() const { return FCount; }
  // Empties the index, gives its array back and draws a new seed.
  void Clear();

  // Keys alike but for their low kRunBits bits are a run, placed in one block of 2^kRunBits slots.
  static constexpr unsigned kRunBits = 3;
  // A walk of more places than this from a key's place means the keys crowd despite the seed (the
  // bound of every seeded table, xls/base/xlshashindex.h): an index at most half full, of runs
  // that scatter, walks 128 runs' places about once in 10^10 walks.
  static constexpr size_t kLongWalk = TXLSSeedGuard::kLongWalk;
  // Slots at most (2^29): the 29 bits of a key's mix that a slot keeps place it.
  static constexpr size_t kMaxSlots = size_t{1} << 29;
  // Arrays of this many bytes or more are page buffers (whole huge pages); smaller ones heap blocks.
  static constexpr size_t kPagedFrom = kws::PageBuffer::kHugePage;

 private:
  friend struct detail::TKeyIndexProbe;
  struct TFree {
    void operator()(void* p) const { std::free(p); }
  };
  static constexpr uint32_t kRun = (1u << kRunBits) - 1;
  // The key's run mixed with the seed by a bijection of 64-bit words (murmur3's finalizer): its
  // top 29 bits, then the key's own low bits.
  uint32_t Mix(uint64_t key) const {
    uint64_t h = (key >> kRunBits) ^ FGuard.Seed();
    h = (h ^ (h >> 33)) * 0xff51afd7ed558ccdull;
    h = (h ^ (h >> 33)) * 0xc4ceb9fe1a85ec53ull;
    h ^= h >> 33;
    return (uint32_t(h >> 32) & ~kRun) | (uint32_t(key) & kRun);
  }
  // The place of a key of that mix: the block its top bits give, the key's low bits within it.
  size_t Slot(uint32_t mix) const { return ((mix >> FShift) & ~kRun) | (mix & kRun); }
  // An array of `size` slots (a power of two, 16 to kMaxSlots) holding the values of the one before.
  void Grow(size_t size);
  // After a long walk: the values placed again under a new seed, unless that was done since their
  // count last doubled (TXLSSeedGuard).
  template <class KeyOf>
  void PlaceAgain(const KeyOf& keyOf) {
    if (FGuard.NewSeedFor(FCount)) Remix(keyOf);
  }
  // The values placed again under the seed: their keys mixed again.
  template <class KeyOf>
  void Remix(const KeyOf& keyOf) {
    for (size_t i = 0; i < FSize; ++i)
      if (FSlots[i] != 0)
        FSlots[i] = uint64_t(Mix(keyOf(uint32_t(FSlots[i]) - 1))) << 32 | uint32_t(FSlots[i]);
    if (FSize) Grow(FSize);
  }

  uint64_t* FSlots = nullptr;                // a mix's 32 bits and the value plus one; 0 free
  std::unique_ptr<uint64_t[], TFree> FHeap;  // FSlots when it is a heap block,
  kws::PageBuffer FPaged;                    // or when it is a page buffer
  size_t FSize = 0, FCount = 0;              // slots (a power of two), values kept
  unsigned FShift = 32;                      // 32 - log2(FSize)
  TXLSSeedGuard FGuard;
};

}  // namespace xls
