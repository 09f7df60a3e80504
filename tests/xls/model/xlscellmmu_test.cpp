#include "xls/model/xlscellmmu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <stdexcept>

#include "xls/model/detail/cellstoreprobe.h"
#include "xls/model/xlserrors.h"
#include "xls/model/xlssst.h"
#include "xls/model/xlsstyleuse.h"

namespace xls {
namespace {

// Counts uses per cell format.
class CountingStyles : public TXLSStyleUseCounter {
 public:
  void UseStyle(int32_t xf) override { ++Uses[xf]; }
  void FreeStyle(int32_t xf) override { --Uses[xf]; }
  void FreeFonts(const TXc12FontRun*, size_t count) override { FreedFonts += int(count); }
  std::map<int32_t, int> Uses;
  int FreedFonts = 0;
};

std::vector<uint8_t> RowBytes(TXLSCellMMU& m, int32_t row) {
  if (!m.FindRow(row)) return {};
  m.SelectRowBlock(row);
  auto& bm = m.BlockManager();
  bm.SelectVector(row & 255);
  const uint8_t* v = bm.GetVector(row & 255);
  return std::vector<uint8_t>(v, v + bm.VectManager().MemorySize());
}

std::vector<uint8_t> Header(uint16_t count, uint32_t last) {
  return {uint8_t(count),
          uint8_t(count >> 8),
          uint8_t(last),
          uint8_t(last >> 8),
          uint8_t(last >> 16),
          uint8_t(last >> 24),
          0,
          0,
          0,
          0,
          0x2C,
          0x01};  // default row header: height 300
}

std::vector<uint8_t> Cat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(CellStore_RowVector, ExactBytes) {
  TXLSCellMMU m(0, nullptr, nullptr);
  for (int c = 0; c < 3; ++c) m.StoreFloat(c, 0, 0, 7);
  EXPECT_EQ(RowBytes(m, 0), Cat(Header(3, 12), {3, 2, 7, 7, 7}));  // one run (3, kind 2)

  m.StoreFloat(300, 1, 0, 5);  // 127 + 127 + 46 empty columns first
  EXPECT_EQ(RowBytes(m, 1), Cat(Header(301, 15), {0xFF, 0xFF, 0xAE, 1, 2, 5}));

  for (int c = 0; c < 128; ++c) m.StoreFloat(c, 2, 0, 1);  // the 128th item starts a new run
  std::vector<uint8_t> runs = {127, 2};
  runs.insert(runs.end(), 127, 1);
  runs.insert(runs.end(), {1, 2, 1});
  EXPECT_EQ(RowBytes(m, 2), Cat(Header(128, 12 + 129), runs));

  // A sized item never joins a run; a blank always carries its style.
  m.StoreBlank(0, 3, 0);
  m.StoreBlank(1, 3, 9);
  EXPECT_EQ(RowBytes(m, 3), Cat(Header(2, 12), {2, 0x41, 0, 0, 9, 0}));
}

TEST(CellStore_RowVector, RebuildInsideGapsAndRuns) {
  TXLSCellMMU m(0, nullptr, nullptr);
  m.StoreFloat(0, 0, 0, 1);
  m.StoreFloat(200, 0, 0, 2);
  m.StoreFloat(128, 0, 0, 3);  // inside the gap 1..199: rebuilt
  EXPECT_EQ(RowBytes(m, 0), Cat(Header(201, 20), {1, 2, 1, 0xFF, 1, 2, 3, 0xC7, 1, 2, 2}));
  m.StoreFloat(128, 0, 0, 1000);  // replaces the item, another code
  EXPECT_EQ(m.GetFloat(m.FindCell(128, 0)), 1000);
  EXPECT_EQ(m.GetFloat(m.FindCell(200, 0)), 2);
  m.StoreFloat(5, 5, 0, 1);
  m.StoreFloat(6, 5, 0, 2);
  m.StoreFloat(7, 5, 0, 3);
  m.StoreFloat(6, 5, 0, 1.5);  // inside a run: split into three slots
  EXPECT_EQ(RowBytes(m, 5), Cat(Header(8, 22), {0x85, 1, 2, 1, 1, 5, 0x96, 0, 0, 0, 1, 2, 3}));
}

TEST(CellStore_RowVector, DeletingLastItemRemovesRowAndHeader) {
  CountingStyles styles;
  TXLSCellMMU m(0, nullptr, &styles);
  m.StoreFloat(3, 10, 0, 1);
  m.StoreFloat(4, 11, 0, 1);
  EXPECT_EQ(styles.Uses[0], 4);  // two new rows, two cells
  m.DeleteCell(3, 10);
  EXPECT_EQ(m.FindRow(10), nullptr);
  EXPECT_NE(m.FindRow(11), nullptr);
  EXPECT_EQ(styles.Uses[0], 2);
  EXPECT_EQ(m.Blocks(0).MemSize, 12 + 1 + 3);  // row 11: a gap byte and a slot
  m.DeleteCell(3, 10);                         // nothing there: nothing changes
  EXPECT_EQ(styles.Uses[0], 2);
}

TEST(CellStore_Dimensions, UsedAreaAndLastRow) {
  TXLSCellMMU m(0, nullptr, nullptr);
  EXPECT_TRUE(m.CalcDimensions());
  EXPECT_EQ(m.FDimension, (TXLSCellArea{0, 0, 0, 0}));
  m.AddRow(5, 0);  // a header-only row is still empty
  EXPECT_TRUE(m.CalcDimensions());
  m.DeleteRows(5, 5);
  // No block left: empty, as a new store is.
  EXPECT_EQ(m.BlockCount(), 0u);
  EXPECT_TRUE(m.CalcDimensions());
  EXPECT_EQ(m.FDimension, (TXLSCellArea{0, 0, 0, 0}));
  for (int r = 300; r <= 310; ++r) m.StoreFloat(2 + r % 3, r, 0, r);
  EXPECT_FALSE(m.CalcDimensions());
  EXPECT_EQ(m.FDimension, (TXLSCellArea{300, 310, 2, 4}));
  EXPECT_EQ(m.LastRow(), 310);
  int32_t c1, c2;
  m.CalcRowDimensions(305, c1, c2);
  EXPECT_EQ(c1, 2);
  EXPECT_EQ(c2, 4);
  m.CalcRowDimensions(5000, c1, c2);
  EXPECT_EQ(c1, -1);
  m.DeleteRows(2000, 3000);  // beyond the block list: nothing
  EXPECT_EQ(m.BlockCount(), 2u);
  m.DeleteRows(300, 310);
  EXPECT_EQ(m.BlockCount(), 0u);
  EXPECT_EQ(m.LastRow(), -1);
  m.StoreFloat(0, 0, 0, 1);
  EXPECT_EQ(m.LastRow(), 0);
}

TEST(CellStore_Iterate, RowsAndColumnsInOrder) {
  TXLSCellMMU m(0, nullptr, nullptr);
  const std::vector<std::pair<int32_t, int32_t>> cells = {{0, 1}, {5, 1}, {16383, 1}, {2, 256}, {7, 1048575}};
  for (auto [c, r] : cells) m.StoreFloat(c, r, 0, c + r);
  m.AddRow(600, 0);  // header only: visited, but has no cells
  std::vector<std::pair<int32_t, int32_t>> seen;
  m.BeginIterate(0);
  while (m.IterateNext()) {
    seen.emplace_back(m.IterCellCol(), m.IterCellRow());
    EXPECT_EQ(m.GetFloat(m.IterCell()), m.IterCellCol() + m.IterCellRow());
  }
  EXPECT_EQ(seen, cells);
  m.BeginIterate(257);
  ASSERT_TRUE(m.IterateNext());
  EXPECT_EQ(m.IterCellRow(), 1048575);
}

TEST(CellStore_Limits, BadPositionsRaiseAndLeaveTheStoreAlone) {
  TXLSCellMMU m(0, nullptr, nullptr);
  m.StoreFloat(1, 1, 0, 1);
  const auto before = RowBytes(m, 1);
  EXPECT_THROW(m.StoreFloat(16384, 1, 0, 1), XLSRWException);
  EXPECT_THROW(m.StoreFloat(-1, 1, 0, 1), XLSRWException);
  EXPECT_THROW(m.StoreBoolean(0, 1048576, 0, true), XLSRWException);
  EXPECT_THROW(m.StoreBoolean(0, -1, 0, true), XLSRWException);
  EXPECT_THROW(m.StoreFloat(0, 1, 70000, 1), XLSRWException);
  EXPECT_EQ(RowBytes(m, 1), before);
  EXPECT_EQ(m.BlockCount(), 1u);
  EXPECT_EQ(m.FindCell(16384, 1).Data, nullptr);
  EXPECT_EQ(m.FindCell(0, -5).Data, nullptr);
}

TEST(CellItems_EncodeFloat, Kinds) {
  struct Case {
    double x;
    uint8_t kind;
    int64_t stored;
  } cases[] = {
      {0, 8, 0},
      {7, 2, 7},
      {-128, 2, -128},
      {300, 3, 300},
      {100000, 4, 100000},
      {-2147483646, 4, -2147483646},
      {-2147483647, 8, 0},
      {12.5, 5, 1250},
      {0.001, 6, 10},
      {3.14159, 8, 0},
      {-0.5, 8, 0},
      {1e-9, 8, 0},
      {5e9, 8, 0},
      {2.5e-5, 8, 0},
      {1234.5678, 6, 12345678},
      // sound packing: only forms that read back exactly
      {0.1234567890123456, 8, 0},
      {1.00000000000001, 8, 0},
      {7.0000000000001, 8, 0},
      // numbers with a fraction on both sides of the bounds of the hundredths and ten-thousandths
      // kinds (their stored integer is 32-bit), of the 32-bit range and of the "no whole part
      // below 1e-8" rule
      {21474836.47, 5, 2147483647},
      {21474836.48, 8, 0},
      {-21474836.46, 5, -2147483646},
      {-21474836.47, 8, 0},
      {214748.3647, 6, 2147483647},
      {214748.3648, 8, 0},
      {-214748.3647, 6, -2147483647},
      {-214748.3648, 8, 0},
      {1.25, 5, 125},
      {-1.5, 5, -150},
      {-1.01, 5, -101},
      {1.0001, 6, 10001},
      {-1.0001, 6, -10001},
      {1.00001, 8, 0},
      {0.9999, 6, 9999},
      {0.01, 5, 1},
      {1e-8, 8, 0},
      {1.5e-8, 8, 0},
      {-0.99, 8, 0},
      {16777216.5, 5, 1677721650},
      {99999.99, 5, 9999999},
      {123456.7891, 6, 1234567891},
      {21474836.4699999, 8, 0},
      {2147483646.5, 8, 0},
      {-2147483645.5, 8, 0},
      {2147483647.5, 8, 0},
  };
  TXLSCellMMU m(0, nullptr, nullptr);
  int32_t col = 0;
  for (const auto& c : cases) {
    const TXLSEncodedFloat e = EncodeFloat(c.x);
    EXPECT_EQ(e.Kind, c.kind) << c.x;
    if (c.kind != 8) {
      EXPECT_EQ(e.Int, c.stored) << c.x;
    } else {
      EXPECT_EQ(std::bit_cast<uint64_t>(e.Float), std::bit_cast<uint64_t>(c.x)) << c.x;
    }
    // Stored (with and without a style) and read back bit for bit.
    m.StoreFloat(col, 3, col % 3, c.x);
    const TXLSCellItem item = m.FindCell(col++, 3);
    EXPECT_EQ(item.XLate & 0x1F, c.kind) << c.x;
    EXPECT_EQ(std::bit_cast<uint64_t>(m.GetFloat(item)), std::bit_cast<uint64_t>(c.x)) << c.x;
  }
  for (double special : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                         -std::numeric_limits<double>::infinity(), 1.7976931348623157e308})
    EXPECT_EQ(EncodeFloat(special).Kind, 8);
}

// Whole numbers take the smallest integer kind on both sides of each kind's bounds and of 2^24,
// the largest magnitude packed without rounding steps; 0 and -0 keep all their bits.
TEST(CellItems_EncodeFloat, WholeNumbersAtTheBounds) {
  const std::pair<double, uint8_t> cases[] = {
      {1, 2},         {-1, 2},       {127, 2},       {-128, 2},       {128, 3},      {-129, 3},
      {32767, 3},     {-32768, 3},   {32768, 4},     {-32769, 4},     {16777215, 4}, {16777216, 4},
      {-16777216, 4}, {16777217, 4}, {-16777217, 4}, {2147483647, 4}, {0, 8},        {-0.0, 8}};
  for (const auto& [x, kind] : cases) {
    const TXLSEncodedFloat e = EncodeFloat(x);
    EXPECT_EQ(e.Kind, kind) << x;
    if (kind == 8)
      EXPECT_EQ(std::bit_cast<uint64_t>(e.Float), std::bit_cast<uint64_t>(x)) << x;
    else
      EXPECT_EQ(double(e.Int), x) << x;
  }
}

// A sheet of number cells costs each number its packed size: rows of 1,000 cells of one value
// (runs of 127 items and the row headers add under 0.03 bytes a cell), read back exactly.
TEST(CellItems_Float, StoreTakesThePackedSizePerCell) {
  const std::pair<double, double> cases[] = {{1, 1},    {0.25, 4},      {-1.25, 4},
                                             {12.5, 4}, {0.0125, 4},    {-3.2768, 4},
                                             {300, 2},  {1234.5678, 4}, {3.14159, 8}};
  constexpr int32_t kRows = 256, kCols = 1000;
  for (const auto& [x, bytes] : cases) {
    TXLSCellMMU m(0, nullptr, nullptr);
    const size_t empty = m.MemoryUsed();
    for (int32_t r = 0; r < kRows; ++r)
      for (int32_t c = 0; c < kCols; ++c) m.StoreFloat(c, r, 0, x);
    const double perCell = double(m.MemoryUsed() - empty) / (kRows * kCols);
    EXPECT_GE(perCell, bytes) << x;
    EXPECT_LT(perCell, bytes + 0.03) << x;
    EXPECT_EQ(m.GetFloat(m.FindCell(kCols - 1, kRows - 1)), x) << x;
  }
}

// StoreScaled(n) stores what StoreFloat stores for the double nearest to n / 10000 (the division
// the machine rounds), byte for byte: at the bounds of each kind and of the road (2^25, -1..0,
// whole values), past it (81927751 / 10000 times 10000 misses 81927751 by more than 1e-8, so it
// is stored whole), and for numbers drawn from a fixed seed.
TEST(CellItems_Float, ScaledNumbersStoreAsTheirNearestDouble) {
  std::vector<int32_t> ns = {1,         -1,           25,        -25,      127,       128,      -128,
                             -129,      12700,        12800,     -12800,   -12900,    32767,    32768,
                             -32768,    -32769,       3276700,   3276800,  -3276800,  -3276900, 9999,
                             -9999,     -10000,       -10001,    10000,    20000,     -20000,   33554431,
                             -33554431, 33554432,     -33554432, 99999999, -99999999, 81927751, 214748364,
                             INT32_MAX, INT32_MIN + 1};
  constexpr uint32_t kSeed = 75;
  std::mt19937 rng(kSeed);
  for (int i = 0; i < 20000; ++i) {
    const int32_t bits = int32_t(rng() % 32);  // magnitudes of every width up to 2^31
    const int32_t n = int32_t(rng() % (uint32_t(1) << bits));
    if (n != 0) ns.push_back(rng() % 2 ? -n : n);
  }
  TXLSCellMMU scaled(0, nullptr, nullptr), nearest(0, nullptr, nullptr);
  for (size_t i = 0; i < ns.size(); ++i) {
    const int32_t col = int32_t(i % 1000), row = int32_t(i / 1000), style = int32_t(i % 3);
    scaled.StoreScaled(col, row, style, ns[i]);
    nearest.StoreFloat(col, row, style, double(ns[i]) / 10000.0);
  }
  for (int32_t row = 0; row <= int32_t((ns.size() - 1) / 1000); ++row)
    ASSERT_EQ(RowBytes(scaled, row), RowBytes(nearest, row)) << "row " << row << ", seed " << kSeed;
  for (size_t i = 0; i < ns.size(); ++i)
    ASSERT_EQ(std::bit_cast<uint64_t>(scaled.GetFloat(scaled.FindCell(int32_t(i % 1000), int32_t(i / 1000)))),
              std::bit_cast<uint64_t>(double(ns[i]) / 10000.0))
        << ns[i] << ", seed " << kSeed;
}

TEST(CellItems_Float, ReadBackExactly) {
  TXLSCellMMU m(0, nullptr, nullptr);
  const double values[] = {12.5,  0.001, 0.1234567890123456, 1.00000000000001, -0.5, 1e300, -3.25,
                           65535, 1e-300};
  for (size_t i = 0; i < std::size(values); ++i) m.StoreFloat(int32_t(i), 0, int32_t(i % 2) * 7, values[i]);
  for (size_t i = 0; i < std::size(values); ++i) {
    const TXLSCellItem c = m.FindCell(int32_t(i), 0);
    EXPECT_EQ(m.CellType(c), TXLSCellType::xctFloat);
    EXPECT_EQ(m.GetFloat(c), values[i]);
    EXPECT_EQ(m.GetStyle(c), int32_t(i % 2) * 7);
  }
  TXLSCellMMU nan(0, nullptr, nullptr);
  nan.StoreFloat(0, 0, 0, std::numeric_limits<double>::quiet_NaN());
  EXPECT_TRUE(std::isnan(nan.GetFloat(nan.FindCell(0, 0))));
}

TEST(CellItems_Types, BooleanErrorStringAndBlank) {
  TXc12DataSST sst;
  TXLSCellMMU m(0, &sst, nullptr);
  m.StoreBoolean(0, 0, 0, true);
  m.StoreError(1, 0, 3, TXc12CellError::errDiv0);
  m.StoreString(2, 0, 0, u"abc");
  m.StoreBlank(3, 0, 0);
  TXLSCellMMU noTable(0, nullptr, nullptr);  // indexes alone, no table to count in
  noTable.StoreString(4, 0, 0, 65535);
  noTable.StoreString(5, 0, 0, 70000);
  EXPECT_TRUE(m.GetBoolean(m.FindCell(0, 0)));
  EXPECT_EQ(m.GetError(m.FindCell(1, 0)), TXc12CellError::errDiv0);
  EXPECT_EQ(m.GetStyle(m.FindCell(1, 0)), 3);
  EXPECT_EQ(m.GetString(m.FindCell(2, 0)), u"abc");
  EXPECT_EQ(m.CellType(m.FindCell(2, 0)), TXLSCellType::xctString);
  EXPECT_EQ(m.FindCell(3, 0).XLate, 0x41u);
  EXPECT_TRUE(m.GetBlank(3, 0));
  EXPECT_TRUE(m.GetEmpty(3, 0));
  EXPECT_TRUE(m.GetEmpty(30, 0));
  EXPECT_FALSE(m.GetEmpty(0, 0));
  EXPECT_EQ(noTable.FindCell(4, 0).XLate, 9u);
  EXPECT_EQ(noTable.FindCell(5, 0).XLate, 10u);
  EXPECT_EQ(noTable.GetStringSST(noTable.FindCell(5, 0)), 70000);
  EXPECT_EQ(m.CellType(m.FindCell(9, 9)), TXLSCellType::xctNone);
  EXPECT_EQ(m.GetFloat(m.FindCell(0, 0)), 0);
}

TEST(CellItems_Formula, TextTokensChildrenAndResults) {
  TXLSCellMMU m(0, nullptr, nullptr);
  auto& h = m.FormulaHelper();
  h.Clear();
  h.FCol = 0, h.FRow = 0, h.FStyle = 0;
  h.FFormula = u"SUM(A1:B2)";
  h.SetAsFloat(3.5);
  m.StoreFormula();
  TXLSCellItem c = m.FindCell(0, 0);
  EXPECT_EQ(c.XLate, 0x94u);
  EXPECT_FALSE(m.IsFormulaCompiled(c));
  EXPECT_EQ(m.GetFormula(c), u"SUM(A1:B2)");
  EXPECT_EQ(m.GetFormulaValFloat(c), 3.5);
  EXPECT_EQ(m.GetFloat(c), 3.5);
  const uint8_t* body = c.Data + 3 + 8;
  EXPECT_EQ(body[2], 1);  // one byte per character
  const uint8_t* ptgs;
  EXPECT_THROW(m.GetFormulaPtgs(c, ptgs), XLSRWException);

  h.Clear();
  h.FCol = 1, h.FRow = 0, h.FStyle = 4;
  h.FFormula = u"\u4e2d";
  h.SetAsString(u"r\u00e9sult");
  h.SetStrTargetRef(u"B1:C3");
  m.StoreFormula();
  c = m.FindCell(1, 0);
  EXPECT_EQ(c.XLate, 0xD5u);
  EXPECT_EQ(m.GetStyle(c), 4);
  EXPECT_EQ(m.GetFormula(c), u"\u4e2d");
  EXPECT_EQ(m.GetFormulaValString(c), u"r\u00e9sult");
  m.RetriveFormula(c);
  EXPECT_TRUE(h.FHasApply);
  EXPECT_EQ(h.StrTargetRef(), u"B1:C3");
  EXPECT_EQ(h.FFormula, u"\u4e2d");

  h.Clear();
  h.FCol = 2, h.FRow = 0, h.FStyle = 0;
  h.FFormulaType = TXLSCellFormulaType::xcftArrayChild97;
  h.FParentCol = 3, h.FParentRow = 70000;
  h.SetAsBoolean(true);
  m.StoreFormula();
  c = m.FindCell(2, 0);
  EXPECT_TRUE(m.IsFormulaCompiled(c));
  ASSERT_EQ(m.GetFormulaPtgs(c, ptgs), 7);
  EXPECT_EQ(std::vector<uint8_t>(ptgs, ptgs + 7), (std::vector<uint8_t>{0xB9, 3, 0, 0x70, 0x11, 0x01, 0}));
  EXPECT_THROW(m.GetFormula(c), XLSRWException);
  EXPECT_TRUE(m.GetFormulaValBoolean(c));

  h.Clear();
  const uint8_t tokens[] = {0x1E, 0x05, 0x00};
  h.AllocPtgs97(tokens, 3);
  h.FCol = 3, h.FRow = 0, h.FStyle = 0;
  h.SetAsError(TXc12CellError::errNA);
  m.StoreFormula();
  c = m.FindCell(3, 0);
  ASSERT_EQ(m.GetFormulaPtgs(c, ptgs), 4);
  EXPECT_EQ(ptgs[0], 0xFF);
  EXPECT_EQ(m.GetFormulaValError(c), TXc12CellError::errNA);

  EXPECT_THROW(h.SetAsError(TXc12CellError::errUnknown), XLSRWException);
  h.Clear();
  h.FCol = 4, h.FRow = 0;
  EXPECT_THROW(m.StoreFormula(), XLSRWException);  // no result type
}

TEST(CellItems_Formula, LongCachedStringIsCutNotWrapped) {
  TXLSCellMMU m(0, nullptr, nullptr);
  auto& h = m.FormulaHelper();
  h.Clear();
  h.FCol = 0, h.FRow = 0, h.FStyle = 0;
  h.FFormula = u"A1";
  h.SetAsString(std::u16string(40000, u'x'));
  m.StoreFormula();
  const TXLSCellItem c = m.FindCell(0, 0);
  const std::u16string s = m.GetFormulaValString(c);
  EXPECT_GT(s.size(), 30000u);
  EXPECT_LT(s.size(), 40000u);
  EXPECT_EQ(s, std::u16string(s.size(), u'x'));
  EXPECT_EQ(m.GetFormula(c), u"A1");
  h.Clear();
  h.FCol = 1, h.FRow = 0, h.FStyle = 0;
  h.FFormula = std::u16string(70000, u'y');
  h.SetAsFloat(1);
  EXPECT_THROW(m.StoreFormula(), XLSRWException);
  EXPECT_EQ(m.FindCell(1, 0).Data, nullptr);
}

// Cells of a shared formula refer to one token array with their offset; the store keeps each
// array once, a cell costs its reference whatever the array's length, and restoring a cell (a new
// format) keeps the reference.
TEST(CellItems_Formula, SharedTokensAreReferredToNotCopied) {
  CountingStyles styles;
  TXLSCellMMU m(0, nullptr, &styles);
  const auto tokens = std::make_shared<const std::vector<uint8_t>>(20000, uint8_t(0x03));
  auto& h = m.FormulaHelper();
  for (int32_t row = 0; row < 1000; ++row) {
    h.Clear();
    h.FCol = 2, h.FRow = row, h.FStyle = 0;
    h.SetSharedPtgs(tokens, -1, row);
    h.SetAsFloat(row);
    m.StoreFormula();
  }
  EXPECT_EQ(m.SharedPtgsCount(), 1u);
  EXPECT_LT(m.MemoryUsed(), 1000u * 64);  // a row and one formula item each; a copy each would be 20 MB
  TXLSCellItem c = m.FindCell(2, 700);
  EXPECT_TRUE(m.IsFormulaCompiled(c));
  TXLSStoredPtgs t = m.GetFormulaTokens(c);
  EXPECT_EQ(t.Ptgs.data(), tokens->data());
  EXPECT_EQ(t.Ptgs.size(), 20000u);
  EXPECT_EQ(t.DeltaCol, -1);
  EXPECT_EQ(t.DeltaRow, 700);
  EXPECT_TRUE(t.Moved());
  EXPECT_EQ(m.GetFormulaValFloat(c), 700);
  const uint8_t* ptgs = nullptr;
  EXPECT_THROW(m.GetFormulaPtgs(c, ptgs), XLSRWException);  // only its moved form is a formula

  m.SetStyle(2, 700, 5);
  c = m.FindCell(2, 700);
  t = m.GetFormulaTokens(c);
  EXPECT_EQ(t.Ptgs.data(), tokens->data());
  EXPECT_EQ(t.DeltaRow, 700);
  EXPECT_EQ(m.GetStyle(c), 5);
  EXPECT_EQ(m.SharedPtgsCount(), 1u);

  // Own tokens read as before, unmoved.
  const uint8_t own[] = {0x1E, 0x05, 0x00};
  h.Clear();
  h.AllocPtgs(own, 3);
  h.FCol = 3, h.FRow = 0, h.FStyle = 0;
  h.SetAsFloat(5);
  m.StoreFormula();
  t = m.GetFormulaTokens(m.FindCell(3, 0));
  EXPECT_EQ(std::vector<uint8_t>(t.Ptgs.begin(), t.Ptgs.end()), std::vector<uint8_t>(own, own + 3));
  EXPECT_FALSE(t.Moved());

  m.Clear();
  EXPECT_EQ(m.SharedPtgsCount(), 0u);
}

TEST(CellItems_Style, SetStyleClearCellAndUseCounts) {
  CountingStyles styles;
  TXc12DataSST sst;
  TXLSCellMMU m(0, &sst, &styles);
  m.StoreFloat(0, 0, 0, 300);
  m.SetStyle(0, 0, 5);  // re-packed with a style prefix
  TXLSCellItem c = m.FindCell(0, 0);
  EXPECT_EQ(c.XLate, 0x43u);
  EXPECT_EQ(m.GetFloat(c), 300);
  m.SetStyle(0, 0, 6);  // overwritten in place
  EXPECT_EQ(m.FindCell(0, 0).Data, c.Data);
  EXPECT_EQ(m.GetStyle(m.FindCell(0, 0)), 6);
  EXPECT_EQ(styles.Uses[5], 0);
  EXPECT_EQ(styles.Uses[6], 1);
  EXPECT_EQ(styles.Uses[0], 1);  // the row

  m.ClearCell(0, 0);  // styled: becomes a blank with that style
  EXPECT_TRUE(m.GetBlank(0, 0));
  EXPECT_EQ(m.GetStyle(m.FindCell(0, 0)), 6);
  EXPECT_EQ(styles.Uses[6], 1);
  m.StoreFloat(1, 0, 0, 2);
  m.ClearCell(1, 0);  // unstyled: removed
  EXPECT_EQ(m.FindCell(1, 0).Data, nullptr);
  EXPECT_EQ(styles.Uses[0], 1);

  m.StoreString(2, 0, 0, u"text");
  m.SetStyle(2, 0, 8);
  m.SetStyle(2, 0, 0);
  EXPECT_EQ(sst.GetItems(0)->RefCount, 1);  // restoring by index keeps one use
  m.UpdateStringOF(2, 0, u"other", 3);
  EXPECT_EQ(sst.GetItems(0), nullptr);  // the replaced text had no use left
  m.DeleteCell(2, 0);
  EXPECT_EQ(sst.TotalCount(), 1);  // the last slot went; slot 0 waits for reuse
  EXPECT_EQ(sst.FreeCount(), 1);

  m.AddRow(9, 4);
  EXPECT_EQ(int(m.FindRow(9)->Style), 4);
  EXPECT_EQ(int(m.FindRow(9)->Height), 300);
  m.FindRow(9)->Height = 500;
  m.AddRow(9, 7);
  EXPECT_EQ(int(m.FindRow(9)->Height), 300);
  EXPECT_EQ(styles.Uses[4], 0);
  EXPECT_EQ(styles.Uses[7], 1);

  m.UpdateFloatOF(0, 0, 9.5, 1);  // the cell keeps its format 6
  EXPECT_EQ(m.GetStyle(m.FindCell(0, 0)), 6);
  EXPECT_EQ(styles.Uses[6], 1);
  EXPECT_EQ(styles.Uses[1], 0);
}

}  // namespace
}  // namespace xls

