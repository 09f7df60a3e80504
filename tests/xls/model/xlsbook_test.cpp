// The spreadsheet component over workbooks built in memory: text search, cell text, sheet names,
// clearing, and ranges bound after a load.
#include "xls/model/xlsbook.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>

#include "platform/textcodec.h"
#include "xls/model/xlscellmmu.h"
#include "xls/model/xlsformattedobj.h"
#include "xls/model/xlsnames.h"
#include "xls/model/xlssheetlists.h"
#include "xls/model/xlssst.h"
#include "xls/model/xlsstylesheet.h"
#include "xls/model/xlsworkbookdata.h"
#include "xls/model/xlsworksheetdata.h"

namespace xls {
namespace {

FormatSettings PointSettings() {
  FormatSettings fs;
  fs.DecimalSeparator = u'.';
  fs.ThousandSeparator = u',';
  return fs;
}

struct Hit {
  int32_t Sheet, Col, Row, Pos;
  bool operator==(const Hit&) const = default;
};

// Every hit of `text`; with `rowsEntered`, the rows the search's walks entered added to it.
std::vector<Hit> AllHits(TXLSBook& book, std::u16string_view text, bool ci = true,
                         uint64_t* rowsEntered = nullptr) {
  std::vector<Hit> hits;
  uint64_t rows = 0;
  book.BeginFindText();
  while (book.FindText(text, ci, rows) && hits.size() < 1000) {
    TXLSWorksheet* s = book.Items(size_t(book.CurrFindSheet()));
    hits.push_back({book.CurrFindSheet(), s->CurrFindCol(), s->CurrFindRow(), s->CurrFindPos()});
  }
  if (rowsEntered) *rowsEntered += rows;
  return hits;
}

TEST(Book_Search, FindsCaseBlindFromPositionAndEndsThere) {
  TXLSBook book(PointSettings());
  book.Items(0)->SetAsString(2, 2, u"abc");
  EXPECT_EQ(AllHits(book, u"B"), (std::vector<Hit>{{0, 2, 2, 2}}));
  // After the end, FindText stays false until BeginFindText.
  EXPECT_FALSE(book.FindText(u"a", true));
  EXPECT_TRUE(AllHits(book, u"B", false).empty());
}

TEST(Book_Search, OverlappingHitsInOneCellThenNextCell) {
  TXLSBook book(PointSettings());
  book.Items(0)->SetAsString(0, 0, u"xxx");
  book.Items(0)->SetAsString(1, 0, u"x");
  book.Items(0)->SetAsString(0, 1, u"yxy");
  EXPECT_EQ(AllHits(book, u"x"),
            (std::vector<Hit>{{0, 0, 0, 1}, {0, 0, 0, 2}, {0, 0, 0, 3}, {0, 1, 0, 1}, {0, 0, 1, 2}}));
  EXPECT_EQ(AllHits(book, u"xx"), (std::vector<Hit>{{0, 0, 0, 1}, {0, 0, 0, 2}}));
}

TEST(Book_Search, FoldsOnlyAsciiLetters) {
  TXLSBook book(PointSettings());
  book.Items(0)->SetAsString(0, 0, u"\u00C4pfel");  // capital A-umlaut
  EXPECT_TRUE(AllHits(book, u"\u00E4pfel").empty());
  EXPECT_EQ(AllHits(book, u"\u00C4PFEL").size(), 1u);
  EXPECT_EQ(AllHits(book, u"\u00C4pFeL").size(), 1u);
  EXPECT_TRUE(AllHits(book, u"\u00C4PFEL", false).empty());
}

TEST(Book_Search, CellKindsGiveTheirTexts) {
  TXLSBook book(PointSettings());
  TXLSWorksheet* s = book.Items(0);
  s->SetAsFloat(0, 0, 1234.5);
  s->SetAsBoolean(1, 0, true);
  s->SetAsError(2, 0, TXc12CellError::errDiv0);
  s->SetAsFloat(3, 0, 1e20);
  s->SetAsFloat(4, 0, 0.1 + 0.2);
  EXPECT_EQ(AllHits(book, u"1234.5").size(), 1u);
  EXPECT_TRUE(AllHits(book, u"1,234.50").empty());
  EXPECT_EQ(AllHits(book, u"TRUE"), (std::vector<Hit>{{0, 1, 0, 1}}));
  EXPECT_EQ(AllHits(book, u"#DIV/0!"), (std::vector<Hit>{{0, 2, 0, 1}}));
  EXPECT_EQ(s->GetAsString(3, 0), u"1E20");
  EXPECT_EQ(s->GetAsString(4, 0), u"0.3");
  EXPECT_EQ(s->GetAsString(9, 9), u"");
}

TEST(Book_Search, DecimalSeparatorOfTheSettings) {
  FormatSettings fs = PointSettings();
  fs.DecimalSeparator = u',';
  TXLSBook book(fs);
  book.Items(0)->SetAsFloat(0, 0, 12.5);
  book.Items(0)->SetAsString(1, 0, u"7,25");
  EXPECT_EQ(book.Items(0)->GetAsString(0, 0), u"12,5");
  EXPECT_DOUBLE_EQ(book.Items(0)->GetAsFloat(1, 0), 7.25);
}

TEST(Book_Search, BooleanTexts) {
  TXLSBook book(PointSettings());
  book.Items(0)->SetAsBoolean(0, 0, false);
  book.Items(0)->SetAsBoolean(1, 0, true);
  EXPECT_EQ(book.Items(0)->GetAsString(0, 0), u"FALSE");
  EXPECT_EQ(book.Items(0)->GetAsString(1, 0), u"TRUE");
}

// Formula cells written through the store's staging record.
void StoreFormula(TXLSWorksheet& s, int32_t col, int32_t row, std::u16string formula, TXLSCellType type,
                  const std::function<void(TXLSFormulaHelper&)>& result) {
  TXLSFormulaHelper& h = s.Cells().FormulaHelper();
  h.Clear();
  h.FCol = col;
  h.FRow = row;
  h.FStyle = 0;
  h.FFormula = std::move(formula);
  h.FCellType = type;
  result(h);
  s.Cells().StoreFormula();
}

TEST(Book_Search, FormulaCellsGiveCachedResultsNotTheirText) {
  TXLSBook book(PointSettings());
  TXLSWorksheet& s = *book.Items(0);
  StoreFormula(s, 0, 0, u"CONCAT(\"Wi\",\"dget\")", TXLSCellType::xctStringFormula,
               [](auto& h) { h.SetAsString(u"Widget"); });
  StoreFormula(s, 1, 0, u"1/0", TXLSCellType::xctErrorFormula,
               [](auto& h) { h.SetAsError(TXc12CellError::errDiv0); });
  StoreFormula(s, 2, 0, u"1=1", TXLSCellType::xctBooleanFormula, [](auto& h) { h.SetAsBoolean(true); });
  StoreFormula(s, 3, 0, u"SUM(A9:A10)", TXLSCellType::xctFloatFormula, [](auto& h) { h.SetAsFloat(2.5); });
  EXPECT_EQ(s.GetAsString(0, 0), u"Widget");
  EXPECT_EQ(s.GetAsString(1, 0), u"#DIV/0!");
  EXPECT_EQ(s.GetAsString(2, 0), u"TRUE");
  EXPECT_EQ(s.GetAsString(3, 0), u"2.5");
  EXPECT_EQ(AllHits(book, u"widget").size(), 1u);
  EXPECT_TRUE(AllHits(book, u"CONCAT").empty());
  EXPECT_TRUE(AllHits(book, u"SUM").empty());
  book.SetShowFormulas(true);
  EXPECT_EQ(s.GetAsString(3, 0), u"SUM(A9:A10)");
  EXPECT_EQ(s.GetAsFormula(0, 0), u"CONCAT(\"Wi\",\"dget\")");
  EXPECT_THROW(s.GetAsFormula(5, 5), XLSRWException);
  // [n] at the start names external workbook n.
  book.Manager().XLinks().Add()->FExternalBook.FFilename = u"Prices.xlsx";
  StoreFormula(s, 4, 0, u"[1]Rates!A1", TXLSCellType::xctFloatFormula, [](auto& h) { h.SetAsFloat(1); });
  StoreFormula(s, 5, 0, u"[2]Rates!A1", TXLSCellType::xctFloatFormula, [](auto& h) { h.SetAsFloat(1); });
  EXPECT_EQ(s.GetAsFormula(4, 0), u"[Prices.xlsx]Rates!A1");
  EXPECT_EQ(s.GetAsFormula(5, 0), u"[2]Rates!A1");
}

// The search reads cell texts in place (shared-string entries, number texts on the stack); the
// reference below walks the same cells through GetAsString, the plain text of every cell, and
// says where each call of FindText must stop.
struct RefCell {
  int32_t Col, Row;
  std::u16string Text;
};

std::vector<RefCell> RefCells(TXLSWorksheet& s) {
  std::vector<RefCell> cells;
  s.CalcDimensions();
  for (int32_t r = s.FirstRow(); r <= s.LastRow(); ++r)
    for (int32_t c = s.FirstCol(); c <= s.LastCol(); ++c)
      if (s.GetCellType(c, r) != TXLSCellType::xctNone) cells.push_back({c, r, s.GetAsString(c, r)});
  return cells;
}

// Where the search stands: the cell and the 0-based place the next hit may start at.
struct RefCursor {
  size_t Cell = 0, From = 0;
};

std::optional<Hit> RefNext(const std::vector<RefCell>& cells, RefCursor& at, std::u16string_view key,
                           bool ci) {
  const std::u16string k = ci ? kws::AsciiUpperCopy(key) : std::u16string(key);
  for (; at.Cell < cells.size(); ++at.Cell, at.From = 0) {
    if (k.empty()) continue;
    const std::u16string t = ci ? kws::AsciiUpperCopy(cells[at.Cell].Text) : cells[at.Cell].Text;
    const size_t p = t.find(k, at.From);
    if (p == std::u16string::npos) continue;
    at.From = p + 1;
    return Hit{0, cells[at.Cell].Col, cells[at.Cell].Row, int32_t(p + 1)};
  }
  return std::nullopt;
}

// One sheet with every kind of cell text: 8-bit, 16-bit and rich shared strings, numbers of every
// form, Booleans, errors and formulas with cached results.
void FillEveryKind(TXLSBook& book) {
  TXLSWorksheet& s = *book.Items(0);
  s.SetAsString(0, 0, u"Needle and needlework");
  s.SetAsString(3, 0, u"Caf\u00e9 CAF\u00c9 e-E 1.5e-7");        // 8-bit with Latin-1 letters
  s.SetAsString(1, 1, u"\u03a9mega needle \u03c9MEGA \u0100a");  // 16-bit: units above 255
  book.SetCompressStrings(false);
  s.SetAsString(2, 1, u"wide ascii TRUE false 1234.5");  // 16-bit entry of ASCII text
  book.SetCompressStrings(true);
  TXc12DataSST& sst = book.Manager().SST();
  const std::vector<TXc12FontRun> runs{{0, nullptr}, {4, nullptr}};
  s.Cells().StoreString(4, 1, 0, sst.AddFormattedString(u"RichNEEDLE rich", runs));
  s.Cells().StoreString(5, 1, 0, sst.AddFormattedString(u"R\u0416ch needle", runs));  // rich and 16-bit
  s.SetAsString(6, 1, u"aaaa");
  s.SetAsString(7, 1, u"");
  // clang-format off
  const double numbers[] = {0, 1, -1, 123456, 1234.5, -0.001, 1.5e-7, 1e20, -1.25e100, 0.5 / 1.5, 1e15, 1e-5,
                            0.000015, 9007199254740993.0, -2.5, -7e-6, 100, 999999999999999.0};
  // clang-format on
  int32_t col = 0;
  for (double x : numbers) s.SetAsFloat(col++, 2, x);
  s.SetAsBoolean(0, 3, true);
  s.SetAsBoolean(1, 3, false);
  col = 2;
  for (int e = 1; e <= 8; ++e) s.SetAsError(col++, 3, TXc12CellError(e));
  s.SetAsBlank(11, 3);
  StoreFormula(s, 1, 5, u"CONCAT(\"ne\",\"edle\")", TXLSCellType::xctStringFormula,
               [](auto& h) { h.SetAsString(u"needle Needle"); });
  StoreFormula(s, 2, 5, u"1/0", TXLSCellType::xctErrorFormula,
               [](auto& h) { h.SetAsError(TXc12CellError::errDiv0); });
  StoreFormula(s, 3, 5, u"1=1", TXLSCellType::xctBooleanFormula, [](auto& h) { h.SetAsBoolean(true); });
  StoreFormula(s, 4, 5, u"SUM(E1:E2)*1.5", TXLSCellType::xctFloatFormula,
               [](auto& h) { h.SetAsFloat(-2.5e-9); });
  StoreFormula(s, 5, 5, u"2*3", TXLSCellType::xctFloatFormula, [](auto& h) { h.SetAsFloat(6); });
}

TEST(Book_Search, HitsAndOrderAgreeWithTheTextOfEveryCell) {
  // clang-format off
  const std::u16string_view keys[] = {
      u"needle", u"NEEDLE", u"nEEdLe", u"e", u"E", u"E-", u"e-7", u"1", u"-", u"0", u"00", u"3333", u"1.",
      u".", u",", u"5E", u"-1.25E", u"1E15", u"9.00719925474099E", u"TRUE", u"rue", u"fAlSe", u"#div",
      u"/0!", u"#N/A", u"A", u"N", u"I", u"F", u"aa", u"caf\u00e9", u"CAF\u00c9", u"\u00e9", u"\u03a9m",
      u"\u03c9m", u"\u0100A", u"\u0416", u"rich", u"sum(", u"*1.5", u"\"", u"2*", u"x", u""};
  // clang-format on
  for (const char16_t separator : {u'.', u','}) {
    FormatSettings fs = PointSettings();
    fs.DecimalSeparator = separator;
    TXLSBook book(fs);
    FillEveryKind(book);
    for (const bool formulas : {false, true}) {
      book.SetShowFormulas(formulas);
      const std::vector<RefCell> cells = RefCells(*book.Items(0));
      for (const std::u16string_view key : keys)
        for (const bool ci : {true, false}) {
          std::vector<Hit> expected;
          RefCursor at;
          while (auto h = RefNext(cells, at, key, ci)) expected.push_back(*h);
          EXPECT_EQ(AllHits(book, key, ci), expected) << kws::Utf16ToUtf8(key) << " ci " << ci << " formulas "
                                                      << formulas << " separator " << char(separator);
        }
    }
  }
}

TEST(Book_Search, NextCallWithAnotherKeywordGoesOnInTheSameCell) {
  TXLSBook book(PointSettings());
  FillEveryKind(book);
  const std::vector<RefCell> cells = RefCells(*book.Items(0));
  // Keywords taken in turn, each call going on from the previous call's hit.
  const std::u16string_view turns[] = {u"e", u"1", u"E", u"needle", u"e", u"a", u"-", u"0"};
  book.BeginFindText();
  RefCursor at;
  size_t calls = 0;
  for (bool found = true; found && calls < 1000; ++calls) {
    const std::u16string_view key = turns[calls % std::size(turns)];
    const std::optional<Hit> expected = RefNext(cells, at, key, true);
    found = book.FindText(key, true);
    ASSERT_EQ(found, expected.has_value()) << calls;
    TXLSWorksheet& s = *book.Items(0);
    if (found) {
      EXPECT_EQ((Hit{0, s.CurrFindCol(), s.CurrFindRow(), s.CurrFindPos()}), *expected) << calls;
    }
  }
  EXPECT_GE(calls, 14u);                    // 13 hits, then the end
  EXPECT_FALSE(book.FindText(u"e", true));  // the end holds until BeginFindText
}

TEST(Book_Search, CellChangedAfterAHitIsReadAfresh) {
  TXLSBook book(PointSettings());
  TXLSWorksheet& s = *book.Items(0);
  s.SetAsString(0, 0, u"first");
  s.SetAsString(1, 1, u"needle needle");
  s.SetAsString(199, 1, u"none");  // the area searched reaches column 199
  book.BeginFindText();
  ASSERT_TRUE(book.FindText(u"needle", true));
  EXPECT_EQ((Hit{0, s.CurrFindCol(), s.CurrFindRow(), s.CurrFindPos()}), (Hit{0, 1, 1, 1}));
  // Before the search goes on, the hit cell gets another text and the rows grow: the bytes of
  // row 2 move behind the longer row 1.
  s.SetAsString(1, 1, u"xx needle");
  for (int32_t c = 1; c < 199; ++c) s.SetAsString(c, 0, u"other text");
  s.SetAsString(150, 1, u"a needle");
  std::vector<Hit> hits;
  while (book.FindText(u"needle", true))
    hits.push_back({0, s.CurrFindCol(), s.CurrFindRow(), s.CurrFindPos()});
  EXPECT_EQ(hits, (std::vector<Hit>{{0, 1, 1, 4}, {0, 150, 1, 3}}));
}

TEST(Book_Search, OnlyExistingCellsAreVisitedFarCornersDoNotHang) {
  TXLSBook book(PointSettings());
  book.Items(0)->SetAsString(0, 0, u"first");
  book.Items(0)->SetAsString(XLS_MAXCOL, XLS_MAXROW, u"last");
  // The used area spans 17 billion positions; each of the 4 search calls enters at most the two
  // rows that hold cells, whatever lies between them (the miss enters both).
  uint64_t rows = 0;
  EXPECT_EQ(AllHits(book, u"S", true, &rows),
            (std::vector<Hit>{{0, 0, 0, 4}, {0, XLS_MAXCOL, XLS_MAXROW, 3}}));
  EXPECT_TRUE(AllHits(book, u"nothing", true, &rows).empty());
  EXPECT_LE(rows, 4u * 2u);
  EXPECT_GE(rows, 2u);
}

TEST(Book_Search, RowOrderAcrossSheetsAndEmptyBooks) {
  TXLSBook book(PointSettings());
  EXPECT_TRUE(AllHits(book, u"a").empty());  // one empty sheet
  book.Add();
  book.Items(1)->SetAsString(5, 3, u"key");
  book.Items(1)->SetAsString(1, 7, u"key");
  book.Items(1)->SetAsString(9, 3, u"key");
  book.BeginFindText();
  ASSERT_TRUE(book.FindText(u"KEY", true));
  EXPECT_EQ(book.CurrFindSheet(), 1);
  EXPECT_EQ(AllHits(book, u"key"), (std::vector<Hit>{{1, 5, 3, 1}, {1, 9, 3, 1}, {1, 1, 7, 1}}));
  EXPECT_TRUE(AllHits(book, u"").empty());
}

TEST(Book_Search, LongTextsAgreeWithTheTextOfEveryCell) {
  // Texts longer than a block of 16 places, the key standing at every place of a block, in the
  // last places and in both cases; 8-bit and 16-bit entries.
  TXLSBook book(PointSettings());
  TXLSWorksheet& s = *book.Items(0);
  int32_t row = 0;
  for (const bool compress : {true, false}) {
    book.SetCompressStrings(compress);
    for (size_t len : {15u, 16u, 17u, 31u, 32u, 33u, 47u, 70u})
      for (size_t at = 0; at + 6 <= len; ++at) {
        std::u16string t(len, u'n');  // only first units, as many candidate places as can be
        t.replace(at, 6, at % 2 ? u"NeEdlE" : u"needle");
        s.SetAsString(int32_t(at % 3), row++, t);
      }
    s.SetAsString(0, row++, std::u16string(40, u'N') + u"NEEDL");  // a key cut off at the end
    // Near misses: a unit one above the first unit ("o" after "n") right after it, then the rest
    // of the key.
    s.SetAsString(1, row++, u"nOeedle and more");
    s.SetAsString(2, row++, u"xnoeedle..");
  }
  const std::vector<RefCell> cells = RefCells(s);
  for (const std::u16string_view key : {u"needle", u"NEEDLE", u"n", u"nn", u"NeEdlE", u"eN", u"needlen"})
    for (const bool ci : {true, false}) {
      std::vector<Hit> expected;
      RefCursor at;
      while (auto h = RefNext(cells, at, key, ci)) expected.push_back(*h);
      if (expected.size() > 1000) expected.resize(1000);  // AllHits stops there
      EXPECT_EQ(AllHits(book, key, ci), expected) << kws::Utf16ToUtf8(key) << " ci " << ci;
    }
}

// A large sheet (several megabytes of stored cells, thousands of blocks of rows):
// 220,000 rows of four shared strings (70,000 different entries, so that the later ones are
// stored with 32-bit indexes) and four small numbers. No filler text holds "needle" or a digit.
class Book_LargeSearch : public testing::Test {
 protected:
  static constexpr int32_t kRows = 220000;
  static void SetUpTestSuite() {
    book_ = new TXLSBook(PointSettings());
    TXLSWorksheet& s = *book_->Items(0);
    TXc12DataSST& sst = book_->Manager().SST();
    std::vector<int32_t> entries;
    for (int32_t i = 0; i < 70000; ++i) entries.push_back(sst.FileAddString(Filler(i)));
    TXLSCellMMU& cells = s.Cells();
    for (int32_t r = 0; r < kRows; ++r) {
      for (int32_t c = 0; c < 4; ++c) cells.StoreString(c, r, 0, entries[size_t(r * 4 + c) % entries.size()]);
      for (int32_t c = 4; c < 8; ++c)
        cells.StoreFloat(c, r, 0, c == 7 ? (r % 100) / 4.0 : double((r + c) % 100));
    }
  }
  static void TearDownTestSuite() {
    delete book_;
    book_ = nullptr;
  }
  // Letters only, none of "needl".
  static std::u16string Filler(int32_t i) {
    std::u16string t = u"x";
    for (; i > 0; i /= 8) t += u"qrstuvwz"[i % 8];
    return t;
  }
  static std::u16string FillerAt(int32_t col, int32_t row) { return Filler((row * 4 + col) % 70000); }
  static TXLSBook* book_;
};
TXLSBook* Book_LargeSearch::book_ = nullptr;

TEST_F(Book_LargeSearch, HitsAtBlockEdgesFarApartAndSeveralPerCellAndRow) {
  TXLSBook& book = *book_;
  TXLSWorksheet& s = *book.Items(0);
  // Rows 255 and 256 lie in two blocks; the rows after 512 hold no hit for more than 100,000
  // rows, then a row with three hits (two in one cell), then the very last text cell.
  const struct {
    int32_t Col, Row;
    std::u16string Text;
  } placed[] = {{0, 0, u"needle needle"}, {3, 255, u"a needle"},
                {0, 256, u"NEEDLE"},      {3, 511, u"needleneedle"},
                {0, 512, u"needle"},      {1, 110001, u"needle, needle"},
                {3, 110001, u"needle"},   {3, kRows - 1, u"the last needle"}};
  for (const auto& p : placed) s.SetAsString(p.Col, p.Row, p.Text);
  const std::vector<Hit> expected{{0, 0, 0, 1},      {0, 0, 0, 8},         {0, 3, 255, 3},
                                  {0, 0, 256, 1},    {0, 3, 511, 1},       {0, 3, 511, 7},
                                  {0, 0, 512, 1},    {0, 1, 110001, 1},    {0, 1, 110001, 9},
                                  {0, 3, 110001, 1}, {0, 3, kRows - 1, 10}};
  EXPECT_EQ(AllHits(book, u"needle"), expected);
  EXPECT_EQ(AllHits(book, u"NeEdLe"), expected);  // another key: the marks learnt afresh
  std::vector<Hit> exact = expected;
  std::erase(exact, Hit{0, 0, 256, 1});  // NEEDLE is no hit when letters are not folded
  EXPECT_EQ(AllHits(book, u"needle", false), exact);
  for (const auto& p : placed) s.SetAsString(p.Col, p.Row, FillerAt(p.Col, p.Row));
  EXPECT_TRUE(AllHits(book, u"needle").empty());
}

TEST_F(Book_LargeSearch, EarlierOfTwoHitsWinsWhereverTheyLie) {
  TXLSBook& book = *book_;
  TXLSWorksheet& s = *book.Items(0);
  // Pairs of places drawn from a fixed seed over the whole sheet, in the first and the last text
  // column: the earlier hit comes first wherever they lie.
  const uint32_t seed = 38;
  uint32_t state = seed;
  const auto next = [&] {
    return state = state * 1103515245u + 12345u, int32_t((state >> 8) % uint32_t(kRows));
  };
  for (int i = 0; i < 12; ++i) {
    std::pair<int32_t, int32_t> a{next(), 0}, b{next(), 3};  // (row, col)
    if (b < a) std::swap(a, b);
    s.SetAsString(a.second, a.first, u"a needle");
    s.SetAsString(b.second, b.first, u"needle");
    // Keys in turn of other case: every other search learns the entries' marks afresh.
    EXPECT_EQ(AllHits(book, i % 2 ? u"NEEDLE" : u"needle"),
              (std::vector<Hit>{{0, a.second, a.first, 3}, {0, b.second, b.first, 1}}))
        << "seed " << seed << " pair " << i;
    s.SetAsString(a.second, a.first, FillerAt(a.second, a.first));
    s.SetAsString(b.second, b.first, FillerAt(b.second, b.first));
  }
}

// A large sheet whose last block of rows holds most of the cells: the walk finds the hit in the last
// row of the used area taken when the search began, and nothing after that row.
TEST(Book_Search, HeavyLastBlockEndsAtTheUsedArea) {
  TXLSBook book(PointSettings());
  TXLSWorksheet& s = *book.Items(0);
  TXLSCellMMU& cells = s.Cells();
  constexpr int32_t kLight = 48000, kHeavyFirst = 48128, kHeavyRows = 200, kHeavyCols = 2000;
  for (int32_t r = 0; r < kLight; ++r)
    for (int32_t c = 0; c < 8; ++c) cells.StoreFloat(c, r, 0, r + c / 7.0);
  for (int32_t r = kHeavyFirst; r < kHeavyFirst + kHeavyRows; ++r)
    for (int32_t c = 0; c < kHeavyCols; ++c) cells.StoreFloat(c, r, 0, r + c / 7.0);
  const int32_t lastRow = kHeavyFirst + kHeavyRows - 1;
  s.SetAsString(kHeavyCols - 1, lastRow, u"needle in the last row");
  book.BeginFindText();
  // After the search began, a cell after the used area (written into its block at once).
  cells.StoreString(0, lastRow + 3, 0, book.Manager().SST().FileAddString(u"needle after the used area"));
  std::vector<Hit> hits;
  while (book.FindText(u"needle", true))
    hits.push_back({0, s.CurrFindCol(), s.CurrFindRow(), s.CurrFindPos()});
  EXPECT_EQ(hits, (std::vector<Hit>{{0, kHeavyCols - 1, lastRow, 1}}));
}

TEST_F(Book_LargeSearch, SheetChangedBetweenCallsAndNumberTexts) {
  TXLSBook& book = *book_;
  TXLSWorksheet& s = *book.Items(0);
  s.SetAsString(2, 300, u"needle");
  s.SetAsString(2, 100000, u"needle");
  book.BeginFindText();
  ASSERT_TRUE(book.FindText(u"needle", true));
  EXPECT_EQ((Hit{0, s.CurrFindCol(), s.CurrFindRow(), s.CurrFindPos()}), (Hit{0, 2, 300, 1}));
  // Before the search goes on: a hit far on is taken away, one is put before it (in a row whose
  // later cells exist already) and one after it; the entries' table gets a new entry.
  s.SetAsString(2, 100000, FillerAt(2, 100000));
  s.SetAsString(1, 90000, u"two needles: needle");
  s.Cells().DeleteCell(2, 95000);
  s.SetAsString(2, 95000, u"needle");  // a new cell left of the row's last one
  s.SetAsString(3, 119000, u"needle");
  std::vector<Hit> hits;
  while (book.FindText(u"needle", true))
    hits.push_back({0, s.CurrFindCol(), s.CurrFindRow(), s.CurrFindPos()});
  EXPECT_EQ(hits,
            (std::vector<Hit>{{0, 1, 90000, 5}, {0, 1, 90000, 14}, {0, 2, 95000, 1}, {0, 3, 119000, 1}}));
  s.SetAsString(2, 300, FillerAt(2, 300));
  s.SetAsString(1, 90000, FillerAt(1, 90000));
  s.SetAsString(2, 95000, FillerAt(2, 95000));
  s.SetAsString(3, 119000, FillerAt(3, 119000));
  // A number far on: only number cells can hold the key.
  s.SetAsFloat(5, 99999, 314159.25);
  s.SetAsFloat(4, 119999, -31415);
  EXPECT_EQ(AllHits(book, u"31415"), (std::vector<Hit>{{0, 5, 99999, 1}, {0, 4, 119999, 2}}));
  EXPECT_EQ(AllHits(book, u"4159.25"), (std::vector<Hit>{{0, 5, 99999, 3}}));
  s.SetAsFloat(5, 99999, (99999 + 5) % 100);
  s.SetAsFloat(4, 119999, (119999 + 4) % 100);
  EXPECT_TRUE(AllHits(book, u"31415").empty());
}

TEST(Book_Sheets, NamesAreUniqueCutAndChecked) {
  TXLSBook book(PointSettings());
  EXPECT_EQ(book.Items(0)->Name(), u"Sheet1");
  book.Add();
  EXPECT_EQ(book.Items(1)->Name(), u"Sheet2");
  book.Items(0)->SetName(u"Sheet3");
  book.Add();
  EXPECT_EQ(book.Items(2)->Name(), u"Sheet4");  // Sheet3 is taken
  book.Items(1)->SetName(u"SHEET3");            // taken in other letter case: unchanged
  EXPECT_EQ(book.Items(1)->Name(), u"Sheet2");
  EXPECT_EQ(book.Errors().WarningCount(), 1);
  book.Items(1)->SetName(std::u16string(40, u'n'));
  EXPECT_EQ(book.Items(1)->Name(), std::u16string(31, u'n'));
  // 30 units and a surrogate pair: the pair is not cut in half.
  book.Items(1)->SetName(std::u16string(30, u'm') + u"\U0001F600");
  EXPECT_EQ(book.Items(1)->Name(), std::u16string(30, u'm'));
  EXPECT_EQ(book.SheetByName(u"sheet3"), book.Items(0));
  EXPECT_EQ(book.SheetByName(u"nope"), nullptr);
  book.SetDefaultName(u"");
  EXPECT_EQ(book.DefaultName(), u"Sheet");
}

// A name another sheet has in other case, in any script, is refused; a sheet takes its own name
// in other case.
TEST(Book_Sheets, TakenNamesAreFoundInEveryScript) {
  TXLSBook book(PointSettings());
  book.Items(0)->SetName(u"Données");
  book.Add()->SetName(u"Größe");
  book.Add();
  book.Items(2)->SetName(u"DONNÉES");
  book.Items(2)->SetName(u"GRÖẞE");
  EXPECT_EQ(book.Items(2)->Name(), u"Sheet3");
  EXPECT_EQ(book.Errors().WarningCount(), 2);
  book.Items(2)->SetName(u"GRÖSSE");  // sharp s is no "SS" under simple folding: a name of its own
  EXPECT_EQ(book.Items(2)->Name(), u"GRÖSSE");
  book.Items(0)->SetName(u"DONNÉES");
  EXPECT_EQ(book.Items(0)->Name(), u"DONNÉES");
  EXPECT_EQ(book.SheetByName(u"données"), book.Items(0));
  EXPECT_EQ(book.SheetByName(u"gröẞe"), book.Items(1));
  EXPECT_EQ(book.Errors().WarningCount(), 2);
}

// The sheet view members without a view in the worksheet: the reads give the defaults (zoom 100,
// top-left A1) and the writes go to the sheet object's own view, which the worksheet never sees
// (Zoom keeps reading 100); once the worksheet has a view, both go to it.
TEST(Book_SheetView, OwnViewUntilTheWorksheetHasOne) {
  TXLSBook book(PointSettings());
  TXLSWorksheet& sheet = *book.Items(0);
  sheet.Xc12Sheet().SheetViews().Clear();  // a new sheet has one view; a file's sheet may have none
  EXPECT_EQ(sheet.Zoom(), 100);
  EXPECT_EQ(sheet.ZoomPreview(), 100);
  EXPECT_EQ(sheet.LeftCol(), 0);
  EXPECT_EQ(sheet.TopRow(), 0);
  sheet.SetZoom(150);
  sheet.SetLeftCol(3);
  EXPECT_TRUE(sheet.OwnsSheetView());
  EXPECT_EQ(sheet.SheetView().FZoomScale, 150);
  EXPECT_EQ(sheet.Zoom(), 100);
  EXPECT_EQ(sheet.LeftCol(), 0);
  EXPECT_EQ(sheet.Xc12Sheet().SheetViews().Count(), 0u);

  TXc12SheetView* view = sheet.Xc12Sheet().SheetViews().Add();
  view->FZoomScale = 85;
  EXPECT_EQ(sheet.Zoom(), 85);
  EXPECT_EQ(sheet.LeftCol(), 0);  // the view names no top-left cell: A1
  sheet.SetTopRow(9);
  sheet.SetLeftCol(2);
  sheet.SetLeftCol(16384);  // outside the sheet: unchanged
  sheet.SetZoomPreview(60);
  EXPECT_FALSE(sheet.OwnsSheetView());
  EXPECT_EQ(&sheet.SheetView(), view);
  EXPECT_EQ(sheet.LeftCol(), 2);
  EXPECT_EQ(sheet.TopRow(), 9);
  EXPECT_EQ(view->FZoomScalePageLayoutView, 60);
  EXPECT_EQ(sheet.ZoomPreview(), 100);
  sheet.SetZoom(200);
  EXPECT_EQ(view->FZoomScale, 200);

  // Options and workspace options are the view's and the sheet properties' flags.
  using O = TXLSSheetOption;
  EXPECT_EQ(sheet.Options(), (TXLSSheetOptions{O::soGridlines, O::soRowColHeadings, O::soShowZeros}));
  sheet.SetOptions({O::soShowFormulas});
  EXPECT_FALSE(view->FShowGridLines);
  EXPECT_FALSE(view->FShowRowColHeaders);
  EXPECT_TRUE(view->FShowFormulas);
  EXPECT_FALSE(view->FShowZeros);
  using W = TXLSWorkspaceOption;
  EXPECT_EQ(sheet.WorkspaceOptions(), (TXLSWorkspaceOptions{W::woShowAutoBreaks, W::woRowSumsBelow,
                                                            W::woColSumsRight, W::woOutlineSymbols}));
  sheet.SetWorkspaceOptions({W::woApplyStyles, W::woFitToPage});
  EXPECT_TRUE(sheet.Xc12Sheet().SheetPr().FFitToPage);
  EXPECT_FALSE(sheet.Xc12Sheet().SheetPr().FSummaryBelow);
  EXPECT_EQ(sheet.WorkspaceOptions(), (TXLSWorkspaceOptions{W::woApplyStyles, W::woFitToPage}));

  // A view list emptied while the object lives: the object goes back to a view of its own.
  sheet.Xc12Sheet().SheetViews().Clear();
  EXPECT_EQ(sheet.Zoom(), 100);
  sheet.SetZoom(120);
  EXPECT_TRUE(sheet.OwnsSheetView());
  EXPECT_EQ(sheet.SheetView().FZoomScale, 120);
  EXPECT_EQ(sheet.Zoom(), 100);
}

// Default sizes round to integers (halves to even); a row height not above 0 reads 300.
TEST(Book_SheetView, DefaultSizesTabColourStateAndIgnoredErrors) {
  TXLSBook book(PointSettings());
  TXLSWorksheet& sheet = *book.Items(0);
  TXc12SheetFormatPr& fmt = sheet.Xc12Sheet().SheetFormatPr();
  const struct {
    double width, height;
    int32_t wantWidth, wantHeight;
  } cases[] = {
      {0, 0, 0, 300}, {8.43, 288, 8, 288}, {12.5, -20, 12, 300}, {13.5, 250.5, 14, 250}, {9.7, 0.4, 10, 0}};
  for (const auto& c : cases) {
    fmt.FDefaultColWidth = c.width;
    fmt.FDefaultRowHeight = c.height;
    EXPECT_EQ(sheet.DefaultColWidth(), c.wantWidth) << c.width;
    EXPECT_EQ(sheet.DefaultRowHeight(), c.wantHeight) << c.height;
  }
  sheet.SetDefaultRowHeight(420);
  sheet.SetDefaultColWidth(11);
  EXPECT_EQ(fmt.FDefaultRowHeight, 420);
  EXPECT_EQ(sheet.DefaultColWidth(), 11);

  EXPECT_EQ(sheet.TabColor(), kXLSNoTabColor);
  sheet.SetTabColor(0x0099FF);  // orange, 00BBGGRR
  EXPECT_EQ(sheet.Xc12Sheet().SheetPr().FTabColor.ColorType, TXc12ColorType::exctRgb);
  EXPECT_EQ(sheet.TabColor(), 0x0099FFu);
  sheet.Xc12Sheet().SheetPr().FTabColor =
      SetIndexedColor(10, book.Manager().StyleSheet().Colors());  // as a legacy file gives it: red
  EXPECT_EQ(sheet.TabColor(), 0x0000FFu);
  sheet.SetTabColor(kXLSNoTabColor);
  EXPECT_EQ(sheet.TabColor(), kXLSNoTabColor);

  sheet.SetVisibility(TXc12Visibility::x12vVeryHidden);
  EXPECT_EQ(sheet.Xc12Sheet().FState, TXc12Visibility::x12vVeryHidden);
  sheet.SetRecalcFormulas(true);
  EXPECT_TRUE(sheet.Xc12Sheet().SheetCalcPr().FFullCalcOnLoad);
  EXPECT_TRUE(sheet.RecalcFormulas());

  auto& ignored = sheet.Xc12Sheet().IgnoredErrors();
  ignored.push_back(std::make_unique<TXc12IgnoredError>());
  ignored.back()->FEvalError = true;
  EXPECT_FALSE(sheet.IgnoreErrorNumbersAsText());
  sheet.SetIgnoreErrorNumbersAsText(true);
  ASSERT_EQ(ignored.size(), 1u);
  EXPECT_TRUE(ignored[0]->FNumberStoredAsText);
  EXPECT_FALSE(ignored[0]->FEvalError);
  EXPECT_EQ(ignored[0]->FSqref.DelimitedText(), u"A1:XFD1048576");
  EXPECT_TRUE(sheet.IgnoreErrorNumbersAsText());

  // The list accessors are the worksheet data's own lists.
  EXPECT_EQ(&sheet.Hyperlinks(), &sheet.Xc12Sheet().Hyperlinks());
  EXPECT_EQ(&sheet.MergedCells(), &sheet.Xc12Sheet().MergedCells());
  EXPECT_EQ(&sheet.ConditionalFormats(), &sheet.Xc12Sheet().ConditionalFormatting());
  EXPECT_EQ(&sheet.Validations(), &sheet.Xc12Sheet().DataValidations());
  EXPECT_EQ(&sheet.Autofilter(), &sheet.Xc12Sheet().Autofilter());
  sheet.VisibleAreas().Add(0, 0, 5, 5);
  EXPECT_EQ(sheet.VisibleAreas().Count(), 1u);
}

// The workbook's properties go straight to the model; the formulas-uncalculated flag is held until
// a formula service exists (none without the formula library).
// The screen resolution is a format setting of each component, not a switch of the process: two
// components side by side measure their fonts each at its own.
TEST(Book_FormatSettings, PixelsPerInchPerComponent) {
  FormatSettings wide = DefaultFormatSettings();
  wide.PixelsPerInch = 144;
  TXLSBook plain, large(wide);
  struct Case {
    TXLSBook* book;
    int ppi;
    int32_t height;  // minus the pixel height of Calibri 11 at that resolution
  };
  for (const Case& c : {Case{&plain, 96, -15}, Case{&large, 144, -22}}) {
    int x = 0, y = 0;
    c.book->Manager().StyleSheet().PixelsPerInchXY(x, y);
    EXPECT_EQ(x, c.ppi);
    EXPECT_EQ(y, c.ppi);
    EXPECT_EQ(c.book->Manager().StyleSheet().StdFontHeight(), c.height) << c.ppi;
  }
}

TEST(Book_Workbook, PropertiesThroughToTheModel) {
  TXLSBook book(PointSettings());
  book.SetBackup(true);
  book.SetRefreshAll(true);
  book.SetUserName(u"Jane");
  EXPECT_TRUE(book.Manager().Workbook().WorkbookPr().FBackupFile);
  EXPECT_TRUE(book.Manager().Workbook().WorkbookPr().FRefreshAllConnections);
  EXPECT_EQ(book.Manager().Workbook().FUserName, u"Jane");
  EXPECT_TRUE(book.Backup() && book.RefreshAll());
  EXPECT_EQ(book.UserName(), u"Jane");
  book.Add();
  book.SetSelectedTab(1);
  EXPECT_EQ(book.Manager().Workbook().BookViews().Items(0)->FActiveTab, 1);
  EXPECT_EQ(book.SelectedTab(), 1);
  EXPECT_EQ(book.Font(), book.Manager().StyleSheet().Fonts().Items(0));
  ASSERT_NE(book.Names(), nullptr);
  EXPECT_EQ(static_cast<TXc12DefinedNames*>(book.Names()), &book.Manager().Workbook().DefinedNames());
  EXPECT_EQ(&book.DocProps(), &book.Manager().DocProps());
  EXPECT_EQ(book.InternalNames(), nullptr);
  EXPECT_EQ(book.VBA(), nullptr);
  EXPECT_FALSE(book.FormulasUncalced());
  book.SetFormulasUncalced(true);
  EXPECT_TRUE(book.FormulasUncalced());
  // The clear of a load resets the workbook properties.
  book.Clear();
  EXPECT_FALSE(book.Backup());
  EXPECT_TRUE(book.UserName().empty());
}

// Conditional formats and validations move, copy and delete with their areas through the list's
// item interface; Assign copies a whole item of the same kind and refuses another kind.
TEST(Book_MoveCopy, ItemsActOnTheirAreasAndAssign) {
  TXLSBook book(PointSettings());
  TXc12ConditionalFormattings& cfs = book.Items(0)->ConditionalFormats();
  TXLSMoveCopyList& list = cfs;
  TXLSMoveCopyItem* a = list.Add();
  ASSERT_NE(dynamic_cast<TXLSConditionalFormat*>(a), nullptr);
  auto& cf = *static_cast<TXLSConditionalFormat*>(a);
  cf.Areas().Add(0, 0, 2, 2);  // A1:C3
  EXPECT_TRUE(a->Intersect(2, 2, 5, 5));
  EXPECT_FALSE(a->Intersect(3, 3, 5, 5));
  a->Move(1, 1);
  EXPECT_EQ(cf.Areas().DelimitedText(), u"B2:D4");
  a->Include(2, 2, 9, 9);
  EXPECT_EQ(cf.Areas().DelimitedText(), u"C3:D4");
  a->Copy(2, 2, 3, 3, 0, 10);
  EXPECT_EQ(cf.Areas().DelimitedText(), u"C3:D4 C13:D14");
  a->Move(2, 12, 3, 13, 5, 0);
  EXPECT_EQ(cf.Areas().DelimitedText(), u"C3:D4 H13:I14");
  list.DeleteLocal(0, 0, 16383, 5);
  EXPECT_EQ(cf.Areas().DelimitedText(), u"H13:I14");

  TXc12CfRule* rule = cf.CfRules().Add();
  rule->FType_ = TXc12CfType::x12ctCellIs;
  rule->SerFormulas(0, u"A1>5");
  rule->FColorScale->Colors().Add(MakeXc12RGBColor(0xFF));
  rule->FIconSet->Cfvos().Add()->FVal = u"50";
  cf.SetPivot(true);
  TXLSMoveCopyItem* b = cfs.Add();
  b->Assign(*a);
  auto& copy = *static_cast<TXLSConditionalFormat*>(b);
  EXPECT_TRUE(copy.Pivot());
  EXPECT_EQ(copy.Areas().DelimitedText(), u"H13:I14");
  ASSERT_EQ(copy.CfRules().Count(), 1u);
  EXPECT_NE(copy.CfRules().Items(0), rule);
  EXPECT_EQ(copy.CfRules().Items(0)->Formulas(0), u"A1>5");
  EXPECT_EQ(copy.CfRules().Items(0)->FType_, TXc12CfType::x12ctCellIs);
  EXPECT_EQ(copy.CfRules().Items(0)->FColorScale->Colors().Count(), 1u);
  EXPECT_EQ(copy.CfRules().Items(0)->FIconSet->Cfvos().Items(0)->FVal, u"50");
  a->Move(0, 1);  // the copy keeps its own areas
  EXPECT_EQ(copy.Areas().DelimitedText(), u"H13:I14");

  TXc12DataValidation* dv = book.Items(0)->Xc12Sheet().AddDataValidation();
  auto* item = dynamic_cast<TXLSDataValidation*>(dv);
  ASSERT_NE(item, nullptr);
  dv->FType_ = TXc12DataValidationType::x12dvtList;
  dv->FFormula1 = u"\"a,b\"";
  dv->FPrompt = u"pick";
  dv->FShowDropDown = true;
  dv->FSqref.Add(1, 1, 1, 9);
  item->Include(0, 0, 50, 50);  // a validation does not grow
  EXPECT_EQ(dv->FSqref.DelimitedText(), u"B2:B10");
  TXLSDataValidation other;
  other.Assign(*item);
  EXPECT_EQ(other.FType_, TXc12DataValidationType::x12dvtList);
  EXPECT_EQ(other.FFormula1, u"\"a,b\"");
  EXPECT_EQ(other.FPrompt, u"pick");
  EXPECT_TRUE(other.FShowDropDown);
  EXPECT_EQ(other.FSqref.DelimitedText(), u"B2:B10");
  EXPECT_THROW(other.Assign(*a), XLSRWException);
  EXPECT_THROW(b->Assign(other), XLSRWException);
}

TEST(Book_Sheets, ClearIsBoundedAndHundredSheetsComeAndGo) {
  TXLSBook book(PointSettings());
  book.Clear(300);
  EXPECT_EQ(book.Count(), 255u);
  EXPECT_EQ(book.Items(254)->Name(), u"Sheet255");
  book.Clear(-1);
  EXPECT_EQ(book.Count(), 0u);
  book.Clear(100);
  for (size_t i = 0; i < 100; ++i) book.Items(i)->SetAsString(int32_t(i), int32_t(i), u"cell");
  EXPECT_EQ(AllHits(book, u"cell").size(), 100u);
  book.Clear(1);
  EXPECT_EQ(book.Count(), 1u);
  EXPECT_TRUE(AllHits(book, u"cell").empty());
  auto many = std::make_unique<TXLSBook>(PointSettings());
  many->Clear(100);
  many.reset();
}

TEST(Book_Cells, GettersRaiseOnWrongKinds) {
  TXLSBook book(PointSettings());
  TXLSWorksheet& s = *book.Items(0);
  s.SetAsString(0, 0, u"true");
  s.SetAsString(1, 0, u"12.5");
  s.SetAsString(2, 0, u"abc");
  s.SetAsBlank(3, 0);
  EXPECT_TRUE(s.GetAsBoolean(0, 0));
  EXPECT_DOUBLE_EQ(s.GetAsFloat(1, 0), 12.5);
  EXPECT_DOUBLE_EQ(s.GetAsFloat(2, 0), 0);
  EXPECT_THROW(s.GetAsBoolean(2, 0), XLSRWException);
  EXPECT_THROW(s.GetAsError(0, 0), XLSRWException);
  EXPECT_TRUE(s.GetAsBlank(3, 0));
  EXPECT_TRUE(s.GetAsEmpty(4, 0));
  EXPECT_FALSE(s.GetAsEmpty(0, 0));
  try {
    s.GetAsError(7, 7);
    FAIL();
  } catch (const XLSRWException& e) {
    EXPECT_EQ(e.Message(), u"Cell is missing/is of wrong type");
  }
}

// ---- relative cell ranges bound after a load

TEST(Book_RelCells, BoundToTheirSheetsAfterTheLoad) {
  TXLSBook book(PointSettings());
  std::vector<std::unique_ptr<TXLSRelCells>> keep;
  book.Read(TExcelVersion::xvExcel2007, [&] {
    const char16_t* names[] = {u"Sheet1", u"My Sheet", u"Bob's", u"Q1!Q2"};
    for (auto n : names) book.Manager().Worksheets().Add(-1, n);
    book.Manager().Worksheets().Items(1)->Cells().StoreString(0, 0, 0, u"a");
    book.Manager().Worksheets().Items(3)->Cells().StoreString(1, 0, 0, u"q");
    for (auto ref : {u"Sheet1!$B$2:$B$9", u"'My Sheet'!A1", u"[1]Sheet1!A1", u"'Bob''s'!C3",
                     u"(Sheet1!A1,Sheet1!B2)", u"Nowhere!A1", u"'Q1!Q2'!B1"})
      keep.emplace_back(book.Manager().GrManager().CreateRelativeCells(ref));
  });
  ASSERT_EQ(keep.size(), 7u);
  EXPECT_TRUE(book.Manager().VirtualCells().empty());
  EXPECT_EQ(keep[0]->Ref(), u"Sheet1!B2:B9");
  EXPECT_EQ(keep[0]->RefAbs(), u"Sheet1!$B$2:$B$9");
  EXPECT_EQ(keep[0]->ShortRef(), u"B2:B9");
  EXPECT_EQ(keep[1]->Ref(), u"My Sheet!A1");
  EXPECT_EQ(keep[1]->GetAsString(0, 0), u"a");
  EXPECT_EQ(keep[2]->SheetName(), u"???");
  EXPECT_EQ(keep[3]->SheetName(), u"Bob's");
  EXPECT_EQ(keep[3]->Ref(), u"Bob's!C3");
  EXPECT_EQ(keep[4]->RefAbs(), u"(Sheet1!A1,Sheet1!B2)");
  EXPECT_EQ(keep[5]->SheetName(), u"???");
  EXPECT_EQ(keep[5]->GetAsString(0, 0), u"");
  EXPECT_THROW(keep[5]->SetAsFloat(0, 0, 1), XLSRWException);
  // A "!" inside the apostrophes belongs to the sheet's name.
  EXPECT_EQ(keep[6]->SheetName(), u"Q1!Q2");
  EXPECT_EQ(keep[6]->GetAsString(1, 0), u"q");
  // Writing with AutoExtend grows the bounds.
  keep[0]->FAutoExtend = true;
  keep[0]->SetAsFloat(5, 20, 1);
  EXPECT_EQ(keep[0]->ShortRef(), u"B2:F21");
}

TEST(Book_RelCells, AsTextJoinsTheAreaRowByRow) {
  TXLSBook book(PointSettings());
  TXLSRelCellsImpl rc(book.Items(0));
  book.Items(0)->SetAsString(0, 0, u"a");
  book.Items(0)->SetAsString(1, 0, u"b");
  book.Items(0)->SetAsString(0, 1, u"c");
  book.Items(0)->SetAsString(2, 1, u"d");
  rc.SetRefAbs(u"A1:C2");
  EXPECT_EQ(rc.AsText(), u"a b  c  d");
}

// Cells as pivot shared-item values and back: each kind written by SetAsSharedItem reads back as
// the same value; a blank value leaves the cell; no cell, or no sheet, gives none.
TEST(Book_RelCells, SharedItemValuesRoundTrip) {
  TXLSBook book(PointSettings());
  TXLSRelCellsImpl rc(book.Items(0));
  const TXLSSharedItemsValueBoolean b(true);
  const TXLSSharedItemsValueNumeric n(2.5);
  const TXLSSharedItemsValueString s(u"text");
  const TXLSSharedItemsValueError e(TXc12CellError::errNA);
  const TXLSSharedItemsValue* values[] = {&b, &n, &s, &e};
  for (int i = 0; i < 4; ++i) {
    rc.SetAsSharedItem(i, 0, *values[i]);
    auto back = rc.GetAsSharedItem(i, 0);
    ASSERT_NE(back, nullptr) << i;
    EXPECT_TRUE(back->Equal(*values[i])) << i;
  }
  // A date value is written as a date with its built-in format (14 for a whole day, 22 with a
  // time of day), so it reads back as the same date, not as a plain number.
  rc.SetAsSharedItem(4, 0, TXLSSharedItemsValueDate(44197));
  EXPECT_TRUE(book.Items(0)->GetIsDateTime(4, 0));
  EXPECT_TRUE(rc.GetAsSharedItem(4, 0)->Equal(TXLSSharedItemsValueDate(44197)));
  rc.SetAsSharedItem(6, 0, TXLSSharedItemsValueDate(44197.5));
  EXPECT_TRUE(rc.GetAsSharedItem(6, 0)->Equal(TXLSSharedItemsValueDate(44197.5)));
  TXLSCellMMU& cells = book.Items(0)->Cells();
  EXPECT_EQ(StyleXF(book.Manager().StyleSheet(), cells.GetStyle(cells.FindCell(6, 0)))->NumFmt()->Index(),
            22);
  rc.SetAsSharedItem(0, 0, TXLSSharedItemsValueBlank());
  EXPECT_TRUE(rc.GetAsSharedItem(0, 0)->EqualBoolean(true));
  book.Items(0)->SetAsBlank(5, 0);
  EXPECT_TRUE(rc.GetAsSharedItem(5, 0)->EqualBlank());
  EXPECT_EQ(rc.GetAsSharedItem(9, 9), nullptr);
  TXLSRelCellsImpl unbound(nullptr);
  EXPECT_EQ(unbound.GetAsSharedItem(0, 0), nullptr);
  EXPECT_THROW(unbound.SetAsSharedItem(0, 0, n), XLSRWException);
}

TEST(Book_RelCells, HubClearForgetsCollectedRanges) {
  TXLSBook book(PointSettings());
  std::unique_ptr<TXLSRelCells> rc(book.Manager().GrManager().CreateRelativeCells(u"Sheet1!A1"));
  ASSERT_EQ(book.Manager().VirtualCells().size(), 1u);
  book.Clear(1);
  EXPECT_TRUE(book.Manager().VirtualCells().empty());
}

}  // namespace
}  // namespace xls

