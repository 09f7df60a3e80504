#include "xls/model/xlsworksheetdata.h"

#include "platform/textcodec.h"
#include "xls/model/xlssst.h"
#include "xls/model/xlsstylesheet.h"

namespace xls {

std::u16string QuoteSheetName(std::u16string_view name) {
  bool plain = true;
  for (char16_t c : name)
    if (!((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9'))) plain = false;
  if (plain) return std::u16string(name);
  std::u16string s = u"'";
  for (char16_t c : name) {
    s += c;
    if (c == u'\'') s += u'\'';
  }
  s += u'\'';
  return s;
}

std::u16string CutSheetName(std::u16string_view name, size_t maxUnits) {
  if (name.size() <= maxUnits) return std::u16string(name);
  size_t n = maxUnits;
  if (n > 0 && name[n - 1] >= 0xD800 && name[n - 1] <= 0xDBFF) --n;  // high surrogate: keep the pair whole
  return std::u16string(name.substr(0, n));
}

TXc12DataWorksheet::TXc12DataWorksheet(TXLSClassFactory* factory, int32_t index, TXc12DataSST* sst,
                                       TXc12DataStyleSheet* styles)
    : FClassFactory(factory), FSST(sst), FStyles(styles) {
  FCells = std::make_unique<TXLSCellMMU>(index, sst, styles ? &styles->XFEditor() : nullptr);
  SetDefaultValues();
}

TXc12DataWorksheet::~TXc12DataWorksheet() = default;

TXc12PivotTableList* TXc12DataWorksheet::PivotTables() {
  if (!FPivotTables && FClassFactory)
    FPivotTables = FClassFactory->CreateAs<TXc12PivotTableList>(TXLSClassFactoryType::xcftPivotTables, this);
  return FPivotTables.get();
}

TXc12Hyperlinks& TXc12DataWorksheet::Hyperlinks() {
  if (!FHyperlinks && FClassFactory)
    FHyperlinks = FClassFactory->CreateAs<TXc12Hyperlinks>(TXLSClassFactoryType::xcftHyperlinks, this);
  if (!FHyperlinks) FHyperlinks = std::make_unique<TXc12Hyperlinks>();
  if (!FHyperlinks->FClassFactory) FHyperlinks->FClassFactory = FClassFactory;
  return *FHyperlinks;
}

TXc12MergedCells& TXc12DataWorksheet::MergedCells() {
  if (!FMergedCells && FClassFactory)
    FMergedCells = FClassFactory->CreateAs<TXc12MergedCells>(TXLSClassFactoryType::xcftMergedCells, this);
  if (!FMergedCells) FMergedCells = std::make_unique<TXc12MergedCells>();
  return *FMergedCells;
}

TXc12AutoFilter& TXc12DataWorksheet::Autofilter() {
  if (!FAutofilter) {
    if (FClassFactory)
      FAutofilter = FClassFactory->CreateAs<TXc12AutoFilter>(TXLSClassFactoryType::xcftAutofilter, this);
    if (!FAutofilter) FAutofilter = std::make_unique<TXc12AutoFilter>();
    FAutofilter->FOwner = this;
    FAutofilter->Clear();
  }
  return *FAutofilter;
}

TXc12ConditionalFormattings& TXc12DataWorksheet::ConditionalFormatting() {
  if (!FConditionalFormatting) {
    if (FClassFactory)
      FConditionalFormatting = FClassFactory->CreateAs<TXc12ConditionalFormattings>(
          TXLSClassFactoryType::xcftConditionalFormats, this);
    if (!FConditionalFormatting)
      FConditionalFormatting = std::make_unique<TXLSConditionalFormats>(FClassFactory);
    FConditionalFormatting->FXc12Sheet = this;
  }
  return *FConditionalFormatting;
}

TXc12DataValidations& TXc12DataWorksheet::DataValidations() {
  if (!FDataValidations && FClassFactory)
    FDataValidations =
        FClassFactory->CreateAs<TXc12DataValidations>(TXLSClassFactoryType::xcftDataValidations, this);
  if (!FDataValidations) FDataValidations = std::make_unique<TXc12DataValidations>(FClassFactory);
  return *FDataValidations;
}

TXc12CustomSheetViews& TXc12DataWorksheet::CustomSheetViews() {
  if (!FCustomSheetViews) FCustomSheetViews = std::make_unique<TXc12CustomSheetViews>(FClassFactory);
  return *FCustomSheetViews;
}

TXc12SortState& TXc12DataWorksheet::SortState() {
  if (!FSortState) FSortState = NewClearedSortState();
  return *FSortState;
}

TXc12SmartTags& TXc12DataWorksheet::SmartTags() {
  if (!FSmartTags) FSmartTags = std::make_unique<TXc12SmartTags>();
  return *FSmartTags;
}

TXc12DrawingDocument* TXc12DataWorksheet::MakeDrawing(TXc12GraphicManager& graphics) {
  if (!FDrawing && FClassFactory)
    FDrawing = FClassFactory->CreateAs<TXc12DrawingDocument>(TXLSClassFactoryType::xcftDrawing, &graphics);
  return FDrawing.get();
}

void TXc12DataWorksheet::SetDefaultValues() { FSheetViews.Add(); }

std::u16string TXc12DataWorksheet::QuotedName() const { return QuoteSheetName(FName); }

TXc12DataWorksheet* TXc12DataWorksheets::Add(int32_t sheetId) {
  const int32_t count = int32_t(Count());
  auto ws = std::make_unique<TXc12DataWorksheet>(FClassFactory, count, FSST, FStyles);
  ws->FSheetId = sheetId >= 0 ? sheetId : count + 1;
  return static_cast<TXc12DataWorksheet*>(TIndexObjectList::Add(std::move(ws)));
}

void TXc12DataWorksheets::Clear() {
  TIndexObjectList::Clear();
  if (FSST) FSST->Clear();
  if (FStyles) FStyles->Clear();
}

int32_t TXc12DataWorksheets::Find(std::u16string_view name) const {
  const std::u16string key = kws::AsciiUpperCopy(name);
  for (size_t i = 0; i < Count(); ++i)
    if (kws::AsciiUpperCopy(Items(i)->FName) == key) return int32_t(i);
  return -1;
}

}  // namespace xls