namespace xls {
namespace {

// Random stores and deletes in a few rows, checked cell by cell and by iteration against a plain
// map after every step: exercises appends, runs, gaps, rebuilds and vector removal together.
TEST(CellStore_Random, MatchesAPlainMap) {
  TXLSCellMMU m(0, nullptr, nullptr);
  std::map<std::pair<int32_t, int32_t>, double> ref;  // (row, col) -> value
  uint32_t seed = 12345;
  const auto next = [&seed](uint32_t n) {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) % n;
  };
  const int32_t rows[] = {0, 1, 255, 256, 70000};
  const double values[] = {1, 2, 300, 1.5, 0.1234567890123456, -7, 100000};
  for (int step = 0; step < 4000; ++step) {
    const int32_t row = rows[next(5)];
    const int32_t col = int32_t(next(4) == 0 ? next(600) : next(40));
    if (next(4) == 0) {
      m.DeleteCell(col, row);
      ref.erase({row, col});
    } else {
      const double v = values[next(7)];
      m.StoreFloat(col, row, 0, v);
      ref[{row, col}] = v;
    }
    if (step % 97 != 0) continue;
    for (const auto& [rc, v] : ref) ASSERT_EQ(m.GetFloat(m.FindCell(rc.second, rc.first)), v) << step;
    using Cells = std::vector<std::pair<std::pair<int32_t, int32_t>, double>>;
    Cells seen;
    m.BeginIterate(0);
    while (m.IterateNext()) seen.push_back({{m.IterCellRow(), m.IterCellCol()}, m.GetFloat(m.IterCell())});
    ASSERT_EQ(seen, Cells(ref.begin(), ref.end())) << step;
    for (int32_t r : rows) {
      const bool hasCells = ref.lower_bound({r, 0}) != ref.lower_bound({r + 1, 0});
      ASSERT_EQ(m.FindRow(r) != nullptr, hasCells) << step;
    }
  }
}

// Groups of rows as files give them: the headers of the group first (or none), then the cells
// row by row, each row in column order, against the column order or shuffled; some rows of a group
// stay without cells, and cells are deleted and overwritten in between. Cells, row headers and
// the walk over the cells are checked against plain maps after every group.
TEST(CellStore_Random, GroupsOfRowsInAnyOrderMatchPlainMaps) {
  constexpr uint32_t kSeed = 20261212;
  uint32_t seed = kSeed;
  const auto next = [&seed](uint32_t n) {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) % n;
  };
  TXLSCellMMU m(0, nullptr, nullptr);
  std::map<std::pair<int32_t, int32_t>, double> cells;  // (row, col) -> value
  std::map<int32_t, uint16_t> heights;                  // rows that have a vector -> height
  const double values[] = {1, -7, 300, 100000, 1.5, 0.1234567890123456, 12.25, 0};
  const auto store = [&](int32_t row, int32_t col) {
    const double v = values[next(8)];
    m.StoreFloat(col, row, int32_t(next(3)), v);
    cells[{row, col}] = v;
    heights.emplace(row, uint16_t(300));
  };
  int32_t first = 0;
  for (int group = 0; group < 120; ++group) {
    const std::string at = "seed " + std::to_string(kSeed) + ", group " + std::to_string(group);
    const int32_t n = 1 + int32_t(next(40));
    if (next(3) != 0) {
      for (int32_t r = first; r < first + n; ++r) {
        m.AddRow(r, 0);
        m.FindRow(r)->Height = uint16_t(20 + r % 400);
        heights[r] = uint16_t(20 + r % 400);
      }
    }
    std::vector<int32_t> rows;
    for (int32_t r = first; r < first + n; ++r) rows.push_back(r);
    const uint32_t order = next(6);
    if (order == 0) std::reverse(rows.begin(), rows.end());
    if (order == 1)
      for (size_t i = rows.size(); i > 1; --i) std::swap(rows[i - 1], rows[next(uint32_t(i))]);
    for (int32_t r : rows) {
      if (next(6) == 0) continue;  // a row left without cells
      std::vector<int32_t> cols;
      for (int32_t c = int32_t(next(3)), k = 1 + int32_t(next(14)); k > 0; --k)
        cols.push_back(c), c += next(5) == 0 ? 2 + int32_t(next(300)) : 1;
      if (next(8) == 0) std::reverse(cols.begin(), cols.end());
      for (int32_t c : cols) store(r, c);
      if (next(5) == 0) {  // a cell of an earlier row goes, or is stored again
        const auto it = cells.lower_bound({first + int32_t(next(uint32_t(n))), 0});
        if (it != cells.end()) {
          const auto [row, col] = it->first;
          if (next(2) == 0) {
            store(row, col);
          } else {
            m.DeleteCell(col, row);
            cells.erase(it);
            if (cells.lower_bound({row, 0}) == cells.lower_bound({row + 1, 0})) heights.erase(row);
          }
        }
      }
    }
    first += n + (next(4) == 0 ? int32_t(next(600)) : 0);
    for (const auto& [rc, v] : cells) ASSERT_EQ(m.GetFloat(m.FindCell(rc.second, rc.first)), v) << at;
    using Cells = std::vector<std::pair<std::pair<int32_t, int32_t>, double>>;
    Cells seen;
    m.BeginIterate(0);
    while (m.IterateNext()) seen.push_back({{m.IterCellRow(), m.IterCellCol()}, m.GetFloat(m.IterCell())});
    ASSERT_EQ(seen, Cells(cells.begin(), cells.end())) << at;
    for (int32_t r = 0; r < first; ++r) {
      const auto h = heights.find(r);
      ASSERT_EQ(m.FindRow(r) != nullptr, h != heights.end()) << at << ", row " << r;
      if (h != heights.end()) {
        ASSERT_EQ(uint16_t(m.FindRow(r)->Height), h->second) << at << ", row " << r;
      }
    }
  }
}

