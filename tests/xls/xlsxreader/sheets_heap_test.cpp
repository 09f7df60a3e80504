// Empty sheets read through the package reader, and what the loaded book holds on the heap for
// each (tests/support/heapcount.cpp counts it, in the executable of the rich-text heap tests).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "tests/support/heapcount.h"
#include "tests/xls/xlsxreader/readxlsx_fixtures.h"
#include "xls/engine/xlsengine.h"
#include "xls/engine/xlsfileload.h"
#include "xls/model/xlsbook.h"
#include "xls/model/xlserrors.h"

namespace {

using kws::test::TPackageBuilder;
using kws::test::WorksheetXml;

struct HeldByLoad {
  int64_t bytes = 0, blocks = 0;
  size_t sheets = 0;
  std::u16string firstCell;
  bool warned = false;
};

// A package of a sheet holding "1" in A1 and `empty` sheets after it, each its own empty part.
HeldByLoad LoadEmptySheets(size_t empty) {
  TPackageBuilder b;
  b.Sheet("S", WorksheetXml("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>"));
  for (size_t i = 0; i < empty; ++i) b.Sheet("E" + std::to_string(i), WorksheetXml(""));
  const std::string bytes = b.Bytes();
  HeldByLoad held;
  xls::TXLSBook book{xls::Engine()};
  xls::TXLSErrorList warnings;
  book.Errors().SetErrorList(&warnings);
  const int64_t live = kws::test::HeapLive(), liveBlocks = kws::test::HeapBlocksLive();
  xls::LoadFromBytes(book, kws::test::AsSpan(bytes));
  held.bytes = kws::test::HeapLive() - live;
  held.blocks = kws::test::HeapBlocksLive() - liveBlocks;
  book.Errors().SetErrorList(nullptr);
  held.sheets = book.Count();
  held.firstCell = book.Items(0)->GetAsString(0, 0);
  held.warned = !warnings.empty();
  return held;
}

// An empty sheet part holds no view, no sheet properties and no cells: the loaded book keeps for
// such a sheet its sheet objects and name, and reads the one default view and set of properties
// every such sheet reads. A view and properties made for every sheet as it is added take about
// 1.1 kB in 3 more blocks a sheet.
TEST(Sheets_Heap, EmptySheetPartsHoldTheirSheetObjectsOnly) {
  constexpr size_t n = 2000;
  const HeldByLoad bare = LoadEmptySheets(0), many = LoadEmptySheets(n);
  ASSERT_EQ(many.sheets, n + 1);
  EXPECT_EQ(many.firstCell, u"1");
  EXPECT_FALSE(many.warned);
  const double bytes = double(many.bytes - bare.bytes) / n, blocks = double(many.blocks - bare.blocks) / n;
  EXPECT_LT(bytes, 800.0) << blocks << " blocks a sheet";
  EXPECT_LT(blocks, 6.5) << bytes << " bytes a sheet";
}

}  // namespace
