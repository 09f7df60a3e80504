// A path is bytes: how it is shown (one line, the bytes that are not UTF-8 escaped) and how a list
// file keeps it (written, read back to the same bytes), and a list's lines that give no row told.
#include "app/listfile.h"

#include <gtest/gtest.h>

#include <set>

#include "app/findtext.h"
#include "app/hitrow.h"
#include "platform/textcodec.h"

namespace kws::app {
namespace {

// Names as the file system may hold them: bytes that are not UTF-8 (GBK from an archive made on
// Windows, a lone continuation byte), line breaks, control characters, a direction mark, commas,
// quotes and what a list or a URL takes as its own.
const std::string kOddNames[] = {
    "/d/\xD6\xD0\xCE\xC4.doc",  // 中文 in GBK
    "/d/a\xFF",
    "/d/a\xFE",
    "/d/a\\xFF",  // the text "\xFF", not the byte
    "/d/line1\nline2.txt",
    "/d/cr\r.txt",
    "/d/crlf\r\n.txt",
    "/d/esc\x1B[31m.txt",
    "/d/invoice\xE2\x80\xAE"
    "fdp.exe.pdf",  // U+202E
    "/d/a,b \"q\".txt",
    "/d/tab\there.txt",
    "/d/del\x7F.txt",
    "/d/100%41.txt",
    "file:/d/x.txt",
    "/d/中文\x80,\"\n\x01.txt",
    "/d/报告，草稿.txt",
    "relative/a.txt",
};

// Every name shown (as the grid and the messages show it) is one line of valid UTF-8 that holds no
// control character nor direction mark, and no two names show alike but those that differ only in
// a line break, a control character or a direction mark, which the one-line rule makes a blank.
TEST(ShownPath, OneLineAndNamesApart) {
  struct Case {
    std::string bytes, escaped, shown;
  };
  const Case cases[] = {
      {"/d/\xD6\xD0.doc", "/d/\\xD6\\xD0.doc", "/d/\\xD6\\xD0.doc"},
      {"/d/a\\xFF", "/d/a\\\\xFF", "/d/a\\\\xFF"},
      {"/d/a\nb\r\nc", "/d/a\\nb\\r\\nc", "/d/a b c"},
      {"/d/t\tb", "/d/t\\tb", "/d/t b"},
      {"/d/e\x1B[31m\x7F", "/d/e\\x1B[31m\\x7F", "/d/e [31m "},
      {"/d/in\xE2\x80\xAE"
       "fdp",
       "/d/in\\xE2\\x80\\xAEfdp", "/d/in fdp"},
      {"/d/\xEF\xBB\xBFx\xC2\x85y", "/d/\\xEF\\xBB\\xBFx\\xC2\\x85y", "/d/ x y"},
      {"/d/中文 a,\"b\".txt", "/d/中文 a,\"b\".txt", "/d/中文 a,\"b\".txt"},
      {"/d/\xE4\xB8", "/d/\\xE4\\xB8", "/d/\\xE4\\xB8"},  // a character cut short
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EscapedPath(c.bytes), c.escaped) << c.shown;
    EXPECT_EQ(ShownPath(c.bytes), c.shown) << c.shown;
  }
  std::set<std::string> shown;
  for (const std::string& name : kOddNames) {
    const std::string text = ShownPath(name);
    EXPECT_TRUE(IsValidUtf8(text)) << text;
    EXPECT_EQ(text.find_first_of("\r\n\t\x1B\x7F"), std::string::npos) << text;
    EXPECT_EQ(text.find("\xE2\x80\xAE"), std::string::npos) << text;
    shown.insert(text);
  }
  EXPECT_EQ(shown.size(), std::size(kOddNames));
}

// A list written row by row (as the window saves its grid) is UTF-8 text that a list's reader
// takes whole: every path comes back as its bytes, each row from the line it starts on, and no
// line is passed over. A name that is UTF-8 is written as it stands (quoted when it holds a comma,
// a quote or a line break), one that is not, or that holds a control character, as a file URL.
TEST(ListFile, PathsComeBackAsTheirBytes) {
  std::string text;
  std::vector<int> lines;
  int line = 1;
  for (size_t k = 0; k < std::size(kOddNames); ++k) {
    lines.push_back(line);
    const std::string row =
        ListFileLine(Utf8ToUtf16(std::to_string(k + 1)), kOddNames[k], u"1 B", u"2026/12/13");
    for (size_t i = 0; i < row.size(); ++i)
      if (row[i] == '\n' || (row[i] == '\r' && row[i + 1] != '\n')) ++line;
    text += row;
  }
  ASSERT_TRUE(IsValidUtf8(text));
  for (const char c : text)
    EXPECT_TRUE(static_cast<unsigned char>(c) >= 0x20 || c == '\t' || c == '\r' || c == '\n') << int(c);
  EXPECT_NE(text.find("1,file:///d/%D6%D0%CE%C4.doc,1 B,2026/12/13\r\n"), std::string::npos);
  EXPECT_NE(text.find("5,\"/d/line1\nline2.txt\",1 B,"), std::string::npos);
  EXPECT_NE(text.find("8,file:///d/esc%1B[31m.txt,"), std::string::npos);
  EXPECT_NE(text.find("13,/d/100%41.txt,"), std::string::npos);
  EXPECT_NE(text.find("14,file://file:/d/x.txt,"), std::string::npos);
  EXPECT_NE(text.find("15,\"file:///d/中文%80,\"\"%0A%01.txt\",1 B,"), std::string::npos);

  const std::optional<TListText> list = ParseListText(DecodeText(text));
  ASSERT_TRUE(list);
  EXPECT_TRUE(list->skipped.empty());
  ASSERT_EQ(list->rows.size(), std::size(kOddNames));
  for (size_t k = 0; k < list->rows.size(); ++k) {
    const TListRow& row = list->rows[k];
    EXPECT_EQ(row.path, kOddNames[k]) << k;
    EXPECT_EQ(row.line, lines[k]) << k;
    EXPECT_EQ(row.size, u"1 B");
    EXPECT_EQ(row.time, u"2026/12/13");
  }
  const auto paths = ListFilePaths(DecodeText(text));
  ASSERT_TRUE(paths);
  EXPECT_EQ((*paths)[0].native(), kOddNames[0]);
  // A field of another writer: "%" in a path that is no URL stays as it is, and a URL's escapes
  // are read in either case, a "%" without two digits kept.
  EXPECT_EQ(PathOfListField(u"/d/100%41.txt"), "/d/100%41.txt");
  EXPECT_EQ(PathOfListField(u"file:///d/%d6%D0%4.txt%"), "/d/\xD6\xD0%4.txt%");
}

// A line that gives no row is told with its number and why, and the lines after it are read: a row
// of fewer than four fields, a quote that never closes, and a quoted field that goes on over a
// line break and whose closing quote is followed by more than a comma or a line end (the quote of
// a later row closing it). Blank lines are passed over in silence.
TEST(ListFile, BrokenLinesToldAndTheRestRead) {
  const std::u16string text =
      u"1,/a/x.txt,1 B,t\r\n"                // 1
      u"2,/a/y.txt,2 B\r\n"                  // 2: three fields
      u"3,\"/a/z.txt,3 B,t\r\n"              // 3: its quote closes on line 4 before "/"
      u"4,\"/a/q,r.txt\",4 B,t\r\n"          // 4
      u"  \t\r\n"                            // 5
      u"5,\"/a/multi\r\nline.txt\",5 B,t\n"  // 6 and 7
      u"/b/only \"x.txt\r"                   // 8
      u"6,/a/w.txt,6 B,t,extra,\"more\"\n"   // 9
      u"\"\"\n"                              // 10: one field
      u"7,\"/a/never closed,6 B,t\r\n"       // 11
      u"8,/a/last.txt,8 B,t";                // 12
  const std::optional<TListText> list = ParseListText(text);
  ASSERT_TRUE(list);
  std::vector<std::pair<int, std::string>> rows;
  for (const TListRow& row : list->rows) rows.emplace_back(row.line, row.path);
  EXPECT_EQ(rows, (std::vector<std::pair<int, std::string>>{{1, "/a/x.txt"},
                                                            {4, "/a/q,r.txt"},
                                                            {6, "/a/multi\r\nline.txt"},
                                                            {8, "/b/only \"x.txt"},
                                                            {9, "/a/w.txt"},
                                                            {12, "/a/last.txt"}}));
  std::vector<std::string> told;
  for (const TSkippedLine& skipped : list->skipped)
    told.push_back(std::to_string(skipped.line) + ": " + SkippedLineReason(skipped));
  EXPECT_EQ(told, (std::vector<std::string>{"2: 3 fields where a row has 4 (number, path, size, time)",
                                            "3: a quoted field is not closed",
                                            "10: 1 field where a row has 4 (number, path, size, time)",
                                            "11: a quoted field is not closed"}));
  std::vector<TSkippedLine> skipped;
  ASSERT_TRUE(ListFilePaths(text, &skipped));
  EXPECT_EQ(skipped.size(), 4u);
}

}  // namespace
}  // namespace kws::app
