// The component's version switch: to the legacy version it reads its engine's empty legacy
// workbook; back to the package version it drops the legacy reader object.
#include <gtest/gtest.h>

#include <vector>

#include "xls/model/xlsbook.h"
#include "xls/model/xlserrors.h"
#include "xls/model/xlslegacybook.h"
#include "xls/model/xlsstylesheet.h"
#include "xls/model/xlsworksheetdata.h"

namespace xls {
namespace {

// An empty legacy workbook's reader that counts its calls and leaves one sheet "Sheet1" and an
// object.
struct FakeLegacy {
  explicit FakeLegacy(TXLSBook& book) {
    book.Hooks().ReadEmptyLegacy = [this](TXLSBook& b) {
      ++calls;
      b.Manager().Worksheets().Add(-1, u"Sheet1");
      b.SetBIFF(std::make_unique<TXLSFactoryObject>());
    };
  }
  int calls = 0;
};

TEST(Book_Version, LegacySwitchReadsTheEnginesEmptyWorkbook) {
  TXLSBook book;
  FakeLegacy reader(book);
  book.Items(0)->SetAsFloat(0, 0, 1);
  book.SetVersion(TExcelVersion::xvExcel97);
  EXPECT_EQ(book.Errors().WarningCount(), 1);  // the sheet with content was discarded
  EXPECT_EQ(book.Version(), TExcelVersion::xvExcel97);
  ASSERT_EQ(reader.calls, 1);
  ASSERT_EQ(book.Count(), 1u);
  EXPECT_EQ(book.Items(0)->Name(), u"Sheet1");
  EXPECT_TRUE(book.Manager().StyleSheet().Fonts().Items(0)->Locked());
  ASSERT_NE(book.BIFF(), nullptr);

  // The same version again changes nothing.
  book.SetVersion(TExcelVersion::xvExcel97);
  EXPECT_EQ(reader.calls, 1);

  book.SetVersion(TExcelVersion::xvExcel2007);
  EXPECT_EQ(book.Version(), TExcelVersion::xvExcel2007);
  EXPECT_EQ(book.BIFF(), nullptr);
  EXPECT_EQ(book.Count(), 1u);  // the model stays
}

// Version tells whether the component keeps a legacy reader object: the package version for a new
// component, after a package load and after a failed load; the legacy version while the object
// is kept, whatever legacy version the file had (the hub keeps that one).
TEST(Book_Version, LegacyOnlyWhileAReaderObjectIsKept) {
  TXLSBook book;
  EXPECT_EQ(book.Version(), TExcelVersion::xvExcel2007);
  book.Read(TExcelVersion::xvExcel97, [&] {
    book.Manager().SetVersion(TExcelVersion::xvExcel50);
    book.SetBIFF(std::make_unique<TXLSFactoryObject>());
  });
  EXPECT_EQ(book.Version(), TExcelVersion::xvExcel97);
  EXPECT_EQ(book.Manager().Version(), TExcelVersion::xvExcel50);
  EXPECT_THROW(book.Read(TExcelVersion::xvExcel97, [] { throw XLSRWException("damaged"); }), XLSRWException);
  EXPECT_EQ(book.BIFF(), nullptr);
  EXPECT_EQ(book.Version(), TExcelVersion::xvExcel2007);
  book.Clear(1);
  EXPECT_EQ(book.Version(), TExcelVersion::xvExcel2007);
}

// OnFunction reads unassigned whatever is assigned to it.
TEST(Book_Events, OnFunctionIsNeverAssigned) {
  TXLSBook book;
  book.SetOnFunction([](std::u16string_view, int32_t) {});
  EXPECT_FALSE(book.OnFunction());
}

// Boolean cells read and are searched as the component's texts; a change reaches the legacy
// reader object the component keeps.
struct FakeLegacyBook : TXLSLegacyWorkbook {
  void AddLegacySheet(std::u16string_view) override {}
  void RenameLegacySheet(int32_t, std::u16string_view) override {}
  TXLSFactoryObject* MacroStorage() const override { return nullptr; }
  void SetBooleanTexts(std::u16string_view t, std::u16string_view f) override {
    texts = {std::u16string(t), std::u16string(f)};
  }
  std::vector<std::u16string> texts;
};

TEST(Book_BooleanTexts, CellTextsFollowTheComponentsTexts) {
  TXLSBook book;
  TXLSWorksheet& sheet = *book.Items(0);
  sheet.SetAsBoolean(0, 0, true);
  sheet.SetAsBoolean(1, 0, false);
  EXPECT_EQ(sheet.GetAsString(0, 0), u"TRUE");
  EXPECT_EQ(sheet.GetAsString(1, 0), u"FALSE");
  book.SetStrTRUE(u"Vrai");
  book.SetStrFALSE(u"Faux");
  EXPECT_EQ(sheet.GetAsString(0, 0), u"Vrai");
  EXPECT_EQ(sheet.GetAsString(1, 0), u"Faux");
  book.BeginFindText();
  EXPECT_TRUE(book.FindText(u"VRAI", true));
  book.BeginFindText();
  EXPECT_FALSE(book.FindText(u"TRUE", true));
  TXLSBook other;
  other.Items(0)->SetAsBoolean(0, 0, true);
  EXPECT_EQ(other.Items(0)->GetAsString(0, 0), u"TRUE");

  auto legacy = std::make_unique<FakeLegacyBook>();
  FakeLegacyBook* seen = legacy.get();
  book.SetBIFF(std::move(legacy));
  book.SetStrFALSE(u"Non");
  EXPECT_EQ(seen->texts, (std::vector<std::u16string>{u"Vrai", u"Non"}));
}

TEST(Book_Version, EmptyWorkbookSwitchesWithoutWarning) {
  TXLSBook book;
  FakeLegacy reader(book);
  book.SetVersion(TExcelVersion::xvExcel97);
  EXPECT_EQ(book.Errors().WarningCount(), 0);
  EXPECT_EQ(reader.calls, 1);
}

TEST(Worksheet_IsEmpty, TellsAnEmptySheetFromOneWithACellAtA1) {
  TXLSBook book;
  TXLSWorksheet& sheet = *book.Items(0);
  sheet.CalcDimensions();
  EXPECT_TRUE(sheet.IsEmpty());
  sheet.SetAsFloat(0, 0, 1);
  sheet.CalcDimensions();
  EXPECT_FALSE(sheet.IsEmpty());
  EXPECT_EQ(sheet.LastRow(), 0);
}

TEST(Book_Version, WithoutLegacyReaderRaisesAndLeavesNoWorkbook) {
  TXLSBook book;
  book.Hooks().ReadEmptyLegacy = nullptr;
  book.Items(0)->SetAsString(0, 0, u"old");
  EXPECT_THROW(book.SetVersion(TExcelVersion::xvExcel97), XLSRWException);
  EXPECT_EQ(book.Count(), 0u);
}

}  // namespace
}  // namespace xls
