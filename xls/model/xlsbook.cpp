#include "xls/model/xlsbook.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <exception>
#include <istream>
#include <limits>
#include <thread>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/fontmetrics.h"
#include "platform/textcodec.h"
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

namespace {
const char16_t* const kWrongType = u"Cell is missing/is of wrong type";

std::u16string_view ErrorName(TXc12CellError e) {
  const unsigned code = static_cast<unsigned>(e) & 0x7F;
  return code <= 8 ? std::u16string_view(Xc12CellErrorNames[code]) : std::u16string_view();
}

std::u16string ErrorText(TXc12CellError e) { return std::u16string(ErrorName(e)); }

bool IsFormula(TXLSCellType t) {
  return t == TXLSCellType::xctFloatFormula || t == TXLSCellType::xctStringFormula ||
         t == TXLSCellType::xctBooleanFormula || t == TXLSCellType::xctErrorFormula;
}
}  // namespace

// ---- worksheet

TXLSWorksheet::TXLSWorksheet(TXLSClassFactory* factory, TXc12DataWorksheet* sheet, TXc12Manager* manager,
                             TXLSWorkbook* owner)
    : FClassFactory(factory), FXc12Sheet(sheet), FManager(manager), FOwner(owner) {
  TXc12PageSetup& ps = FXc12Sheet->PageSetup();
  if (ps.FPaperSize == TXc12PaperSize::psNone) ps.FPaperSize = FManager->FDefaultPaperSz;
  TXc12DataStyleSheet* styles = &FManager->StyleSheet();
  FTheCellFormat = std::make_unique<TXLSFormattedCell>(styles->XFs().DefaultXF());
  FColumns = std::make_unique<TXLSColumns>(&sheet->Columns(), styles);
}

TXLSRows& TXLSWorksheet::Rows() {
  if (!FRows) FRows = std::make_unique<TXLSRows>(&FXc12Sheet->Cells(), &FManager->StyleSheet());
  return *FRows;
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
  if (!FSelectedAreas) FSelectedAreas = std::make_unique<TXLSSelectedAreas>();
  return *FSelectedAreas;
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
  if (!FVisibleAreas) FVisibleAreas = std::make_unique<TCellAreas>();
  return *FVisibleAreas;
}

// The first view is looked up at every call: the worksheet's view list may be cleared and filled
// again (a reader, an edit) while this object lives, and a kept pointer would then dangle.
TXc12SheetView& TXLSWorksheet::SheetView() {
  TXc12SheetViews& views = FXc12Sheet->SheetViews();
  if (views.Count() > 0) {
    FXc12SheetView = views.Items(0);
    FOwnsSheetView = false;
  } else {
    if (!FOwnedSheetView) FOwnedSheetView = std::make_unique<TXc12SheetView>();
    FXc12SheetView = FOwnedSheetView.get();
    FOwnsSheetView = true;
  }
  return *FXc12SheetView;
}

TXLSSheetOptions TXLSWorksheet::Options() {
  const TXc12SheetView& v = SheetView();
  TXLSSheetOptions o;
  if (v.FShowGridLines) o.Include(TXLSSheetOption::soGridlines);
  if (v.FShowRowColHeaders) o.Include(TXLSSheetOption::soRowColHeadings);
  if (v.FShowFormulas) o.Include(TXLSSheetOption::soShowFormulas);
  if (v.FShowZeros) o.Include(TXLSSheetOption::soShowZeros);
  return o;
}

void TXLSWorksheet::SetOptions(TXLSSheetOptions o) {
  TXc12SheetView& v = SheetView();
  v.FShowGridLines = o.Contains(TXLSSheetOption::soGridlines);
  v.FShowRowColHeaders = o.Contains(TXLSSheetOption::soRowColHeadings);
  v.FShowFormulas = o.Contains(TXLSSheetOption::soShowFormulas);
  v.FShowZeros = o.Contains(TXLSSheetOption::soShowZeros);
}

TXLSWorkspaceOptions TXLSWorksheet::WorkspaceOptions() const {
  const TXc12SheetPr& p = FXc12Sheet->SheetPr();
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
  if (FXc12Sheet->SheetViews().Count() == 0) return 0;
  return std::max(SheetView().FTopLeftCell.Col1, 0);
}

int32_t TXLSWorksheet::TopRow() {
  if (FXc12Sheet->SheetViews().Count() == 0) return 0;
  return std::max(SheetView().FTopLeftCell.Row1, 0);
}

void TXLSWorksheet::SetLeftCol(int32_t v) {
  if (v < 0 || v > XLS_MAXCOL) return;
  TXLSCellArea& a = SheetView().FTopLeftCell;
  a.Col1 = a.Col2 = v;
  if (a.Row1 < 0) a.Row1 = a.Row2 = 0;
}

void TXLSWorksheet::SetTopRow(int32_t v) {
  if (v < 0 || v > XLS_MAXROW) return;
  TXLSCellArea& a = SheetView().FTopLeftCell;
  a.Row1 = a.Row2 = v;
  if (a.Col1 < 0) a.Col1 = a.Col2 = 0;
}

int32_t TXLSWorksheet::Zoom() const {
  const TXc12SheetViews& views = FXc12Sheet->SheetViews();
  return views.Count() > 0 ? views.Items(0)->FZoomScale : 100;
}
void TXLSWorksheet::SetZoom(int32_t v) { SheetView().FZoomScale = v; }
void TXLSWorksheet::SetZoomPreview(int32_t v) { SheetView().FZoomScalePageLayoutView = v; }

int32_t TXLSWorksheet::DefaultColWidth() const {
  return int32_t(
      std::nearbyint(std::clamp(FXc12Sheet->SheetFormatPr().FDefaultColWidth, -2147483648.0, 2147483647.0)));
}
void TXLSWorksheet::SetDefaultColWidth(int32_t v) { FXc12Sheet->SheetFormatPr().FDefaultColWidth = v; }

int32_t TXLSWorksheet::DefaultRowHeight() const {
  const double h = FXc12Sheet->SheetFormatPr().FDefaultRowHeight;
  return h > 0 ? int32_t(std::nearbyint(std::min(h, 2147483647.0))) : 300;
}
void TXLSWorksheet::SetDefaultRowHeight(int32_t v) { FXc12Sheet->SheetFormatPr().FDefaultRowHeight = v; }

uint32_t TXLSWorksheet::TabColor() const {
  const TXc12Color& c = FXc12Sheet->SheetPr().FTabColor;
  // Unassigned, automatic, the palette's system colours (64 and up, a legacy sheet's "none"), and
  // the RGB value -1 that a package's sheetPr without tabColor gives (the element's defaults).
  if (c.ColorType == TXc12ColorType::exctUnassigned || c.ColorType == TXc12ColorType::exctAuto ||
      (c.ColorType == TXc12ColorType::exctIndexed && static_cast<int>(c.Indexed) >= 64) ||
      (c.ColorType == TXc12ColorType::exctRgb && c.OrigRGB == 0xFFFFFFFFu))
    return kXLSNoTabColor;
  return Xc12ColorToRGB(c, kXLSNoTabColor, FManager->StyleSheet().Colors());
}

