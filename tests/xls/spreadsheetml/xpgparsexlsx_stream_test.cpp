// Streaming keeps what is held bounded: every heap block (element objects, lists, strings) and
// its bytes are counted. A large sheet keeps the number of live element objects constant (the
// count after the last cell equals the count after the first rows); a shared-string item of
// many long runs holds a fixed most of bytes however many runs it has.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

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

// An item whose runs pass the model's text bound (runs of 16,000,000 characters, the most one
// run's token holds being 16 MiB) holds no run's text as UTF-16: the runs up to the bound are
// held deflated, those past it only counted. The most heap bytes held while the part is read (the
// compressor's buffers; the tokenizer's buffer of one token is pages of its own) stay the same
// for 17 runs and for 34 (before: 32 MB more for each run up to the bound, 512 MB at 17 runs),
// an item one unit past the bound is dropped alike, and the item after it is read as usual. The
// part is made as it is read, never held whole.
TEST(TCT_Sst_Stream, ItemPastTheTextBoundHoldsAFixedMost) {
  constexpr size_t kRun = 16000000;
  auto read = [](std::vector<size_t> runs, std::vector<std::string>& seen) {
    std::vector<std::string> pieces = {
        "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><si><t>first</t></si><si>"};
    for (size_t i = 0; i < runs.size(); ++i)
      pieces.push_back("<r><rPr><b/></rPr><t>"), pieces.push_back(""), pieces.push_back("</t></r>");
    pieces.push_back("</si><si><r><t>after</t></r></si></sst>");
    TXPGDocXLSX doc;
    doc.Sst()->OnReadSi = [&](TCT_Rst& item) {
      std::string s = std::to_string(item.TextUnits()) + (item.TextDropped() ? " dropped" : "");
      for (const auto& run : *item.RXpgList()) s += "[" + std::string(run->T().begin(), run->T().end()) + "]";
      seen.push_back(s.size() > 200 ? "too long" : s);
    };
    TXPGReader reader(doc.Errors(), *doc.Root(), TXpgUnitPolicy{false, true});
    const int64_t before = kws::test::HeapLive();
    kws::test::ResetHeapPeak();
    size_t piece = 0, at = 0, run = 0, runBytes = 0;
    reader.LoadFromReader([&](char* buffer, size_t count) {
      size_t n = 0;
      while (n < count && piece < pieces.size()) {
        const bool text = pieces[piece].empty();  // a run's text, made as it is read
        const size_t left = text ? runs[run] - runBytes : pieces[piece].size() - at;
        const size_t k = std::min(count - n, left);
        if (text)
          std::fill_n(buffer + n, k, 'a'), runBytes += k;
        else
          std::copy_n(pieces[piece].data() + at, k, buffer + n), at += k;
        n += k;
        if (k == left) run += text, ++piece, at = runBytes = 0;
      }
      return n;
    });
    return kws::test::HeapPeak() - before;
  };
  constexpr size_t kPast = TCT_Rst::kMaxTextUnits + 1 - 16 * kRun;  // the 17th run's units one past
  std::vector<std::string> seen17, seen34, seenPast;
  const int64_t most17 = read(std::vector<size_t>(17, kRun), seen17);
  const int64_t most34 = read(std::vector<size_t>(34, kRun), seen34);
  std::vector<size_t> past(16, kRun);
  past.push_back(kPast);
  const int64_t mostPast = read(past, seenPast);
  std::string runs17;
  for (int i = 0; i < 17; ++i) runs17 += "[]";
  EXPECT_EQ(seen17, (std::vector<std::string>{"5", "272000000 dropped" + runs17, "5[after]"}));
  EXPECT_EQ(seen34, (std::vector<std::string>{"5", "544000000 dropped" + runs17 + runs17, "5[after]"}));
  EXPECT_EQ(seenPast, (std::vector<std::string>{"5", "268435456 dropped" + runs17, "5[after]"}));
  EXPECT_LT(most17, int64_t{40} << 20);
  EXPECT_LT(std::abs(most34 - most17), int64_t{1} << 20) << most17 << " " << most34;
  EXPECT_LT(std::abs(mostPast - most17), int64_t{1} << 20) << most17 << " " << mostPast;
}

}  // namespace
}  // namespace xls::xpgxlsx
