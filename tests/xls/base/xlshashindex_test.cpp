// The seeded hash index: positions found by the hashes their keys have under the index's seed,
// and keys that crowd under the very seed drawn placed again under a new one.
#include "xls/base/xlshashindex.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "xls/base/detail/hashindexwalks.h"

using namespace xls;

namespace {

// A hash of position `p` under `seed` that scatters (splitmix64's finalizer).
uint64_t Scattered(uint64_t seed, int32_t p) {
  uint64_t z = seed + uint64_t(p + 1) * 0x9e3779b97f4a7c15ull;
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  return z ^ (z >> 31);
}

}  // namespace

// Keys that crowd under the seed the index drew first (every hash under it in one place) and
// scatter under any other: the first walk past kLongWalk draws a new seed and places them all
// again through hashOf, so that adding them costs about kLongWalk^2 places and finding them a few
// each; hashOf is asked for each position once a re-seeding, and the index re-seeds at most once
// each time its positions double. Each position is found by Find and by FindOrAdd, and a key not
// held is placed by FindOrAdd.
TEST(HashIndex, KeysCrowdedUnderTheSeedArePlacedAgain) {
  constexpr int32_t kKeys = 4000;
  TXLSHashIndex index;
  const uint64_t first = index.Seed();
  uint64_t hashed = 0;
  const auto hashUnder = [&](uint64_t seed, int32_t p) {
    return seed == first ? uint64_t(p) : Scattered(seed, p);  // below 2^32: place 0 at every size
  };
  const auto hashOf = [&](int32_t p) {
    ++hashed;
    return hashUnder(index.Seed(), p);
  };
  for (int32_t p = 0; p < kKeys; ++p) {
    ASSERT_EQ(index.Find(
                  hashUnder(index.Seed(), p), [&](int32_t q) { return q == p; }, hashOf),
              -1);
    index.Add(hashUnder(index.Seed(), p), p, hashOf);
  }
  EXPECT_NE(index.Seed(), first);
  EXPECT_EQ(index.Count(), size_t(kKeys));
  EXPECT_LT(detail::THashIndexWalks::Total(index), uint64_t{2} * kKeys);
  EXPECT_LE(hashed, uint64_t{2} * kKeys);
  for (int32_t p = 0; p < kKeys; ++p) {
    ASSERT_EQ(index.Find(
                  hashUnder(index.Seed(), p), [&](int32_t q) { return q == p; }, hashOf),
              p);
    ASSERT_EQ(index.FindOrAdd(
                  hashUnder(index.Seed(), p), kKeys, [&](int32_t q) { return q == p; }, hashOf),
              p);
  }
  EXPECT_EQ(index.FindOrAdd(
                hashUnder(index.Seed(), kKeys), kKeys, [](int32_t) { return false; }, hashOf),
            -1);
  EXPECT_EQ(index.Find(
                hashUnder(index.Seed(), kKeys), [&](int32_t q) { return q == kKeys; }, hashOf),
            kKeys);
  index.Clear();
  EXPECT_EQ(index.Count(), 0u);
  EXPECT_EQ(index.Find(
                1, [](int32_t) { return true; }, hashOf),
            -1);
}

// Keys that crowd under every seed (a caller that drops the seed): the index re-seeds at most once
// each time its positions double, never for every walk, and finds every key.
TEST(HashIndex, KeysCrowdedUnderEverySeedReSeedOnlyAsTheyDouble) {
  constexpr int32_t kKeys = 2000;
  TXLSHashIndex index;
  uint64_t hashed = 0;
  const auto hashOf = [&](int32_t p) {
    ++hashed;
    return uint64_t(p);
  };
  std::vector<uint64_t> seeds{index.Seed()};
  for (int32_t p = 0; p < kKeys; ++p) {
    index.Add(uint64_t(p), p, hashOf);
    if (index.Seed() != seeds.back()) seeds.push_back(index.Seed());
  }
  for (int32_t p = 0; p < kKeys; ++p)
    ASSERT_EQ(index.Find(
                  uint64_t(p), [&](int32_t q) { return q == p; }, hashOf),
              p);
  EXPECT_LE(seeds.size(), 6u);  // 129 positions, then 258, 516, 1032, 2064
  EXPECT_LE(hashed, uint64_t{2} * kKeys);
  EXPECT_GT(detail::THashIndexWalks::Total(index), uint64_t{kKeys} * kKeys / 4);  // the walks stay long
}
