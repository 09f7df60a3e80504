// The component's sheet lists made by its class factory: merged cells, validations, autofilter.
#include "xls/model/xlssheetlists.h"

#include <gtest/gtest.h>

#include "xls/model/xlsbook.h"
#include "xls/model/xlsnames.h"
#include "xls/model/xlsworkbookdata.h"
#include "xls/model/xlsworksheetdata.h"

namespace xls {
namespace {

// Items(0) is dereferenced without a check, so the book must already hold a sheet, as a new
// TXLSBook does for every test below.
TXc12DataWorksheet& FirstSheet(TXLSBook& book) { return *book.Manager().Worksheets().Items(0); }

TEST(SheetLists_Factory, ComponentSheetsHoldTheComponentClasses) {
  TXLSBook book;
  TXc12DataWorksheet& sheet = FirstSheet(book);
  auto* merged = dynamic_cast<TXLSMergedCells*>(&sheet.MergedCells());
  ASSERT_NE(merged, nullptr);
  merged->AddRef({1, 2, 0, 3});
  ASSERT_NE(merged->Cell(0), nullptr);
  EXPECT_FALSE(merged->Cell(0)->Painted());
  merged->Cell(0)->SetPainted(true);
  EXPECT_TRUE(merged->Cell(0)->Painted());
  EXPECT_EQ(merged->Cell(0)->AsRecArea(), (TXLSCellArea{1, 2, 0, 3}));

  auto* filter = dynamic_cast<TXLSAutofilter*>(&sheet.Autofilter());
  ASSERT_NE(filter, nullptr);
  EXPECT_EQ(filter->Xc12Sheet(), &sheet);
  EXPECT_EQ(filter->Names(), dynamic_cast<TXLSNames*>(&book.Manager().Workbook().DefinedNames()));
  // Writing FRef directly is enough: Col1() and Row2() read straight from it, so {0, 9, 1, 4}
  // gives column 1 and row 9.
  filter->FRef = {0, 9, 1, 4};
  EXPECT_EQ(filter->Col1(), 1);
  EXPECT_EQ(filter->Row2(), 9);
  EXPECT_NE(dynamic_cast<TXLSAutofilterColumn*>(filter->AddColumn()), nullptr);

  // AddDataValidation both makes the component's class and appends it to the sheet's list, so the
  // count becomes 1.
  EXPECT_NE(dynamic_cast<TXLSDataValidation*>(sheet.AddDataValidation()), nullptr);
  ASSERT_EQ(sheet.DataValidations().Count(), 1u);
}

TEST(SheetLists_Validation, MoveCopyOperationsActOnItsAreas) {
  TXLSDataValidation v;
  v.Areas().Add(0, 0, 1, 1);  // A1:B2
  EXPECT_TRUE(v.Intersect(1, 1, 5, 5));
  EXPECT_FALSE(v.Intersect(2, 0, 5, 5));
  // An area apart from A1:B2 still leaves the list at one area.
  v.Include(4, 4, 6, 6);
  EXPECT_EQ(v.Areas().Count(), 1u);
  // Move takes columns then rows: A1:B2 (rows 0 to 1, columns 0 to 1) shifted by 2 columns and 3
  // rows becomes rows 3 to 4, columns 2 to 3.
  v.Move(2, 3);
  EXPECT_EQ(v.Areas().Items(0)->AsRecArea(), (TXLSCellArea{3, 4, 2, 3}));
  // This area covers exactly the moved one, so no area is left.
  v.Delete(2, 3, 3, 4);
  EXPECT_EQ(v.Areas().Count(), 0u);
}

TEST(SheetLists_Plain, ModelWithoutFactoryKeepsItsOwnClasses) {
  // A null first argument gives the sheet no class factory; the autofilter must still be able to
  // add columns.
  TXc12DataWorksheet sheet(nullptr, 0, nullptr, nullptr);
  EXPECT_EQ(dynamic_cast<TXLSMergedCells*>(&sheet.MergedCells()), nullptr);
  EXPECT_EQ(dynamic_cast<TXLSDataValidation*>(sheet.AddDataValidation()), nullptr);
  EXPECT_NE(sheet.Autofilter().AddColumn(), nullptr);
}

}  // namespace
}  // namespace xls
