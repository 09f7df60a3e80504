/*
 * Exercises the editing-layer wrappers of a worksheet and workbook: selection, print settings and
 * page breaks, pane, protection and workbook options. Each test changes a wrapper and reads the
 * Xc12 record it writes through, or calls a setter that only records the assignment. Page-break
 * lists wrap the sheet's break vectors and mark each wrapped break manual. This happens when the
 * list is handed out, so breaks pushed later are marked only on the next request.
 */
#include "xls/model/xlssheetsettings.h"

#include <gtest/gtest.h>

#include "xls/model/xlsbook.h"
#include "xls/model/xlsworksheetdata.h"

namespace xls {
namespace {

using O = TPrintSetupOption;

TEST(SheetSettings_Selection, NewSheetSelectsA1) {
  TXLSBook book;
  TXLSSelectedAreas& s = book.Sheets(0)->SelectedAreas();
  ASSERT_EQ(s.Count(), 1u);
  EXPECT_EQ(s.Items(0)->AsString(), u"A1");
  EXPECT_EQ(s.ActiveCol(), 0);
  EXPECT_EQ(s.ActiveRow(), 0);
}

TEST(SheetSettings_Print, MarginsOptionsAndBreaks) {
  TXLSBook book;
  TXLSWorksheet& sheet = *book.Sheets(0);
  TXLSPrintSettings& p = sheet.PrintSettings();
  p.SetMarginCm(TXLSPrintSettings::TMargin::Left, 2.54);
  // Margins are kept in inches: 2.54 cm divides by 2.54 to give 1.
  EXPECT_DOUBLE_EQ(p.Margin(TXLSPrintSettings::TMargin::Left), 1);
  p.SetOptions({O::psoGridlines});
  // psoPortrait is absent from the set, so the page turns landscape.
  EXPECT_EQ(sheet.Xc12Sheet().PageSetup().FOrientation, TXc12Orientation::x12oLandscape);
  EXPECT_TRUE(sheet.Xc12Sheet().PrintOptions().FGridLines);
  // The set replaces every option, so those not named are cleared.
  EXPECT_FALSE(sheet.Xc12Sheet().PrintOptions().FHeadings ||
               sheet.Xc12Sheet().PrintOptions().FHorizontalCentered);
  EXPECT_EQ(p.Options(), TPrintSetupOptions({O::psoGridlines}));
  p.SetOptions({O::psoPortrait, O::psoNotes, O::psoLeftToRight});
  EXPECT_EQ(p.Options(),
            TPrintSetupOptions({O::psoPortrait, O::psoNotes}));  // left-to-right is never reported

  // Every break the lists wrap becomes a manual break: those the sheet held when the print
  // settings were made, those read into it later (wrapped when the list is handed out again),
  // and those added here. Reading a break changes nothing.
  TXLSWorksheet& second = *book.Add();
  // Both breaks are pushed unmarked before the list is first requested. Requesting it marks each
  // one manual.
  second.Xc12Sheet().ColBreaks().push_back({3, 0, 1048575, false, false});
  second.Xc12Sheet().ColBreaks().push_back({7, 0, 1048575, false, true});
  TXLSPagebreaks& v = second.PrintSettings().VertPagebreaks();
  EXPECT_TRUE(second.Xc12Sheet().ColBreaks()[0].FMan && second.Xc12Sheet().ColBreaks()[1].FMan);
  // Id() is the break's first field, here the column 7.
  EXPECT_EQ(v.Items(1).Id(), 7);
  sheet.Xc12Sheet().RowBreaks().push_back({10, 0, 16383, false, false});
  TXLSPagebreaks& h = p.HorizPagebreaks();
  ASSERT_EQ(h.Count(), 1u);
  EXPECT_TRUE(h.Items(0).Manual());
  sheet.Xc12Sheet().RowBreaks().push_back({12, 0, 16383, false, false});
  // The list held from before does not mark a break pushed since.
  EXPECT_FALSE(h.Items(1).Manual());  // not wrapped yet: the const accessor only reads
  EXPECT_TRUE(p.HorizPagebreaks().Items(1).Manual());
  sheet.Xc12Sheet().RowBreaks().pop_back();
  const TXLSPagebreak added = h.Add(20, 0, 100);
  // Growing the capacity may move the vector's storage. The checks after it still hold.
  sheet.Xc12Sheet().RowBreaks().reserve(100);  // the wrapper survives the vector moving
  EXPECT_TRUE(added.Manual());
  EXPECT_EQ(added.Id(), 20);
  // After the pop, only the breaks at rows 10 and 20 remain, so index 2 is out of range.
  EXPECT_THROW(h.Items(2), std::out_of_range);
  p.HeaderFooter().SetOddHeader(u"&CPage &P");
  EXPECT_EQ(sheet.Xc12Sheet().HeaderFooter().FOddHeader, u"&CPage &P");
}

TEST(SheetSettings_Pane, TypeAndTopLeft) {
  TXLSBook book;
  TXLSWorksheet& sheet = *book.Sheets(0);
  TXLSPane& pane = sheet.Pane();
  EXPECT_EQ(pane.PaneType(), TPaneType::ptNone);
  pane.SetLeftCol(3);
  // SetLeftCol writes the top-left cell's column and leaves its row at 0, and SplitColX reads the
  // same 3.
  EXPECT_EQ(pane.Record()->FTopLeftCell.Col1, 3);
  EXPECT_EQ(pane.Record()->FTopLeftCell.Row1, 0);
  EXPECT_EQ(pane.SplitColX(), 3);
  pane.SetPaneType(TPaneType::ptFrozen);
  EXPECT_EQ(pane.PaneType(), TPaneType::ptFrozen);
  pane.SetPaneType(TPaneType::ptNone);
  // Setting ptNone after ptFrozen leaves the pane frozen.
  EXPECT_EQ(pane.PaneType(), TPaneType::ptFrozen);
}

TEST(SheetSettings_Protection, PasswordVerifier) {
  TXLSBook book;
  TXLSSheetProtection& p = book.Sheets(0)->Protection();
  p.SetPassword(u"");
  EXPECT_EQ(p.Verifier(), SheetPasswordVerifier(u""));
  // An empty password leaves sheet protection off.
  EXPECT_FALSE(p.Sheet());
  p.SetPassword(u"secret");
  EXPECT_EQ(p.Verifier(), 0xDAA7);
  // A non-empty password turns on protection of the sheet, its objects and its scenarios together.
  EXPECT_TRUE(p.Sheet() && p.Objects() && p.Scenarios());
  // Only the first 15 characters count toward the verifier.
  EXPECT_EQ(SheetPasswordVerifier(u"0123456789abcdefXYZ"), SheetPasswordVerifier(u"0123456789abcde"));
}

TEST(SheetSettings_Workbook, WindowAndOptions) {
  TXLSBook book;
  TXLSWorkbookData& w = book.WorkbookData();
  w.SetOptions({TWorkbookOption::woHidden, TWorkbookOption::woTabs});
  // woHidden is written to the first book view's visibility.
  EXPECT_EQ(book.Manager().Workbook().BookViews().Items(0)->FVisibility, TXc12Visibility::x12vHidden);
  EXPECT_EQ(w.Options(), TWorkbookOptions({TWorkbookOption::woHidden, TWorkbookOption::woTabs}));
  TXLSOptionsDialog& o = book.Options();
  // The direction is not kept: a write is only recorded.
  o.SetRightToLeft(true);
  // The direction is not stored, so the read stays false while the assignment flag is set.
  EXPECT_FALSE(o.RightToLeft());
  EXPECT_TRUE(o.RightToLeftAssigned());
  o.SetPrecisionAsDisplayed(true);
  // Precision as displayed is stored inverted, as full precision off.
  EXPECT_FALSE(book.Manager().Workbook().CalcPr().FFullPrecision);
  o.SetR1C1Mode(true);
  EXPECT_EQ(book.Manager().Workbook().CalcPr().FRefMode, TXc12RefMode::x12rmR1C1);
  book.Clear(1);
  // Clearing the book also resets the recorded right-to-left assignment.
  EXPECT_FALSE(book.Options().RightToLeftAssigned());
}

}  // namespace
}  // namespace xls
