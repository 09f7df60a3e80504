// A path is bytes: how it is shown (one line, the bytes that are not UTF-8 escaped) and how a list
// file keeps it (written, read back to the same bytes), and a list's lines that give no row told.
#include "app/listfile.h"

#include <gtest/gtest.h>

#include <set>

#include "app/findtext.h"
#include "app/hitrow.h"
#include "platform/textcodec.h"
#include "tests/support/python.h"
#include "tests/support/tempdir.h"

namespace kws::app {
namespace {

using namespace std::string_literals;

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
    "/d/100%41\xFF.txt",  // written as a URL: its "%" escaped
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

// The path field reads what EscapedPath writes back to the same bytes: every byte value alone, in
// a name and beside every other byte (each character of two bytes, each cut short or not UTF-8),
// the characters of three bytes the rule escapes, and the odd names; a name that holds the text
// "\x41" or a backslash before an escape's letter keeps it. What the rule never writes (a
// backslash before another character, an escape cut short) is read as it stands.
TEST(UnescapedPath, ReadsBackWhatEscapedPathWrites) {
  std::vector<std::string> names(std::begin(kOddNames), std::end(kOddNames));
  for (int a = 0; a < 256; ++a) {
    names.push_back(std::string(1, char(a)));
    names.push_back("/d/a" + std::string(1, char(a)) + "z");
    for (int b = 0; b < 256; ++b) names.push_back(std::string{char(a), char(b)});
  }
  // U+2028, U+202E, U+FEFF and C1's NEL (escaped), 中 (kept), 中 cut short.
  for (const char* name :
       {"\xE2\x80\xA8", "\xE2\x80\xAE", "\xEF\xBB\xBF", "\xC2\x85", "\xE4\xB8\xAD", "\xE4\xB8"})
    names.push_back(name + "x"s);
  for (const char* name : {"\\", "\\\\", "\\x41", "a\\xFF", "\\t\\n\\r", "\\\\x41", "end\\"})
    names.push_back(name);
  for (const std::string& name : names) {
    const std::string escaped = EscapedPath(name);
    ASSERT_EQ(UnescapedPath(escaped), name) << escaped;
  }
  const struct {
    std::string text, bytes;
  } cases[] = {
      {"/d/\\xD6\\xD0\\xCE\\xC4", "/d/\xD6\xD0\xCE\xC4"},
      {"/d/\\xd6\\xd0", "/d/\xD6\xD0"},  // either case
      {"/d/\\\\x41", "/d/\\x41"},        // the text \x41
      {"/d/\\x41", "/d/A"},
      {"/d/back\\\\x.txt", "/d/back\\x.txt"},
      {"/d/t\\tn\\nr\\r", "/d/t\tn\nr\r"},
      // Never written by the rule: read as it stands.
      {"/d/a\\b", "/d/a\\b"},
      {"/d/back\\x.txt", "/d/back\\x.txt"},
      {"/d/\\xG1", "/d/\\xG1"},
      {"/d/\\x4", "/d/\\x4"},
      {"/d/end\\", "/d/end\\"},
      {"/d/中文\\x", "/d/中文\\x"},
  };
  for (const auto& c : cases) EXPECT_EQ(UnescapedPath(c.text), c.bytes) << c.text;
}

// Each row's line and path, and each line told with its number and why.
std::vector<std::pair<int, std::string>> LinesAndPaths(const TListText& list) {
  std::vector<std::pair<int, std::string>> rows;
  for (const TListRow& row : list.rows) rows.emplace_back(row.line, row.path);
  return rows;
}
std::vector<std::string> Told(const TListText& list) {
  std::vector<std::string> told;
  for (const TSkippedLine& skipped : list.skipped)
    told.push_back(std::to_string(skipped.line) + ": " + SkippedLineReason(skipped));
  return told;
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
  EXPECT_NE(text.find("14,file:///d/100%2541%FF.txt,"), std::string::npos);
  EXPECT_NE(text.find("15,file://file:/d/x.txt,"), std::string::npos);
  EXPECT_NE(text.find("16,\"file:///d/中文%80,\"\"%0A%01.txt\",1 B,"), std::string::npos);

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
  const auto paths = ListFilePaths(text);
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
// a later row closing it), a row whose path is empty (it names no file: such a row loaded as a
// blank row, and its search told "No such file or directory" naming nothing). Every line passed
// over is counted, each of a row that spans several. Blank lines are passed over in silence. The
// same rows and lines from
// the decoded text and from its bytes: UTF-8 read as it lies (with and without its mark) and
// UTF-16.
TEST(ListFile, BrokenLinesToldAndTheRestRead) {
  const std::u16string text =
      u"1,/a/x.txt,1 B,t\r\n"                    // 1
      u"2,/a/y.txt,2 B\r\n"                      // 2: three fields
      u"3,\"/a/z.txt,3 B,t\r\n"                  // 3: its quote closes on line 4 before "/"
      u"4,\"/a/q,r.txt\",4 B,t\r\n"              // 4
      u"  \t\r\n"                                // 5
      u"5,\"/a/multi\r\nline.txt\",5 B,t\n"      // 6 and 7
      u"/b/only \"x.txt\r"                       // 8
      u"6,/a/w报告.txt,6 КБ,t,extra,\"more\"\n"  // 9
      u"\"\"\n"                                  // 10: one field
      u"7,\"/a/never closed,6 B,t\r\n"           // 11
      u"8,file:///a/x%00.txt,1 KB,t\r\n"         // 12: a NUL in its name
      u"9,/a/nul\0.txt,1 KB,t\r\n"               // 13: and as it stands
      u",,,\r\n"                                 // 14: no path
      u"11,\"\",1 B,t\r\n"                       // 15: an empty path quoted
      u"12,\"/a/two\r\nlines\"\r\n"              // 16 and 17: two fields
      u"10,/a/last.txt,8 B,t"s;                  // 18
  std::string utf16 = "\xFF\xFE";
  for (const char16_t u : text) utf16 += {char(u & 0xFF), char(u >> 8)};
  const struct {
    const char* road;
    std::optional<TListText> list;
  } roads[] = {{"decoded text", ParseListText(text)},
               {"UTF-8 bytes", ReadListBytes(Utf16ToUtf8(text))},
               {"UTF-8 bytes after a mark", ReadListBytes("\xEF\xBB\xBF" + Utf16ToUtf8(text))},
               {"UTF-16 bytes", ReadListBytes(utf16)}};
  for (const auto& [road, list] : roads) {
    SCOPED_TRACE(road);
    ASSERT_TRUE(list);
    EXPECT_EQ(LinesAndPaths(*list), (std::vector<std::pair<int, std::string>>{{1, "/a/x.txt"},
                                                                              {4, "/a/q,r.txt"},
                                                                              {6, "/a/multi\r\nline.txt"},
                                                                              {8, "/b/only \"x.txt"},
                                                                              {9, "/a/w报告.txt"},
                                                                              {18, "/a/last.txt"}}));
    EXPECT_EQ(list->rows[4].size, u"6 КБ");
    EXPECT_EQ(
        Told(*list),
        (std::vector<std::string>{
            "2: 3 fields where a row has 4 (number, path, size, time)", "3: a quoted field is not closed",
            "10: 1 field where a row has 4 (number, path, size, time)", "11: a quoted field is not closed",
            "12: its path holds a NUL byte, which no name holds",
            "13: its path holds a NUL byte, which no name holds", "14: its path field is empty",
            "15: its path field is empty", "16: 2 fields where a row has 4 (number, path, size, time)"}));
    EXPECT_EQ(list->skipped.back().lines, 2);
    EXPECT_EQ(list->skippedLines, 10u);
  }
  std::vector<TSkippedLine> skipped;
  size_t skippedLines = 0;
  const auto paths = ListFilePaths(Utf16ToUtf8(text), &skipped, &skippedLines);
  ASSERT_TRUE(paths);
  EXPECT_EQ(paths->size(), 6u);
  EXPECT_EQ(skipped.size(), 9u);
  EXPECT_EQ(skippedLines, 10u);
}

// However many lines give no row, the first kToldSkipped rows or lines passed over are kept and the
// rest counted, line by line: a row whose quoted field spans two lines counts two (they were
// counted as one, so that a list of 1,250,054 such lines told 624,513). From the bytes as UTF-8
// and from the decoded text.
TEST(ListFile, LinesPassedOverCountedTheFirstKept) {
  constexpr size_t kRepeats = 10'000;
  const struct {
    const char* what;
    std::string line;  // repeated
    size_t lines;      // that each repeat spans
  } cases[] = {
      {"one field", "x\r\n", 1},
      {"a quote not closed", "1,\"a\n", 1},
      {"no path", ",,,\n", 1},
      {"a quoted field over two lines", "1,\"a\r\nb\"\r\n", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bytes = "1,/a/x.txt,1 B,t\r\n";
    for (size_t k = 0; k < kRepeats; ++k) bytes += c.line;
    bytes += "2,/a/y.txt,2 B,t";
    for (const std::optional<TListText>& list : {ReadListBytes(bytes), ParseListText(Utf8ToUtf16(bytes))}) {
      ASSERT_TRUE(list);
      ASSERT_EQ(list->rows.size(), 2u);
      EXPECT_EQ(list->rows[1].line, static_cast<int>(2 + kRepeats * c.lines));
      EXPECT_EQ(list->skippedLines, kRepeats * c.lines);
      ASSERT_EQ(list->skipped.size(), kToldSkipped);
      for (size_t k = 0; k < kToldSkipped; ++k) {
        EXPECT_EQ(list->skipped[k].line, static_cast<int>(2 + k * c.lines));
        EXPECT_EQ(list->skipped[k].lines, static_cast<int>(c.lines));
      }
    }
  }
}

// A path field of doubled quotes is each pair one quote, however long the run, from the bytes and
// from the text; a file URL's escapes are read in it.
TEST(ListFile, DoubledQuotesInAPathField) {
  const std::string pairs(2'000'000, '"');
  const std::string bytes =
      "1,\"/a/" + pairs + "b\"\"c" + pairs + "\",1 B,\"t\"\"\"\r\n2,\"file:///a/%41\"\"\",2 B,t";
  const std::string half(1'000'000, '"');
  for (const std::optional<TListText>& list : {ReadListBytes(bytes), ParseListText(Utf8ToUtf16(bytes))}) {
    ASSERT_TRUE(list);
    ASSERT_EQ(list->rows.size(), 2u);
    EXPECT_TRUE(list->rows[0].path == "/a/" + half + "b\"c" + half);
    EXPECT_EQ(list->rows[0].time, u"t\"");
    EXPECT_EQ(list->rows[1].path, "/a/A\"");
  }
}

// A list the window saved before it wrote such paths as file URLs holds a name's control
// characters as they stand (ESC, DEL, VT, FF, SOH): each such row loads as its path's bytes, and a
// row that a line feed in its name split (saved before line breaks were quoted) is told piece by
// piece, whatever the pieces hold. VT and FF end no line. A control character anywhere else (in a
// number, a size or a time, in a row not numbered by digits, in a line of one path, or on a line
// that is no piece of a split row) makes the text no list, as a binary file's bytes are not.
TEST(ListFile, OldListsWithControlCharactersLoad) {
  const std::string old =
      "1,/d/esc\x1B[31m.txt,1 B,2026/12/13\r\n"
      "2,\"/d/a,b \x01\"\"q\"\".txt\",2 B,2026/12/13 7:32:23\r\n"
      "3,/d/del\x7F vt\x0B ff\x0C.txt,3 B,t\r\n"
      "4,/d/line1\x1B\r\n"
      "\x1Bmid\r\n"
      "\x1Bline3.txt,4 B,t\r\n"
      "5,/d/plain.txt,5 B,t\r\n";
  const std::optional<TListText> list = ReadListBytes(old);
  ASSERT_TRUE(list);
  EXPECT_EQ(LinesAndPaths(*list),
            (std::vector<std::pair<int, std::string>>{{1, "/d/esc\x1B[31m.txt"},
                                                      {2, "/d/a,b \x01\"q\".txt"},
                                                      {3, "/d/del\x7F vt\x0B ff\x0C.txt"},
                                                      {7, "/d/plain.txt"}}));
  EXPECT_EQ(Told(*list),
            (std::vector<std::string>{"4: 2 fields where a row has 4 (number, path, size, time)",
                                      "5: 1 field where a row has 4 (number, path, size, time)",
                                      "6: 3 fields where a row has 4 (number, path, size, time)"}));

  const char* const notLists[] = {
      "1,/d/a.txt,1 \x1B B,t\r\n",                       // in a size
      "1,/d/a.txt,1 B,t\x7F\r\n",                        // in a time
      "1\x1B,/d/a.txt,1 B,t\r\n",                        // in a number
      "x,/d/a\x1B.txt,1 B,t\r\n",                        // in a row numbered by no digits
      "\"1\",/d/a\x1B.txt,1 B,t\r\n",                    // nor by a quoted number
      "1,/d/a.txt,1 B,t\r\n/d/b\x1B.txt\r\n",            // in a line of one path
      "1,/d/a.txt,1 B,t\r\n\x01junk\r\n",                // on a line after a row
      "1,/d/a.txt,1 B,t\r\nx,y\r\n\x01junk\r\n",         // after a line that gives no row
      "1,/d/a.txt,1 B,t\r\n2,\"/d/b\x1B.txt,2 B,t\r\n",  // on a line whose quote is not closed
      "1,/d/a.txt,1 B,t\r\n2,/d/b\r\n/d/c\x1B\r\n",      // in a line of one path after a head
  };
  for (const char* text : notLists) EXPECT_FALSE(ReadListBytes(text)) << EscapedPath(text);
}

// Rows and told lines are numbered by the file's lines as a text editor numbers them (every CR LF,
// LF and lone CR ends one, inside a quoted field as elsewhere; U+2028 and NEL end none), whether
// the list is read as UTF-8 or as GB18030: the oracle is Python's bytes.splitlines(), which splits
// at those three, and each row and told line starts with its own mark (a number, or "/p" and one).
TEST(ListFile, LinesNumberedAsTheFileHasThem) {
  const std::string utf8 =
      "1,\"/d/lf\nname.txt\",1 B,t\r\n"           // rows from lines 1,
      "2,\"/d/cr\rname.txt\",2 B,t\r\n"           // 3
      "3,\"/d/crlf\r\nname.txt\",\"3\nB\",t\r\n"  // and 5
      "4,/d/short.txt\r\n"                        // 8: 2 fields
      "/p5/a.txt\n"                               // 9
      "6,\"/d/two\n\nbreaks\r\",6 B,t\n"          // 10
      "7,/d/ls\u2028nel\u0085.txt,7 B,t\r\n"      // 14
      "\r\n"                                      // 15: blank
      "8,\"/d/a\"\"q\r\nb\",8 B,t\r"              // 16
      "/p9/b.txt\r\n"                             // 18
      "10,x\r\n"                                  // 19: 2 fields
      "11,\"/d/broken,11 B,t\r\n"                 // 20: its quote closes before "/" on line 21
      "12,\"/d/q,r.txt\",12 B,t\r\n"              // 21
      "13,\"/d/not closed,13 B,t\r\n"             // 22: no quote closes it
      "14,/d/last.txt,14 B,t";                    // 23
  const kws::test::TempDir dir;
  // The same lines after one of a name in GBK: not UTF-8, so read as GB18030.
  for (const std::string& bytes : {utf8, utf8 + "\r\n/p15/\xD6\xD0.txt"}) {
    const std::string file = dir.Write("list.txt", bytes).native();
    int status = 0;
    const std::string oracle = kws::test::CommandOutput(
        kws::test::Python() +
            " -c \"import re,sys; d=open(sys.argv[1],'rb').read(); print(' '.join(str(n) for n, l in "
            "enumerate(d.splitlines(), 1) if re.match(rb'([0-9]+,|/p[0-9]+)', l)))\" '" +
            file + "'",
        status);
    ASSERT_EQ(status, 0) << oracle;
    const std::optional<TListText> list = ReadListBytes(bytes);
    ASSERT_TRUE(list);
    std::vector<int> lines, told;
    for (const TListRow& row : list->rows) lines.push_back(row.line);
    for (const TSkippedLine& skipped : list->skipped) told.push_back(skipped.line);
    EXPECT_EQ(told, (std::vector<int>{8, 19, 20, 22}));
    lines.insert(lines.end(), told.begin(), told.end());
    std::sort(lines.begin(), lines.end());
    std::string ours;
    for (int line : lines) ours += (ours.empty() ? "" : " ") + std::to_string(line);
    EXPECT_EQ(ours + "\n", oracle);
    EXPECT_EQ(list->rows[2].path, "/d/crlf\r\nname.txt");
    EXPECT_EQ(list->rows[2].size, u"3\nB");
  }
}

// A list of one path a line read as GB18030 (a name's bytes in GBK make it no UTF-8) takes a line's
// own bytes as its path when they name a file or link that is there, so that such a list, as `find`
// writes it, loads the very names; else the line's text as before: a list written in GB18030 text
// for a name that is UTF-8 on disk, or a name that is nowhere. A saved row's path is its text.
TEST(ListFile, PathLinesReadAsGb18030AreTheirBytesWhenTheyNameAFile) {
  const kws::test::TempDir dir;
  const std::string d = dir.path().native();
  dir.Write("\xD6\xD0\xCE\xC4.txt", "x");                                // 中文 in GBK
  dir.Write("\xB1\xA8\xB8\xE6.txt", "x");                                // 报告 in GBK ...
  dir.Write("报告.txt", "x");                                            // ... and in UTF-8
  dir.Write("草稿.txt", "x");                                            // in UTF-8 alone
  dir.Write("新.txt", "x");                                              // in UTF-8, written below in GB18030
  std::filesystem::create_symlink(d + "/nowhere", d + "/\xC1\xB4.lnk");  // a link to nothing
  const std::string list = "1,\"" + d + "/two\r\nlines\",1 B,t\r\n" +    // lines 1 and 2: a saved row
                           d + "/\xD6\xD0\xCE\xC4.txt\r\n" +             // bytes: a file in GBK
                           d + "/\xB1\xA8\xB8\xE6.txt\n" +               // both: the bytes
                           d + "/草稿.txt\r" +                           // UTF-8 bytes among GBK
                           d + "/\xD0\xC2.txt\r\n" +                     // GB18030 text of a UTF-8 name
                           d + "/\xC1\xB4.lnk\r\n" +                     // a link is there
                           d + "/\xBE\xC9.txt\r\n" +                     // 旧: nowhere, the text
                           "1," + d + "/\xD6\xD0\xCE\xC4.txt,1 B,t\r\n";  // a saved row: its text
  const std::vector<std::string> expected = {d + "/two\r\nlines",
                                             d + "/\xD6\xD0\xCE\xC4.txt",
                                             d + "/\xB1\xA8\xB8\xE6.txt",
                                             d + "/草稿.txt",
                                             d + "/新.txt",
                                             d + "/\xC1\xB4.lnk",
                                             d + "/旧.txt",
                                             d + "/中文.txt"};
  const std::optional<TListText> read = ReadListBytes(list);
  ASSERT_TRUE(read);
  EXPECT_TRUE(read->skipped.empty());
  std::vector<std::string> paths;
  for (const TListRow& row : read->rows) paths.push_back(row.path);
  EXPECT_EQ(paths, expected);
  const auto files = ListFilePaths(list);
  ASSERT_TRUE(files);
  paths.clear();
  for (const std::filesystem::path& file : *files) paths.push_back(file.native());
  EXPECT_EQ(paths, expected);
  // In a list that is UTF-8, or has a byte-order mark, a line is its text.
  EXPECT_EQ(ReadListBytes("\xEF\xBB\xBF" + d + "/\xE4\xB8\xAD.txt\n")->rows[0].path, d + "/中.txt");
}

}  // namespace
}  // namespace kws::app
