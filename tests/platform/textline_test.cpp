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

}  // namespace
}  // namespace kws
