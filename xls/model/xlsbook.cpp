/*
 * Wraps the hub's data sheets in worksheet objects that read, write and format cell values, fit
 * column widths and delete areas, and keeps one such wrapper per hub sheet in the workbook. A
 * worksheet makes its helpers on first request and reaches cells through the hub's cell store.
 * Each write goes into that store or, in direct-write mode, to the hub's shared event cell and
 * write handler. TXLSRelCellsImpl forwards a range's reads and writes to its bound sheet, and
 * TXLSClassFactoryImpl makes model objects and the engine's optional ones. TXLSBook owns the hub,
 * error manager and factory, and drives each load: clear, fill, rebuild wrappers, bind ranges.
 */
#include "xls/model/xlsbook.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <exception>
#include <istream>
#include <limits>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/casefold.h"
#include "platform/fontmetrics.h"
#include "platform/textcodec.h"
#include "xls/model/detail/xlscellkinds.h"
#include "xls/model/xlscellmmu.h"
#include "xls/model/xlsclipboard.h"
#include "xls/model/xlscmdformat.h"
#include "xls/model/xlscolors.h"
#include "xls/model/xlscomments.h"
#include "xls/model/xlsformattedobj.h"
#include "xls/model/xlshyperlinks.h"
#include "xls/model/xlsmask.h"
#include "xls/model/xlsnames.h"
#include "xls/model/xlspivotlists.h"
#include "xls/model/xlsrange.h"
#include "xls/model/xlsrowscols.h"
#include "xls/model/xlssheetlists.h"
#include "xls/model/xlssheetsettings.h"
#include "xls/model/xlssst.h"
#include "xls/model/xlsstylesheet.h"
#include "xls/model/xlsworkbookdata.h"
#include "xls/model/xlsworksheetdata.h"

