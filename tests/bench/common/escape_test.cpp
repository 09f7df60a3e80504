#include "platform/escape.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bench/common/celltext.h"

namespace {

using kws::EscapedUtf8;
using kws::bench::EscapedText;

// The characters a field must never hold as they are: every control character, the line and
// paragraph separators, the marks that turn the direction of the text and U+FEFF.
std::vector<char16_t> Hidden() {
  std::vector<char16_t> out;
  for (char16_t c = 0; c < 0x20; ++c) out.push_back(c);
  for (char16_t c = 0x7F; c <= 0x9F; ++c) out.push_back(c);
  for (char16_t c : {0x061C, 0x200E, 0x200F, 0x2028, 0x2029, 0xFEFF}) out.push_back(c);
  for (char16_t c = 0x202A; c <= 0x202E; ++c) out.push_back(c);
  for (char16_t c = 0x2066; c <= 0x2069; ++c) out.push_back(c);
  return out;
}

// The escapes read back (\\, \t, \n, \r, \| and \xHH), to bytes.
std::string Unescaped(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\\') {
      out += s[i];
      continue;
    }
    const char c = s.at(++i);
    if (c == 'x') {
      out += char(std::stoi(s.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += c == 't' ? '\t' : c == 'n' ? '\n' : c == 'r' ? '\r' : c;
    }
  }
  return out;
}

TEST(DriverEscape, EveryHiddenCharacterIsWrittenAsEscapesAndReadsBack) {
  for (const char16_t c : Hidden()) {
    const std::u16string text = u"a" + std::u16string(1, c) + u"b";
    const std::string got = EscapedText(text);
    SCOPED_TRACE(int(c));
    for (const char b : got) EXPECT_TRUE(b >= 0x20 && b < 0x7F) << got;  // plain ASCII only
    EXPECT_EQ(got.front(), 'a');
    EXPECT_EQ(got.back(), 'b');
    EXPECT_EQ(Unescaped(got), kws::Utf16ToUtf8(text));
  }
}

TEST(DriverEscape, NamedEscapesAndKeptText) {
  const struct {
    std::u16string text;
    std::string want;
  } cases[] = {
      {u"a\tb\nc\rd\\e", "a\\tb\\nc\\rd\\\\e"},
      {u"\x1B[31m", "\\x1B[31m"},
      {u"x\x7Fy", "x\\x7Fy"},
      {u"\x202Etxt.exe", "\\xE2\\x80\\xAEtxt.exe"},
      {u"\xFEFFname", "\\xEF\\xBB\\xBFname"},
      {u"line\x2028two", "line\\xE2\\x80\\xA8two"},
      {u"Zürich €", "Z\xC3\xBCrich \xE2\x82\xAC"},  // other text kept as UTF-8
      {u"a|b", "a|b"},                              // "|" plain outside a list
  };
  for (const auto& c : cases) EXPECT_EQ(EscapedText(c.text), c.want);
  EXPECT_EQ(EscapedText(std::u16string(u"a\0b", 3)), "a\\x00b");
}

// The same rule for bytes that are not UTF-8 (a file's name), as search_tree writes paths.
TEST(DriverEscape, BytesThatAreNotUtf8AreWrittenInHex) {
  EXPECT_EQ(EscapedUtf8("a\xFF\xC3(b"), "a\\xFF\\xC3(b");
  EXPECT_EQ(EscapedUtf8("\xE2\x80"), "\\xE2\\x80");  // a character cut short
  EXPECT_EQ(EscapedUtf8("ok\xC3\xBC"), "ok\xC3\xBC");
}

// Items of a list field (pivot items, table columns) are joined by "|": one inside an item is
// escaped, so that "a|s:b" as one item and "a", "b" as two do not dump alike.
TEST(DriverEscape, SeparatorInsideAListItemIsEscaped) {
  std::string one, two;
  kws::bench::AppendEscapedText(one, u"a|s:b", '|');
  kws::bench::AppendEscapedText(two, u"a", '|');
  two += '|';
  kws::bench::AppendEscapedText(two, u"s:b", '|');
  EXPECT_EQ(one, "a\\|s:b");
  EXPECT_EQ(two, "a|s:b");
  std::string wide;
  kws::bench::AppendEscapedText(wide, u"ü|\t", '|');
  EXPECT_EQ(wide, "\xC3\xBC\\|\\t");
}

}  // namespace