// A file gives the headers of a group of rows before their cells: each row that then grows moves
// behind the others in its block, and every row keeps its header, its cells and its place in the
// row order.
TEST(CellStore_RowOrder, HeadersFirstThenCellsRowByRow) {
  CountingStyles styles;
  TXLSCellMMU m(0, nullptr, &styles);
  for (int32_t r = 0; r < 40; ++r) m.AddRow(r, r % 3);
  for (int32_t r = 0; r < 40; ++r)
    for (int32_t c = 0; c < 6; ++c) m.StoreFloat(c * 2, r, 0, r * 100 + c + 0.25);
  std::vector<std::pair<int32_t, int32_t>> order;
  m.BeginIterate(0);
  while (m.IterateNext()) {
    order.push_back({m.IterCellRow(), m.IterCellCol()});
    EXPECT_EQ(m.GetFloat(m.IterCell()), m.IterCellRow() * 100 + m.IterCellCol() / 2 + 0.25);
  }
  ASSERT_EQ(order.size(), 240u);
  EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
  // The same rows made one after the other, each with its header: the same bytes row by row.
  CountingStyles styles2;
  TXLSCellMMU in(0, nullptr, &styles2);
  for (int32_t r = 0; r < 40; ++r) {
    in.AddRow(r, r % 3);
    for (int32_t c = 0; c < 6; ++c) in.StoreFloat(c * 2, r, 0, r * 100 + c + 0.25);
  }
  for (int32_t r = 0; r < 40; ++r) {
    EXPECT_EQ(uint16_t(m.FindRow(r)->Style), r % 3) << r;
    EXPECT_EQ(RowBytes(m, r), RowBytes(in, r)) << r;
  }
  EXPECT_EQ(styles.Uses, styles2.Uses);
}

