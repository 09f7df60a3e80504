#include "platform/textcodec.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

namespace kws {
namespace {

TEST(TextCodec_Utf8, RoundTripsAllPlanes) {
  const std::u16string text = u"abc \u00e9\u4e2d\u6587 \U0001F600";
  EXPECT_EQ(Utf8ToUtf16(Utf16ToUtf8(text)), text);
  EXPECT_EQ(Utf16ToUtf8(u"\u4e2d"), "\xe4\xb8\xad");
}

TEST(TextCodec_Utf8, MalformedSequencesBecomeReplacement) {
  struct Case {
    std::string in;
    std::u16string out;
    bool valid;
  } cases[] = {
      {"a\xc0\xafz", u"a\uFFFDz", false},  // overlong slash
      {"\xed\xa0\x80", u"\uFFFD", false},  // encoded surrogate
      {"ab\xe4\xb8", u"ab\uFFFD", false},  // truncated at the end
      {"\xe4"
       "a",
       u"\uFFFDa", false},                     // broken by an ASCII byte
      {"\xf4\x90\x80\x80", u"\uFFFD", false},  // above U+10FFFF
      {"\xe4\xb8\xad", u"\u4e2d", true},
      {"\xf0\x9f\x98\x80", u"\U0001F600", true},                                  // two units
      {"abcdefg\xf0\x9f\x98\x80hijklmnop", u"abcdefg\U0001F600hijklmnop", true},  // inside a word
      {"abcdefghij\x80\xbf", u"abcdefghij\uFFFD\uFFFD", false},                   // lone continuation bytes
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Utf8ToUtf16(c.in), c.out) << c.in;
    EXPECT_EQ(IsValidUtf8(c.in), c.valid) << c.in;
    EXPECT_EQ(Utf16Length(c.in), c.out.size()) << c.in;  // counted without making them
  }
}

TEST(TextCodec_Charset, DecodesGb18030AndCodePages) {
  // "中文" in GB18030
  auto gb = DecodeCharset("\xd6\xd0\xce\xc4", "GB18030");
  ASSERT_TRUE(gb.has_value());
  EXPECT_EQ(*gb, u"\u4e2d\u6587");
  auto w = DecodeCharset("\x80", CharsetOfCodePage(1252));
  ASSERT_TRUE(w.has_value());
  EXPECT_EQ(*w, u"\u20ac");
  EXPECT_FALSE(DecodeCharset("x", "NO-SUCH-CHARSET").has_value());
  EXPECT_EQ(CharsetOfCodePage(12345), nullptr);
}

// Windows-1255 and 1258 join a letter and the marks after it: the converter holds a letter back
// until it sees the next byte. A text's last letter is still given out by its last call, and a
// held letter is not given to the next text (the oracle is iconv's own reading of the whole text).
TEST(TextCodec_Charset, LastLetterOfJoiningCodePagesGivenOut) {
  const struct {
    uint32_t codePage;
    const char* bytes;
    const char16_t* text;
  } cases[] = {
      {1255, "\xE0\xE1", u"\u05D0\u05D1"},  // two letters
      {1255, "\xE0\xC8", u"\uFB2F"},        // a letter and its point, joined
      {1258, "xa", u"xa"},                  // the last letter
      {1258, "a\xEC", u"\u00E1"},           // a letter and an acute accent, joined
  };
  for (const auto& c : cases) {
    CharsetDecoder decoder(CharsetOfCodePage(c.codePage));
    ASSERT_TRUE(decoder.ok()) << c.codePage;
    std::u16string out;
    EXPECT_EQ(decoder.Decode(c.bytes, true, out), std::strlen(c.bytes));
    EXPECT_EQ(out, c.text) << c.codePage << " " << c.bytes;
    out.clear();
    decoder.Decode("b", true, out);
    EXPECT_EQ(out, u"b") << "after " << c.bytes;
  }
}

TEST(TextCodec_Charset, InvalidBytesDoNotStopDecoding) {
  auto s = DecodeCharset(
      "a\xff"
      "b",
      "UTF-8");
  ASSERT_TRUE(s.has_value());
  EXPECT_EQ(*s, u"a\uFFFDb");
}

TEST(TextCodec_Case, FoldsOnlyAsciiLetters) {
  EXPECT_EQ(AsciiUpperCopy(u"abz\u00e9\u00ff{`"), u"ABZ\u00e9\u00ff{`");
  EXPECT_TRUE(AsciiSameText(u"Sheet1", u"sHEET1"));
  EXPECT_FALSE(AsciiSameText(u"\u00e9", u"\u00c9"));
  EXPECT_FALSE(AsciiSameText(u"ab", u"abc"));
}

TEST(TextCodec_Utf16Bytes, BothByteOrdersAndOddTail) {
  EXPECT_EQ(Utf16BytesToString(std::string("a\0b\0c", 5), false), u"ab");
  EXPECT_EQ(Utf16BytesToString(std::string("\0a\0b", 4), true), u"ab");
}

// The streamed search finds a keyword exactly where the joined, folded text holds it, whatever the
// pieces' sizes (larger than the search's blocks too) and the keywords' lengths; units that share
// a low byte (a and U+0161) and keywords that are parts of one another test the skips. Random
// texts from a fixed seed, the joined text's find as the reference.
TEST(TextCodec_StreamSearch, FindsWhatTheJoinedTextHolds) {
  const uint32_t seed = 70;
  std::mt19937 rng(seed);
  const char16_t alphabet[] = {u'a', u'b', u'A', u'B', u'\u0161', u'\u0160', u'c'};
  const auto fold = [](char16_t c) -> char16_t {
    return c == u'A' ? u'a' : c == u'B' ? u'b' : c == u'\u0160' ? u'\u0161' : c;
  };
  const auto text = [&](size_t n) {
    std::u16string t;
    for (size_t i = 0; i < n; ++i) t += alphabet[rng() % 7];
    return t;
  };
  for (int round = 0; round < 400; ++round) {
    std::vector<std::u16string> keywords;
    for (int k = 0, n = 1 + int(rng() % 3); k < n; ++k) keywords.push_back(text(1 + rng() % 7));
    const std::u16string all = text(rng() % 4 == 0 ? 30000 : 200);
    std::u16string folded = all;
    for (char16_t& c : folded) c = fold(c);
    bool expected = false;
    for (std::u16string k : keywords) {
      for (char16_t& c : k) c = fold(c);
      expected = expected || folded.find(k) != std::u16string::npos;
    }
    TextStreamSearch search(keywords, +fold);
    for (size_t at = 0; at < all.size();) {
      const size_t n = 1 + rng() % (rng() % 2 ? 20000 : 50);
      search.Add(std::u16string_view(all).substr(at, n));
      at += n;
    }
    EXPECT_EQ(search.found(), expected) << "seed " << seed << " round " << round;
  }
  EXPECT_FALSE(TextStreamSearch({u""}).searching());
  EXPECT_TRUE(TextStreamSearch({u"x"}).Add(u"abcx"));
}

// A long keyword that repeats itself costs its length at every place of a window search over a
// text of its repeated part; it goes through the automaton, stepping each unit at most twice, and
// finds a match that lies across pieces.
TEST(TextCodec_StreamSearch, LongKeywordStepsEachUnitAFewTimes) {
  const std::u16string key = std::u16string(300, u'a') + u"b" + std::u16string(300, u'a');
  const std::u16string text(100000, u'a');
  TextStreamSearch search({key});
  uint64_t steps = 0;
  for (size_t at = 0; at < text.size(); at += 777)
    search.Add(std::u16string_view(text).substr(at, 777), steps);
  EXPECT_FALSE(search.found());
  EXPECT_GE(steps, text.size());
  EXPECT_LE(steps, 2 * text.size());
  search.Restart();
  EXPECT_FALSE(search.Add(std::u16string(500, u'a') + u"b"));
  EXPECT_TRUE(search.Add(std::u16string(299, u'a') + u"ab"));
}

}  // namespace
}  // namespace kws