void TXLSWorksheet::SetTabColor(uint32_t v) {
  FXc12Sheet->SheetPr().FTabColor = v == kXLSNoTabColor ? TXc12Color() : MakeXc12RGBColor(v);
}

TXc12Visibility TXLSWorksheet::Visibility() const { return FXc12Sheet->FState; }
void TXLSWorksheet::SetVisibility(TXc12Visibility v) { FXc12Sheet->FState = v; }
bool TXLSWorksheet::RecalcFormulas() const { return FXc12Sheet->SheetCalcPr().FFullCalcOnLoad; }
void TXLSWorksheet::SetRecalcFormulas(bool v) { FXc12Sheet->SheetCalcPr().FFullCalcOnLoad = v; }

bool TXLSWorksheet::IgnoreErrorNumbersAsText() const {
  for (const auto& e : FXc12Sheet->IgnoredErrors())
    if (e->FNumberStoredAsText) return true;
  return false;
}

void TXLSWorksheet::SetIgnoreErrorNumbersAsText(bool v) {
  auto& list = FXc12Sheet->IgnoredErrors();
  list.clear();
  auto e = std::make_unique<TXc12IgnoredError>();
  e->FSqref.Add(0, 0, XLS_MAXCOL, XLS_MAXROW);
  e->FNumberStoredAsText = v;
  list.push_back(std::move(e));
}

TXLSFactoryObject* TXLSWorksheet::PivotTables() {
  if (!FPivotTables && FClassFactory)
    FPivotTables = FClassFactory->CreateAClass(TXLSClassFactoryType::xcftSheetPivotTables, this);
  return FPivotTables.get();
}

TXLSDrawingLayer* TXLSWorksheet::Drawing() {
  if (!FDrawing && FClassFactory && FXc12Sheet->MakeDrawing(FManager->GrManager()))
    FDrawing = FClassFactory->CreateAs<TXLSDrawingLayer>(TXLSClassFactoryType::xcftSheetDrawing, this);
  return FDrawing.get();
}

void TXLSWorksheet::ForgetLegacyDrawing() {
  if (FDrawing) FDrawing->SetBIFFDrawing(nullptr);
}

TXLSRange& TXLSWorksheet::Range() {
  if (!FRange) FRange = std::make_unique<TXLSRange>(FManager, this);
  return *FRange;
}

TXLSComments& TXLSWorksheet::Comments() {
  if (!FComments) FComments = std::make_unique<TXLSComments>(FManager, &FXc12Sheet->Comments());
  return *FComments;
}

TXLSCell& TXLSWorksheet::Cell(int32_t col, int32_t row) {
  if (!ValidColRow(col, row)) throw XLSRWException("Cell out of range");
  if (!FTheCell) FTheCell = std::make_unique<TXLSCell>(&FManager->StyleSheet(), &FXc12Sheet->Cells());
  return *FTheCell->Position(col, row);
}

TXLSFormattedCell& TXLSWorksheet::CellFormat(int32_t col, int32_t row) {
  const TXLSCellItem item = Cells().FindCell(col, row);
  return *FTheCellFormat->Position(StyleXF(FManager->StyleSheet(), item.Data ? Cells().GetStyle(item) : 0));
}

int32_t TXLSWorksheet::Index() const { return FXc12Sheet->Index(); }
const std::u16string& TXLSWorksheet::Name() const { return FXc12Sheet->FName; }
TXLSCellMMU& TXLSWorksheet::Cells() { return FXc12Sheet->Cells(); }

void TXLSWorksheet::SetName(std::u16string_view name) {
  const std::u16string n = CutSheetName(name);
  const TXc12DataWorksheets& sheets = FManager->Worksheets();
  const int32_t found = sheets.Find(n);
  if (found < 0 || found == Index()) {  // renaming a sheet to its own name in other letter case is allowed
    FXc12Sheet->FName = n;
    if (TXLSLegacyWorkbook* legacy = FOwner ? FOwner->LegacyBook() : nullptr)
      legacy->RenameLegacySheet(Index(), n);
  } else if (FManager->Errors())
    FManager->Errors()->Warning(n, XLSERR_SHEET_NAME_EXISTS);
}

void TXLSWorksheet::CalcDimensions() { Cells().CalcDimensions(); }
// The store answers afresh: its area after CalcDimensions reads (0, 0, 0, 0) both for a sheet
// without cells and for one with a cell at A1.
bool TXLSWorksheet::IsEmpty() const { return FXc12Sheet->Cells().CalcDimensions(); }
int32_t TXLSWorksheet::FirstCol() const { return FXc12Sheet->Dimension().Col1; }
int32_t TXLSWorksheet::LastCol() const { return FXc12Sheet->Dimension().Col2; }
int32_t TXLSWorksheet::FirstRow() const { return FXc12Sheet->Dimension().Row1; }
int32_t TXLSWorksheet::LastRow() const { return FXc12Sheet->Dimension().Row2; }

TXLSCellType TXLSWorksheet::GetCellType(int32_t col, int32_t row) {
  TXLSCellItem cell;
  if (!Cells().FindCell(col, row, cell)) return TXLSCellType::xctNone;
  return Cells().CellType(cell);
}

