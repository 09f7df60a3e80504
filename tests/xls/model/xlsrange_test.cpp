// The sheet's range object: each format property runs one command over the area and changes
// only what it names.
#include "xls/model/xlsrange.h"

#include <gtest/gtest.h>

#include "xls/model/xlsbook.h"
#include "xls/model/xlscellmmu.h"
#include "xls/model/xlsclipboard.h"
#include "xls/model/xlsformattedobj.h"

namespace xls {
namespace {

using S = TXLSFormattedObj::TSide;

// Fixture of a book whose first sheet holds r*4+c in each cell of A1:D4 (zero-based column c, row
// r), with the range set to B2:C3.
struct RangeSheet {
  TXLSBook book;
  TXLSWorksheet& sheet = *book.Items(0);
  TXLSRange& range = sheet.Range();
  RangeSheet() {
    for (int32_t r = 0; r < 4; ++r)
      for (int32_t c = 0; c < 4; ++c) sheet.Cells().StoreFloat(c, r, 0, r * 4 + c);
    // Zero-based columns 1..2 and rows 1..2 make the area B2:C3, so the tests can check both cells
    // inside it and cells outside it.
    range.SetCol1(1), range.SetRow1(1), range.SetCol2(2), range.SetRow2(2);  // B2:C3
  }
  // Takes column before row, the same order StoreFloat uses.
  TXLSFormattedCell& At(int32_t col, int32_t row) { return sheet.CellFormat(col, row); }
};

TEST(TXLSRange_Properties, ApplyToTheAreaOnly) {
  RangeSheet f;
  f.range.SetNumberFormat(u"0.00%");
  // The size is given in twentieths of a point, so 240 / 20 = 12, which is the 12.0 checked below.
  f.range.SetFontSize20(240);
  f.range.SetFontName(u"Arial");
  f.range.SetHorizAlignment(TXc12HorizAlignment::chaRight);
  f.range.SetWrapText(true);
  f.range.SetFillPatternPattern(TXc12FillPattern::efpSolid);
  // These four column/row pairs are exactly the cells of B2:C3.
  for (auto [c, r] : {std::pair{1, 1}, {2, 1}, {1, 2}, {2, 2}}) {
    EXPECT_EQ(f.At(c, r).NumberFormat(), u"0.00%");
    EXPECT_EQ(f.At(c, r).FontSize(), 12.0);
    EXPECT_EQ(f.At(c, r).FontName(), u"Arial");
    EXPECT_EQ(f.At(c, r).HorizAlignment(), TXc12HorizAlignment::chaRight);
    EXPECT_TRUE(f.At(c, r).WrapText());
    EXPECT_EQ(f.At(c, r).FillPatternPattern(), TXc12FillPattern::efpSolid);
  }
  EXPECT_EQ(f.At(0, 0).NumberFormat(), u"");  // outside the area
  // D3 sits just right of the area, so it must keep its own font.
  EXPECT_NE(f.At(3, 2).FontName(), u"Arial");
  // B2 holds 1*4+1 = 5, and the format 0.00% shows it as 500.00%.
  EXPECT_EQ(f.sheet.GetAsFmtString(1, 1), u"500.00%");
}

// The outline sets only the outer sides: B2 gets top and left, C3 gets bottom and right, and the
// inner sides stay cbsNone.
TEST(TXLSRange_Properties, OutlineBordersTheEdges) {
  RangeSheet f;
  f.range.SetBorderOutlineStyle(TXc12CellBorderStyle::cbsThin);
  EXPECT_EQ(f.At(1, 1).BorderStyle(S::Top), TXc12CellBorderStyle::cbsThin);
  EXPECT_EQ(f.At(1, 1).BorderStyle(S::Left), TXc12CellBorderStyle::cbsThin);
  EXPECT_EQ(f.At(1, 1).BorderStyle(S::Right), TXc12CellBorderStyle::cbsNone);
  EXPECT_EQ(f.At(2, 2).BorderStyle(S::Bottom), TXc12CellBorderStyle::cbsThin);
  EXPECT_EQ(f.At(2, 2).BorderStyle(S::Right), TXc12CellBorderStyle::cbsThin);
  EXPECT_EQ(f.At(2, 2).BorderStyle(S::Top), TXc12CellBorderStyle::cbsNone);
  // The inside horizontal line falls between rows 2 and 3, so B2's bottom becomes double while its
  // outline top stays thin.
  f.range.SetBorderInsideHorizStyle(TXc12CellBorderStyle::cbsDouble);
  EXPECT_EQ(f.At(1, 1).BorderStyle(S::Bottom), TXc12CellBorderStyle::cbsDouble);
  EXPECT_EQ(f.At(1, 1).BorderStyle(S::Top), TXc12CellBorderStyle::cbsThin);  // kept
}

TEST(TXLSRange_Properties, ProtectionAndFamilyChangeOnlyWhatTheyName) {
  RangeSheet f;
  const TXc12CellProtections before = f.At(1, 1).Protection();
  EXPECT_TRUE(before.Contains(TXc12CellProtection::cpLocked));
  const int32_t style = f.sheet.Cells().GetStyle(f.sheet.Cells().FindCell(1, 1));
  // An empty set names nothing, so the cell's style index must not move.
  f.range.SetProtection({});
  EXPECT_EQ(f.sheet.Cells().GetStyle(f.sheet.Cells().FindCell(1, 1)), style);
  // Adding cpHidden keeps cpLocked, so the protection flags are merged with the old ones rather
  // than replacing them.
  f.range.SetProtection({TXc12CellProtection::cpHidden});
  EXPECT_TRUE(f.At(1, 1).Protection().Contains(TXc12CellProtection::cpHidden));
  EXPECT_TRUE(f.At(1, 1).Protection().Contains(TXc12CellProtection::cpLocked));
  EXPECT_FALSE(f.At(0, 0).Protection().Contains(TXc12CellProtection::cpHidden));
  const int32_t hidden = f.sheet.Cells().GetStyle(f.sheet.Cells().FindCell(2, 2));
  // C3 already carries hidden, and a family change must leave that style index as it is.
  f.range.SetFontFamily(2);
  EXPECT_EQ(f.sheet.Cells().GetStyle(f.sheet.Cells().FindCell(2, 2)), hidden);
}

// The book owns one clipboard, which shares the book's manager, starts with WinCF 0 and is the
// same object on every call.
TEST(TXLSClipboard_Workbook, OneObjectOverTheHub) {
  TXLSBook book;
  TXLSClipboard& clipboard = book.Clipboard();
  EXPECT_EQ(clipboard.Manager(), &book.Manager());
  EXPECT_EQ(clipboard.WinCF(), 0);
  EXPECT_EQ(&book.Clipboard(), &clipboard);
}

}  // namespace
}  // namespace xls
