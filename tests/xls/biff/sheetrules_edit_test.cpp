// The legacy rule objects as an editing layer: the rules of a LibreOffice-written workbook
// (tests/data/xls-sheets/sheets-libreoffice.xls) are edited through them, and what they then give
// is held against LibreOffice's reading of the same edit made through python3-uno, saved as .xls
// and read back (sheets-libreoffice-edited.expect, written by lo_edit_rules.py beside it). Beside
// that: copies, the area operations, the compare setters and the typed values of filter
// conditions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/textcodec.h"
#include "tests/support/tempdir.h"
#include "xls/biff/biff5.h"
#include "xls/biff/biffreader.h"
#include "xls/biff/sheetrules.h"
#include "xls/engine/xlsengine.h"
#include "xls/engine/xlsfileload.h"
#include "xls/model/xlsbook.h"
#include "xls/model/xlserrors.h"

namespace xls::biff {
namespace {

std::string N(std::u16string_view s) { return kws::Utf16ToUtf8(s); }

class LegacyRulesEdit : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = kws::test::DataDir() / "xls-sheets";
    xls::LoadFromFile(book, dir / "sheets-libreoffice.xls");
    auto* biff = dynamic_cast<TBIFF5*>(book.BIFF());
    ASSERT_NE(biff, nullptr);
    for (size_t i = 0; i < biff->Sheets().Count(); ++i)
      if (biff->GetSheet(i)->Name() == u"Rules") rules = &SheetRules(*biff->GetSheet(i));
    ASSERT_NE(rules, nullptr);
  }
  TDataValidation* Validation(std::u16string_view areas) {
    for (size_t i = 0; i < rules->FDataValidations.Count(); ++i)
      if (rules->FDataValidations.Items(i).Areas().DelimitedText() == areas)
        return &rules->FDataValidations.Items(i);
    return nullptr;
  }
  TConditionalFormat* CondFormat(std::u16string_view areas) {
    for (size_t i = 0; i < rules->FConditionalFormats.Count(); ++i)
      if (rules->FConditionalFormats.Items(i).Areas().DelimitedText() == areas)
        return &rules->FConditionalFormats.Items(i);
    return nullptr;
  }
  std::filesystem::path dir;
  TXLSBook book{Engine()};
  TSheetRules* rules = nullptr;
};

