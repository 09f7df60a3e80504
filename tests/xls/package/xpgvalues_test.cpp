/*
 * Exercises the XML value conversions and the typed delimited lists through gtest cases: booleans,
 * locale-independent float and integer parsing with strict refusal rules, float and integer
 * formatting, small string helpers, base64 decoding, ISO date-time text, and lists that split
 * blank-delimited text into typed items. The first number test changes the process's LC_NUMERIC
 * and restores it before returning, because later tests in the same binary share that setting. The
 * strtod comparison reads through its own C locale object, so it does not depend on the global
 * setting. Depending on the list type and the call, bad list items are either dropped or raised as
 * exceptions.
 */
#include "xls/package/xpgvalues.h"

#include <gtest/gtest.h>
#include <locale.h>

#include <bit>
#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>

#include "xls/package/xpglists.h"

namespace xls {
namespace {

TEST(XmlValues_Bool, Texts) {
  EXPECT_TRUE(XmlStrToBool(u"TRUE"));
  EXPECT_TRUE(XmlStrToBool(u"T"));
  EXPECT_FALSE(XmlStrToBool(u"0"));
  // try/catch is used instead of EXPECT_THROW so that the exact message, with the offending text
  // quoted, is checked. ADD_FAILURE fires only if nothing is thrown.
  try {
    XmlStrToBool(u"yes");
    ADD_FAILURE();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Invalid boolean value \"yes\"");
  }
  bool v = true;
  // The Try form refuses "1" even though XmlStrToBool reads "0", so the two forms do not accept
  // the same spellings.
  EXPECT_FALSE(TryXmlStrToBool(u"1", v));
  EXPECT_TRUE(TryXmlStrToBool(u"False", v));
  EXPECT_FALSE(v);
}

TEST(XmlValues_Numbers, LocaleFreeTableOfCases) {
  // A locale with a decimal comma must not change anything (when the system has one).
  const char* old = std::setlocale(LC_NUMERIC, nullptr);
  // Passing nullptr to setlocale only queries the current name. The name is copied because the
  // returned pointer may be overwritten by the next setlocale call.
  std::string saved = old ? old : "C";
  // If the system lacks this locale, the call fails and the cases run in the old locale; they
  // still pass but prove less.
  std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
  struct F {
    const char* text;
    bool ok;
    double value;
  };
  // Refused texts expect 0 from XmlStrToFloat, so the non-Try form returns 0 instead of throwing.
  // "1e400" overflows and counts as refused rather than becoming infinity.
  const F floats[] = {{"1.5", true, 1.5}, {"1,5", false, 0}, {"-2.5E3", true, -2500}, {"1.5E2", true, 150},
                      {"+3", true, 3},    {"abc", false, 0}, {"inf", false, 0},       {"nan", false, 0},
                      {"", false, 0},     {" 1", false, 0},  {"0x10", false, 0},      {"1e400", false, 0}};
  for (const F& f : floats) {
    double v = -1;
    EXPECT_EQ(TryXmlStrToFloat(std::string_view(f.text), v), f.ok) << f.text;
    EXPECT_EQ(XmlStrToFloat(std::string_view(f.text)), f.value) << f.text;
  }
  struct I {
    const char* text;
    bool ok;
    int32_t value;
  };
  // Integers accept leading blanks but not trailing ones, and take hex after "$", "0x" or "X". A
  // 32-bit hex value is read as a bit pattern, so "$FFFFFFFF" gives -1, while nine hex digits or
  // decimal 4294967296 are refused.
  const I ints[] = {{"12", true, 12},
                    {"  -7", true, -7},
                    {"$FFFFFFFF", true, -1},
                    {"0x10", true, 16},
                    {"X1f", true, 31},
                    {"12.5", false, 0},
                    {"abc", false, 0},
                    {"4294967296", false, 0},
                    {"2147483647", true, 2147483647},
                    {"-2147483648", true, INT32_MIN},
                    {"$123456789", false, 0},
                    {"", false, 0},
                    {"5 ", false, 0}};
  for (const I& i : ints) {
    // v is checked only on success, so what a failed parse leaves in v is not tested.
    int32_t v = 99;
    EXPECT_EQ(TryXmlStrToInt(std::string_view(i.text), v), i.ok) << i.text;
    if (i.ok) {
      EXPECT_EQ(v, i.value) << i.text;
    }
  }
  // #FF0000 is 255*65536 = 16711680. A bad digit after "#" returns the default 7 rather than a
  // partial value.
  EXPECT_EQ(XmlHexStrToIntDef(u"#FF0000", 7), 16711680);
  EXPECT_EQ(XmlHexStrToIntDef(u"12", 7), 12);
  EXPECT_EQ(XmlHexStrToIntDef(u"#XYZ", 7), 7);
  EXPECT_EQ(XmlHexStrToIntDef(u"0x10", 7), 16);
  // Output uses an uppercase E with no plus sign or leading exponent zeros, so 1e20 prints as
  // "1E20".
  EXPECT_EQ(XmlFloatToStr(1e20), u"1E20");
  EXPECT_EQ(XmlFloatToStr(1.5e-7), u"1.5E-7");
  EXPECT_EQ(XmlFloatToStr(0.1), u"0.1");
  EXPECT_EQ(XmlFloatToStr(-2500), u"-2500");
  EXPECT_EQ(XmlIntToStr(-12), u"-12");
  // Restores the saved locale so later tests see the original LC_NUMERIC.
  std::setlocale(LC_NUMERIC, saved.c_str());
}

// Decimals read to the same bits as the C library's strtod reads them (in the C locale), over a
// table of edges and, seeded, random decimals of every length and point position around the
// limits of the exact division (19 digits, 2^53, 22 digits of fraction) and past them; texts
// strtod reads but XML numbers are not (blanks, hexadecimal, "inf") stay refused.
TEST(XmlValues_Numbers, DecimalsAgreeWithStrtodToTheBit) {
  // The seed is printed in every failure message so that a failing random text can be regenerated.
  constexpr uint32_t kSeed = 20261214;
  // strtod_l with a private C locale gives the reference reading whatever the global LC_NUMERIC
  // is.
  locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(0));
  ASSERT_NE(c, locale_t(0));
  const auto check = [&](const std::string& text) {
    double got = 12345;
    char* stop = nullptr;
    const double want = strtod_l(text.c_str(), &stop, c);
    ASSERT_TRUE(TryXmlStrToFloat(std::string_view(text), got)) << text << ", seed " << kSeed;
    // Comparing bit patterns rather than doubles also tells -0 from 0, which == treats as equal.
    EXPECT_EQ(std::bit_cast<uint64_t>(got), std::bit_cast<uint64_t>(want)) << text << ", seed " << kSeed;
  };
  for (const char* text : {"0",
                           "-0",
                           "-0.0",
                           ".5",
                           "-.5",
                           "5.",
                           "+5.25",
                           "0.1",
                           "0.3",
                           "-0.9000000",
                           "11",
                           "0.0000001",
                           "9007199254740992",
                           "9007199254740993",
                           "9007199254740993.5",
                           "0.9007199254740993",
                           "1234567890123456789",
                           "12345678901234567890",
                           "0.0000000000000000000001",
                           "0.00000000000000000000001",
                           "1.7976931348623157",
                           "4.9406564584124654",
                           "0.30000000000000004",
                           "123456789012345.678",
                           "2.2250738585072014",
                           "00000000000000000000000001.5",
                           "1.5e-3",
                           "1.5E2"})
    check(text);
  std::mt19937_64 rng(kSeed);
  for (int i = 0; i < 200000; ++i) {
    // Each text has 1 to 24 digits. point ranges over 0..digits: point 0 puts the point before the
    // first digit (as in ".37"), and point equal to digits never adds one, so every placement,
    // including none, is drawn.
    const int digits = int(rng() % 24) + 1;
    std::string text = rng() % 2 ? "-" : "";
    const int point = int(rng() % uint64_t(digits + 1));
    for (int d = 0; d < digits; ++d) {
      if (d == point) text += '.';
      text += char('0' + rng() % 10);
    }
    check(text);
  }
  freelocale(c);
  double v = 0;
  // Each text here is refused, although strtod would read a prefix or the whole of several of
  // them.
  for (const char* text : {"", "-", ".", "-.", "1.2.3", "1-2", " 1", "1 ", "0x10", "inf", "1,5", "--1"})
    EXPECT_FALSE(TryXmlStrToFloat(std::string_view(text), v)) << text;
}