std::u16string TXLSWorksheet::CellText(int32_t col, int32_t row, bool formulasAsText, bool formatted,
                                       uint32_t* color) {
  if (color) *color = kNoMaskColor;
  TXLSCellMMU& cells = Cells();
  TXLSCellItem cell;
  if (!cells.FindCell(col, row, cell)) return {};
  const TXLSCellType t = cells.CellType(cell);
  if (formulasAsText && IsFormula(t)) return GetAsFormula(col, row);
  const FormatSettings& fs = FOwner->Settings();
  switch (t) {
    case TXLSCellType::xctBoolean:
      return FOwner->BooleanText(cells.GetBoolean(cell));
    case TXLSCellType::xctError:
      return ErrorText(cells.GetError(cell));
    case TXLSCellType::xctString: {
      // A package's text is shown with its _xHHHH_ escapes read.
      std::u16string text = cells.GetString(cell);
      if (FManager->SST().IsExcel97() || text.find(u"_x") == std::u16string::npos) return text;
      return DecodePackageEscapes(text);
    }
    case TXLSCellType::xctFloat:
      if (formatted) return FormattedNumber(cells.GetStyle(cell), cells.GetFloat(cell), color);
      return FormatGeneral(cells.GetFloat(cell), fs);
    case TXLSCellType::xctFloatFormula:
      if (formatted) return FormattedNumber(cells.GetStyle(cell), cells.GetFormulaValFloat(cell), color);
      return FormatGeneral(cells.GetFormulaValFloat(cell), fs);
    case TXLSCellType::xctStringFormula:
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
  return CellText(col, row, FOwner->ShowFormulas());
}
std::u16string TXLSWorksheet::GetFormatString(int32_t col, int32_t row, uint32_t* color) {
  return CellText(col, row, FOwner->ShowFormulas(), true, color);
}

std::u16string TXLSWorksheet::FormattedNumber(int32_t style, double value, uint32_t* color) {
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
  mask.SetDate1904(FManager->Workbook().WorkbookPr().FDate1904);
  std::u16string text = mask.FormatNumber(value);
  if (color && mask.ColorNamed()) *color = mask.Color();
  return text;
}

double TXLSWorksheet::GetAsFloat(int32_t col, int32_t row) {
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
  if (!cells.FindCell(col, row, cell) || cells.CellType(cell) == TXLSCellType::xctBlank) return false;
  const int32_t style = cells.GetStyle(cell);
  TXc12XFs& xfs = FManager->StyleSheet().XFs();
  if (style < 0 || size_t(style) >= xfs.Count()) return false;
  const TXc12XF* xf = xfs.Items(size_t(style));
  const TXc12NumberFormat* fmt = xf ? xf->NumFmt() : nullptr;
  if (!fmt) return false;
  if (fmt->IsDateTime()) return true;
  try {
    return NumFmtIsDateTime(fmt->Value());
  } catch (const XLSRWException&) {
    return false;  // a code the mask refuses shows no dates
  }
}

bool TXLSWorksheet::GetAsBlank(int32_t col, int32_t row) {
  return GetCellType(col, row) == TXLSCellType::xctBlank;
}
bool TXLSWorksheet::GetAsEmpty(int32_t col, int32_t row) {
  const TXLSCellType t = GetCellType(col, row);
  return t == TXLSCellType::xctBlank || t == TXLSCellType::xctNone;
}

int32_t TXLSWorksheet::DefaultStyle(int32_t col, int32_t row) {
  if (const int32_t d = FOwner ? FOwner->DefaultFormat() : -1;
      d >= 0 && size_t(d) < FManager->StyleSheet().XFs().Count())
    return d;
  if (const TXc12XF* xf = FColumns->ColumnXF(col); xf && xf->Index() > 0) return xf->Index();
  if (TXLSMMURowHeader* r = Cells().FindRow(row); r && r->Style != 0) return r->Style;
  return 0;
}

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
  if (DirectWriting()) return HandOver(col, row, [&](TXLSEventCell& c) { c.SetAsFloat(value); });
  if (!ValidColRow(col, row)) throw XLSRWException("Cell out of range");
  if (!FOwner || FOwner->DefaultFormat() < 0) {
    const double whole = std::trunc(value);
    const int32_t builtIn = whole == 0 ? 20 : (value != whole ? 22 : 14);
    TXLSCellItem cell;
    const bool exists = Cells().FindCell(col, row, cell);
    const TXc12XF* xf =
        StyleXF(FManager->StyleSheet(), exists ? Cells().GetStyle(cell) : DefaultStyle(col, row));
    const TXc12NumberFormat* fmt = xf ? xf->NumFmt() : nullptr;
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
  Cells().UpdateFloatOF(col, row, value, DefaultStyle(col, row));
}

void* TXLSWorksheet::RequestObject(const void* classId) {
  if (classId == ClassId<TXc12DataWorksheet>()) return FXc12Sheet;
  if (classId == ClassId<TCellAreas>()) return static_cast<TCellAreas*>(&SelectedAreas());
  if (classId == ClassId<TXLSColumns>()) return FColumns.get();
  if (classId == ClassId<TXLSRows>()) return &Rows();
  return nullptr;
}

void TXLSWorksheet::DeleteCells(int32_t col1, int32_t row1, int32_t col2, int32_t row2,
                                TXLSDeleteOptions options) {
  if (col1 > col2) std::swap(col1, col2);
  if (row1 > row2) std::swap(row1, row2);
  col1 = std::clamp(col1, 0, XLS_MAXCOL), col2 = std::clamp(col2, 0, XLS_MAXCOL);
  row1 = std::clamp(row1, 0, XLS_MAXROW), row2 = std::clamp(row2, 0, XLS_MAXROW);
  TXLSCellMMU& cells = Cells();
  const bool values = options.Contains(TXLSDeleteOption::xdoCellValues);
  const bool formats = options.Contains(TXLSDeleteOption::xdoFormats);
  if (col1 == 0 && col2 == XLS_MAXCOL) {
    cells.DeleteRows(row1, row2);
  } else if (values && !cells.CalcDimensions()) {
    // Only the stored cells of the area are visited: positions are gathered first, since deleting
    // moves the items the iteration stands on.
    const TXLSCellArea dim = FXc12Sheet->Dimension();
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
      if (formats)
        cells.DeleteCell(c, r);
      else
        cells.ClearCell(c, r);
    }
  }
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
  if (col < 0 || col > XLS_MAXCOL) throw XLSRWException("Cell column out of range");
  TXc12DataStyleSheet& styles = FManager->StyleSheet();
  int ppi = 96, ppiY = 96;
  styles.PixelsPerInchXY(ppi, ppiY);
  ppi = std::max(ppi, 1);
  TXLSCellMMU& cells = Cells();
  TXc12MergedCells& merged = FXc12Sheet->MergedCells();
  std::vector<int32_t> rows;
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
    if (f != font) {
      font = f;
      metrics = kws::MeasureFont(f->Name(), f->Size(), bold, ppi);
    }
    const std::u16string text = GetAsFmtString(col, row);
    const TXc12CellAlignment* align = xf ? &xf->Alignment() : nullptr;
    const int32_t rotation = align ? align->FRotation : 0;
    int32_t w;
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
    w += ave + 5;
    if (align && align->FIndent > 0) w += std::min(align->FIndent, 250) * ave;
    if (align && align->FHorizAlignment == TXc12HorizAlignment::chaRight) w += ave;
    widest = std::max(widest, w);
  }
  if (widest > 0) {
    const int32_t lo = std::min(minWidth, maxWidth), hi = std::max(minWidth, maxWidth);
    FColumns->Items(col)->SetPixelWidth(std::clamp(widest, lo, hi));
  }
  return widest;
}

// ---- text search

void TXLSWorksheet::BeginFindText() {
  CalcDimensions();
  FFindDim = FXc12Sheet->Dimension();
  FCurrFindPos = -1;
  FCurrFindCol = 0;
  FCurrFindRow = 0;
}

