// The sets and maps of keys a file chooses: each key once, found as it was entered, its value and
// its key kept in place as the table grows, and keys that crowd where the seed is left out
// scattered under the table's own.
#include "xls/base/xlskeytable.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/crowdedkeys.h"
#include "xls/base/detail/hashindexwalks.h"
#include "xls/base/detail/keytableprobe.h"

using namespace xls;

namespace {

template <class Table>
uint64_t Walks(const Table& table) {
  return detail::THashIndexWalks::Total(detail::TKeyTableProbe::Index(table));
}

// Counts the compares, as a reader counts its work.
struct CountingEqual {
  uint64_t* compared;
  bool operator()(std::string_view a, std::string_view b) const {
    ++*compared;
    return a == b;
  }
};

}  // namespace

// A set of texts and one of numbers: Insert says whether a key is new and where it stands, a
// repeated key keeps its first place, Find finds every key entered and no other, a reference to a
// key stays good through the table's growth, and Clear empties it.
TEST(KeyTable, SetFindsEachKeyOnceInOrderOfEntry) {
  TXLSKeySet<std::u16string> texts;
  const std::u16string& first = texts.At(size_t(texts.Insert(u"first").first));
  for (int i = 0; i < 5000; ++i) {
    const auto [at, fresh] = texts.Insert(u"k" + std::u16string(size_t(i % 7), u'x') +
                                          char16_t(u'a' + i % 26) + char16_t(0x4E00 + i));
    ASSERT_TRUE(fresh) << i;
    ASSERT_EQ(at, i + 1);
  }
  EXPECT_EQ(first, u"first");  // its place kept through every growth
  EXPECT_EQ(texts.Insert(u"first"), (std::pair<int32_t, bool>{0, false}));
  EXPECT_EQ(texts.Size(), 5001u);
  EXPECT_EQ(texts.Find(u"FIRST"), -1);
  EXPECT_EQ(texts.Find(u""), -1);
  EXPECT_TRUE(texts.Insert(u"").second);  // the empty text is a key like any other
  texts.Clear();
  EXPECT_TRUE(texts.Empty());
  EXPECT_FALSE(texts.Contains(u"first"));

  TXLSKeySet<uint64_t> numbers;
  for (uint64_t i = 0; i < 3000; ++i) ASSERT_TRUE(numbers.Insert(i << 40 | i).second);
  for (uint64_t i = 0; i < 3000; ++i) {
    ASSERT_EQ(numbers.Find(i << 40 | i), int32_t(i));
    ASSERT_FALSE(numbers.Insert(i << 40 | i).second);
  }
  EXPECT_FALSE(numbers.Contains(uint64_t{1} << 40));
  EXPECT_EQ(numbers.Size(), 3000u);
}

// A map: TryEmplace makes a value only for a new key, operator[] makes a default one, Find gives
// the value or nullptr, values stay in place, and the Equal given is the one that compares.
TEST(KeyTable, MapKeepsOneValueAKeyInPlace) {
  TXLSKeyMap<int32_t, std::string> map;
  std::string& zero = map.TryEmplace(0, "zero").first;
  for (int32_t i = 1; i < 4000; ++i) ASSERT_TRUE(map.TryEmplace(i * 7919, std::to_string(i)).second);
  EXPECT_EQ(zero, "zero");
  const auto [again, fresh] = map.TryEmplace(7919, "other");
  EXPECT_FALSE(fresh);
  EXPECT_EQ(again, "1");
  EXPECT_EQ(map[-5], "");
  map[-5] = "minus";
  ASSERT_NE(map.Find(-5), nullptr);
  EXPECT_EQ(*map.Find(-5), "minus");
  EXPECT_EQ(map.Find(7920), nullptr);
  EXPECT_EQ(map.Size(), 4001u);
  map.Clear();
  EXPECT_EQ(map.Find(0), nullptr);

  uint64_t compared = 0;
  TXLSKeyMap<std::string, int, CountingEqual> prefixes{CountingEqual{&compared}};
  for (int i = 0; i < 1000; ++i) prefixes.TryEmplace("p" + std::to_string(i), i);
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(*prefixes.Find("p" + std::to_string(i)), i);
  EXPECT_GE(compared, 1000u);  // the finds compared through it
  EXPECT_LE(compared, 3000u);
}

// Texts and numbers that crowd without the seed: 2,000 of each, whose hashes under the seed 0
// share their top 4 bits. Under the table's seed the walks to them all pass a few places each; a
// table that dropped its seed walks about 2,000,000.
TEST(KeyTable, KeysCrowdedWithoutTheSeedScatter) {
  constexpr size_t kCount = 2000;
  const auto texts = kws::test::KeysCrowdedWithoutSeed<std::u16string>(kCount, [](uint64_t k) {
    return u"t" + std::u16string(size_t(k % 5), u'-') + char16_t(0x100 + k % 997) + char16_t(k / 997 + 1);
  });
  TXLSKeySet<std::u16string> set;
  for (const auto& t : texts) ASSERT_TRUE(set.Insert(t).second);
  for (size_t i = 0; i < kCount; ++i) ASSERT_EQ(set.Find(texts[i]), int32_t(i));
  EXPECT_LT(Walks(set), uint64_t{4} * kCount) << "texts crowded into one run of places";

  const auto numbers =
      kws::test::KeysCrowdedWithoutSeed<int32_t>(kCount, [](uint64_t k) { return int32_t(k); });
  TXLSKeyMap<int32_t, int> map;
  for (size_t i = 0; i < kCount; ++i) ASSERT_TRUE(map.TryEmplace(numbers[i], int(i)).second);
  for (size_t i = 0; i < kCount; ++i) ASSERT_EQ(*map.Find(numbers[i]), int(i));
  EXPECT_LT(Walks(map), uint64_t{4} * kCount) << "numbers crowded into one run of places";
}
