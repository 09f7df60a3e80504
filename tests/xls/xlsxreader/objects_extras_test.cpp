// Conditional formats, sort states, custom sheet views and smart tags: the model objects' defaults
// and Clear rules, and their reading from small packages built here.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "tests/xls/xlsxreader/objects_fixtures.h"
#include "xls/model/xlssheetextras.h"
#include "xls/model/xlsstylesheet.h"
#include "xls/model/xlsutils.h"

namespace xls {
namespace {

using namespace objectsfixtures;

// ---- model: defaults and Clear rules

struct ClearCase {
  // Shown as the test name through the generator passed to INSTANTIATE_TEST_SUITE_P, so GoogleTest
  // requires it to be unique and made only of letters, digits and underscores.
  const char* name;
  // Builds its own objects and runs all of its expectations inside the call, so no case shares
  // state with another and the cases can run in any order.
  std::function<void()> check;
};
// The case's name stands for it in test names and messages (the default printer dumps its bytes).
void PrintTo(const ClearCase& c, std::ostream* os) { *os << c.name; }

// One entry per model class. Each case first checks what the constructor gives, then changes
// members away from those values, calls Clear, and checks what is reset and what is kept.
const ClearCase kClearCases[] = {
    {"CfRuleResetsAttributesKeepsFormulasAndValues",
     [] {
       // The constructor leaves the type at the none constant, the operator and time period at the
       // raw value 255, and above-average true; Clear is later compared against the named none
       // constants instead.
       TXc12CfRule r;
       EXPECT_EQ(r.FType_, kXc12CfTypeNone);
       EXPECT_EQ(static_cast<int>(r.FOperator), 255);
       EXPECT_EQ(static_cast<int>(r.FTimePeriod), 255);
       EXPECT_TRUE(r.FAboveAverage);
       r.FType_ = TXc12CfType::x12ctCellIs;
       r.FOperator = TXc12ConditionalFormattingOperator::x12cfoBetween;
       r.FTimePeriod = TXc12TimePeriod::x12tpToday;
       // Only a non-null pointer is needed here, to see Clear set it back to null; the test never
       // reads through it.
       TXc12DXF* fake = reinterpret_cast<TXc12DXF*>(&r);
       r.FDXF = fake;
       r.FPriority = 4;
       r.FStopIfTrue = r.FPercent = r.FBottom = r.FEqualAverage = true;
       r.FAboveAverage = false;
       r.FText = u"x";
       r.FRank = 5;
       r.FStdDev = 2;
       // SerFormulas is called before the compiled form is stored, because it drops the compiled
       // form of its slot (see the next test); in the other order, Clear's keeping of FPtgs[1]
       // could not be observed.
       r.SerFormulas(1, u"A1>2");
       r.FPtgs[1] = std::make_unique<uint8_t[]>(3);
       r.FPtgsSz[1] = 3;
       r.FValMin = 1;
       // The value array is sized to four here, and the check after Clear expects it to stay at
       // four.
       r.SetValuesCount(4);
       // The owned data bar, icon set and colour scale are changed as well, so the expectations
       // after Clear show that Clear also resets them: minimum length back to 10, reverse off, and
       // no colour scale value objects.
       r.FDataBar->FMinLength = 0;
       r.FIconSet->FReverse = true;
       r.FColorScale->Cfvos().Add();
       r.Clear();
       EXPECT_EQ(r.FType_, kXc12CfTypeNone);
       EXPECT_EQ(r.FOperator, kXc12CfOperatorNone);
       EXPECT_EQ(r.FTimePeriod, kXc12TimePeriodNone);
       EXPECT_EQ(r.FDXF, nullptr);
       EXPECT_EQ(r.FPriority, 0);
       EXPECT_FALSE(r.FStopIfTrue || r.FPercent || r.FBottom || r.FEqualAverage);
       EXPECT_TRUE(r.FAboveAverage);
       EXPECT_TRUE(r.FText.empty());
       EXPECT_EQ(r.FRank, 0);
       EXPECT_EQ(r.FStdDev, 0);
       EXPECT_EQ(r.FDataBar->FMinLength, 10);
       EXPECT_FALSE(r.FIconSet->FReverse);
       EXPECT_EQ(r.FColorScale->Cfvos().Count(), 0u);
       // Kept: formulas, compiled forms, doubles, value array.
       EXPECT_EQ(r.Formulas(1), u"A1>2");
       EXPECT_NE(r.FPtgs[1], nullptr);
       EXPECT_EQ(r.FPtgsSz[1], 3);
       EXPECT_EQ(r.FValMin, 1);
       EXPECT_EQ(r.ValuesCount(), 4u);
     }},
    {"CfvoClearIsNumberEmptyGte",
     [] {
       // A cleared value object is a number with empty text and gte true; after Clear it no longer
       // depends on the formula type or text set just before.
       TXc12Cfvo c;
       c.FType = TXc12CfvoType::x12ctFormula;
       c.FVal = u"A1";
       c.FGte = false;
       c.Clear();
       EXPECT_EQ(c.FType, TXc12CfvoType::x12ctNum);
       EXPECT_TRUE(c.FVal.empty());
       EXPECT_TRUE(c.FGte);
     }},
    {"IconSetClearKeepsValueObjects",
     [] {
       // Clear resets the icon set type and the three flags, but the value object added before
       // Clear is still there. The colour scale case below empties its lists instead.
       TXc12IconSet s;
       EXPECT_EQ(s.FIconSet, TXc12IconSetType::x12ist3TrafficLights1);
       EXPECT_TRUE(s.FShowValue && s.FPercent && !s.FReverse);
       s.Cfvos().Add();
       s.FIconSet = TXc12IconSetType::x12ist5Arrows;
       s.FShowValue = s.FPercent = false;
       s.FReverse = true;
       s.Clear();
       EXPECT_EQ(s.FIconSet, TXc12IconSetType::x12ist3TrafficLights1);
       EXPECT_TRUE(s.FShowValue && s.FPercent && !s.FReverse);
       EXPECT_EQ(s.Cfvos().Count(), 1u);
     }},
    {"DataBarClearResetsLengthsColourAndBothValueObjects",
     [] {
       // Clear sets the bar lengths back to 10 and 90, shows the value again and unassigns the
       // colour. Both value objects end up as a cleared TXc12Cfvo does: empty text and number
       // type.
       TXc12DataBar b;
       b.FMinLength = 1;
       b.FMaxLength = 2;
       b.FShowValue = false;
       b.FColor.ColorType = TXc12ColorType::exctRgb;
       b.FCfvo1->FVal = u"1";
       b.FCfvo2->FType = TXc12CfvoType::x12ctMax;
       b.Clear();
       EXPECT_EQ(b.FMinLength, 10);
       EXPECT_EQ(b.FMaxLength, 90);
       EXPECT_TRUE(b.FShowValue);
       EXPECT_EQ(b.FColor.ColorType, TXc12ColorType::exctUnassigned);
       EXPECT_TRUE(b.FCfvo1->FVal.empty());
       EXPECT_EQ(b.FCfvo2->FType, TXc12CfvoType::x12ctNum);
     }},
    {"ColorScaleClearEmptiesBothLists",
     [] {
       // Both of the colour scale's lists, the value objects and the colours, are empty after
       // Clear.
       TXc12ColorScale s;
       s.Cfvos().Add();
       s.Colors().Add(TXc12Color{});
       s.Clear();
       EXPECT_EQ(s.Cfvos().Count(), 0u);
       EXPECT_EQ(s.Colors().Count(), 0u);
     }},
    {"ConditionalFormattingClearKeepsPivot",
     [] {
       // Built with null for both constructor arguments. Clear empties the areas and rules and
       // zeroes the result colour, DXF and icon index, but the pivot flag set before it survives.
       TXLSConditionalFormat f(nullptr, nullptr);
       f.SetPivot(true);
       f.SQRef().Add(1, 1);
       f.CfRules().Add();
       f.Clear();
       EXPECT_TRUE(f.Pivot());
       EXPECT_EQ(f.SQRef().Count(), 0u);
       EXPECT_EQ(f.CfRules().Count(), 0u);
       EXPECT_EQ(f.ResultColor(), 0u);
       EXPECT_EQ(f.ResultDXF(), nullptr);
       EXPECT_EQ(f.ResIconIndex(), 0);
     }},
    {"SortStateIsZeroUntilFirstClear",
     [] {
       // A sort state that has only been constructed has the stroke method and the A1 area
       // (0,0,0,0). The none method and the empty area (-1,-1,-1,-1) appear only after Clear.
       TXc12SortState s;
       EXPECT_EQ(s.FSortMethod, TXc12SortMethod::x12smStroke);
       EXPECT_EQ(s.FRef, Area(0, 0, 0, 0));
       s.FColumnSort = s.FCaseSensitive = true;
       s.SortConditions().Add();
       s.Clear();
       EXPECT_FALSE(s.FColumnSort || s.FCaseSensitive);
       EXPECT_EQ(s.FSortMethod, TXc12SortMethod::x12smNone);
       EXPECT_EQ(s.FRef, Area(-1, -1, -1, -1));
       EXPECT_EQ(s.SortConditions().Count(), 0u);
     }},
    {"SortConditionClearGivesA1",
     [] {
       // Clear puts the condition's reference at A1 (0,0,0,0), not at the empty -1 area a cleared
       // sort state uses. It sets the DXF number to -1, meaning none, and the icon set to 3Arrows.
       TXc12SortCondition c;
       c.FDescending = true;
       c.FSortBy = TXc12SortBy::x12sbIcon;
       c.FRef = Area(3, 3, 4, 4);
       c.FCustomList = u"a,b";
       c.FDxfId = 2;
       c.FIconSet = TXc12IconSetType::x12ist4Rating;
       c.FIconId = 3;
       c.Clear();
       EXPECT_FALSE(c.FDescending);
       EXPECT_EQ(c.FSortBy, TXc12SortBy::x12sbValue);
       EXPECT_EQ(c.FRef, Area(0, 0, 0, 0));
       EXPECT_TRUE(c.FCustomList.empty());
       EXPECT_EQ(c.FDxfId, -1);
       EXPECT_EQ(c.FIconSet, TXc12IconSetType::x12ist3Arrows);
       EXPECT_EQ(c.FIconId, 0);
     }},
    {"AutoFilterAndTableHoldClearedSortStates",
     [] {
       // The sort state owned by an auto filter already reports none before any Clear. Likewise a
       // new table's sort state and auto filter both hold the empty -1 area, so these owners clear
       // what they create.
       TXc12AutoFilter f;
       EXPECT_EQ(f.FSortState->FSortMethod, TXc12SortMethod::x12smNone);
       f.FSortState->SortConditions().Add();
       f.Clear();
       EXPECT_EQ(f.FSortState->SortConditions().Count(), 0u);
       TXc12Table t;
       EXPECT_EQ(t.FSortState->FRef, Area(-1, -1, -1, -1));
       EXPECT_EQ(t.FAutoFilter->FRef, Area(-1, -1, -1, -1));
     }},
    {"CustomSheetViewClearResetsEveryMemberKeepsFactory",
     [] {
       // The list hands its factory to every view it adds, and Clear must not drop it. The view's
       // owned objects depend on it.
       TXLSClassFactoryImpl factory;
       TXc12CustomSheetViews views(&factory);
       // Add returns a pointer to the new view it appended; the reference stays valid because the
       // list is not changed again in this case.
       TXc12CustomSheetView& v = *views.Add();
       EXPECT_EQ(v.FClassFactory, &factory);
       EXPECT_EQ(v.FScale, 100);
       EXPECT_EQ(v.FColorId, 64);
       EXPECT_TRUE(v.FShowGridLines && v.FShowRowCol && v.FOutlineSymbols && v.FZeroValues && v.FShowRuler);
       v.FGuid = u"{X}";
       v.FScale = 50;
       v.FHiddenRows = true;
       v.FState = TXc12SheetState::x12ssHidden;
       v.FTopLeftCell = Area(1, 1, 1, 1);
       v.FPane->FXSplit = 3;
       // Every owned object is changed in one step, so the checks after Clear show that Clear
       // reaches each of them, not just the view's own attributes.
       v.FSelection->FSQRef.Add(4, 4);
       v.FRowBreaks->push_back({});
       v.FPageMargins->FLeft = 2;
       v.FPrintOptions->FHeadings = true;
       v.FPageSetup->FScale = 80;
       v.FHeaderFooter->FOddHeader = u"h";
       v.FAutoFilter->FRef = Area(0, 0, 1, 1);
       v.Clear();
       EXPECT_EQ(v.FClassFactory, &factory);
       EXPECT_TRUE(v.FGuid.empty());
       EXPECT_EQ(v.FScale, 100);
       EXPECT_FALSE(v.FHiddenRows);
       EXPECT_EQ(v.FState, TXc12SheetState::x12ssVisible);
       EXPECT_EQ(v.FTopLeftCell, Area(-1, -1, -1, -1));
       EXPECT_EQ(v.FPane->FXSplit, 0);
       ASSERT_EQ(v.FSelection->FSQRef.Count(), 1u);  // A1 only
       EXPECT_TRUE(v.FRowBreaks->empty());
       // The reset values are fixed numbers: a left margin of 0.7 and a page setup scale of 100,
       // the same values the defaults test below expects for a view read without children.
       EXPECT_EQ(v.FPageMargins->FLeft, 0.7);
       EXPECT_FALSE(v.FPrintOptions->FHeadings);
       EXPECT_EQ(v.FPageSetup->FScale, 100);
       EXPECT_TRUE(v.FHeaderFooter->FOddHeader.empty());
       EXPECT_EQ(v.FAutoFilter->FRef, Area(-1, -1, -1, -1));
     }},
    {"SmartTagClearsZeroFieldsAndEmptyLists",
     [] {
       // A cell's reference is set through text: C4 becomes column 2, row 3. Clear brings it back
       // to column 0, row 0, which is A1.
       TXc12CellSmartTags cell;
       cell.FRef->SetAsString(u"C4");
       // A tag is itself a list of key and value properties; Clear on the tag empties that list,
       // and Clear on the cell removes the tags.
       TXc12CellSmartTag& tag = *cell.Add();
       tag.FType_ = 3;
       tag.FDeleted = tag.FXmlBased = true;
       tag.Add()->FKey = u"k";
       tag.Clear();
       EXPECT_EQ(tag.FType_, 0);
       EXPECT_FALSE(tag.FDeleted || tag.FXmlBased);
       EXPECT_EQ(tag.Count(), 0u);
       cell.Clear();
       EXPECT_EQ(cell.Count(), 0u);
       EXPECT_EQ(cell.FRef->Col, 0);
       EXPECT_EQ(cell.FRef->Row, 0);
     }},
};

// Each ClearCase becomes its own test, named by the lambda below after the case name, so a failure
// points to a single model class.
class SheetExtras_Clear : public ::testing::TestWithParam<ClearCase> {};
TEST_P(SheetExtras_Clear, Rule) { GetParam().check(); }
INSTANTIATE_TEST_SUITE_P(Cases, SheetExtras_Clear, ::testing::ValuesIn(kClearCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Three formula slots, numbered 0 to 2, each start with a two-byte compiled form. Writing slot 2
// must null only that slot's bytes and zero only its size.
TEST(SheetExtras_CfRule, SerFormulasDropsOnlyThatCompiledFormAndChecksIndex) {
  TXc12CfRule r;
  for (int i = 0; i < 3; ++i) {
    r.FPtgs[i] = std::make_unique<uint8_t[]>(2);
    r.FPtgsSz[i] = 2;
  }
  r.SerFormulas(2, u"B1");
  r.SerFormulas(2, u"B2");  // twice: the compiled form is gone after the first
  EXPECT_EQ(r.Formulas(2), u"B2");
  EXPECT_EQ(r.FPtgs[2], nullptr);
  EXPECT_EQ(r.FPtgsSz[2], 0);
  EXPECT_NE(r.FPtgs[0], nullptr);
  EXPECT_EQ(r.FPtgsSz[1], 2);
  // -1 and 3 lie just outside the three slots. FAIL runs only if SerFormulas returns without
  // throwing; the exception's text is checked exactly.
  for (int bad : {-1, 3}) {
    try {
      r.SerFormulas(bad, u"x");
      FAIL() << bad;
    } catch (const XLSRWException& e) {
      EXPECT_STREQ(e.what(), "Index out of range");
    }
  }
}

// AsFloat reads the full stop as the decimal point. Text it cannot read gives 0: "abc", the empty
// string, and "1,5", which gives neither 1.5 nor 1.
TEST(SheetExtras_Cfvo, NumberTextWithFullStopWhateverTheLocale) {
  const struct {
    const char16_t* text;
    double value;
  } cases[] = {{u"12.5", 12.5}, {u"50", 50}, {u"-0.25", -0.25}, {u"abc", 0}, {u"", 0}, {u"1,5", 0}};
  for (const auto& c : cases) {
    TXc12Cfvo v;
    v.FVal = c.text;
    // The message narrows each char16_t to a char, which is enough for these ASCII case texts.
    EXPECT_EQ(v.AsFloat(), c.value) << std::string(c.text,
                                                   c.text + std::char_traits<char16_t>::length(c.text));
  }
  TXc12Cfvo v;
  v.FVal = u"50";
  // AsPercent divides the number by 100: "50" gives 0.5.
  EXPECT_EQ(v.AsPercent(), 0.5);
  // SetAsFloat writes the text "0.1" with a full stop, and a negative number with a fraction reads
  // back exactly.
  v.SetAsFloat(0.1);
  EXPECT_EQ(v.FVal, u"0.1");
  v.SetAsFloat(-1234.5);
  EXPECT_EQ(v.AsFloat(), -1234.5);
}

// Runs once with a real factory and once with a null one. Either way the sheet's list is a
// TXLSConditionalFormats that knows its sheet, and AddCF returns the same object that Format(0)
// gives.
TEST(SheetExtras_Factory, SheetMakesItsConditionalFormatsThroughTheFactory) {
  TXLSClassFactoryImpl factory;
  for (TXLSClassFactory* f :
       {static_cast<TXLSClassFactory*>(&factory), static_cast<TXLSClassFactory*>(nullptr)}) {
    TXc12DataWorksheet sheet(f, 0, nullptr, nullptr);
    auto* list = dynamic_cast<TXLSConditionalFormats*>(&sheet.ConditionalFormatting());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->FXc12Sheet, &sheet);
    TXc12ConditionalFormatting* cf = list->AddCF();
    ASSERT_EQ(list->Count(), 1u);
    TXLSConditionalFormat* x = list->Format(0);
    ASSERT_EQ(x, cf);
    EXPECT_EQ(x->FXc12Sheet, &sheet);
    // Area takes the first column, first row, last column and last row, so this is A1:D4;
    // Intersect with C3:F6 overlaps at C3:D4.
    x->Areas().Add(Area(0, 0, 3, 3));
    EXPECT_TRUE(x->Intersect(2, 2, 5, 5));
    // The deleted block covers the whole area, so nothing of it is left and the area count drops
    // to zero.
    list->DeleteLocal(0, 0, 3, 3);  // the move-and-copy list deletes through the item
    EXPECT_EQ(x->Areas().Count(), 0u);
    // A new sheet holds a cleared sort state, no custom views and no smart tags.
    EXPECT_EQ(sheet.SortState().FSortMethod, TXc12SortMethod::x12smNone);
    EXPECT_EQ(sheet.CustomSheetViews().Count(), 0u);
    EXPECT_EQ(sheet.SmartTags().Count(), 0u);
  }
}

// ---- reading

TEST(WorksheetExtras_SortState, SheetFilterAndTableEachGetTheirOwn) {
  // The table part carries its own auto filter and sort state, so the reader must keep them apart
  // from the sheet's sort state and the sheet auto filter's sort state.
  const std::string table =
      "<table " + kMain +
      " id=\"1\" name=\"T\" displayName=\"T\" ref=\"A1:B4\"><autoFilter ref=\"A1:B4\"/>"
      "<sortState ref=\"A2:B4\"><sortCondition descending=\"1\" ref=\"B2:B4\"/></sortState>"
      "<tableColumns count=\"2\"><tableColumn id=\"1\" name=\"a\"/><tableColumn id=\"2\" name=\"b\"/>"
      "</tableColumns></table>";
  // The sheet's tablePart names relationship rId3, whose target is the table part supplied as the
  // extra file; without that part no table is read.
  Load l(Book(
      Worksheet("<sheetData/>"
                "<autoFilter ref=\"D1:F9\"><filterColumn colId=\"0\"><filters><filter val=\"x\"/>"
                "</filters></filterColumn><filterColumn colId=\"1\"/>"
                "<sortState ref=\"D2:F9\"><sortCondition ref=\"E2:E9\" sortBy=\"fontColor\"/></sortState>"
                "</autoFilter>"
                "<sortState columnSort=\"1\" caseSensitive=\"1\" sortMethod=\"pinYin\" ref=\"A1:C9\">"
                "<sortCondition descending=\"1\" sortBy=\"cellColor\" ref=\"B1:B9\" dxfId=\"4\"/>"
                "<sortCondition sortBy=\"icon\" ref=\"C1:C9\" customList=\"lo,hi\" iconSet=\"5Arrows\" "
                "iconId=\"2\"/></sortState>"
                "<tableParts count=\"1\"><tablePart r:id=\"rId3\"/></tableParts>"),
      {{"rId3", "table", "../tables/table1.xml", ""}}, {{"xl/tables/table1.xml", table}}));
  l.ReadSheet();
  const TXc12SortState& s = l.sheet->SortState();
  EXPECT_TRUE(s.FColumnSort);
  EXPECT_TRUE(s.FCaseSensitive);
  EXPECT_EQ(s.FSortMethod, TXc12SortMethod::x12smPinYin);
  // Zero-based columns then rows: A1:C9 gives columns 0 to 2 and rows 0 to 8.
  EXPECT_EQ(s.FRef, Area(0, 0, 2, 8));
  ASSERT_EQ(s.SortConditions().Count(), 2u);
  const TXc12SortCondition& c0 = *s.SortConditions().Items(0);
  EXPECT_TRUE(c0.FDescending);
  EXPECT_EQ(c0.FSortBy, TXc12SortBy::x12sbCellColor);
  EXPECT_EQ(c0.FRef, Area(1, 0, 1, 8));
  EXPECT_EQ(c0.FDxfId, 4);
  const TXc12SortCondition& c1 = *s.SortConditions().Items(1);
  EXPECT_EQ(c1.FSortBy, TXc12SortBy::x12sbIcon);
  EXPECT_EQ(c1.FCustomList, u"lo,hi");
  EXPECT_EQ(c1.FIconSet, TXc12IconSetType::x12ist5Arrows);
  EXPECT_EQ(c1.FIconId, 2);
  // The second condition has no dxfId attribute and keeps -1, meaning none.
  EXPECT_EQ(c1.FDxfId, -1);

  // The autofilter with two columns keeps its one condition in its own state.
  const TXc12SortState& fs = *l.sheet->Autofilter().FSortState;
  ASSERT_EQ(fs.SortConditions().Count(), 1u);
  // D2:F9 gives columns 3 to 5 and rows 1 to 8.
  EXPECT_EQ(fs.FRef, Area(3, 1, 5, 8));
  EXPECT_EQ(fs.SortConditions().Items(0)->FSortBy, TXc12SortBy::x12sbFontColor);
  // No sortMethod attribute is given here, so this sort state stays at none, while the sheet's
  // state reads pinYin.
  EXPECT_EQ(fs.FSortMethod, TXc12SortMethod::x12smNone);

  ASSERT_EQ(l.sheet->Tables().Count(), 1u);
  const TXc12Table& t = *l.sheet->Tables().Items(0);
  // The table's ref A1:B4 gives columns 0 to 1 and rows 0 to 3.
  EXPECT_EQ(t.FAutoFilter->FRef, Area(0, 0, 1, 3));
  ASSERT_EQ(t.FSortState->SortConditions().Count(), 1u);
  EXPECT_TRUE(t.FSortState->SortConditions().Items(0)->FDescending);
}

TEST(WorksheetExtras_ConditionalFormats, RulesVisualsFormulasAndDifferentialFormats) {
  Load l(Book(
      Worksheet("<sheetData/>"
                "<conditionalFormatting sqref=\"A1:A10 C3\">"
                "<cfRule type=\"cellIs\" dxfId=\"1\" priority=\"2\" operator=\"between\" stopIfTrue=\"1\">"
                "<formula>1</formula><formula>$B$1</formula><formula>3</formula><formula>4</formula></cfRule>"
                "<cfRule type=\"timePeriod\" dxfId=\"7\" priority=\"3\" timePeriod=\"last7Days\" "
                "text=\"t\" rank=\"5\" stdDev=\"2\" aboveAverage=\"0\" percent=\"1\" bottom=\"1\" "
                "equalAverage=\"1\"/>"
                "</conditionalFormatting>"
                "<conditionalFormatting pivot=\"1\" sqref=\"B1:B5\">"
                "<cfRule type=\"colorScale\" priority=\"1\"><colorScale><cfvo type=\"min\"/>"
                "<cfvo type=\"percentile\" val=\"50\" gte=\"0\"/><cfvo type=\"max\"/>"
                "<color rgb=\"FFF8696B\"/><color theme=\"4\"/><color rgb=\"FF63BE7B\"/></colorScale></cfRule>"
                "<cfRule type=\"dataBar\" priority=\"4\"><dataBar minLength=\"0\" maxLength=\"100\" "
                "showValue=\"0\"><cfvo type=\"num\" val=\"1.5\"/><cfvo type=\"formula\" val=\"$A$1*2\"/>"
                "<color rgb=\"FF638EC6\"/></dataBar></cfRule>"
                "<cfRule type=\"iconSet\" priority=\"5\"><iconSet iconSet=\"4Rating\" reverse=\"1\" "
                "showValue=\"0\"><cfvo type=\"percent\" val=\"0\"/><cfvo type=\"percent\" val=\"25\"/>"
                "</iconSet></cfRule>"
                "<cfRule priority=\"6\"/>"
                "</conditionalFormatting>"),
      {}));
  // DXF numbers are resolved to style sheet pointers while the sheet is read, so the formats must
  // exist before ReadSheet. The loop tops the list up to three, making number 1 valid and number 7
  // not.
  TXc12DXFs& dxfs = l.hub.StyleSheet().DXFs();
  while (dxfs.Count() < 3) dxfs.Add();
  l.ReadSheet();
  TXc12ConditionalFormattings& list = l.sheet->ConditionalFormatting();
  ASSERT_EQ(list.Count(), 2u);

  TXc12ConditionalFormatting& a = *list.CF(0);
  EXPECT_FALSE(a.FPivot);
  // The sqref text is space-separated, and DelimitedText gives back the same text for both areas.
  EXPECT_EQ(a.SQRef().DelimitedText(), u"A1:A10 C3");
  ASSERT_EQ(a.CfRules().Count(), 2u);
  const TXc12CfRule& r0 = *a.CfRules().Items(0);
  EXPECT_EQ(r0.FType_, TXc12CfType::x12ctCellIs);
  EXPECT_EQ(r0.FOperator, TXc12ConditionalFormattingOperator::x12cfoBetween);
  // The rule holds a pointer to the style sheet's format with number 1, not a copy of it.
  EXPECT_EQ(r0.FDXF, dxfs.Items(1));
  EXPECT_EQ(r0.FPriority, 2);
  EXPECT_TRUE(r0.FStopIfTrue);
  EXPECT_EQ(r0.Formulas(0), u"1");
  EXPECT_EQ(r0.Formulas(1), u"$B$1");
  EXPECT_EQ(r0.Formulas(2), u"3");  // the fourth formula is ignored
  EXPECT_EQ(r0.FPtgs[0], nullptr);  // kept as text, not compiled
  // A cellIs rule without a timePeriod attribute keeps the none time period.
  EXPECT_EQ(r0.FTimePeriod, kXc12TimePeriodNone);
  const TXc12CfRule& r1 = *a.CfRules().Items(1);
  EXPECT_EQ(r1.FType_, TXc12CfType::x12ctTimePeriod);
  EXPECT_EQ(r1.FTimePeriod, TXc12TimePeriod::x12tpLast7Days);
  EXPECT_EQ(r1.FDXF, nullptr);  // dxfId 7 is beyond the style sheet's three formats
  EXPECT_EQ(r1.FText, u"t");
  EXPECT_EQ(r1.FRank, 5);
  EXPECT_EQ(r1.FStdDev, 2);
  EXPECT_FALSE(r1.FAboveAverage);
  EXPECT_TRUE(r1.FPercent && r1.FBottom && r1.FEqualAverage);
  // The timePeriod rule has no operator attribute, so it keeps the none operator.
  EXPECT_EQ(r1.FOperator, kXc12CfOperatorNone);

  TXc12ConditionalFormatting& b = *list.CF(1);
  EXPECT_TRUE(b.FPivot);
  ASSERT_EQ(b.CfRules().Count(), 4u);
  // The colour scale reads three value objects (min, percentile 50 and max) and three colours, in
  // document order.
  const TXc12ColorScale& cs = *b.CfRules().Items(0)->FColorScale;
  ASSERT_EQ(cs.FCfvos->Count(), 3u);
  EXPECT_EQ(cs.FCfvos->Items(0)->FType, TXc12CfvoType::x12ctMin);
  EXPECT_EQ(cs.FCfvos->Items(1)->FType, TXc12CfvoType::x12ctPercentile);
  EXPECT_EQ(cs.FCfvos->Items(1)->FVal, u"50");
  EXPECT_FALSE(cs.FCfvos->Items(1)->FGte);
  // The third value object has no gte attribute and keeps the default true.
  EXPECT_TRUE(cs.FCfvos->Items(2)->FGte);
  ASSERT_EQ(cs.FColors->Count(), 3u);
  EXPECT_EQ(cs.FColors->Items(0).ColorType, TXc12ColorType::exctRgb);
  EXPECT_EQ(cs.FColors->Items(0).ARGB & 0xFFFFFFu, SwapRedBlue(0xF8696Bu));  // rgb F8696B, red low
  EXPECT_EQ(cs.FColors->Items(1).ColorType, TXc12ColorType::exctTheme);

  const TXc12DataBar& db = *b.CfRules().Items(1)->FDataBar;
  EXPECT_EQ(db.FMinLength, 0);
  EXPECT_EQ(db.FMaxLength, 100);
  EXPECT_FALSE(db.FShowValue);
  // The num value "1.5" reads through AsFloat. The second value object keeps its formula as text.
  EXPECT_EQ(db.FCfvo1->AsFloat(), 1.5);
  EXPECT_EQ(db.FCfvo2->FType, TXc12CfvoType::x12ctFormula);
  EXPECT_EQ(db.FCfvo2->FVal, u"$A$1*2");
  // Compared like the colour scale's rgb colour: only the low three bytes, against the expected
  // value with red and blue swapped.
  EXPECT_EQ(db.FColor.ARGB & 0xFFFFFFu, SwapRedBlue(0x638EC6u));

  const TXc12IconSet& is = *b.CfRules().Items(2)->FIconSet;
  EXPECT_EQ(is.FIconSet, TXc12IconSetType::x12ist4Rating);
  EXPECT_TRUE(is.FReverse);
  EXPECT_FALSE(is.FShowValue);
  // The iconSet element has no percent attribute, so the default true remains.
  EXPECT_TRUE(is.FPercent);
  ASSERT_EQ(is.FCfvos->Count(), 2u);
  // The value "25" of the second value object gives 0.25 through AsPercent.
  EXPECT_EQ(is.FCfvos->Items(1)->AsPercent(), 0.25);

  // No type given: the model's none stays.
  EXPECT_EQ(b.CfRules().Items(3)->FType_, kXc12CfTypeNone);
  // The priority attribute is still read when the rule has no type.
  EXPECT_EQ(b.CfRules().Items(3)->FPriority, 6);
}

TEST(WorksheetExtras_CustomSheetViews, AttributesAndOwnedMembers) {
  Load l(Book(
      Worksheet("<sheetData/><customSheetViews>"
                "<customSheetView guid=\"{A1B2}\" scale=\"85\" colorId=\"10\" showGridLines=\"0\" "
                "hiddenRows=\"1\" state=\"veryHidden\" view=\"pageLayout\" topLeftCell=\"B3\" "
                "filter=\"1\" showRuler=\"0\">"
                "<pane xSplit=\"2\" ySplit=\"1\" topLeftCell=\"C2\" activePane=\"bottomRight\" "
                "state=\"frozen\"/><selection pane=\"bottomRight\" activeCell=\"D4\" sqref=\"D4:E5\"/>"
                "<rowBreaks count=\"1\" manualBreakCount=\"1\"><brk id=\"9\" max=\"16383\" man=\"1\"/>"
                "</rowBreaks><colBreaks/>"
                "<pageMargins left=\"1\" right=\"1\" top=\"2\" bottom=\"2\" header=\"0.5\" footer=\"0.5\"/>"
                "<printOptions gridLines=\"1\"/><pageSetup orientation=\"landscape\" scale=\"70\"/>"
                "<headerFooter><oddHeader>&amp;CTop</oddHeader></headerFooter>"
                "<autoFilter ref=\"A1:C5\"><filterColumn colId=\"1\"/></autoFilter>"
                "</customSheetView>"
                "<customSheetView guid=\"{C3}\"/></customSheetViews>"),
      {}));
  l.ReadSheet();
  TXc12CustomSheetViews& views = l.sheet->CustomSheetViews();
  ASSERT_EQ(views.Count(), 2u);
  const TXc12CustomSheetView& v = *views.Items(0);
  // Each view read gets the loader's factory, the same one that made the sheet.
  EXPECT_EQ(v.FClassFactory, &l.factory);
  EXPECT_EQ(v.FGuid, u"{A1B2}");
  EXPECT_EQ(v.FScale, 85);
  EXPECT_EQ(v.FColorId, 10);
  EXPECT_FALSE(v.FShowGridLines);
  EXPECT_TRUE(v.FHiddenRows);
  EXPECT_TRUE(v.FFilter);
  EXPECT_FALSE(v.FShowRuler);
  EXPECT_EQ(v.FState, TXc12SheetState::x12ssVeryHidden);
  EXPECT_EQ(v.FView, TXc12SheetViewType::x12svtPageLayout);
  // topLeftCell B3 becomes column 1, row 2, stored as a one-cell area.
  EXPECT_EQ(v.FTopLeftCell, Area(1, 2, 1, 2));
  EXPECT_EQ(v.FPane->FXSplit, 2);
  EXPECT_EQ(v.FPane->FState, TXc12PaneState::x12psFrozen);
  EXPECT_EQ(v.FSelection->FPane, TXc12PaneEnum::x12pBottomRight);
  // The active cell D4 becomes column 3, row 3.
  EXPECT_EQ(v.FSelection->FActiveCell, Area(3, 3, 3, 3));
  EXPECT_EQ(v.FSelection->FSQRef.DelimitedText(), u"D4:E5");
  ASSERT_EQ(v.FRowBreaks->size(), 1u);
  EXPECT_EQ((*v.FRowBreaks)[0].FId, 9);
  EXPECT_TRUE((*v.FRowBreaks)[0].FMan);
  // The empty colBreaks element gives an empty list.
  EXPECT_TRUE(v.FColBreaks->empty());
  EXPECT_EQ(v.FPageMargins->FTop, 2);
  EXPECT_TRUE(v.FPrintOptions->FGridLines);
  EXPECT_EQ(v.FPageSetup->FScale, 70);
  EXPECT_EQ(v.FPageSetup->FOrientation, TXc12Orientation::x12oLandscape);
  // The XML entity &amp; arrives decoded, so the header text begins with the ampersand.
  EXPECT_EQ(v.FHeaderFooter->FOddHeader, u"&CTop");
  // A1:C5 gives columns 0 to 2 and rows 0 to 4. The single filterColumn gives a column count of
  // one.
  EXPECT_EQ(v.FAutoFilter->FRef, Area(0, 0, 2, 4));
  EXPECT_EQ(v.FAutoFilter->ColumnCount(), 1u);

  // A view without children keeps every member's defaults.
  const TXc12CustomSheetView& w = *views.Items(1);
  EXPECT_EQ(w.FGuid, u"{C3}");
  EXPECT_EQ(w.FScale, 100);
  // With no selection element, the view keeps the A1 selection, the 0.7 margin and the empty
  // filter area set at construction.
  EXPECT_EQ(w.FSelection->FSQRef.DelimitedText(), u"A1");
  EXPECT_EQ(w.FPageMargins->FLeft, 0.7);
  EXPECT_EQ(w.FAutoFilter->FRef, Area(-1, -1, -1, -1));
  // The sheet's own views and page setup are untouched.
  EXPECT_EQ(l.sheet->PageSetup().FScale, 100);
}

TEST(WorksheetExtras_SmartTags, CellsTagsAndProperties) {
  Load l(Book(Worksheet("<sheetData/><smartTags>"
                        "<cellSmartTags r=\"B3\"><cellSmartTag type=\"2\" deleted=\"1\">"
                        "<cellSmartTagPr key=\"k1\" val=\"v1\"/><cellSmartTagPr key=\"k2\" val=\"v2\"/>"
                        "</cellSmartTag><cellSmartTag type=\"0\" xmlBased=\"1\"/></cellSmartTags>"
                        "<cellSmartTags r=\"not a cell\"/></smartTags>"),
              {}));
  l.ReadSheet();
  TXc12SmartTags& tags = l.sheet->SmartTags();
  ASSERT_EQ(tags.Count(), 2u);
  const TXc12CellSmartTags& cell = *tags.Items(0);
  // r="B3" gives column 1, row 2.
  EXPECT_EQ(cell.FRef->Col, 1);
  EXPECT_EQ(cell.FRef->Row, 2);
  ASSERT_EQ(cell.Count(), 2u);
  const TXc12CellSmartTag& t0 = *cell.Items(0);
  EXPECT_EQ(t0.FType_, 2);
  EXPECT_TRUE(t0.FDeleted);
  // The first tag has no xmlBased attribute and keeps false; only the second tag sets it.
  EXPECT_FALSE(t0.FXmlBased);
  ASSERT_EQ(t0.Count(), 2u);
  EXPECT_EQ(t0.Items(1)->FKey, u"k2");
  EXPECT_EQ(t0.Items(1)->FVal, u"v2");
  EXPECT_TRUE(cell.Items(1)->FXmlBased);
  // A reference that is not one cell leaves A1.
  EXPECT_EQ(tags.Items(1)->FRef->AsString(), u"A1");
}

// Numbers and names the model does not know: a differential format number outside the style
// sheet (negative or beyond the list) gives none; unknown enumeration
// texts keep the model's defaults.
TEST(WorksheetExtras_BadValues, UnknownNumbersAndNamesKeepDefaults) {
  Load l(Book(Worksheet("<sheetData/>"
                        "<sortState sortMethod=\"bogus\" ref=\"nowhere\"><sortCondition sortBy=\"bogus\" "
                        "iconSet=\"9Stars\" dxfId=\"-7\" ref=\"A1\"/></sortState>"
                        "<customSheetViews><customSheetView guid=\"{G}\" state=\"gone\" view=\"wide\"/>"
                        "</customSheetViews>"
                        "<conditionalFormatting sqref=\"A1\">"
                        "<cfRule type=\"bogus\" dxfId=\"-5\" operator=\"near\" timePeriod=\"someday\"/>"
                        "<cfRule type=\"expression\" dxfId=\"1\"><formula>A1</formula></cfRule>"
                        "<cfRule type=\"expression\" dxfId=\"2\"/>"
                        "<cfRule type=\"iconSet\"><iconSet iconSet=\"7Moons\"><cfvo type=\"far\" val=\"x\"/>"
                        "</iconSet></cfRule></conditionalFormatting>"),
              {}));
  // The format is added after Load but before ReadSheet, so the DXF numbers -5, 1 and 2 in the
  // rules below all fall outside the list.
  l.hub.StyleSheet().DXFs().Add();  // one format: number 0 only
  l.ReadSheet();
  const TXc12SortState& s = l.sheet->SortState();
  EXPECT_EQ(s.FSortMethod, TXc12SortMethod::x12smNone);
  // The ref "nowhere" cannot be read as an area, so the cleared sort state's empty area remains.
  EXPECT_EQ(s.FRef, Area(-1, -1, -1, -1));
  ASSERT_EQ(s.SortConditions().Count(), 1u);
  // The unknown sortBy and iconSet texts keep the condition defaults (value and 3Arrows), and
  // dxfId -7 comes out as -1, not -7.
  EXPECT_EQ(s.SortConditions().Items(0)->FSortBy, TXc12SortBy::x12sbValue);
  EXPECT_EQ(s.SortConditions().Items(0)->FIconSet, TXc12IconSetType::x12ist3Arrows);
  EXPECT_EQ(s.SortConditions().Items(0)->FDxfId, -1);
  const TXc12CustomSheetView& v = *l.sheet->CustomSheetViews().Items(0);
  // The unknown state and view texts keep visible and normal.
  EXPECT_EQ(v.FState, TXc12SheetState::x12ssVisible);
  EXPECT_EQ(v.FView, TXc12SheetViewType::x12svtNormal);
  const TXc12CfRules& rules = l.sheet->ConditionalFormatting().CF(0)->CfRules();
  ASSERT_EQ(rules.Count(), 4u);
  EXPECT_EQ(rules.Items(0)->FType_, kXc12CfTypeNone);
  EXPECT_EQ(rules.Items(0)->FOperator, kXc12CfOperatorNone);
  EXPECT_EQ(rules.Items(0)->FTimePeriod, kXc12TimePeriodNone);
  // The first three rules name DXF numbers -5, 1 and 2, and with only format 0 present each gives
  // none.
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(rules.Items(i)->FDXF, nullptr) << i;
  // The formula text is still read although the rule's DXF could not be found.
  EXPECT_EQ(rules.Items(1)->Formulas(0), u"A1");
  // The unknown icon set name keeps 3TrafficLights1. The value object's unknown type becomes a
  // number, and its text "x" reads as 0.
  EXPECT_EQ(rules.Items(3)->FIconSet->FIconSet, TXc12IconSetType::x12ist3TrafficLights1);
  ASSERT_EQ(rules.Items(3)->FIconSet->FCfvos->Count(), 1u);
  EXPECT_EQ(rules.Items(3)->FIconSet->FCfvos->Items(0)->FType, TXc12CfvoType::x12ctNum);
  EXPECT_EQ(rules.Items(3)->FIconSet->FCfvos->Items(0)->AsFloat(), 0);
}

// Empty customSheetViews and smartTags elements give empty lists. With no conditionalFormatting or
// sortState elements, the sheet keeps an empty format list and a cleared sort state.
TEST(WorksheetExtras_Missing, NoElementsLeaveTheSheetsDefaults) {
  Load l(Book(Worksheet("<sheetData/><customSheetViews/><smartTags/>"), {}));
  l.ReadSheet();
  EXPECT_EQ(l.sheet->CustomSheetViews().Count(), 0u);
  EXPECT_EQ(l.sheet->SmartTags().Count(), 0u);
  EXPECT_EQ(l.sheet->ConditionalFormatting().Count(), 0u);
  EXPECT_EQ(l.sheet->SortState().FRef, Area(-1, -1, -1, -1));
  EXPECT_EQ(l.sheet->SortState().FSortMethod, TXc12SortMethod::x12smNone);
}

}  // namespace
}  // namespace xls
