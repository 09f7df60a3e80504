// The block array: values past the first block go to big blocks that never move; reading,
// truncating across a block's edge and clearing give back what was stored, for plain values and
// for values that own memory (the sanitizer build checks that each is made and freed once).
#include "xls/package/xpgblockarray.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace xls {
namespace {

TEST(XpgBlockArray, ValuesAcrossBlocksStayInPlaceTruncateAndClear) {
  using Array = TXpgBlockArray<uint64_t>;
  constexpr size_t kBlock = Array::kPerBlock;
  static_assert(kBlock == kXpgBigBlockBytes / 8);
  Array a;
  EXPECT_TRUE(a.empty());
  const size_t n = 2 * kBlock + kBlock / 2;  // the first block, one big block, half another
  for (size_t i = 0; i < n; ++i) a.push_back(i * 3);
  ASSERT_EQ(a.size(), n);
  const uint64_t* big = &a[kBlock];
  for (size_t i = 0; i < n; ++i) ASSERT_EQ(a[i], i * 3) << i;
  EXPECT_EQ(reinterpret_cast<uintptr_t>(big) % kXpgBigBlockBytes, 0u);  // a big block is aligned
  a.push_back(1);
  EXPECT_EQ(&a[kBlock], big);  // growing moves no value
  a.back() = 7;
  EXPECT_EQ(a[n], 7u);

  for (size_t keep : {2 * kBlock + 1, 2 * kBlock, kBlock + 5, kBlock, size_t(10)}) {
    a.Truncate(keep);
    ASSERT_EQ(a.size(), keep);
    EXPECT_EQ(a.back(), (keep - 1) * 3) << keep;
  }
  for (size_t i = 10; i < kBlock + 2; ++i) a.push_back(i * 3);  // into a big block again
  EXPECT_EQ(a[kBlock + 1], (kBlock + 1) * 3);
  a.pop_back();
  EXPECT_EQ(a.size(), kBlock + 1);
  a.clear();
  EXPECT_TRUE(a.empty());
  a.push_back(5);
  EXPECT_EQ(a[0], 5u);
}

TEST(XpgBlockArray, ValuesThatOwnMemory) {
  using Array = TXpgBlockArray<std::u16string>;
  const size_t n = Array::kPerBlock + 100;
  Array a;
  for (size_t i = 0; i < n; ++i) a.push_back(std::u16string(40, char16_t(u'a' + i % 26)));
  EXPECT_EQ(a[Array::kPerBlock + 3], std::u16string(40, char16_t(u'a' + (Array::kPerBlock + 3) % 26)));
  a.Truncate(Array::kPerBlock + 1);
  EXPECT_EQ(a.back().size(), 40u);
  // What is left is freed by the destructor.
}

}  // namespace
}  // namespace xls
