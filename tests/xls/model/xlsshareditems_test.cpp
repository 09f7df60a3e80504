// The shared-item values of pivot cache fields: kinds, equality, the unique list's order and
// refusals, and a field of a million distinct values added in linear time.
#include "xls/model/xlsshareditems.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "xls/model/detail/hashindexprobe.h"
#include "xls/model/xlserrors.h"

namespace xls {
namespace {

TEST(SharedItemsValues, UniqueAddsKindsAndOrder) {
  TXLSUniqueSharedItemsValues v;
  EXPECT_TRUE(v.AddNumeric(1.0));
  EXPECT_TRUE(v.AddNumeric(2.0));
  EXPECT_FALSE(v.AddNumeric(1.0));
  EXPECT_TRUE(v.AddDate(1.0));  // another kind
  EXPECT_TRUE(v.AddString(u"a"));
  EXPECT_TRUE(v.AddString(u"A"));  // letter case counts
  EXPECT_FALSE(v.AddString(u"a"));
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_TRUE(v.AddNumeric(nan));
  EXPECT_TRUE(v.AddNumeric(nan));  // a NaN equals nothing
  EXPECT_FALSE(v.FindBlank());
  EXPECT_TRUE(v.AddBoolean(false));
  EXPECT_TRUE(v.AddBlank());  // false and the blank share no value
  EXPECT_FALSE(v.AddBlank());
  EXPECT_TRUE(v.AddBoolean(true));
  EXPECT_TRUE(v.AddError(TXc12CellError::errNA));
  EXPECT_FALSE(v.AddError(TXc12CellError::errNA));
  EXPECT_TRUE(v.AddNumeric(-0.0));
  EXPECT_FALSE(v.AddNumeric(0.0));  // equal to -0
  ASSERT_EQ(v.Count(), 12);
  EXPECT_EQ(v.GetItems(0)->AsNumeric(), 1.0);
  EXPECT_EQ(v.GetItems(2)->Type_(), TXLSSharedItemsValueType::xsivtDate);
  EXPECT_EQ(v.GetItems(4)->AsString(), u"A");
  EXPECT_TRUE(v.FindString(u"A"));
  EXPECT_FALSE(v.FindString(u"b"));
  EXPECT_TRUE(v.FindBlank());
  EXPECT_TRUE(v.FindDate(1.0));
  EXPECT_FALSE(v.FindDate(2.0));

  // A value object handed in is freed either way; the list keeps its own.
  EXPECT_FALSE(v.Add(std::make_unique<TXLSSharedItemsValueString>(u"a")));
  EXPECT_TRUE(v.Add(std::make_unique<TXLSSharedItemsValueString>(u"new")));
  EXPECT_TRUE(v.Find(TXLSSharedItemsValueString(u"new")));

  v.Clear();
  EXPECT_EQ(v.Count(), 0);
  EXPECT_TRUE(v.AddString(u"a"));
}

TEST(SharedItemsValues, TextsHashesAndWrongKind) {
  struct Case {
    std::unique_ptr<TXLSSharedItemsValue> value;
    const char16_t* id;
    const char16_t* text;
  };
  Case cases[] = {
      {std::make_unique<TXLSSharedItemsValueBoolean>(true), u"TRUE", u"TRUE"},
      {std::make_unique<TXLSSharedItemsValueNumeric>(3), u"3", u"3"},
      {std::make_unique<TXLSSharedItemsValueNumeric>(2.5), u"2.5", nullptr},
      {std::make_unique<TXLSSharedItemsValueError>(TXc12CellError::errDiv0), u"#DIV/0!", u"#DIV/0!"},
      {std::make_unique<TXLSSharedItemsValueBlank>(), u"BLANK", u"(blank)"},
      {std::make_unique<TXLSSharedItemsValueString>(u"x"), u"x", u"x"},
      {std::make_unique<TXLSSharedItemsValueDate>(44197), u"44197", nullptr},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.value->AsIdString(), c.id);
    if (c.text) {
      EXPECT_EQ(c.value->AsText(), c.text);
    }
    EXPECT_TRUE(c.value->Equal(*c.value->Clone()));
  }
  // Two decimals with the settings' separator for a fraction.
  const std::u16string half = cases[2].value->AsText();
  EXPECT_EQ(half.size(), 4u);
  EXPECT_EQ(half.substr(0, 1) + half.substr(2), u"250");
  EXPECT_EQ(TXLSSharedItemsValueString(u"ab").GetHash(), (uint32_t(u'a') << 2) ^ u'b');
  EXPECT_EQ(TXLSSharedItemsValueError(TXc12CellError::errNA).GetHash(), 7u);
  try {
    (void)TXLSSharedItemsValueString(u"s").AsDate();
    ADD_FAILURE();
  } catch (const XLSRWException& e) {
    EXPECT_STREQ(e.what(), "Invalid value type");
  }
  EXPECT_THROW(TXLSSharedItemsValueBlank().SetAsNumeric(1), XLSRWException);
}

// A string value that counts the reads of its text: a hash reads the value once and a comparison
// reads both values, so the reads tell how many values the list looked at.
class TCountedString final : public TXLSSharedItemsValue {
 public:
  TCountedString(std::u16string v, size_t* reads) : FValue(std::move(v)), FReads(reads) {}
  uint32_t GetHash() const override { return SharedItemsStringHash(FValue); }
  const std::u16string& AsString() const override {
    ++*FReads;
    return FValue;
  }
  std::u16string AsIdString() const override { return FValue; }
  TXLSSharedItemsValueType Type_() const override { return TXLSSharedItemsValueType::xsivtString; }
  std::unique_ptr<TXLSSharedItemsValue> Clone() const override {
    return std::make_unique<TCountedString>(FValue, FReads);
  }

