// Tables of the legacy reader keyed by what a file holds, on the seeded table
// (xls/base/xlskeytable.h): keys that crowd where the seed is left out (tests/support/crowdedkeys.h)
// are each found, and the walks to them pass a few places each.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/textcodec.h"
#include "tests/support/crowdedkeys.h"
#include "xls/base/detail/hashindexwalks.h"
#include "xls/base/detail/keytableprobe.h"
#include "xls/biff/detail/sharedformulasprobe.h"
#include "xls/biff/detail/vbastreams.h"
#include "xls/biff/xlsreadii.h"

using namespace xls::biff;

// Shared formulas whose first cells crowd where the seed is left out: 2,000 groups whose cells
// (the row above the column's 8 bits, as the table keys them) hash under the seed 0 to values
// sharing their top 4 bits. Each group is found at its first cell and at a cell inside its range,
// a second group starting at a cell taken leaves the first in place, and under the table's seed
// the walks pass a few places each (an unordered map of the cells, which this was, puts numbers
// a file chooses in one bucket: the standard library hashes a number to itself).
TEST(SharedFormulas_Keys, FirstCellsCrowdedWithoutTheSeedScatter) {
  constexpr size_t kCount = 2000;
  // Rows apart by two, so that each range (two rows, one column) holds no other's first cell.
  const auto keys = kws::test::KeysCrowdedWithoutSeed<uint32_t>(
      kCount, [](uint64_t k) { return uint32_t((k / 256 * 2) << 8 | (k % 256)); });
  TSharedFormulas formulas;
  for (size_t i = 0; i < kCount; ++i) {
    TSharedFormula f;
    f.Row1 = uint16_t(keys[i] >> 8);
    f.Row2 = uint16_t(f.Row1 + 1);
    f.Col1 = f.Col2 = uint8_t(keys[i]);
    f.Formula = {uint8_t(i), uint8_t(i >> 8)};
    formulas.push_back(f);
  }
  TSharedFormula again;
  again.Row1 = again.Row2 = uint16_t(keys[7] >> 8);
  again.Col1 = again.Col2 = uint8_t(keys[7]);
  formulas.push_back(again);
  for (size_t i = 0; i < kCount; ++i) {
    const int32_t row = int32_t(keys[i] >> 8), col = int32_t(keys[i] & 0xFF);
    const TSharedFormula* f = formulas.Find(row, col);
    ASSERT_NE(f, nullptr) << i;
    ASSERT_EQ(f->Formula, (std::vector<uint8_t>{uint8_t(i), uint8_t(i >> 8)})) << i;
    ASSERT_EQ(formulas.Find(row + 1, col), f) << i;  // inside the range
  }
  EXPECT_EQ(formulas.size(), kCount + 1);
  EXPECT_LT(xls::detail::THashIndexWalks::Total(detail::TSharedFormulasProbe::ByFirst(formulas)),
            uint64_t{4} * kCount)
      << "first cells crowded into one run of places";
  formulas.clear();
  EXPECT_EQ(formulas.Find(int32_t(keys[0] >> 8), int32_t(keys[0] & 0xFF)), nullptr);
}

// Module stream names that crowd where the seed is left out: 2,000 names (capitals and digits,
// which folding leaves alone) whose hashes under the seed 0 share their top 4 bits. Each stream
// is read once, named again in small letters it is the one read, and under the table's seed the
// walks pass a few places each.
TEST(VBAStreams_Keys, NamesCrowdedWithoutTheSeedScatter) {
  constexpr size_t kCount = 2000;
  const auto names = kws::test::KeysCrowdedWithoutSeed<std::u16string>(
      kCount, [](uint64_t k) { return u"MODULE" + kws::Utf8ToUtf16(std::to_string(k)); });
  detail::TVBAStreamsRead streams;
  size_t reads = 0;
  const auto read = [&reads](std::u16string_view name) {
    ++reads;
    const std::string text = kws::Utf16ToUtf8(name);
    return std::vector<uint8_t>(text.begin(), text.end());
  };
  for (const std::u16string& name : names) ASSERT_EQ(streams.Of(name, read).size(), name.size());
  for (const std::u16string& name : names) {
    std::u16string lower = name;
    for (char16_t& c : lower)
      if (c >= u'A' && c <= u'Z') c = char16_t(c + 32);
    const std::vector<uint8_t>& bytes = streams.Of(lower, read);
    ASSERT_EQ(kws::Utf8ToUtf16(std::string(bytes.begin(), bytes.end())), name);
  }
  EXPECT_EQ(reads, kCount);
  EXPECT_EQ(streams.Size(), kCount);
  EXPECT_LT(xls::detail::THashIndexWalks::Total(xls::detail::TKeyTableProbe::Index(streams.Table())),
            uint64_t{4} * kCount)
      << "names crowded into one run of places";
}