namespace {

constexpr size_t kNoHit = std::u16string_view::npos;

// The unit as the search compares it: a to z as capitals when folding.
template <bool Fold, class Unit>
inline char16_t SearchUnit(Unit c) {
  const auto u = char16_t(c);
  return Fold && char16_t(u - u'a') < 26 ? char16_t(u - 32) : u;
}

// UTF-16 units stored as bytes in the machine's order, read without assuming their alignment.
struct TWideBytes {
  const uint8_t* Bytes;
  char16_t operator[](size_t i) const {
    char16_t u;
    std::memcpy(&u, Bytes + 2 * i, 2);
    return u;
  }
};

// The first position at `from` or later where `key` (already folded) stands in text[0, n); the
// text is anything indexed by unit (a pointer to units or TWideBytes).
template <bool Fold, class Text>
size_t FindUnits(const Text& text, size_t n, size_t from, std::u16string_view key) {
  const size_t m = key.size();
  if (from > n || n - from < m) return kNoHit;
  const char16_t first = key[0];
  for (size_t i = from, last = n - m; i <= last; ++i) {
    if (SearchUnit<Fold>(text[i]) != first) continue;
    size_t j = 1;
    while (j < m && SearchUnit<Fold>(text[i + j]) == key[j]) ++j;
    if (j == m) return i;
  }
  return kNoHit;
}

// FindUnits over 8-bit text for a key whose units are all below 256: the places where the key's
// first unit stands are found 16 bytes at a time, a letter's two cases (when folding) in one
// compare of the byte with bit 5 set.
template <bool Fold>
size_t FindNarrow(const uint8_t* text, size_t n, size_t from, std::u16string_view key) {
  const size_t m = key.size();
  if (from > n || n - from < m) return kNoHit;
  if (m == 0) return from;
  const size_t last = n - m;
  const auto first = uint8_t(key[0]);
  const uint8_t mask = Fold && first >= 'A' && first <= 'Z' ? 0x20 : 0;
  const uint8_t want = first | mask;
  const auto rest = [&](size_t i) {
    for (size_t j = 1; j < m; ++j)
      if (SearchUnit<Fold>(text[i + j]) != key[j]) return false;
    return true;
  };
  size_t i = from;
#if defined(__SSE2__)
  // Blocks of 16 starting places; every byte read lies at or before the last place. (Most texts
  // are shorter: the constants are only made for a longer one.)
  if (i + 15 <= last) {
    const __m128i vmask = _mm_set1_epi8(char(mask)), vwant = _mm_set1_epi8(char(want));
    for (; i + 15 <= last; i += 16) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
      for (auto hits = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_or_si128(bytes, vmask), vwant))); hits;
           hits &= hits - 1) {
        const size_t k = i + size_t(std::countr_zero(hits));
        if (rest(k)) return k;
      }
    }
  }
#endif
  if constexpr (std::endian::native == std::endian::little) {
    // Up to 8 places at a time from a word of 8 bytes (byte 0 the lowest): its bytes equal to
    // the first unit are the zero bytes of `x`. The zero test may flag a byte above a zero byte
    // that is not one, never miss one: every flag is checked.
    constexpr uint64_t kOnes = 0x0101010101010101u;
    for (; i <= last && n - i >= 8;) {
      uint64_t v;
      std::memcpy(&v, text + i, 8);
      const uint64_t x = (v | mask * kOnes) ^ (want * kOnes);
      const size_t span = std::min<size_t>(8, last - i + 1);
      for (uint64_t z = (x - kOnes) & ~x & (kOnes << 7); z; z &= z - 1) {
        const size_t k = size_t(std::countr_zero(z)) / 8;
        if (k >= span) break;
        if ((text[i + k] | mask) == want && rest(i + k)) return i + k;
      }
      i += span;
    }
  }
  for (; i <= last; ++i)
    if ((text[i] | mask) == want && rest(i)) return i;
  return kNoHit;
}

// A keyword made ready for one FindText call: folded once, and told beforehand which kinds of
// cell text can hold it at all.
class TFindKey {
 public:
  TFindKey(std::u16string_view text, bool fold, char16_t decimalSeparator) : FText(text), FFold(fold) {
    if (fold) kws::AsciiUpperInPlace(FText);
    const char16_t sep = fold ? kws::AsciiUpper(decimalSeparator) : decimalSeparator;
    for (char16_t c : FText) {
      if (c > 0xFF) FNarrowCanHold = false;
      // A general-form number text is made of digits, '-', the separator, 'E' and the letters
      // of NAN and INF (all capitals, so folding leaves them as they are).
      const bool numeric = (c >= u'0' && c <= u'9') || c == u'-' || c == sep || c == u'E' || c == u'N' ||
                           c == u'A' || c == u'I' || c == u'F';
      if (!numeric) FNumberCanHold = false;
    }
  }
  bool Empty() const { return FText.empty(); }
  bool NumberCanHold() const { return FNumberCanHold; }
  size_t In(std::u16string_view text, size_t from) const {
    return FFold ? FindUnits<true>(text.data(), text.size(), from, FText)
                 : FindUnits<false>(text.data(), text.size(), from, FText);
  }
  // 8-bit text: the byte is the code unit (Latin-1).
  size_t In(const uint8_t* text, size_t n, size_t from) const {
    if (!FNarrowCanHold) return kNoHit;
    return FFold ? FindNarrow<true>(text, n, from, FText) : FindNarrow<false>(text, n, from, FText);
  }
  // A shared-string entry searched where it is stored: after its header, Len bytes of Latin-1 or
  // Len UTF-16 units (Options bit 0).
  size_t In(const TXLSString& entry, size_t from) const {
    const uint8_t* text = TXc12DataSST::TextBytes(entry);
    if (!(entry.Options & 1)) return In(text, entry.Len, from);
    const TWideBytes wide{text};
    return FFold ? FindUnits<true>(wide, entry.Len, from, FText)
                 : FindUnits<false>(wide, entry.Len, from, FText);
  }

 private:
  std::u16string FText;
  bool FFold;
  bool FNarrowCanHold = true;
  bool FNumberCanHold = true;
};

// The first place at `from` or later where the key stands in a shared-string entry, the escapes
// of a package's text read when `decode` is set.
size_t SearchEntry(const TFindKey& key, const TXLSString& entry, size_t from, bool decode) {
  if (decode && MayHoldPackageEscape(entry))
    return key.In(DecodePackageEscapes(TXc12DataSST::GetText(entry)), from);
  return key.In(entry, from);
}

// What the key gives for an entry searched from its start, as TXLSWorkbook::TFindEntryCache keeps
// it: 1 no hit, p + 2 the first hit at p; 0 for a hit too far into the text to be kept.
uint32_t EntryMark(const TFindKey& key, const TXLSString& entry, bool decode) {
  const size_t p = SearchEntry(key, entry, 0, decode);
  return p == kNoHit ? 1 : p > UINT32_MAX - 2 ? 0 : uint32_t(p + 2);
}

// An entry's mark as kept, read and written whole: threads walking parts of a sheet at once may
// learn the same entry's mark together (they write the same value).
uint32_t LoadMark(TXLSFindHits& marks, size_t i) {
  return std::atomic_ref<uint32_t>(marks[i]).load(std::memory_order_relaxed);
}
void StoreMark(TXLSFindHits& marks, size_t i, uint32_t mark) {
  std::atomic_ref<uint32_t>(marks[i]).store(mark, std::memory_order_relaxed);
}

// The first place at `from` or later where the key stands in a shared-string entry. The place
// found from the start is kept in `firstHit` (see TXLSWorkbook::TFindEntryCache) and serves every
// later cell using the entry.
size_t FindInEntry(const TFindKey& key, const TXLSString& entry, int32_t index, size_t from, bool decode,
                   TXLSFindHits& firstHit) {
  if (size_t(index) >= firstHit.size()) return SearchEntry(key, entry, from, decode);
  uint32_t known = LoadMark(firstHit, size_t(index));
  if (known == 0) {
    known = EntryMark(key, entry, decode);
    if (known == 0) return SearchEntry(key, entry, from, decode);
    StoreMark(firstHit, size_t(index), known);
  }
  if (known == 1) return kNoHit;
  return from <= known - 2 ? known - 2 : SearchEntry(key, entry, from, decode);
}

