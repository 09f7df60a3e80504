/*
 * Maps flat, typed settings onto fields of the worksheet and workbook data model, looking the
 * target record up again on every call instead of keeping a pointer to it. Print settings route
 * integers, margins and an option set to page setup, page margins and print options. The pane
 * reads the sheet's first view and creates one only on write. Page-break lists mark every break as
 * manual when wrapped. Protection stores a 16-bit password verifier, and the workbook window maps
 * an option set onto the first book view, which it creates on demand.
 */
#include "xls/model/xlssheetsettings.h"

#include <algorithm>
#include <utility>

#include "xls/model/xlsutils.h"
#include "xls/model/xlsworksheetdata.h"

namespace xls {

// Init appends an area rather than replacing the selection, so calling it again leaves two areas.
// It does not touch FActiveArea.
void TXLSSelectedAreas::Init(int32_t col, int32_t row) {
  Add(col, row);
  FActiveCol = col;
  FActiveRow = row;
}

TXc12HeaderFooter& TXLSHeaderFooter::Record() { return FSheet->HeaderFooter(); }
// FSheet is a non-const pointer even inside a const method, so std::as_const is what selects the
// const HeaderFooter overload. Without it, a read would pick the overload that creates the record.
const TXc12HeaderFooter& TXLSHeaderFooter::Read() const { return std::as_const(*FSheet).HeaderFooter(); }

TXLSPagebreaks::TXLSPagebreaks(std::vector<TXc12Break>* list) : FList(list) { Wrap(); }

void TXLSPagebreaks::Wrap() {
  // Setting FMan is idempotent, so wrapping the same list again on every hand-out changes nothing
  // for breaks that are already manual.
  for (TXc12Break& b : *FList) b.FMan = true;
}

TXLSPagebreak TXLSPagebreaks::Add(int32_t id, int32_t min, int32_t max) {
  TXc12Break b;
  b.FId = id, b.FMin = min, b.FMax = max, b.FMan = true;
  FList->push_back(b);
  // The handle keeps the list and an index, so a later push_back that reallocates does not
  // invalidate it. Deleting an earlier break does shift it, though, and it then refers to the next
  // record.
  return TXLSPagebreak(FList, FList->size() - 1);
}
void TXLSPagebreaks::Delete(size_t index) {
  // at() throws std::out_of_range before erase runs; erase with an iterator past the end would be
  // undefined behaviour.
  FList->at(index);
  FList->erase(FList->begin() + ptrdiff_t(index));
}

// ---- print settings

TXLSPrintSettings::TXLSPrintSettings(TXc12DataWorksheet* sheet, TXLSNames* names)
    : FXc12Sheet(sheet),
      FNames(names),
      FXLSHeaderFooter(sheet),
      FVertPagebreaks(&sheet->ColBreaks()),
      FHorizPagebreaks(&sheet->RowBreaks()) {}

int32_t TXLSPrintSettings::Copies() { return FXc12Sheet->PageSetup().FCopies; }
void TXLSPrintSettings::SetCopies(int32_t v) { FXc12Sheet->PageSetup().FCopies = v; }
int32_t TXLSPrintSettings::FitWidth() { return FXc12Sheet->PageSetup().FFitToWidth; }
void TXLSPrintSettings::SetFitWidth(int32_t v) { FXc12Sheet->PageSetup().FFitToWidth = v; }
int32_t TXLSPrintSettings::FitHeight() { return FXc12Sheet->PageSetup().FFitToHeight; }
void TXLSPrintSettings::SetFitHeight(int32_t v) { FXc12Sheet->PageSetup().FFitToHeight = v; }
int32_t TXLSPrintSettings::ScalingFactor() { return FXc12Sheet->PageSetup().FScale; }
void TXLSPrintSettings::SetScalingFactor(int32_t v) { FXc12Sheet->PageSetup().FScale = v; }
int32_t TXLSPrintSettings::StartingPage() { return FXc12Sheet->PageSetup().FFirstPageNumber; }
void TXLSPrintSettings::SetStartingPage(int32_t v) { FXc12Sheet->PageSetup().FFirstPageNumber = v; }
// Only the horizontal DPI is read and written; the page setup's other resolution fields stay as
// they are.
int32_t TXLSPrintSettings::Resolution() { return FXc12Sheet->PageSetup().FHorizontalDpi; }
void TXLSPrintSettings::SetResolution(int32_t v) { FXc12Sheet->PageSetup().FHorizontalDpi = v; }
TXc12PaperSize TXLSPrintSettings::PaperSize() { return FXc12Sheet->PageSetup().FPaperSize; }
void TXLSPrintSettings::SetPaperSize(TXc12PaperSize v) { FXc12Sheet->PageSetup().FPaperSize = v; }

namespace {
// The margin field of `m` (double& or, of const margins, const double&).
template <class TMargins>
auto& MarginField(TMargins& m, TXLSPrintSettings::TMargin which) {
  using M = TXLSPrintSettings::TMargin;
  // The default branch makes Footer the fallback for every value after Header, including values
  // outside the enum. Taking m by template makes the auto& result const double& for const margins,
  // so the same switch serves both Margin and SetMargin.
  switch (which) {
    case M::Left:
      return m.FLeft;
    case M::Right:
      return m.FRight;
    case M::Top:
      return m.FTop;
    case M::Bottom:
      return m.FBottom;
    case M::Header:
      return m.FHeader;
    default:
      return m.FFooter;
  }
}
}  // namespace

double TXLSPrintSettings::Margin(TMargin m) {
  return MarginField(std::as_const(*FXc12Sheet).PageMargins(), m);
}
void TXLSPrintSettings::SetMargin(TMargin m, double inches) {
  MarginField(FXc12Sheet->PageMargins(), m) = inches;
}

TPrintSetupOptions TXLSPrintSettings::Options() {
  using O = TPrintSetupOption;
  const TXc12PageSetup& ps = FXc12Sheet->PageSetup();
  const TXc12PrintOptions& po = std::as_const(*FXc12Sheet).PrintOptions();
  TPrintSetupOptions o;
  // Only an exact portrait orientation sets psoPortrait; any other stored orientation reads as not
  // portrait.
  if (ps.FOrientation == TXc12Orientation::x12oPortrait) o.Include(O::psoPortrait);
  if (ps.FBlackAndWhite) o.Include(O::psoNoColor);
  if (ps.FDraft) o.Include(O::psoDraftQuality);
  if (ps.FCellComments == TXc12CellComments::x12ccAsDisplayed) o.Include(O::psoNotes);
  if (po.FHeadings) o.Include(O::psoRowColHeading);
  if (po.FGridLines) o.Include(O::psoGridlines);
  if (po.FHorizontalCentered) o.Include(O::psoHorizCenter);
  if (po.FVerticalCentered) o.Include(O::psoVertCenter);
  return o;
}

void TXLSPrintSettings::SetOptions(TPrintSetupOptions o) {
  using O = TPrintSetupOption;
  TXc12PageSetup& ps = FXc12Sheet->PageSetup();
  TXc12PrintOptions& po = FXc12Sheet->PrintOptions();
  // Every field is assigned, so an option absent from the set clears its flag. Passing Options()
  // straight back therefore turns a non-portrait orientation into landscape and any cell-comment
  // mode other than as-displayed into none.
  ps.FOrientation =
      o.Contains(O::psoPortrait) ? TXc12Orientation::x12oPortrait : TXc12Orientation::x12oLandscape;
  ps.FBlackAndWhite = o.Contains(O::psoNoColor);
  ps.FDraft = o.Contains(O::psoDraftQuality);
  ps.FCellComments =
      o.Contains(O::psoNotes) ? TXc12CellComments::x12ccAsDisplayed : TXc12CellComments::x12ccNone;
  po.FHeadings = o.Contains(O::psoRowColHeading);
  po.FGridLines = o.Contains(O::psoGridlines);
  po.FHorizontalCentered = o.Contains(O::psoHorizCenter);
  po.FVerticalCentered = o.Contains(O::psoVertCenter);
}

// ---- pane

const TXc12Pane* TXLSPane::Record() const {
  const TXc12SheetView* v = FSheet->FirstView();  // a new sheet's default view is not made for a read
  return v ? &v->FPane : nullptr;
}
TXc12Pane& TXLSPane::Writable() {
  if (!FSheet->SheetViews().Count()) FSheet->SheetViews().Add();
  return FSheet->SheetViews().Items(0)->FPane;
}
TActivePane TXLSPane::ActivePane() {
  const TXc12Pane* p = Record();
  // With no view, the reported default is the top-left pane.
  return p ? TActivePane(p->FActivePane) : TActivePane::apTopLeft;
}
void TXLSPane::SetActivePane(TActivePane v) { Writable().FActivePane = TXc12PaneEnum(v); }

TPaneType TXLSPane::PaneType() {
  const TXc12Pane* p = Record();
  // A view without a split has no pane: the data model keeps a pane record in every view.
  if (!p || (p->FXSplit == 0 && p->FYSplit == 0)) return TPaneType::ptNone;
  // Any pane state not listed falls through to ptNone below.
  switch (p->FState) {
    case TXc12PaneState::x12psSplit:
      return TPaneType::ptSplit;
    case TXc12PaneState::x12psFrozen:
      return TPaneType::ptFrozen;
    case TXc12PaneState::x12psFrozenSplit:
      return TPaneType::ptFrozenSplit;
  }
  return TPaneType::ptNone;
}
// ptNone writes nothing and does not create a view. Stored split values and state stay, so
// PaneType reads back the earlier state rather than ptNone.
void TXLSPane::SetPaneType(TPaneType v) {
  switch (v) {
    case TPaneType::ptFrozen:
      Writable().FState = TXc12PaneState::x12psFrozen;
      break;
    case TPaneType::ptSplit:
      Writable().FState = TXc12PaneState::x12psSplit;
      break;
    case TPaneType::ptFrozenSplit:
      Writable().FState = TXc12PaneState::x12psFrozenSplit;
      break;
    case TPaneType::ptNone:
      break;
  }
}
double TXLSPane::SplitColX() {
  const TXc12Pane* p = Record();
  return p ? p->FXSplit : 0;
}
void TXLSPane::SetSplitColX(double v) { Writable().FXSplit = v; }
double TXLSPane::SplitRowY() {
  const TXc12Pane* p = Record();
  return p ? p->FYSplit : 0;
}
void TXLSPane::SetSplitRowY(double v) { Writable().FYSplit = v; }
int32_t TXLSPane::LeftCol() {
  const TXc12Pane* p = Record();
  return p ? p->FTopLeftCell.Col1 : -1;
}
// Both column ends get v, and a row still negative becomes 0, so the top-left cell is always
// complete. XSplit is set to v as well: SetLeftCol(3) on a fresh pane gives top-left cell column
// 3, row 0, and XSplit 3.
void TXLSPane::SetLeftCol(int32_t v) {
  TXc12Pane& p = Writable();
  p.FTopLeftCell.Col1 = p.FTopLeftCell.Col2 = v;
  if (p.FTopLeftCell.Row1 < 0) p.FTopLeftCell.Row1 = p.FTopLeftCell.Row2 = 0;
  p.FXSplit = v;
}
int32_t TXLSPane::TopRow() {
  const TXc12Pane* p = Record();
  return p ? p->FTopLeftCell.Row1 : -1;
}
// Mirrors SetLeftCol: both row ends get v, a column still negative becomes 0, and YSplit is set to
// v.
void TXLSPane::SetTopRow(int32_t v) {
  TXc12Pane& p = Writable();
  p.FTopLeftCell.Row1 = p.FTopLeftCell.Row2 = v;
  if (p.FTopLeftCell.Col1 < 0) p.FTopLeftCell.Col1 = p.FTopLeftCell.Col2 = 0;
  p.FYSplit = v;
}

// ---- protection

uint16_t SheetPasswordVerifier(std::u16string_view text) {
  std::string bytes;
  // At most 15 UTF-16 units are used, each below 256 kept as its byte and any other replaced by
  // '?'. A 20-character text therefore hashes only its first 15 characters.
  for (size_t i = 0; i < text.size() && i < 15; ++i) bytes += text[i] < 256 ? char(text[i]) : '?';
  return LegacyPasswordHash(bytes);
}

TXc12SheetProtection& TXLSSheetProtection::Record() { return FSheet->SheetProtection(); }

void TXLSSheetProtection::SetPassword(std::u16string_view text) {
  TXc12SheetProtection& p = Record();
  p.FPassword = SheetPasswordVerifier(text);
  // An empty text still writes its verifier but leaves the sheet, objects and scenarios flags as
  // they were.
  if (!text.empty()) p.FSheet = p.FObjects = p.FScenarios = true;
}

// ---- workbook window

TXc12BookView& TXLSWorkbookData::View() {
  // Creating the view even for a read gives every getter a record; reading from an empty
  // collection therefore also modifies the book views.
  if (!FBookViews->Count()) FBookViews->Add();
  return *FBookViews->Items(0);
}

TWorkbookOptions TXLSWorkbookData::Options() {
  using O = TWorkbookOption;
  const TXc12BookView& v = View();
  TWorkbookOptions o;
  // Any visibility other than visible reads as hidden. SetOptions writes only x12vHidden, so a
  // round trip collapses other non-visible states into plain hidden.
  if (v.FVisibility != TXc12Visibility::x12vVisible) o.Include(O::woHidden);
  if (v.FMinimized) o.Include(O::woIconized);
  if (v.FShowVerticalScroll) o.Include(O::woVScroll);
  if (v.FShowHorizontalScroll) o.Include(O::woHScroll);
  if (v.FShowSheetTabs) o.Include(O::woTabs);
  return o;
}

void TXLSWorkbookData::SetOptions(TWorkbookOptions o) {
  using O = TWorkbookOption;
  TXc12BookView& v = View();
  v.FVisibility = o.Contains(O::woHidden) ? TXc12Visibility::x12vHidden : TXc12Visibility::x12vVisible;
  v.FMinimized = o.Contains(O::woIconized);
  v.FShowVerticalScroll = o.Contains(O::woVScroll);
  v.FShowHorizontalScroll = o.Contains(O::woHScroll);
  v.FShowSheetTabs = o.Contains(O::woTabs);
}

}  // namespace xls
