// The sheet data of a worksheet part: rows, columns, merged cells, hyperlinks and the cells with
// their values and formulas, as the sheet reader hands them on one element at a time.

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/textcodec.h"
#include "xls/formula/xlsformulabinding.h"
#include "xls/formula/xlsformulahandler.h"
#include "xls/model/xc12manager.h"
#include "xls/model/xlsbudgeterror.h"
#include "xls/model/xlscellmmu.h"
#include "xls/model/xlserrors.h"
#include "xls/model/xlssst.h"
#include "xls/model/xlsstylesheet.h"
#include "xls/model/xlsworksheetdata.h"
#include "xls/package/xlspackageopc.h"
#include "xls/package/xpgvalues.h"
#include "xls/spreadsheetml/xpgparsexlsx.h"
#include "xls/xlsxreader/detail/valuetexts.h"
#include "xls/xlsxreader/xlsreadxlsx.h"
#include "xls/xlsxreader/xlsreadxlsxconv.h"

namespace xls {

using namespace xpgxlsx;
using namespace xlsxtexts;

// ---- rows, columns, merged cells, hyperlinks ------------------------------------------------

int32_t TXLSReadXLSX::CurrentRow() {
  if (FRowInProgress >= 0) return FRowInProgress;
  const int32_t r = FRowElement ? FRowElement->R() : 0;
  // r is 1-based; a row without r follows the previous one.
  FRowInProgress = r > 0 ? (r - 1 <= XLS_MAXROW ? r - 1 : INT32_MAX) : FPrevRow + 1;
  return FRowInProgress;
}

TXLSCellMMU& TXLSReadXLSX::SheetCells() {
  if (!FCells) [[unlikely]]
    FCells = &FCurrSheet->Cells();
  return *FCells;
}

// Rows past the sheet's last row hold no cell. One among rows within the sheet is skipped and the
// rows after it are read; once the rows run past the last row (one past it right after the last
// row or after another one past it, as in a part of millions of empty rows), the rest of the
// part is not read: the budgets' exception ends the part's reading where it stands.
bool TXLSReadXLSX::RowPastTheSheet(int32_t row) {
  if (row >= 0 && row <= XLS_MAXROW) {
    FPrevRowPast = false;
    return false;
  }
  if (FPrevRowPast || FPrevRow == XLS_MAXROW)
    throw XLSBudgetException("its rows run past row " + std::to_string(XLS_MAXROW + 1));
  FPrevRowPast = true;
  return true;
}

void TXLSReadXLSX::DoRow(TCT_Row& e) {
  ++FTotRows;
  const int32_t row = CurrentRow();
  FRowInProgress = -1;
  FLastCol = -1;
  if (RowPastTheSheet(row)) {
    Warning(u"Row " + NumText(e.R()) + u" outside the sheet skipped");
    e.Clear();
    return;
  }
  FPrevRow = row;
  // Every row element gets its row vector and header, also one with no attribute but r.
  const int32_t style = CheckStyle(e.S());
  SheetCells().AddRow(row, style);
  if (TXLSMMURowHeader* h = SheetCells().FindRow(row)) {
    const double ht = e.Ht();
    h->Height = ht > 0 && ht < 3276.75 ? uint16_t(std::nearbyint(ht * 20)) : uint16_t(0xFFFF);
    uint8_t o = 0;
    if (e.Hidden()) o |= xroHidden;
    if (e.CustomHeight()) o |= xroCustomHeight;
    if (e.Collapsed()) o |= xroCollapsed;
    if (e.ThickTop()) o |= xroThickTop;
    if (e.ThickBot()) o |= xroThickBottom;
    if (e.Ph()) o |= xroPhonetic;
    h->Options = o;
    h->OutlineLevel = uint8_t(e.OutlineLevel());
  }
  e.Clear();
}

void TXLSReadXLSX::DoCol(TCT_Col& e) {
  if (e.Min() < 1 || e.Max() < e.Min() || e.Min() > XLS_MAXCOL + 1) {
    Warning(u"Column record " + NumText(e.Min()) + u".." + NumText(e.Max()) + u" outside the sheet skipped");
    return;
  }
  const int32_t style = CheckStyle(e.Style());
  TXc12XF* xf = FManager.StyleSheet().XFs().Items(size_t(style));
  TXc12Column* c = FCurrSheet->Columns().Add(xf);
  FManager.StyleSheet().XFEditor().UseStyle(xf);
  c->FMin = e.Min() - 1;
  c->FMax = std::min(e.Max(), XLS_MAXCOL + 1) - 1;
  c->FWidth = e.Width();
  c->FOutlineLevel = e.OutlineLevel();
  uint8_t o = 0;
  if (e.Collapsed()) o |= xcoCollapsed;
  if (e.Hidden()) o |= xcoHidden;
  if (e.BestFit()) o |= xcoBestFit;
  if (e.CustomWidth()) o |= xcoCustomWidth;
  if (e.Phonetic()) o |= xcoPhonetic;
  c->FOptions = o;
}

void TXLSReadXLSX::DoMergeCell(TCT_MergeCell& e) {
  TXLSCellArea a;
  AreaStrToCellArea(e.Ref(), a);
  if (a.Col1 < 0 || a.Row1 < 0) {
    Warning(u"Merged area " + Quote(e.Ref()) + u" skipped");
    return;
  }
  FCurrSheet->MergedCells().AddRef(a);
}

void TXLSReadXLSX::DoHyperlink(TCT_Hyperlink& e) {
  TXLSCellArea a;
  AreaStrToCellArea(e.Ref(), a);
  if (a.Col1 < 0 || a.Row1 < 0) {
    Warning(u"Hyperlink at " + Quote(e.Ref()) + u" skipped");
    return;
  }
  TXc12Hyperlink* h = FCurrSheet->Hyperlinks().AddLink();
  h->FRef = a;
  std::u16string address;
  if (!e.R_Id().empty()) address = FPackage->FindSheetItemTarget(FCurrSheetRId, e.R_Id());
  if (address.empty()) address = e.Location();
  auto starts = [&](std::u16string_view p) {
    if (address.size() < p.size()) return false;
    for (size_t i = 0; i < p.size(); ++i)
      if ((address[i] | 0x20) != p[i]) return false;
    return true;
  };
  if (e.R_Id().empty())
    h->FHyperlinkType = TXLSHyperlinkType::xhltWorkbook;
  else if (starts(u"http:") || starts(u"https:") || starts(u"mailto:") || starts(u"ftp:") || starts(u"news:"))
    h->FHyperlinkType = TXLSHyperlinkType::xhltURL;
  else if (address.size() >= 2 && address[0] == u'\\' && address[1] == u'\\')
    h->FHyperlinkType = TXLSHyperlinkType::xhltUNC;
  else
    h->FHyperlinkType = TXLSHyperlinkType::xhltFile;
  h->FHyperlinkEnc = h->FHyperlinkType;
  h->FLocation = e.Location();
  h->FDisplay = e.Display();
  // The component's hyperlink classifies and encodes the address it is given; the tooltip is
  // the file's.
  h->SetRawAddress(address);
  h->FTooltip = e.Tooltip();
}

// ---- cells ------------------------------------------------------------------------------------

int32_t TXLSReadXLSX::CheckStyle(int32_t s) {
  if (s == 0) return 0;
  const size_t n = FManager.StyleSheet().XFs().Count();
  if (s > 0 && size_t(s) < n && s <= 0xFFFF && FManager.StyleSheet().XFs().Items(size_t(s))) return s;
  Warning(u"Cell format " + NumText(s) + u" out of range");
  return 0;
}

TXLSReadXLSX::TCellPlace TXLSReadXLSX::CellPosition(const TCT_Cell& cell, int32_t& col, int32_t& row) {
  const std::string_view r = cell.RBytes();
  if (!r.empty()) {
    if (!ParseCellRef(r, col, row)) {
      // In damaged bytes a reference that names no place is junk the damage wrote, as a cell at a
      // place taken before (CellBehindTheFront): the reading ends here.
      FSheetSoundAsked = true;
      if (FSheetBytes && !FSheetBytes->SoundToEnd())
        throw XLSRWException(u"Sheet " + Quote(FCurrSheet->FName) + u": cell " + Quote(cell.R()) +
                             u" names no place in the sheet");
      Warning(
          u"Sheet " + Quote(FCurrSheet->FName) + u": cell " + Quote(cell.R()) + u" outside the sheet skipped",
          XLSWARN_CELL_LOST);
      return TCellPlace::Outside;
    }
  } else {
    // A cell without r is the one after the previous cell of its row. Once they run past the
    // last column the row ends there: the rest of the element that holds the cell is passed over
    // unread (a row of millions of <c/> costs a scan of its bytes), with one warning a row. When
    // that element was an mc:Fallback branch in the row, the next cell asks again.
    if (FLastCol > XLS_MAXCOL) {
      if (FRowElement) FRowElement->SkipRestOfContent();
      return TCellPlace::Outside;
    }
    row = CurrentRow();
    col = FLastCol + 1;
    if (row > XLS_MAXROW || col > XLS_MAXCOL) {
      if (col > XLS_MAXCOL) {
        FLastCol = XLS_MAXCOL + 1;
        if (FRowElement) FRowElement->SkipRestOfContent();
      }
      Warning(u"Sheet " + Quote(FCurrSheet->FName) +
                  (col > XLS_MAXCOL
                       ? u": cells without reference past the last column: the rest of the row skipped"
                       : u": cell without reference outside the sheet skipped"),
              XLSWARN_CELL_LOST);
      return TCellPlace::Outside;
    }
  }
  // A row element without r is the row of its first cell; one with r is its own row, whatever
  // place its cells name (a cell naming another row's place took that row for the whole element,
  // and the rows without r after it followed from there).
  if (FRowInProgress < 0) {
    if (FRowElement && FRowElement->R() > 0)
      CurrentRow();
    else
      FRowInProgress = row;
  }
  FLastCol = col;
  // The front: the last place in reading order a cell took. A cell behind it replaces what is there
  // in sound bytes; in damaged ones it is junk, and the first such cell of a part asks.
  const int64_t at = PlaceKey(col, row);
  if (at > FFront) [[likely]] {
    FFront = at;
    return TCellPlace::Ahead;
  }
  if (!FSheetSoundAsked) [[unlikely]]
    CellBehindTheFront(col, row);
  return TCellPlace::Behind;
}

std::vector<uint8_t> TXLSReadXLSX::Compile(std::u16string_view text) {
  if (!FFormulas || text.empty()) return {};
  try {
    std::vector<uint8_t> p = FFormulas->EncodeFormula(text, FCurrSheet->Index());
    if (p.empty()) Warning(u"Formula " + Quote(text) + u" not compiled");
    return p;
  } catch (const XLSRWException& e) {
    Warning(u"Formula " + Quote(text) + u" not compiled: " + e.Message());
  } catch (const std::exception&) {
    Warning(u"Formula " + Quote(text) + u" not compiled");
  }
  return {};
}

bool TXLSReadXLSX::PartStringIndex(std::string_view index, int32_t& i) const {
  return ParseIndex(index, i) && i < FSSTPartCount && FManager.SST().GetItems(i);
}

bool TXLSReadXLSX::PartStringIndex(std::u16string_view index, int32_t& i) const {
  return ParseIndex(index, i) && i < FSSTPartCount && FManager.SST().GetItems(i);
}

std::u16string TXLSReadXLSX::CellPlace(int32_t col, int32_t row) const {
  return u"Sheet " + Quote(FCurrSheet->FName) + u", cell " + ColRowToRefStr(col, row);
}

void TXLSReadXLSX::TellStringIndex(std::u16string_view index, int32_t col, int32_t row) {
  if (FManager.Errors()->DropsWarning(XLSWARN_BIFF_SST_INDEX)) return;
  // The table's text puts the index where it says "index %s": the place follows it.
  std::u16string place = CellPlace(col, row);
  place[0] = u's';
  Warning(std::u16string(index) + u" (" + place + u")", XLSWARN_BIFF_SST_INDEX);
}

void TXLSReadXLSX::TellKeptAsText(std::u16string_view kind, std::u16string_view v, int32_t col, int32_t row) {
  if (!FManager.Errors()->DropsWarning(XLSWARN_XML_READ))
    Warning(CellPlace(col, row) + u": " + std::u16string(kind) + u" value " + Quote(v) + u" kept as text");
}

bool TXLSReadXLSX::OfItsKind(bool read, std::u16string_view kind, std::u16string_view v, int32_t col,
                             int32_t row) {
  if (!read) TellKeptAsText(kind, v, col, row);
  return read;
}

bool TXLSReadXLSX::ErrorOfItsKind(std::u16string_view v, TXc12CellError& e, int32_t col, int32_t row) {
  e = ErrorTextToCellError(v);
  // An error text the model has no kind for (#SPILL!, #CALC!, #n/a) is kept as it stands, as any
  // other text is: as the unknown error it would show a text the file does not hold.
  return OfItsKind(e != TXc12CellError::errUnknown || v == Xc12CellErrorNames[0], u"error", v, col, row);
}

std::u16string TXLSReadXLSX::SharedText(std::u16string_view index, int32_t col, int32_t row) {
  int32_t i = -1;
  if (PartStringIndex(index, i)) return FManager.SST().GetItemText(i);
  TellStringIndex(index, col, row);
  return {};
}

std::u16string TXLSReadXLSX::InlineText(const TCT_Cell& cell, int32_t col, int32_t row) {
  TCT_Rst& is = *cell.Is();
  if (is.TextUnits() > TXLSString::kMaxLen) {
    Warning(CellPlace(col, row) + u": inline string of " + NumText(int64_t(is.TextUnits())) +
                u" characters dropped: String too long",
            XLSWARN_CELL_LOST);
    return {};
  }
  if (is.Runs().empty()) return is.T();
  if (is.T().empty()) return is.TakeRunsText();
  std::u16string t;
  t.reserve(is.T().size() + is.RunsText().size());
  t = is.T();  // a plain text before the runs leads
  t += is.RunsText();
  return t;
}

TXLSArrayFormulaArea TXLSReadXLSX::AddArrayArea(const TCT_CellFormula& f, int32_t col, int32_t row) {
  TXLSArrayFormulaArea a;
  AreaStrToCellArea(f.Ref(), a.Area);
  if (a.Area.Col1 < 0) a.Area = SetCellAreaOneCell(col, row);
  a.MasterCol = col;
  a.MasterRow = row;
  a.IsArray = f.T() == stcftArray;
  const TXLSCellArea& r = a.Area;
  if (r.Col1 < 0 || r.Col1 > r.Col2 || r.Col2 > XLS_MAXCOL || r.Row1 < 0 || r.Row1 > r.Row2 ||
      r.Row2 > XLS_MAXROW) {
    Warning(u"Array formula area " + f.Ref() + u" out of range");
    return a;  // the master keeps it; no cell is found in it
  }
  // Areas never overlap in a sound file; this one shares a cell with an earlier area, which keeps it.
  if (!FArrayAreas.Add(a)) Warning(u"Array formula area " + f.Ref() + u" overlaps another area");
  return a;
}

bool TXLSReadXLSX::DateSerial(std::u16string_view v, double& d) const {
  if (ParseNumber(v, d) || ParseTimeOfDay(v, d)) return true;
  d = XmlStrToDateTime(v);
  if (d == 0) return false;
  if (FDate1904) d -= 1462;
  return true;
}

void TXLSReadXLSX::StageResult(const TCT_Cell& cell, int32_t col, int32_t row) {
  TXLSFormulaHelper& h = SheetCells().FormulaHelper();
  const std::u16string& v = cell.V();
  // A formula without a cached value (a file whose writer did not calculate it) holds no text: not
  // the 0, FALSE or unknown error an empty value of its type would read as.
  if (v.empty() && !(cell.T() == stctInlineStr && cell.Is()->Available())) {
    h.SetAsString(u"");
    return;
  }
  switch (cell.T()) {
    case stctB:
      // A cached value that is no Boolean (nor an error) keeps its text, as a number's does.
      if (OfItsKind(v.empty() || IsBoolText(v), u"Boolean", v, col, row))
        h.SetAsBoolean(BoolOf(v));
      else
        h.SetAsString(v);
      break;
    case stctD: {
      // An ISO date becomes its serial number; a number stays a number.
      double d = 0;
      DateSerial(v, d);
      h.SetAsFloat(d);
      break;
    }
    case stctE: {
      TXc12CellError e = TXc12CellError::errUnknown;
      if (!v.empty() && !ErrorOfItsKind(v, e, col, row)) {
        h.SetAsString(v);
        break;
      }
      h.FResult = uint8_t(e);
      h.FCellType = TXLSCellType::xctErrorFormula;
      break;
    }
    case stctStr:
      h.SetAsString(v);
      break;
    case stctS: {
      // A cached text kept as a shared-string number, or as the text itself; a number past the
      // part's items loses the text.
      int32_t i = -1;
      if (PartStringIndex(v, i)) {
        h.SetAsString(FManager.SST().GetItemText(i));
      } else if (ParseIndex(v, i)) {
        TellStringIndex(v, col, row);
        h.SetAsString(u"");
      } else {
        h.SetAsString(v);
      }
      break;
    }
    case stctInlineStr:
      h.SetAsString(cell.Is()->Available() ? InlineText(cell, col, row) : v);
      break;
    default: {
      // n, or a type the reader does not know: the number of v (text that is no number keeps
      // its text).
      double d = 0;
      if (ParseNumber(v, d) || v.empty())
        h.SetAsFloat(d);
      else
        h.SetAsString(v);
      break;
    }
  }
}

const TXLSSharedFormula& TXLSReadXLSX::AddSharedMaster(const TCT_CellFormula& f, int32_t col, int32_t row) {
  TXLSSharedFormula& m = FSharedFormulas[f.Si()];
  m.FRef = {row, col};
  AreaStrToCellArea(f.Ref(), m.FApplyArea);
  if (m.FApplyArea.Col1 < 0) m.FApplyArea = SetCellAreaOneCell(col, row);
  std::vector<uint8_t> ptgs = Compile(f.Content());
  m.FPtgs = ptgs.empty() ? nullptr : std::make_shared<const std::vector<uint8_t>>(std::move(ptgs));
  m.FChecked = m.FMovable = m.FLossTold = false;
  return m;
}

const TXLSSharedFormula* TXLSReadXLSX::SharedFollowerMaster(const TCT_CellFormula& f, int32_t col,
                                                            int32_t row) {
  TXLSSharedFormula* const found = FSharedFormulas.Find(f.Si());
  if (!found || !found->FPtgs || !InArea(found->FApplyArea, col, row)) return nullptr;
  TXLSSharedFormula& m = *found;
  if (!m.FChecked) {
    // Whether tokens can be moved depends on the tokens alone (a reference moved off the sheet
    // becomes #REF!), so the first follower tries it for all of them.
    m.FChecked = true;
    std::vector<uint8_t> ptgs = *m.FPtgs;
    try {
      FFormulas->AdjustCell(ptgs, col - m.FRef.Col, row - m.FRef.Row, false);
      m.FMovable = true;
    } catch (const XLSRWException& e) {
      m.FError = e.Message();
    }
  }
  if (m.FMovable) return &m;
  Warning(CellPlace(col, row) + u": shared formula not moved: " + m.FError);
  return nullptr;
}

void TXLSReadXLSX::TellFollowerLost(const TCT_CellFormula& f, int32_t col, int32_t row) {
  TXLSSharedFormula* const found = FSharedFormulas.Find(f.Si());
  // Without a formula handler no formula is compiled, and none is lost by it.
  if (!FFormulas || !found || found->FPtgs || found->FLossTold) return;
  TXLSSharedFormula& m = *found;
  m.FLossTold = true;
  Warning(u"Sheet " + Quote(FCurrSheet->FName) + u": shared formula of " +
              ColRowToRefStr(m.FRef.Col, m.FRef.Row) +
              u" not compiled: the formulas of the cells that share it are not stored (the first at " +
              ColRowToRefStr(col, row) + u"), their values are kept",
          XLSWARN_CELL_LOST);
}

std::u16string TXLSReadXLSX::DecodePtgs(std::span<const uint8_t> ptgs) {
  if (!FFormulas) return {};
  try {
    TXLSFormulaCellsOf cells(SheetCells());
    return FFormulas->DecodeFormula(&cells, FCurrSheet->Index(), ptgs, false);
  } catch (const std::exception& e) {
    Warning(u"Formula not decoded: " + kws::Utf8ToUtf16(e.what()));
  }
  return {};
}

void TXLSReadXLSX::StoreFormulaCell(const TCT_Cell& cell, int32_t col, int32_t row, int32_t style) {
  TXLSFormulaHelper& h = SheetCells().FormulaHelper();
  const TCT_CellFormula& f = *cell.F();
  h.Clear();
  h.FCol = col;
  h.FRow = row;
  h.FStyle = style;
  uint8_t options = 0, tableOptions = 0;
  h.FFormulaType = TXLSCellFormulaType::xcftNormal;
  switch (f.T()) {
    case stcftArray:
    case stcftDataTable: {
      const TXLSArrayFormulaArea a = AddArrayArea(f, col, row);
      h.SetTargetRef(a.Area.Col1, a.Area.Row1, a.Area.Col2, a.Area.Row2);
      h.FFormula = f.Content();
      if (a.IsArray) {
        h.FFormulaType = TXLSCellFormulaType::xcftArray;
        if (f.Aca()) options |= 1;
      } else {
        h.FFormulaType = TXLSCellFormulaType::xcftDataTable;
        h.FIsTABLE = true;
        if (f.Dt2D()) tableOptions |= 4;
        if (f.Dtr()) tableOptions |= 8;
        if (f.Del1()) tableOptions |= 1;
        if (f.Del2()) tableOptions |= 2;
        if (!f.R1().empty()) {
          h.SetStrR1(f.R1());
          if (!f.R2().empty()) h.SetStrR2(f.R2());
        }
      }
      break;
    }
    case stcftShared:
      if (!f.Content().empty()) {
        const TXLSSharedFormula& m = AddSharedMaster(f, col, row);
        if (!m.FPtgs)
          h.FFormula = f.Content();  // kept as text
        else
          h.SetSharedPtgs(m.FPtgs, 0, 0);
      } else if (const TXLSSharedFormula* m = SharedFollowerMaster(f, col, row)) {
        // The master's tokens, shared, with the follower's offset from the master.
        h.SetSharedPtgs(m->FPtgs, col - m->FRef.Col, row - m->FRef.Row);
      } else if (FSharedFormulas.Find(f.Si())) {
        TellFollowerLost(f, col, row);
      } else if (!FOrphanFollowerWarned) {
        // A follower without its master keeps its cached value and an empty formula; the first
        // of a sheet is told.
        FOrphanFollowerWarned = true;
        Warning(u"Sheet " + Quote(FCurrSheet->FName) +
                u": shared formula followers without a master keep their values (the first at " +
                ColRowToRefStr(col, row) + u")");
      }
      break;
    default:
      h.FFormula = f.Content();
      break;
  }
  StageResult(cell, col, row);
  if (f.Ca()) options |= 4;
  if (f.Bx()) options |= 2;
  h.FOptions = options;
  h.FTableOptions = tableOptions;
  SheetCells().StoreFormula();
}

void TXLSReadXLSX::StoreArrayChild(const TCT_Cell& cell, int32_t col, int32_t row, int32_t style,
                                   const TXLSArrayFormulaArea& a) {
  TXLSFormulaHelper& h = SheetCells().FormulaHelper();
  h.Clear();
  h.FCol = col;
  h.FRow = row;
  h.FParentCol = a.MasterCol;
  h.FParentRow = a.MasterRow;
  h.FStyle = style;
  h.FFormulaType = a.IsArray ? TXLSCellFormulaType::xcftArrayChild : TXLSCellFormulaType::xcftDataTableChild;
  StageResult(cell, col, row);
  SheetCells().StoreFormula();
}

void TXLSReadXLSX::StoreCell(const TCT_Cell& cell, int32_t col, int32_t row, int32_t style) {
  const std::string_view vb = cell.VBytes();
  TXLSCellMMU& cells = SheetCells();
  if (cell.F()->Available()) return StoreFormulaCell(cell, col, row, style);
  if (const TXLSArrayFormulaArea* a = FArrayAreas.Find(col, row))
    return StoreArrayChild(cell, col, row, style, *a);
  const TST_CellType t = cell.T();
  // Texts of the part go into the shared strings as the part holds them, _xHHHH_ escapes kept
  // like those of the shared strings part: an inline string reads as its shared twin does.
  TXc12DataSST& sst = FManager.SST();
  if (t == stctInlineStr) {
    // The inline text (a plain one stored from where it lies), or the value when the cell has no
    // is element.
    TCT_Rst& is = *cell.Is();
    if (is.Available() && is.Runs().empty() && !is.TextDropped())
      cells.StoreString(col, row, style, sst.AddPackageString(is.T()));
    else if (is.Available() && is.TextUnits() <= TXLSString::kMaxLen)
      // Runs: written into the entry part by part, as a shared string's are.
      cells.StoreString(col, row, style,
                        sst.AddPackageParts(RichTextUnits(is), RichTextNarrow(is), RichTextParts(is)));
    else if (is.Available())
      cells.StoreString(col, row, style,
                        sst.AddPackageString(InlineText(cell, col, row)));  // told and dropped
    else if (!vb.empty())
      cells.StoreString(col, row, style, sst.AddPackageString(cell.V()));
    else
      cells.StoreBlank(col, row, style);
    return;
  }
  if (vb.empty()) return cells.StoreBlank(col, row, style);
  switch (t) {
    case stctN: {
      // A value that is no number keeps its text, as a cell of a type not known does.
      double d = 0;
      if (int32_t n; ScaledDecimal(vb, n)) {
        cells.StoreScaled(col, row, style, n);
      } else if (ParseNumber(vb, d)) {
        cells.StoreFloat(col, row, style, d);
      } else {
        TellKeptAsText(u"number", cell.V(), col, row);
        cells.StoreString(col, row, style, sst.AddPackageString(cell.V()));
      }
      break;
    }
    case stctS: {
      int32_t i = -1;
      if (PartStringIndex(vb, i)) {
        cells.StoreString(col, row, style, i);
      } else {
        TellStringIndex(cell.V(), col, row);
        cells.StoreString(col, row, style, std::u16string_view());
      }
      break;
    }
    case stctB:
      // A value that is no Boolean keeps its text, as a number's does.
      if (IsBoolText(vb)) {
        cells.StoreBoolean(col, row, style, BoolOf(vb));
      } else {
        TellKeptAsText(u"Boolean", cell.V(), col, row);
        cells.StoreString(col, row, style, sst.AddPackageString(cell.V()));
      }
      break;
    case stctE: {
      const std::u16string& v = cell.V();
      TXc12CellError e;
      if (ErrorOfItsKind(v, e, col, row))
        cells.StoreError(col, row, style, e);
      else
        cells.StoreString(col, row, style, sst.AddPackageString(v));
      break;
    }
    case stctStr:
      cells.StoreString(col, row, style, sst.AddPackageString(cell.V()));
      break;
    case stctD: {
      const std::u16string& v = cell.V();
      double d = 0;
      if (!OfItsKind(DateSerial(v, d), u"date", v, col, row)) {
        cells.StoreString(col, row, style, sst.AddPackageString(v));
        break;
      }
      cells.StoreFloat(col, row, style, d);
      break;
    }
    default: {
      // An unknown type: a number when v is one, else its text.
      double d = 0;
      if (ParseNumber(vb, d))
        cells.StoreFloat(col, row, style, d);
      else
        cells.StoreString(col, row, style, sst.AddPackageString(cell.V()));
      break;
    }
  }
}

void TXLSReadXLSX::DoCell(TCT_Cell& cell) {
  ++FTotCells;
  int32_t col, row;
  const TCellPlace place = CellPosition(cell, col, row);
  if (place == TCellPlace::Outside) return;
  // A cell that holds nothing (no value, formula or inline string) in the default format, at a
  // place past every cell read before, is not stored: it would be a blank of style 0, which shows
  // nothing and is searched for nothing, and a row of millions of <c/> would cost two bytes a cell
  // of the store. So is one inside an array area: its element adds nothing that its absence would
  // not (the area is its master's), and an area over the whole sheet above rows of <c/> by the
  // gigabyte would otherwise store each as a child. One at a place taken before replaces what is
  // there: it is stored.
  if (place == TCellPlace::Ahead && cell.S() == 0 && cell.VBytes().empty() && cell.T() != stctInlineStr &&
      !cell.F()->Available())
    return;
  const int32_t style = cell.S() == 0 ? 0 : CheckStyle(cell.S());
  try {
    StoreCell(cell, col, row, style);
  } catch (const XLSRWException& e) {
    // One cell the store refuses (a value too long for it, say) never ends the load.
    Warning(CellPlace(col, row) + u" skipped: " + e.Message(), XLSWARN_CELL_LOST);
  }
}

void TXLSReadXLSX::CellBehindTheFront(int32_t col, int32_t row) {
  FSheetSoundAsked = true;
  if (FSheetBytes && !FSheetBytes->SoundToEnd())
    throw XLSRWException(kws::Utf16ToUtf8(CellPlace(col, row)) + " is a place a cell read before it took");
}

// A bare cell has no r, so it takes the column after the previous cell of its row, and holds
// nothing in the default format: DoCell drops it where it lies past every cell read before, and
// DoCellDirect tells nothing of it. A run of them within the sheet's columns and rows is read here
// as such cells one by one would be, on both roads: the row's last column, the front and the count
// of cells moved on by the run. The cells this cannot speak for are left to the per-cell step:
// those past the last column or row (their warning and the skip of the rest of the row) and those
// at or before the front (stored as blanks; behind the front, CellPosition).
size_t TXLSReadXLSX::DoBareCells(size_t count) {
  if (FLastCol >= XLS_MAXCOL) return 0;
  const int32_t row = CurrentRow();
  if (row > XLS_MAXROW) return 0;
  const int32_t col = FLastCol + 1;
  int32_t n = int32_t(std::min(count, size_t(XLS_MAXCOL - FLastCol)));
  if (PlaceKey(col, row) <= FFront) return 0;
  FFront = PlaceKey(col + n - 1, row);
  FLastCol = col + n - 1;
  FTotCells += n;
  return size_t(n);
}

namespace {

// A text cell's text as the cell store shows it: its _xHHHH_ escapes read.
std::u16string Shown(std::u16string_view text) {
  if (text.find(u"_x") == std::u16string_view::npos) return std::u16string(text);
  return DecodePackageEscapes(text);
}

}  // namespace

void TXLSReadXLSX::DoCellDirect(TCT_Cell& cell) {
  ++FTotCells;
  int32_t col, row;
  // (A cell behind the front in damaged bytes ends the reading in CellPosition, before the event.)
  if (CellPosition(cell, col, row) == TCellPlace::Outside) return;
  // A cell without formula, value or inline string tells nothing (before the event is made ready).
  if (!cell.F()->Available() && cell.VBytes().empty() && cell.T() != stctInlineStr) return;
  TXLSEventCell& ec = FManager.EventCell();
  ec.Clear();
  ec.FSheetIndex = FCurrSheet->Index();
  ec.FCol = col;
  ec.FRow = row;
  const std::u16string& v = cell.V();
  if (cell.F()->Available()) {
    const TCT_CellFormula& f = *cell.F();
    if (f.T() == stcftArray || f.T() == stcftDataTable) {
      AddArrayArea(f, col, row);
      return;
    }
    // The formula and its value as the cell store gives them: a shared master its own text, a
    // follower its master's formula moved to it (an empty one without its master); the value
    // staged as for the store.
    if (f.T() != stcftShared) {
      ec.SetAsFormula(f.Content());
    } else if (!f.Content().empty()) {
      const TXLSSharedFormula& m = AddSharedMaster(f, col, row);
      ec.SetAsFormula(m.FPtgs ? DecodePtgs(*m.FPtgs) : f.Content());
    } else if (const TXLSSharedFormula* m = SharedFollowerMaster(f, col, row)) {
      std::vector<uint8_t> ptgs = *m->FPtgs;
      FFormulas->AdjustCell(ptgs, col - m->FRef.Col, row - m->FRef.Row, false);
      ec.SetAsFormula(DecodePtgs(ptgs));
    } else {
      TellFollowerLost(f, col, row);
      ec.SetAsFormula(u"");
    }
    TXLSFormulaHelper& h = SheetCells().FormulaHelper();
    h.Clear();
    StageResult(cell, col, row);
    switch (h.FCellType) {
      case TXLSCellType::xctBooleanFormula:
        ec.SetAsBoolean(h.AsBoolean());
        break;
      case TXLSCellType::xctErrorFormula:
        ec.SetAsError(h.AsError());
        break;
      case TXLSCellType::xctStringFormula:
        ec.SetAsString(h.AsString());
        break;
      default:
        ec.SetAsFloat(h.AsFloat());
        break;
    }
    h.Clear();
    FManager.FireReadCellEvent();
    return;
  }
  if (FArrayAreas.Find(col, row)) return;
  if (v.empty() && cell.T() != stctInlineStr) return;
  // The values and texts of the store's road, told alike.
  switch (cell.T()) {
    case stctB:
      if (OfItsKind(IsBoolText(v), u"Boolean", v, col, row))
        ec.SetAsBoolean(BoolOf(v));
      else
        ec.SetAsString(Shown(v));
      break;
    case stctE: {
      TXc12CellError e;
      if (ErrorOfItsKind(v, e, col, row))
        ec.SetAsError(e);
      else
        ec.SetAsString(Shown(v));
      break;
    }
    case stctS:
      ec.SetAsString(Shown(SharedText(v, col, row)));
      break;
    case stctStr:
      ec.SetAsString(Shown(v));
      break;
    case stctInlineStr:
      ec.SetAsString(Shown(cell.Is()->Available() ? InlineText(cell, col, row) : std::u16string(v)));
      break;
    case stctD: {
      double d = 0;
      if (OfItsKind(DateSerial(v, d), u"date", v, col, row))
        ec.SetAsFloat(d);
      else
        ec.SetAsString(Shown(v));
      break;
    }
    case stctN: {
      double d = 0;
      if (OfItsKind(ParseNumber(v, d), u"number", v, col, row))
        ec.SetAsFloat(d);
      else
        ec.SetAsString(Shown(v));
      break;
    }
    default: {
      double d = 0;
      if (ParseNumber(v, d))
        ec.SetAsFloat(d);
      else
        ec.SetAsString(Shown(v));
      break;
    }
  }
  FManager.FireReadCellEvent();
}

}  // namespace xls
