// Text kept a byte a unit while every unit is below 256: what a long Latin-1 text costs, that a
// unit above 255 anywhere turns it into UTF-16 with every unit read back, and the readings
// (units, parts, prefixes) on both forms.
#include "xls/model/xlscompacttext.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "xls/model/detail/compacttextprobe.h"

namespace xls {
namespace {

using detail::TCompactTextProbe;

// Every unit 0..255 over and over: the bytes at both ends of the narrow range kept as they are.
std::u16string Latin1(size_t n) {
  std::u16string s(n, u'\0');
  for (size_t i = 0; i < n; ++i) s[i] = char16_t((i * 7 + 1) % 256);
  return s;
}

// The text read back through every reading: Str, operator[], Substr, ForEachPart.
void ExpectReadsBack(const TCompactText& t, const std::u16string& want) {
  ASSERT_EQ(t.size(), want.size());
  EXPECT_TRUE(t.Str() == want);  // not EXPECT_EQ: a failure would print megabytes
  for (size_t i : {size_t{0}, want.size() / 2, want.size() - 1}) {
    if (i < want.size()) {
      EXPECT_EQ(t[i], want[i]) << i;
    }
  }
  EXPECT_TRUE(t.Substr(want.size() / 3) == want.substr(want.size() / 3));
  EXPECT_TRUE(t == want);
  std::u16string joined;
  size_t parts = 0;
  t.ForEachPart([&](std::u16string_view part) {
    EXPECT_FALSE(part.empty());
    if (!t.Wide()) {
      EXPECT_LE(part.size(), TCompactText::kPartUnits);
    }
    joined += part;
    ++parts;
  });
  EXPECT_TRUE(joined == want);
  if (!t.Wide()) {
    EXPECT_EQ(parts, (want.size() + TCompactText::kPartUnits - 1) / TCompactText::kPartUnits);
  }
}

// A Latin-1 text of a million units costs about a byte a unit however it comes: whole, in parts
// after the reader's reservation, or in parts without one (grown as a string grows). UTF-16 would
// hold two bytes a unit.
TEST(CompactText_Keep, LatinTextCostsAByteAUnit) {
  constexpr size_t kUnits = 1000000;
  const std::u16string text = Latin1(kUnits);
  struct Case {
    const char* name;
    bool reserve;
    size_t part;  // 0: assigned whole
    size_t most;  // bytes held at most
  };
  for (const Case& c : {Case{"assigned whole", false, 0, kUnits + 64},
                        Case{"parts after a reservation", true, 4093, kUnits + 64},
                        Case{"parts without a reservation", false, 65536, kUnits * 3 / 2 + 4096}}) {
    SCOPED_TRACE(c.name);
    TCompactText t;
    if (c.part == 0) {
      t.Assign(text);
    } else {
      if (c.reserve) t.Reserve(kUnits, true);
      for (size_t at = 0; at < kUnits; at += c.part) t.Append(std::u16string_view(text).substr(at, c.part));
    }
    EXPECT_FALSE(t.Wide());
    EXPECT_GE(TCompactTextProbe::HeldBytes(t), kUnits);
    EXPECT_LE(TCompactTextProbe::HeldBytes(t), c.most);
    ExpectReadsBack(t, text);
  }
}

// A unit above 255 wherever it comes (first, after narrow parts longer than a part of
// ForEachPart, last of all, a surrogate pair) turns the text into UTF-16, and every unit before
// it and after it reads back exactly; 255 itself stays a byte. A reservation told "not narrow"
// leaves a narrow start a byte a unit until the wide unit comes.
TEST(CompactText_Keep, UnitAbove255ReadsBackExactly) {
  const std::u16string narrow = Latin1(3 * TCompactText::kPartUnits + 17);
  struct Case {
    const char* name;
    std::vector<std::u16string> parts;
    bool wide;
    bool reserveWide;
  };
  const std::vector<Case> cases{
      {"255 stays narrow", {u"a\u00FF", u"\u00FFb"}, false, false},
      {"256 widens", {u"a\u00FF", u"\u0100"}, true, false},
      {"first unit", {u"\u20ACuro", narrow}, true, false},
      {"after long narrow parts", {narrow, u"x\u20ACy", narrow}, true, false},
      {"last unit of all", {narrow, narrow.substr(0, 5) + u"\uFFFF"}, true, true},
      {"surrogate pair", {u"ab", u"\U0001F600", u"\u00E9"}, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::u16string want;
    for (const auto& p : c.parts) want += p;
    TCompactText t;
    if (c.reserveWide) t.Reserve(want.size(), false);
    for (const auto& p : c.parts) t.Append(p);
    EXPECT_EQ(t.Wide(), c.wide);
    ExpectReadsBack(t, want);
    // Assigned whole, the same.
    TCompactText whole(want);
    EXPECT_EQ(whole.Wide(), c.wide);
    ExpectReadsBack(whole, want);
  }
}

// Prefixes compare whole units: a prefix with a unit above 255 never matches a narrow text whose
// byte is that unit's low byte, and a narrow prefix matches a wide text unit for unit.
TEST(CompactText_Read, PrefixesAndEquality) {
  const TCompactText narrow(u"\u00ACx:note");
  EXPECT_TRUE(narrow.StartsWith(u"\u00ACx:"));
  EXPECT_FALSE(narrow.StartsWith(u"\u20ACx:"));  // 0x20AC: low byte 0xAC
  EXPECT_FALSE(narrow == u"\u20ACx:note");
  EXPECT_FALSE(narrow.StartsWith(u"\u00ACx:note and more"));
  EXPECT_TRUE(narrow.StartsWith(u""));
  const TCompactText wide(u"\u20ACx:note");
  EXPECT_TRUE(wide.StartsWith(u"\u20ACx"));
  EXPECT_FALSE(wide.StartsWith(u"\u00ACx"));
  EXPECT_EQ(wide.Substr(3), u"note");
  EXPECT_THROW(narrow.Substr(9), std::out_of_range);
  EXPECT_THROW(wide.Substr(9), std::out_of_range);
  TCompactText empty;
  size_t parts = 0;
  empty.ForEachPart([&](std::u16string_view) { ++parts; });
  EXPECT_EQ(parts, 0u);
  // Cleared, a text that was wide is narrow again and holds nothing.
  TCompactText t(u"\u20AC");
  t.Clear();
  t.Append(u"plain");
  EXPECT_FALSE(t.Wide());
  EXPECT_EQ(t.Str(), u"plain");
}

// The shared unit functions: narrowing refuses a unit above 255 (the shared string table relies on
// it for a text told narrow), widening gives every byte back as its unit.
TEST(CompactText_Units, NarrowAndWiden) {
  const std::u16string all = Latin1(256);
  EXPECT_TRUE(AllUnitsNarrow(all));
  EXPECT_FALSE(AllUnitsNarrow(u"ab\u0100"));
  EXPECT_FALSE(AllUnitsNarrow(u"\U0001F600"));
  std::vector<uint8_t> bytes(all.size());
  NarrowUnits(all, bytes.data());
  std::u16string back = u"replaced";
  WidenUnits(bytes.data(), bytes.size(), back);
  EXPECT_EQ(back, all);
  uint8_t out[3];
  EXPECT_THROW(NarrowUnits(u"ab\u0100", out), std::logic_error);
}

}  // namespace
}  // namespace xls