// Block areas come from the store's page pool: a sheet filled row by row grows its last block in
// place over several batches; blocks edited afterwards move, blocks emptied give their area up,
// and blocks that keep moving end up on the heap. Every cell keeps its value throughout.
TEST(CellStore_Pool, FillInOrderThenEditMoveAndDeleteBlocks) {
  TXLSCellMMU m(0, nullptr, nullptr);
  std::map<std::pair<int32_t, int32_t>, double> ref;
  const auto store = [&](int32_t row, int32_t col, double v) {
    m.StoreFloat(col, row, 0, v);
    ref[{row, col}] = v;
  };
  const auto check = [&](const char* when) {
    for (const auto& [rc, v] : ref) ASSERT_EQ(m.GetFloat(m.FindCell(rc.second, rc.first)), v) << when;
    size_t n = 0;
    m.BeginIterate(0);
    while (m.IterateNext()) ++n;
    ASSERT_EQ(n, ref.size()) << when;
  };
  for (int32_t r = 0; r < 6000; ++r)
    for (int32_t c = 0; c < 12; ++c) store(r, c, r * 1.25 + c / 7.0);
  check("filled in order");
  for (int32_t r = 3; r < 6000; r += 97) store(r, 300 + r % 50, -r - 0.5);  // earlier blocks grow elsewhere
  check("edited");
  m.DeleteRows(512, 1279);  // whole blocks and parts of blocks
  ref.erase(ref.lower_bound({512, 0}), ref.lower_bound({1280, 0}));
  check("rows deleted");
  for (int round = 0; round < 40; ++round) {  // blocks emptied and filled again, again and again
    m.DeleteRows(2048, 2303);
    ref.erase(ref.lower_bound({2048, 0}), ref.lower_bound({2304, 0}));
    for (int32_t r = 2048; r < 2304; r += 3) store(r, round % 7, round + r / 8.0);
    store(100, 400 + round, round);
  }
  check("emptied and refilled");
  m.Clear();
  ref.clear();
  store(7, 7, 7.5);
  check("after clearing");
  // Two blocks growing in turn move each other out of place until the pool closes.
  for (int32_t c = 0; c < 4000; ++c) {
    store(0, c, c + 0.5);
    store(256, c, -c - 0.5);
  }
  check("two blocks in turn");
}

