// Rich text by the million runs and at the text bound, loaded through the package reader, and the
// look-up of its runs' fonts: what they take from the heap, which tests/support/heapcount.cpp counts (so it
// is an executable of its own). A run's record and its font run never come from the heap (whose fresh pages
// fault in one by one), and a text at the bound goes into its entry part by part, never whole beside it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "tests/support/heapcount.h"
#include "tests/xls/xlsxreader/readxlsx_fixtures.h"
#include "xls/engine/xlsengine.h"
#include "xls/engine/xlsfileload.h"
#include "xls/model/xlsbook.h"
#include "xls/model/xlssheetparts.h"
#include "xls/model/xlssst.h"
#include "xls/model/xlsstylesheet.h"
#include "xls/model/xlsworksheetdata.h"
#include "xls/spreadsheetml/xpgparsexlsx.h"
#include "xls/xlsxreader/xlsreadxlsxconv.h"

namespace {

using kws::test::TPackageBuilder;
using kws::test::WorksheetXml;

const std::string kComments = std::string("<Relationship Id=\"rIdC\" Type=\"") + kws::test::kRelNs +
                              "/comments\" Target=\"../comments1.xml\"/>";

std::string CommentsXml(const std::string& text) {
  return std::string("<comments xmlns=\"") + kws::test::kMainNs +
         "\"><authors><author>a</author></authors><commentList><comment ref=\"A1\" authorId=\"0\"><text>" +
         text + "</text></comment></commentList></comments>";
}

// A shared string, an inline string and a comment of 1,000,000 runs of one character each, with
// and without properties by turns (so that none continues another): the runs are all kept, and
// the load takes from the heap no more than its texts (2 MB of UTF-16 each, grown as they are read;
// 26 MB in all). Before, 140 MB: the runs of each item grown by doubling on the heap, the shared
// string's font runs grown in a vector and then copied into the entry, a comment's font runs grown
// on the heap.
TEST(RichText_Heap, MillionRunsTakeTheirRecordsFromPagesNotTheHeap) {
  constexpr size_t kPairs = 500000;
  std::string runs;
  runs.reserve(kPairs * 45);
  for (size_t i = 0; i < kPairs; ++i) runs += "<r><rPr><b/></rPr><t>a</t></r><r><t>b</t></r>";
  TPackageBuilder b;
  b.SharedStrings(std::string("<sst xmlns=\"") + kws::test::kMainNs + "\"><si>" + runs + "</si></sst>")
      .Sheet("S",
             WorksheetXml("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"inlineStr\"><is>" +
                          runs + "</is></c></row>"),
             "worksheet", kComments)
      .Part("xl/comments1.xml", CommentsXml(runs));
  runs.clear();
  runs.shrink_to_fit();
  const std::string bytes = b.Bytes();
  xls::TXLSBook book{xls::Engine()};
  const int64_t taken = kws::test::HeapBytesTaken();
  xls::LoadFromBytes(book, kws::test::AsSpan(bytes));
  const int64_t load = kws::test::HeapBytesTaken() - taken;

  const xls::TXc12DataSST& sst = book.Manager().SST();
  ASSERT_NE(sst.GetItems(0), nullptr);
  EXPECT_EQ(xls::TXc12DataSST::GetFontRunsCount(*sst.GetItems(0)), kPairs * 2);
  xls::TXLSWorksheet& sheet = *book.Items(0);
  EXPECT_EQ(sheet.GetAsString(0, 0).size(), kPairs * 2);
  const std::u16string inlined = sheet.GetAsString(1, 0);
  EXPECT_EQ(inlined.size(), kPairs * 2);
  EXPECT_EQ(inlined.substr(inlined.size() - 4), u"abab");
  ASSERT_EQ(sheet.Xc12Sheet().Comments().Count(), 1u);
  const xls::TXc12Comment& note = *sheet.Xc12Sheet().Comments().Items(0);
  EXPECT_EQ(note.FText.size(), kPairs * 2);
  ASSERT_EQ(note.FFontRuns.size(), kPairs * 2);
  EXPECT_EQ(note.FFontRuns.back().Index, int32_t(kPairs * 2 - 1));
  EXPECT_LT(load, int64_t{40} << 20) << load;
}

// The runs of a text of exactly the bound (268,435,455 characters in 17 runs of 'a' with
// properties, the keyword "needle" at the end).
constexpr size_t kBound = xls::TXLSString::kMaxLen;
std::string RunsAtTheBound() {
  constexpr size_t kRun = 16000000;
  std::string runs;
  runs.reserve(kBound + 17 * 32);
  for (size_t left = kBound; left > 0;) {
    const size_t n = std::min(kRun, left);
    left -= n;
    runs += "<r><rPr><b/></rPr><t>" + std::string(n - (left == 0 ? 6 : 0), 'a') +
            (left == 0 ? "needle" : "") + "</t></r>";
  }
  return runs;
}

// The most the load of the package into `book` holds on the heap beyond what was held before it.
int64_t HeapPeakOfLoad(TPackageBuilder& b, xls::TXLSBook& book) {
  const std::string bytes = b.Bytes();
  const int64_t before = kws::test::HeapLive();
  kws::test::ResetHeapPeak();
  xls::LoadFromBytes(book, kws::test::AsSpan(bytes));
  return kws::test::HeapPeak() - before;
}

// A shared string and an inline string of exactly the bound (268,435,455 characters in 17 runs,
// the keyword at the end), in one workbook: both are read whole, and the most the load holds on
// the heap is the inline string's entry (a byte a character) and a few parts of its text (before:
// 541 MB, the inline string made whole as UTF-16 first and its entry made from it).
TEST(RichText_Heap, TextsAtTheBoundGoIntoTheirEntriesPartByPart) {
  std::string runs = RunsAtTheBound();
  TPackageBuilder b;
  b.SharedStrings(std::string("<sst xmlns=\"") + kws::test::kMainNs + "\"><si>" + runs + "</si></sst>");
  b.Sheet("S", WorksheetXml("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"inlineStr\"><is>" +
                            runs + "</is></c></row>"));
  std::string().swap(runs);
  xls::TXLSBook book{xls::Engine()};
  const int64_t most = HeapPeakOfLoad(b, book);

  xls::TXLSWorksheet& sheet = *book.Items(0);
  for (int32_t col : {0, 1}) {
    const std::u16string text = sheet.GetAsString(col, 0);
    ASSERT_EQ(text.size(), kBound) << col;
    EXPECT_EQ(text.find_first_not_of(u'a'), kBound - 6) << col;
    EXPECT_EQ(text.substr(kBound - 8), u"aaneedle") << col;
  }
  EXPECT_LT(most, int64_t(kBound) + (int64_t{64} << 20)) << most;
}

// A comment of exactly the bound in 17 runs (the keyword at the end) is read whole and kept a
// byte a character, its parts appended as they are widened: the text lies on pages of its own, and
// the most the load holds on the heap is a few parts of it, never the text whole (before: 512 MB,
// the text kept as UTF-16 on the heap).
TEST(RichText_Heap, CommentAtTheBoundKeptAByteACharacter) {
  std::string runs = RunsAtTheBound();
  TPackageBuilder b;
  b.Sheet("S", WorksheetXml("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>"), "worksheet", kComments)
      .Part("xl/comments1.xml", CommentsXml(runs));
  std::string().swap(runs);
  xls::TXLSBook book{xls::Engine()};
  const int64_t most = HeapPeakOfLoad(b, book);

  xls::TXc12Comments& comments = book.Items(0)->Xc12Sheet().Comments();
  ASSERT_EQ(comments.Count(), 1u);
  const xls::TCompactText& text = comments.Items(0)->FText;
  ASSERT_EQ(text.size(), kBound);
  EXPECT_FALSE(text.Wide());
  EXPECT_EQ(text[0], u'a');
  EXPECT_EQ(text.Substr(kBound - 8), u"aaneedle");
  EXPECT_LT(most, int64_t{64} << 20) << most;
}

// The runs of a shared string find their fonts without taking anything from the heap once the
// fonts are indexed, whatever the length of their font name: 40 fonts of a name too long to be
// kept inside a string object, alike but for their tints, and 2,000 runs with the properties of
// one of them, each with a name in other capitals (before: the run's font name copied in and its
// folded key made anew, two blocks a run).
TEST(RunFontIndex_Heap, LooksUpRunsWithoutTakingFromTheHeap) {
  constexpr int kFonts = 40, kRuns = 2000;
  xls::TXc12DataStyleSheet styles;
  const auto tintOf = [](int k) { return -0.5 + 0.01 * k; };
  for (int k = 0; k < kFonts; ++k) {
    xls::TXc12Font& f = *styles.Fonts().Add();
    f.SetName(u"Times New Roman Cyr Condensed");
    f.SetSize(11);
    xls::TXc12Color c;
    c.ColorType = xls::TXc12ColorType::exctTheme;
    c.Theme = static_cast<xls::TXc12ClrSchemeColor>(4);
    c.Tint = tintOf(k);
    f.SetColor(c);
  }
  std::string sst = std::string("<sst xmlns=\"") + kws::test::kMainNs + "\"><si>";
  char tint[40];
  for (int i = 0; i < kRuns; ++i) {
    std::snprintf(tint, sizeof tint, "%.2f", tintOf(i * 7 % kFonts));
    sst += std::string("<r><rPr><sz val=\"11\"/><color theme=\"4\" tint=\"") + tint + "\"/><rFont val=\"" +
           (i % 2 ? "TIMES NEW ROMAN CYR CONDENSED" : "times new roman cyr condensed") +
           "\"/></rPr><t>x</t></r>";
  }
  sst += "</si></sst>";
  xls::TRunFontIndex index(styles);
  int64_t blocks = 0, found = 0, calls = 0;
  xls::xpgxlsx::TXPGDocXLSX doc;
  doc.Sst()->Si()->OnRunProperties = [&](const xls::xpgxlsx::TCT_RPrElt& pr) {
    const int64_t before = kws::test::HeapBlocksTaken();
    const int32_t font = index(pr);
    if (calls++ > 0) blocks += kws::test::HeapBlocksTaken() - before;  // the first indexes the fonts
    found += font >= 0;
    return font;
  };
  doc.LoadFromBytes(sst);
  EXPECT_EQ(calls, kRuns);
  EXPECT_EQ(found, kRuns);
  EXPECT_EQ(blocks, 0);
}

}  // namespace
