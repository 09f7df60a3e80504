/*
 * Tests font measuring: MeasureFont gives a face's pixel height and digit width at a point size
 * and resolution, MeasureText gives a text's pixel width, and TextFontFamily names the installed
 * family whose file measures text. The cases check fixed pixel values for common faces, that
 * file-based widths agree with the digit table, that a face with no file counts each character as
 * one digit, and that concurrent measuring gives the same width.
 */
#include "platform/fontmetrics.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace kws {
namespace {

// Face names match whatever their case (calibri as Calibri); the unknown face gets Arial 10's
// metrics here; at 120 ppi Calibri 11 grows from 15 to 18 pixels high.
TEST(FontMetrics_Measure, CommonFontsAtScreenResolutions) {
  struct Case {
    std::u16string_view name;
    double size;
    int ppi, height, digit;
  } cases[] = {
      {u"Calibri", 11, 96, 15, 7},         {u"calibri", 11, 96, 15, 7}, {u"Arial", 10, 96, 13, 7},
      {u"Times New Roman", 12, 96, 16, 8}, {u"Tahoma", 8, 96, 11, 5},   {u"Calibri", 11, 120, 18, 9},
      {u"No Such Font", 10, 96, 13, 7},
  };
  for (const auto& c : cases) {
    const FontPixelMetrics m = MeasureFont(c.name, c.size, false, c.ppi);
    EXPECT_EQ(m.Height, c.height) << c.size;
    EXPECT_EQ(m.DigitWidth, c.digit) << c.size;
  }
  // Size 0 measures 0 high, yet a one-point font still gets a digit one pixel wide.
  EXPECT_EQ(MeasureFont(u"Arial", 0, false, 96).Height, 0);
  EXPECT_EQ(MeasureFont(u"Arial", 1, false, 96).DigitWidth, 1);
}

// Text widths from the metric-compatible font files (Carlito, Liberation) agree with the digit
// table where both speak: ten digits are ten digit widths. Proportional letters differ.
TEST(FontMetrics_Text, FontFilesAgreeWithTheDigitTable) {
  struct Case {
    std::u16string_view name;
    double size;
    const char* family;
  } cases[] = {{u"Calibri", 11, "Carlito"},
               {u"Arial", 10, "Liberation Sans"},
               {u"Times New Roman", 12, "Liberation Serif"},
               {u"Courier New", 10, "Liberation Mono"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.family));
    const std::string family = TextFontFamily(c.name, false, false);
    // Without a metric-compatible font file there is nothing to compare, so the whole test is
    // skipped.
    if (family.empty()) GTEST_SKIP() << "no metric-compatible font installed (tools/debian-packages.txt)";
    EXPECT_EQ(family, c.family);
    const int digit = MeasureFont(c.name, c.size, false, 96).DigitWidth;
    EXPECT_EQ(MeasureText(c.name, c.size, false, false, u"0123456789", 96), 10 * digit);
    // Liberation Mono is monospaced, so ten i's and ten M's are equally wide; the other families
    // are proportional.
    if (family != "Liberation Mono") {
      EXPECT_LT(MeasureText(c.name, c.size, false, false, u"iiiiiiiiii", 96),
                MeasureText(c.name, c.size, false, false, u"MMMMMMMMMM", 96));
    } else {
      EXPECT_EQ(MeasureText(c.name, c.size, false, false, u"iiiiiiiiii", 96),
                MeasureText(c.name, c.size, false, false, u"MMMMMMMMMM", 96));
    }
    EXPECT_GE(MeasureText(c.name, c.size, true, false, u"Wide Bold Words", 96),
              MeasureText(c.name, c.size, false, false, u"Wide Bold Words", 96));
  }
}

// A face with no file of its own or of its metrics (fontconfig's general fallback is not taken)
// counts each character, a surrogate pair once, as a digit of the table.
TEST(FontMetrics_Text, WithoutAFileEveryCharacterIsADigit) {
  EXPECT_EQ(TextFontFamily(u"No Such Font", false, false), "");
  const int digit = MeasureFont(u"No Such Font", 10, false, 96).DigitWidth;
  EXPECT_EQ(MeasureText(u"No Such Font", 10, false, false, u"abc", 96), 3 * digit);
  // The emoji is a surrogate pair, two UTF-16 units, yet counts as one character: two digits in
  // all.
  EXPECT_EQ(MeasureText(u"No Such Font", 10, false, false, u"a\U0001F600", 96), 2 * digit);
  EXPECT_EQ(MeasureText(u"No Such Font", 10, false, false, u"", 96), 0);
  EXPECT_EQ(MeasureText(u"Calibri", 0, false, false, u"abc", 96), 0);
  // An empty face name falls back to the digit table as an unknown one does.
  EXPECT_EQ(MeasureText(u"", 10, false, false, u"ab", 96), 2 * MeasureFont(u"", 10, false, 96).DigitWidth);
}

TEST(FontMetrics_Text, SameWidthsFromManyThreads) {
  const std::u16string text = u"Thread-safe measuring of some text";
  // Measured once on this thread, it is the width each of the four threads must match.
  const int want = MeasureText(u"Arial", 10, false, true, text, 96);
  std::vector<std::thread> threads;
  std::vector<int> got(4);
  for (size_t i = 0; i < got.size(); ++i)
    threads.emplace_back([&, i] { got[i] = MeasureText(u"Arial", 10, false, true, text, 96); });
  for (auto& t : threads) t.join();
  for (int g : got) EXPECT_EQ(g, want);
}

}  // namespace
}  // namespace kws