// A sheet of a few cells takes its pool's first batch from the heap: no mapping of its own and
// 2 KB (a workbook of ten thousand such sheets held a populated 16 KB mapping for each); a sheet
// of many cells goes on to page buffers as before.
TEST(CellStore_Pool, FewCellsTakeNoMappingOfTheirOwn) {
  TXLSCellMMU m(0, nullptr, nullptr);
  m.StoreFloat(0, 0, 0, 1.5);
  m.StoreFloat(2, 3, 0, 2.5);
  EXPECT_EQ(detail::TCellStoreProbe::PoolMappings(m), 0u);
  EXPECT_LE(detail::TCellStoreProbe::PoolBytes(m), 2048u);
  EXPECT_EQ(m.GetFloat(m.FindCell(2, 3)), 2.5);
  for (int32_t r = 0; r < 2000; ++r)
    for (int32_t c = 0; c < 8; ++c) m.StoreFloat(c, r, 0, r + c / 8.0);
  EXPECT_GT(detail::TCellStoreProbe::PoolMappings(m), 0u);
  for (int32_t r = 0; r < 2000; r += 37) ASSERT_EQ(m.GetFloat(m.FindCell(5, r)), r + 5 / 8.0);
}

// A sheet whose first block grows through the small batches (leaving them behind) keeps its later
// blocks in the pool, grown in place, not on the heap grown by reallocation (a sheet of many
// formula cells a row did so, a tenth of its load in realloc).
TEST(CellStore_Pool, FirstBlockPastTheSmallBatchesLeavesThePoolOpen) {
  // Blocks of 256 rows of 11-byte cells from 46 KB to 184 KB: past the small batches (82 KB),
  // some of them by less than the batches left behind.
  for (int32_t cols = 16; cols <= 64; cols += 4) {
    TXLSCellMMU m(0, nullptr, nullptr);
    constexpr int32_t kRows = 256 * 8;
    for (int32_t r = 0; r < kRows; ++r)
      for (int32_t c = 0; c < cols; ++c) m.StoreFloat(c, r, 1, r + c / 3.0);
    EXPECT_EQ(detail::TCellStoreProbe::HeapBlocks(m), 0u) << cols << " cells a row";
    for (int32_t r = 0; r < kRows; r += 97)
      ASSERT_EQ(m.GetFloat(m.FindCell(cols - 1, r)), r + (cols - 1) / 3.0);
  }
}

