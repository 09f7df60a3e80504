// The value utilities of the legacy reader: error texts, flagged (raw) texts, short strings, the
// upper-casing legacy names compare by, and clipping an area to the legacy sheet.
#include "xls/biff/biffvalues.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using xls::biff::TBIFFBody;
using xls::biff::TRawText;

TEST(BIFFValues, ErrorCodeToText_EveryCodeAndAnUnknownOne) {
  const std::pair<uint8_t, const char16_t*> cases[] = {
      {0x00, u"#NULL!"}, {0x07, u"#DIV/0!"}, {0x0F, u"#VALUE!"}, {0x17, u"#REF!"}, {0x1D, u"#NAME?"},
      {0x24, u"#NUM!"},  {0x2A, u"#N/A"},    {0x10, u"#???"},    {0xFF, u"#???"}};
  for (const auto& [code, text] : cases) EXPECT_EQ(xls::biff::ErrorCodeToText(code), text) << int(code);
}

TEST(BIFFValues, FlaggedTexts_DecodeByTheirFlagAndRoundTrip) {
  struct Case {
    TRawText raw;
    std::u16string text;
  } cases[] = {
      {{}, u""},
      {{0x00, 'a', 0xE9}, u"a\u00E9"},  // 8-bit characters: each byte its code
      {{0x01, 0x2D, 0x4E, 'b', 0x00}, u"\u4E2Db"},
      {{0x01, 'x', 0x00, 'y'}, u"x"},  // an odd last byte holds no character
      {{'A', 'B'}, u"AB"},             // no flag: the whole string as 8-bit text
  };
  for (const Case& c : cases) EXPECT_EQ(xls::biff::FlaggedBytesToText(c.raw), c.text);
  const std::u16string text = u"Sheet \u00C4\u4E2D";
  const TRawText raw = xls::biff::TextToFlaggedUTF16(text);
  EXPECT_EQ(raw.size(), 1 + 2 * text.size());
  EXPECT_EQ(raw[0], 1);
  EXPECT_EQ(xls::biff::FlaggedBytesToText(raw), text);
  EXPECT_EQ(xls::biff::WidenBytes(std::vector<uint8_t>{0x41, 0x80, 0xFF}), u"A\u0080\u00FF");
}

TEST(BIFFValues, CharsToFlaggedBytes_CutToTheBody) {
  const std::vector<uint8_t> body = {0xAA, 0x00, 'a', 'b', 'c', 0x01, 'x', 0x00, 'y', 0x00, 'z'};
  const TBIFFBody b(body);
  size_t used = 0;
  EXPECT_EQ(xls::biff::CharsToFlaggedBytes(b, 1, 3, &used), (TRawText{0, 'a', 'b', 'c'}));
  EXPECT_EQ(used, 4u);
  // UTF-16 characters: three asked, two and an odd byte there.
  EXPECT_EQ(xls::biff::CharsToFlaggedBytes(b, 5, 3, &used), (TRawText{1, 'x', 0, 'y', 0}));
  EXPECT_EQ(used, 6u);
  EXPECT_TRUE(xls::biff::CharsToFlaggedBytes(b, 11, 1, &used).empty());
  EXPECT_EQ(used, 0u);
  // Flag 3 has bit 0 set: UTF-16, stored with flag 1.
  const std::vector<uint8_t> odd = {0x03, 'q', 0x00};
  EXPECT_EQ(xls::biff::CharsToFlaggedBytes(TBIFFBody(odd), 0, 1), (TRawText{1, 'q', 0}));
}

// A short string of 200 UTF-16 characters is read whole (twice its count is more than a byte).
TEST(BIFFValues, ReadShortBIFF8Chars_WholeStringOfEveryWidth) {
  std::vector<uint8_t> body = {0x01};
  std::u16string expected;
  for (int i = 0; i < 200; ++i) {
    const char16_t c = char16_t(0x4E00 + i);
    expected += c;
    body.push_back(uint8_t(c & 0xFF));
    body.push_back(uint8_t(c >> 8));
  }
  EXPECT_EQ(xls::biff::ReadShortBIFF8Chars(TBIFFBody(body), 0, 200), expected);
  const std::vector<uint8_t> narrow = {0x00, 'N', 'a', 'm', 'e'};
  EXPECT_EQ(xls::biff::ReadShortBIFF8Chars(TBIFFBody(narrow), 0, 4), u"Name");
  EXPECT_EQ(xls::biff::ReadShortBIFF8Chars(TBIFFBody(narrow), 0, 0), u"");
  EXPECT_EQ(xls::biff::ReadShortBIFF8Chars(TBIFFBody(narrow), 0, -3), u"");
}

// Every letter with a one-unit capital folds (Latin-1, Latin Extended, Greek, Cyrillic, Armenian,
// full-width); letters without one (sharp s), digits, signs, CJK and surrogates stay, and the
// length never changes.
TEST(BIFFValues, XLSUpperCase_EveryLetter) {
  EXPECT_EQ(xls::biff::XLSUpperCase(u"abz AZ 09 \u00E0\u00FE\u00F7\u00FF\u00DF \u4E2D"),
            u"ABZ AZ 09 \u00C0\u00DE\u00F7\u0178\u00DF \u4E2D");
  EXPECT_EQ(xls::biff::XLSUpperCase(u"\u0101\u03B1\u03C2\u0430\u0451\u0586\uFF41"),
            u"\u0100\u0391\u03A3\u0410\u0401\u0556\uFF21");
  const std::u16string pair = u"x\U0001D41A\xD800";  // a surrogate pair and a lone surrogate
  EXPECT_EQ(xls::biff::XLSUpperCase(pair), u"X\U0001D41A\xD800");
}

TEST(BIFFValues, ClipAreaToBIFF8_DropsOutsideClipsOverhang) {
  struct Case {
    int32_t c1, r1, c2, r2;
    bool kept;
    int32_t k1, q1, k2, q2;  // the clipped bounds (the input when dropped)
  } cases[] = {
      {2, 3, 10, 20, true, 2, 3, 10, 20},
      {-5, -1, 300, 70000, true, 0, 0, 255, 65535},
      {254, 65534, 255, 65535, true, 254, 65534, 255, 65535},
      {256, 0, 300, 5, false, 256, 0, 300, 5},
      {0, 65536, 3, 65540, false, 0, 65536, 3, 65540},
      {-5, 0, -1, 5, false, -5, 0, -1, 5},
      {0, -9, 3, -2, false, 0, -9, 3, -2},
  };
  for (const Case& c : cases) {
    int32_t c1 = c.c1, r1 = c.r1, c2 = c.c2, r2 = c.r2;
    EXPECT_EQ(xls::biff::ClipAreaToBIFF8(c1, r1, c2, r2), c.kept) << c.c1 << ' ' << c.r1;
    EXPECT_EQ((std::vector<int32_t>{c1, r1, c2, r2}), (std::vector<int32_t>{c.k1, c.q1, c.k2, c.q2}));
  }
}

}  // namespace