 private:
  std::u16string FValue;
  size_t* FReads;
};

// A million distinct ids: each add is a hash probe that reads a few values, whatever the list
// holds (a scan of the list, or of fixed buckets, reads a number that grows with the list, and
// fails at the first check).
TEST(SharedItemsValues, MillionDistinctValuesInLinearTime) {
  TXLSUniqueSharedItemsValues v;
  size_t reads = 0;
  std::u16string id = u"id0000000";
  for (size_t i = 0; i < 1000000; ++i) {
    size_t n = i;
    for (int k = 8; k >= 2; --k, n /= 10) id[k] = char16_t(u'0' + n % 10);
    ASSERT_TRUE(v.Add(std::make_unique<TCountedString>(id, &reads)));
    ASSERT_LE(reads, 8 * (i + 1)) << i;
  }
  EXPECT_FALSE(v.AddString(u"id0999999"));
  EXPECT_TRUE(v.FindString(u"id0000000"));
  EXPECT_EQ(v.Count(), 1000000);
  EXPECT_EQ(v.GetItems(123456)->AsString(), u"id0123456");
}

// A NaN that counts the reads of its value, as TCountedString does.
class TCountedNaN final : public TXLSSharedItemsValue {
 public:
  explicit TCountedNaN(size_t* reads) : FReads(reads) {}
  uint32_t GetHash() const override { return SharedItemsDoubleHash(AsNumeric()); }
  double AsNumeric() const override {
    ++*FReads;
    return std::numeric_limits<double>::quiet_NaN();
  }
  std::u16string AsIdString() const override { return u"NaN"; }
  TXLSSharedItemsValueType Type_() const override { return TXLSSharedItemsValueType::xsivtNumeric; }
  std::unique_ptr<TXLSSharedItemsValue> Clone() const override {
    return std::make_unique<TCountedNaN>(FReads);
  }

 private:
  size_t* FReads;
};

// NaNs of one bit pattern hash alike and equal nothing: each is a value of its own, added without
// looking at the NaNs before it (a probe past each would read a number that grows with the list),
// and the values around them are still found.
TEST(SharedItemsValues, ManyNaNsInLinearTime) {
  TXLSUniqueSharedItemsValues v;
  size_t reads = 0;
  ASSERT_TRUE(v.AddNumeric(1.5));
  for (size_t i = 0; i < 100000; ++i) {
    ASSERT_TRUE(v.Add(std::make_unique<TCountedNaN>(&reads)));
    ASSERT_LE(reads, 8 * (i + 1)) << i;
  }
  EXPECT_TRUE(v.AddDate(std::nan("")));
  EXPECT_TRUE(v.AddNumeric(2.5));
  EXPECT_FALSE(v.AddNumeric(1.5));
  EXPECT_FALSE(v.FindNumeric(std::numeric_limits<double>::quiet_NaN()));
  EXPECT_TRUE(v.FindNumeric(2.5));
  ASSERT_EQ(v.Count(), 100003);
  EXPECT_TRUE(std::isnan(v.GetItems(1)->AsNumeric()));
  EXPECT_EQ(v.GetItems(100002)->AsNumeric(), 2.5);
}

// Numbers that crowd where the seed is left out: 4,000 whose hashes under the seed 0 share their
// top 9 bits, one run of places at every size the list grows through (n^2/2 = 8 * 10^6 places
// walked over them, as the list's fixed mixer walked). Under the list's own seed they scatter:
// the walks to them all pass a few places each, and every number is kept once, in order.
TEST(SharedItemsValues, NumbersCrowdedWithoutTheSeedScatter) {
  constexpr int kValues = 4000;
  std::vector<double> crowded;
  for (uint64_t i = 1; crowded.size() < size_t(kValues); ++i) {
    const double d = std::bit_cast<double>(i * 0x9E3779B97F4A7C15ull);  // distinct for distinct i
    if (!std::isnan(d) && d != 0 &&
        detail::THashIndexProbe::ValueHash(TXLSSharedItemsValueNumeric(d), 0) >> 55 == 0)
      crowded.push_back(d);
  }
  TXLSUniqueSharedItemsValues v;
  for (const double d : crowded) ASSERT_TRUE(v.AddNumeric(d));
  EXPECT_LT(detail::THashIndexWalks::Total(detail::THashIndexProbe::Index(v)), uint64_t{4} * kValues);
  for (int i = 0; i < kValues; ++i) {
    ASSERT_TRUE(v.FindNumeric(crowded[size_t(i)])) << i;
    ASSERT_FALSE(v.AddNumeric(crowded[size_t(i)])) << i;
    ASSERT_EQ(v.GetItems(i)->AsNumeric(), crowded[size_t(i)]);
  }
  EXPECT_EQ(v.Count(), kValues);
}

// Each list draws a seed of its own, and Clear draws another: no two lists, and no two loads,
// place the same values alike.
TEST(SharedItemsValues, EachListAndEachClearHasItsOwnSeed) {
  TXLSUniqueSharedItemsValues a, b;
  const uint64_t first = detail::THashIndexProbe::Index(a).Seed();
  EXPECT_NE(first, detail::THashIndexProbe::Index(b).Seed());
  a.AddString(u"x");
  a.Clear();
  EXPECT_NE(detail::THashIndexProbe::Index(a).Seed(), first);
  EXPECT_TRUE(a.AddString(u"x"));
  EXPECT_TRUE(a.FindString(u"x"));
}

}  // namespace
}  // namespace xls
