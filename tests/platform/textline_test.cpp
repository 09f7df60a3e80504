#include "platform/textline.h"

#include <gtest/gtest.h>

#include "platform/textcodec.h"

namespace kws {
namespace {

// Each text as UTF-16 and as UTF-8: line breaks of every kind one blank a run, every other control
// character, every direction mark and U+FEFF one blank each, anything else (a character of two or three
// bytes among them, a byte that is not UTF-8) kept as it is; never longer than it was.
TEST(OneLine, BreaksControlsAndDirectionMarks) {
  const struct {
    std::u16string text, line;
  } cases[] = {
      {u"a\r\nb", u"a b"},
      {u"a\r\n\r\nb\rc\nd", u"a b c d"},
      {u"a\u0085b\u2028c\u2029\nd", u"a b c d"},
      {u"a\tb\t\tc", u"a b  c"},
      {u"\x1B[31mred", u" [31mred"},
      {u"x\u202Etxt.exe", u"x txt.exe"},
      {u"\u200E\u200F\u061C\u202A\u202B\u202C\u202D\u2066\u2067\u2068\u2069", std::u16string(11, u' ')},
      {u"a\x7F\u0080\u009Fb", u"a   b"},
      {u"\uFEFFSheet\uFEFF1", u" Sheet 1"},
      {u"\u00A0中文\u2027\u202F\u2065\uFEFE\uFFFD", u"\u00A0中文\u2027\u202F\u2065\uFEFE\uFFFD"},
      {u"", u""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(OneLine(c.text), c.line) << Utf16ToUtf8(c.text);
    EXPECT_EQ(OneLine(Utf16ToUtf8(c.text)), Utf16ToUtf8(c.line)) << Utf16ToUtf8(c.text);
  }
  // Bytes that are not UTF-8, and a sequence cut at the end, are kept.
  EXPECT_EQ(OneLine(std::string("\xC2\xE2\x80\xFF\x0A\xE2\x80")), std::string("\xC2\xE2\x80\xFF \xE2\x80"));
}

// A text longer than twice the bytes kept keeps its first and last bytes around what was cut,
// counted in bytes and grouped by thousands; a UTF-8 character at either edge of the cut goes
// whole into the cut, never parted; a text no longer than twice the bytes kept is kept whole.
TEST(MiddleCut, KeepsStartAndEndAndSaysWhatWasCut) {
  const std::string x(60000, 'x');
  const std::string han = "\xE4\xB8\xAD";  // U+4E2D, three bytes
  const struct {
    std::string text;
    size_t keep;
    std::string cut;
  } cases[] = {
      {"", 4, ""},
      {"abcdefgh", 4, "abcdefgh"},
      {"abcdefghi", 4, "abcd\u2026(1 bytes)\u2026fghi"},
      {"start" + x + "end", 100,
       "start" + x.substr(0, 95) + "\u2026(59,808 bytes)\u2026" + x.substr(0, 97) + "end"},
      {std::string(1234567, 'a') + "z", 2, "aa\u2026(1,234,564 bytes)\u2026az"},
      // The fourth byte is inside the first character, the fourth from the end inside the last.
      {"abc" + han + "0123456789" + han + "def", 4, "abc\u2026(16 bytes)\u2026def"},
      {"ab" + han + "0123456789" + han + "ef", 5, "ab" + han + "\u2026(10 bytes)\u2026" + han + "ef"},
  };
  for (const auto& c : cases) EXPECT_EQ(MiddleCut(c.text, c.keep), c.cut) << c.text.substr(0, 40);
}

// The names of a loss line: each stretch without a blank longer than kLongName bytes is cut to its
// first and last kLongName / 2, the words and blanks around it kept as they are; a line that names
// hold blanks in is cut as a whole at kLongLine.
TEST(NamesCut, LongStretchesCutWordsAndBlanksKept) {
  const std::string half(kLongName / 2, 'n');
  const std::string name = half + std::string(1000, '-') + half;
  const std::string shown = half + "\u2026(1,000 bytes)\u2026" + half;
  EXPECT_EQ(NamesCut("zip entry  " + name + " not read (at " + name + " ); and 3 more"),
            "zip entry  " + shown + " not read (at " + shown + " ); and 3 more");
  const std::string bound(kLongName, 'b');
  EXPECT_EQ(NamesCut(" " + bound + "  " + bound + " "), " " + bound + "  " + bound + " ");
  std::string blanks;
  for (int i = 0; i < 30000; ++i) blanks += "a ";
  const std::string line = NamesCut("part " + blanks + "lost");
  EXPECT_EQ(line, MiddleCut("part " + blanks + "lost", kLongLine / 2));
  EXPECT_LT(line.size(), kLongLine + 32);
}

}  // namespace
}  // namespace kws
