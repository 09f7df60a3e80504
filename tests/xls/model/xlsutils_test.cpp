/*
 * Checks the model's small helpers against literal expected values: character search and splitting
 * in UTF-16 text, a CRC-32 register, the legacy password verifier against a reference written
 * here, clamping, colour and unit conversions, range adjustment on deletion, and the integer
 * stack, index object list and pointer memory stream. Each test builds its own objects, so no
 * state passes between tests.
 */
#include "xls/model/xlsutils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace xls {
namespace {

TEST(Utils_CharSearch, PositionsAndSplit) {
  // Positions are one-based: '!' is the seventh unit of "Sheet1!A1", so 7. A missing character, or
  // empty text, gives -1.
  EXPECT_EQ(FindCharPos(u'!', u"Sheet1!A1"), 7);
  EXPECT_EQ(FindCharPos(u'!', u""), -1);
  EXPECT_EQ(FindCharPos(u'?', u"abc"), -1);
  // The last '!' of "a!b!c" is its fourth unit.
  EXPECT_EQ(FindLastCharPos(u'!', u"a!b!c"), 4);
  EXPECT_EQ(FindLastCharPos(u'!', u"abc"), -1);

  std::u16string text = u"Sheet1!A1:B2", head;
  // Moves the text before the first mark into head and leaves what follows the mark in text.
  // Without a mark, the whole text goes to head and text is emptied.
  SplitAtChar(u'!', text, head);
  EXPECT_EQ(head, u"Sheet1");
  EXPECT_EQ(text, u"A1:B2");
  text = u"NoMark";
  SplitAtChar(u'!', text, head);
  EXPECT_EQ(head, u"NoMark");
  EXPECT_EQ(text, u"");
}

TEST(Utils_CRC32, RegisterWithoutFinalInversion) {
  // The register is returned without the final inversion, so the standard check value only appears
  // after the ~ on the next line.
  EXPECT_EQ(CRC32Bytes("abc", 3), 0xCADBBE3Du);
  EXPECT_EQ(~CRC32Bytes("123456789", 9), 0xCBF43926u);  // the standard check value
  // A length of zero or below folds in no byte and leaves the initial all-ones register.
  EXPECT_EQ(CRC32Bytes("abc", 0), 0xFFFFFFFFu);
  EXPECT_EQ(CRC32Bytes("abc", -5), 0xFFFFFFFFu);
}

// The verifier as [MS-OFFCRYPTO] 2.3.7.1 writes it (length byte first, bytes walked backwards,
// shift left with the 0x4000 bit carried in), an independent form of the same hash.
uint16_t ReferenceVerifier(std::string_view pw) {
  // The length byte stands first, so the backward walk folds it in last.
  std::string bytes(1, char(pw.size()));
  bytes += pw;
  uint16_t v = 0;
  for (auto it = bytes.rbegin(); it != bytes.rend(); ++it) {
    // i1 carries bit 14 round as the value shifts; i2 keeps the shifted value within 15 bits.
    const uint16_t i1 = (v & 0x4000) ? 1 : 0;
    const uint16_t i2 = (v * 2) & 0x7FFF;
    v = (i1 | i2) ^ static_cast<unsigned char>(*it);
  }
  return v ^ 0xCE4B;
}

TEST(Utils_LegacyPasswordHash, MatchesPublishedVerifier) {
  // The inputs cover the empty password, bytes above 0x7F (the cast to unsigned char keeps them
  // from sign extension) and exactly 15 characters.
  for (std::string_view pw : {"", "a", "secret", "abcdefghij", "\xff\xfe\x80zz", "fifteenchars123"})
    EXPECT_EQ(LegacyPasswordHash(pw), ReferenceVerifier(pw)) << pw;
  EXPECT_EQ(LegacyPasswordHash("secret"), 0xDAA7);
  // Only the first 15 characters count.
  EXPECT_EQ(LegacyPasswordHash("fifteenchars123XYZ"), LegacyPasswordHash("fifteenchars123"));
}

TEST(Utils_Clamp, BoundsAndNaN) {
  EXPECT_EQ(ClampFloat(5, 0, 1), 1);
  EXPECT_EQ(ClampFloat(-5, 0, 1), 0);
  EXPECT_EQ(ClampFloat(0.5, 0, 1), 0.5);
  // NaN gives the lower bound.
  EXPECT_EQ(ClampFloat(std::numeric_limits<double>::quiet_NaN(), 0, 1), 0);
  EXPECT_EQ(ClampInt(7, 0, 5), 5);
  EXPECT_EQ(ClampInt(-7, 0, 5), 0);
}

TEST(Utils_Conversions, SmallRoutines) {
  // The lowest and third bytes trade places and the top byte is dropped: 0xAA112233 becomes
  // 0x332211.
  EXPECT_EQ(SwapRedBlue(0xAA112233u), 0x332211u);
  // Each count gives two spaces: 3 yields six, and a negative count yields none.
  EXPECT_EQ(Spaces(3), u"      ");
  EXPECT_EQ(Spaces(-1), u"");
  // 360000 EMU make a centimetre: 720000 is 2.0 cm, and 1.5 cm is 540000.
  EXPECT_DOUBLE_EQ(EMUToCm(720000), 2.0);
  EXPECT_EQ(CmToEMU(1.5), 540000);
  EXPECT_TRUE(Is8BitText(u""));
  EXPECT_TRUE(Is8BitText(u"caf\u00ff"));
  EXPECT_FALSE(Is8BitText(u"\u0100"));
  // Only a matching pair of quotes is removed; a mismatched pair or a lone quote is left as it is.
  for (auto [in, out] : {std::pair<std::u16string, std::u16string>{u"\"ab\"", u"ab"},
                         {u"'x'", u"x"},
                         {u"\"ab'", u"\"ab'"},
                         {u"\"", u"\""},
                         {u"''", u""}}) {
    StripQuotes(in);
    EXPECT_EQ(in, out);
  }
}

TEST(Utils_HSLToRGB, GreyPrimariesAndLightness) {
  EXPECT_EQ(HSLToRGB(0x000080), 0x808080u);  // no saturation: grey
  EXPECT_EQ(HSLToRGB(0x00FF80), 0xFF0101u);  // hue 0: red (lightness 128/255)
  EXPECT_EQ(HSLToRGB(0x55FF80), 0x01FF01u);  // hue 1/3: green
  EXPECT_EQ(HSLToRGB(0xAAFF80), 0x0101FFu);  // hue 2/3: blue
  // Lightness 0xFF gives white whatever the hue.
  EXPECT_EQ(HSLToRGB(0x00FFFF), 0xFFFFFFu);
}

TEST(Utils_AdjustRangeOnDelete, EveryPosition) {
  struct Case {
    int32_t d1, d2;
    bool kept;
    int32_t first, last;
  } cases[] = {
      {2, 3, true, 3, 8},                         // before
      {4, 6, true, 4, 7},                         // covers the start
      {4, 12, false, 5, 10},                      // covers it whole
      {5, 10, false, 5, 10}, {6, 7, true, 5, 8},  // inside
      {9, 12, true, 5, 8},                        // covers the end
      {11, 12, true, 5, 10},                      // after
  };
  for (const auto& c : cases) {
    // Range 5..10 is reset each case because the call writes through f and l. Deleting 2..3 moves
    // it down two to 3..8; deleting 4..6 leaves 7..10, shifted to 4..7; deleting 6..7 shrinks it
    // to 5..8; a deletion covering all of 5..10 returns false.
    int32_t f = 5, l = 10;
    EXPECT_EQ(AdjustRangeOnDelete(f, l, c.d1, c.d2), c.kept) << c.d1 << ".." << c.d2;
    EXPECT_EQ(f, c.first) << c.d1 << ".." << c.d2;
    EXPECT_EQ(l, c.last) << c.d1 << ".." << c.d2;
  }
}

TEST(Utils_Lists, IntegerListStackAndIndexObjects) {
  // Push and Add both append, Items counts from the bottom, and reading past the end or popping an
  // empty stack throws out_of_range.
  TIntegerStack st;
  st.Push(4);
  st.Add(9);
  EXPECT_EQ(st.Items(1), 9);
  EXPECT_THROW(st.Items(2), std::out_of_range);
  EXPECT_EQ(st.Pop(), 9);
  EXPECT_EQ(st.Pop(), 4);
  EXPECT_THROW(st.Pop(), std::out_of_range);

  TIndexObjectList list;
  // Add returns the object it stored, indexed by its position.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(list.Add(std::make_unique<TIndexObject>())->Index(), i);
  TIndexObject* last = list.Items(3);
  // Delete, and Extract below, renumber the objects after the removed one, so the last object's
  // index goes from 3 to 2 and then to 1.
  list.Delete(1);
  EXPECT_EQ(last->Index(), 2);
  auto taken = list.Extract(0);
  EXPECT_EQ(last->Index(), 1);
  EXPECT_EQ(list.Count(), 2u);
  EXPECT_THROW(list.Items(2), std::out_of_range);
  EXPECT_EQ(list.Items(0)->RequestObject(nullptr), nullptr);
}

TEST(Utils_PointerMemoryStream, ReadsWithoutCopy) {
  const char data[] = "hello";
  TPointerMemoryStream s;
  // The stream reads the caller's buffer in place, as Bytes() shows, so data must outlive it.
  s.SetStreamData(data, 5);
  char buf[8] = {};
  EXPECT_EQ(s.Read(buf, 3), 3u);
  // Only the 2 remaining bytes are read, though 8 are asked for.
  EXPECT_EQ(s.Read(buf + 3, 8), 2u);
  EXPECT_STREQ(buf, "hello");
  EXPECT_EQ(s.Read(buf, 1), 0u);
  // Seeking past the end stops at the size, 5.
  s.Seek(100);
  EXPECT_EQ(s.Position(), 5u);
  EXPECT_EQ(s.Bytes().data(), reinterpret_cast<const std::byte*>(data));
}

}  // namespace
}  // namespace xls
