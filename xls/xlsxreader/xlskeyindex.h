// The reader's index of numbers by 64-bit key (the array-formula areas of the sheet being read).
//
// Design choice: keys to numbers in two flat arrays probed linearly from the key's place: one
// insertion costs no allocation of its own, and the arrays double when half full. A free slot
// holds 0 (a key is kept plus one), so new arrays come zeroed from the allocator, not filled.
// A key's place is taken from its bits mixed with a seed drawn for each index and each Clear
// (NewHashSeed), so that a file cannot choose keys that share a run of places: the keys of cells
// are the file's to choose. The mix leaves out the key's low three bits, which give the place
// within an aligned block of eight slots: the eight keys alike but for those bits (neighbouring
// cells' keys, which callers look up one after another) share one block, a cache line or two,
// where each key of its own place cost a cache miss of its own. A file can fill a block, no more:
// the blocks are scattered by the seed as keys were. Should a walk still pass kLongWalk places,
// the keys are placed again under a new seed, at most once each time their count has doubled, so
// that however they fall the index costs O(n) to fill and a lookup's walk stays short.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace xls {

namespace detail {
struct TKeyIndexProbe;
}

class TXLSKeyIndex {
 public:
  TXLSKeyIndex();

  // Adds key (below 2^63) with value unless the key is there; false when it was.
  bool TryAdd(uint64_t key, uint32_t value) {
    if (2 * (FCount + 1) > FSize) Grow(FSize ? 2 * FSize : 16);
    ++key;
    size_t i = Slot(key), walked = 1;
    for (; FKeys[i] != 0; i = (i + 1) & (FSize - 1), ++walked)
      if (FKeys[i] == key) break;
    FSteps += walked;
    if (walked > kLongWalk) FLongWalk = true;
    const bool added = FKeys[i] == 0;
    if (added) {
      FKeys[i] = key;
      FValues[i] = value;
      ++FCount;
    }
    if (FLongWalk) PlaceAgain();
    return added;
  }
  // The key's value into value; false when the key is not there.
  bool Find(uint64_t key, uint32_t& value) {
    if (FCount == 0) return false;
    ++key;
    size_t i = Slot(key), walked = 1;
    bool found = false;
    for (; FKeys[i] != 0; i = (i + 1) & (FSize - 1), ++walked)
      if (FKeys[i] == key) {
        value = FValues[i];
        found = true;
        break;
      }
    FSteps += walked;
    if (walked > kLongWalk) {
      FLongWalk = true;
      PlaceAgain();
    }
    return found;
  }
  size_t Size() const { return FCount; }
  // Empties the index, gives its arrays back and draws a new seed.
  void Clear();

  // Keys alike but for their low kRunBits bits are a run, placed in one block of 2^kRunBits slots.
  static constexpr unsigned kRunBits = 3;
  // A walk of more places than this from a key's place means the keys crowd despite the seed: an
  // index at most half full, of runs that scatter, walks 128 runs' places about once in 10^10 walks.
  static constexpr size_t kLongWalk = size_t{128} << kRunBits;

 private:
  friend struct detail::TKeyIndexProbe;
  struct TFree {
    void operator()(void* p) const { std::free(p); }
  };
  // The block of the key's run: its other bits mixed with the seed by a bijection of 64-bit words
  // (murmur3's finalizer), its top bits the place; the key's low bits its place in the block.
  size_t Slot(uint64_t key) const {
    uint64_t h = (key >> kRunBits) ^ FSeed;
    h = (h ^ (h >> 33)) * 0xff51afd7ed558ccdull;
    h = (h ^ (h >> 33)) * 0xc4ceb9fe1a85ec53ull;
    h ^= h >> 33;
    constexpr uint64_t kRun = (1u << kRunBits) - 1;
    return size_t(((h >> FShift) & ~kRun) | (key & kRun));
  }
  // Arrays of `size` slots (a power of two) holding the keys of the ones before.
  void Grow(size_t size);
  // After a long walk: the keys placed again under a new seed, unless that was done since their
  // count last doubled.
  void PlaceAgain();

  std::unique_ptr<uint64_t[], TFree> FKeys;  // the kept keys, 0 in a free slot
  std::unique_ptr<uint32_t[], TFree> FValues;
  size_t FSize = 0, FCount = 0;  // slots (a power of two), keys kept
  unsigned FShift = 64;          // 64 - log2(FSize)
  uint64_t FSeed;
  bool FLongWalk = false;
  size_t FPlacedAgainAt = 0;  // keys when they were last placed again for a long walk
  uint64_t FSteps = 0;        // slots looked at by adds and lookups (read by tests)
};

}  // namespace xls