TEST(XmlValues_Text, HelpersTableOfCases) {
  std::u16string t = u"A1 B2", head;
  // The text before the first blank moves into head, and the rest, without the blank, stays in t.
  // With no blank, the whole text goes to head and t becomes empty.
  XmlSplitAtChar(u' ', t, head);
  EXPECT_EQ(head, u"A1");
  EXPECT_EQ(t, u"B2");
  t = u"A1";
  XmlSplitAtChar(u' ', t, head);
  EXPECT_EQ(head, u"A1");
  EXPECT_EQ(t, u"");
  std::u16string ws = u"\r\na\tb\n\rc\n";
  // This input shrinks to "ab c": the tab and the outer line breaks vanish, while the break
  // between b and c leaves one blank.
  XmlNormalizeWhitespace(ws);
  EXPECT_EQ(ws, u"ab c");
  EXPECT_EQ(XmlStripPrefix(u"r:id"), u"id");
  EXPECT_EQ(XmlStripPrefix(u"id"), u"id");
  // Positions are 1-based, with -1 for not found: in "abcb", 'b' is first at 2 and last at 4.
  EXPECT_EQ(XmlCharPos(u'b', u"abcb"), 2);
  EXPECT_EQ(XmlLastCharPos(u'b', u"abcb"), 4);
  EXPECT_EQ(XmlCharPos(u'z', u"abcb"), -1);
  // Decoding skips CR/LF and accepts missing padding. A lone trailing character, carrying under 8
  // bits, yields nothing.
  EXPECT_EQ(DecodeBase64("SGVsbG8="), "Hello");
  EXPECT_EQ(DecodeBase64("SGVs\r\nbG8"), "Hello");
  EXPECT_EQ(DecodeBase64("QQ"), "A");
  EXPECT_EQ(DecodeBase64("Q"), "");
}