// The first place at `from` or later (0-based) where the key stands in the text of the cell, the
// text being what GetAsString gives. The text is read where the store keeps it (shared strings,
// the Boolean and error names) or made in a buffer on the stack (numbers); only formula texts
// and string results of formulas are made as strings.
size_t FindInCell(TXLSWorksheet& sheet, TXLSCellMMU& cells, const TXLSCellItem& cell, int32_t col,
                  int32_t row, const TFindKey& key, size_t from, bool formulasAsText,
                  char16_t decimalSeparator, TXc12DataSST& sst, TXLSFindHits& firstHit) {
  const TXLSCellType t = cells.CellType(cell);
  if (formulasAsText && IsFormula(t)) return key.In(sheet.GetAsFormula(col, row), from);
  switch (t) {
    case TXLSCellType::xctString: {
      const int32_t i = cells.GetStringSST(cell);
      if (i < 0) return kNoHit;
      const TXLSString* entry = sst.GetItems(i);
      return entry ? FindInEntry(key, *entry, i, from, !sst.IsExcel97(), firstHit) : kNoHit;
    }
    case TXLSCellType::xctFloat:
    case TXLSCellType::xctFloatFormula: {
      if (!key.NumberCanHold()) return kNoHit;
      const double v = t == TXLSCellType::xctFloat ? cells.GetFloat(cell) : cells.GetFormulaValFloat(cell);
      std::array<char16_t, kFormatGeneralMaxLen> buf;
      return key.In(std::u16string_view(buf.data(), FormatGeneralTo(v, decimalSeparator, buf)), from);
    }
    case TXLSCellType::xctBoolean:
      return key.In(sheet.Owner()->BooleanText(cells.GetBoolean(cell)), from);
    case TXLSCellType::xctBooleanFormula:
      return key.In(sheet.Owner()->BooleanText(cells.GetFormulaValBoolean(cell)), from);
    case TXLSCellType::xctError:
      return key.In(ErrorName(cells.GetError(cell)), from);
    case TXLSCellType::xctErrorFormula:
      return key.In(ErrorName(cells.GetFormulaValError(cell)), from);
    case TXLSCellType::xctStringFormula:
      return key.In(cells.GetFormulaValString(cell), from);
    default:
      return kNoHit;
  }
}

// The parts of a search's walk (see TXLSWorksheet::FindText) were chosen by measurement on a
// virtual machine where starting a thread costs 130 to 270 microseconds and a thread may wait for
// a core: a sheet of 600,000 cells (5 MB stored; a walk of 1.5 ms on one thread) gained nothing
// in the median from parts, one of 1,000,000 cells (7 MB) about a third, and more than four
// threads gained nothing more.

// A place the search stopped at: the cell and the 0-based position of the key in its text.
struct TFindPlace {
  int32_t Row = 0, Col = 0;
  size_t Pos = kNoHit;
};

// The walk of one FindText call over a sheet's stored cells in row order. It reads the store's
// blocks itself (their layout is described in xlscellmmu.h) instead of stepping the store's
// iteration cell by cell: a run of items of one code is told its kind once, a shared-string
// index is read where it stands and answered from the find-entry marks, and a run of numbers is
// passed over at once when the key cannot stand in a number's text. Every other cell, and an entry
// not searched yet, goes through FindInCell.
class TFindWalk {
 public:
  TFindWalk(TXLSWorksheet& sheet, TXLSCellMMU& cells, const TFindKey& key, const TXLSCellArea& area,
            bool formulasAsText, char16_t separator, TXc12DataSST& sst, TXLSFindHits& firstHit)
      : FSheet(sheet),
        FCells(cells),
        FKey(key),
        FArea(area),
        FFormulasAsText(formulasAsText),
        FSeparator(separator),
        FSST(sst),
        FFirstHit(firstHit),
        FSizes(cells.ItemSizes()),
        FMarked(std::min(firstHit.size(), size_t(std::max(sst.TotalCount(), 0)))),
        FDecode(!sst.IsExcel97()) {}

  // The first hit in a cell at (row, col) or after it in row order, up to the row `lastRow`; the
  // cell at (row, col) itself is searched from `from`. The store has no pending cells.
  bool Run(int32_t row, int32_t col, size_t from, int32_t lastRow, TFindPlace& hit) {
    const int32_t startRow = row;
    while (row <= lastRow) {
      const size_t b = size_t(row) >> 8;
      if (b >= FCells.BlockCount() || (FStop && FStop->load(std::memory_order_relaxed) < FPart)) break;
      const TXLSMMUBlock& block = FCells.Blocks(b);
      const int32_t base = int32_t(b) << 8;
      if (block.Memory) {
        const int32_t vLast = std::min(255, lastRow - base);
        for (int32_t v = row - base; v <= vLast; ++v) {
          const int32_t offs = block.VectorsOffs[size_t(v)];
          if (offs < 0) continue;
          const bool first = base + v == startRow;
          if (InRow(block.Memory + offs, base + v, first ? col : 0, first ? from : 0, hit)) return true;
        }
      }
      row = base + 256;
    }
    return false;
  }

