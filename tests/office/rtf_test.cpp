// The RTF reader (office/rtftext.h) and the routing that sends a document to it by its first
// bytes, whatever its name: RTF written by LibreOffice and by hand against LibreOffice's text
// export of the same files (tests/data/office/rtf, made by make_rtf.py there), and the bounds
// that hold a damaged or hostile document's reading to what its bytes are.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "office/detail/rtfprobe.h"
#include "office/officeautomation.h"
#include "office/rtftext.h"
#include "office/wordtext.h"
#include "platform/filebytes.h"
#include "platform/textcodec.h"
#include "tests/office/office_fixtures.h"
#include "tests/office/textwords.h"
#include "tests/support/tempdir.h"

namespace kws {
namespace {

std::filesystem::path RtfFile(const std::string& name) { return test::DataDir() / "office" / "rtf" / name; }

struct Read {
  std::u16string text;
  WordTextLost lost;
  detail::RtfReadCounts counts;
};

// `chunk`: the bytes through windows of that many (0: where they lie, as ReadRtfText reads memory).
Read ReadRtf(std::string_view bytes, size_t chunk = 0) {
  Read r;
  detail::RtfProbe::Read(
      ByteSource({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}),
      [&r](std::u16string_view piece) {
        r.text += piece;
        return true;
      },
      &r.lost, r.counts, chunk);
  return r;
}

// The reading where the bytes lie, after checking that windows of a few bytes, of one and of
// 4 KiB (a file's road, each edge of a window falling at another place) read the same text and
// tell the same.
Read ReadRtfEveryWay(std::string_view bytes) {
  Read whole = ReadRtf(bytes);
  for (const size_t chunk : {size_t(1), size_t(7), size_t(4096)}) {
    if (chunk == 1 && bytes.size() > (1 << 16)) continue;  // a byte a window: small documents only
    const Read r = ReadRtf(bytes, chunk);
    EXPECT_EQ(r.text, whole.text) << "windows of " << chunk << " bytes";
    EXPECT_EQ(r.lost, whole.lost) << "windows of " << chunk << " bytes";
    EXPECT_EQ(r.counts.bytes, whole.counts.bytes) << "windows of " << chunk << " bytes";
  }
  return whole;
}

std::string Joined(const WordTextLost& lost) {
  std::string all;
  for (const WordTold& l : lost)
    all += std::string(l.kind == WordToldKind::Past ? "past: " : "") + l.what + "\n";
  return all;
}

// ---- against LibreOffice's text export of the same file

struct Peer {
  const char* name;
  const char* label;
  // Words LibreOffice's export holds that the search does not read, by design, and the words the
  // search reads in their place.
  std::vector<std::string> peerOnly, oursOnly;
};

const Peer kPeers[] = {
    // LibreOffice shows a deleted revision (the search reads the text as it stands, as the binary
    // reader does) and computes the PAGE field anew (0, for a text export without pages); the
    // search keeps the field's result as the document holds it.
    {"sample-doc", "FromDoc", {"Struckoutword", "0"}, {"1"}},
    {"sample-docx", "FromDocx", {"Struckoutword", "0"}, {"1"}},
    // A footnote's reference and a picture are each a break, as in a Word binary document, where
    // LibreOffice shows the reference's number and nothing for the picture.
    {"chinese", "Chinese", {"Note1text", "BeforeAfter"}, {"Note", "text", "Before", "After"}},
    // LibreOffice reads text before any \f in the document's code page (1251) where the default font
    // (\deff) names Central European (1250), though it reads text after \plain in that font, and it
    // reads a font of the default set (\fcharset1, which names no code page of its own) as no text
    // (U+FFFD); the search reads both as the default font and the document name them.
    {"codepages",
     "CodePages",
     {"Pшнliљ", "ћluќouиkэ", "kщт", "�����", "��", "��", "����", "�����"},
     {"Příliš", "žluťoučký", "kůň", "Съешь", "же", "ещё", "этих", "булок"}},
};

void PrintTo(const Peer& p, std::ostream* os) { *os << p.name; }

class RtfLibreOffice : public ::testing::TestWithParam<Peer> {};

// Under a .doc and a .wps name (the document is chosen by its bytes), opened as the search opens
// it and read whole: the same words as LibreOffice's text export, nothing lost.
TEST_P(RtfLibreOffice, ReadsTheWordsOfItsTextExport) {
  const Peer& p = GetParam();
  const std::string rtf = test::ReadFileBytes(RtfFile(std::string(p.name) + ".rtf"));
  std::vector<std::string> peer = test::Words(test::ReadFileBytes(RtfFile(std::string(p.name) + ".txt")));
  for (const std::string& w : p.peerOnly) {
    const auto at = std::find(peer.begin(), peer.end(), w);
    ASSERT_NE(at, peer.end()) << w;
    peer.erase(at);
  }
  test::TempDir tmp;
  for (const char* name : {"saved.doc", "saved.wps"}) {
    SCOPED_TRACE(name);
    const auto file = tmp.Write(name, rtf);
    WordTextLost lost;
    const std::u16string text = test::WordTextTold(file, lost);
    EXPECT_EQ(lost, WordTextLost{});
    std::vector<std::string> ours = test::Words(text);
    for (const std::string& w : p.oursOnly) {
      const auto at = std::find(ours.begin(), ours.end(), w);
      ASSERT_NE(at, ours.end()) << w;
      ours.erase(at);
    }
    EXPECT_EQ(ours, peer);
    EXPECT_EQ(ReadRtfEveryWay(rtf).text, text);  // the file read as it goes, as its bytes in memory
    // The search finds the words there, and no match crosses a break.
    OwnOfficeAutomation automation;
    for (const OfficeProgram program : {OfficeProgram::Word, OfficeProgram::Wps}) {
      auto doc = automation.Connect(program)->Open(file);
      for (const std::string& w : peer) EXPECT_TRUE(doc->Find(Utf8ToUtf16(w))) << w;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Files, RtfLibreOffice, ::testing::ValuesIn(kPeers),
                         [](const auto& info) { return std::string(info.param.label); });

// What the text export leaves out because it is no main text is not found either: the field's
// instruction, the header, the footnote, the document's information, the generator, the style
// names, the list number written for readers without lists; and no match crosses a paragraph,
// a cell or a tab.
TEST(RtfText, LeftOutDestinationsAndBreaksAreNotFound) {
  test::TempDir tmp;
  const auto file = tmp.Write("chinese.doc", test::ReadFileBytes(RtfFile("chinese.rtf")));
  OwnOfficeAutomation automation;
  auto doc = automation.Connect(OfficeProgram::Word)->Open(file);
  for (const char16_t* absent :
       {u"fieldinstword", u"HYPERLINK", u"Headerword", u"Footnoteword", u"Infoauthor", u"标题",
        u"Hiddengenerator", u"Hiddenstylename", u"1.", u"单元格一单元格二", u"Tab separated", u"测试原始"})
    EXPECT_FALSE(doc->Find(absent)) << Utf16ToUtf8(absent);
  for (const char16_t* found : {u"中文关键词测试", u"原始字节", u"繁體中文檢索", u"日本語のテキスト",
                                u"CAFÉ NAÏVE", u"统一码文本 한국", u"请访问链接文字"})
    EXPECT_TRUE(doc->Find(found)) << Utf16ToUtf8(found);
}

// ---- damaged and hostile documents

// Cut anywhere, a document reads as far as its bytes go: its words are those of the whole
// document up to the cut (the last one perhaps cut too), and the cut is told.
TEST(RtfText, CutShortReadsAsFarAsItGoesAndIsTold) {
  const std::string whole = test::ReadFileBytes(RtfFile("sample-doc.rtf"));
  const Read all = ReadRtf(whole);
  ASSERT_EQ(all.lost, WordTextLost{});
  const std::vector<std::string> allWords = test::Words(all.text);
  const size_t lastClose = whole.rfind('}');
  for (size_t cut = 5; cut < whole.size(); cut += 7) {
    SCOPED_TRACE(cut);
    const Read r = ReadRtfEveryWay(std::string_view(whole).substr(0, cut));
    std::vector<std::string> words = test::Words(r.text);
    if (!words.empty()) words.pop_back();
    ASSERT_LE(words.size(), allWords.size());
    EXPECT_TRUE(std::equal(words.begin(), words.end(), allWords.begin()));
    if (cut <= lastClose) {
      ASSERT_EQ(r.lost.size(), 1u);
      EXPECT_TRUE(r.lost[0].what.starts_with("RTF document: cut short, ")) << r.lost[0].what;
      EXPECT_EQ(r.lost[0].kind, WordToldKind::Lost);
      EXPECT_TRUE(
          r.lost[0].what.ends_with(" open at its end (byte offset " + std::to_string(cut) + " of the file)"))
          << r.lost[0].what;
    }
  }
}

// Each bound holds the work to the bytes and the state to the bound, the text around what it left
// out is read, and what was left out is told.
TEST(RtfText, BoundsHoldAndWhatTheyLeaveOutIsTold) {
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<std::string> words;
    WordTextLost told;  // a limit that costs no text told as a fault read past
  };
  const size_t deep = 1'000'000;
  const std::string nested =
      "{\\rtf1 before " + std::string(deep, '{') + "inside" + std::string(deep, '}') + " after}";
  const std::string longWord = "{\\rtf1 before \\" + std::string(1 << 20, 'x') + " after}";
  const auto past = [](size_t levels, const std::string& inside) {
    return "{\\rtf1 before " + std::string(kRtfDepthLimit + levels, '{') + inside +
           std::string(kRtfDepthLimit + levels, '}') + " after}";
  };
  // Nested past the bound inside a destination left out: nothing of the main text in it.
  const std::string skippedHead = "{\\rtf1 before {\\*\\unknowndest ";
  const std::string nestedSkipped =
      skippedHead + std::string(deep, '{') + "inside" + std::string(deep, '}') + "} after}";
  const Case cases[] = {
      {"a million nested groups",
       nested,
       {"before", "after"},
       {{"RTF document: 1 group nested deeper than 4096 left out, the first at its start (byte offset 4109 "
         "of "
         "the file)"}}},
      {"a million nested groups in a destination left out",
       nestedSkipped,
       {"before", "after"},
       {{"RTF document: 1 group nested deeper than 4096 passed over in a destination left out, the first at "
         "its start (byte offset " +
             std::to_string(skippedHead.size() + 4094) + " of the file)",
         WordToldKind::Past}}},
      {"a million nested groups never closed",
       nested.substr(0, nested.size() - deep - 7),
       {"before"},
       {{"RTF document: 1 group nested deeper than 4096 left out, the first at its start (byte offset 4109 "
         "of "
         "the file)"},
        {"RTF document: cut short, 1000001 groups open at its end (byte offset " +
         std::to_string(nested.size() - deep - 7) + " of the file)"}}},
      {"a control word of 1 MiB",
       longWord,
       {"before", "after"},
       {{"RTF document: 1 control word longer than 32 letters ignored, the first at its start (byte offset "
         "14 "
         "of the file)",
         WordToldKind::Past}}},
      {"\\bin past the end",
       "{\\rtf1 before\\par \\bin99999999 }} after}",
       {"before"},
       {{"RTF document: binary data (\\bin) of 99999999 bytes runs past the end of the file, the rest of the "
         "file taken as its data (byte offset 18 of the file)"},
        {"RTF document: cut short, 1 group open at its end (byte offset 40 of the file)"}}},
      {"\\bin within the file, its bytes no text and no braces",
       "{\\rtf1 before\\par \\bin7 }}{\\u66 after}",
       {"before", "after"},
       {}},
      // A count is never too long for \bin: one of 11 digits is past the end of most files, and
      // its bytes are data, not text.
      {"\\bin of 11 digits past the end",
       "{\\rtf1 before\\par \\bin12345678901 binaryword}} after}",
       {"before"},
       {{"RTF document: binary data (\\bin) of 12345678901 bytes runs past the end of the file, the rest of "
         "the file taken as its data (byte offset 18 of the file)"},
        {"RTF document: cut short, 1 group open at its end (byte offset 53 of the file)"}}},
      {"\\bin of more digits than any count holds",
       "{\\rtf1 before\\par \\bin123456789012345678901234567890 binaryword}",
       {"before"},
       {{"RTF document: binary data (\\bin) of 18446744073709551615 bytes runs past the end of the file, the "
         "rest of the file taken as its data (byte offset 18 of the file)"},
        {"RTF document: cut short, 1 group open at its end (byte offset 64 of the file)"}}},
      {"\\bin of 11 digits within the file",
       "{\\rtf1 before \\bin00000000015 }}{}{binaryword after}",
       {"before", "after"},
       {}},
      // A group left out for its depth is read by the same rules: the braces of \bin's data, an
      // escaped brace and \'7d end no group of it.
      {"a group nested past the bound holding braces in \\bin data",
       past(4, "\\bin4 }}}}\\}\\'7d"),
       {"before", "after"},
       {{"RTF document: 1 group nested deeper than 4096 left out, the first at its start (byte offset 4109 "
         "of "
         "the file)"}}},
      {"a group nested past the bound whose \\bin runs past the end",
       past(1, "\\bin99999 }}"),
       {"before"},
       {{"RTF document: 1 group nested deeper than 4096 left out, the first at its start (byte offset 4109 "
         "of "
         "the file)"},
        {"RTF document: binary data (\\bin) of 99999 bytes runs past the end of the file, the rest of the "
         "file taken as its data (byte offset 4111 of the file)"},
        {"RTF document: cut short, 4098 groups open at its end (byte offset " +
         std::to_string(past(1, "\\bin99999 }}").size()) + " of the file)"}}},
      {"a number of 11 digits",
       "{\\rtf1 before \\u12345678901 after}",
       {"before", "after"},
       {{"RTF document: 1 control word with a number longer than 10 digits ignored, the first at its start "
         "(byte offset 14 of the file)",
         WordToldKind::Past}}},
      {"groups never closed",
       "{\\rtf1 one\\par{\\b two\\par{\\i three",
       {"one", "two", "three"},
       {{"RTF document: cut short, 3 groups open at its end (byte offset 34 of the file)"}}},
      {"code pages not known",
       "{\\rtf1\\ansicpg1 a\\'e0\\par\\ansicpg2 b\\'e0\\par\\ansicpg1251 c\\'e0}",
       {"aà", "bà", "cа"},
       {{"RTF document: 2 stretches of text in a code page not known read as Windows-1252, the first in code "
         "page 1 (byte offset 16 of the file)",
         WordToldKind::Past}}},
      {"a stray end brace",
       "{\\rtf1 one}} two}",
       {"one"},
       {{"RTF document: its outermost group closed before the end of the file, the 6 bytes after it not read "
         "(byte offset 11 of the file)"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Read r = ReadRtfEveryWay(c.bytes);
    EXPECT_EQ(test::Words(r.text), c.words);
    EXPECT_EQ(r.lost, c.told) << Joined(r.lost);
    EXPECT_LE(r.counts.deepest, kRtfDepthLimit);
    EXPECT_LE(r.counts.bytes, c.bytes.size());
  }
}

// A file is read as it goes: what is held does not grow with it (a picture's data looked at and
// not kept), \bin's data is passed over without being read, and a file that shrinks after its
// open reads as far as its bytes go.
TEST(RtfText, FileReadAsItGoes) {
  std::string rtf = "{\\rtf1\\ansi before {\\pict\\pngblip ";
  for (int k = 0; k < 4'000'000; ++k) rtf += "0123456789abcdef"[k % 16];
  rtf += "} middle\\par {\\*\\blipdata\\bin4000000 ";
  const size_t binAt = rtf.size();
  for (int k = 0; k < 4'000'000; ++k) rtf += "{}\\\xff"[k % 4];
  rtf += "} after}";
  test::TempDir tmp;
  const auto path = tmp.Write("pictures.doc", rtf);
  WordTextLost lost;
  EXPECT_EQ(test::Words(test::WordTextTold(path, lost)),
            (std::vector<std::string>{"before", "middle", "after"}));
  EXPECT_EQ(lost, WordTextLost{});

  const RegularFile file(path);
  ASSERT_TRUE(file.ok());
  const ByteSource source(file);
  Read r;
  detail::RtfProbe::Read(
      source,
      [&r](std::u16string_view piece) {
        r.text += piece;
        return true;
      },
      &r.lost, r.counts);
  EXPECT_EQ(test::Words(r.text), (std::vector<std::string>{"before", "middle", "after"}));
  EXPECT_GT(r.counts.held, 0u);
  EXPECT_LE(r.counts.held, rtf.size() / 32);
  EXPECT_LE(r.counts.read, rtf.size() - 4'000'000 + r.counts.held);  // only the window that held \bin's start
  EXPECT_EQ(r.counts.bytes, rtf.size() - 4'000'000);

  // Cut short after its open: read up to its new end, and the cut told there.
  ASSERT_EQ(::truncate(path.c_str(), off_t(binAt - 8)), 0);
  Read cut;
  detail::RtfProbe::Read(
      source,
      [&cut](std::u16string_view piece) {
        cut.text += piece;
        return true;
      },
      &cut.lost, cut.counts);
  EXPECT_EQ(test::Words(cut.text), (std::vector<std::string>{"before", "middle"}));
  EXPECT_EQ(cut.lost, (WordTextLost{{"RTF document: cut short, 2 groups open at its end (byte offset " +
                                     std::to_string(binAt - 8) + " of the file)"}}));
}

// \uN with its fallback skipped in the group's \ucN, also where the fallback is an escaped byte, a
// raw byte or nothing (\uc0); a negative N; \upr's two texts read once, from \ud.
TEST(RtfText, UnicodeAndItsFallbacks) {
  const struct {
    const char* rtf;
    const char16_t* text;
  } cases[] = {
      {"{\\rtf1 a\\u20013\\'3fb}", u"a中b"},
      {"{\\rtf1 {\\uc2 a\\u20013\\'d6\\'d0b}c\\u20013?d}", u"a中bc中d"},
      {"{\\rtf1\\uc0 a\\u20013 b}", u"a中b"},
      {"{\\rtf1 \\u-10916?}", u"한"},
      {"{\\rtf1\\ansicpg936 {\\upr{\\'d6\\'d0}{\\*\\ud{\\u20013?}}}x}", u"中x"},
  };
  for (const auto& c : cases) EXPECT_EQ(ReadRtfText(c.rtf), c.text) << c.rtf;
}

// A control character, given as \uN or \'hh, reads as the binary reader reads the same mark: a
// break for a paragraph's or a cell's end, a line, page or column break, a tab or an inline
// object (and a line feed), else no text; a break after a break is one.
TEST(RtfText, ControlCharactersReadAsTheBinaryReaderReadsThem) {
  const struct {
    std::string rtf;
    std::string text;  // '|' for a break
  } cases[] = {
      {"{\\rtf1 one\\u13?two}", "one|two"},
      {"{\\rtf1 one\\u13?\\par two}", "one|two"},
      {"{\\rtf1 one\\'0dtwo\\'0d}", "one|two|"},
      {"{\\rtf1 one\\u10?two}", "one|two"},
      {"{\\rtf1 one\\u9?two}", "one|two"},
      {"{\\rtf1 one\\u7?two\\u12?three}", "one|two|three"},
      {"{\\rtf1 one\\u11?two\\u14?three}", "one|two|three"},
      {"{\\rtf1 one\\u1?two\\u8?three}", "one|two|three"},
      {"{\\rtf1 one\\u0?two\\u31?three\\'1fx}", "onetwothreex"},
      // Control bytes as they stand are no text, a run of them as one (a tab aside), though one
      // is a fallback character.
      {"{\\rtf1 one" + std::string(45, '\0') + "two\x01\x1f\r\n" + std::string(9, '\0') + "\tthree}",
       "onetwo|three"},
      {"{\\rtf1 \\u20013" + std::string(17, '\0') + "\\u20013\r\n\x01x\\u20013\r\n?\tx}", "中中x中|x"},
  };
  for (const auto& c : cases) {
    std::u16string text = Utf8ToUtf16(c.text);
    std::replace(text.begin(), text.end(), u'|', kWordTextBreak);
    EXPECT_EQ(ReadRtfEveryWay(c.rtf).text, text) << c.rtf;
  }
}

// A field's instruction is left out whether its group is starred or not, as LibreOffice reads it;
// its result is read.
TEST(RtfText, FieldInstructionLeftOutStarredOrNot) {
  for (const char* rtf :
       {"{\\rtf1 {\\field{\\fldinst HYPERLINK \"http://x/\" instrword}{\\fldrslt resultword}}}",
        "{\\rtf1 {\\field{\\*\\fldinst HYPERLINK \"http://x/\" instrword}{\\fldrslt resultword}}}"})
    EXPECT_EQ(test::Words(ReadRtfText(rtf)), std::vector<std::string>{"resultword"}) << rtf;
}

// A font's code page comes from its last definition, in any font table; past 65,536 fonts a new
// one is read in the document's code page (as a font the tables lack), the fonts before it as
// defined.
TEST(RtfText, FontsTakeTheirLastDefinitionUpToTheBound) {
  std::string rtf =
      "{\\rtf1\\ansi{\\fonttbl{\\f0\\fcharset238 A;}{\\f1\\fcharset238 B;}}"
      "{\\fonttbl{\\f1\\fcharset204 B;}}";
  for (int k = 2; k <= 65536; ++k) rtf += "{\\fonttbl\\f" + std::to_string(k) + "\\fcharset204 F;}";
  rtf += "\\f0\\'c0\\f1\\'c0\\f65535\\'c0\\f65536\\'c0\\f99\\'c0}";
  // Windows-1250, -1251, -1251, the document's 1252 (the 65,537th font), 1251.
  EXPECT_EQ(ReadRtfText(rtf), u"ŔААÀА");
}

// A .doc or .wps that is no document of a kind the readers take is told by what it is; an empty
// one, or bytes of no kind, as before.
TEST(RtfText, OtherStartsToldByWhatTheyAre) {
  test::TempDir tmp;
  OwnOfficeAutomation automation;
  auto app = automation.Connect(OfficeProgram::Wps);
  const struct {
    const char* name;
    std::string bytes;
    const char* told;
  } cases[] = {
      {"page.doc", "<!DOCTYPE html>\n<html><body>needle</body></html>",
       "not a word-processing document: an HTML page"},
      {"page.wps", "\xEF\xBB\xBF  <HTML><body>needle</body></HTML>",
       "not a word-processing document: an HTML page"},
      {"notes.doc", "needle in plain text\r\n", "not a word-processing document: plain text"},
      {"gbk.doc", "\xD6\xD0\xCE\xC4 needle\n", "not a word-processing document: plain text"},
      {"xml.doc", "<?xml version=\"1.0\"?><w:wordDocument/>",
       "not a word-processing document: an XML document"},
      // Pages without their <html> tag, which a page may leave out.
      {"head.doc", "<head><title>Report</title></head><body>needle</body>",
       "not a word-processing document: an HTML page"},
      {"doctype.doc", "<!-- saved from url=(0014)about:internet -->\r\n<!DOCTYPE html>\r\n<head>",
       "not a word-processing document: an HTML page"},
      {"body.doc", "\n<BODY bgcolor=white>needle</BODY>", "not a word-processing document: an HTML page"},
      {"meta.doc", "<meta charset=\"utf-8\">\n<p>needle", "not a word-processing document: an HTML page"},
      {"title.doc", "<title>needle</title>", "not a word-processing document: an HTML page"},
      {"xhtml.doc",
       "<?xml version=\"1.0\"?>\n<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\">\n<head>",
       "not a word-processing document: an HTML page"},
      {"bodyguard.doc", "<bodyguard>needle", "not a word-processing document: plain text"},
      // Web archives: Word's begins with MIME-Version, a browser's with mail headers before it.
      {"word.mht.doc",
       "MIME-Version: 1.0\r\nContent-Type: multipart/related; boundary=\"----=_NextPart\"\r\n",
       "not a word-processing document: a web archive (MIME)"},
      {"browser.mht.doc",
       "From: <Saved by Windows Internet Explorer 8>\r\nSubject: Report\r\n"
       "Date: Tue, 2 Mar 2010 10:00:00 +0800\r\nMIME-Version: 1.0\r\nContent-Type: multipart/related;\r\n"
       "\ttype=\"text/html\";\r\n\tboundary=\"----=_NextPart_000_0000\"\r\n\r\nneedle",
       "not a word-processing document: a web archive (MIME)"},
      {"mail.doc",
       "From: a@example.com\r\nTo: b@example.com\r\nSubject: needle\r\nMIME-Version: 1.0\r\n"
       "Content-Type: text/plain\r\n\r\nneedle",
       "not a word-processing document: plain text"},
      {"binary.doc", std::string("\x01\x02\x00\x05junk", 8), "not a word-processing document"},
      {"empty.doc", "", "not a word-processing document"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      app->Open(tmp.Write(c.name, c.bytes));
      ADD_FAILURE() << "opened";
    } catch (const WordTextError& x) {
      EXPECT_STREQ(x.what(), c.told);
    }
  }
  // An RTF document under any name is opened and read.
  EXPECT_TRUE(app->Open(tmp.Write("rtf.docx", "{\\rtf1\\ansi needle}"))->Find(u"NEEDLE"));
}

}  // namespace
}  // namespace kws