// Rows of two blocks filled in turn, each row in column order, the second block's from its last
// row up (a file whose rows go up and down): neither block lies last in the pool when it grows,
// so both move at each step in the pool until it closes, and then, past 256 KB, grow on pages of
// their own, remapped, not copied. The bytes of stored cells copied again stay under half of those
// stored (0.44 of them; reallocated on the heap at every step, the blocks were copied 1.5 times
// over); every cell reads back, also after one block is emptied.
TEST(CellStore_Pool, BlocksGrowingInTurnAreNotCopiedAtEachStep) {
  TCellStoreWork work;  // outlives the store that adds to it
  TXLSCellMMU m(0, nullptr, nullptr);
  detail::TCellStoreProbe::CountWorkIn(m, &work);
  constexpr int32_t kCols = 1500;  // 12 KB of 8-byte numbers a row, 3 MB a block
  const auto value = [](int32_t r, int32_t c) { return c + r / 3.0; };
  for (int32_t k = 0; k < 256; ++k)
    for (const int32_t r : {k, 511 - k})
      for (int32_t c = 0; c < kCols; ++c) m.StoreFloat(c, r, 0, value(r, c));
  const uint64_t stored = uint64_t(512) * kCols * sizeof(double);
  EXPECT_LT(work.BytesMoved, stored / 2);
  EXPECT_EQ(detail::TCellStoreProbe::HeapBlocks(m), 2u);
  const auto check = [&](int32_t fromRow, const char* when) {
    int64_t n = 0, wrong = 0;
    m.BeginIterate(0);
    while (m.IterateNext()) {
      ++n;
      wrong += m.GetFloat(m.IterCell()) != value(m.IterCellRow(), m.IterCellCol());
    }
    EXPECT_EQ(n, int64_t(512 - fromRow) * kCols) << when;
    EXPECT_EQ(wrong, 0) << when;
  };
  check(0, "filled");
  m.DeleteRows(0, 255);  // the first block's pages given back
  check(256, "first block emptied");
}

}  // namespace
}  // namespace xls

namespace xls {
namespace {

TEST(CellItems_Strings, BadIndexRaisesBeforeWritingAndRowDeletionReleases) {
  TXc12DataSST sst;
  TXLSCellMMU m(0, &sst, nullptr);
  EXPECT_THROW(m.StoreString(0, 0, 0, 5), XLSRWException);
  EXPECT_EQ(m.FindRow(0), nullptr);
  m.StoreString(0, 0, 0, u"kept");
  m.StoreString(0, 1, 0, u"gone");
  m.StoreString(1, 1, 0, u"gone");
  EXPECT_EQ(sst.GetItems(1)->RefCount, 2);
  m.DeleteRows(1, 1);
  EXPECT_EQ(sst.TotalCount(), 1);  // the rows' string uses were given back
  EXPECT_EQ(m.GetString(m.FindCell(0, 0)), u"kept");
  m.StoreString(1, 0, 4, u"styled");
  m.ClearCell(1, 0);  // a blank with the style stays; the string's use goes
  EXPECT_TRUE(m.GetBlank(1, 0));
  EXPECT_EQ(sst.TotalCount(), 1);
}

}  // namespace
}  // namespace xls

namespace xls {
namespace {

TEST(CellItems_Formula, DataTableBodyAndTableDataRoundTrip) {
  TXLSCellMMU m(0, nullptr, nullptr);
  auto& h = m.FormulaHelper();
  h.Clear();
  h.FCol = 5, h.FRow = 9, h.FStyle = 3;
  h.FFormulaType = TXLSCellFormulaType::xcftDataTable;
  h.FTableOptions = 0x0C;
  h.SetStrR1(u"B2");  // also marks the table data
  h.SetStrR2(u"C70000");
  h.SetAsFloat(-2.5);
  EXPECT_EQ(h.AllocSize(), 1 + 2 + 8 + 17 + 13);
  m.StoreFormula();
  const TXLSCellItem c = m.FindCell(5, 9);
  EXPECT_EQ(MMURead16(c.Data), 41);
  const uint8_t* ptgs;
  ASSERT_EQ(m.GetFormulaPtgs(c, ptgs), 14);
  EXPECT_EQ(std::vector<uint8_t>(ptgs, ptgs + 14),
            (std::vector<uint8_t>{0xBA, 0x0C, 1, 0, 1, 0, 0, 0, 2, 0, 0x6F, 0x11, 0x01, 0}));
  m.RetriveFormula(c);
  EXPECT_EQ(h.FFormulaType, TXLSCellFormulaType::xcftDataTable);
  EXPECT_TRUE(h.FIsTABLE);
  EXPECT_EQ(h.StrR1(), u"B2");
  EXPECT_EQ(h.StrR2(), u"C70000");
  EXPECT_EQ(h.FStyle, 3);
  EXPECT_EQ(h.AsFloat(), -2.5);
  // Re-storing what was read gives the same bytes.
  const std::vector<uint8_t> before(c.Data, c.Data + 2 + 41);
  h.FCol = 6, h.FRow = 9;
  m.StoreFormula();
  const TXLSCellItem d = m.FindCell(6, 9);
  EXPECT_EQ(std::vector<uint8_t>(d.Data, d.Data + 2 + 41), before);
}

}  // namespace
}  // namespace xls

