#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <sstream>

#include "office/detail/docxbound.h"
#include "office/officeautomation.h"
#include "office/wordtext.h"
#include "platform/textcodec.h"
#include "tests/office/office_fixtures.h"
#include "tests/office/textwords.h"
#include "tests/support/cfbwriter.h"
#include "tests/support/python.h"
#include "tests/support/tempdir.h"
#include "tests/support/word6writer.h"
#include "tests/support/zipwriter.h"
#include "xls/package/xpgreadxml.h"

namespace kws {
namespace {

using test::DataFile;
using test::DocxTextTold;
using test::kRels;
using test::kTypes;
using test::TextTold;
using test::WordTextTold;

// ---- documents saved by LibreOffice
// ------------------------------------------------------------

struct Probe {
  const char16_t* text;
  bool found;
};

const Probe kProbes[] = {
    {u"quick brown", true},
    {u"THE QUICK BROWN FOX JUMPS", true},
    {u"中文关键词", true},
    {u"检索文档内容。", true},
    {u"Ωμέγα", true},
    {u"RÉSUMÉ ∑ NAÏVE", true},
    {u"кириллица", true},
    {u"Kept text after a deletion", true},   // the deleted word is gone, the text around it joins
    {u"Visit the linked words here", true},  // a field's result stays in the text
    {u"Page 1 end", true},
    {u" jumps", true},          // blanks are kept
    {u"Struckoutword", false},  // deleted revision
    {u"fieldcodeurl", false},   // field code
    {u"HYPERLINK", false},
    {u"dog.中文", false},  // across a paragraph end
    {u"Tab separated", false},
    {u"Tabseparated", false},
    {u"separated broken", false},  // across a line break
    {u"quick  brown", false},
    {u"", false},
};

class OfficeLibreOffice : public ::testing::TestWithParam<const char*> {};

TEST_P(OfficeLibreOffice, FindsShownTextOnly) {
  OwnOfficeAutomation automation;
  auto doc = automation.Connect(OfficeProgram::Wps)->Open(DataFile(GetParam()));
  for (const Probe& p : kProbes) EXPECT_EQ(doc->Find(p.text), p.found) << std::string(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Files, OfficeLibreOffice,
                         ::testing::Values("sample.doc", "sample.docx", "sample.wps"),
                         [](const auto& info) { return std::string(info.param).substr(7); });

TEST(OfficeOpen, UnreadableDocumentsFailToOpen) {
  test::TempDir tmp;
  OwnOfficeAutomation automation;
  auto app = automation.Connect(OfficeProgram::Word);
  EXPECT_ANY_THROW(app->Open(tmp.path() / "missing.doc"));
  EXPECT_ANY_THROW(app->Open(tmp.Write("plain.doc", "just some text, not a document")));
  EXPECT_ANY_THROW(app->Open(DataFile("sample.xls")));  // a compound file without WordDocument
  EXPECT_ANY_THROW(app->Open(tmp.Write("empty.docx", "")));
  // A zip package that is not a word-processing document.
  const std::string sheet =
      test::ZipWriter()
          .Deflated(
              "[Content_Types].xml",
              R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
              R"(<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/></Types>)")
          .Deflated("xl/workbook.xml", "<workbook/>")
          .Bytes();
  EXPECT_ANY_THROW(app->Open(tmp.Write("book.docx", sheet)));
}

// A document opened by its name in an open folder is read there and named by the path given in
// what is raised; an empty one is refused in the words any other start of no kind told is (bytes
// neither text nor a page), whether it is opened, handed over as empty, or asked about without a
// document (EmptyReason, which the search tells for each empty document instead of raising an
// error a file).
TEST(OfficeOpen, ByNameInAFolderAndEmptyInTheWordsOfAnyOtherStart) {
  test::TempDir tmp;
  OwnOfficeAutomation automation;
  const std::filesystem::path named = "/named/in/messages.docx";
  const int folder = ::open(tmp.path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder, 0);
  tmp.Write("sample.docx", test::ReadFileBytes(DataFile("sample.docx")));
  for (const OfficeProgram program : {OfficeProgram::Word, OfficeProgram::Wps}) {
    auto app = automation.Connect(program);
    EXPECT_TRUE(app->OpenIn(folder, "sample.docx", named)->Find(u"quick brown"));
    try {
      app->OpenIn(folder, "missing.docx", named);
      ADD_FAILURE() << "a missing document opened";
    } catch (const std::exception& x) {
      EXPECT_STREQ(x.what(), "Cannot open file \"/named/in/messages.docx\": No such file or directory");
    }
    const auto raised = [](const std::function<void()>& open) -> std::string {
      try {
        open();
      } catch (const std::exception& x) {
        return x.what();
      }
      return "opened";
    };
    const auto empty = tmp.Write("empty.docx", "");
    const std::string other = raised([&] { app->Open(tmp.Write("other.docx", "\x01\x02other")); });
    EXPECT_EQ(other, "not a word-processing document");
    EXPECT_EQ(raised([&] { app->Open(empty); }), other);
    EXPECT_EQ(raised([&] { app->OpenEmpty(empty); }), other);
    EXPECT_EQ(app->EmptyReason(), other);
  }
  ::close(folder);
}

// ---- Word binary documents built here
// ----------------------------------------------------------

struct Piece {
  std::u16string text;
  bool compressed;
  uint32_t fc = 0;  // when set, the piece points here instead of at its text
};

// Character property pages (CHPX FKP) of a document: each page a list of runs
// of stream bytes, [from, to) and whether they are marked deleted; `listed`
// gives PlcBteChpx's page entries as indices into `pages`.
struct Marks {
  struct Run {
    uint32_t from, to;
    bool deleted;
  };
  std::vector<std::vector<Run>> pages;
  std::vector<size_t> listed;
};

// A minimal Word 97 document: FIB, the pieces' text from offset 0x400 and a Clx
// in the table stream; with `marks`, its property pages after the text.
std::string DocFile(const std::vector<Piece>& pieces, uint16_t flags = 0x0200, bool prc = true,
                    const Marks& marks = {}) {
  std::string word(0x400, '\0');
  auto put16 = [](std::string& s, size_t at, uint16_t v) {
    s[at] = char(v & 0xFF), s[at + 1] = char(v >> 8);
  };
  auto put32 = [&](std::string& s, size_t at, uint32_t v) {
    put16(s, at, uint16_t(v)), put16(s, at + 2, uint16_t(v >> 16));
  };
  put16(word, 0, 0xA5EC);
  put16(word, 2, 0xC1);
  put16(word, 0x0A, flags);
  put16(word, 0x20, 14);
  put16(word, 0x3E, 22);
  put16(word, 0x98, 0x5D);
  std::string table;
  if (prc) table += std::string("\x01\x02\x00\xAA\xBB", 5);  // a Prc block before the Pcdt
  std::vector<uint32_t> cps{0}, fcs;
  for (const Piece& p : pieces) {
    const size_t at = word.size();
    fcs.push_back(p.fc ? (p.compressed ? p.fc | 0x40000000 : p.fc)
                       : (p.compressed ? uint32_t(at * 2) | 0x40000000 : uint32_t(at)));
    for (char16_t c : p.text) {
      if (p.compressed)
        word.push_back(char(c));
      else
        word.push_back(char(c & 0xFF)), word.push_back(char(c >> 8));
    }
    cps.push_back(cps.back() + uint32_t(p.text.size()));
  }
  put32(word, 0x4C, cps.back());  // ccpText
  const size_t clx = table.size();
  std::string plc;
  for (uint32_t cp : cps) plc.append(4, '\0'), put32(plc, plc.size() - 4, cp);
  for (uint32_t fc : fcs) plc.append(8, '\0'), put32(plc, plc.size() - 6, fc);
  table += '\x02';
  table.append(4, '\0');
  put32(table, table.size() - 4, uint32_t(plc.size()));
  table += plc;
  put32(word, 0x9A + 33 * 8, uint32_t(clx));
  put32(word, 0x9A + 33 * 8 + 4, uint32_t(table.size() - clx));
  if (!marks.listed.empty()) {
    word.resize((word.size() + 511) / 512 * 512, '\0');
    const uint32_t firstPage = uint32_t(word.size() / 512);
    for (const auto& runs : marks.pages) {
      std::string fkp(512, '\0');
      for (size_t r = 0; r < runs.size(); ++r) {
        put32(fkp, 4 * r, runs[r].from);
        put32(fkp, 4 * (r + 1), runs[r].to);
        fkp[4 * (runs.size() + 1) + r] = char(runs[r].deleted ? 0xF8 : 0);  // CHPX at 0x1F0
      }
      fkp.replace(0x1F0, 4, std::string("\x03\x00\x08\x01", 4));  // sprmCFRMarkDel 1
      fkp[511] = char(runs.size());
      word += fkp;
    }
    const size_t plc = table.size();
    for (size_t i = 0; i <= marks.listed.size(); ++i) table.append(4, '\0');  // aFC, unused here
    for (size_t index : marks.listed)
      table.append(4, '\0'), put32(table, table.size() - 4, firstPage + uint32_t(index));
    put32(word, 0x9A + 12 * 8, uint32_t(plc));
    put32(word, 0x9A + 12 * 8 + 4, uint32_t(table.size() - plc));
  }
  test::CfbWriter w;
  w.AddStream(u"WordDocument", word);
  w.AddStream((flags & 0x0200) ? u"1Table" : u"0Table", table);
  return w.Build().bytes;
}

// The two streams of a document written by DocFile, changed by `damage`, written again.
std::string Damaged(const std::string& sound,
                    const std::function<void(std::string& word, std::string& table)>& damage) {
  const CfbStorage root = OpenCompoundData(std::vector<uint8_t>(sound.begin(), sound.end()));
  const auto all = [&](const char16_t* name) {
    const std::vector<uint8_t> bytes = root.OpenStream(name)->ReadAll();
    return std::string(bytes.begin(), bytes.end());
  };
  std::string word = all(u"WordDocument"), table = all(u"1Table");
  damage(word, table);
  test::CfbWriter w;
  w.AddStream(u"WordDocument", word);
  w.AddStream(u"1Table", table);
  return w.Build().bytes;
}

std::u16string DocText(const std::string& file) {
  return ReadDocText(OpenCompoundData(std::vector<uint8_t>(file.begin(), file.end())));
}

TEST(OfficeDoc, EightAndSixteenBitPiecesFieldsAndBreaks) {
  const std::u16string b(1, kWordTextBreak);
  EXPECT_EQ(DocText(DocFile({{u"caf\u00e9 ", true}, {u"\u4e2d\u6587", false}, {u" end\r", true}})),
            u"caf\u00e9 \u4e2d\u6587 end" + b);
  // Fields: codes out (with any field nested in a code), results in (with
  // fields nested in a result); a field without a separator shows nothing.
  EXPECT_EQ(DocText(DocFile({{u"a\x13 REF \x13 PAGE \x14"
                              u"2\x15 x\x14r\x15"
                              u"b\x13 TOC \x15"
                              u"c",
                              false}})),
            u"arbc");
  EXPECT_EQ(DocText(DocFile({{u"\x13 IF \x14<\x13 PAGE \x14"
                              u"7\x15>\x15",
                              false}})),
            u"<7>");
  EXPECT_EQ(DocText(DocFile({{u"t\tu\x0bv\x07w\x0cx\x1fy\x1ez", true}}, 0x0000, false)),
            u"t" + b + u"u" + b + u"v" + b + u"w" + b + u"xy-z");
}

TEST(OfficeDoc, DeletedRunsMergedAcrossPagesListedAnyNumberOfTimes) {
  // "keep GONE more" as 8-bit text at 0x400: "GONE" is bytes 0x405 to 0x408.
  const std::vector<Piece> text{{u"keep GONE more", true}};
  // Runs on two pages overlap: a short deleted run inside a longer one must not
  // hide the longer one.
  Marks overlap;
  overlap.pages = {{{0x405, 0x409, true}}, {{0x406, 0x407, true}, {0x409, 0x40A, false}}};
  overlap.listed = {0, 1};
  EXPECT_EQ(DocText(DocFile(text, 0x0200, true, overlap)), u"keep  more");
  // One page of 90 runs listed 100,000 times reads like the page
  // listed once (and costs no more to keep).
  Marks repeated;
  repeated.pages.emplace_back();
  for (uint32_t r = 0; r < 90; ++r) repeated.pages[0].push_back({0x405 + r, 0x406 + r, r < 4});
  repeated.listed.assign(100000, 0);
  EXPECT_EQ(DocText(DocFile(text, 0x0200, true, repeated)), u"keep  more");
  // A run past the stream's end covers no text, whatever it claims.
  Marks far;
  far.pages = {{{0x40A, 0xFFFFFFF0, true}}};
  far.listed = {0};
  EXPECT_EQ(DocText(DocFile(text, 0x0200, true, far)), u"keep GONE ");
}

// Pieces that all name one stretch of short deleted runs (one byte kept, one deleted, and so on)
// read it whole each time, each finding the next run beside the last one: a search of the runs
// a piece, not one a run (200 pieces over 90 runs: 18,000 searches when each run is searched).
TEST(OfficeDoc, ShortDeletedRunsNamedByManyPiecesFoundBesideTheLast) {
  std::u16string stretch;
  for (int i = 0; i < 45; ++i) stretch += u"kD";
  std::vector<Piece> pieces{{stretch, true}};
  for (int i = 1; i < 200; ++i) pieces.push_back({stretch, true, 0x400 * 2});  // the first's bytes
  Marks marks;
  marks.pages.emplace_back();
  for (uint32_t r = 0; r < 90; ++r) marks.pages[0].push_back({0x400 + r, 0x401 + r, r % 2 == 1});
  marks.listed = {0};
  const std::string file = DocFile(pieces, 0x0200, true, marks);
  WordReadCounts counts;
  const std::u16string text = test::DocTextCounted(file, counts);
  EXPECT_EQ(text, std::u16string(45 * 200, u'k'));
  EXPECT_EQ(counts.characters, 90u * 200);
  EXPECT_LE(counts.runSearches, 200u);
}

// The text of a binary document, and what its reading told.
std::u16string DocTextTold(const std::string& file, WordTextLost& lost) {
  return TextTold(
      [&](const WordTextSink& sink, WordTextLost* told) {
        ReadDocText(OpenCompoundData(std::vector<uint8_t>(file.begin(), file.end())), sink, nullptr, told);
      },
      lost);
}

// A field whose code never ends (a stray begin mark: no separator and no end after it) is no
// field: what follows it is read as text, the mark a break, and told; the fields inside it keep
// their codes out. A story whose fields all end tells nothing.
TEST(OfficeDoc, FieldWithoutAnEndReadAsTextAndTold) {
  const std::u16string b(1, kWordTextBreak);
  const struct {
    const char* name;
    std::u16string story, text;
    const char* told;  // nullptr: nothing
  } cases[] = {
      {"stray begin", u"one t\x13wo three", u"one t" + b + u"wo three",
       "Word document: a field without an end read as text (begun at character 5 of the main text)"},
      {"stray begin in a field's code, taking its separator and end", u"x\x13 REF \x13y\x14z\x15 w",
       u"x" + b + u" REF z w",
       "Word document: a field without an end read as text (begun at character 1 of the main text)"},
      {"a whole field after a stray begin keeps its code out",
       u"a\x13"
       u"b\x13"
       u"c d\x14"
       u"e\x15"
       u"f",
       u"a" + b + u"bef",
       "Word document: a field without an end read as text (begun at character 1 of the main text)"},
      {"two begins without an end",
       u"a\x13"
       u"b\x13"
       u"c d",
       u"a" + b + u"b" + b + u"c d",
       "Word document: 2 fields without an end read as text (the first begun at character 1 of the main "
       "text)"},
      {"fields that end",
       u"a\x13 PAGE \x14"
       u"1\x15 b\x13 TOC \x15 c",
       u"a1 b c", nullptr},
  };
  for (const auto& c : cases) {
    WordTextLost lost;
    const std::u16string text = DocTextTold(DocFile({{c.story, false}}), lost);
    EXPECT_EQ(text, c.text) << c.name;
    // Nothing is lost: a fault read past.
    EXPECT_EQ(lost, (c.told ? WordTextLost{{c.told, WordToldKind::Past}} : WordTextLost{})) << c.name;
  }
}

// Begins without an end past the depth to which fields are followed (256) are read as text like
// the others and counted: 300 of them, a word after each, lost every word after the 257th and
// told 256. Begins and ends in any order, nested deeper than that bound, never hide the word
// that follows the last mark (a fixed count from a fixed seed, printed on failure).
TEST(OfficeDoc, FieldsWithoutAnEndPastTheDepthBoundReadAsText) {
  const std::u16string b(1, kWordTextBreak);
  std::u16string story = u"w0", expected = u"w0";
  for (int i = 1; i <= 300; ++i) {
    const std::u16string word = u"w" + Utf8ToUtf16(std::to_string(i));
    story += u"\x13" + word;
    expected += b + word;
  }
  WordTextLost lost;
  EXPECT_EQ(DocTextTold(DocFile({{story, false}}), lost), expected);
  EXPECT_EQ(lost, (WordTextLost{{"Word document: 300 fields without an end read as text (the first begun at "
                                 "character 2 of the main text)",
                                 WordToldKind::Past}}));

  const uint32_t seed = 20261215;
  std::mt19937 random(seed);
  for (int round = 0; round < 40; ++round) {
    std::u16string marks;
    const size_t count = 200 + random() % 800;
    for (size_t i = 0; i < count; ++i) {
      const uint32_t r = random() % 10;  // begins most often, so that the fields nest deep
      marks += r < 5 ? u'\x13' : r < 7 ? u'\x14' : r < 9 ? u'\x15' : u'x';
    }
    WordTextLost told;
    const std::u16string text = DocTextTold(DocFile({{u"a " + marks + u" LAST", false}}), told);
    EXPECT_NE(text.find(u" LAST"), std::u16string::npos) << "seed " << seed << ", round " << round;
  }
}

TEST(OfficeDoc, EncryptedAndDamagedRaise) {
  EXPECT_THROW(DocText(DocFile({{u"secret", true}}, 0x0300)),
               WordTextError);  // fEncrypted
  test::CfbWriter w;
  w.AddStream(u"WordDocument", std::string(0x400, '\0'));
  EXPECT_THROW(DocText(w.Build().bytes), WordTextError);
  // A piece pointing past the stream gives no text instead of reading out of
  // bounds.
  EXPECT_EQ(DocText(DocFile({{u"ok", true}, {u"far", false, 0x7FFFFFF0}})), u"ok");
  EXPECT_EQ(DocText(DocFile({{u"ok", true}, {u"far", true, 0x3FFFFFF0}})), u"ok");
}

// A damaged structure is named with its stream and the byte offset where the fault lies.
TEST(OfficeDoc, DamagedStructureNamesItsStreamAndOffset) {
  const auto damaged = [](const std::function<void(std::string & word, std::string & table)>& damage) {
    return Damaged(DocFile({{u"text", true}}), damage);
  };
  const auto message = [](const std::function<void()>& read) {
    try {
      read();
    } catch (const WordTextError& e) {
      return std::string(e.what());
    }
    return std::string("read");
  };
  constexpr size_t kFcClx = 0x9A + 33 * 8;  // the Clx's place in the table stream, in the FIB
  const struct {
    const char* name;
    std::string file;
    std::string expected;
  } cases[] = {
      // The Clx starts at 5 with the piece table's mark (0x02), here spoilt.
      {"no piece table", damaged([](std::string&, std::string& table) { table[5] = 0x03; }),
       "Word document: no piece table (1Table, byte offset 5 of the stream)"},
      // The Clx at 5 + 0x7000, past the table stream.
      {"Clx past the end", damaged([&](std::string& word, std::string&) { word[kFcClx + 1] = 0x70; }),
       "Word document: piece table past the end (1Table, byte offset 28677 of the stream)"},
      // The FIB ends before the count of its 32-bit values, at 0x3E.
      {"FIB cut short", damaged([](std::string& word, std::string&) { word.resize(0x30); }),
       "Word document: structure past the end (WordDocument, byte offset 62 of the stream)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(message([&] { DocText(c.file); }), c.expected) << c.name;
  }
  // A Word 2.0 document is no compound file: its offsets are the file's.
  EXPECT_EQ(message([] {
              ReadWord2Text(std::string("\xDB\xA5\x2D\x00", 4), [](std::u16string_view) { return true; });
            }),
            "Word document: structure past the end (byte offset 10 of the file)");
}

// A document read only in part is searched in what was read and tells what it went on without,
// in the form of its errors; a whole one tells nothing. The late words of a Word 97 document
// whose stream is cut, or whose pieces end short of its text's length, are not there; a Word 6
// document cut to 4 KB loses the formatting that tells its Cyrillic run's code page.
// A Word 97 document whose mini stream (which holds only its short streams: properties here)
// runs past the end of the file is read from its text and table streams, and the short streams
// are told as not read; the whole file says nothing. A table stream that is short itself lies in
// the mini stream: that document fails with the fault.
TEST(OfficeDoc, MiniStreamPastTheEndCostsOnlyTheShortStreams) {
  const std::string sound = DocFile({{u"early words ", true}, {u"late words", false}});
  const auto compound = [&](bool shortTable, bool damaged) {
    const auto file = OpenCompoundData(std::vector<uint8_t>(sound.begin(), sound.end()));
    const auto all = [&](const char16_t* name) {
      const std::vector<uint8_t> bytes = file.OpenStream(name)->ReadAll();
      return std::string(bytes.begin(), bytes.end());
    };
    std::string word = all(u"WordDocument"), table = all(u"1Table");
    word.resize(4096, '\0');  // large streams: not in the mini stream
    if (!shortTable) table.resize(4096, '\0');
    test::CfbWriter w;
    w.AddStream(u"WordDocument", word);
    w.AddStream(u"1Table", table);
    w.AddStream(u"\x05SummaryInformation", std::string(300, 'p'));
    test::CfbImageLayout layout = w.Build();
    if (damaged) layout.Put32(layout.DirEntryOffset(0) + 0x74, 0x00FFFFF0);  // the mini stream's start
    return layout.bytes;
  };
  const std::string fault =
      "compound file: sector id 16777200 out of range in the chain of the mini stream (directory entry 0)";
  for (const bool damaged : {false, true}) {
    SCOPED_TRACE(damaged);
    const std::string bytes = compound(false, damaged);
    WordTextLost lost;
    const std::u16string text = DocTextTold(bytes, lost);
    EXPECT_NE(text.find(u"early words late words"), std::u16string::npos);
    EXPECT_EQ(
        lost,
        damaged
            ? WordTextLost{{"Word document: short streams (properties, embedded objects) not read: " + fault}}
            : WordTextLost{});
  }
  const std::string shortTable = compound(true, true);
  try {
    ReadDocText(OpenCompoundData(std::vector<uint8_t>(shortTable.begin(), shortTable.end())));
    FAIL() << "read";
  } catch (const CfbError& e) {
    EXPECT_EQ(std::string(e.what()), fault);
  }
}

// A link of the directory out of range (a fuzzed .doc named "directory id 4294935010 out of range
// (directory entry 7)") costs what hung below it, not the document: LibreOffice's sample.doc with
// the unused left link of entry 7 (DocumentSummaryInformation) so damaged reads as the sound file
// and tells it; the same link of entry 5, which holds WordDocument, fails the document with it.
TEST(OfficeDoc, DirectoryLinkOutOfRangeCostsWhatHungBelowIt) {
  const std::string sound = test::ReadFileBytes(DataFile("sample.doc"));
  // The left link of the entry named `name` (a name is at the start of its 128-byte entry) made
  // 0xFFFF81E2.
  const auto leftLinkDamaged = [&](const std::u16string& name, const std::string& was) {
    const std::string raw(reinterpret_cast<const char*>(name.data()), 2 * name.size());
    std::string bytes = sound;
    const size_t entry = bytes.find(raw);
    EXPECT_NE(entry, std::string::npos);
    EXPECT_EQ(bytes.substr(entry + 0x44, 4), was);
    bytes.replace(entry + 0x44, 4, "\xE2\x81\xFF\xFF");
    return bytes;
  };
  WordTextLost soundLost, lost;
  const std::u16string soundText = DocTextTold(sound, soundLost);
  EXPECT_TRUE(soundLost.empty());
  const std::u16string summary = u"\x05SummaryInformation";
  const std::u16string documentSummary = u"\x05" + std::u16string(u"DocumentSummaryInformation");
  EXPECT_EQ(DocTextTold(leftLinkDamaged(documentSummary, std::string(4, '\xFF')), lost), soundText);
  EXPECT_EQ(lost, WordTextLost{{"Word document: elements behind a directory link out of range not read: "
                                "compound file: directory id 4294935010 out of range (directory entry 7)"}});
  try {
    DocTextTold(leftLinkDamaged(summary, std::string("\x06\0\0\0", 4)), lost);  // WordDocument, entry 6
    ADD_FAILURE() << "read without its WordDocument stream";
  } catch (const CfbError& e) {
    EXPECT_EQ(std::string(e.what()),
              "compound file: directory id 4294935010 out of range (directory entry 5)");
  }
}

TEST(OfficeDoc, ReadInPartTellsWhatWasLost) {
  // "early words " 8-bit at 0x400, "late words" 16-bit at 0x40C.
  const std::string sound = DocFile({{u"early words ", true}, {u"late words", false}});
  test::Word6Document six;
  six.fonts = {{"Times New Roman", 0}, {"Times New Roman Cyr", 204}};
  six.pieces = {std::string(3300, 'x') + " early ", "\xCA\xEE\xEC\xEF\xE0\xED\xE8\xFF", ".\r"};  // "Компания"
  six.formats = {{}, {1, 0}};
  std::string sixCut = test::Word6Stream(six).substr(0, 4096);
  test::CfbWriter cut6;
  cut6.AddStream(u"WordDocument", sixCut);
  const struct {
    const char* name;
    std::string file;
    const char16_t* text;  // the end of what is read
    WordTextLost lost;
  } cases[] = {
      {"whole", sound, u"early words late words", {}},
      {"whole Word 6", test::Word6File(six), u"early Компания.", {}},
      {"stream cut in the second piece",
       Damaged(sound, [](std::string& word, std::string&) { word.resize(0x40C + 2 * 3); }),
       u"early words lat",
       {{"Word document: 7 characters of the main text past the end (WordDocument, byte offset 1042 of the "
         "stream)"}}},
      // ccpText (at 0x4C) 5 past the last piece's end.
      {"pieces short of the text",
       Damaged(sound, [](std::string& word, std::string&) { word[0x4C] = char(22 + 5); }),
       u"early words late words",
       {{"Word document: 5 characters of the main text in no piece (1Table, byte offset 5 of the stream)"}}},
      {"Word 6 cut to 4 KB",
       cut6.Build().bytes,
       u"early \u00ca\u00ee\u00ec\u00ef\u00e0\u00ed\u00e8\u00ff.",
       {}},
  };
  for (const auto& c : cases) {
    WordTextLost lost;
    const std::u16string text = DocTextTold(c.file, lost);
    std::u16string shown = text;
    std::replace(shown.begin(), shown.end(), kWordTextBreak, u' ');
    while (!shown.empty() && shown.back() == u' ') shown.pop_back();
    const std::u16string end = c.text;
    EXPECT_EQ(shown.substr(shown.size() - std::min(shown.size(), end.size())), end) << c.name;
    if (std::string(c.name) == "Word 6 cut to 4 KB") {
      // The tables after the text lie past the cut: each is named with where it should have been.
      ASSERT_EQ(lost.size(), 4u) << c.name;
      const std::string tables[] = {"style sheet", "font table", "character property table",
                                    "paragraph property table"};
      for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(lost[i].what.rfind(
                      "Word document: " + tables[i] + " past the end (WordDocument, byte offset ", 0),
                  0u)
            << lost[i].what;
    } else {
      EXPECT_EQ(lost, c.lost) << c.name;
    }
  }
}

// A compound file of `file`'s streams with the size of `stream` in its directory entry cut to
// `size`: the stream then reads as its first `size` bytes, as when a copy's directory was damaged.
std::string WithStreamSizeCut(const std::string& file, std::u16string_view stream, uint32_t size) {
  const CfbStorage root = OpenCompoundData(std::vector<uint8_t>(file.begin(), file.end()));
  test::CfbWriter w;
  std::vector<std::u16string> names;
  for (const char16_t* name : {u"WordDocument", u"1Table"}) {
    if (!root.HasStream(name)) continue;
    const std::vector<uint8_t> bytes = root.OpenStream(name)->ReadAll();
    w.AddStream(name, std::string(bytes.begin(), bytes.end()));
    names.push_back(name);
  }
  test::CfbImageLayout image = w.Build();
  for (uint32_t entry = 1; entry <= names.size(); ++entry) {
    const uint64_t at = image.DirEntryOffset(entry);
    std::u16string name;
    for (size_t k = 0; k + 1 < 64 && image.bytes[at + k]; k += 2)
      name += char16_t(uint8_t(image.bytes[at + k]));
    if (name != stream) continue;
    for (int k = 0; k < 4; ++k) image.bytes[at + 0x78 + k] = char((size >> (8 * k)) & 0xFF);
  }
  return image.bytes;
}

// Characters the piece table places past the end of their stream are lost content, told on
// every road (8-bit and 16-bit pieces, Word 97 and Word 6/95, a stream cut short or a piece
// placed past its end) also when the find stopped at a hit before them; the whole document beside
// it says nothing. So is a Word 2.0 document cut inside its formatting, whose text is all there.
TEST(OfficeDoc, TextPastTheStreamEndToldOnEveryRoad) {
  const std::u16string late(4000, u'x');
  // Word 97: the text from 0x400, the second piece 4,000 characters long.
  const std::string sixteen = DocFile({{u"early words ", true}, {late, false}});
  const std::string eight = DocFile({{u"early words ", false}, {late, true}});
  // Word 6, not complex: the text from 0x300 on.
  test::Word6Document six;
  six.pieces = {"early words ", std::string(4000, 'x') + "\r"};
  // Word 95 as a later Word saves it (fExtChar): the second piece 16-bit units, placed 40
  // bytes before the end of the stream.
  test::Word6Document ext = six;
  ext.flags = 0x1000;
  ext.complex = true;
  ext.wide = {false, true};
  ext.pieces[1] = std::string();
  for (char c : std::string(4000, 'x') + "\r") ext.pieces[1] += std::string{c, '\0'};
  std::string extStream = test::Word6Stream(ext);
  {
    const auto u32 = [&](size_t at) {
      return uint32_t(uint8_t(extStream[at])) | uint32_t(uint8_t(extStream[at + 1])) << 8 |
             uint32_t(uint8_t(extStream[at + 2])) << 16 | uint32_t(uint8_t(extStream[at + 3])) << 24;
    };
    // The Clx holds no property blocks here: the Pcdt at fcClx, two pieces, the second's fc.
    const size_t pcd1 = u32(0x160) + 5 + 4 * 3 + 8 + 2;
    const uint32_t fc = uint32_t(extStream.size() - 40);
    for (int k = 0; k < 4; ++k) extStream[pcd1 + size_t(k)] = char((fc >> (8 * k)) & 0xFF);
  }
  test::CfbWriter extFile;
  extFile.AddStream(u"WordDocument", extStream);
  test::Word6Document two = six;
  two.nFib = 45;
  two.fonts = {{"Times New Roman", 0}};  // formatting after the text
  const std::string twoWhole = test::Word6Stream(two, 0xA5DB);
  const size_t twoText = 0x300 + 12 + 4001;  // the formatting follows
  const struct {
    const char* name;
    std::string file;
    std::string lost;  // told, a hit or not
  } cases[] = {
      {"Word 97, a 16-bit piece cut", WithStreamSizeCut(sixteen, u"WordDocument", 6000),
       "Word document: " + std::to_string((0x400 + 12 + 8000 - 6000) / 2) +
           " characters of the main text past the end (WordDocument, byte offset 6000 of the stream)"},
      {"Word 97, an 8-bit piece cut", WithStreamSizeCut(eight, u"WordDocument", 4500),
       "Word document: " + std::to_string(0x400 + 24 + 4000 - 4500) +
           " characters of the main text past the end (WordDocument, byte offset 4500 of the stream)"},
      {"Word 6, cut", WithStreamSizeCut(test::Word6File(six), u"WordDocument", 4200),
       "Word document: " + std::to_string(0x300 + 12 + 4001 - 4200) +
           " characters of the main text past the end (WordDocument, byte offset 4200 of the stream)"},
      {"Word 95, a 16-bit piece past the end", extFile.Build().bytes,
       "Word document: " + std::to_string(4001 - 20) +
           " characters of the main text past the end (WordDocument, byte offset " +
           std::to_string(extStream.size()) + " of the stream)"},
      {"Word 2.0, cut in its formatting", twoWhole.substr(0, twoText + 100),
       "Word document: formatting past the end (byte offset " + std::to_string(twoText + 100) +
           " of the file)"},
      {"Word 97, whole", sixteen, ""},
      {"Word 97 8-bit, whole", eight, ""},
      {"Word 6, whole", test::Word6File(six), ""},
      {"Word 2.0, whole", twoWhole, ""},
  };
  test::TempDir tmp;
  OwnOfficeAutomation automation;
  auto app = automation.Connect(OfficeProgram::Word);
  for (const auto& c : cases) {
    const WordTextLost want = c.lost.empty() ? WordTextLost{} : WordTextLost{{c.lost}};
    auto doc = app->Open(tmp.Write("doc.doc", c.file));
    EXPECT_TRUE(doc->Find(u"EARLY WORDS")) << c.name;
    EXPECT_EQ(doc->lost(), want) << c.name << ": after a hit";
    EXPECT_FALSE(doc->Find(u"nowhere")) << c.name;
    EXPECT_EQ(doc->lost(), want) << c.name << ": after a miss";
  }
}

// ---- Word 6.0, Word 95 and Word 2.0 documents built here
// ----------------------------------------

using test::Words;

// A peer's text of a file: the standard output of `program args file`; nothing when the program
// is not installed (tools/debian-packages.txt lists it for the tests). antiword ends now and then
// with a crash on these small documents (the same file read again is read whole): a run that does
// not exit normally gives no reading, and the file is read again, up to ten times.
std::optional<std::string> PeerText(const std::string& program, const std::string& args,
                                    const std::filesystem::path& file) {
  if (!std::filesystem::exists("/usr/bin/" + program)) return std::nullopt;
  const std::string cmd = "/usr/bin/" + program + " " + args + " '" + file.string() + "' 2>/dev/null";
  for (int attempt = 0; attempt < 10; ++attempt) {
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) break;
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    const int status = pclose(p);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return out;
  }
  ADD_FAILURE() << program << " did not read " << file;
  return std::string();
}

struct OlderCase {
  const char* name;
  uint16_t nFib, lid;
  bool complex;
  std::vector<std::string> pieces;  // the main story piece by piece, in the code page of `lid`
  const char16_t* source;           // the text those bytes stand for
  const char* peer;                 // the program that reads it too, or nullptr
  const char* peerArgs;
};

const OlderCase kOlderCases[] = {
    {"word95_plain_western",
     104,
     0x0409,
     false,
     {"Word 95 caf\xE9 na\xEFve text.\r", "Second paragraph, \xA3 \xE6\xF8\xE5.\r"},
     u"Word 95 caf\u00e9 na\u00efve text. Second paragraph, \u00a3 \u00e6\u00f8\u00e5.",
     "catdoc",
     "-s cp1252 -d utf-8"},
    {"word6_plain_russian",
     101,
     0x0419,
     false,
     {"\xCF\xF0\xE8\xE2\xE5\xF2, \xEC\xE8\xF0! \xA8\xE6\xE8\xEA.\r"},
     u"\u041f\u0440\u0438\u0432\u0435\u0442, \u043c\u0438\u0440! \u0401\u0436\u0438\u043a.",
     "catdoc",
     "-s cp1251 -d utf-8"},
    // A fast save leaves the pieces out of order in the stream; only the piece table puts them
    // right (catdoc reads the stream in order, so antiword is the peer here).
    {"word95_fastsaved",
     104,
     0x0409,
     true,
     {"First piece of text ", "then an insertion, ", "then the rest.\r", "Last paragraph.\r"},
     u"First piece of text then an insertion, then the rest. Last paragraph.",
     "antiword",
     ""},
    // No peer here reads double-byte text of these versions: the source text is the oracle.
    {"word95_fastsaved_chinese",
     104,
     0x0804,
     true,
     {"\xD6\xD0\xCE\xC4\xCE\xC4\xB1\xBE", "\xB2\xE2\xCA\xD4\xA1\xA3\r"},
     u"\u4e2d\u6587\u6587\u672c\u6d4b\u8bd5\u3002",
     nullptr,
     nullptr},
};

void PrintTo(const OlderCase& c, std::ostream* os) { *os << c.name; }

class OfficeOlderDoc : public ::testing::TestWithParam<OlderCase> {};

TEST_P(OfficeOlderDoc, MainTextInTheDeclaredCodePage) {
  const OlderCase& c = GetParam();
  test::Word6Document doc;
  doc.nFib = c.nFib;
  doc.lid = c.lid;
  doc.complex = c.complex;
  doc.pieces = c.pieces;
  test::TempDir tmp;
  const auto file = tmp.Write(std::string(c.name) + ".doc", test::Word6File(doc));
  const std::u16string text = ReadWordText(file);
  EXPECT_EQ(Words(text), Words(std::u16string(c.source)));
  EXPECT_EQ(text.back(), kWordTextBreak);
  if (c.peer) {
    const auto peer = PeerText(c.peer, c.peerArgs, file);
    if (!peer) GTEST_SKIP() << c.peer << " is not installed";
    EXPECT_EQ(Words(text), Words(*peer)) << c.peer << " read:\n" << *peer;
  }
  // Found through the document a search opens, the case of Cyrillic and Latin letters ignored.
  OwnOfficeAutomation automation;
  auto opened = automation.Connect(OfficeProgram::Word)->Open(file);
  const std::u16string last = std::u16string(c.source).substr(std::u16string(c.source).size() - 3);
  EXPECT_TRUE(opened->FindAny({u"\u2603", last}));
  std::u16string upper = last;
  for (char16_t& u : upper) u = u >= 0x430 && u <= 0x44F ? char16_t(u - 32) : AsciiUpper(u);
  EXPECT_TRUE(opened->Find(upper)) << "letter case ignored";
}

INSTANTIATE_TEST_SUITE_P(Files, OfficeOlderDoc, ::testing::ValuesIn(kOlderCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(OfficeOlderDoc, WordTwoPlainReadFastSavedAndEncryptedRefused) {
  test::TempDir tmp;
  test::Word6Document doc;
  doc.nFib = 45;
  doc.pieces = {"Word two text here.\r", "Second line.\r"};
  const auto file = tmp.Write("old.doc", test::Word6Stream(doc, 0xA5DB));
  const std::u16string text = ReadWordText(file);
  EXPECT_EQ(Words(text), Words(std::string("Word two text here. Second line.")));
  if (const auto peer = PeerText("antiword", "", file)) {
    EXPECT_EQ(Words(text), Words(*peer)) << *peer;
  }
  // Refused with a reason: a fast-saved Word 2.0 document (whose piece table lies where this
  // reader does not look), an encrypted Word 95 one, and an unknown version.
  doc.complex = true;
  EXPECT_THROW(ReadWordText(tmp.Write("fast.doc", test::Word6Stream(doc, 0xA5DB))), WordTextError);
  doc.complex = false;
  doc.nFib = 104;
  doc.flags = 0x0100;
  OwnOfficeAutomation automation;
  auto app = automation.Connect(OfficeProgram::Word);
  try {
    app->Open(tmp.Write("enc.doc", test::Word6File(doc)));
    ADD_FAILURE() << "an encrypted document opened";
  } catch (const WordTextError& x) {
    EXPECT_STREQ(x.what(), "Word document: encrypted");
  }
  doc.flags = 0;
  doc.nFib = 106;
  EXPECT_THROW(app->Open(tmp.Write("odd.doc", test::Word6File(doc))), WordTextError);
}

// What cannot be read is refused with the reason, both when the document is opened (which reads
// no text) and when its text is read; a Word 95 document saved by a later writer (0xA699) is
// read.
TEST(OfficeOlderDoc, UnknownBlocksRefusedWithTheirReason) {
  test::TempDir tmp;
  OwnOfficeAutomation automation;
  auto app = automation.Connect(OfficeProgram::Word);
  const struct {
    uint16_t ident, nFib, flags;
    const char* expected;
  } cases[] = {
      {0xA699, 104, 0x1000, "read"},
      {0xA699, 104, 0x1100, "Word document: encrypted"},
      {0xA699, 193, 0x1000,
       "Word document: unknown version of the Word 6.0/95 file information block (nFib 193)"},
      {0xA5DC, 106, 0, "Word document: unknown version of the Word 6.0/95 file information block (nFib 106)"},
      {0xFE37, 104, 0, "Word document: unknown file information block (identifier 0xFE37)"},
  };
  for (const auto& c : cases) {
    test::Word6Document doc;
    doc.nFib = c.nFib;
    doc.flags = c.flags;
    doc.complex = true;
    doc.pieces = {"Some text.\r"};
    const auto file = tmp.Write("doc.doc", test::Word6File(doc, c.ident));
    for (const bool open : {true, false}) {
      std::string got = "read";
      try {
        if (open)
          app->Open(file);
        else
          EXPECT_EQ(ReadWordText(file), u"Some text." + std::u16string(1, kWordTextBreak));
      } catch (const WordTextError& x) {
        got = x.what();
      }
      EXPECT_EQ(got, c.expected) << std::hex << c.ident << (open ? " opened" : " read");
    }
  }
}

// ---- text read as it is decoded
// ----------------------------------------------------------------

// Finds through the document a search opens, over a file written here.
bool FindInFile(const std::string& name, const std::string& bytes, std::u16string_view keyword) {
  test::TempDir tmp;
  OwnOfficeAutomation automation;
  auto doc = automation.Connect(OfficeProgram::Word)->Open(tmp.Write(name, bytes));
  return doc->Find(keyword);
}

std::string DocxFile(const std::string& body) {
  const std::string main = std::string("<w:document xmlns:w=\"http://schemas.openxmlformats.org/") +
                           "wordprocessingml/2006/main\"><w:body>" + body + "</w:body></w:document>";
  return test::ZipWriter()
      .Deflated("[Content_Types].xml", kTypes)
      .Deflated("_rels/.rels", kRels)
      .Deflated("word/main.xml", main)
      .Bytes();
}

std::string Repeat(std::string_view unit, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) out += unit;
  return out;
}

TEST(OfficeStream, DocxKeywordsAcrossSliceRunAndPieceBordersFound) {
  // One run's text is decoded 65,536 bytes at a time and handed over in pieces of
  // WordTextWriter::kPiece units. CJK filler (3 bytes a unit) puts "alpha" across the first
  // slice's end (byte 65,536) and "bravo" across the first piece's end (unit 32,768).
  std::string t = Repeat("\u4e2d", 21844) + "x" + "alpha";  // "alpha": bytes 65,533 to 65,537
  t += Repeat("\u4e2d", size_t(WordTextWriter::kPiece) - 2 - 21850) + "bravo";
  t += Repeat("\u4e2d", 1000);
  const std::string file =
      DocxFile("<w:p><w:r><w:t>" + t +
               "</w:t></w:r><w:r><w:t>char</w:t></w:r><w:r><w:t>lie</w:t></w:r></w:p>"
               "<w:p><w:r><w:t>del</w:t></w:r></w:p><w:p><w:r><w:t>ta</w:t></w:r></w:p>");
  EXPECT_TRUE(FindInFile("a.docx", file, u"xALPHA"));
  EXPECT_TRUE(FindInFile("a.docx", file, u"\u4e2dBravo\u4e2d"));
  EXPECT_TRUE(FindInFile("a.docx", file, u"Charlie"));  // across two runs
  EXPECT_FALSE(FindInFile("a.docx", file, u"delta"));   // across a paragraph end
  EXPECT_FALSE(FindInFile("a.docx", file, u"alphabravo"));

  // The pieces join to the text read whole, none longer than a piece; a sink that needs no more
  // stops the reading at once.
  std::u16string joined;
  size_t longest = 0, calls = 0;
  ReadDocxText(file, [&](std::u16string_view piece) {
    joined += piece;
    longest = std::max(longest, piece.size());
    return true;
  });
  EXPECT_EQ(joined, ReadDocxText(std::string_view(file)));
  EXPECT_GT(joined.size(), WordTextWriter::kPiece);
  EXPECT_EQ(longest, WordTextWriter::kPiece);
  ReadDocxText(file, [&](std::u16string_view) { return ++calls < 1; });
  EXPECT_EQ(calls, 1u);
}

TEST(OfficeStream, DocKeywordsAcrossSliceAndPieceBordersFound) {
  // An 8-bit piece with "alpha" across the first handed-over piece's end (unit 32,768) and
  // "bravo" across the first decoded slice's end (65,536), ending in "char"; a 16-bit piece
  // starting with "lie" and holding "delta" across its own first slice's end.
  const size_t k = WordTextWriter::kPiece;
  std::u16string a = std::u16string(k - 2, u'x') + u"alpha";
  a += std::u16string(65536 - 2 - a.size(), u'x') + u"bravo" + std::u16string(100, u'x') + u"char";
  std::u16string b = u"lie" + std::u16string(65536 - 3 - 2, u'\u4e2d') + u"delta";
  const std::string file = DocFile({{a, true}, {b, false}});
  EXPECT_TRUE(FindInFile("a.doc", file, u"xALPHAx"));
  EXPECT_TRUE(FindInFile("a.doc", file, u"xBravox"));
  EXPECT_TRUE(FindInFile("a.doc", file, u"xcharlie\u4e2d"));  // across the two pieces
  EXPECT_TRUE(FindInFile("a.doc", file, u"\u4e2dDELTA"));
  EXPECT_FALSE(FindInFile("a.doc", file, u"alphabravo"));

  std::u16string joined;
  size_t calls = 0;
  const CfbStorage root = OpenCompoundData(std::vector<uint8_t>(file.begin(), file.end()));
  ReadDocText(root, [&](std::u16string_view piece) {
    joined += piece;
    return true;
  });
  EXPECT_EQ(joined, a + b);
  ReadDocText(root, [&](std::u16string_view) { return ++calls < 1; });
  EXPECT_EQ(calls, 1u);
}

// ---- bounded work
// ------------------------------------------------------------------------------

// Past the element bound (empty runs, breaks, nested runs, deleted runs: elements without text),
// the reading stops: the text before the bound is handed on (and searched), then the document
// fails with the reason instead of costing the time of gigabytes of markup. Tested at a bound of
// 1,000 elements; the reader's own bound is the same code with kWordElementLimit.
TEST(OfficeBounds, DocxElementsPastTheBoundEndTheReading) {
  const std::string unit =
      "<w:r/><w:br/><w:r><w:r></w:r></w:r><w:del><w:r><w:delText>x</w:delText></w:r></w:del>";
  const auto read = [](const std::string& file, std::u16string& text, size_t stopAt = SIZE_MAX) {
    detail::ReadDocxText(
        file,
        [&](std::u16string_view piece) {
          text += piece;
          return text.find(u"before") == std::u16string::npos || stopAt == SIZE_MAX;
        },
        1000);
  };
  for (const std::string& filler : {Repeat(unit, 1000 / 7 + 1), Repeat("<w:r/>", 1000),
                                    Repeat("<!-- -->", 1000), Repeat("<w:r><w:t></w:t></w:r>", 500)}) {
    const std::string file = DocxFile("<w:p><w:r><w:t>before the bound</w:t></w:r>" + filler +
                                      "<w:r><w:t>after the bound</w:t></w:r></w:p>");
    std::u16string text;
    try {
      read(file, text);
      ADD_FAILURE() << "read past the element bound";
    } catch (const WordTextError& x) {
      EXPECT_STREQ(x.what(), "package: too many elements in the main part");
    }
    EXPECT_EQ(text.substr(0, 16), u"before the bound");
    EXPECT_EQ(text.find(u"after"), std::u16string::npos);
    // A sink that found what it looked for before the bound ends the reading without an error.
    text.clear();
    EXPECT_NO_THROW(read(file, text, 0));
  }
  // Within the bound, the whole part is read.
  std::u16string text;
  read(DocxFile("<w:p>" + Repeat("<w:r/>", 990) + "<w:r><w:t>after the runs</w:t></w:r></w:p>"), text);
  EXPECT_EQ(text, u"after the runs" + std::u16string(1, kWordTextBreak));
}

// Opening checks the container only; the main part is read by the find, once: a part that is
// damaged from its start opens, and its find raises.
TEST(OfficeOpen, OpenReadsNoTextAndTheFindReadsTheMainPart) {
  test::TempDir tmp;
  OwnOfficeAutomation automation;
  auto app = automation.Connect(OfficeProgram::Word);
  auto doc = app->Open(tmp.Write("bad.docx", DocxFile("<w:p><w:r><w:t a=\"<<<</w:p>")));
  EXPECT_THROW(doc->Find(u"text"), std::exception);
  auto good = app->Open(tmp.Write("good.docx", DocxFile("<w:p><w:r><w:t>text</w:t></w:r></w:p>")));
  EXPECT_TRUE(good->Find(u"text"));
  EXPECT_TRUE(good->Find(u"TEXT")) << "each find reads the part afresh";
}

// Deep nesting of open fields costs no more per character than none: each character's test of
// "inside a field code" is a count, not a scan of the open fields (which made 256 open fields
// about 30 times as costly as none). Counted, not timed: the field levels looked at follow the
// field marks, whatever the number of characters after them.
TEST(OfficeBounds, DocOpenFieldsCostNothingPerCharacter) {
  const size_t n = size_t(1) << 16;
  std::u16string fields;
  for (int i = 0; i < 256; ++i) fields += u"\x13x\x14";
  const auto read = [](const std::string& file, size_t expected) {
    const CfbStorage root = OpenCompoundData(std::vector<uint8_t>(file.begin(), file.end()));
    size_t units = 0;
    WordReadCounts counts;
    ReadDocText(
        root,
        [&](std::u16string_view piece) {
          units += piece.size();
          return true;
        },
        &counts);
    EXPECT_EQ(units, expected);
    return counts;
  };
  const WordReadCounts nested = read(DocFile({{fields + std::u16string(n, u'a'), true}}), n);
  EXPECT_EQ(nested.characters, 3 * 256 + n);
  EXPECT_LE(nested.fieldLevels, 3u * 256) << "256 open fields, then " << n << " characters";
  const WordReadCounts plain =
      read(DocFile({{std::u16string(3 * 256, u'b') + std::u16string(n, u'a'), true}}), n + 3 * 256);
  EXPECT_EQ(plain.characters, 3 * 256 + n);
  EXPECT_EQ(plain.fieldLevels, 0u);
}

// ---- find
// --------------------------------------------------------------------------------------

TEST(OfficeFind, LiteralCaseBlindBlanksKept) {
  const std::u16string text =
      u"r\u00e9sum\u00e9 \u0394\u03b5\u03bb\u03c4\u03b1 \u0416\u0443\u043a "
      u"\uff21\uff22 a*b ^p";
  std::u16string folded = text;
  for (auto& c : folded) c = OfficeFoldCase(c);
  EXPECT_TRUE(OfficeFindText(folded, u"R\u00c9SUM\u00c9"));
  EXPECT_TRUE(OfficeFindText(folded, u"\u03b4\u0395\u039b\u03a4\u0391"));
  EXPECT_TRUE(OfficeFindText(folded, u"\u0436\u0423\u041a"));
  EXPECT_TRUE(OfficeFindText(folded, u"\uff41\uff42"));
  EXPECT_TRUE(OfficeFindText(folded, u"a*b"));
  EXPECT_TRUE(OfficeFindText(folded, u"^p"));
  EXPECT_FALSE(OfficeFindText(folded, u"a?b"));                     // no wildcards
  EXPECT_FALSE(OfficeFindText(folded, u"r\u00e9sum\u00e9\u0394"));  // blanks are not dropped
  EXPECT_FALSE(OfficeFindText(folded, u""));
}

// Capitals outside the blocks whose case pairs sit side by side: Y with diaeresis (whose small
// letter lies in Latin-1), Greek with tonos, Ukrainian ghe with upturn, Vietnamese horned O and U.
TEST(OfficeFind, EveryCapitalFoldsToItsOwnSmallLetter) {
  const std::pair<char16_t, char16_t> pairs[] = {
      {u'\u0178', u'\u00ff'}, {u'\u0386', u'\u03ac'}, {u'\u0388', u'\u03ad'}, {u'\u038f', u'\u03ce'},
      {u'\u0490', u'\u0491'}, {u'\u01a0', u'\u01a1'}, {u'\u01af', u'\u01b0'}, {u'\u0179', u'\u017a'},
      {u'\u00c9', u'\u00e9'}, {u'\u0416', u'\u0436'}};
  for (const auto& [upper, lower] : pairs) {
    EXPECT_EQ(OfficeFoldCase(upper), lower) << std::hex << int(upper);
    EXPECT_EQ(OfficeFoldCase(lower), lower) << std::hex << int(lower);
  }
  EXPECT_EQ(OfficeFoldCase(char16_t(0xD83D)), char16_t(0xD83D));  // a surrogate stays
  const std::u16string text = u"\u00ff\u03ac\u0491";
  std::u16string folded = text;
  for (auto& c : folded) c = OfficeFoldCase(c);
  EXPECT_TRUE(OfficeFindText(folded, u"\u0178\u0386\u0490"));
}

// A compound file's damage outside the streams a Word document is read from, in sample.doc
// (tests/data/office; its directory is two sectors, WordDocument's entry in the second): a loop
// where the directory's chain should end (its last sector naming its first), a property stream
// whose chain names a mini sector out of range. Each reads every word antiword reads of the sound
// file and tells nothing lost (no element is). A loop at the directory's first sector leaves the
// second out, WordDocument with it: refused, with the directory's fault as the reason.
TEST(OfficeDoc, CompoundDamageOutsideTheTextStreamsKeepsEveryWord) {
  const std::string sound = test::ReadFileBytes(DataFile("sample.doc"));
  const auto get32 = [&](const std::string& s, size_t at) {
    return uint32_t(uint8_t(s[at])) | uint32_t(uint8_t(s[at + 1])) << 8 | uint32_t(uint8_t(s[at + 2])) << 16 |
           uint32_t(uint8_t(s[at + 3])) << 24;
  };
  const auto put32 = [](std::string& s, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + size_t(i)] = char(v >> (8 * i));
  };
  // Version 3, one FAT sector: the FAT entry of sector k lies at 512 (FAT sector + 1) + 4 k.
  const uint32_t first = get32(sound, 0x30), fatAt = 512 * (get32(sound, 0x4C) + 1);
  const uint32_t second = get32(sound, fatAt + 4 * first);
  ASSERT_EQ(get32(sound, fatAt + 4 * second), 0xFFFFFFFEu);
  const size_t summary = sound.find(std::string("S\0u\0m\0m\0a\0r\0y\0I\0", 16));
  ASSERT_NE(summary, std::string::npos);
  test::TempDir tmp;
  const auto soundFile = tmp.Write("sound.doc", sound);
  const std::optional<std::string> antiword = PeerText("antiword", "", soundFile);
  if (!antiword) GTEST_SKIP() << "antiword is not installed";
  // antiword shows the text of a deleted revision; the search reads the text as it stands.
  auto peerWords = Words(*antiword);
  ASSERT_EQ(std::erase(peerWords, "Struckoutword"), 1u);
  WordTextLost none;
  ASSERT_EQ(Words(WordTextTold(soundFile, none)), peerWords);

  std::string loopAtEnd = sound, badProperties = sound, loopAtFirst = sound;
  put32(loopAtEnd, fatAt + 4 * second, first);
  put32(badProperties, summary + 0x74, 65536);
  put32(loopAtFirst, fatAt + 4 * first, first);
  for (const auto& [what, bytes] : {std::pair<const char*, const std::string&>{"loop at the end", loopAtEnd},
                                    {"property stream's chain", badProperties}}) {
    SCOPED_TRACE(what);
    WordTextLost lost;
    EXPECT_EQ(Words(WordTextTold(tmp.Write("damaged.doc", bytes), lost)), peerWords);
    EXPECT_TRUE(lost.empty()) << lost.front().what;
  }
  try {
    WordTextLost lost;
    WordTextTold(tmp.Write("cut.doc", loopAtFirst), lost);
    ADD_FAILURE() << "read without WordDocument";
  } catch (const CfbError& e) {
    EXPECT_EQ(
        std::string(e.what()),
        "compound file: directory id 4 out of range: the directory is read up to the fault of its chain, "
        "loop in the chain of the directory back to sector " +
            std::to_string(first) + " at sector " + std::to_string(first) + " (directory entry 3)");
  }
}

}  // namespace
}  // namespace kws
