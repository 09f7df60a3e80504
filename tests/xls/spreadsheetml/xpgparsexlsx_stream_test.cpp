// Streaming keeps what is held bounded: every heap block (element objects, lists, strings) and
// its bytes are counted. A large sheet keeps the number of live element objects constant (the
// count after the last cell equals the count after the first rows); a shared-string item of
// many long runs holds a fixed most of bytes however many runs it has.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/smallpool.h"
#include "tests/support/heapcount.h"
#include "xls/spreadsheetml/xpgparsexlsx.h"

namespace xls::xpgxlsx {
namespace {

TEST(TCT_SheetData_Stream, MillionCellsKeepLiveObjectsConstant) {
  constexpr int kRows = 10000, kCols = 100;
  std::string xml =
      "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>";
  xml.reserve(size_t(kRows) * kCols * 24 + 1000);
  for (int r = 1; r <= kRows; ++r) {
    xml += "<row r=\"" + std::to_string(r) + "\">";
    for (int c = 0; c < kCols; ++c)
      xml += (c % 10 == 0) ? "<c t=\"s\"><v>12</v></c>" : "<c s=\"1\"><v>3.5</v></c>";
    xml += "</row>";
  }
  xml += "</sheetData></worksheet>";

  TXPGDocXLSX doc;
  long cells = 0, rows = 0, afterWarmUp = -1, atEnd = -1;
  double sum = 0;
  doc.Worksheet()->SheetData()->Row()->OnReadC = [&](TCT_Cell& c) {
    ++cells;
    sum += c.V().size();
  };
  doc.Worksheet()->SheetData()->OnReadRow = [&](TCT_Row& r) {
    ++rows;
    if (r.R() == 10) afterWarmUp = kws::test::HeapBlocksLive();
    if (r.R() == kRows) atEnd = kws::test::HeapBlocksLive();
  };
  doc.LoadFromBytes(xml);
  EXPECT_EQ(rows, kRows);
  EXPECT_EQ(cells, long(kRows) * kCols);
  EXPECT_EQ(sum, 100000 * 2 + 900000 * 3);  // the value texts arrive whole
  EXPECT_GT(afterWarmUp, 0);
  EXPECT_EQ(atEnd, afterWarmUp);
}

// A part made as it is read, never held whole: literal pieces, and texts of `count` copies of 'a'
// (an empty piece takes the next count).
size_t Stream(TXPGReader& reader, const std::vector<std::string>& pieces, const std::vector<size_t>& counts) {
  size_t piece = 0, at = 0, text = 0, done = 0;
  reader.LoadFromReader([&](char* buffer, size_t count) {
    size_t n = 0;
    while (n < count && piece < pieces.size()) {
      const bool generated = pieces[piece].empty();
      const size_t left = generated ? counts[text] - done : pieces[piece].size() - at;
      const size_t k = std::min(count - n, left);
      if (generated)
        std::fill_n(buffer + n, k, 'a'), done += k;
      else
        std::copy_n(pieces[piece].data() + at, k, buffer + n), at += k;
      n += k;
      if (k == left) text += generated, ++piece, at = done = 0;
    }
    return n;
  });
  return text;
}

const std::string kSstHead =
    "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><si><t>first</t></si><si>";

// An item whose runs or phonetic readings pass the model's text bound (texts of 16,000,000
// characters, the most one token holds being 16 MiB) holds none of their texts as UTF-16: the
// texts up to the bound are held deflated, those past it only counted. The most heap bytes held
// while the part is read (the compressor's buffers; the tokenizer's buffer of one token is pages
// of its own) stay the same for 17 texts and for 34 (before: 32 MB more for each run up to the
// bound, 512 MB at 17 runs; readings were not counted at all and held 32 MB each, 1 GB at 34), an
// item one unit past the bound is dropped alike, and the item after it is read as usual.
TEST(TCT_Sst_Stream, ItemPastTheTextBoundHoldsAFixedMost) {
  constexpr size_t kRun = 16000000;
  struct Case {
    const char* name;
    std::string open, close;  // around each text
  };
  const Case cases[] = {{"runs", "<r><rPr><b/></rPr><t>", "</t></r>"},
                        {"readings", "<rPh sb=\"0\" eb=\"1\"><t>", "</t></rPh>"}};
  for (const Case& c : cases) {
    auto read = [&](std::vector<size_t> texts, std::vector<std::string>& seen) {
      std::vector<std::string> pieces = {kSstHead};
      for (size_t i = 0; i < texts.size(); ++i)
        pieces.push_back(c.open), pieces.push_back(""), pieces.push_back(c.close);
      pieces.push_back("</si><si><r><t>after</t></r></si></sst>");
      TXPGDocXLSX doc;
      doc.Sst()->OnReadSi = [&](TCT_Rst& item) {
        std::string s = std::to_string(item.TextUnits()) + (item.TextDropped() ? " dropped" : "") + " runs" +
                        std::to_string(item.Runs().size()) + " readings" +
                        std::to_string(item.Readings().size());
        s += " [" + std::string(item.RunsText().begin(), item.RunsText().end()) + "]";
        seen.push_back(s.size() > 200 ? "too long" : s);
      };
      TXPGReader reader(doc.Errors(), *doc.Root(), TXpgUnitPolicy{false, true});
      const int64_t before = kws::test::HeapLive();
      kws::test::ResetHeapPeak();
      Stream(reader, pieces, texts);
      return kws::test::HeapPeak() - before;
    };
    constexpr size_t kPast = TCT_Rst::kMaxTextUnits + 1 - 16 * kRun;  // the 17th text's units one past
    std::vector<std::string> seen17, seen34, seenPast;
    const int64_t most17 = read(std::vector<size_t>(17, kRun), seen17);
    const int64_t most34 = read(std::vector<size_t>(34, kRun), seen34);
    std::vector<size_t> past(16, kRun);
    past.push_back(kPast);
    const int64_t mostPast = read(past, seenPast);
    const std::string after = "5 runs1 readings0 [after]";
    EXPECT_EQ(seen17, (std::vector<std::string>{"5 runs0 readings0 []",
                                                "272000000 dropped runs0 readings0 []", after}))
        << c.name;
    EXPECT_EQ(seen34, (std::vector<std::string>{"5 runs0 readings0 []",
                                                "544000000 dropped runs0 readings0 []", after}))
        << c.name;
    EXPECT_EQ(seenPast, (std::vector<std::string>{"5 runs0 readings0 []",
                                                  "268435456 dropped runs0 readings0 []", after}))
        << c.name;
    EXPECT_LT(most17, int64_t{40} << 20) << c.name;
    EXPECT_LT(std::abs(most34 - most17), int64_t{1} << 20) << c.name << " " << most17 << " " << most34;
    EXPECT_LT(std::abs(mostPast - most17), int64_t{1} << 20) << c.name << " " << most17 << " " << mostPast;
  }
}

// A text of exactly the bound is legitimate: its runs are kept (deflated while the part is read,
// a fixed most of heap bytes) and their text is given back whole, once: the most bytes held while
// it is widened are its 512 MB of UTF-16 and one part of the store, not a second copy of it.
TEST(TCT_Sst_Stream, TextAtTheBoundIsKeptWhole) {
  constexpr size_t kRun = 16000000, kKey = 6;
  std::vector<size_t> texts(TCT_Rst::kMaxTextUnits / kRun, kRun);
  texts.push_back(TCT_Rst::kMaxTextUnits - texts.size() * kRun - kKey);
  std::vector<std::string> pieces = {kSstHead};
  for (size_t i = 0; i < texts.size(); ++i)
    pieces.push_back("<r><rPr><b/></rPr><t>"), pieces.push_back(""), pieces.push_back("</t></r>");
  pieces.back() = "needle</t></r>";
  pieces.push_back("</si></sst>");
  TXPGDocXLSX doc;
  int64_t whileRead = 0, whileWidened = 0;
  bool seen = false;
  doc.Sst()->OnReadSi = [&](TCT_Rst& item) {
    if (item.T() == u"first") return;
    seen = true;
    whileRead = kws::test::HeapPeak() - whileRead;
    EXPECT_EQ(item.TextUnits(), TCT_Rst::kMaxTextUnits);
    EXPECT_FALSE(item.TextDropped());
    EXPECT_EQ(item.Runs().size(), 1u);  // runs of the same properties are one
    const int64_t before = kws::test::HeapLive();
    kws::test::ResetHeapPeak();
    const std::u16string text = item.TakeRunsText();
    whileWidened = kws::test::HeapPeak() - before;
    ASSERT_EQ(text.size(), TCT_Rst::kMaxTextUnits);
    EXPECT_EQ(text.substr(text.size() - 8), u"aaneedle");
    EXPECT_EQ(text.find_first_not_of(u'a'), text.size() - kKey);
  };
  TXPGReader reader(doc.Errors(), *doc.Root(), TXpgUnitPolicy{false, true});
  whileRead = kws::test::HeapLive();
  kws::test::ResetHeapPeak();
  Stream(reader, pieces, texts);
  ASSERT_TRUE(seen);
  EXPECT_LT(whileRead, int64_t{40} << 20);
  const int64_t units = int64_t{2} * int64_t(TCT_Rst::kMaxTextUnits);
  EXPECT_LT(whileWidened, units + (int64_t{8} << 20)) << whileWidened;
}

// A run costs less than its text in the part: an item of 1,000,000 runs (their properties
// alternating, so that none is joined; 45 bytes of XML for each two runs), in a shared string, an
// inline string and a comment, holds at its end under 13 bytes a run, its start and properties'
// number (8 bytes, on pages of their own, counted by the list's room), its text and the lists' room
// to grow together (12.1 bytes measured; before: an element object of run properties with its 15
// children for each run, about 1 KB).
TEST(TCT_Rst_Stream, RunsCostLessThanTheirText) {
  constexpr size_t kPairs = 500000;
  std::string runs;
  runs.reserve(kPairs * 45);
  for (size_t i = 0; i < kPairs; ++i) runs += "<r><rPr><b/></rPr><t>a</t></r><r><t>b</t></r>";
  const std::string ns = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"";
  struct Held {
    int64_t bytes = -1;
    size_t runs = 0, units = 0;
  };
  auto measure = [](TCT_Rst& item, int64_t before) {
    // The runs lie on pages of their own (PageAllocator), which the heap's count does not see.
    const int64_t runs = int64_t(item.Runs().capacity() * sizeof(TCT_Rst::TRun));
    Held h{kws::test::HeapLive() - before + runs, item.Runs().size(), item.RunsText().size()};
    EXPECT_EQ(item.RunText(0), u"a");
    EXPECT_EQ(item.RunText(kPairs * 2 - 1), u"b");
    return h;
  };
  for (const char* where : {"shared string", "inline string", "comment"}) {
    const std::string w = where;
    const std::string xml = w == "shared string" ? "<sst " + ns + "><si>" + runs + "</si></sst>"
                            : w == "inline string"
                                ? "<worksheet " + ns +
                                      "><sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is>" + runs +
                                      "</is></c></row></sheetData></worksheet>"
                                : "<comments " + ns + "><commentList><comment ref=\"A1\"><text>" + runs +
                                      "</text></comment></commentList></comments>";
    TXPGDocXLSX doc;
    Held held;
    const int64_t before = kws::test::HeapLive();
    doc.Sst()->OnReadSi = [&](TCT_Rst& item) { held = measure(item, before); };
    doc.Worksheet()->SheetData()->Row()->OnReadC = [&](TCT_Cell& c) { held = measure(*c.Is(), before); };
    doc.Comments()->CommentList()->OnReadComment = [&](TCT_Comment& c) { held = measure(*c.Text(), before); };
    doc.LoadFromBytes(xml);
    EXPECT_EQ(held.runs, kPairs * 2) << where;
    EXPECT_EQ(held.units, kPairs * 2) << where;
    EXPECT_GT(held.bytes, 0) << where;
    EXPECT_LT(held.bytes, int64_t(kPairs * 2 * 13)) << where << ": " << held.bytes;
  }
}

// A workbook may hold tens of thousands of sheet parts that hold nothing: such a part, read with
// its events set as a load sets them, makes the worksheet's few objects that a load reads whatever
// the part holds, not the row, cell, formula and rich-text objects that only content needs; and a
// document made, loaded and freed part after part takes few blocks from the heap (the reader's
// containers are kept from one document to the next). Its objects are still there when asked for.
TEST(TXPGDocXLSX_Stream, EmptySheetPartsCostFewObjectsAndBlocks) {
  const std::string part =
      "<worksheet "
      "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData/></worksheet>";
  kws::SmallObjectPool& pool = kws::SmallObjectPool::Shared();
  int events = 0;
  const auto read = [&](const std::function<void(TXPGDocXLSX&)>& inspect) {
    TXPGDocXLSX doc;
    TCT_Worksheet& w = *doc.Root()->Worksheet();
    w.SheetData()->Row()->OnReadC = [&](TCT_Cell&) { ++events; };
    w.SheetData()->OnReadRow = [&](TCT_Row&) { ++events; };
    w.MergeCells()->OnReadMergeCell = [&](TCT_MergeCell&) { ++events; };
    w.Hyperlinks()->OnReadHyperlink = [&](TCT_Hyperlink&) { ++events; };
    doc.LoadFromBytes(part);
    inspect(doc);
  };
  size_t objects = 0;
  const size_t before = pool.LiveCount();
  read([&](TXPGDocXLSX&) { objects = pool.LiveCount() - before; });
  EXPECT_GT(objects, 0u);
  EXPECT_LE(objects, 8u);
  EXPECT_EQ(pool.LiveCount(), before);
  constexpr int kParts = 100;
  const int64_t taken = kws::test::HeapBlocksTaken();
  for (int i = 0; i < kParts; ++i) read([](TXPGDocXLSX&) {});
  const int64_t perPart = (kws::test::HeapBlocksTaken() - taken) / kParts;
  EXPECT_LE(perPart, 2);
  EXPECT_EQ(events, 0);
  read([](TXPGDocXLSX& doc) {
    TCT_Row* row = doc.Worksheet()->SheetData()->Row();
    ASSERT_NE(row->C(), nullptr);
    EXPECT_FALSE(row->C()->F()->Available());
    EXPECT_FALSE(row->C()->Is()->Available());
    EXPECT_NE(row->C()->Is()->R(), nullptr);
    EXPECT_EQ(doc.Worksheet()->ColsXpgList()->Count(), 0);
    ASSERT_EQ(doc.Root()->RootAttributes().Count(), 1);
  });
}

}  // namespace
}  // namespace xls::xpgxlsx
