// The code page of Word 6.0 and Word 95 text, run by run: documents written here (the tests'
// compound-file and Word 6 writers) whose runs tell their code page each by one source (a font's
// character set, a run's language, the Normal style's language; the document declares English),
// read by our reader and by LibreOffice. LibreOffice runs at test time where it is installed;
// elsewhere its reading stored beside make-expected.sh (tests/data/office/word6-codepages) is
// the peer's text.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <fstream>

#include "office/detail/distinct.h"
#include "office/officeautomation.h"
#include "office/wordtext.h"
#include "platform/textcodec.h"
#include "tests/office/textwords.h"
#include "tests/support/cfbwriter.h"
#include "tests/support/crowdedkeys.h"
#include "tests/support/tempdir.h"
#include "tests/support/word6writer.h"
#include "xls/base/detail/hashindexwalks.h"
#include "xls/base/detail/keytableprobe.h"

namespace kws {
namespace {

std::filesystem::path ExpectedDir() { return kws::test::DataDir() / "office/word6-codepages"; }

using test::Words;

// Text as a later Word saves a Word 95 document's: a 16-bit unit a character, its code-page byte
// low and a lead byte high where the character has one (here the high bytes of `high`, unit by
// unit, where given).
std::string Units(const std::string& bytes, const std::vector<uint8_t>& high = {}) {
  std::string units;
  for (size_t i = 0; i < bytes.size(); ++i) {
    units += bytes[i];
    units += char(i < high.size() ? high[i] : 0);
  }
  return units;
}

const test::Word6Font kTimes{"Times New Roman", 0}, kCyrillic{"Times New Roman Cyr", 204},
    kCentralEuropean{"Arial CE", 238};

struct CodePageCase {
  const char* name;
  test::Word6Document doc;
  uint16_t ident;
  const char16_t* text;     // what the bytes stand for
  const char16_t* keyword;  // found upper-cased
  bool peerReads = true;    // whether LibreOffice reads the file
  // LibreOffice's reading where it differs by design (the reason beside the case).
  const char16_t* peerText = nullptr;
};

// "Четыре балла" (Windows-1251), "před", "Příliš žluťoučký kůň" (Windows-1250), "Привет".
// The sources of a run's code page in their order: the run's own font and language, its
// character style's (sprmCIstd), its paragraph style's, the document's; a fast save's changes
// kept in the piece table over those of the property pages.
std::vector<CodePageCase> Cases() {
  std::vector<CodePageCase> cases;
  test::Word6Document d;
  d.lid = 0x0409;
  d.fonts = {kTimes, kCyrillic, kCentralEuropean};
  d.pieces = {"Mark: ", "\xD7\xE5\xF2\xFB\xF0\xE5 \xE1\xE0\xEB\xEB\xE0", " (four points).\r"};
  d.formats = {{}, {1, 0}, {}};
  cases.push_back({"font_cyrillic", d, 0xA5DC, u"Mark: Четыре балла (four points).", u"четыре"});
  d.nFib = 101;
  d.pieces = {"Caf\xE9 ",
              "p\xF8"
              "ed",
              " na\xEFve.\r"};
  d.formats = {{}, {2, 0}, {}};
  cases.push_back({"font_central_european", d, 0xA5DC, u"Café před naïve.", u"před"});
  // The font names a code page over the run's language (Russian for both runs).
  d.pieces = {"\xCF\xF0\xE8\xE2\xE5\xF2 ",
              "p\xF8"
              "ed\r"};
  d.formats = {{-1, 0x0419}, {2, 0x0419}};
  cases.push_back({"font_over_language", d, 0xA5DC, u"Привет před", u"привет"});
  d.nFib = 104;
  d.complex = true;
  d.fonts = {kTimes};
  d.pieces = {"English text, ", "P\xF8\xEDli\x9A \x9Elu\x9Dou\xE8k\xFD k\xF9\xF2", ".\r"};
  d.formats = {{}, {-1, 0x0405}, {}};
  cases.push_back({"run_language_czech", d, 0xA5DC, u"English text, Příliš žluťoučký kůň.", u"žluťoučký"});
  // An ANSI font names no code page: the run's language decides. A font past the font table
  // decides nothing either.
  d.pieces = {
      "p\xF8"
      "ed ",
      "\xCF\xF0\xE8\xE2\xE5\xF2\r"};
  d.formats = {{0, 0x0405}, {9, 0x0419}};
  cases.push_back({"ansi_font_language", d, 0xA5DC, u"před Привет", u"před"});
  // The Normal style's language; a run's own language (English) over it.
  d.complex = false;
  d.normal = {-1, 0x0419};
  d.pieces = {"\xCF\xF0\xE8\xE2\xE5\xF2 ", "caf\xE9", "\r"};
  d.formats = {{}, {-1, 0x0409}};
  cases.push_back({"style_language_russian", d, 0xA5DC, u"Привет café", u"привет"});
  // A character style names the Cyrillic font; another the Czech language; one with a Central
  // European font in a paragraph whose style names the Cyrillic font.
  d = {};
  d.fonts = {kTimes, kCyrillic, kCentralEuropean};
  d.styles = {{"Cyrillic Mark", true, {1, 0}},
              {"Czech Word", true, {-1, 0x0405}},
              {"Eastern", true, {2, 0}},
              {"Russian Paragraph", false, {1, 0}}};
  const int cyrillicMark = test::kWord6FirstStyle, czechWord = cyrillicMark + 1, eastern = cyrillicMark + 2;
  const uint16_t russianParagraph = uint16_t(cyrillicMark + 3);
  d.pieces = {"Mark: ", "\xD7\xE5\xF2\xFB\xF0\xE5", " end.\r"};
  d.formats = {{}, {-1, 0, cyrillicMark}, {}};
  cases.push_back({"character_style_font", d, 0xA5DC, u"Mark: Четыре end.", u"четыре"});
  d.pieces = {"Czech: ",
              "p\xF8"
              "ed",
              ".\r"};
  d.formats = {{}, {-1, 0, czechWord}, {}};
  // LibreOffice takes no code page from a character style's language (it reads "pøed"), only from
  // the run's own and its paragraph style's; the run's language is its character style's where it
  // names none, so its code page follows it as it follows the run's own.
  cases.push_back({"character_style_language", d, 0xA5DC, u"Czech: před.", u"před", true, u"Czech: pøed."});
  d.pieces = {"First.\r", "\xCF\xF0\xE8\xE2\xE5\xF2 ",
              "p\xF8"
              "ed\r"};
  d.formats = {{}, {}, {-1, 0, eastern}};
  d.paragraphStyles = {0, russianParagraph};
  cases.push_back({"paragraph_style_under_character_style", d, 0xA5DC, u"First. Привет před", u"привет"});
  // Fast saves: a piece's prm names the Cyrillic font (a property block), or the character style;
  // one sprm, sprmCPlain, takes a run whose page names the Cyrillic font back to Normal's.
  d = {};
  d.fonts = {kTimes, kCyrillic};
  d.styles = {{"Cyrillic Mark", true, {1, 0}}};
  d.complex = true;
  d.pieces = {"Mark: ", "\xD7\xE5\xF2\xFB\xF0\xE5", " and ", "\xEC\xE8\xF0", " caf\xE9.\r"};
  d.formats = {{}, {}, {}, {}, {1, 0}};
  d.pieceChanges = {{}, {1, 0}, {}, {-1, 0, cyrillicMark}, {-1, 0, -1, true}};
  // LibreOffice keeps the page's Cyrillic font under the prm's sprmCPlain (it reads "cafй"); a
  // fast save's change applies over the page's properties, and sprmCPlain takes the run back to
  // its paragraph style's.
  cases.push_back({"fast_saved_changes", d, 0xA5DC, u"Mark: Четыре and мир café.", u"четыре", true,
                   u"Mark: Четыре and мир cafй."});
  // Saved by a later writer (0xA699, fExtChar): Word 97's pieces, whose 16-bit units each hold a
  // character of the run's code page, its lead byte high where it has one: 0x1092 is a control
  // byte (no text) and "’", 0x350D is "5" and the paragraph end. At odd and even offsets.
  d = {};
  d.complex = true;
  d.flags = 0x1000;
  d.gap = 1;
  d.fonts = {kTimes, kCyrillic};
  d.pieces = {Units("Don\x92t block2 ", {0, 0, 0, 0x10}), Units("\xEC\xE8\xF0"),
              Units(" 59-5\r", {0, 0, 0, 0, 0, 0x35})};
  d.wide = {true, true, true};
  d.formats = {{}, {1, 0}, {}};
  cases.push_back({"word95_later_writer", d, 0xA699, u"Don’t block2 мир 59-55", u"t block2 мир"});
  // An 8-bit piece (bit 30) beside them: LibreOffice reads no text of a document with such a
  // piece, antiword none either: the text the bytes stand for is the oracle.
  d.pieces[0] = "Don\x92t block2 ";
  d.wide[0] = false;
  cases.push_back({"word95_later_writer_mixed", d, 0xA699, u"Don’t block2 мир 59-55", u"мир 59", false});
  return cases;
}

// LibreOffice's text of `files`, converted in one run with a profile of its own; nothing when its
// word processor is not installed (Debian's libreoffice-writer-nogui or libreoffice-writer).
std::optional<std::vector<std::string>> LibreOfficeTexts(const std::vector<std::filesystem::path>& files,
                                                         const test::TempDir& tmp) {
  if (!std::filesystem::exists("/usr/bin/soffice") ||
      !std::filesystem::exists("/usr/lib/libreoffice/program/libswlo.so"))
    return std::nullopt;
  std::string cmd = "/usr/bin/soffice -env:UserInstallation=file://" + (tmp.path() / "profile").string() +
                    " --headless --convert-to 'txt:Text (encoded):UTF8' --outdir '" +
                    (tmp.path() / "out").string() + "'";
  for (const auto& f : files) cmd += " '" + f.string() + "'";
  EXPECT_EQ(std::system((cmd + " >/dev/null 2>&1").c_str()), 0) << cmd;
  std::vector<std::string> texts;
  for (const auto& f : files)
    texts.push_back(test::ReadFileBytes(tmp.path() / "out" / f.filename().replace_extension(".txt")));
  return texts;
}

TEST(Word6CodePages, EachRunInItsCodePageAsLibreOfficeReadsIt) {
  test::TempDir tmp;
  const std::vector<CodePageCase> cases = Cases();
  std::vector<std::filesystem::path> files;
  for (const CodePageCase& c : cases)
    files.push_back(tmp.Write(std::string(c.name) + ".doc", test::Word6File(c.doc, c.ident)));
  const auto peer = LibreOfficeTexts(files, tmp);
  OwnOfficeAutomation automation;
  auto word = automation.Connect(OfficeProgram::Word);
  for (size_t i = 0; i < cases.size(); ++i) {
    const CodePageCase& c = cases[i];
    const std::u16string text = ReadWordText(files[i]);
    EXPECT_EQ(Words(text), Words(std::u16string(c.text))) << c.name;
    if (c.peerReads) {
      const std::string stored = test::ReadFileBytes(ExpectedDir() / (std::string(c.name) + ".txt"));
      const std::string& lo = peer ? (*peer)[i] : stored;
      EXPECT_EQ(c.peerText ? Words(std::u16string(c.peerText)) : Words(text), Words(lo))
          << c.name << ": LibreOffice read\n"
          << lo;
      EXPECT_EQ(Words(stored), Words(lo)) << c.name << ": the stored reading is not LibreOffice's";
    }
    // Found as the search finds it: the letters' case ignored.
    auto opened = word->Open(files[i]);
    EXPECT_TRUE(opened->Find(UnicodeUpperCopy(c.keyword))) << c.name;
    EXPECT_TRUE(opened->Find(c.keyword)) << c.name;
  }
}

// Deleted text (sprmCFStrikeRM in the property pages, or one sprm in a fast save's piece table)
// is left out in the double-byte code pages as in the others: where it lies is counted in the
// stream's bytes, however many bytes the characters before it in the same code page take (the
// characters counted instead put the deletion two characters early: "中文删除" kept and
// "保留" dropped). LibreOffice reads the same characters; its plain text keeps deleted text, a
// difference by design (the search looks for what the document shows). It reads a Shift JIS
// font's text of these versions in Windows-1252, and some of a fast-saved document's double-byte
// text too ("中ÎÄ"): those are not compared, the text the bytes stand for is their oracle.
TEST(Word6CodePages, DeletedTextLeftOutInDoubleByteCodePages) {
  const struct {
    const char* name;
    uint16_t lid;
    uint8_t charset;  // of the font of the text
    std::string before, deleted, after;
    const char16_t *shown, *gone;
  } cases[] = {
      {"gbk", 0x0804, 134, "\xD6\xD0\xCE\xC4", "\xC9\xBE\xB3\xFD", "\xB1\xA3\xC1\xF4", u"中文保留", u"删除"},
      {"shift_jis", 0x0411, 128, "\x93\xFA\x96\x7B\x8C\xEA", "\x8D\xED\x8F\x9C", "\x8E\x63\x82\xB7",
       u"日本語残す", u"削除"},
      {"korean", 0x0412, 129, "\xC7\xD1\xB1\xB9", "\xBB\xE8\xC1\xA6", "\xC0\xAF\xC1\xF6", u"한국유지",
       u"삭제"},
      {"big5", 0x0404, 136, "\xA4\xA4\xA4\xE5", "\xA7\x52\xB0\xA3", "\xAB\x4F\xAF\x64", u"中文保留", u"刪除"},
  };
  test::TempDir tmp;
  std::vector<std::filesystem::path> files;
  std::vector<std::u16string> shown, whole;
  std::vector<bool> peerReads;
  for (const auto& c : cases) {
    for (const bool fast : {false, true}) {
      test::Word6Document doc;
      doc.lid = c.lid;
      doc.fonts = {{"Far East", c.charset}};
      doc.pieces = {c.before, c.deleted, c.after + "\r"};
      test::Word6Format deleted;
      deleted.deleted = true;
      (fast ? doc.pieceChanges : doc.formats) = {{}, deleted};
      doc.complex = fast;
      files.push_back(tmp.Write(std::string(c.name) + (fast ? "_fast.doc" : ".doc"), test::Word6File(doc)));
      shown.push_back(c.shown);
      peerReads.push_back(!fast && c.charset != 128);
      const std::u16string s = c.shown;
      whole.push_back(s.substr(0, s.size() - 2) + c.gone + s.substr(s.size() - 2));
    }
  }
  const auto peer = LibreOfficeTexts(files, tmp);
  for (size_t i = 0; i < files.size(); ++i) {
    EXPECT_EQ(ReadWordText(files[i]), shown[i] + std::u16string(1, kWordTextBreak)) << files[i];
    if (peer && peerReads[i]) {
      EXPECT_EQ(Words((*peer)[i]), Words(whole[i])) << files[i] << ": LibreOffice read\n" << (*peer)[i];
    }
  }
}

// A fast save's change belongs to the piece that carries it, not to the bytes the piece names:
// two pieces naming the same bytes, one deleted by its change and the other not, show the text
// once, whichever comes first; a change of font gives one piece its code page and leaves the
// other's. The text the bytes stand for is the oracle (LibreOffice's plain text keeps deleted
// text).
TEST(Word6CodePages, PieceChangesBelongToTheirPiece) {
  test::Word6Format deleted, cyrillic;
  deleted.deleted = true;
  cyrillic.font = 1;
  const struct {
    const char* name;
    std::vector<test::Word6Format> changes;
    const char16_t* text;
  } cases[] = {
      {"first deleted", {deleted, {}}, u"Êîìïàíèÿ."},
      {"second deleted", {{}, deleted}, u"Êîìïàíèÿ."},
      {"first Cyrillic", {cyrillic, {}}, u"КомпанияÊîìïàíèÿ."},
      {"second Cyrillic", {{}, cyrillic}, u"ÊîìïàíèÿКомпания."},
      {"neither changed", {}, u"ÊîìïàíèÿÊîìïàíèÿ."},
  };
  test::TempDir tmp;
  for (const auto& c : cases) {
    test::Word6Document doc;
    doc.complex = true;
    doc.fonts = {kTimes, kCyrillic};
    doc.pieces = {"\xCA\xEE\xEC\xEF\xE0\xED\xE8\xFF", "\xCA\xEE\xEC\xEF\xE0\xED\xE8\xFF", ".\r"};
    doc.sameBytesAs = {-1, 0};
    doc.pieceChanges = c.changes;
    const auto file = tmp.Write(std::string(c.name) + ".doc", test::Word6File(doc));
    EXPECT_EQ(ReadWordText(file), std::u16string(c.text) + kWordTextBreak) << c.name;
  }
  // The keyword the second piece shows, found by the search's find.
  test::CfbWriter w;
  const std::string text = "the needle here\r";
  w.AddStream(u"WordDocument",
              test::Word6FastSavedStream(text, {{0, uint32_t(text.size()), uint16_t(65 << 1 | 1 << 8)},
                                                {0, uint32_t(text.size()), 0}}));
  OwnOfficeAutomation automation;
  EXPECT_TRUE(automation.Connect(OfficeProgram::Word)
                  ->Open(tmp.Write("shared.doc", w.Build().bytes))
                  ->Find(u"needle"));
}

// A property block that every piece names is read once, not once a piece: the sprms read to tell
// the runs' code pages grow with the block and with the pieces, not with their product (1,000
// and 4,000 paragraphs, each its own piece naming a block of 20,000 font changes).
TEST(Word6CodePages, PropertyBlockNamedByEveryPieceReadOnce) {
  constexpr uint64_t kBlockSprms = 20000;
  std::string block;
  for (uint64_t i = 0; i < kBlockSprms; ++i) block += std::string("\x5D\x00\x00", 3);  // sprmCFtc 0
  for (const uint32_t paragraphs : {1000u, 4000u}) {
    const std::string para = "lorem ipsum\r";
    std::string text;
    std::vector<test::Word6Piece> pieces;
    for (uint32_t i = 0; i < paragraphs; ++i) {
      pieces.push_back({uint32_t(text.size()), uint32_t(para.size()), 1});  // the first block
      text += para;
    }
    pieces.push_back({uint32_t(text.size()), 7, 0});
    text += "needle\r";
    test::CfbWriter w;
    w.AddStream(u"WordDocument", test::Word6FastSavedStream(text, pieces, {block}));
    const std::string file = w.Build().bytes;
    WordReadCounts counts;
    std::u16string read;
    ReadDocText(
        OpenCompoundData(std::vector<uint8_t>(file.begin(), file.end())),
        [&](std::u16string_view piece) {
          read += piece;
          return true;
        },
        &counts);
    EXPECT_EQ(Words(read).back(), "needle") << paragraphs;
    EXPECT_EQ(counts.characters, text.size()) << paragraphs;
    EXPECT_LE(counts.sprms, kBlockSprms + paragraphs) << paragraphs;
  }
}

// Pieces that name the same short runs again and again, in code pages the converter is called for
// (Windows-1255 and Shift JIS), call it once a run, not once each time a piece reads the run (62
// calls without that); the text is each reading's.
TEST(Word6CodePages, ShortRunsReadAgainConvertedOnce) {
  test::Word6Document doc;
  doc.complex = true;
  doc.fonts = {kTimes, {"David", 177}, {"MS Mincho", 128}};
  doc.pieces = {"\xE0\xE1", "\x93\xFA\x96\x7B"};
  doc.formats = {{1}, {2}};
  doc.sameBytesAs = {-1, -1};
  for (int i = 0; i < 60; ++i) {
    doc.pieces.push_back(doc.pieces[size_t(i % 2)]);
    doc.sameBytesAs.push_back(i % 2);
  }
  doc.pieces.push_back(".\r");
  const std::string file = test::Word6File(doc);
  WordReadCounts counts;
  const std::u16string text = test::DocTextCounted(file, counts);
  std::u16string want;
  for (int i = 0; i < 31; ++i) want += u"\u05D0\u05D1\u65E5\u672C";
  EXPECT_EQ(text, want + u"." + kWordTextBreak);
  EXPECT_LE(counts.conversions, 2u);
}

// Run by make-expected.sh: writes the documents of the test above into KWS_WORD6_OUT.
TEST(Word6CodePages, WriteDocumentsForTheStoredReading) {
  const char* out = std::getenv("KWS_WORD6_OUT");
  if (!out) GTEST_SKIP() << "KWS_WORD6_OUT not set";
  for (const CodePageCase& c : Cases()) {
    if (!c.peerReads) continue;
    std::ofstream(std::filesystem::path(out) / (std::string(c.name) + ".doc"), std::ios::binary)
        << test::Word6File(c.doc, c.ident);
  }
}

// Character properties that crowd where the seed is left out: 2,000 fonts and languages a file
// gives its runs, whose units (as the list of distinct ones keys them) hash under the seed 0 to
// values sharing their top 4 bits (tests/support/crowdedkeys.h). Each is numbered in the order
// first seen and found again by its number, and under the table's seed the walks pass a few
// places each (an unordered map under the standard hash, which this was, hashes a number to
// itself: a file's fonts and languages could share one bucket).
TEST(Word6CodePages, CharPropsCrowdedWithoutTheSeedScatter) {
  constexpr size_t kCount = 2000;
  using Props = Word6CodePages::CharProps;
  const auto units = kws::test::KeysCrowdedWithoutSeed<std::array<uint16_t, 7>>(kCount, [](uint64_t k) {
    return detail::CharPropsUnits()(Props{int32_t(k % 500), int32_t(0x400 + k / 500), 3, k % 3 == 0});
  });
  std::vector<Props> props;
  for (const auto& u : units)
    props.push_back(
        Props{int32_t(u[0] | u[1] << 16), int32_t(u[2] | u[3] << 16), int32_t(u[4] | u[5] << 16), u[6] != 0});
  detail::Distinct<Props, detail::CharPropsUnits> distinct;
  for (size_t i = 0; i < kCount; ++i) {
    bool added = false;
    ASSERT_EQ(distinct.Of(props[i], &added), uint32_t(i));
    ASSERT_TRUE(added) << i;
  }
  for (size_t i = 0; i < kCount; ++i) {
    bool added = true;
    ASSERT_EQ(distinct.Of(props[(i * 7) % kCount], &added), uint32_t((i * 7) % kCount));
    ASSERT_FALSE(added) << i;
  }
  EXPECT_EQ(distinct.list().size(), kCount);
  EXPECT_EQ(distinct.Of(Props{}), uint32_t(kCount));  // a new one takes the next number
  EXPECT_LT(xls::detail::THashIndexWalks::Total(xls::detail::TKeyTableProbe::Index(distinct.Table())),
            uint64_t{4} * kCount)
      << "properties crowded into one run of places";
}

}  // namespace
}  // namespace kws