std::vector<std::string> Lines(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// LibreOffice reads a rule that takes one formula with a second formula "0"; the legacy object
// has none, so that field is compared empty.
TEST_F(LegacyRulesEdit, FormulasEditedLikeLibreOffice) {
  TDataValidation* whole = Validation(u"B2:B5 D2:D5");
  ASSERT_NE(whole, nullptr);
  EXPECT_EQ(N(whole->Expression1()), "1");
  EXPECT_FALSE(whole->FAssigned);
  whole->SetExpression1(u"$H$1+1");
  whole->SetExpression2(u"SUM($H$1:$H$3)");
  EXPECT_TRUE(whole->FAssigned);
  TConditionalFormat* greater = CondFormat(u"A10:A15");
  TConditionalFormat* expression = CondFormat(u"C10:C15");
  ASSERT_TRUE(greater && expression);
  EXPECT_EQ(N(expression->Condition1().Formula1()), "C10>5");
  greater->Condition1().SetFormula1(u"$H$2*2");
  expression->Condition1().SetFormula1(u"ABS($H$1)>0");

  std::vector<std::string> got;
  for (size_t i = 0; i < whole->Areas().Count(); ++i)
    got.push_back("validation\t" +
                  N(AreaToRefStr(whole->Areas().Items(i)->Col1(), whole->Areas().Items(i)->Row1(),
                                 whole->Areas().Items(i)->Col2(), whole->Areas().Items(i)->Row2())) +
                  '\t' + N(whole->Expression1()) + '\t' + N(whole->Expression2()));
  for (const auto& [area, cf] : {std::pair{"A10:A15", greater}, std::pair{"C10:C15", expression}})
    got.push_back(std::string("condformat\t") + area + '\t' + N(cf->Condition1().Formula1()) + '\t' +
                  N(cf->Condition1().Formula2()));
  std::vector<std::string> want = Lines(dir / "sheets-libreoffice-edited.expect");
  ASSERT_EQ(want.size(), 4u);
  for (std::string& line : want)
    if (line.starts_with("condformat\t") && line.ends_with("\t0")) line.pop_back();
  EXPECT_EQ(got, want);

  // The encoder's count fields follow the formulas; an empty text leaves none.
  const TCondFmtData& c = greater->Condition1();
  EXPECT_EQ(c.FRecCF[2] | c.FRecCF[3] << 8, int(c.FFormula1.size()));
  greater->Condition1().SetFormula1(u"");
  EXPECT_TRUE(greater->Condition1().FFormula1.empty());
  EXPECT_EQ(N(greater->Condition1().Formula1()), "");
  // Text that does not encode raises; the rule keeps its formula.
  EXPECT_THROW(whole->SetExpression1(u"SUM("), XLSRWException);
  EXPECT_EQ(N(whole->Expression1()), "$H$1+1");
}

TEST_F(LegacyRulesEdit, AssignAreasAndSetters) {
  TConditionalFormat* source = CondFormat(u"B10:B15");
  ASSERT_NE(source, nullptr);
  TConditionalFormat& copy = rules->FConditionalFormats.Add();
  copy.Assign(*source);
  EXPECT_EQ(N(copy.Areas().DelimitedText()), "B10:B15");
  EXPECT_EQ(copy.Condition1().CompOperator(), TConditionOperator::coBetween);
  EXPECT_EQ(N(copy.Condition1().Formula1()), "2");
  EXPECT_EQ(N(copy.Condition1().Formula2()), "6");
  copy.Condition1().SetCompareCell(false);
  copy.Condition1().SetCompOperator(TConditionOperator::coLess);
  EXPECT_FALSE(copy.Condition1().CompareCell());
  EXPECT_EQ(copy.Condition1().CompOperator(), TConditionOperator::coLess);
  EXPECT_TRUE(source->Condition1().CompareCell()) << "the copy is its own";

  // Area operations go to the rule's areas: a hole cut into B10:B15, a move, an intersection test.
  copy.Delete(1, 10, 1, 12);
  EXPECT_EQ(N(copy.Areas().DelimitedText()), "B10 B14:B15");
  copy.Move(2, 0);
  EXPECT_EQ(N(copy.Areas().DelimitedText()), "D10 D14:D15");
  EXPECT_TRUE(copy.Intersect(3, 14, 9, 20));
  EXPECT_FALSE(copy.Intersect(0, 0, 2, 100));

  TDataValidation* list = Validation(u"A2:A5");
  ASSERT_NE(list, nullptr);
  TDataValidation& dv = rules->FDataValidations.Add();
  dv.Assign(*list);
  EXPECT_TRUE(dv.FAssigned);
  EXPECT_EQ(dv.FValidationType, TValidationType::vtList);
  EXPECT_EQ(dv.Expression1(), list->Expression1());
  dv.SetValidationOperator(TValidationOperator::vopGreater);
  EXPECT_EQ(dv.FValidationOperator, TValidationOperator::vopGreater);
  EXPECT_TRUE(dv.HasOption(TValidationOption::voAllowEmptyCells));
  rules->FDataValidations.Include(0, 3, 255, 65535);
  EXPECT_EQ(N(dv.Areas().DelimitedText()), "A4:A5");
}

// Typed values of a filter condition: each setter makes the condition of its kind; the other
// getters then give nothing.
TEST(LegacyAutoFilterCondition, TypedValues) {
  TAutoFilterCondition c;
  c.SetFloatValue(2.5);
  EXPECT_EQ(c.DataType, TAutoFilterDataType::afdtFloat);
  EXPECT_EQ(c.FloatValue(), 2.5);
  EXPECT_EQ(N(c.StringValue()), "");
  c.SetStringValue(std::u16string(300, u'x'));
  EXPECT_EQ(c.StringValue().size(), 255u);
  EXPECT_EQ(c.FloatValue(), 0);
  c.SetBooleanValue(true);
  EXPECT_TRUE(c.BooleanValue());
  EXPECT_EQ(c.ErrorValue(), 0);
  c.SetErrorValue(7);
  EXPECT_EQ(c.DataType, TAutoFilterDataType::afdtError);
  EXPECT_EQ(c.ErrorValue(), 7);
  EXPECT_FALSE(c.BooleanValue());
  c.SetBlankValue(true);
  EXPECT_TRUE(c.BlankValue());
  EXPECT_FALSE(c.NonBlankValue());
  c.SetNonBlankValue(true);
  EXPECT_TRUE(c.NonBlankValue());
  c.SetNonBlankValue(false);
  EXPECT_EQ(c.DataType, TAutoFilterDataType::afdtUnused);
  TAutoFilter f;
  EXPECT_EQ(f.FilterType(), TAutoFilterType::aftAndFilter);
  f.SetFilterType(TAutoFilterType::aftOrFilter);
  EXPECT_EQ(f.FilterType(), TAutoFilterType::aftOrFilter);
}

}  // namespace
}  // namespace xls::biff