namespace xls {
namespace {

// One cell of a fill: numbers of several kinds, a styled blank and a formula item (sized).
struct FillCell {
  int32_t Row, Col;
  double Value;
};

void StoreFillCell(TXLSCellMMU& m, const FillCell& f) {
  if (f.Col % 11 == 5) {
    auto& h = m.FormulaHelper();
    h.Clear();
    h.FCol = f.Col, h.FRow = f.Row, h.FStyle = 2;
    h.FFormula = u"A1+" + std::u16string(size_t(f.Col % 4), u'1');
    h.SetAsFloat(f.Value);
    m.StoreFormula();
  } else if (f.Col % 13 == 7) {
    m.StoreBlank(f.Col, f.Row, 3);
  } else {
    m.StoreFloat(f.Col, f.Row, f.Col % 3, f.Value);
  }
}

// Cells stored in any order end as the same row bytes as cells stored in order, whatever reads
// or changes come between the stores; a cell stored twice keeps its later value.
TEST(CellStore_Order, AnyOrderGivesTheInOrderBytes) {
  std::vector<FillCell> cells;
  for (int32_t r : {0, 1, 2, 255, 256, 300, 70000})
    for (int32_t c = 0; c < 400; c += 1 + (r + c) % 5)
      cells.push_back({r, c, r * 1000.0 + c + (c % 2 ? 0.5 : 0)});
  TXLSCellMMU inOrder(0, nullptr, nullptr);
  for (const FillCell& f : cells) StoreFillCell(inOrder, f);

  uint32_t seed = 99;
  const auto next = [&seed](uint32_t n) {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) % n;
  };
  struct Case {
    const char* Name;
    std::vector<FillCell> Order;
    bool ReadBetween;
  };
  std::vector<FillCell> reversed(cells.rbegin(), cells.rend());
  std::vector<FillCell> byColumn = cells;
  std::stable_sort(byColumn.begin(), byColumn.end(),
                   [](const FillCell& a, const FillCell& b) { return a.Col < b.Col; });
  std::vector<FillCell> shuffled = cells;
  for (size_t i = shuffled.size(); i > 1; --i) std::swap(shuffled[i - 1], shuffled[next(uint32_t(i))]);
  std::vector<FillCell> overwritten = shuffled;  // every cell first with another value, then its own
  for (FillCell& f : overwritten) f.Value = -f.Value - 3;
  overwritten.insert(overwritten.end(), reversed.begin(), reversed.end());
  const Case cases[] = {{"right to left", reversed, false},
                        {"column by column", byColumn, false},
                        {"shuffled", shuffled, false},
                        {"shuffled, read between", shuffled, true},
                        {"stored twice", overwritten, false}};
  for (const Case& k : cases) {
    TXLSCellMMU m(0, nullptr, nullptr);
    for (size_t i = 0; i < k.Order.size(); ++i) {
      StoreFillCell(m, k.Order[i]);
      if (k.ReadBetween && i % 37 == 0) {
        const FillCell& f = k.Order[i / 2];
        EXPECT_EQ(m.FindCell(f.Col, f.Row).Data != nullptr, true) << k.Name;
      }
    }
    for (int32_t r : {0, 1, 2, 255, 256, 300, 70000})
      EXPECT_EQ(RowBytes(m, r), RowBytes(inOrder, r)) << k.Name << " row " << r;
    std::vector<std::pair<int32_t, int32_t>> seen;
    m.BeginIterate(0);
    while (m.IterateNext()) seen.push_back({m.IterCellRow(), m.IterCellCol()});
    EXPECT_EQ(seen.size(), cells.size()) << k.Name;
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end())) << k.Name;
  }
}

// Full rows of 16,384 columns filled right to left: linear in the cells, counted as the bytes of
// stored cells the store copies again (a row rewritten for every cell copies thousands of bytes
// per cell: 16,384 columns of about 5 bytes, half a row on average); every cell reads back.
TEST(CellStore_Order, FullRowsRightToLeftLoadInLinearTime) {
  TCellStoreWork work;  // outlives the store that adds to it
  TXLSCellMMU m(0, nullptr, nullptr);
  detail::TCellStoreProbe::CountWorkIn(m, &work);
  constexpr int32_t kRows = 40;
  for (int32_t r = 0; r < kRows; ++r) {
    m.AddRow(r, 0);
    for (int32_t c = XLS_MAXCOL; c >= 0; --c) m.StoreFloat(c, r, 0, c + r * 0.5);
  }
  int64_t n = 0;
  double sum = 0;
  m.BeginIterate(0);
  while (m.IterateNext()) ++n, sum += m.GetFloat(m.IterCell()) - m.IterCellCol();
  EXPECT_EQ(n, int64_t(kRows) * (XLS_MAXCOL + 1));
  EXPECT_EQ(sum, (XLS_MAXCOL + 1) * 0.5 * (kRows * (kRows - 1) / 2));
  EXPECT_EQ(m.GetFloat(m.FindCell(XLS_MAXCOL, kRows - 1)), XLS_MAXCOL + (kRows - 1) * 0.5);
  const double movedPerCell = double(work.BytesMoved) / double(n);
  EXPECT_LE(movedPerCell, 64.0);
}

}  // namespace
}  // namespace xls