  // Run, for a large sheet: the rows up to kFindAloneBytes of stored cells are walked here, and
  // what is left after them, when it is large enough, in parts on several threads at once, the
  // earliest hit in row order winning (an error met in a part counts as a hit there and is
  // raised). A part stops as soon as an earlier part has a result. The threads only read the
  // store and the table, and write nothing but the entries' marks (see LoadMark), so the walk may
  // not go through the sheet: with formulas searched as text it stays on this thread.
  bool RunSplit(int32_t row, int32_t col, size_t from, int32_t lastRow, TFindPlace& hit) {
    const size_t blockEnd = std::min(FCells.BlockCount(), size_t(std::max(lastRow, 0) >> 8) + 1);
    size_t b = size_t(row) >> 8, bytes = 0;
    while (b < blockEnd && bytes < TXLSWorksheet::kFindAloneBytes)
      bytes += size_t(FCells.Blocks(b++).MemSize);
    const int32_t aloneLast = std::min(lastRow, int32_t(b << 8) - 1);
    if (Run(row, col, from, aloneLast, hit)) return true;
    if (aloneLast >= lastRow) return false;
    size_t rest = 0;
    for (size_t i = b; i < blockEnd; ++i) rest += size_t(FCells.Blocks(i).MemSize);
    // (The count of cores is asked only here: the library reads it from a file each time.)
    const size_t parts = FFormulasAsText || rest < TXLSWorksheet::kFindSplitBytes
                             ? 1
                             : std::min({TXLSWorksheet::kFindMaxParts,
                                         size_t(std::max(1u, std::thread::hardware_concurrency())),
                                         rest / TXLSWorksheet::kFindPartBytes});
    if (parts < 2) return Run(aloneLast + 1, 0, 0, lastRow, hit);
    // Part k walks the rows [firstRow[k], firstRow[k + 1]), about rest / parts bytes of them.
    std::vector<int32_t> firstRow{aloneLast + 1};
    // A part ends at a block's end before the last block (the last part ends at lastRow).
    for (size_t i = b, sum = 0; i + 1 < blockEnd && firstRow.size() < parts; ++i) {
      sum += size_t(FCells.Blocks(i).MemSize);
      if (sum >= rest / parts * firstRow.size()) firstRow.push_back(int32_t((i + 1) << 8));
    }
    firstRow.push_back(lastRow + 1);
    const size_t n = firstRow.size() - 1;
    std::atomic<size_t> stop{n};  // the first part with a result
    std::vector<TFindPlace> hits(n);
    std::vector<char> found(n, 0);
    std::vector<std::exception_ptr> errors(n);
    const auto walkPart = [&](size_t k) {
      TFindWalk walk(*this);
      walk.FStop = &stop;
      walk.FPart = k;
      try {
        found[k] = walk.Run(firstRow[k], 0, 0, firstRow[k + 1] - 1, hits[k]);
      } catch (...) {
        errors[k] = std::current_exception();
      }
      if (found[k] || errors[k])
        for (size_t s = stop.load(); k < s && !stop.compare_exchange_weak(s, k);) {
        }
    };
    // A part whose thread cannot be started (no thread or no memory left) is walked here after
    // the first; the threads started are joined whatever happens.
    std::vector<std::thread> threads;
    threads.reserve(n - 1);
    size_t started = 1;
    try {
      for (; started < n; ++started) threads.emplace_back(walkPart, started);
    } catch (const std::exception&) {
    }
    for (size_t k = 0; k < n; ++k)
      if (k == 0 || k >= started) walkPart(k);
    for (auto& t : threads) t.join();
    for (size_t k = 0; k < n; ++k) {
      if (errors[k]) std::rethrow_exception(errors[k]);
      if (found[k]) {
        hit = hits[k];
        return true;
      }
    }
    return false;
  }

 private:
  // The first hit in row `row` (its vector at `vec`) at column `startCol` or after it.
  bool InRow(const uint8_t* vec, int32_t row, int32_t startCol, size_t from, TFindPlace& hit) {
    // The columns searched: those of the area (all of row 0 up to the area's last column).
    const int32_t lo = std::max(startCol, row == 0 ? 0 : FArea.Col1);
    const int32_t hi = std::min(int32_t(MMURead16(vec)) - 1, FArea.Col2);
    const uint8_t* slot = vec + XLS_MMU_VECTOR_HDR;
    int32_t c = 0;  // the first column of `slot`
    while (c <= hi) {
      const uint8_t k = slot[0];
      if (k >= 0x80) {  // a gap
        c += k - 0x80;
        ++slot;
        continue;
      }
      const uint8_t x = slot[1];
      if (k == 1 && x >= 0x80) {  // a sized item (a formula): one column
        if (c >= lo && Found({x, const_cast<uint8_t*>(slot) + 2}, c, row, c == startCol ? from : 0, hit))
          return true;
        slot += 4u + MMURead16(slot + 2);
        ++c;
        continue;
      }
      const uint32_t size = FSizes[x];
      const int32_t end = c + k;
      if (end > lo) {
        const TRunKind kind = KindOf(x, slot + 2);
        if (kind != TRunKind::Skip) {
          const int32_t first = std::max(c, lo), last = std::min(end - 1, hi);
          const uint8_t* item = slot + 2 + uint32_t(first - c) * size;
          if (kind == TRunKind::Text ? InText(x, item, size, first, last, row, startCol, from, hit)
                                     : InEach(x, item, size, first, last, row, startCol, from, hit))
            return true;
        }
      }
      c = end;
      slot += 2u + uint32_t(k) * size;
    }
    return false;
  }

  // What a run of items of one code needs: nothing (blanks; numbers when the key cannot stand in
  // a number's text), the shared-string marks, or FindInCell for each item. Learnt per code at
  // its first run (`item` is one of its items).
  enum class TRunKind : uint8_t { Unknown, Skip, Text, Each };
  TRunKind KindOf(uint8_t x, const uint8_t* item) {
    TRunKind& k = FKinds[x];
    if (k == TRunKind::Unknown) {
      switch (FCells.CellType({x, const_cast<uint8_t*>(item)})) {
        case TXLSCellType::xctBlank:
          k = TRunKind::Skip;
          break;
        case TXLSCellType::xctFloat:
          k = FKey.NumberCanHold() ? TRunKind::Each : TRunKind::Skip;
          break;
        case TXLSCellType::xctString:
          k = TRunKind::Text;
          break;
        default:
          k = TRunKind::Each;
      }
    }
    return k;
  }

  // The mark of entry i (see EntryMark; i below FMarked), the entry searched when it has none
  // yet; 0 where FindInCell is to decide.
  uint32_t Mark(uint32_t i) {
    uint32_t m = LoadMark(FFirstHit, i);
    if (m == 0) {
      const TXLSString* entry = FSST.GetItems(int32_t(i));
      if (!entry) return 1;
      m = EntryMark(FKey, *entry, FDecode);
      if (m != 0) StoreMark(FFirstHit, i, m);
    }
    return m;
  }

  // The first hit in the columns [first, last] of a run of shared-string items of code x, the
  // first at `item`.
  bool InText(uint8_t x, const uint8_t* item, uint32_t size, int32_t first, int32_t last, int32_t row,
              int32_t startCol, size_t from, TFindPlace& hit) {
    // The index (u16 or u32) follows the cell format index when the code has one.
    const uint32_t at = (x & 0x40) ? 2 : 0;
    const bool wide = size - at == 4;
    for (int32_t c = first; c <= last; ++c, item += size) {
      const uint32_t i = wide ? MMURead32(item + at) : MMURead16(item + at);
      const uint32_t mark = i < FMarked && !(c == startCol && from > 0) ? Mark(i) : 0;
      if (mark == 1) continue;
      if (mark >= 2) {
        hit = {row, c, size_t(mark - 2)};
        return true;
      }
      if (Found({x, const_cast<uint8_t*>(item)}, c, row, c == startCol ? from : 0, hit)) return true;
    }
    return false;
  }

  // The first hit in the columns [first, last] of a run of items of code x, each through FindInCell.
  bool InEach(uint8_t x, const uint8_t* item, uint32_t size, int32_t first, int32_t last, int32_t row,
              int32_t startCol, size_t from, TFindPlace& hit) {
    for (int32_t c = first; c <= last; ++c, item += size)
      if (Found({x, const_cast<uint8_t*>(item)}, c, row, c == startCol ? from : 0, hit)) return true;
    return false;
  }

  bool Found(const TXLSCellItem& cell, int32_t col, int32_t row, size_t from, TFindPlace& hit) {
    const size_t p =
        FindInCell(FSheet, FCells, cell, col, row, FKey, from, FFormulasAsText, FSeparator, FSST, FFirstHit);
    if (p == kNoHit) return false;
    hit = {row, col, p};
    return true;
  }

