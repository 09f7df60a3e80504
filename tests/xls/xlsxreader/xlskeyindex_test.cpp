// The reader's key index under keys chosen to crowd its places: the slots its walks look at are
// counted, never timed.
#include "xls/xlsxreader/xlskeyindex.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "xls/xlsxreader/detail/keyindexprobe.h"

namespace {

using xls::TXLSKeyIndex;
using xls::detail::TKeyIndexProbe;

// The inverse of an odd number modulo 2^64 (Newton's iteration doubles the correct bits).
constexpr uint64_t Inverse(uint64_t c) {
  uint64_t y = c;
  for (int i = 0; i < 6; ++i) y *= 2 - c * y;
  return y;
}

// The word whose mix (murmur3's finalizer, as the index mixes key and seed) is h.
uint64_t Unmix(uint64_t h) {
  h ^= h >> 33;
  h *= Inverse(0xc4ceb9fe1a85ec53ull);
  h ^= h >> 33;
  h *= Inverse(0xff51afd7ed558ccdull);
  h ^= h >> 33;
  return h;
}

constexpr uint64_t kSeed = 0x0123456789abcdefull;

// A key whose place under kSeed in an index of 2^bits slots (4 to 29) is `top`: the mix of its
// run (all but its low kRunBits bits) has top's block in its top bits, and its low bits are top's.
// Low bits of the mix are tried from *low on.
uint64_t KeyAt(uint64_t top, unsigned bits, uint64_t& low) {
  constexpr unsigned kRun = TXLSKeyIndex::kRunBits;
  for (;; ++low) {
    const uint64_t run = Unmix(((top >> kRun) << (64 - bits + kRun)) | low) ^ kSeed;
    if (run < (uint64_t{1} << (64 - kRun))) {
      ++low;
      return (run << kRun) | (top & ((1u << kRun) - 1));
    }
  }
}

// Keys that all take the first place of every size the index grows through: each add would walk
// the whole run of the ones before (n^2/2 slots). The first long walk places them again under a
// new seed (the walks before it cost kLongWalk^2/2), and every key keeps its value.
TEST(KeyIndex, KeysCrowdedUnderItsSeedArePlacedAgain) {
  constexpr uint32_t kKeys = 20000;
  TXLSKeyIndex index;
  std::vector<uint64_t> keys;
  const auto keyOf = [&keys](uint32_t v) { return keys[v]; };
  TKeyIndexProbe::SetSeed(index, kSeed, keyOf);
  uint64_t low = 0;
  for (uint32_t i = 0; i < kKeys; ++i) {
    keys.push_back(KeyAt(0, 20, low));
    ASSERT_EQ(TKeyIndexProbe::Place(keys.back(), kSeed, 20), 0u);  // low < 2^47: place 0 of 2^20
  }
  uint64_t steps = 0;
  for (uint32_t i = 0; i < kKeys; ++i) ASSERT_TRUE(index.TryAdd(keys[i], i, keyOf, &steps));
  const uint64_t addSteps = steps;
  EXPECT_NE(TKeyIndexProbe::Seed(index), kSeed);
  constexpr uint64_t kCrowded = uint64_t{TXLSKeyIndex::kLongWalk} * TXLSKeyIndex::kLongWalk / 2;
  EXPECT_LT(addSteps, kCrowded + uint64_t{20} * kKeys);  // crowded all along: 2 * 10^8
  for (uint32_t i = 0; i < kKeys; ++i) {
    uint32_t v = ~0u;
    ASSERT_TRUE(index.Find(keys[i], v, keyOf, &steps)) << i;
    ASSERT_EQ(v, i);
    ASSERT_FALSE(index.TryAdd(keys[i], 7, keyOf, &steps)) << i;
  }
  EXPECT_LT(steps - addSteps, uint64_t{20} * kKeys);
  EXPECT_EQ(index.Size(), kKeys);
}

// Keys each on a place of its own, side by side: no add walks, but a lookup of a missing key
// whose place is the run's first walks the whole run. That walk places them again under a new
// seed, so that the lookups after it are short.
TEST(KeyIndex, LookupsThatWalkFarPlaceTheKeysAgain) {
  constexpr uint32_t kKeys = 4096, kLookups = 10000;
  constexpr unsigned kBits = 13;  // 4,096 keys: 8,192 slots
  TXLSKeyIndex index;
  std::vector<uint64_t> keys;
  const auto keyOf = [&keys](uint32_t v) { return keys[v]; };
  uint64_t low = 0;
  for (uint32_t i = 0; i < kKeys; ++i) {
    keys.push_back(KeyAt(i, kBits, low));
    ASSERT_EQ(TKeyIndexProbe::Place(keys.back(), kSeed, kBits), i);
    ASSERT_TRUE(index.TryAdd(keys.back(), i, keyOf));
  }
  ASSERT_EQ(TKeyIndexProbe::Slots(index), size_t{1} << kBits);
  TKeyIndexProbe::SetSeed(index, kSeed, keyOf);  // the keys now fill slots 0 to 4,095
  uint64_t steps = 0;
  for (uint32_t i = 0; i < kLookups; ++i) {
    const uint64_t missing = KeyAt(0, kBits, low);
    uint32_t v;
    ASSERT_FALSE(index.Find(missing, v, keyOf, &steps));
  }
  EXPECT_NE(TKeyIndexProbe::Seed(index), kSeed);
  EXPECT_LT(steps, uint64_t{kKeys} + 4 * kLookups);  // unbounded: 4 * 10^7
  for (uint32_t i = 0; i < kKeys; ++i) {
    uint32_t v = ~0u;
    ASSERT_TRUE(index.Find(keys[i], v, keyOf));
    ASSERT_EQ(v, i);
  }
}

// Every index and every Clear draw their own seed, so that one load's placement tells nothing of
// another's; a cleared index holds nothing.
TEST(KeyIndex, EachIndexAndEachClearHasItsOwnSeed) {
  const auto keyOf = [](uint32_t) { return uint64_t{42}; };  // the one key added
  TXLSKeyIndex a, b;
  EXPECT_NE(TKeyIndexProbe::Seed(a), TKeyIndexProbe::Seed(b));
  ASSERT_TRUE(a.TryAdd(42, 1, keyOf));
  const uint64_t seed = TKeyIndexProbe::Seed(a);
  a.Clear();
  EXPECT_NE(TKeyIndexProbe::Seed(a), seed);
  uint32_t v;
  EXPECT_FALSE(a.Find(42, v, keyOf));
  EXPECT_EQ(a.Size(), 0u);
  EXPECT_TRUE(a.TryAdd(42, 2, keyOf));
  EXPECT_TRUE(a.Find(42, v, keyOf));
  EXPECT_EQ(v, 2u);
}

// Keys alike but for their low three bits (the column blocks of areas side by side on a row) take
// the eight places of one aligned block, in the order of those bits, whatever the seed and the
// size: a row of cells looked up one after another reads a block for eight of them.
TEST(KeyIndex, KeysOfARunShareABlock) {
  for (const uint64_t seed : {kSeed, uint64_t{0}, ~uint64_t{0}})
    for (const unsigned bits : {4u, 13u, 21u, 29u})
      for (const uint64_t run : {uint64_t{0}, uint64_t{12345} << 14, (uint64_t{1} << 61) - 1}) {
        const size_t block = TKeyIndexProbe::Place(run << 3, seed, bits);
        ASSERT_EQ(block % 8, 0u) << seed << " " << bits << " " << run;
        for (uint64_t j = 1; j < 8; ++j)
          ASSERT_EQ(TKeyIndexProbe::Place((run << 3) | j, seed, bits), block + j)
              << seed << " " << bits << " " << run;
      }
}

// A slot keeps 32 bits of its key's mix beside its value, so the caller's key of a value (keyOf)
// is read only where those bits match: once for each key found, and seldom for a key added or
// missing (the bits past a slot's place tell two keys apart but for one in 2^(29 - log2 slots)),
// where comparing every slot walked past read one key for each.
TEST(KeyIndex, TheCallersKeysAreReadOnlyWhereTheMixMatches) {
  constexpr uint32_t kKeys = 50000;
  std::vector<uint64_t> keys;
  uint64_t reads = 0;
  const auto keyOf = [&keys, &reads](uint32_t v) {
    ++reads;
    return keys[v];
  };
  TXLSKeyIndex index;
  TKeyIndexProbe::SetSeed(index, kSeed, keyOf);  // a fixed seed: the same reads each run
  uint64_t steps = 0;
  for (uint32_t i = 0; i < kKeys; ++i) {
    keys.push_back(uint64_t(i / 100) << 14 | (i % 100));  // rows of 100 neighbouring keys
    ASSERT_TRUE(index.TryAdd(keys.back(), i, keyOf, &steps));
  }
  EXPECT_LE(reads, kKeys / 1000);
  const uint64_t addReads = reads;
  EXPECT_GT(steps, uint64_t{2} * kKeys);  // adds walk past other keys
  for (uint32_t i = 0; i < kKeys; ++i) {
    uint32_t v = ~0u;
    ASSERT_TRUE(index.Find(keys[i], v, keyOf));
    ASSERT_EQ(v, i);
    ASSERT_FALSE(index.Find(keys[i] | uint64_t{1} << 40, v, keyOf));
  }
  EXPECT_LE(reads - addReads, kKeys + kKeys / 1000);
}

}  // namespace