namespace xls {
namespace {

// Stores the shared-string entry `index` into the cells (0..n-1, row).
void StoreEntry(TXLSBook& book, int32_t index, int32_t n, int32_t row) {
  TXLSCellMMU& cells = book.Items(0)->Cells();
  for (int32_t c = 0; c < n; ++c) cells.StoreString(c, row, 0, index);
}

// An entry used by many cells is searched once per keyword: every cell still gets its hits, at
// every place inside the cell, and a keyword the entry lacks costs one search of it (20,000 cells
// of a 1,000,000-character entry searched cell by cell would take minutes here).
TEST(Book_Search, SharedEntrySearchedOnceServesEveryCell) {
  TXLSBook book(PointSettings());
  TXc12DataSST& sst = book.Manager().SST();
  const int32_t small = sst.FileAddString(u"ab needle cd NEEDLE");
  StoreEntry(book, small, 2, 0);
  EXPECT_EQ(AllHits(book, u"needle"),
            (std::vector<Hit>{{0, 0, 0, 4}, {0, 0, 0, 14}, {0, 1, 0, 4}, {0, 1, 0, 14}}));
  EXPECT_EQ(AllHits(book, u"NEEDLE", false), (std::vector<Hit>{{0, 0, 0, 14}, {0, 1, 0, 14}}));

  std::u16string big(1000000, u'a');
  big.replace(big.size() - 3, 3, u"end");
  const int32_t large = sst.FileAddString(big);
  StoreEntry(book, large, 10000, 1);
  StoreEntry(book, large, 10000, 2);
  EXPECT_TRUE(AllHits(book, u"absent").empty());
  book.BeginFindText();
  EXPECT_FALSE(book.FindText(u"aab", true));
  book.BeginFindText();
  size_t ends = 0;
  TXLSWorksheet& s = *book.Items(0);
  while (book.FindText(u"aend", true)) {
    ++ends;
    ASSERT_EQ(s.CurrFindPos(), int32_t(big.size()) - 3);
  }
  EXPECT_EQ(ends, 20000u);
}

// A package's text is shown, and searched, with its _xHHHH_ escapes read; a legacy workbook's text
// is what it holds.
TEST(Book_Search, PackageEscapesAreReadInCellTextAndSearch) {
  struct Case {
    std::u16string Stored, Shown;
  };
  const Case cases[] = {{u"ABC_x000D_", u"ABC\r"},
                        {u"_x005F_x0041_", u"_x0041_"},
                        {u"a_x0041__x00e9_b", u"aA\u00e9b"},
                        {u"_x00G1_ _X0041_ _x004", u"_x00G1_ _X0041_ _x004"},
                        {u"no escape", u"no escape"}};
  for (const bool package : {true, false}) {
    TXLSBook book(PointSettings());
    TXc12DataSST& sst = book.Manager().SST();
    sst.SetIsExcel97(!package);
    for (size_t i = 0; i < std::size(cases); ++i)
      StoreEntry(book, sst.FileAddString(cases[i].Stored), 1, int32_t(i));
    for (size_t i = 0; i < std::size(cases); ++i)
      EXPECT_EQ(book.Items(0)->GetAsString(0, int32_t(i)), package ? cases[i].Shown : cases[i].Stored);
    EXPECT_EQ(AllHits(book, u"x0041_", false).size(), package ? 1u : 2u);
    EXPECT_EQ(AllHits(book, u"C\r").size(), package ? 1u : 0u);
    EXPECT_EQ(AllHits(book, u"_x005F").size(), package ? 0u : 1u);
  }
}

}  // namespace
}  // namespace xls