  TXLSWorksheet& FSheet;
  TXLSCellMMU& FCells;
  const TFindKey& FKey;
  const TXLSCellArea FArea;
  const bool FFormulasAsText;
  const char16_t FSeparator;
  TXc12DataSST& FSST;
  TXLSFindHits& FFirstHit;
  const std::array<uint8_t, 256>& FSizes;
  const size_t FMarked;  // entries below this index have a mark in FFirstHit
  const bool FDecode;    // a package's text: its escapes are read
  std::array<TRunKind, 256> FKinds{};
  const std::atomic<size_t>* FStop = nullptr;  // RunSplit's part with a result, when a part
  size_t FPart = 0;                            // the part walked
};

}  // namespace

bool TXLSWorksheet::FindText(std::u16string_view text, bool caseInsensitive) {
  if (FCurrFindPos > 0) ++FCurrFindPos;
  const bool formulasAsText = FOwner->ShowFormulas();
  const char16_t separator = FOwner->Settings().DecimalSeparator;
  const TFindKey key(text, caseInsensitive, separator);
  TXc12DataSST& sst = FManager->SST();
  TXLSFindHits& firstHit = FOwner->FindEntryCache(text, caseInsensitive, sst);
  TXLSCellMMU& cells = Cells();
  cells.SettlePending();
  // Only the cells that exist are visited, row by row, within the used area taken by
  // BeginFindText; a position between cells holds no text and cannot hit. A hit at position p
  // (1-based) goes on from p + 1 in the same cell on the next call; the store may have changed
  // since, so the walk starts from the place, not from anything kept of the store.
  if (!key.Empty() && FCurrFindRow <= FFindDim.Row2) {
    TFindWalk walk(*this, cells, key, FFindDim, formulasAsText, separator, sst, firstHit);
    TFindPlace hit;
    const size_t from = FCurrFindPos > 0 ? size_t(FCurrFindPos - 1) : 0;
    if (walk.RunSplit(FCurrFindRow, FCurrFindCol, from, FFindDim.Row2, hit)) {
      FCurrFindRow = hit.Row;
      FCurrFindCol = hit.Col;
      FCurrFindPos = int32_t(hit.Pos) + 1;
      return true;
    }
  }
  // Nothing left: every later call gives false until BeginFindText.
  FCurrFindPos = -1;
  FCurrFindRow = FFindDim.Row2 + 1;
  FCurrFindCol = 0;
  return false;
}

// ---- workbook

TXLSWorkbook::TXLSWorkbook(TXLSClassFactory* factory, TXc12Manager* manager)
    : FClassFactory(factory), FManager(manager) {}
TXLSWorkbook::~TXLSWorkbook() = default;

void TXLSWorkbook::SetStrTRUE(std::u16string_view v) {
  FStrTRUE = v;
  if (TXLSLegacyWorkbook* legacy = LegacyBook()) legacy->SetBooleanTexts(FStrTRUE, FStrFALSE);
}

void TXLSWorkbook::SetStrFALSE(std::u16string_view v) {
  FStrFALSE = v;
  if (TXLSLegacyWorkbook* legacy = LegacyBook()) legacy->SetBooleanTexts(FStrTRUE, FStrFALSE);
}

TXLSWorksheet* TXLSWorkbook::Add() {
  TXc12DataWorksheets& sheets = FManager->Worksheets();
  TXc12DataWorksheet* data = sheets.Add(-1);
  const size_t count = sheets.Count();
  std::u16string name;
  for (size_t i = 0; i <= 1000 && name.empty(); ++i) {
    const std::string n = std::to_string(i + count);
    std::u16string candidate = FDefaultName + std::u16string(n.begin(), n.end());
    if (sheets.Find(candidate) < 0) name = std::move(candidate);
  }
  if (name.empty()) {
    sheets.Delete(sheets.Count() - 1);
    throw XLSRWException("Can not create unique worksheet name");
  }
  data->FName = name;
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
  return dynamic_cast<TXLSNames_Int*>(&FManager->Workbook().DefinedNames());
}
TXc12Font* TXLSWorkbook::Font() {
  TXc12Fonts& fonts = FManager->StyleSheet().Fonts();
  return fonts.Count() > 0 ? fonts.Items(0) : nullptr;
}

void TXLSWorkbook::DropSheets() {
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
  DropSheets();
  if (FOptions) FOptions->Clear();
  FCompiled = false;
  FCurrFindSheet = 0;
}

void TXLSWorkbook::AfterRead() {
  FCompiled = false;
  DropSheets();
  TXc12DataWorksheets& sheets = FManager->Worksheets();
  for (size_t i = 0; i < sheets.Count(); ++i)
    FItems.push_back(std::make_unique<TXLSWorksheet>(FClassFactory, sheets.Items(i), FManager, this));
  // The drawing objects of every sheet that has a drawing (a sheet without one makes none).
  for (auto& sheet : FItems)
    if (sheet->Xc12Sheet().Drawing())
      if (TXLSDrawingLayer* d = sheet->Drawing()) d->AfterRead();
  if (auto* names = dynamic_cast<TXLSNames_Int*>(&FManager->Workbook().DefinedNames())) names->AfterRead();
}

TXLSWorksheet* TXLSWorkbook::SheetByName(std::u16string_view name) const {
  const std::u16string key = kws::AsciiUpperCopy(name);
  for (const auto& s : FItems)
    if (kws::AsciiUpperCopy(s->Name()) == key) return s.get();
  return nullptr;
}

TXLSFindHits& TXLSWorkbook::FindEntryCache(std::u16string_view key, bool fold, const TXc12DataSST& sst) {
  TFindEntryCache& c = FFindCache;
  if (c.Key != key || c.Fold != fold || c.Table != &sst || c.Generation != sst.Generation() ||
      c.FirstHit.size() < size_t(sst.TotalCount())) {
    c.Key = key;
    c.Fold = fold;
    c.Table = &sst;
    c.Generation = sst.Generation();
    c.FirstHit.assign(size_t(sst.TotalCount()), 0);
  }
  return c.FirstHit;
}

void TXLSWorkbook::BeginFindText() {
  for (auto& s : FItems) s->BeginFindText();
  FCurrFindSheet = 0;
}

bool TXLSWorkbook::FindText(std::u16string_view text, bool caseInsensitive) {
  while (size_t(FCurrFindSheet) < FItems.size()) {
    if (FItems[size_t(FCurrFindSheet)]->FindText(text, caseInsensitive)) return true;
    ++FCurrFindSheet;
  }
  return false;
}

// ---- relative cell ranges over a sheet

bool TXLSRelCellsImpl::GetAsBoolean(int32_t c, int32_t r) {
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
  return std::make_unique<TXLSRelCellsImpl>(FSheet);
}

void TXLSRelCellsImpl::Bind(TXLSWorksheet* sheet) {
  FSheet = sheet;
  FCommand = sheet && sheet->Owner() ? &sheet->Owner()->Command().Commands() : nullptr;
}

TXLSWorksheet& TXLSRelCellsImpl::Bound() const {
  if (!FSheet) throw XLSRWException("Cell range is not bound to a worksheet");
  return *FSheet;
}

