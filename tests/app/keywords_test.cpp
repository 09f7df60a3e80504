#include "app/keywords.h"

#include <gtest/gtest.h>

#include "app/findtext.h"
#include "app/listfile.h"

namespace kws::app {
namespace {

TEST(SplitCommaText, Cases) {
  struct Case {
    std::u16string text;
    std::vector<std::u16string> fields;
  };
  const Case cases[] = {
      {u"", {}},
      {u"a", {u"a"}},
      {u"a, b", {u"a", u" b"}},
      {u"a,", {u"a", u""}},
      {u",a", {u"", u"a"}},
      {u"\"x,y\",z", {u"x,y", u"z"}},
      {u"\"say \"\"hi\"\"\"", {u"say \"hi\""}},
      {u"\"ab\"cd,e", {u"abcd", u"e"}},
      {u"\"open", {u"open"}},
      {u"中文,关键字", {u"中文", u"关键字"}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitCommaText(c.text), c.fields);
}

TEST(QuoteCommaField, RoundTripsThroughSplit) {
  for (std::u16string field :
       {u"plain", u"/a,b/c.txt", u"say \"hi\"", u"", u"\"", u",", u"a\nb", u"a\r\nb\r"}) {
    const std::u16string line = u"1," + QuoteCommaField(field) + u",x";
    const auto fields = SplitCommaText(line);
    ASSERT_EQ(fields.size(), 3u) << std::string(line.begin(), line.end());
    EXPECT_EQ(fields[1], field);
  }
  EXPECT_EQ(QuoteCommaField(u"plain"), u"plain");
  EXPECT_EQ(QuoteCommaField(u"a,\"b"), u"\"a,\"\"b\"");
  EXPECT_EQ(QuoteCommaField(u"a\nb"), u"\"a\nb\"");
}

// Keywords split at the comma and at the full-width comma a Chinese input method types; a list
// line only at the comma (a path may hold a full-width comma).
TEST(SplitKeywords, CommaAndFullWidthComma) {
  struct Case {
    std::u16string text;
    std::vector<std::u16string> keys;
  };
  const Case cases[] = {
      {u"季度报告，年度计划", {u"季度报告", u"年度计划"}},
      {u"a,b，c", {u"a", u"b", u"c"}},
      {u"a， b", {u"a", u" b"}},
      {u"，", {u"", u""}},
      {u"\"x，y\"，z", {u"x，y", u"z"}},
      {u"\"x,y\",z", {u"x,y", u"z"}},
      {u"", {}},
      // Blanks alone, quoted or not, are an empty keyword; blanks beside a word are kept.
      {u"word, ", {u"word", u""}},
      {u"  ，word", {u"", u"word"}},
      {u"a,\"  \",b", {u"a", u"", u"b"}},
      {u"a, b ", {u"a", u" b "}},
      // So is white space of any other kind: TAB, a line break, the no-break, ideographic and
      // zero-width spaces; inside a keyword it is kept.
      {u"\t", {u""}},
      {u"word, \t ,\r\n", {u"word", u"", u""}},
      {u"\u00A0，\u3000，\u200B\uFEFF\u2060，\u2003\u0085", {u"", u"", u"", u""}},
      {u"a\tb, \u3000c", {u"a\tb", u" \u3000c"}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitKeywords(c.text), c.keys);
  EXPECT_EQ(SplitCommaText(u"1,/报告，草稿.txt,1 B,t"),
            (std::vector<std::u16string>{u"1", u"/报告，草稿.txt", u"1 B", u"t"}));
  // The routines split the same way: the text routine finds either keyword.
  EXPECT_TRUE(FindInTextBytes("2024年度计划", u"季度报告，年度计划"));
  EXPECT_FALSE(FindInTextBytes("2024年度", u"季度报告，年度计划"));
}

TEST(NoKeywords, EmptyOnceSplit) {
  for (const char16_t* none : {u"", u"   ", u",,", u"，，", u" , ", u"，, ，", u"\"\"", u"\t", u" \t,\u3000"})
    EXPECT_TRUE(NoKeywords(none)) << std::u16string(none).size();
  for (const char16_t* some : {u"a", u",,a", u"，a，", u" x "}) EXPECT_FALSE(NoKeywords(some));
}

// A list is a saved list, a list of one full path a line, or both mixed; anything else (no row at
// all, or a binary file's bytes) is not a list. A line that gives no row is told.
TEST(ParseListText, BothFormsAndNonLists) {
  const auto list = ParseListText(u"1,/a/x.txt,5 B,t1\r\n/b/报告, 草稿.txt\nshort,line\n\n/c/y.pas");
  ASSERT_TRUE(list);
  const std::vector<TListRow>& rows = list->rows;
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].path, "/a/x.txt");
  EXPECT_EQ(rows[0].size, u"5 B");
  EXPECT_FALSE(rows[0].pathOnly);
  EXPECT_EQ(rows[1].path, "/b/报告, 草稿.txt");
  EXPECT_TRUE(rows[1].pathOnly);
  EXPECT_EQ(rows[1].line, 2);
  EXPECT_EQ(rows[2].line, 5);
  ASSERT_EQ(list->skipped.size(), 1u);
  EXPECT_EQ(list->skipped[0].line, 3);
  EXPECT_EQ(list->skipped[0].fields, 2u);
  EXPECT_EQ((*ListFilePaths("/p/q.txt\r\n"))[0], std::filesystem::path("/p/q.txt"));
  for (const char16_t* neither :
       {u"", u"\r\n\r\n", u"a,b,c\nrelative/path.txt", u"/a/b.txt\n\x01\x02garbage", u"1,/a,1 B,t\x7F"})
    EXPECT_FALSE(ParseListText(neither)) << std::u16string(neither).size();
  // Random bytes, decoded as the reader decodes them, are not a list.
  std::string noise;
  uint32_t x = 12345;
  for (int i = 0; i < 4096; ++i) {
    x = x * 1103515245 + 12345;
    noise += static_cast<char>(x >> 24);
  }
  EXPECT_FALSE(ParseListText(DecodeText(noise))) << "seed 12345";
}

TEST(RemoveBlanks, OnlySpaces) { EXPECT_EQ(RemoveBlanks(u" a b\t c "), u"ab\tc"); }

}  // namespace
}  // namespace kws::app