namespace xls {

using detail::ErrorName;
using detail::IsFormula;

namespace {
// Message of the exception that GetAsBoolean, GetAsError and GetAsFormula throw when no cell is
// stored at the position or the stored cell holds another type.
const char16_t* const kWrongType = u"Cell is missing/is of wrong type";

// The error code's display name from ErrorName, returned as an owned string so the text callers
// get outlives the name table's view.
std::u16string ErrorText(TXc12CellError e) { return std::u16string(ErrorName(e)); }

}  // namespace

// ---- worksheet

struct TXLSWorksheet::TParts {
  // One cell object shared by every Cell() call. Each call repositions it, so a reference from an
  // earlier call follows the latest position. The other slots are filled the same way, once, by
  // their getters.
  std::unique_ptr<TXLSCell> FTheCell;
  std::unique_ptr<TXLSFormattedCell> FTheCellFormat;
  std::unique_ptr<TXLSRows> FRows;
  std::unique_ptr<TXLSColumns> FColumns;
  std::unique_ptr<TXLSFactoryObject> FPivotTables;
  std::unique_ptr<TXLSDrawingLayer> FDrawing;
  std::unique_ptr<TXLSSelectedAreas> FSelectedAreas;
  std::unique_ptr<TXLSComments> FComments;
  std::unique_ptr<TXLSRange> FRange;
  std::unique_ptr<TCellAreas> FVisibleAreas;
  // A view owned by the worksheet, used by SheetView() only while the data sheet's own view list
  // is empty; it is not added to that list.
  std::unique_ptr<TXc12SheetView> FOwnedSheetView;
};

// Creates the parts block on the first call. PivotTables, Drawing and ForgetLegacyDrawing test
// FParts directly, so a read that finds nothing does not allocate the block.
TXLSWorksheet::TParts& TXLSWorksheet::Parts() {
  if (!FParts) FParts = std::make_unique<TParts>();
  return *FParts;
}

// The data sheet and the manager are dereferenced here, so neither may be null. A sheet read
// without a paper size takes the manager's default, which gives later print settings a concrete
// size to work from.
TXLSWorksheet::TXLSWorksheet(TXLSClassFactory* factory, TXc12DataWorksheet* sheet, TXc12Manager* manager,
                             TXLSWorkbook* owner)
    : FClassFactory(factory), FXc12Sheet(sheet), FManager(manager), FOwner(owner) {
  TXc12PageSetup& ps = FXc12Sheet->PageSetup();
  if (ps.FPaperSize == TXc12PaperSize::psNone) ps.FPaperSize = FManager->FDefaultPaperSz;
}

TXLSColumns& TXLSWorksheet::Columns() {
  TParts& p = Parts();
  if (!p.FColumns)
    p.FColumns = std::make_unique<TXLSColumns>(&FXc12Sheet->Columns(), &FManager->StyleSheet());
  return *p.FColumns;
}

TXLSRows& TXLSWorksheet::Rows() {
  TParts& p = Parts();
  if (!p.FRows) p.FRows = std::make_unique<TXLSRows>(&FXc12Sheet->Cells(), &FManager->StyleSheet());
  return *p.FRows;
}

TXLSPrintSettings& TXLSWorksheet::PrintSettings() {
  if (!FPrintSettings) FPrintSettings = std::make_unique<TXLSPrintSettings>(FXc12Sheet, nullptr);
  return *FPrintSettings;
}

TXLSPane& TXLSWorksheet::Pane() {
  if (!FPane) FPane = std::make_unique<TXLSPane>(FXc12Sheet);
  return *FPane;
}

TXLSSheetProtection& TXLSWorksheet::Protection() {
  if (!FProtection) FProtection = std::make_unique<TXLSSheetProtection>(FXc12Sheet);
  return *FProtection;
}

TXLSSelectedAreas& TXLSWorksheet::SelectedAreas() {
  TParts& p = Parts();
  if (!p.FSelectedAreas) p.FSelectedAreas = std::make_unique<TXLSSelectedAreas>();
  return *p.FSelectedAreas;
}

TXLSWorksheet::~TXLSWorksheet() = default;

TXc12Hyperlinks& TXLSWorksheet::Hyperlinks() { return FXc12Sheet->Hyperlinks(); }
TXc12MergedCells& TXLSWorksheet::MergedCells() { return FXc12Sheet->MergedCells(); }
TXc12ConditionalFormattings& TXLSWorksheet::ConditionalFormats() {
  return FXc12Sheet->ConditionalFormatting();
}
TXc12DataValidations& TXLSWorksheet::Validations() { return FXc12Sheet->DataValidations(); }
TXc12AutoFilter& TXLSWorksheet::Autofilter() { return FXc12Sheet->Autofilter(); }

TCellAreas& TXLSWorksheet::VisibleAreas() {
  TParts& p = Parts();
  if (!p.FVisibleAreas) p.FVisibleAreas = std::make_unique<TCellAreas>();
  return *p.FVisibleAreas;
}

// The first view is looked up at every call: the worksheet's view list may be cleared and filled
// again (a reader, an edit) while this object lives, and a kept pointer would then dangle.
TXc12SheetView& TXLSWorksheet::SheetView() {
  TXc12SheetViews& views = FXc12Sheet->SheetViews();
  if (views.Count() > 0) {
    FXc12SheetView = views.Items(0);
    FOwnsSheetView = false;
  } else {
    TParts& p = Parts();
    if (!p.FOwnedSheetView) p.FOwnedSheetView = std::make_unique<TXc12SheetView>();
    FXc12SheetView = p.FOwnedSheetView.get();
    FOwnsSheetView = true;
  }
  return *FXc12SheetView;
}

TXLSSheetOptions TXLSWorksheet::Options() {
  // Reading the options goes through SheetView, so on a sheet without views it creates the owned
  // view. Each of the four view flags maps to one option.
  const TXc12SheetView& v = SheetView();
  TXLSSheetOptions o;
  if (v.FShowGridLines) o.Include(TXLSSheetOption::soGridlines);
  if (v.FShowRowColHeaders) o.Include(TXLSSheetOption::soRowColHeadings);
  if (v.FShowFormulas) o.Include(TXLSSheetOption::soShowFormulas);
  if (v.FShowZeros) o.Include(TXLSSheetOption::soShowZeros);
  return o;
}

// All four flags are written, so an option missing from o is switched off, not left as it was.
void TXLSWorksheet::SetOptions(TXLSSheetOptions o) {
  TXc12SheetView& v = SheetView();
  v.FShowGridLines = o.Contains(TXLSSheetOption::soGridlines);
  v.FShowRowColHeaders = o.Contains(TXLSSheetOption::soRowColHeadings);
  v.FShowFormulas = o.Contains(TXLSSheetOption::soShowFormulas);
  v.FShowZeros = o.Contains(TXLSSheetOption::soShowZeros);
}

// Six sheet-property flags map one to one onto the workspace options. SetWorkspaceOptions writes
// all six back, so any option not contained is cleared.
TXLSWorkspaceOptions TXLSWorksheet::WorkspaceOptions() const {
  const TXc12SheetPr& p = std::as_const(*FXc12Sheet).SheetPr();
  TXLSWorkspaceOptions o;
  if (p.FAutoPageBreaks) o.Include(TXLSWorkspaceOption::woShowAutoBreaks);
  if (p.FApplyStyles) o.Include(TXLSWorkspaceOption::woApplyStyles);
  if (p.FSummaryBelow) o.Include(TXLSWorkspaceOption::woRowSumsBelow);
  if (p.FSummaryRight) o.Include(TXLSWorkspaceOption::woColSumsRight);
  if (p.FFitToPage) o.Include(TXLSWorkspaceOption::woFitToPage);
  if (p.FShowOutlineSymbols) o.Include(TXLSWorkspaceOption::woOutlineSymbols);
  return o;
}

void TXLSWorksheet::SetWorkspaceOptions(TXLSWorkspaceOptions o) {
  TXc12SheetPr& p = FXc12Sheet->SheetPr();
  p.FAutoPageBreaks = o.Contains(TXLSWorkspaceOption::woShowAutoBreaks);
  p.FApplyStyles = o.Contains(TXLSWorkspaceOption::woApplyStyles);
  p.FSummaryBelow = o.Contains(TXLSWorkspaceOption::woRowSumsBelow);
  p.FSummaryRight = o.Contains(TXLSWorkspaceOption::woColSumsRight);
  p.FFitToPage = o.Contains(TXLSWorkspaceOption::woFitToPage);
  p.FShowOutlineSymbols = o.Contains(TXLSWorkspaceOption::woOutlineSymbols);
}

// A view without a top-left cell (-1) shows the sheet from A1.
int32_t TXLSWorksheet::LeftCol() {
  const TXc12SheetView* v = FXc12Sheet->FirstView();
  // FirstView may give null, and a top-left column of -1 is lifted to 0, so both a sheet without
  // views and a view without a top-left cell read as column 0.
  return v ? std::max(v->FTopLeftCell.Col1, 0) : 0;
}

int32_t TXLSWorksheet::TopRow() {
  const TXc12SheetView* v = FXc12Sheet->FirstView();
  return v ? std::max(v->FTopLeftCell.Row1, 0) : 0;
}

void TXLSWorksheet::SetLeftCol(int32_t v) {
  // A value outside 0..XLS_MAXCOL is ignored without notice. The top-left area is kept as one
  // cell, and an unset row (-1) becomes 0 so the area stays whole. Example: top-left (-1, -1) and
  // SetLeftCol(5) gives column 5, row 0.
  if (v < 0 || v > XLS_MAXCOL) return;
  TXLSCellArea& a = SheetView().FTopLeftCell;
  a.Col1 = a.Col2 = v;
  if (a.Row1 < 0) a.Row1 = a.Row2 = 0;
}

void TXLSWorksheet::SetTopRow(int32_t v) {
  // Mirrors SetLeftCol: rows outside 0..XLS_MAXROW are ignored, and an unset column becomes 0
  // alongside the new row.
  if (v < 0 || v > XLS_MAXROW) return;
  TXLSCellArea& a = SheetView().FTopLeftCell;
  a.Row1 = a.Row2 = v;
  if (a.Col1 < 0) a.Col1 = a.Col2 = 0;
}

int32_t TXLSWorksheet::Zoom() const {
  const TXc12SheetView* v = FXc12Sheet->FirstView();
  // A sheet without views reads as zoom 100. The setters below write through SheetView, which may
  // create the owned view, and they pass their value on without a range check.
  return v ? v->FZoomScale : 100;
}
void TXLSWorksheet::SetZoom(int32_t v) { SheetView().FZoomScale = v; }
void TXLSWorksheet::SetZoomPreview(int32_t v) { SheetView().FZoomScalePageLayoutView = v; }

int32_t TXLSWorksheet::DefaultColWidth() const {
  // The stored width is a double. It is clamped to the int32 range before rounding so the cast
  // cannot overflow, and nearbyint rounds under the current rounding mode; in the default mode
  // 8.43 gives 8 and 8.5 gives 8.
  return int32_t(std::nearbyint(
      std::clamp(std::as_const(*FXc12Sheet).SheetFormatPr().FDefaultColWidth, -2147483648.0, 2147483647.0)));
}
void TXLSWorksheet::SetDefaultColWidth(int32_t v) { FXc12Sheet->SheetFormatPr().FDefaultColWidth = v; }

int32_t TXLSWorksheet::DefaultRowHeight() const {
  const double h = std::as_const(*FXc12Sheet).SheetFormatPr().FDefaultRowHeight;
  // A stored height of zero or less reads as 300. A positive height is capped at the int32 maximum
  // and rounded as in DefaultColWidth.
  return h > 0 ? int32_t(std::nearbyint(std::min(h, 2147483647.0))) : 300;
}
void TXLSWorksheet::SetDefaultRowHeight(int32_t v) { FXc12Sheet->SheetFormatPr().FDefaultRowHeight = v; }

uint32_t TXLSWorksheet::TabColor() const {
  const TXc12Color& c = std::as_const(*FXc12Sheet).SheetPr().FTabColor;
  // Unassigned, automatic, the palette's system colours (64 and up, a legacy sheet's "none"), and
  // the RGB value -1 that a package's sheetPr without tabColor gives (the element's defaults).
  if (c.ColorType == TXc12ColorType::exctUnassigned || c.ColorType == TXc12ColorType::exctAuto ||
      (c.ColorType == TXc12ColorType::exctIndexed && static_cast<int>(c.Indexed) >= 64) ||
      (c.ColorType == TXc12ColorType::exctRgb && c.OrigRGB == 0xFFFFFFFFu))
    return kXLSNoTabColor;
  // Every other colour is resolved through the style sheet's palette, with kXLSNoTabColor as the
  // value when that resolution yields no colour.
  return Xc12ColorToRGB(c, kXLSNoTabColor, FManager->StyleSheet().Colors());
}

void TXLSWorksheet::SetTabColor(uint32_t v) {
  // kXLSNoTabColor stores a default-constructed colour; any other value is stored as an RGB
  // colour.
  FXc12Sheet->SheetPr().FTabColor = v == kXLSNoTabColor ? TXc12Color() : MakeXc12RGBColor(v);
}

TXc12Visibility TXLSWorksheet::Visibility() const { return FXc12Sheet->FState; }
void TXLSWorksheet::SetVisibility(TXc12Visibility v) { FXc12Sheet->FState = v; }
bool TXLSWorksheet::RecalcFormulas() const {
  // Maps onto the sheet's full-calculation-on-load flag, read through the const accessor.
  return std::as_const(*FXc12Sheet).SheetCalcPr().FFullCalcOnLoad;
}
void TXLSWorksheet::SetRecalcFormulas(bool v) { FXc12Sheet->SheetCalcPr().FFullCalcOnLoad = v; }

bool TXLSWorksheet::IgnoreErrorNumbersAsText() const {
  // True as soon as any ignored-error entry has its number-as-text flag set, whatever area that
  // entry covers.
  for (const auto& e : std::as_const(*FXc12Sheet).IgnoredErrors())
    if (e->FNumberStoredAsText) return true;
  return false;
}

void TXLSWorksheet::SetIgnoreErrorNumbersAsText(bool v) {
  // The whole list is replaced by one entry covering every cell of the sheet. Other ignored-error
  // entries and their areas are dropped, and setting false still leaves that single entry with the
  // flag off.
  auto& list = FXc12Sheet->IgnoredErrors();
  list.clear();
  auto e = std::make_unique<TXc12IgnoredError>();
  e->FSqref.Add(0, 0, XLS_MAXCOL, XLS_MAXROW);
  e->FNumberStoredAsText = v;
  list.push_back(std::move(e));
}

TXLSFactoryObject* TXLSWorksheet::PivotTables() {
  // Created through the factory at most once. When there is no factory, or it makes nothing, the
  // result is null and the next call asks again. A sheet without a parts block gets null without
  // one being made.
  if ((!FParts || !FParts->FPivotTables) && FClassFactory)
    if (auto made = FClassFactory->CreateAClass(TXLSClassFactoryType::xcftSheetPivotTables, this))
      Parts().FPivotTables = std::move(made);
  return FParts ? FParts->FPivotTables.get() : nullptr;
}

TXLSDrawingLayer* TXLSWorksheet::Drawing() {
  // The data sheet must first succeed in making its drawing with the graphic manager; only then is
  // the factory asked for the layer. If either step fails, the slot stays empty and null is
  // returned.
  if ((!FParts || !FParts->FDrawing) && FClassFactory && FXc12Sheet->MakeDrawing(FManager->GrManager()))
    if (auto made = FClassFactory->CreateAs<TXLSDrawingLayer>(TXLSClassFactoryType::xcftSheetDrawing, this))
      Parts().FDrawing = std::move(made);
  return FParts ? FParts->FDrawing.get() : nullptr;
}

void TXLSWorksheet::ForgetLegacyDrawing() {
  // Cuts the drawing layer's tie to the legacy drawing without creating a layer. SetVersion calls
  // this on every sheet before it frees the legacy reader object those drawings point into.
  if (FParts && FParts->FDrawing) FParts->FDrawing->SetBIFFDrawing(nullptr);
}

TXLSRange& TXLSWorksheet::Range() {
  TParts& p = Parts();
  if (!p.FRange) p.FRange = std::make_unique<TXLSRange>(FManager, this);
  return *p.FRange;
}

TXLSComments& TXLSWorksheet::Comments() {
  TParts& p = Parts();
  if (!p.FComments) p.FComments = std::make_unique<TXLSComments>(FManager, &FXc12Sheet->Comments());
  return *p.FComments;
}

TXLSCell& TXLSWorksheet::Cell(int32_t col, int32_t row) {
  // Positions outside the sheet's limits throw instead of being clamped.
  if (!ValidColRow(col, row)) throw XLSRWException("Cell out of range");
  TParts& p = Parts();
  if (!p.FTheCell) p.FTheCell = std::make_unique<TXLSCell>(&FManager->StyleSheet(), &FXc12Sheet->Cells());
  return *p.FTheCell->Position(col, row);
}

TXLSFormattedCell& TXLSWorksheet::CellFormat(int32_t col, int32_t row) {
  // A position without stored cell data is shown with style 0. The shared formatted-cell object is
  // created from the default XF and repositioned on the XF that StyleXF resolves for the style.
  const TXLSCellItem item = Cells().FindCell(col, row);
  TParts& p = Parts();
  if (!p.FTheCellFormat)
    p.FTheCellFormat = std::make_unique<TXLSFormattedCell>(FManager->StyleSheet().XFs().DefaultXF());
  return *p.FTheCellFormat->Position(StyleXF(FManager->StyleSheet(), item.Data ? Cells().GetStyle(item) : 0));
}

int32_t TXLSWorksheet::Index() const { return FXc12Sheet->Index(); }
const std::u16string& TXLSWorksheet::Name() const { return FXc12Sheet->FName; }
TXLSCellMMU& TXLSWorksheet::Cells() { return FXc12Sheet->Cells(); }

void TXLSWorksheet::SetName(std::u16string_view name) {
  // The name is first cut by CutSheetName. Renaming succeeds when no other sheet holds the name;
  // the legacy workbook, if present, is renamed too so both stay in step. A clash with another
  // sheet leaves the name as it was, with a warning only when an error manager exists.
  const std::u16string n = CutSheetName(name);
  TXc12DataWorksheets& sheets = FManager->Worksheets();
  const int32_t found = sheets.Find(n);
  if (found < 0 || found == Index()) {  // renaming a sheet to its own name in other letter case is allowed
    sheets.Rename(size_t(Index()), n);
    if (TXLSLegacyWorkbook* legacy = FOwner ? FOwner->LegacyBook() : nullptr)
      legacy->RenameLegacySheet(Index(), n);
  } else if (FManager->Errors())
    FManager->Errors()->Warning(n, XLSERR_SHEET_NAME_EXISTS);
}

void TXLSWorksheet::CalcDimensions() { FXc12Sheet->CalcDimensions(); }
// The store answers afresh: its area after CalcDimensions reads (0, 0, 0, 0) both for a sheet
// without cells and for one with a cell at A1.
bool TXLSWorksheet::IsEmpty() const { return FXc12Sheet->CalcDimensions(); }
// These four read the dimension stored by the last CalcDimensions or IsEmpty call; after edits,
// call one of them first for current values.
int32_t TXLSWorksheet::FirstCol() const { return FXc12Sheet->Dimension().Col1; }
int32_t TXLSWorksheet::LastCol() const { return FXc12Sheet->Dimension().Col2; }
int32_t TXLSWorksheet::FirstRow() const { return FXc12Sheet->Dimension().Row1; }
int32_t TXLSWorksheet::LastRow() const { return FXc12Sheet->Dimension().Row2; }

TXLSCellType TXLSWorksheet::GetCellType(int32_t col, int32_t row) {
  TXLSCellItem cell;
  // A position without a stored cell is xctNone, which GetAsEmpty counts as empty and GetAsBlank
  // does not.
  if (!Cells().FindCell(col, row, cell)) return TXLSCellType::xctNone;
  return Cells().CellType(cell);
}

std::u16string TXLSWorksheet::CellText(int32_t col, int32_t row, bool formulasAsText, bool formatted,
                                       uint32_t* color) {
  // The colour is reset before the lookup, so a caller passing a colour pointer gets kNoMaskColor
  // for a missing cell.
  if (color) *color = kNoMaskColor;
  TXLSCellItem cell;
  if (!Cells().FindCell(col, row, cell)) return {};
  return CellText(cell, col, row, formulasAsText, formatted, color);
}

std::u16string TXLSWorksheet::CellText(const TXLSCellItem& cell, int32_t col, int32_t row,
                                       bool formulasAsText, bool formatted, uint32_t* color) {
  if (color) *color = kNoMaskColor;
  TXLSCellMMU& cells = Cells();
  const TXLSCellType t = cells.CellType(cell);
  // With formulasAsText, a formula cell gives its formula text whatever its cached value, and
  // GetAsFormula may throw when compiled tokens cannot be decoded.
  if (formulasAsText && IsFormula(t)) return GetAsFormula(col, row);
  const FormatSettings& fs = FOwner->Settings();
  switch (t) {
    case TXLSCellType::xctBoolean:
      // Booleans use the workbook's own TRUE and FALSE texts, not fixed words.
      return FOwner->BooleanText(cells.GetBoolean(cell));
    case TXLSCellType::xctError:
      return ErrorText(cells.GetError(cell));
    case TXLSCellType::xctString: {
      // A package's text is shown with its _xHHHH_ escapes read.
      std::u16string text = cells.GetString(cell);
      // Strings from a legacy string table are returned as stored, and a package string without
      // "_x" skips the decode pass.
      if (FManager->SST().IsExcel97() || text.find(u"_x") == std::u16string::npos) return text;
      return DecodePackageEscapes(text);
    }
    case TXLSCellType::xctFloat:
      // Formatted output uses the cell's style and can set the colour; unformatted output uses the
      // general format with the workbook's settings.
      if (formatted) return FormattedNumber(cells.GetStyle(cell), cells.GetFloat(cell), color);
      return FormatGeneral(cells.GetFloat(cell), fs);
    case TXLSCellType::xctFloatFormula:
      if (formatted) return FormattedNumber(cells.GetStyle(cell), cells.GetFormulaValFloat(cell), color);
      return FormatGeneral(cells.GetFormulaValFloat(cell), fs);
    case TXLSCellType::xctStringFormula:
      // A string formula's cached value is returned raw, without the escape decoding that plain
      // strings get.
      return cells.GetFormulaValString(cell);
    case TXLSCellType::xctBooleanFormula:
      return FOwner->BooleanText(cells.GetFormulaValBoolean(cell));
    case TXLSCellType::xctErrorFormula:
      return ErrorText(cells.GetFormulaValError(cell));
    default:
      return {};
  }
}

std::u16string TXLSWorksheet::GetAsString(int32_t col, int32_t row) {
  // Unformatted text. Formulas show as formula text when the workbook's ShowFormulas is set.
  return CellText(col, row, FOwner->ShowFormulas());
}
std::u16string TXLSWorksheet::GetAsString(const TXLSCellItem& cell, int32_t col, int32_t row) {
  return CellText(cell, col, row, FOwner->ShowFormulas(), false, nullptr);
}
std::u16string TXLSWorksheet::GetFormatString(int32_t col, int32_t row, uint32_t* color) {
  return CellText(col, row, FOwner->ShowFormulas(), true, color);
}

std::u16string TXLSWorksheet::FormattedNumber(int32_t style, double value, uint32_t* color) {
  // Picks a mask code from the cell's number format, then formats with it. Built-in index 14 takes
  // the short date pattern of the settings, 20 the short time pattern and 22 both joined by a
  // space. Other formats use their own code. A style without a usable format falls back to the
  // general format when FDefDecimals is negative, or else to a grouped pattern with up to 200
  // decimals; FDefDecimals 2 gives "#,##0.00".
  const FormatSettings& fs = FOwner->Settings();
  TXc12XFs& xfs = FManager->StyleSheet().XFs();
  const TXc12XF* xf = style >= 0 && size_t(style) < xfs.Count() ? xfs.Items(size_t(style)) : nullptr;
  const TXc12NumberFormat* fmt = xf ? xf->NumFmt() : nullptr;
  std::u16string code;
  if (fmt && fmt->Index() == 14)
    code = MaskCodeOfDateForm(fs.ShortDateFormat);
  else if (fmt && fmt->Index() == 20)
    code = MaskCodeOfDateForm(fs.ShortTimeFormat);
  else if (fmt && fmt->Index() == 22)
    code = MaskCodeOfDateForm(fs.ShortDateFormat + u" " + fs.ShortTimeFormat);
  else if (fmt && !fmt->Value().empty())
    code = fmt->Value();
  else if (FDefDecimals < 0)
    return FormatGeneral(value, fs);
  else
    code = u"#,##0" +
           (FDefDecimals > 0 ? u"." + std::u16string(size_t(std::min(FDefDecimals, 200)), u'0') : u"");
  TExcelMask mask(fs);
  try {
    mask.SetMask(code);
  } catch (const XLSRWException&) {
    return FormatGeneral(value, fs);  // a code of 256 characters or more
  }
  // The workbook's 1904 date flag sets the day the serial numbers count from, so date codes show
  // the right day.
  mask.SetDate1904(FManager->Workbook().WorkbookPr().FDate1904);
  std::u16string text = mask.FormatNumber(value);
  // The colour is passed back only when the mask names one, so a caller's kNoMaskColor from
  // CellText stays otherwise.
  if (color && mask.ColorNamed()) *color = mask.Color();
  return text;
}

double TXLSWorksheet::GetAsFloat(int32_t col, int32_t row) {
  // Numbers and cached numeric results are returned as stored. Text and string results are parsed
  // with the settings' decimal separator, and booleans, errors, blanks and missing cells give 0.
  TXLSCellMMU& cells = Cells();
  TXLSCellItem cell;
  if (!cells.FindCell(col, row, cell)) return 0;
  switch (cells.CellType(cell)) {
    case TXLSCellType::xctFloat:
      return cells.GetFloat(cell);
    case TXLSCellType::xctFloatFormula:
      return cells.GetFormulaValFloat(cell);
    case TXLSCellType::xctString:
    case TXLSCellType::xctStringFormula:
      return TextToFloat(CellText(col, row, false), FOwner->Settings().DecimalSeparator);
    default:
      return 0;
  }
}

bool TXLSWorksheet::GetAsBoolean(int32_t col, int32_t row) {
  TXLSCellMMU& cells = Cells();
  TXLSCellItem cell;
  if (cells.FindCell(col, row, cell)) {
    switch (cells.CellType(cell)) {
      case TXLSCellType::xctBoolean:
        return cells.GetBoolean(cell);
      case TXLSCellType::xctBooleanFormula:
        return cells.GetFormulaValBoolean(cell);
      case TXLSCellType::xctString: {
        // Text cells count as booleans only when they read TRUE or FALSE ignoring ASCII case,
        // compared with those fixed words, not the workbook's own texts: "true" gives true, "yes"
        // throws.
        const std::u16string t = kws::AsciiUpperCopy(cells.GetString(cell));
        if (t == u"TRUE") return true;
        if (t == u"FALSE") return false;
        break;
      }
      default:
        break;
    }
  }
  throw XLSRWException(std::u16string_view(kWrongType));
}

TXc12CellError TXLSWorksheet::GetAsError(int32_t col, int32_t row) {
  // Only error cells and error-formula results succeed; every other case, a missing cell among
  // them, throws.
  TXLSCellMMU& cells = Cells();
  TXLSCellItem cell;
  if (cells.FindCell(col, row, cell)) {
    const TXLSCellType t = cells.CellType(cell);
    if (t == TXLSCellType::xctError) return cells.GetError(cell);
    if (t == TXLSCellType::xctErrorFormula) return cells.GetFormulaValError(cell);
  }
  throw XLSRWException(std::u16string_view(kWrongType));
}

std::u16string TXLSWorksheet::GetAsFormula(int32_t col, int32_t row) {
  TXLSCellMMU& cells = Cells();
  TXLSCellItem cell;
  if (!cells.FindCell(col, row, cell) || !IsFormula(cells.CellType(cell)))
    throw XLSRWException(std::u16string_view(kWrongType));
  // Compiled formulas are turned back into text by the owner's OnDecodeFormula hook; when no hook
  // is set this throws, even though the cell is a formula.
  if (cells.IsFormulaCompiled(cell)) {
    const TXLSStoredPtgs ptgs = cells.GetFormulaTokens(cell);
    if (!FOwner->OnDecodeFormula) throw XLSRWException("Formula decoding is not available");
    return FOwner->OnDecodeFormula(*this, ptgs);
  }
  std::u16string f = cells.GetFormula(cell);
  // [n] at the start names external workbook n (1-based).
  if (f.size() > 2 && f[0] == u'[') {
    const size_t close = f.find(u']');
    if (close != std::u16string::npos && close >= 2) {
      size_t n = 0;
      // At most six digits are accepted, which keeps n small, and any non-digit stops the rewrite.
      // Example: "[2]Sheet1!A1" with two links becomes "[" plus the second link's file name plus
      // "]Sheet1!A1"; "[0]", "[x]" or an index past the link count leave the text unchanged.
      bool digits = close - 1 <= 6;
      for (size_t i = 1; i < close && digits; ++i) {
        if (f[i] < u'0' || f[i] > u'9')
          digits = false;
        else
          n = n * 10 + size_t(f[i] - u'0');
      }
      if (digits && n >= 1 && n <= FManager->XLinks().Count())
        f = u"[" + FManager->XLinks().Items(n - 1)->FExternalBook.FFilename + f.substr(close);
    }
  }
  return f;
}

bool TXLSWorksheet::GetIsDateTime(int32_t col, int32_t row) {
  TXLSCellMMU& cells = Cells();
  TXLSCellItem cell;
  // A blank cell reads false even under a date format, because a blank holds no value to show as a
  // date.
  if (!cells.FindCell(col, row, cell) || cells.CellType(cell) == TXLSCellType::xctBlank) return false;
  const int32_t style = cells.GetStyle(cell);
  TXc12XFs& xfs = FManager->StyleSheet().XFs();
  if (style < 0 || size_t(style) >= xfs.Count()) return false;
  const TXc12XF* xf = xfs.Items(size_t(style));
  const TXc12NumberFormat* fmt = xf ? xf->NumFmt() : nullptr;
  if (!fmt) return false;
  // The format's own date flag is tried first; only otherwise is its code examined by
  // NumFmtIsDateTime.
  if (fmt->IsDateTime()) return true;
  try {
    return NumFmtIsDateTime(fmt->Value());
  } catch (const XLSRWException&) {
    return false;  // a code the mask refuses shows no dates
  }
}

bool TXLSWorksheet::GetAsBlank(int32_t col, int32_t row) {
  // Blank means a stored cell with no value; empty also takes in a position without any stored
  // cell.
  return GetCellType(col, row) == TXLSCellType::xctBlank;
}
bool TXLSWorksheet::GetAsEmpty(int32_t col, int32_t row) {
  const TXLSCellType t = GetCellType(col, row);
  return t == TXLSCellType::xctBlank || t == TXLSCellType::xctNone;
}

int32_t TXLSWorksheet::DefaultStyle(int32_t col, int32_t row) {
  // Order of choice: the workbook's default format when it is a valid XF index, then a column XF
  // whose index is above 0, then a nonzero row style, else 0. A workbook default therefore wins
  // over column and row formatting.
  if (const int32_t d = FOwner ? FOwner->DefaultFormat() : -1;
      d >= 0 && size_t(d) < FManager->StyleSheet().XFs().Count())
    return d;
  if (const TXc12XF* xf = Columns().ColumnXF(col); xf && xf->Index() > 0) return xf->Index();
  if (TXLSMMURowHeader* r = Cells().FindRow(row); r && r->Style != 0) return r->Style;
  return 0;
}

// Direct writing needs both the flag and a write handler; with either missing, setters store into
// the cell store.
bool TXLSWorksheet::DirectWriting() const { return FManager->FDirectWrite && FManager->FCellWriteEvent; }

template <class F>
void TXLSWorksheet::HandOver(int32_t col, int32_t row, F&& setValue) {
  if (col < 0 || col > XLS_MAXCOL) throw XLSRWException("Cell column out of range");
  if (row < 0 || row > XLS_MAXROW) throw XLSRWException("Cell row out of range");
  TXLSEventCell& cell = FManager->EventCell();
  if (cell.FSheetIndex == Index() && cell.FPrevCol == col && cell.FPrevRow == row) {
    if (TXLSErrorManager* errors = FManager->Errors())
      errors->Error(ColRowToRefStr(col, row), XLSERR_DIRECT_WRITE_SAME_CELL);
    return;
  }
  cell.ClearValues();
  cell.FSheetIndex = Index();
  cell.FSheetName = Name();
  cell.FCol = cell.FPrevCol = col;
  cell.FRow = cell.FPrevRow = row;
  setValue(cell);
  const TCellReadWriteEvent event = FManager->FCellWriteEvent;  // the handler may replace it
  event(cell);
}

void TXLSWorksheet::SetAsBlank(int32_t col, int32_t row) {
  // In direct-write mode nothing is stored; elsewhere each setter passes DefaultStyle so a new
  // cell picks up the workbook, column or row formatting.
  if (DirectWriting())
    return HandOver(col, row, [](TXLSEventCell& c) { c.FCellType = TXLSCellType::xctBlank; });
  Cells().UpdateBlankOF(col, row, DefaultStyle(col, row));
}
void TXLSWorksheet::SetAsBoolean(int32_t col, int32_t row, bool value) {
  if (DirectWriting()) return HandOver(col, row, [&](TXLSEventCell& c) { c.SetAsBoolean(value); });
  Cells().UpdateBooleanOF(col, row, value, DefaultStyle(col, row));
}
void TXLSWorksheet::SetAsError(int32_t col, int32_t row, TXc12CellError value) {
  if (DirectWriting()) return HandOver(col, row, [&](TXLSEventCell& c) { c.SetAsError(value); });
  Cells().UpdateErrorOF(col, row, value, DefaultStyle(col, row));
}
void TXLSWorksheet::SetAsFloat(int32_t col, int32_t row, double value) {
  if (DirectWriting()) return HandOver(col, row, [&](TXLSEventCell& c) { c.SetAsFloat(value); });
  Cells().UpdateFloatOF(col, row, value, DefaultStyle(col, row));
}
void TXLSWorksheet::SetAsString(int32_t col, int32_t row, std::u16string_view value) {
  if (DirectWriting()) return HandOver(col, row, [&](TXLSEventCell& c) { c.SetAsString(value); });
  Cells().UpdateStringOF(col, row, value, DefaultStyle(col, row));
}

void TXLSWorksheet::SetAsDateTime(int32_t col, int32_t row, double value) {
  // In direct-write mode the value goes out as a plain number with no date format.
  if (DirectWriting()) return HandOver(col, row, [&](TXLSEventCell& c) { c.SetAsFloat(value); });
  if (!ValidColRow(col, row)) throw XLSRWException("Cell out of range");
  // Without a workbook default format, a built-in format is chosen from the value: whole part 0
  // gives 20, a fraction gives 22, a whole number gives 14. Example: 0.25 gives 20, 45000.5 gives
  // 22, 45000 gives 14, and -0.5 truncates to zero and gives 20.
  if (!FOwner || FOwner->DefaultFormat() < 0) {
    const double whole = std::trunc(value);
    const int32_t builtIn = whole == 0 ? 20 : (value != whole ? 22 : 14);
    TXLSCellItem cell;
    const bool exists = Cells().FindCell(col, row, cell);
    const TXc12XF* xf =
        StyleXF(FManager->StyleSheet(), exists ? Cells().GetStyle(cell) : DefaultStyle(col, row));
    const TXc12NumberFormat* fmt = xf ? xf->NumFmt() : nullptr;
    // The format command runs only when the cell's current format differs, sparing a style change
    // when the cell already carries the chosen format.
    if (!fmt || fmt->Index() != builtIn) {
      TXLSCmdFormat& cmd = FOwner->Command();
      cmd.BeginEdit(this);
      cmd.Number().SetFormat(XLSBuiltInNumFmts[builtIn]);
      cmd.Apply(col, row);
    }
    if (Cells().FindCell(col, row, cell)) {  // the command left the cell with its new format
      Cells().UpdateFloatOF(col, row, value, Cells().GetStyle(cell));
      return;
    }
  }
  // Reached with a workbook default format, or when the cell still does not exist after the
  // command; the value is then stored with DefaultStyle.
  Cells().UpdateFloatOF(col, row, value, DefaultStyle(col, row));
}

void* TXLSWorksheet::RequestObject(const void* classId) {
  // Maps a class id to the matching object, creating the lazy helpers on demand. A request for
  // TCellAreas gets the selected areas, and unknown ids get null.
  if (classId == ClassId<TXc12DataWorksheet>()) return FXc12Sheet;
  if (classId == ClassId<TCellAreas>()) return static_cast<TCellAreas*>(&SelectedAreas());
  if (classId == ClassId<TXLSColumns>()) return &Columns();
  if (classId == ClassId<TXLSRows>()) return &Rows();
  return nullptr;
}

void TXLSWorksheet::DeleteCells(int32_t col1, int32_t row1, int32_t col2, int32_t row2,
                                TXLSDeleteOptions options) {
  // Corners are put in order and clamped first, so (5, 9, 2, 3) deletes columns 2..5 of rows 3..9.
  if (col1 > col2) std::swap(col1, col2);
  if (row1 > row2) std::swap(row1, row2);
  col1 = std::clamp(col1, 0, XLS_MAXCOL), col2 = std::clamp(col2, 0, XLS_MAXCOL);
  row1 = std::clamp(row1, 0, XLS_MAXROW), row2 = std::clamp(row2, 0, XLS_MAXROW);
  TXLSCellMMU& cells = Cells();
  const bool values = options.Contains(TXLSDeleteOption::xdoCellValues);
  const bool formats = options.Contains(TXLSDeleteOption::xdoFormats);
  // An area spanning every column deletes whole rows from the store, whatever the options say.
  if (col1 == 0 && col2 == XLS_MAXCOL) {
    cells.DeleteRows(row1, row2);
  } else if (values && !cells.CalcDimensions()) {
    // Only the stored cells of the area are visited: positions are gathered first, since deleting
    // moves the items the iteration stands on.
    const TXLSCellArea dim = FXc12Sheet->Dimension();
    // Only rows inside both the area and the used dimension are walked. The iterator starts at r1
    // - 1, the same way AutoWidthCol starts at -1 to cover row 0. Example: area rows 2..20 on a
    // sheet used in rows 5..7 walks rows 5..7 only.
    const int32_t r1 = std::max(row1, dim.Row1), r2 = std::min(row2, dim.Row2);
    std::vector<std::pair<int32_t, int32_t>> found;
    if (r1 <= r2) {
      cells.BeginIterateRow(r1 - 1);
      while (cells.IterateNextRow() && cells.IterCellRow() <= r2) {
        cells.BeginIterateCol();
        while (cells.IterateNextCol() && cells.IterCellCol() <= col2)
          if (cells.IterCellCol() >= col1) found.emplace_back(cells.IterCellCol(), cells.IterCellRow());
      }
    }
    for (const auto& [c, r] : found) {
      // With formats also to go the cell is removed by DeleteCell; with values only ClearCell is
      // used.
      if (formats)
        cells.DeleteCell(c, r);
      else
        cells.ClearCell(c, r);
    }
  }
  // Merged areas and hyperlinks inside the area go with the values, so none is left over cells
  // that were emptied.
  if (values) {
    FXc12Sheet->MergedCells().Delete(col1, row1, col2, row2);
    FXc12Sheet->Hyperlinks().Delete(col1, row1, col2, row2);
  }
  if (options.Contains(TXLSDeleteOption::xdoComments)) FXc12Sheet->Comments().Delete(col1, row1, col2, row2);
  if (options.Contains(TXLSDeleteOption::xdoDataValidations)) {
    TXc12DataValidations& list = FXc12Sheet->DataValidations();
    list.DeleteLocal(col1, row1, col2, row2);
    // A validation left without cells would be written with an empty reference list.
    list.DeleteEmpty();
  }
  if (options.Contains(TXLSDeleteOption::xdoConditionalFormats))
    FXc12Sheet->ConditionalFormatting().DeleteLocal(col1, row1, col2, row2);
}

int32_t TXLSWorksheet::AutoWidthCol(int32_t col, int32_t minWidth, int32_t maxWidth) {
  // Pixel density comes from the style sheet and is held at 1 or more, so the font and text
  // measurements have a positive density to work with.
  if (col < 0 || col > XLS_MAXCOL) throw XLSRWException("Cell column out of range");
  TXc12DataStyleSheet& styles = FManager->StyleSheet();
  int ppi = 96, ppiY = 96;
  styles.PixelsPerInchXY(ppi, ppiY);
  ppi = std::max(ppi, 1);
  TXLSCellMMU& cells = Cells();
  TXc12MergedCells& merged = FXc12Sheet->MergedCells();
  std::vector<int32_t> rows;
  // Rows are gathered before any measuring. Cells inside merged areas are skipped, because their
  // text spans more than this column.
  cells.BeginIterateRow(-1);
  while (cells.IterateNextRow()) {
    TXLSCellItem item;
    if (cells.FindCell(col, cells.IterCellRow(), item) && merged.CellInAreas(col, cells.IterCellRow()) < 0)
      rows.push_back(cells.IterCellRow());
  }
  int32_t widest = 0;
  const TXc12Font* font = nullptr;
  kws::FontPixelMetrics metrics;
  for (const int32_t row : rows) {
    const TXLSCellItem item = cells.FindCell(col, row);
    const TXc12XF* xf = StyleXF(styles, item.Data ? cells.GetStyle(item) : 0);
    const TXc12Font* f = xf && xf->Font() ? xf->Font() : styles.Fonts().DefaultFont();
    if (!f) continue;
    const bool bold = f->Style().Contains(TXc12FontStyle::xfsBold);
    const bool italic = f->Style().Contains(TXc12FontStyle::xfsItalic);
    // Metrics are measured again only when the font changes from the previous row, so a run of
    // cells in one font measures it once.
    if (f != font) {
      font = f;
      metrics = kws::MeasureFont(f->Name(), f->Size(), bold, ppi);
    }
    const std::u16string text = GetAsFmtString(col, row);
    const TXc12CellAlignment* align = xf ? &xf->Alignment() : nullptr;
    const int32_t rotation = align ? align->FRotation : 0;
    int32_t w;
    // For rotation 90, 180 or 255 the font height is used as the width instead of the text's
    // length.
    if (rotation == 90 || rotation == 180 || rotation == 255) {
      w = metrics.Height;
    } else if (align && align->IsWrapText()) {
      // Without a width limit a wrapped text breaks at its line ends only.
      w = 0;
      size_t start = 0;
      for (;;) {
        const size_t end = text.find(u'\n', start);
        const std::u16string_view line = std::u16string_view(text).substr(start, end - start);
        w = std::max(w, kws::MeasureText(f->Name(), f->Size(), bold, italic, line, ppi));
        if (end == std::u16string::npos) break;
        start = end + 1;
      }
    } else {
      w = kws::MeasureText(f->Name(), f->Size(), bold, italic, text, ppi);
    }
    const int32_t ave = metrics.DigitWidth;
    // Padding is one digit width plus 5 pixels, plus one digit per indent step (at most 250), plus
    // one more digit for right alignment. Example: text 40 px, digit 7 px, indent 2 gives 40 + 12
    // + 14 = 66.
    w += ave + 5;
    if (align && align->FIndent > 0) w += std::min(align->FIndent, 250) * ave;
    if (align && align->FHorizAlignment == TXc12HorizAlignment::chaRight) w += ave;
    widest = std::max(widest, w);
  }
  // The width is set only when some cell was measured, clamped to the two limits in either order.
  // The unclamped widest width is what the call returns.
  if (widest > 0) {
    const int32_t lo = std::min(minWidth, maxWidth), hi = std::max(minWidth, maxWidth);
    Columns().Items(col)->SetPixelWidth(std::clamp(widest, lo, hi));
  }
  return widest;
}

// ---- workbook

TXLSWorkbook::TXLSWorkbook(TXLSClassFactory* factory, TXc12Manager* manager)
    : FClassFactory(factory), FManager(manager) {}
// TXLSBook passes null factory and manager to this base and fills them in its own constructor.
TXLSWorkbook::~TXLSWorkbook() = default;

void TXLSWorkbook::SetStrTRUE(std::u16string_view v) {
  // The legacy workbook, when present, receives both texts on every change so the two stay the
  // same.
  FStrTRUE = v;
  if (TXLSLegacyWorkbook* legacy = LegacyBook()) legacy->SetBooleanTexts(FStrTRUE, FStrFALSE);
}

void TXLSWorkbook::SetStrFALSE(std::u16string_view v) {
  FStrFALSE = v;
  if (TXLSLegacyWorkbook* legacy = LegacyBook()) legacy->SetBooleanTexts(FStrTRUE, FStrFALSE);
}

TXLSWorksheet* TXLSWorkbook::Add() {
  TXc12DataWorksheets& sheets = FManager->Worksheets();
  // The first free name from the count with the new sheet on, found before the sheet is added.
  const size_t count = sheets.Count() + 1;
  std::u16string name;
  for (size_t i = 0; i <= 1000 && name.empty(); ++i) {
    const std::string n = std::to_string(i + count);
    std::u16string candidate = FDefaultName + std::u16string(n.begin(), n.end());
    if (sheets.Find(candidate) < 0) name = std::move(candidate);
  }
  if (name.empty()) throw XLSRWException("Can not create unique worksheet name");
  // The data sheet is appended (-1), then its wrapper and the legacy sheet, so FItems stays
  // index-aligned with the hub's list.
  TXc12DataWorksheet* data = sheets.Add(-1, name);
  FItems.push_back(std::make_unique<TXLSWorksheet>(FClassFactory, data, FManager, this));
  if (TXLSLegacyWorkbook* legacy = LegacyBook()) legacy->AddLegacySheet(name);
  return FItems.back().get();
}

bool TXLSWorkbook::Backup() const { return FManager->Workbook().WorkbookPr().FBackupFile; }
void TXLSWorkbook::SetBackup(bool v) { FManager->Workbook().WorkbookPr().FBackupFile = v; }
bool TXLSWorkbook::RefreshAll() const { return FManager->Workbook().WorkbookPr().FRefreshAllConnections; }
void TXLSWorkbook::SetRefreshAll(bool v) { FManager->Workbook().WorkbookPr().FRefreshAllConnections = v; }
const std::u16string& TXLSWorkbook::UserName() const { return FManager->Workbook().FUserName; }
void TXLSWorkbook::SetUserName(std::u16string_view v) { FManager->Workbook().FUserName = v; }
int32_t TXLSWorkbook::SelectedTab() { return WorkbookData().SelectedTab(); }
void TXLSWorkbook::SetSelectedTab(int32_t v) { WorkbookData().SetSelectedTab(v); }
TXc12DocProps& TXLSWorkbook::DocProps() { return FManager->DocProps(); }
TXLSNames_Int* TXLSWorkbook::Names() {
  // Null when the hub's defined names are not the TXLSNames_Int kind.
  return dynamic_cast<TXLSNames_Int*>(&FManager->Workbook().DefinedNames());
}
TXc12Font* TXLSWorkbook::Font() {
  TXc12Fonts& fonts = FManager->StyleSheet().Fonts();
  // The style sheet's first font, or null when it has no fonts.
  return fonts.Count() > 0 ? fonts.Items(0) : nullptr;
}

void TXLSWorkbook::DropSheets() {
  // The format command lets go of its target sheet first, since the wrappers it may point to are
  // destroyed by the clear below.
  if (FCmdFormat) FCmdFormat->DropTarget();
  FDefaultFormat = -1;
  FItems.clear();
}

TXLSCmdFormat& TXLSWorkbook::Command() {
  if (!FCmdFormat) FCmdFormat = std::make_unique<TXLSCmdFormat>(FManager);
  return *FCmdFormat;
}
TXLSWorkbookData& TXLSWorkbook::WorkbookData() {
  if (!FWorkbookData) FWorkbookData = std::make_unique<TXLSWorkbookData>(&FManager->Workbook().BookViews());
  return *FWorkbookData;
}
TXLSClipboard& TXLSWorkbook::Clipboard() {
  if (!FXLSClipboard) FXLSClipboard = std::make_unique<TXLSClipboard>(FManager);
  return *FXLSClipboard;
}

TXLSOptionsDialog& TXLSWorkbook::Options() {
  if (!FOptions)
    FOptions = std::make_unique<TXLSOptionsDialog>(&FManager->Workbook().CalcPr(),
                                                   &FManager->Workbook().WorkbookPr());
  return *FOptions;
}

void TXLSWorkbook::Clear() {
  // Only the wrappers and workbook-side state are reset; the hub itself is cleared by
  // TXLSBook::ClearModel before this runs.
  DropSheets();
  if (FOptions) FOptions->Clear();
  FCompiled = false;
  FCurrFindSheet = 0;
}

void TXLSWorkbook::AfterRead() {
  FCompiled = false;
  // Wrappers are rebuilt after duplicate names are resolved, one per hub sheet in hub order, so
  // FItems[i] stands for sheet i.
  DropSheets();
  TXc12DataWorksheets& sheets = FManager->Worksheets();
  RenameRepeatedSheetNames(sheets);
  for (size_t i = 0; i < sheets.Count(); ++i)
    FItems.push_back(std::make_unique<TXLSWorksheet>(FClassFactory, sheets.Items(i), FManager, this));
  // The drawing objects of every sheet that has a drawing (a sheet without one makes none).
  for (auto& sheet : FItems)
    if (sheet->Xc12Sheet().Drawing())
      if (TXLSDrawingLayer* d = sheet->Drawing()) d->AfterRead();
  // Defined names finish their reading after every sheet wrapper exists.
  if (auto* names = dynamic_cast<TXLSNames_Int*>(&FManager->Workbook().DefinedNames())) names->AfterRead();
}

// Two sheets whose names are equal under folding cannot both be named by a formula or a link:
// the later ones are renamed as LibreOffice renames them, and told in one line (the first three
// by name, and how many in all, and of those how many differ from the earlier name in letter case
// and how many are the very same name): There is already a sheet with name "Sheet1": 1 sheet whose
// name equals an earlier sheet's but for letter case is renamed: sheet 2 "SHEET1" as "SHEET1 (2)".
void TXLSWorkbook::RenameRepeatedSheetNames(TXc12DataWorksheets& sheets) {
  // Each entry pairs a renamed sheet's index with the name it had before.
  const auto renamed = sheets.RenameRepeatedNames();
  if (renamed.empty()) return;
  // The legacy workbook is renamed in step so both hold the same sheet names.
  if (TXLSLegacyWorkbook* legacy = LegacyBook())
    for (const auto& [index, was] : renamed)
      legacy->RenameLegacySheet(int32_t(index), sheets.Items(index)->FName);
  if (!FManager->Errors()) return;
  const auto number = [](size_t n) { return kws::Utf8ToUtf16(std::to_string(n)); };
  // The earlier sheet keeps the name a renamed sheet had, in its own letter case.
  size_t same = 0;
  // Counts renamed sheets whose old name equals the earlier sheet's name exactly. Find matches by
  // folding, and a failed lookup falls back to sheet 0. Example: five renamed, two exact, gives
  // "(3 but for letter case)" and "(the first 3) ".
  for (const auto& [index, was] : renamed)
    same += sheets.Items(size_t(std::max(sheets.Find(was), 0)))->FName == was;
  const size_t cased = renamed.size() - same;
  const std::u16string& first = renamed.front().second;
  std::u16string text =
      sheets.Items(size_t(std::max(sheets.Find(first), 0)))->FName + u"\": " + number(renamed.size());
  text += renamed.size() == 1 ? u" sheet whose name equals an earlier sheet's"
                              : u" sheets whose names equal an earlier sheet's";
  if (same == 0)
    text += u" but for letter case";
  else if (cased > 0)
    text += u" (" + number(cased) + u" but for letter case)";
  text += renamed.size() == 1 ? u" is renamed: " : u" are renamed: ";
  if (renamed.size() > 3) text += u"(the first 3) ";
  for (size_t k = 0; k < renamed.size() && k < 3; ++k) {
    const auto& [index, was] = renamed[k];
    if (k > 0) text += u"\", ";
    text += u"sheet " + number(index + 1) + u" \"" + was + u"\" as \"" + sheets.Items(index)->FName;
  }
  FManager->Errors()->Warning(text, XLSERR_SHEET_NAME_EXISTS);  // the message closes the last quote
}

TXLSWorksheet* TXLSWorkbook::SheetByName(std::u16string_view name) const {
  // The wrappers stand for the hub's sheets one for one after a read; while they do not (during a
  // read), they are looked through.
  const TXc12DataWorksheets& sheets = FManager->Worksheets();
  if (FItems.size() == sheets.Count()) {
    const int32_t i = sheets.Find(name);
    if (i < 0) return nullptr;
    // The index check guards against wrappers out of step with the hub; on a mismatch the linear
    // folded scan below decides.
    if (FItems[size_t(i)]->Index() == i) return FItems[size_t(i)].get();
  }
  for (const auto& s : FItems)
    if (kws::SameFolded(s->Name(), name)) return s.get();
  return nullptr;
}

// ---- relative cell ranges over a sheet

bool TXLSRelCellsImpl::GetAsBoolean(int32_t c, int32_t r) {
  // The type is checked first, so a text "TRUE" or a missing cell gives false here instead of the
  // worksheet's exception.
  if (!FSheet) return false;
  const TXLSCellType t = FSheet->GetCellType(c, r);
  return (t == TXLSCellType::xctBoolean || t == TXLSCellType::xctBooleanFormula) &&
         FSheet->GetAsBoolean(c, r);
}
double TXLSRelCellsImpl::GetAsFloat(int32_t c, int32_t r) { return FSheet ? FSheet->GetAsFloat(c, r) : 0; }
std::u16string TXLSRelCellsImpl::GetAsString(int32_t c, int32_t r) {
  return FSheet ? FSheet->GetAsString(c, r) : u"";
}
TXc12CellError TXLSRelCellsImpl::GetAsError(int32_t c, int32_t r) {
  if (!FSheet) return TXc12CellError::errUnknown;
  const TXLSCellType t = FSheet->GetCellType(c, r);
  // A cell of any other type gives errUnknown instead of the worksheet's exception.
  return (t == TXLSCellType::xctError || t == TXLSCellType::xctErrorFormula) ? FSheet->GetAsError(c, r)
                                                                             : TXc12CellError::errUnknown;
}
bool TXLSRelCellsImpl::GetAsBlank(int32_t c, int32_t r) { return FSheet && FSheet->GetAsBlank(c, r); }
bool TXLSRelCellsImpl::GetAsEmpty(int32_t c, int32_t r) { return FSheet && FSheet->GetAsEmpty(c, r); }
std::u16string TXLSRelCellsImpl::GetAsFmtString(int32_t c, int32_t r) {
  return FSheet ? FSheet->GetAsFmtString(c, r) : u"";
}
TXLSCellType TXLSRelCellsImpl::GetCellType(int32_t c, int32_t r) {
  return FSheet ? FSheet->GetCellType(c, r) : TXLSCellType::xctNone;
}

bool TXLSRelCellsImpl::GetIsDateTime(int32_t c, int32_t r) { return FSheet && FSheet->GetIsDateTime(c, r); }

std::unique_ptr<TXLSRelCells> TXLSRelCellsImpl::CreateInstance() const {
  // Only the sheet pointer is handed to the new instance.
  return std::make_unique<TXLSRelCellsImpl>(FSheet);
}

void TXLSRelCellsImpl::Bind(TXLSWorksheet* sheet) {
  FSheet = sheet;
  // The command list comes from the sheet's owner workbook; it is null when the range is unbound
  // or its sheet has no owner.
  FCommand = sheet && sheet->Owner() ? &sheet->Owner()->Command().Commands() : nullptr;
}

TXLSWorksheet& TXLSRelCellsImpl::Bound() const {
  // Every write and command path goes through this check, so using an unbound range throws instead
  // of dereferencing null.
  if (!FSheet) throw XLSRWException("Cell range is not bound to a worksheet");
  return *FSheet;
}

TXLSCmdFormat& TXLSRelCellsImpl::Cmd() const {
  TXLSWorksheet& sheet = Bound();
  // The owner check covers a sheet that is bound but not part of a workbook.
  if (!sheet.Owner()) throw XLSRWException("Cell range is not bound to a worksheet");
  return sheet.Owner()->Command();
}

void TXLSRelCellsImpl::ClearAll(int32_t c1, int32_t r1, int32_t c2, int32_t r2) {
  using O = TXLSDeleteOption;
  // Asks for every delete option in one call. DeleteCells clears values, formats, comments, data
  // validations and conditional formats in the area.
  Bound().DeleteCells(c1, r1, c2, r2,
                      {O::xdoCellValues, O::xdoFormats, O::xdoComments, O::xdoDataValidations,
                       O::xdoConditionalFormats, O::xdoAutofilters, O::xdoDrawing});
}

int32_t TXLSRelCellsImpl::AutoWidthCol(int32_t col) {
  // A lower limit of 0 and the int32 maximum as upper limit leave the measured width as it is.
  return Bound().AutoWidthCol(col, 0, std::numeric_limits<int32_t>::max());
}

void TXLSRelCellsImpl::BeginCommand() { Cmd().BeginEdit(&Bound()); }
// Applies to the range's own area and keeps the command's settings; the area overloads below clear
// the command after applying.
void TXLSRelCellsImpl::ApplyCommand() { Cmd().Apply(FCol1, FRow1, FCol2, FRow2); }
void TXLSRelCellsImpl::ApplyCommand(int32_t c, int32_t r) { ApplyCommand(c, r, c, r); }
void TXLSRelCellsImpl::ApplyCommand(int32_t c1, int32_t r1, int32_t c2, int32_t r2) {
  TXLSCmdFormat& cmd = Cmd();
  cmd.Apply(c1, r1, c2, r2);
  cmd.Clear();
}

bool TXLSRelCellsImpl::ClipToUsedArea(int32_t& c1, int32_t& r1, int32_t& c2, int32_t& r2) {
  if (!FSheet || FSheet->IsEmpty()) return false;  // IsEmpty also computes the used area
  // Example: a sheet used in B2:D9 and a request A1:Z5 become B2:D5 and true; a request wholly
  // outside the used area gives false.
  c1 = std::max(c1, FSheet->FirstCol()), r1 = std::max(r1, FSheet->FirstRow());
  c2 = std::min(c2, FSheet->LastCol()), r2 = std::min(r2, FSheet->LastRow());
  return c1 <= c2 && r1 <= r2;
}

template <class F>
void TXLSRelCellsImpl::Write(int32_t c, int32_t r, F&& write) {
  // The binding check comes before the area grows, so an unbound range throws without changing its
  // bounds.
  Bound();
  // With AutoExtend the range grows to take in each written cell. Example: range B2:C3 and a write
  // at E1 become B1:E3.
  if (FAutoExtend) {
    FCol1 = std::min(FCol1, c), FCol2 = std::max(FCol2, c);
    FRow1 = std::min(FRow1, r), FRow2 = std::max(FRow2, r);
  }
  write(*FSheet);
}

void TXLSRelCellsImpl::SetAsBoolean(int32_t c, int32_t r, bool v) {
  Write(c, r, [&](TXLSWorksheet& s) { s.SetAsBoolean(c, r, v); });
}
void TXLSRelCellsImpl::SetAsFloat(int32_t c, int32_t r, double v) {
  Write(c, r, [&](TXLSWorksheet& s) { s.SetAsFloat(c, r, v); });
}
void TXLSRelCellsImpl::SetAsString(int32_t c, int32_t r, std::u16string_view v) {
  Write(c, r, [&](TXLSWorksheet& s) { s.SetAsString(c, r, v); });
}
void TXLSRelCellsImpl::SetAsError(int32_t c, int32_t r, TXc12CellError v) {
  Write(c, r, [&](TXLSWorksheet& s) { s.SetAsError(c, r, v); });
}
void TXLSRelCellsImpl::SetAsBlank(int32_t c, int32_t r) {
  Write(c, r, [&](TXLSWorksheet& s) { s.SetAsBlank(c, r); });
}
std::unique_ptr<TXLSSharedItemsValue> TXLSRelCellsImpl::GetAsSharedItem(int32_t c, int32_t r) {
  if (!FSheet) return nullptr;
  switch (FSheet->GetCellType(c, r)) {
    case TXLSCellType::xctBlank:
      return std::make_unique<TXLSSharedItemsValueBlank>();
    case TXLSCellType::xctBoolean:
    case TXLSCellType::xctBooleanFormula:
      return std::make_unique<TXLSSharedItemsValueBoolean>(FSheet->GetAsBoolean(c, r));
    case TXLSCellType::xctError:
    case TXLSCellType::xctErrorFormula:
      return std::make_unique<TXLSSharedItemsValueError>(FSheet->GetAsError(c, r));
    case TXLSCellType::xctString:
    case TXLSCellType::xctStringFormula:
      return std::make_unique<TXLSSharedItemsValueString>(FSheet->GetAsString(c, r));
    case TXLSCellType::xctFloat:
    case TXLSCellType::xctFloatFormula:
      // Numbers shown under a date format become date items, so a date keeps its kind once it
      // becomes a shared item.
      if (FSheet->GetIsDateTime(c, r))
        return std::make_unique<TXLSSharedItemsValueDate>(FSheet->GetAsFloat(c, r));
      return std::make_unique<TXLSSharedItemsValueNumeric>(FSheet->GetAsFloat(c, r));
    case TXLSCellType::xctNone:
      break;
  }
  // A missing cell or an unbound range gives null.
  return nullptr;
}
void TXLSRelCellsImpl::SetAsSharedItem(int32_t c, int32_t r, const TXLSSharedItemsValue& v) {
  switch (v.Type_()) {
    case TXLSSharedItemsValueType::xsivtBoolean:
      return SetAsBoolean(c, r, v.AsBoolean());
    case TXLSSharedItemsValueType::xsivtDate:
      // Dates go through SetAsDateTime, so the cell also receives a date format unless the
      // workbook has a default format.
      return Write(c, r, [&](TXLSWorksheet& s) { s.SetAsDateTime(c, r, v.AsDate()); });
    case TXLSSharedItemsValueType::xsivtError:
      return SetAsError(c, r, v.AsError());
    case TXLSSharedItemsValueType::xsivtNumeric:
      return SetAsFloat(c, r, v.AsNumeric());
    case TXLSSharedItemsValueType::xsivtString:
      return SetAsString(c, r, v.AsString());
    case TXLSSharedItemsValueType::xsivtBlank:
      // A blank item writes nothing, so an existing value at the position stays.
      return;
  }
}
std::u16string TXLSRelCellsImpl::SheetName() const { return FSheet ? FSheet->Name() : u"???"; }
int32_t TXLSRelCellsImpl::SheetIndex() const { return FSheet ? FSheet->Index() : -1; }

// ---- class factory

std::unique_ptr<TXLSFactoryObject> TXLSClassFactoryImpl::CreateAClass(TXLSClassFactoryType kind,
                                                                      void* owner) {
  // Model objects are made first and need no engine. The meaning of owner depends on kind, and the
  // caller must pass the matching type, since the static_casts below do not check it.
  switch (kind) {
    case TXLSClassFactoryType::xcftNames:
      return std::make_unique<TXLSNames_Int>(this, FManager);
    case TXLSClassFactoryType::xcftNamesMember:
      return std::make_unique<TXLSName>(dynamic_cast<TXLSNames*>(static_cast<TXc12DefinedNames*>(owner)));
    case TXLSClassFactoryType::xcftMergedCells:
      return std::make_unique<TXLSMergedCells>(this);
    case TXLSClassFactoryType::xcftMergedCellsMember:
      return std::make_unique<TXLSMergedCell>();
    case TXLSClassFactoryType::xcftHyperlinks: {
      auto h = std::make_unique<TXLSHyperlinks>(FManager);
      h->FClassFactory = this;
      return h;
    }
    case TXLSClassFactoryType::xcftHyperlinksMember:
      // A hyperlink member joins the list only when the owner list is a TXLSHyperlinks; otherwise
      // a bare hyperlink is made.
      if (auto* list = dynamic_cast<TXLSHyperlinks*>(static_cast<TXc12Hyperlinks*>(owner)))
        return std::make_unique<TXLSHyperlink>(list);
      return std::make_unique<TXc12Hyperlink>();
    case TXLSClassFactoryType::xcftDataValidations:
      return std::make_unique<TXc12DataValidations>(this);
    case TXLSClassFactoryType::xcftDataValidationsMember:
      return std::make_unique<TXLSDataValidation>();
    case TXLSClassFactoryType::xcftAutofilter:
      return std::make_unique<TXLSAutofilter>(
          this, FManager ? dynamic_cast<TXLSNames*>(&FManager->Workbook().DefinedNames()) : nullptr,
          static_cast<TXc12DataWorksheet*>(owner));
    case TXLSClassFactoryType::xcftAutofilterColumn:
      return std::make_unique<TXLSAutofilterColumn>();
    case TXLSClassFactoryType::xcftConditionalFormats:
      return std::make_unique<TXLSConditionalFormats>(this);
    case TXLSClassFactoryType::xcftConditionalFormat:
      return std::make_unique<TXLSConditionalFormat>(FManager, nullptr);
    case TXLSClassFactoryType::xcftVirtualCells:
      return std::make_unique<TXLSRelCellsImpl>(nullptr);
    default:
      break;
  }
  // The engine's makers, as far as the load options take them.
  if (!FEngine || !owner) return nullptr;
  // Without load options every engine kind is allowed; each maker is optional and a missing one
  // gives null.
  const bool drawings = !FOptions || FOptions->Drawings, pivots = !FOptions || FOptions->Pivots;
  const TXLSDrawingFactory& d = FEngine->Drawings;
  const TXLSPivotFactory& p = FEngine->Pivots;
  switch (kind) {
    case TXLSClassFactoryType::xcftDrawing:
      if (drawings && d.NewDocument) return d.NewDocument(*static_cast<TXc12GraphicManager*>(owner));
      return nullptr;
    case TXLSClassFactoryType::xcftSheetDrawing:
      if (drawings && d.NewSheetDrawing) return d.NewSheetDrawing(*static_cast<TXLSWorksheet*>(owner));
      return nullptr;
    case TXLSClassFactoryType::xcftPivotCaches:
      if (pivots && p.NewCaches) return p.NewCaches();
      return nullptr;
    case TXLSClassFactoryType::xcftPivotTables:
      if (pivots && p.NewTables) return p.NewTables();
      return nullptr;
    case TXLSClassFactoryType::xcftSheetPivotTables:
      if (pivots && p.NewSheetPivotTables) return p.NewSheetPivotTables(*static_cast<TXLSWorksheet*>(owner));
      return nullptr;
    default:
      return nullptr;
  }
}

// ---- component

TXLSBook::TXLSBook(const FormatSettings& settings) : TXLSBook(nullptr, settings) {}

TXLSBook::TXLSBook(std::shared_ptr<const TXLSEngine> engine, const FormatSettings& settings)
    : TXLSWorkbook(nullptr, nullptr), FEngine(std::move(engine)) {
  if (FEngine) FHooks = FEngine->Hooks;
  FSettings = settings;
  FErrors = std::make_unique<TXLSErrorManager>();
  FClassFactoryImpl = std::make_unique<TXLSClassFactoryImpl>();
  FClassFactoryImpl->FEngine = FEngine.get();
  FClassFactoryImpl->FOptions = &FLoadOptions;
  FManagerOwned = std::make_unique<TXc12Manager>(FClassFactoryImpl.get(), FErrors.get(), settings);
  FClassFactoryImpl->FManager = FManagerOwned.get();
  FManagerOwned->CreateMembers();
  if (FEngine && FEngine->DocPropsApp) FManagerOwned->FileData().SetDocPropsApp(FEngine->DocPropsApp());
  // Every clear of the hub (the start of each load among them) puts the template back.
  if (FEngine && FEngine->DocPropsCore) FManagerOwned->FileData().SetCoreTemplate(FEngine->DocPropsCore);
  FClassFactory = FClassFactoryImpl.get();
  FManager = FManagerOwned.get();
  // A new book starts with one sheet.
  ClearModel(1);
  // The services above the model (the formula binding) exist from creation, so that a book that
  // never loads a file compiles names and classifies hyperlink places as a loaded one does.
  if (FHooks.AttachServices) FHooks.AttachServices(*this);
}

// The body runs before any member is destroyed, so everything that may point into the hub or the
// legacy reader is released while the hub still exists.
TXLSBook::~TXLSBook() {
  DropSheets();  // the sheet objects refer into the hub
  FCmdFormat.reset();
  FWorkbookData.reset();
  FOptions.reset();
  FBIFF.reset();
  FFormulaService.reset();
}

void TXLSBook::Clear(int32_t defaultSheets) {
  // A deliberate clear resets the failed-empty mark, so the next failed load clears fully again.
  ++FClearCount;
  FFailedEmpty = false;
  ClearModel(defaultSheets);
}

void TXLSBook::ClearModel(int32_t defaultSheets) {
  // The sheet count is clamped to 0..255: Clear(300) gives 255 sheets, a negative count gives
  // none. The legacy reader object goes here too.
  FManager->Clear();
  TXLSWorkbook::Clear();
  FBIFF.reset();
  FManager->FNames97 = nullptr;  // the tables went with the reader object
  const int32_t n = std::clamp(defaultSheets, 0, 255);
  for (int32_t i = 0; i < n; ++i) Add();
}

void TXLSBook::SetVersion(TExcelVersion version) {
  // Moving to the legacy format drops all content for one fresh sheet, warning first when there
  // was content. An empty legacy workbook is then read through the hook, and Read throws when no
  // hook is set. Finally all XFs are locked.
  if (version == Version()) return;
  if (version == TExcelVersion::xvExcel97) {
    const bool content = Count() > 1 || (Count() == 1 && !Items(0)->IsEmpty());
    if (content) FErrors->Warning(u"", XLSERR_WORKBOOK_NOT_EMPTY);
    Clear(1);
    FManager->SetVersion(TExcelVersion::xvExcel97);
    Read([&] {
      if (!FHooks.ReadEmptyLegacy) return TXLSLoadPlan{{}, {}, "Legacy workbook reader not available"};
      return TXLSLoadPlan{TExcelVersion::xvExcel97, [&] { FHooks.ReadEmptyLegacy(*this); }, {}};
    });
    FManager->StyleSheet().XFEditor().LockAll();
    return;
  }
  // The sheets stay, the legacy reader object goes: nothing may point into it afterwards.
  for (size_t i = 0; i < Count(); ++i) Items(i)->ForgetLegacyDrawing();
  FBIFF.reset();
  FManager->FNames97 = nullptr;
  FManager->FExtNames97 = nullptr;
  FManager->FExtSheet97 = nullptr;
  FManager->SetVersion(TExcelVersion::xvExcel2007);
}

void TXLSBook::SetDirectWrite(bool v) {
  // Turning direct writing on resets the previous position, so the first write is not dropped as a
  // repeat of an earlier session's last cell.
  if (v && !FManager->FDirectWrite) FManager->EventCell().FPrevCol = FManager->EventCell().FPrevRow = -1;
  FManager->FDirectWrite = v;
}

TXLSFactoryObject* TXLSBook::VBA() const {
  const TXLSLegacyWorkbook* legacy = LegacyBook();
  return legacy ? legacy->MacroStorage() : nullptr;
}

bool TXLSBook::FormulasUncalced() const {
  // The formula service's flag is used when it supports TXLSFormulaFlags; otherwise the local
  // copy. The setters below keep the two equal, and a newly set service receives the local value.
  if (const auto* flags = dynamic_cast<const TXLSFormulaFlags*>(FFormulaService.get()))
    return flags->FormulasUncalced();
  return FFormulasUncalced;
}

void TXLSBook::SetFormulasUncalced(bool v) {
  FFormulasUncalced = v;
  if (auto* flags = dynamic_cast<TXLSFormulaFlags*>(FFormulaService.get())) flags->SetFormulasUncalced(v);
}

void TXLSBook::SetFormulaService(std::unique_ptr<TXLSFactoryObject> service) {
  FFormulaService = std::move(service);
  if (auto* flags = dynamic_cast<TXLSFormulaFlags*>(FFormulaService.get()))
    flags->SetFormulasUncalced(FFormulasUncalced);
}

bool TXLSBook::CompressStrings() const { return FManager->SST().CompressStrings(); }
void TXLSBook::SetCompressStrings(bool v) { FManager->SST().SetCompressStrings(v); }

void TXLSBook::BindVirtualCells() {
  // Each range registered during the load is split into sheet and area, bound to the wrapper found
  // by name and given the parsed bounds. Ranges whose sheet is not found stay unbound. The list is
  // emptied at the end, so a later load does not rebind them.
  for (TXLSRelCells* rc : FManager->VirtualCells()) {
    if (!rc) continue;  // freed by its owner during the load
    rc->FBindSlot = SIZE_MAX;
    auto* impl = dynamic_cast<TXLSRelCellsImpl*>(rc);
    std::u16string sheet, area;
    if (!impl || !SplitSheetRef(rc->Ref_(), sheet, area)) continue;
    TXLSWorksheet* ws = SheetByName(sheet);
    if (!ws) continue;
    impl->Bind(ws);
    int32_t c1, r1, c2, r2;
    if (AreaStrToColRow(area, c1, r1, c2, r2)) rc->FCol1 = c1, rc->FRow1 = r1, rc->FCol2 = c2, rc->FRow2 = r2;
  }
  FManager->VirtualCells().clear();
}

void TXLSBook::AfterReadWork() {
  // Wrappers are rebuilt before anything else, since BindVirtualCells looks sheets up by name
  // through them. The legacy hook runs only when a legacy reader object exists.
  TXLSWorkbook::AfterRead();
  FManager->AfterRead();
  BindVirtualCells();
  if (FBIFF && FHooks.AfterReadLegacy) FHooks.AfterReadLegacy(*this);
}

void TXLSBook::DiscardFailedLoad() {
  // The hub's updating flag is reset before anything else here.
  FManager->FIsUpdating = false;
  // A failure right after another, no sheet added since: the model is as the first one left it,
  // and a tree of damaged or empty files does not pay for a whole clear each.
  if (FFailedEmpty && Count() == 0 && FManager->Worksheets().Count() == 0) return;
  ClearModel(0);
  FFailedEmpty = true;
}

void TXLSBook::Read(const std::function<TXLSLoadPlan()>& open) {
  // Turns a refusal into an exception for callers that do not handle the optional result.
  if (std::optional<std::string> refusal = ReadUnlessRefused(open)) throw XLSRWException(std::move(*refusal));
}

std::optional<std::string> TXLSBook::ReadUnlessRefused(const std::function<TXLSLoadPlan()>& open) {
  TXLSLoadPlan plan;
  try {
    // open() looks at the file and returns a plan: a Fill step to load it, or a refusal.
    plan = open();
    if (plan.Fill) {
      FFailedEmpty = false;
      // The version is set before the clear, so the cleared hub and the fill both use the file's
      // format. Load limits and skip flags are then copied from the load options, and services are
      // attached again onto the cleared model.
      FManager->SetVersion(plan.Version);
      ClearModel(0);
      FManager->BeforeRead();
      TXc12GraphicManager& graphics = FManager->GrManager();
      graphics.DrawingBudget().SetLimit(FLoadOptions.MaxDrawingElements);
      graphics.ChartPointBudget().SetLimit(FLoadOptions.MaxChartPoints);
      FManager->FSkipComments = !FLoadOptions.Comments;
      FManager->FSkipVmlDrawings = !FLoadOptions.Drawings;
      FManager->FSkipKeptParts = !FLoadOptions.KeptParts;
      if (FHooks.AttachServices) FHooks.AttachServices(*this);
      plan.Fill();
      AfterReadWork();
      // The bounds are the load's: what the program makes afterwards (a dump asking for a
      // shape's default children, an edit) is not counted against the file.
      graphics.DrawingBudget().SetLimit(std::numeric_limits<int64_t>::max());
      graphics.ChartPointBudget().SetLimit(std::numeric_limits<int64_t>::max());
      return std::nullopt;
    }
  } catch (...) {
    // Nothing of this file or of the previous one stays to be searched.
    DiscardFailedLoad();
    RethrowAsXLSRWException();
  }
  // Refused by its first look (a file of no known kind): never thrown here, so that a caller who
  // raises it pays for one exception, and one who has a road of its own for it for none.
  DiscardFailedLoad();
  return std::move(plan.Refusal);
}

}  // namespace xls