TXLSCmdFormat& TXLSRelCellsImpl::Cmd() const {
  TXLSWorksheet& sheet = Bound();
  if (!sheet.Owner()) throw XLSRWException("Cell range is not bound to a worksheet");
  return sheet.Owner()->Command();
}

void TXLSRelCellsImpl::ClearAll(int32_t c1, int32_t r1, int32_t c2, int32_t r2) {
  using O = TXLSDeleteOption;
  Bound().DeleteCells(c1, r1, c2, r2,
                      {O::xdoCellValues, O::xdoFormats, O::xdoComments, O::xdoDataValidations,
                       O::xdoConditionalFormats, O::xdoAutofilters, O::xdoDrawing});
}

int32_t TXLSRelCellsImpl::AutoWidthCol(int32_t col) {
  return Bound().AutoWidthCol(col, 0, std::numeric_limits<int32_t>::max());
}

void TXLSRelCellsImpl::BeginCommand() { Cmd().BeginEdit(&Bound()); }
void TXLSRelCellsImpl::ApplyCommand() { Cmd().Apply(FCol1, FRow1, FCol2, FRow2); }
void TXLSRelCellsImpl::ApplyCommand(int32_t c, int32_t r) { ApplyCommand(c, r, c, r); }
void TXLSRelCellsImpl::ApplyCommand(int32_t c1, int32_t r1, int32_t c2, int32_t r2) {
  TXLSCmdFormat& cmd = Cmd();
  cmd.Apply(c1, r1, c2, r2);
  cmd.Clear();
}

bool TXLSRelCellsImpl::ClipToUsedArea(int32_t& c1, int32_t& r1, int32_t& c2, int32_t& r2) {
  if (!FSheet || FSheet->IsEmpty()) return false;  // IsEmpty also computes the used area
  c1 = std::max(c1, FSheet->FirstCol()), r1 = std::max(r1, FSheet->FirstRow());
  c2 = std::min(c2, FSheet->LastCol()), r2 = std::min(r2, FSheet->LastRow());
  return c1 <= c2 && r1 <= r2;
}

template <class F>
void TXLSRelCellsImpl::Write(int32_t c, int32_t r, F&& write) {
  Bound();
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
      if (FSheet->GetIsDateTime(c, r))
        return std::make_unique<TXLSSharedItemsValueDate>(FSheet->GetAsFloat(c, r));
      return std::make_unique<TXLSSharedItemsValueNumeric>(FSheet->GetAsFloat(c, r));
    case TXLSCellType::xctNone:
      break;
  }
  return nullptr;
}
void TXLSRelCellsImpl::SetAsSharedItem(int32_t c, int32_t r, const TXLSSharedItemsValue& v) {
  switch (v.Type_()) {
    case TXLSSharedItemsValueType::xsivtBoolean:
      return SetAsBoolean(c, r, v.AsBoolean());
    case TXLSSharedItemsValueType::xsivtDate:
      return Write(c, r, [&](TXLSWorksheet& s) { s.SetAsDateTime(c, r, v.AsDate()); });
    case TXLSSharedItemsValueType::xsivtError:
      return SetAsError(c, r, v.AsError());
    case TXLSSharedItemsValueType::xsivtNumeric:
      return SetAsFloat(c, r, v.AsNumeric());
    case TXLSSharedItemsValueType::xsivtString:
      return SetAsString(c, r, v.AsString());
    case TXLSSharedItemsValueType::xsivtBlank:
      return;
  }
}
std::u16string TXLSRelCellsImpl::SheetName() const { return FSheet ? FSheet->Name() : u"???"; }
int32_t TXLSRelCellsImpl::SheetIndex() const { return FSheet ? FSheet->Index() : -1; }

// ---- class factory

std::unique_ptr<TXLSFactoryObject> TXLSClassFactoryImpl::CreateAClass(TXLSClassFactoryType kind,
                                                                      void* owner) {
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
  FClassFactory = FClassFactoryImpl.get();
  FManager = FManagerOwned.get();
  ClearModel(1);
}

TXLSBook::~TXLSBook() {
  DropSheets();  // the sheet objects refer into the hub
  FCmdFormat.reset();
  FWorkbookData.reset();
  FOptions.reset();
  FBIFF.reset();
  FFormulaService.reset();
}

void TXLSBook::Clear(int32_t defaultSheets) {
  ++FClearCount;
  ClearModel(defaultSheets);
}

void TXLSBook::ClearModel(int32_t defaultSheets) {
  FManager->Clear();
  TXLSWorkbook::Clear();
  FBIFF.reset();
  FManager->FNames97 = nullptr;  // the tables went with the reader object
  const int32_t n = std::clamp(defaultSheets, 0, 255);
  for (int32_t i = 0; i < n; ++i) Add();
}

void TXLSBook::SetVersion(TExcelVersion version) {
  if (version == Version()) return;
  if (version == TExcelVersion::xvExcel97) {
    const bool content = Count() > 1 || (Count() == 1 && !Items(0)->IsEmpty());
    if (content) FErrors->Warning(u"", XLSERR_WORKBOOK_NOT_EMPTY);
    Clear(1);
    FManager->SetVersion(TExcelVersion::xvExcel97);
    if (!FHooks.ReadEmptyLegacy) {
      ClearModel(0);
      throw XLSRWException("Legacy workbook reader not available");
    }
    Read(TExcelVersion::xvExcel97, [&] { FHooks.ReadEmptyLegacy(*this); });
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
  if (v && !FManager->FDirectWrite) FManager->EventCell().FPrevCol = FManager->EventCell().FPrevRow = -1;
  FManager->FDirectWrite = v;
}

TXLSFactoryObject* TXLSBook::VBA() const {
  const TXLSLegacyWorkbook* legacy = LegacyBook();
  return legacy ? legacy->MacroStorage() : nullptr;
}

bool TXLSBook::FormulasUncalced() const {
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
  TXLSWorkbook::AfterRead();
  FManager->AfterRead();
  BindVirtualCells();
  if (FBIFF && FHooks.AfterReadLegacy) FHooks.AfterReadLegacy(*this);
}

void TXLSBook::Read(TExcelVersion version, const std::function<void()>& read) {
  try {
    FManager->SetVersion(version);
    ClearModel(0);
    FManager->BeforeRead();
    TXc12GraphicManager& graphics = FManager->GrManager();
    graphics.DrawingBudget().SetLimit(FLoadOptions.MaxDrawingElements);
    graphics.ChartPointBudget().SetLimit(FLoadOptions.MaxChartPoints);
    if (FHooks.AttachServices) FHooks.AttachServices(*this);
    read();
    AfterReadWork();
    // The bounds are the load's: what the program makes afterwards (a dump asking for a
    // shape's default children, an edit) is not counted against the file.
    graphics.DrawingBudget().SetLimit(std::numeric_limits<int64_t>::max());
    graphics.ChartPointBudget().SetLimit(std::numeric_limits<int64_t>::max());
  } catch (...) {
    // Nothing of this file or of the previous one stays to be searched.
    FManager->FIsUpdating = false;
    ClearModel(0);
    RethrowAsXLSRWException();
  }
}

}  // namespace xls