namespace xls {
namespace {

// Counts uses per cell format and raises, as the style sheet does, for a format it does not have
// (from 100 on), before counting.
class StrictStyles : public CountingStyles {
 public:
  void UseStyle(int32_t xf) override {
    if (xf >= 100) throw std::out_of_range("no such cell format");
    CountingStyles::UseStyle(xf);
  }
};

// What a cell of the appends below holds.
struct AppendedCell {
  char Type;  // 'f' number, 'b' Boolean, '-' blank
  double Value;
  int32_t Style;
  bool operator==(const AppendedCell&) const = default;
};

AppendedCell ReadAppended(TXLSCellMMU& m, int32_t col, int32_t row) {
  const TXLSCellItem c = m.FindCell(col, row);
  switch (m.CellType(c)) {
    case TXLSCellType::xctFloat:
      return {'f', m.GetFloat(c), m.GetStyle(c)};
    case TXLSCellType::xctBoolean:
      return {'b', m.GetBoolean(c) ? 1.0 : 0.0, m.GetStyle(c)};
    case TXLSCellType::xctBlank:
      return {'-', 0, m.GetStyle(c)};
    default:
      return {'?', 0, 0};
  }
}

void StoreAppended(TXLSCellMMU& m, int32_t col, int32_t row, const AppendedCell& a) {
  if (a.Type == 'f')
    m.StoreFloat(col, row, a.Style, a.Value);
  else if (a.Type == 'b')
    m.StoreBoolean(col, row, a.Style, a.Value != 0);
  else
    m.StoreBlank(col, row, a.Style);
}

// Rows filled in column order across a block boundary (rows 250 to 261), each with runs longer
// than a run holds (127 items), kinds and styles that change the item code, and room that runs
// out in the block's area; between the appends, at a fixed seed, the cells of the row are read,
// restyled, overwritten, cleared and deleted, and the row's header is rewritten. Every cell is
// checked against a plain map, and at the end every row's bytes and the use counts against a
// store filled from that map right to left (the settling road, which writes each row anew).
TEST(CellStore_Append, ReadsAndEditsBetweenAppendsSeeEveryCell) {
  StrictStyles styles;
  TXLSCellMMU m(0, nullptr, &styles);
  std::map<std::pair<int32_t, int32_t>, AppendedCell> ref;  // (row, col) -> cell
  std::map<int32_t, int32_t> rowStyles;
  uint32_t seed = 2024;
  const auto next = [&seed](uint32_t n) {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) % n;
  };
  const auto valueOf = [](int32_t r, int32_t c) -> AppendedCell {
    const int32_t style = c < 150 ? 0 : c % 3;
    if (c < 200) return {'f', double(c % 100), style};    // whole, one byte
    if (c % 17 == 0) return {'b', double(c % 2), style};  // Boolean
    if (c % 19 == 0) return {'-', 0, 1 + c % 2};          // blank (always styled)
    if (c % 5 == 0) return {'f', r + c / 4.0, style};     // quarters: hundredths or whole
    return {'f', r * 1000.0 + c / 7.0, style};            // full doubles
  };
  int edits = 0;
  for (int32_t r = 250; r <= 261; ++r) {
    for (int32_t c = 0; c < 330; ++c) {
      const AppendedCell a = valueOf(r, c);
      StoreAppended(m, c, r, a);
      ref[{r, c}] = a;
      if (next(6) != 0) continue;
      ++edits;
      const int32_t earlier = int32_t(next(uint32_t(c + 1)));
      switch (next(7)) {
        case 0:  // a read
          if (auto it = ref.find({r, earlier}); it != ref.end()) {
            ASSERT_EQ(ReadAppended(m, earlier, r), it->second) << r << "," << c;
          }
          break;
        case 1:  // a new style, in place or re-packed
          if (ref.find({r, earlier}) != ref.end()) {
            const int32_t s = int32_t(next(4));
            m.SetStyle(earlier, r, s);
            ref[{r, earlier}].Style = s;
          }
          break;
        case 2:  // the row's header rewritten
          rowStyles[r] = int32_t(next(3));
          m.AddRow(r, rowStyles[r]);
          break;
        case 3:  // the cell just written deleted: the next append leaves a gap
          m.DeleteCell(c, r);
          ref.erase({r, c});
          break;
        case 4: {  // an earlier styled cell or a gap overwritten (a styled cell keeps its format)
          const auto it = ref.find({r, earlier});
          if (it != ref.end() && it->second.Style == 0) break;
          m.UpdateFloatOF(earlier, r, -1.25 * c, 2);
          ref[{r, earlier}] = {'f', -1.25 * c, it != ref.end() ? it->second.Style : 2};
          break;
        }
        case 5:  // an earlier cell cleared: a styled one becomes a blank, another goes
          if (auto it = ref.find({r, earlier}); it != ref.end()) {
            m.ClearCell(earlier, r);
            if (it->second.Type == '-') break;
            if (it->second.Style)
              it->second = {'-', 0, it->second.Style};
            else
              ref.erase(it);
          }
          break;
        default:  // the block manager handed out
          m.BlockManager();
          break;
      }
    }
  }
  EXPECT_GT(edits, 300);
  for (const auto& [rc, a] : ref)
    ASSERT_EQ(ReadAppended(m, rc.second, rc.first), a) << rc.first << "," << rc.second;
  std::vector<std::pair<int32_t, int32_t>> seen;
  m.BeginIterate(0);
  while (m.IterateNext()) seen.push_back({m.IterCellRow(), m.IterCellCol()});
  std::vector<std::pair<int32_t, int32_t>> want;
  for (const auto& [rc, a] : ref) want.push_back(rc);
  EXPECT_EQ(seen, want);

  StrictStyles otherStyles;
  TXLSCellMMU other(0, nullptr, &otherStyles);
  for (const auto& [r, s] : rowStyles) other.AddRow(r, s);
  for (auto it = ref.rbegin(); it != ref.rend(); ++it)
    StoreAppended(other, it->first.second, it->first.first, it->second);
  for (int32_t r = 250; r <= 261; ++r) EXPECT_EQ(RowBytes(m, r), RowBytes(other, r)) << "row " << r;
  std::erase_if(styles.Uses, [](const auto& u) { return u.second == 0; });
  std::erase_if(otherStyles.Uses, [](const auto& u) { return u.second == 0; });
  EXPECT_EQ(styles.Uses, otherStyles.Uses);
}

// Rows of several lengths filled in order: each block grows in place a little at a time and
// keeps little room it does not use (fresh pages are costly), whatever its size.
TEST(CellStore_Append, BlocksFilledInOrderKeepLittleUnusedRoom) {
  for (int32_t cols : {3, 10, 17, 40}) {
    TXLSCellMMU m(0, nullptr, nullptr);
    for (int32_t r = 0; r < 1024; ++r)
      for (int32_t c = 0; c < cols; ++c) m.StoreFloat(c, r, 0, r + c / 7.0);
    ASSERT_EQ(m.BlockCount(), 4u);
    for (size_t b = 0; b < m.BlockCount(); ++b)
      EXPECT_LE(m.Blocks(b).Capacity, size_t(m.Blocks(b).MemSize) + 1024) << cols << " columns, block " << b;
    EXPECT_EQ(m.GetFloat(m.FindCell(cols - 1, 1023)), 1023 + (cols - 1) / 7.0);
  }
}

// The used area over rows whose first cells lie behind long gaps (several gap runs of at most
// 127 columns each), a row header without cells, and rows in two blocks.
TEST(CellStore_Dimensions, FirstColumnsBehindLongGaps) {
  TXLSCellMMU m(0, nullptr, nullptr);
  m.StoreFloat(300, 4, 0, 1.5);
  m.StoreFloat(16383, 4, 0, 2);
  m.AddRow(2, 0);
  m.StoreFloat(254, 260, 0, 3);
  EXPECT_FALSE(m.CalcDimensions());
  EXPECT_EQ(m.FDimension, (TXLSCellArea{2, 260, 254, 16383}));
  m.StoreFloat(127, 261, 0, 4);
  int32_t c1, c2;
  m.CalcRowDimensions(261, c1, c2);
  EXPECT_EQ(c1, 127);
  EXPECT_EQ(c2, 254);
  m.CalcRowDimensions(3, c1, c2);  // block 0: rows 2 (no cells) and 4
  EXPECT_EQ(c1, 300);
  EXPECT_EQ(c2, 16383);
}

// A bad column, row or style, and a style the counter does not know, in the middle of a run of
// appends: each raises and leaves the row's bytes, the store's size and the use counts as they
// were, and the run goes on as if they had not been tried. A row header with an unknown style
// makes no row.
TEST(CellStore_Append, BadPlaceOrStyleInARunLeavesTheStoreUnchanged) {
  StrictStyles styles;
  TXLSCellMMU m(0, nullptr, &styles);
  StrictStyles cleanStyles;
  TXLSCellMMU clean(0, nullptr, &cleanStyles);
  for (int32_t c = 0; c < 300; ++c) {
    const double v = c % 4 ? c / 8.0 : c;
    m.StoreFloat(c, 7, c % 2, v);
    clean.StoreFloat(c, 7, c % 2, v);
    if (c % 50 != 25) continue;
    const auto bytes = RowBytes(m, 7);
    const size_t used = m.MemoryUsed();
    const auto uses = styles.Uses;
    EXPECT_THROW(m.StoreFloat(c + 1, 7, 150, 1.5), std::out_of_range);
    EXPECT_THROW(m.StoreFloat(c + 1, 7, 70000, 1.5), XLSRWException);
    EXPECT_THROW(m.StoreFloat(16384, 7, 0, 1.5), XLSRWException);
    EXPECT_THROW(m.StoreBoolean(c + 1, -1, 0, true), XLSRWException);
    EXPECT_THROW(m.StoreBlank(c + 1, 7, 100), std::out_of_range);
    EXPECT_THROW(m.AddRow(8, 100), std::out_of_range);
    EXPECT_EQ(RowBytes(m, 7), bytes) << c;
    EXPECT_EQ(m.MemoryUsed(), used) << c;
    EXPECT_EQ(styles.Uses, uses) << c;
    EXPECT_EQ(m.FindRow(8), nullptr) << c;
  }
  EXPECT_EQ(RowBytes(m, 7), RowBytes(clean, 7));
  EXPECT_EQ(styles.Uses, cleanStyles.Uses);
  EXPECT_EQ(styles.Uses[0], 1 + 150);  // the row, and the unstyled half of the cells
  EXPECT_EQ(styles.Uses[1], 150);
}

}  // namespace
}  // namespace xls
