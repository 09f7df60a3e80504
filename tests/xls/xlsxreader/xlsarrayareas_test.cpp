// The reader's array-formula areas: which area holds a cell, for cells in any order and areas of
// any shape, and the work a look-up costs (counted in steps, never timed).
#include "xls/xlsxreader/xlsarrayareas.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

#include "platform/filebytes.h"
#include "xls/xlsxreader/detail/arrayareasprobe.h"
#include "xls/xlsxreader/xlskeyindex.h"

namespace {

using xls::TXLSArrayAreas;
using xls::TXLSArrayFormulaArea;
using xls::detail::TArrayAreasProbe;

TXLSArrayFormulaArea Area(int32_t c1, int32_t r1, int32_t c2, int32_t r2) {
  TXLSArrayFormulaArea a;
  a.Area.Col1 = c1;
  a.Area.Row1 = r1;
  a.Area.Col2 = c2;
  a.Area.Row2 = r2;
  a.MasterCol = c1;
  a.MasterRow = r1;
  return a;
}

// Page faults this thread has taken (its first touches of fresh pages).
uint64_t MinorFaults() {
  rusage u{};
  ::getrusage(RUSAGE_THREAD, &u);
  return uint64_t(u.ru_minflt);
}

// Whether the kernel lays a page buffer on huge pages here: a fresh one of 8 MB is then filled in
// a few faults (and those of a sanitizer's shadow, an eighth of its bytes), not one for each 4 KB.
bool HugePagesServe() {
  kws::PageBuffer probe(size_t{8} << 20, kws::PageBuffer::Unkept{});
  const uint64_t before = MinorFaults();
  std::memset(probe.data(), 1, probe.size());
  return MinorFaults() - before < 512;
}

// Per level L (0 to levels - 1) two neighbouring lines whose numbers differ in bit width L (one
// line at level 0), from `from` on, none shared: an area over a row span and a column span of
// these sits in its own pair of levels.
std::vector<std::pair<int32_t, int32_t>> LevelSpans(int32_t levels, int32_t from) {
  std::vector<std::pair<int32_t, int32_t>> spans;
  for (int32_t level = 0; level < levels; ++level) {
    if (level == 0) {
      spans.emplace_back(from, from);
      continue;
    }
    const int32_t step = 1 << (level - 1);
    int32_t m = step;
    while (m - 1 <= spans.back().second + 1) m += 2 * step;  // m = step times an odd number
    spans.emplace_back(m - 1, m);
  }
  return spans;
}

// Areas of random places and sizes, many overlapping, and cells looked up row by row, rows
// backwards and at random: each finds the first area recorded that holds it, an area's master never
// being its child, as a pass over every area finds it. Areas are added between the look-ups, as
// their masters come in a sheet.
TEST(ArrayAreas, FindTheFirstAreaHoldingACellInAnyOrder) {
  constexpr uint32_t kSeed = 75;
  std::mt19937 rng(kSeed);
  SCOPED_TRACE(kSeed);
  const auto roll = [&rng](int32_t n) { return int32_t(rng() % uint32_t(n)); };
  for (int order = 0; order < 3; ++order) {
    TXLSArrayAreas areas;
    std::vector<TXLSArrayFormulaArea> kept;
    std::vector<std::pair<int32_t, int32_t>> cells;
    size_t shared = 0;  // cells held by more than one area
    for (int32_t r = 0; r < 120; ++r)
      for (int32_t c = 0; c < 40; ++c) cells.emplace_back(c, r);
    if (order == 1) std::reverse(cells.begin(), cells.end());
    if (order == 2) std::shuffle(cells.begin(), cells.end(), rng);
    for (size_t n = 0; n < cells.size(); ++n) {
      if (n % 12 == 0) {
        const int32_t c1 = roll(40), r1 = roll(120);
        TXLSArrayFormulaArea a =
            Area(c1, r1, std::min(39, c1 + roll(4)), std::min(119, r1 + roll(roll(30) + 1)));
        if (roll(8) == 0) a.MasterCol = roll(40);  // a master away from its area
        if (areas.Add(a)) kept.push_back(a);
      }
      const auto [col, row] = cells[n];
      const TXLSArrayFormulaArea* expected = nullptr;
      for (const TXLSArrayFormulaArea& a : kept)
        if (col >= a.Area.Col1 && col <= a.Area.Col2 && row >= a.Area.Row1 && row <= a.Area.Row2 &&
            (col != a.MasterCol || row != a.MasterRow)) {
          if (expected) {
            ++shared;
            break;
          }
          expected = &a;
        }
      const TXLSArrayFormulaArea* found = areas.Find(col, row);
      ASSERT_EQ(found != nullptr, expected != nullptr) << "order " << order << ", cell " << col << "," << row;
      if (found) {
        ASSERT_EQ(found->MasterCol, expected->MasterCol)
            << "order " << order << ", cell " << col << "," << row;
        ASSERT_EQ(found->MasterRow, expected->MasterRow)
            << "order " << order << ", cell " << col << "," << row;
        ASSERT_EQ(found->Area.Col2, expected->Area.Col2);
      }
    }
    EXPECT_GT(shared, 100u);
  }
}

// The steps of look-ups a cell costs, for sheets of many areas: one-cell areas at their masters
// (nothing kept), an area in every pair of levels of the halvings with the cells in rows after
// them (each cell once cost a look-up per pair: 315), small areas side by side over a block with
// every cell looked up, the level pairs again with rows given backwards, and areas that overlap
// everywhere with rows at random.
TEST(ArrayAreas, LookUpsCostAFewStepsACell) {
  struct Shape {
    const char* What;
    std::vector<TXLSArrayFormulaArea> Areas;
    std::vector<std::pair<int32_t, int32_t>> Cells;
    double MaxStepsPerCell;
    size_t Children;  // of the cells, those an area holds
  };
  std::vector<Shape> shapes;
  {
    Shape s{"one-cell areas at their masters", {}, {}, 0, 0};
    for (int32_t r = 0; r < 6250; ++r)
      for (int32_t c = 0; c < 16; ++c) s.Areas.push_back(Area(c, r, c, r));
    for (int32_t r = 0; r < 6250; ++r)
      for (int32_t c = 0; c < 17; ++c) s.Cells.emplace_back(c, r);
    shapes.push_back(std::move(s));
  }
  std::vector<TXLSArrayFormulaArea> levelPairs;
  for (const auto& [r1, r2] : LevelSpans(21, 3))
    for (const auto& [c1, c2] : LevelSpans(15, 0)) levelPairs.push_back(Area(c1, r1, c2, r2));
  levelPairs.push_back(Area(16000, 600000, 16383, 1048575));
  {
    Shape s{"an area in every pair of levels", levelPairs, {}, 2, 10000};  // the wide area's columns
    for (int32_t r = 600001; r < 600101; ++r)
      for (int32_t c = 15900; c < 16100; ++c) s.Cells.emplace_back(c, r);
    shapes.push_back(std::move(s));
  }
  {
    Shape s{"two-by-two areas side by side", {}, {}, 2, 30000};  // all but the masters
    for (int32_t r = 0; r < 200; r += 2)
      for (int32_t c = 0; c < 200; c += 2) s.Areas.push_back(Area(c, r, c + 1, r + 1));
    for (int32_t r = 0; r < 200; ++r)
      for (int32_t c = 0; c < 200; ++c) s.Cells.emplace_back(c, r);
    shapes.push_back(std::move(s));
  }
  {
    Shape s{"an area in every pair of levels, rows backwards", levelPairs, {}, 6, 10000};
    for (int32_t r = 600100; r > 600000; --r)
      for (int32_t c = 15900; c < 16100; ++c) s.Cells.emplace_back(c, r);
    shapes.push_back(std::move(s));
  }
  {
    // Every cell in two areas (a column's and one over them all) and rows at random: the sweep
    // answers nothing, so it seldom starts again (two steps a cell, the look-up in the two pairs).
    Shape s{"overlapping areas, rows at random", {}, {}, 2.5, 319999};  // all but the masters' A1
    for (int32_t c = 0; c < 100; ++c) s.Areas.push_back(Area(c, 0, c, 3199));
    s.Areas.push_back(Area(0, 0, 99, 3199));
    std::vector<int32_t> rows(3200);
    for (int32_t r = 0; r < 3200; ++r) rows[size_t(r)] = r;
    std::shuffle(rows.begin(), rows.end(), std::mt19937(75));
    for (const int32_t r : rows)
      for (int32_t c = 0; c < 100; ++c) s.Cells.emplace_back(c, r);
    shapes.push_back(std::move(s));
  }
  for (const Shape& s : shapes) {
    SCOPED_TRACE(s.What);
    xls::detail::TCountedArrayAreas areas;
    for (const TXLSArrayFormulaArea& a : s.Areas) ASSERT_TRUE(areas.Add(a));
    const uint64_t before = TArrayAreasProbe::Steps(areas);
    size_t children = 0;
    for (const auto& [col, row] : s.Cells) children += areas.Find(col, row) != nullptr;
    const double perCell = double(TArrayAreasProbe::Steps(areas) - before) / double(s.Cells.size());
    EXPECT_LE(perCell, s.MaxStepsPerCell);
    EXPECT_EQ(children, s.Children);
  }
}

// An area over the whole sheet above an area in every pair of levels, and cells on the rows of the
// pairs' areas, where the live areas overlap: a cell costs a step for each live area that begins
// at or before its column (16 at most here), not one for each pair of levels in use (315), and
// finds the first area recorded that holds it.
TEST(ArrayAreas, OverlappingLiveAreasCostTheLiveOnes) {
  std::vector<TXLSArrayFormulaArea> kept = {Area(0, 1, 16383, 1048575)};
  xls::detail::TCountedArrayAreas areas;
  ASSERT_TRUE(areas.Add(kept[0]));
  const auto rowSpans = LevelSpans(21, 3);
  for (const auto& [r1, r2] : rowSpans)
    for (const auto& [c1, c2] : LevelSpans(15, 0))
      if (areas.Add(Area(c1, r1, c2, r2))) kept.push_back(Area(c1, r1, c2, r2));
  ASSERT_GT(kept.size(), 300u);  // one pair's area shares the whole sheet's place and is refused
  std::vector<std::pair<int32_t, int32_t>> cells;
  for (const auto& [r1, r2] : rowSpans)
    for (int32_t r = r1; r <= r2; ++r)
      for (int32_t c = 0; c < 1000; ++c) cells.emplace_back(c, r);
  const uint64_t before = TArrayAreasProbe::Steps(areas);
  for (const auto& [col, row] : cells) {
    const TXLSArrayFormulaArea* expected = nullptr;
    for (const TXLSArrayFormulaArea& a : kept)
      if (col >= a.Area.Col1 && col <= a.Area.Col2 && row >= a.Area.Row1 && row <= a.Area.Row2 &&
          (col != a.MasterCol || row != a.MasterRow)) {
        expected = &a;
        break;
      }
    const TXLSArrayFormulaArea* found = areas.Find(col, row);
    ASSERT_EQ(found != nullptr, expected != nullptr) << col << "," << row;
    if (found) {
      ASSERT_EQ(found->MasterCol, expected->MasterCol) << col << "," << row;
      ASSERT_EQ(found->MasterRow, expected->MasterRow) << col << "," << row;
    }
  }
  const double perCell = double(TArrayAreasProbe::Steps(areas) - before) / double(cells.size());
  EXPECT_LE(perCell, 17) << perCell;
}

// The areas of two cells, one above the other, 100 to a pair of rows, as the hostile workbook
// array_up_down has them: the masters' rows first, then the children's, each half in the order
// first, last, second, second last, ... Every child finds its area; each area is read a few times
// (recorded, passed by the sweep, found through the halvings) however many there are, where heaps
// ordered by reading the areas read each one twice for each level of a heap (about 30 times at
// 20,000 areas); and once the sweep has passed every area's first row, its list of areas to come
// gives its memory back.
TEST(ArrayAreas, RowsUpAndDownReadEachAreaAFewTimes) {
  for (const int32_t pairs : {20, 200}) {
    SCOPED_TRACE(pairs);
    std::vector<int32_t> order;
    for (int32_t k = 0; k < pairs / 2; ++k) order.insert(order.end(), {k, pairs - 1 - k});
    xls::detail::TCountedArrayAreas areas;
    ASSERT_EQ(areas.Find(0, 0), nullptr);  // the keyword's cell: the sweep has not begun
    for (const int32_t k : order)
      for (int32_t c = 0; c < 100; ++c) ASSERT_TRUE(areas.Add(Area(c, 2 + 2 * k, c, 3 + 2 * k)));
    const uint64_t reads = TArrayAreasProbe::AreaReads(areas), steps = TArrayAreasProbe::Steps(areas);
    for (size_t n = 0; n < order.size(); ++n) {
      const int32_t row = 3 + 2 * order[n];
      for (int32_t c = 0; c < 100; ++c) {
        const TXLSArrayFormulaArea* a = areas.Find(c, row);
        ASSERT_NE(a, nullptr) << c << "," << row;
        ASSERT_EQ(a->MasterCol, c);
        ASSERT_EQ(a->MasterRow, row - 1);
      }
      if (n == 1) {
        EXPECT_EQ(TArrayAreasProbe::ComingRoom(areas), 0u);  // the sweep is on the last row
      }
    }
    const double cells = 100.0 * pairs;
    EXPECT_LE(double(TArrayAreasProbe::AreaReads(areas) - reads) / cells, 6);
    EXPECT_LE(double(TArrayAreasProbe::Steps(areas) - steps) / cells, 4);
  }
}

// The areas of a large sheet and their index are written into fresh pages: laid on huge pages,
// 800,000 areas (12.8 MB, and 16 MB of index) as array_up_down has them at 4n cost fewer than half
// as many page faults as there are 4 KB pages in them (each was a fault of its own, about 11,000
// counting the index's smaller arrays). Only the arrays below a huge page and a sanitizer's shadow
// of the rest take small pages.
TEST(ArrayAreas, ALargeSheetsAreasFaultInFewPages) {
  if (!HugePagesServe()) GTEST_SKIP() << "the kernel lays no buffer on huge pages here";
  constexpr int32_t kPairs = 8000;
  TXLSArrayAreas areas;
  const uint64_t before = MinorFaults();
  for (int32_t k = 0; k < kPairs; ++k)
    for (int32_t c = 0; c < 100; ++c) ASSERT_TRUE(areas.Add(Area(c, 2 * k, c, 2 * k + 1)));
  const uint64_t faults = MinorFaults() - before;
  const uint64_t pages = (uint64_t{100} * kPairs * 16 + (uint64_t{1} << 21) * 8) / 4096;
  // A kernel that stopped granting huge pages meanwhile (memory crowded by other processes) says
  // nothing of the arrays.
  if (faults >= pages / 2 && !HugePagesServe()) GTEST_SKIP() << "huge pages no longer granted";
  EXPECT_LT(faults, pages / 2) << pages << " pages";
  ASSERT_NE(areas.Find(99, 2 * kPairs - 1), nullptr);
}

// An area is kept in 16 bytes: each field comes back as recorded, at the sheet's last row and
// column too, for an array and for a data table, with its master inside or away from it; bounds
// past what is kept are refused, not cut.
TEST(ArrayAreas, AreasComeBackAsRecorded) {
  struct Case {
    int32_t C1, R1, C2, R2, MasterCol, MasterRow;
    bool IsArray;
  };
  const Case cases[] = {
      {0, 0, 1, 0, 0, 0, true},
      {16382, 1048574, 16383, 1048575, 16383, 1048575, false},
      {5, 1048560, 16383, 1048569, 16383, 0, true},
      {0, 7, 16383, 9, 12345, 654321, false},
  };
  TXLSArrayAreas areas;
  for (const Case& c : cases) {
    TXLSArrayFormulaArea a = Area(c.C1, c.R1, c.C2, c.R2);
    a.MasterCol = c.MasterCol;
    a.MasterRow = c.MasterRow;
    a.IsArray = c.IsArray;
    ASSERT_TRUE(areas.Add(a)) << c.C1 << "," << c.R1;
  }
  for (const Case& c : cases) {
    const int32_t col = c.MasterCol == c.C2 && c.MasterRow == c.R2 ? c.C1 : c.C2;  // not the master
    const TXLSArrayFormulaArea* found = areas.Find(col, c.R2);
    ASSERT_NE(found, nullptr) << col << "," << c.R2;
    EXPECT_EQ(found->Area, (xls::TXLSCellArea{c.R1, c.R2, c.C1, c.C2}));
    EXPECT_EQ(found->MasterCol, c.MasterCol);
    EXPECT_EQ(found->MasterRow, c.MasterRow);
    EXPECT_EQ(found->IsArray, c.IsArray);
  }
  EXPECT_EQ(areas.Find(16383, 1048575), nullptr);  // the master of the second
  EXPECT_FALSE(areas.Add(Area(0, 0, 1 << 15, 0)));
  EXPECT_FALSE(areas.Add(Area(0, 0, 0, 1 << 21)));
  EXPECT_FALSE(areas.Add(Area(3, 0, 2, 0)));
}

}  // namespace