TEST(XmlValues_DateTime, IsoTextBothWays) {
  // 2021-03-04 05:06:07.890 is day 44259 after 1899-12-30.
  double dt = 44259 + (5 * 3600 + 6 * 60 + 7.89) / 86400.0;
  // Fractional seconds are dropped, not rounded (7.89 prints as 07), while reading keeps them,
  // hence EXPECT_NEAR on the way back.
  EXPECT_EQ(XmlDateTimeToStr(dt), u"2021-03-04T05:06:07Z");
  EXPECT_NEAR(XmlStrToDateTime(u"2021-03-04T05:06:07.89Z"), dt, 1e-9);
  EXPECT_EQ(XmlStrToDateTime(u"2021-03-04"), 44259);
  // Unreadable or out-of-range dates give 0 rather than throwing.
  EXPECT_EQ(XmlStrToDateTime(u"04.03.2021"), 0);
  EXPECT_EQ(XmlStrToDateTime(u"2021-13-04"), 0);
  TXpgDateTime v;
  // The Try form throws on a date-only text that XmlStrToDateTime accepts.
  EXPECT_THROW(TryXmlStrToDateTime(u"2021-03-04", v), std::runtime_error);
}

TEST(XpgLists_Typed, DelimitedTextAndErrors) {
  int errors = 0;
  TExtendedXpgList f;
  f.OnError = [&](TBaseXpgList&) { ++errors; };
  // The unparseable "x" is skipped and reported to OnError once, leaving two items that are
  // written back with a blank between them.
  f.SetDelimitedText(u"1.5 x -2");
  EXPECT_EQ(f.Count(), 2);
  EXPECT_EQ(errors, 1);
  EXPECT_EQ(f.GetDelimitedText(), u"1.5 -2");
  TBooleanXpgList b;
  b.SetDelimitedText(u"true FALSE 1");
  // Booleans are written back as True/False, and "1" is dropped silently here, though Add throws
  // on a bad value.
  EXPECT_EQ(b.GetDelimitedText(), u"True False");
  EXPECT_THROW(b.Add(u"yes"), std::runtime_error);
  TLongwordXpgList l;
  l.SetDelimitedText(u"1 $10");
  // "$10" is read as hex 16 and written back in decimal.
  EXPECT_EQ(l.GetDelimitedText(), u"1 16");
  EXPECT_THROW(l.Add(u"q"), std::runtime_error);
  TStringXpgList s;
  s.SetDelimitedText(u"A1:B2 C3");
  EXPECT_EQ(s.Count(), 2);
  EXPECT_EQ(s.GetItems(1), u"C3");
  EXPECT_THROW(s.GetItems(2), std::out_of_range);
  s.SetDelimitedText(u"");
  EXPECT_EQ(s.Count(), 0);
  // Doubled, leading and trailing blanks: empty pieces between delimiters, none after the last.
  s.SetDelimitedText(u" A1  B2 ");
  EXPECT_EQ(s.GetDelimitedText(), u" A1  B2");
  // One area repeated 400,000 times (a validation's list, 2.8 KB packed): split in one pass.
  std::u16string many;
  // Every piece ends in a blank, and no empty item follows the last one, so exactly 400,000 items
  // result.
  for (int i = 0; i < 400000; ++i) many += u"A1 ";
  s.SetDelimitedText(many);
  EXPECT_EQ(s.Count(), 400000);
  EXPECT_EQ(s.GetItems(399999), u"A1");
  TTDateTimeXpgList d;
  // The date list throws from SetDelimitedText on a date-only item instead of dropping it, as
  // TryXmlStrToDateTime does above.
  EXPECT_THROW(d.SetDelimitedText(u"2021-03-04"), std::runtime_error);
}

}  // namespace
}  // namespace xls
