/*
 * The sheet side of the legacy reader: merged-cell, selection and pane helpers, a sheet whose area
 * lists, drawing with its object lists, charts and rules are built on first use, and the list of
 * sheets. A sheet keeps most settings (zoom, top row, left column, window options, workspace
 * options, dimensions) as words in its record storage slots, so each getter reads that record and
 * each setter writes it. ClearData resets a sheet in place, and AfterFileRead turns the loaded
 * DIMENSIONS record into FDimension.
 */
#include "xls/biff/sheets.h"

#include <algorithm>

#include "platform/casefold.h"
#include "platform/textcodec.h"
#include "xls/biff/biff5.h"
#include "xls/biff/chartobjects.h"
#include "xls/biff/shapeobjects.h"
#include "xls/biff/sheetrules.h"
#include "xls/model/xlserrors.h"
#include "xls/model/xlsutils.h"

namespace xls::biff {

namespace {

// WINDOW2 fields.
constexpr size_t W2_OPTIONS = 0, W2_TOPROW = 2, W2_LEFTCOL = 4, W2_ZOOMPREVIEW = 10, W2_ZOOM = 12;

}  // namespace

// ---------------------------------------------------------------------------------------------
void TMergedCells::Copy(int32_t Col1, int32_t Row1, int32_t Col2, int32_t Row2, int32_t DeltaCol,
                        int32_t DeltaRow) {
  // Copies are collected first and added after the loop, so the new areas are never tested again
  // as the list grows. An area is skipped when it does not overlap the rectangle: cols 2..4
  // against 5..7 gives min(4,7)=4 < max(2,5)=5. Only copies that ClipAreaToBIFF8 accepts are kept.
  std::vector<TXLSCellArea> copies;
  for (size_t i = 0; i < Count(); ++i) {
    const TXLSCellArea a = Items(i)->AsRecArea();
    if (std::min(a.Col2, Col2) < std::max(a.Col1, Col1) || std::min(a.Row2, Row2) < std::max(a.Row1, Row1))
      continue;
    TXLSCellArea n{a.Row1 + DeltaRow, a.Row2 + DeltaRow, a.Col1 + DeltaCol, a.Col2 + DeltaCol};
    if (ClipAreaToBIFF8(n.Col1, n.Row1, n.Col2, n.Row2)) copies.push_back(n);
  }
  for (const TXLSCellArea& n : copies) TSolidCellAreas97::Add(n);
}

// Throws before any area changes when CornerInsideArea reports the rectangle. Each corner shifts
// only when it lies in the rectangle's span on its axis: cols 3..6, rectangle cols 0..4, DeltaCol
// 2 gives 5..6, since 6 is outside 0..4. An area turned inside out or refused by ClipToLimits is
// erased, and i advances only when the area stays.
void TSolidCellAreas97::Move(int32_t Col1, int32_t Row1, int32_t Col2, int32_t Row2, int32_t DeltaCol,
                             int32_t DeltaRow) {
  if (CornerInsideArea(Col1, Row1, Col2, Row2)) throw XLSRWException("Can not change part of a merged cell");
  const auto in = [](int32_t v, int32_t lo, int32_t hi) { return v >= lo && v <= hi; };
  for (size_t i = 0; i < FItems.size();) {
    TCellArea& a = *FItems[i];
    int32_t c1 = a.Col1(), r1 = a.Row1(), c2 = a.Col2(), r2 = a.Row2();
    if (in(c1, Col1, Col2)) c1 += DeltaCol;
    if (in(r1, Row1, Row2)) r1 += DeltaRow;
    if (in(c2, Col1, Col2)) c2 += DeltaCol;
    if (in(r2, Row1, Row2)) r2 += DeltaRow;
    TXLSCellArea n{r1, r2, c1, c2};
    // An area shifted past the format's limits is clipped to them, as in the plain lists.
    if (c2 < c1 || r2 < r1 || !ClipToLimits(n)) {
      FItems.erase(FItems.begin() + ptrdiff_t(i));
      continue;
    }
    a.SetAsRecArea(n);
    ++i;
  }
}

// A one-cell selection whose active cell is that cell.
void TSelectedAreas::Init(int32_t col, int32_t row) {
  Add(col, row, col, row);
  FActiveCol = col;
  FActiveRow = row;
}

// Keeps only the first area and shrinks it to the single cell; with no areas it falls back to
// Init.
void TSelectedAreas::Move(int32_t col, int32_t row) {
  if (FItems.empty()) {
    Init(col, row);
    return;
  }
  FItems.resize(1);
  FItems[0]->SetSize(col, row, col, row);
  FActiveCol = col;
  FActiveRow = row;
}

// Active pane 3 is the default; SetActivePane allows only 0..3.
void TPane::Clear() {
  FPaneType = TPaneType::ptNone;
  FSplitColX = FSplitRowY = FLeftCol = FTopRow = 0;
  FActivePane = 3;
  FSelections.Clear();
}

void TPane::SetActivePane(uint8_t value) {
  if (value > 3) throw XLSRWException("Value out of range");
  FActivePane = value;
}

// ---------------------------------------------------------------------------------------------
void TBasicSheet::SetName(std::u16string_view value) {
  // The comparison is case-folded, so a change of case only, such as "sheet1" to "Sheet1", keeps
  // the old name.
  if (!kws::SameFolded(value, FName)) FName = value;
}

// The drawing with its object lists: the lists point at the drawing and sort each shape it reads.
struct TSheet::TDrawingParts {
  // Without a reader object the drawing and lists get null handlers and KeepShape stays unset.
  // Each shape read goes to both object lists and, when its object is a chart, to the sheet's
  // chart list.
  TDrawingParts(TSheet& sheet, TBIFF5* biff)
      : FEscherDrawing(biff ? &biff->MSOPictures() : nullptr,
                       biff ? &biff->FormulaHandler().InternalNames() : nullptr,
                       biff ? &biff->Fonts() : nullptr),
        FDrawingObjects(&sheet, biff ? &biff->Fonts() : nullptr, biff ? &biff->FormulaHandler() : nullptr,
                        &FEscherDrawing),
        FControlObjects(&sheet, &FEscherDrawing, biff ? &biff->FormulaHandler() : nullptr) {
    if (biff) FEscherDrawing.KeepShape = [biff](TShape& shape) { return biff->KeepShape(shape); };
    FEscherDrawing.OnReadShape = [this, &sheet](TEscherDrawing&, TShape& shape) {
      FDrawingObjects.AddFromFile(shape);
      FControlObjects.AddFromFile(shape);
      // A chart shape anchored to cells goes to the chart list by its object, whatever its shape
      // type (Excel writes 201, Gnumeric 146).
      if (shape.FInterface && shape.FInterface->AsChart())
        if (TShapeClientAnchor* anchored = shape.AsClientAnchor()) sheet.Charts().AddFromFile(*anchored);
    };
  }
  // In this order, so that the lists, which point at the drawing's shapes, go first.
  TEscherDrawing FEscherDrawing;
  TDrawingObjects FDrawingObjects;
  TControlObjects FControlObjects;
};

struct TSheet::TAreaParts {
  // A new sheet starts with A1 (0, 0) selected.
  TAreaParts() { SelectedAreas.Init(0, 0); }
  TMergedCells MergedCells;
  TPane Pane;
  TSelectedAreas SelectedAreas;
  TCellAreas97 VisibleAreas;
  TBaseRecordStorage CachedMSORecs;
};

// Every accessor below builds the parts on first call, so ClearData tests FAreas instead of
// calling them.
TSheet::TAreaParts& TSheet::MadeAreas() {
  if (!FAreas) FAreas = std::make_unique<TAreaParts>();
  return *FAreas;
}

TMergedCells& TSheet::MergedCells() { return MadeAreas().MergedCells; }
TPane& TSheet::Pane() { return MadeAreas().Pane; }
TSelectedAreas& TSheet::SelectedAreas() { return MadeAreas().SelectedAreas; }
TCellAreas97& TSheet::VisibleAreas() { return MadeAreas().VisibleAreas; }
TBaseRecordStorage& TSheet::CachedMSORecs() { return MadeAreas().CachedMSORecs; }

// The name counts from 1: id 0 gives "Sheet1".
TSheet::TSheet(TSheets* owner, int32_t id)
    : FOwner(owner), FRecords(std::make_unique<TRecordStorageSheet>()) {
  FName = u"Sheet" + kws::Utf8ToUtf16(std::to_string(id + 1));
}

// A const method that builds the drawing on first use; the reader object is the owner's owner, or
// none when the sheet has no owner.
TSheet::TDrawingParts& TSheet::MadeDrawing() const {
  if (!FDrawing)
    FDrawing =
        std::make_unique<TDrawingParts>(const_cast<TSheet&>(*this), FOwner ? FOwner->Owner() : nullptr);
  return *FDrawing;
}

TEscherDrawing& TSheet::EscherDrawing() const { return MadeDrawing().FEscherDrawing; }
TDrawingObjects& TSheet::DrawingObjects() const { return MadeDrawing().FDrawingObjects; }
TControlObjects& TSheet::ControlObjects() const { return MadeDrawing().FControlObjects; }

TSheet::~TSheet() = default;

// Tab colour 64 is the automatic palette index. The rules are dropped and made again by the next
// SheetRules call. The object lists are released before the drawing's shapes are cleared, since
// they point at those shapes.
void TSheet::ClearData() {
  FTabColor = 64;
  FSheetProtections = AllSheetProtections;
  FRecords->SetDefaultData();
  FCharts.reset();
  if (FAreas) {
    FAreas->CachedMSORecs.Clear();
    FAreas->MergedCells.Clear();
    FAreas->Pane.Clear();
    FAreas->SelectedAreas.Clear();
    FAreas->VisibleAreas.Clear();
  }
  FRules.reset();
  ReleaseDrawingObjects();
  if (FDrawing) FDrawing->FEscherDrawing.Clear();
  FDrawingRead = false;
  FHasDefaultRecords = false;
  FDimension = TXLSCellArea{0, 0, 0, 0};
}

// DIMENSIONS holds the row and column after the last used one: rowAfter 10 gives Row2 9, and 0 (an
// empty sheet) gives 0, not -1.
void TSheet::AfterFileRead() {
  const TRecordView d = FRecords->DIMENSIONS();
  FDimension.Row1 = int32_t(d.U32(0));
  const int32_t rowAfter = int32_t(d.U32(4));
  FDimension.Col1 = d.U16(8);
  const int32_t colAfter = d.U16(10);
  FDimension.Col2 = colAfter == 0 ? 0 : colAfter - 1;
  FDimension.Row2 = rowAfter <= 0 ? 0 : rowAfter - 1;
}

// Charts are cleared in place, not destroyed.
void TSheet::ReleaseDrawingObjects() {
  if (FDrawing) {
    FDrawing->FDrawingObjects.Release();
    FDrawing->FControlObjects.Release();
  }
  if (FCharts) FCharts->Clear();
}

// Building the charts builds the drawing first through EscherDrawing().
TDrwCharts& TSheet::Charts() {
  if (!FCharts) {
    TBIFF5* biff = FOwner ? FOwner->Owner() : nullptr;
    FCharts = std::make_unique<TDrwCharts>(&EscherDrawing(), biff ? &biff->FormulaHandler() : nullptr,
                                           biff ? &biff->Fonts() : nullptr);
  }
  return *FCharts;
}

// Only control buttons and list boxes are told; other shapes are left alone, and with no drawing
// built there is nothing to update.
void TSheet::NameIndexChanged(int32_t delta) {
  if (!FDrawing) return;
  TEscherDrawing& drawing = FDrawing->FEscherDrawing;
  for (size_t i = 0; i < drawing.ShapeCount(); ++i) {
    TShapeOutsideMso* object = drawing.Group().Items(i)->FInterface.get();
    if (auto* button = dynamic_cast<TShapeControlButton*>(object))
      button->NameIndexChanged(delta);
    else if (auto* list = dynamic_cast<TShapeControlListBox*>(object))
      list->NameIndexChanged(delta);
  }
}

// Passed to the same two shape kinds as NameIndexChanged.
void TSheet::NameDeleted(int32_t index) {
  if (!FDrawing) return;
  TEscherDrawing& drawing = FDrawing->FEscherDrawing;
  for (size_t i = 0; i < drawing.ShapeCount(); ++i) {
    TShapeOutsideMso* object = drawing.Group().Items(i)->FInterface.get();
    if (auto* button = dynamic_cast<TShapeControlButton*>(object))
      button->NameDeleted(index);
    else if (auto* list = dynamic_cast<TShapeControlListBox*>(object))
      list->NameDeleted(index);
  }
}

// Only these settings and the merged cells are taken; the name, tab colour, dimensions, drawing
// and rules stay as they are. A source with no area parts built clears this sheet's merged cells
// instead of building empty parts.
void TSheet::Assign(const TBasicSheet& source) {
  const auto* s = dynamic_cast<const TSheet*>(&source);
  if (!s) throw XLSRWException("Object is not TSheet");
  SetDefaultColWidth(s->DefaultColWidth());
  SetOptions(s->Options());
  SetWorkspaceOptions(s->WorkspaceOptions());
  FSheetProtections = s->FSheetProtections;
  SetZoom(s->Zoom());
  SetZoomPreview(s->ZoomPreview());
  FRecalcFormulas = s->FRecalcFormulas;
  FHidden = s->FHidden;
  if (s->FAreas)
    MergedCells().Assign(s->FAreas->MergedCells);
  else if (FAreas)
    FAreas->MergedCells.Clear();
}

// The setters below ignore values outside 0..255 (columns) or 0..65535 (rows) without any error.
int32_t TSheet::LeftCol() const { return FRecords->SlotWordAt(TRecordStorageSheet::PWINDOW2, W2_LEFTCOL); }
void TSheet::SetLeftCol(int32_t v) {
  if (v >= 0 && v <= 255) FRecords->SetSlotWordAt(TRecordStorageSheet::PWINDOW2, W2_LEFTCOL, uint16_t(v));
}
int32_t TSheet::TopRow() const { return FRecords->SlotWordAt(TRecordStorageSheet::PWINDOW2, W2_TOPROW); }
void TSheet::SetTopRow(int32_t v) {
  if (v >= 0 && v <= 65535) FRecords->SetSlotWordAt(TRecordStorageSheet::PWINDOW2, W2_TOPROW, uint16_t(v));
}
uint16_t TSheet::Zoom() const { return FRecords->SlotWordAt(TRecordStorageSheet::PWINDOW2, W2_ZOOM); }
void TSheet::SetZoom(uint16_t v) { FRecords->SetSlotWordAt(TRecordStorageSheet::PWINDOW2, W2_ZOOM, v); }
uint16_t TSheet::ZoomPreview() const {
  return FRecords->SlotWordAt(TRecordStorageSheet::PWINDOW2, W2_ZOOMPREVIEW);
}
void TSheet::SetZoomPreview(uint16_t v) {
  FRecords->SetSlotWordAt(TRecordStorageSheet::PWINDOW2, W2_ZOOMPREVIEW, v);
}

// Only WINDOW2 bits 0-4 map to options; the other bits of the word are dropped.
uint16_t TSheet::Options() const {
  const uint16_t w = FRecords->SlotWordAt(TRecordStorageSheet::PWINDOW2, W2_OPTIONS);
  uint16_t o = 0;
  if (w & 0x01) o |= 1u << soShowFormulas;
  if (w & 0x02) o |= 1u << soGridlines;
  if (w & 0x04) o |= 1u << soRowColHeadings;
  if (w & 0x08) o |= 1u << soFrozenPanes;
  if (w & 0x10) o |= 1u << soShowZeros;
  return o;
}

void TSheet::SetOptions(uint16_t o) {
  // The word is rebuilt from the fixed base 0x04A0 plus the five option bits, so every other bit
  // of the stored word is replaced.
  uint16_t w = 0x04A0;
  if (o & (1u << soShowFormulas)) w |= 0x01;
  if (o & (1u << soGridlines)) w |= 0x02;
  if (o & (1u << soRowColHeadings)) w |= 0x04;
  if (o & (1u << soFrozenPanes)) w |= 0x08;
  if (o & (1u << soShowZeros)) w |= 0x10;
  FRecords->SetSlotWordAt(TRecordStorageSheet::PWINDOW2, W2_OPTIONS, w);
}

// WSBOOL: bit 0 woShowAutoBreaks, bits 5-8 the next four, bit 10 woOutlineSymbols.
uint16_t TSheet::WorkspaceOptions() const {
  // Bits 5-8 map to the four options from woApplyStyles on: bit 0x0040 gives woApplyStyles + 1.
  const uint16_t w = FRecords->WSBOOL();
  uint16_t o = 0;
  if (w & 0x0001) o |= 1u << woShowAutoBreaks;
  for (int i = 0; i < 4; ++i)
    if (w & (0x0020 << i)) o |= 1u << (woApplyStyles + i);
  if (w & 0x0400) o |= 1u << woOutlineSymbols;
  return o;
}

void TSheet::SetWorkspaceOptions(uint16_t o) {
  uint16_t w = 0;
  if (o & (1u << woShowAutoBreaks)) w |= 0x0001;
  for (int i = 0; i < 4; ++i)
    if (o & (1u << (woApplyStyles + i))) w |= uint16_t(0x0020 << i);
  if (o & (1u << woOutlineSymbols)) w |= 0x0400;
  FRecords->SetWSBOOL(w);
}

// DIMENSIONS (BIFF8 layout): first row dword, row after the last dword, first column word,
// column after the last word.
void TSheet::SetFirstCol(int32_t v) {
  // FDimension keeps the value as given, while the record gets it clamped. The row setters also
  // zero the high word of their dword field.
  FDimension.Col1 = v;
  FRecords->SetSlotWordAt(TRecordStorageSheet::PDIMENSIONS, 8, uint16_t(std::clamp(v, 0, 255)));
}
void TSheet::SetFirstRow(int32_t v) {
  FDimension.Row1 = v;
  FRecords->SetSlotWordAt(TRecordStorageSheet::PDIMENSIONS, 0, uint16_t(std::clamp(v, 0, 65535)));
  FRecords->SetSlotWordAt(TRecordStorageSheet::PDIMENSIONS, 2, 0);
}
void TSheet::SetLastCol(int32_t v) {
  FDimension.Col2 = v;
  // The record stores one past the last column, clamped to 0..255: last column 9 stores 10.
  FRecords->SetSlotWordAt(TRecordStorageSheet::PDIMENSIONS, 10, uint16_t(std::clamp(v + 1, 0, 255)));
}
void TSheet::SetLastRow(int32_t v) {
  FDimension.Row2 = v;
  FRecords->SetSlotWordAt(TRecordStorageSheet::PDIMENSIONS, 4, uint16_t(std::clamp(v + 1, 0, 65535)));
  FRecords->SetSlotWordAt(TRecordStorageSheet::PDIMENSIONS, 6, 0);
}

// ---------------------------------------------------------------------------------------------
TSheet* TSheets::Add(TWorksheetType type) {
  // The index is the sheet's position in the list. FNextId only grows and ClearAll does not reset
  // it, so the default names go on counting after a Clear.
  auto s = std::make_unique<TSheet>(this, FNextId++);
  s->FWorksheetType = type;
  s->FIndex = int32_t(FItems.size());
  FItems.push_back(std::move(s));
  return FItems.back().get();
}

TSheet* TSheets::GetSheet(size_t index) const {
  // Indexes past the end go to ListIndexError.
  if (index >= FItems.size()) ListIndexError(index);
  return FItems[index].get();
}

// The first sheet whose name matches case-folded, or nullptr.
TSheet* TSheets::SheetByName(std::u16string_view name) const {
  for (const auto& s : FItems)
    if (kws::SameFolded(s->Name(), name)) return s.get();
  return nullptr;
}

// Each sheet clears its data before the list drops it.
void TSheets::ClearAll() {
  for (auto& s : FItems) s->ClearData();
  FItems.clear();
}

// Leaves exactly one new worksheet.
void TSheets::Clear() {
  ClearAll();
  Add(TWorksheetType::wtSheet);
}

}  // namespace xls::biff
