/*
 * Implements the sheet extras declared beside it: Clear restores each object's defaults in place,
 * each Add appends a new owned item and hands back a raw pointer, and Assign copies one
 * conditional format into another. Lists own their items through unique_ptr, so a returned pointer
 * stays valid until that list is cleared or destroyed. Copying keeps formulas as text and drops
 * every compiled form, so the copy is compiled again from its text when needed. Conditional format
 * items come from the list's virtual CreateItem, which asks the class factory first.
 */
#include "xls/model/xlssheetextras.h"

#include <charconv>

#include "xls/model/xlserrors.h"

namespace xls {

// ---- sort state

void TXc12SortCondition::Clear() {
  FDescending = false;
  FSortBy = TXc12SortBy::x12sbValue;
  FRef = {};  // A1
  FCustomList.clear();
  FDxfId = -1;
  FIconSet = TXc12IconSetType::x12ist3Arrows;
  FIconId = 0;
}

// The vector owns the new condition; the pointer stays valid when the vector grows because only
// the unique_ptr moves, not the condition.
TXc12SortCondition* TXc12SortConditions::Add() {
  FItems.push_back(std::make_unique<TXc12SortCondition>());
  return FItems.back().get();
}

void TXc12SortState::Clear() {
  FColumnSort = false;
  FCaseSensitive = false;
  FSortMethod = TXc12SortMethod::x12smNone;
  // All four -1 is the no-area value, the same one that hyperlinks and autofilters get on Clear.
  FRef = {-1, -1, -1, -1};
  FSortConditions.Clear();
}

// ---- conditional formats

void TXc12Cfvo::Clear() {
  FType = TXc12CfvoType::x12ctNum;
  FVal.clear();
  FGte = true;
}

// The separator is always '.', so "12.5" gives 12.5 while "1,5" gives 0, because TextToFloat keeps
// the comma and then fails to parse the text.
double TXc12Cfvo::AsFloat() const { return TextToFloat(FVal, u'.'); }

void TXc12Cfvo::SetAsFloat(double v) {
  // std::to_chars with no format writes the shortest round-trip form, which is well under 32
  // characters for any double, e.g. 0.1 as "0.1" and 1e21 as "1e+21".
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  // The ASCII chars widen one by one into the UTF-16 string.
  FVal.assign(buf, r.ptr);
}

TXc12Cfvo* TXc12Cfvos::Add() {
  FItems.push_back(std::make_unique<TXc12Cfvo>());
  return FItems.back().get();
}

void TXc12IconSet::Clear() {
  FIconSet = TXc12IconSetType::x12ist3TrafficLights1;
  FShowValue = true;
  FPercent = true;
  FReverse = false;
}

void TXc12DataBar::Clear() {
  FMinLength = 10;
  FMaxLength = 90;
  FShowValue = true;
  FColor = TXc12Color{};
  // The two value objects are reset in place rather than replaced, so pointers to them taken
  // earlier still work.
  FCfvo1->Clear();
  FCfvo2->Clear();
}

void TXc12CfRule::Clear() {
  FType_ = kXc12CfTypeNone;
  FOperator = kXc12CfOperatorNone;
  FTimePeriod = kXc12TimePeriodNone;
  // Only the reference is dropped; the differential format belongs to the style sheet.
  FDXF = nullptr;
  FPriority = 0;
  FStopIfTrue = false;
  FAboveAverage = true;
  FPercent = false;
  FBottom = false;
  FText.clear();
  FRank = 0;
  FStdDev = 0;
  FEqualAverage = false;
  // The three visuals are reset in place; the formula slots and cached values are left as they
  // are.
  FColorScale->Clear();
  FDataBar->Clear();
  FIconSet->Clear();
}

void TXc12CfRule::SerFormulas(int index, std::u16string_view value) {
  if (index < 0 || index > 2) throw XLSRWException(u"Index out of range");
  const auto i = static_cast<size_t>(index);
  FFormula[i] = value;
  // The compiled bytes belong to the old text, so they are freed and the size zeroed; the formula
  // layer compiles the new text later.
  FPtgs[i].reset();
  FPtgsSz[i] = 0;
}

TXc12CfRule* TXc12CfRules::Add() {
  FItems.push_back(std::make_unique<TXc12CfRule>());
  return FItems.back().get();
}

TXc12ConditionalFormatting* TXc12ConditionalFormattings::Add() {
  // The item type is chosen by the subclass's CreateItem, not here; the raw pointer is taken
  // before the unique_ptr is moved into the list.
  std::unique_ptr<TXc12ConditionalFormatting> item = CreateItem();
  TXc12ConditionalFormatting* p = item.get();
  FItems.push_back(std::move(item));
  return p;
}

namespace {

void CopyCfvo(const TXc12Cfvo& from, TXc12Cfvo& to) {
  to.FType = from.FType;
  to.FVal = from.FVal;
  to.FGte = from.FGte;
  // Compiled bytes are not copied; the target's are freed so it never keeps a form compiled from
  // its old value.
  to.FPtgs.reset();
  to.FPtgsSz = 0;
}

void CopyCfvos(const TXc12Cfvos& from, TXc12Cfvos& to) {
  // Clearing first makes the target's count and order match the source exactly.
  to.Clear();
  for (size_t i = 0; i < from.Count(); ++i) CopyCfvo(*from.Items(i), *to.Add());
}

void CopyCfRule(const TXc12CfRule& from, TXc12CfRule& to) {
  to.FFormula = from.FFormula;
  // The formula texts are copied but each compiled slot is freed and its size zeroed, for the same
  // reason as in CopyCfvo.
  for (auto& p : to.FPtgs) p.reset();
  to.FPtgsSz = {};
  to.FType_ = from.FType_;
  // The pointer is shared, so both rules refer to the same style-sheet entry.
  to.FDXF = from.FDXF;
  to.FPriority = from.FPriority;
  to.FStopIfTrue = from.FStopIfTrue;
  to.FAboveAverage = from.FAboveAverage;
  to.FPercent = from.FPercent;
  to.FBottom = from.FBottom;
  to.FOperator = from.FOperator;
  to.FText = from.FText;
  to.FTimePeriod = from.FTimePeriod;
  to.FRank = from.FRank;
  to.FStdDev = from.FStdDev;
  to.FEqualAverage = from.FEqualAverage;
  CopyCfvos(*from.FColorScale->FCfvos, *to.FColorScale->FCfvos);
  // Colours are records copied by value into the cleared target list.
  to.FColorScale->FColors->Clear();
  for (size_t i = 0; i < from.FColorScale->FColors->Count(); ++i)
    to.FColorScale->FColors->Add(from.FColorScale->FColors->Items(i));
  const TXc12DataBar& bar = *from.FDataBar;
  to.FDataBar->FMinLength = bar.FMinLength;
  to.FDataBar->FMaxLength = bar.FMaxLength;
  to.FDataBar->FShowValue = bar.FShowValue;
  to.FDataBar->FColor = bar.FColor;
  CopyCfvo(*bar.FCfvo1, *to.FDataBar->FCfvo1);
  CopyCfvo(*bar.FCfvo2, *to.FDataBar->FCfvo2);
  const TXc12IconSet& icons = *from.FIconSet;
  to.FIconSet->FIconSet = icons.FIconSet;
  to.FIconSet->FShowValue = icons.FShowValue;
  to.FIconSet->FPercent = icons.FPercent;
  to.FIconSet->FReverse = icons.FReverse;
  CopyCfvos(*icons.FCfvos, *to.FIconSet->FCfvos);
  // The cached evaluation numbers and the value array are copied along with the attributes.
  to.FValAverage = from.FValAverage;
  to.FValMin = from.FValMin;
  to.FValMax = from.FValMax;
  to.FValues = from.FValues;
}

}  // namespace

void TXLSConditionalFormat::Assign(const TXLSMoveCopyItem& source) {
  const auto* cf = dynamic_cast<const TXc12ConditionalFormatting*>(&source);
  // Any source that is not a conditional formatting raises XLSRWException.
  if (!cf) throw XLSRWException("Can not assign");
  // Without this check, clearing FCfRules below would destroy the very rules about to be copied.
  if (cf == this) return;
  FPivot = cf->FPivot;
  CopyCellAreas(*cf->FSQRef, *FSQRef);
  FCfRules->Clear();
  // Each source rule gets a fresh target rule, in the same order.
  for (size_t i = 0; i < cf->FCfRules->Count(); ++i) CopyCfRule(*cf->FCfRules->Items(i), *FCfRules->Add());
}

std::unique_ptr<TXc12ConditionalFormatting> TXLSConditionalFormats::CreateItem() {
  std::unique_ptr<TXLSConditionalFormat> cf;
  // A missing factory, or a factory that makes nothing, falls through to the plain class with a
  // null manager and formula handler.
  if (FClassFactory)
    cf = FClassFactory->CreateAs<TXLSConditionalFormat>(TXLSClassFactoryType::xcftConditionalFormat, nullptr);
  if (!cf) cf = std::make_unique<TXLSConditionalFormat>(nullptr, nullptr);
  // Both kinds of item are told the list's worksheet data.
  cf->FXc12Sheet = FXc12Sheet;
  return cf;
}

// ---- custom sheet views

void TXc12CustomSheetView::Clear() {
  FGuid.clear();
  FScale = 100;
  FColorId = 64;
  FShowPageBreaks = FShowFormulas = false;
  FShowGridLines = FShowRowCol = FOutlineSymbols = FZeroValues = true;
  FFitToPage = FPrintArea = FFilter = FShowAutoFilter = FHiddenRows = FHiddenColumns = false;
  FState = TXc12SheetState::x12ssVisible;
  FFilterUnique = false;
  FView = TXc12SheetViewType::x12svtNormal;
  FShowRuler = true;
  // All -1 means no top-left cell is set.
  FTopLeftCell = {-1, -1, -1, -1};
  *FPane = TXc12Pane{};
  FSelection->Clear();
  FRowBreaks->clear();
  FColBreaks->clear();
  *FPageMargins = TXc12PageMargins{};
  *FPrintOptions = TXc12PrintOptions{};
  *FPageSetup = TXc12PageSetup{};
  *FHeaderFooter = TXc12HeaderFooter{};
  // Every owned member is reset in place; the class factory pointer is left untouched.
  FAutoFilter->Clear();
}

TXc12CustomSheetView* TXc12CustomSheetViews::Add() {
  // Each new view gets the list's class factory.
  FItems.push_back(std::make_unique<TXc12CustomSheetView>(FClassFactory));
  return FItems.back().get();
}

// ---- smart tags

TXc12CellSmartTagPr* TXc12CellSmartTag::Add() {
  FItems.push_back(std::make_unique<TXc12CellSmartTagPr>());
  return FItems.back().get();
}

TXc12CellSmartTag* TXc12CellSmartTags::Add() {
  FItems.push_back(std::make_unique<TXc12CellSmartTag>());
  return FItems.back().get();
}

TXc12CellSmartTags* TXc12SmartTags::Add() {
  FItems.push_back(std::make_unique<TXc12CellSmartTags>());
  return FItems.back().get();
}

}  // namespace xls
