// The worksheet's drawing layer over its drawing part's element tree.
#include "xls/drawingml/xlsdrawing.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <limits>

#include "platform/textcodec.h"
#include "xls/drawingml/xlsdrawingprops.h"
#include "xls/model/xc12manager.h"
#include "xls/model/xlsbook.h"
#include "xls/model/xlscellarea.h"
#include "xls/model/xlserrors.h"
#include "xls/model/xlsrowscols.h"
#include "xls/model/xlsstylesheet.h"
#include "xls/model/xlsworksheetdata.h"

namespace xls {

using namespace xpgdml;
using namespace xpgdml::xdr;

namespace {

// English Metric Units per inch, the unit of anchor offsets.
constexpr int64_t kEmuPerInch = 914400;
// The largest 32-bit signed value; offsets are held to it.
constexpr int64_t kMaxOffset = 2147483647;

// A double rounded to an integer, halves to the even neighbour, held to 0..kMaxOffset.
uint32_t RoundOffset(double v) {
  // Negative values and NaN fail the test and give 0.
  if (!(v > 0)) return 0;
  if (v >= double(kMaxOffset)) return uint32_t(kMaxOffset);
  return static_cast<uint32_t>(std::nearbyint(v));
}

// Negative indexes give 0, and indexes past hi give hi.
uint32_t CellIndex(int32_t v, int32_t hi) { return static_cast<uint32_t>(std::clamp(v, 0, hi)); }

// A marker's offset as EMU; not given counts as 0.
int64_t Offset(uint32_t v) { return v == TCT_Marker_Pos::kNotGiven ? 0 : int64_t(v); }
// A position not given reads as 0. Larger values are cut to hi, compared unsigned so that none
// wraps negative.
int32_t Index(uint32_t v, int32_t hi) {
  return v == TCT_Marker_Pos::kNotGiven ? 0 : int32_t(std::min<uint32_t>(v, uint32_t(hi)));
}

}  // namespace

// ---- document -----------------------------------------------------------------------------

TXLSSheetDrawingDocument::TXLSSheetDrawingDocument(TXc12GraphicManager& graphics)
    : FGraphics(&graphics), FDoc(std::make_unique<TXPGDocXLSXDrawing>()) {
  // The document reaches the graphics manager through FGrManager, so it is set on every new
  // document.
  FDoc->FGrManager = FGraphics;
}

void TXLSSheetDrawingDocument::LoadDrawing(TXLSStream& part) {
  // The handler is copied at each load, so the document warns through whichever handler is set
  // now.
  FDoc->OnWarning = OnWarning;
  FDoc->_LoadFromStream(part, false);
}

void TXLSSheetDrawingDocument::Clear() {
  // A new, empty document replaces the old one and takes over its budget.
  auto budget = FDoc->Budget();
  FDoc = std::make_unique<TXPGDocXLSXDrawing>();
  FDoc->FGrManager = FGraphics;
  FDoc->SetBudget(std::move(budget));
}

// ---- positions ----------------------------------------------------------------------------

int32_t TXLSDrwTwoPosShape::Col1() const { return Index(FAnchor->From()->Col(), XLS_MAXCOL); }
// Positions are read through Index, so a marker part that is not given reads as cell 0.
int32_t TXLSDrwTwoPosShape::Row1() const { return Index(FAnchor->From()->Row(), XLS_MAXROW); }
int32_t TXLSDrwTwoPosShape::Col2() const { return Index(FAnchor->To_()->Col(), XLS_MAXCOL); }
int32_t TXLSDrwTwoPosShape::Row2() const { return Index(FAnchor->To_()->Row(), XLS_MAXROW); }
// Setters clamp into the sheet's range, so a negative index writes 0.
void TXLSDrwTwoPosShape::SetCol1(int32_t v) { FAnchor->From()->SetCol(CellIndex(v, XLS_MAXCOL)); }
void TXLSDrwTwoPosShape::SetRow1(int32_t v) { FAnchor->From()->SetRow(CellIndex(v, XLS_MAXROW)); }
void TXLSDrwTwoPosShape::SetCol2(int32_t v) { FAnchor->To_()->SetCol(CellIndex(v, XLS_MAXCOL)); }
void TXLSDrwTwoPosShape::SetRow2(int32_t v) { FAnchor->To_()->SetRow(CellIndex(v, XLS_MAXROW)); }

namespace {

// The offset (EMU) inside a cell of `size` pixels as a fraction of the cell.
double OffsetFraction(int64_t emu, int32_t size, int ppi) {
  // A cell of no width gives 0 rather than a division by zero.
  if (size <= 0) return 0;
  // EMU become whole pixels first, truncated. 457200 EMU at 96 pixels per inch are 48 pixels,
  // which is 0.75 of a 64-pixel cell.
  const int64_t px = emu * ppi / kEmuPerInch;
  return double(px) / size;
}

// The fraction (clamped to 0..1, not a number gives 0) of a cell of `size` pixels as EMU.
uint32_t FractionOffset(double v, int32_t size, int ppi) {
  // A fraction below 0 or NaN gives 0, and one above 1 gives 1.
  if (!(v >= 0)) v = 0;
  v = std::min(v, 1.0);
  // The cell size in EMU: 64 pixels at 96 pixels per inch are 609600, so 0.75 writes 457200, the
  // value read back above.
  const int64_t cell = int64_t(std::max(size, 0)) * kEmuPerInch / ppi;
  return RoundOffset(double(cell) * v);
}

}  // namespace

double TXLSDrwTwoPosShape::Col1Offs() const {
  // Each fraction is measured against the anchor's own cell and the pixels per inch of its axis.
  return OffsetFraction(Offset(FAnchor->From()->ColOff()), FOwner->ColPixels(Col1()), FOwner->PpiX());
}
double TXLSDrwTwoPosShape::Row1Offs() const {
  return OffsetFraction(Offset(FAnchor->From()->RowOff()), FOwner->RowPixels(Row1()), FOwner->PpiY());
}
double TXLSDrwTwoPosShape::Col2Offs() const {
  return OffsetFraction(Offset(FAnchor->To_()->ColOff()), FOwner->ColPixels(Col2()), FOwner->PpiX());
}
double TXLSDrwTwoPosShape::Row2Offs() const {
  return OffsetFraction(Offset(FAnchor->To_()->RowOff()), FOwner->RowPixels(Row2()), FOwner->PpiY());
}
void TXLSDrwTwoPosShape::SetCol1Offs(double v) {
  FAnchor->From()->SetColOff(FractionOffset(v, FOwner->ColPixels(Col1()), FOwner->PpiX()));
}
void TXLSDrwTwoPosShape::SetRow1Offs(double v) {
  FAnchor->From()->SetRowOff(FractionOffset(v, FOwner->RowPixels(Row1()), FOwner->PpiY()));
}
void TXLSDrwTwoPosShape::SetCol2Offs(double v) {
  FAnchor->To_()->SetColOff(FractionOffset(v, FOwner->ColPixels(Col2()), FOwner->PpiX()));
}
void TXLSDrwTwoPosShape::SetRow2Offs(double v) {
  FAnchor->To_()->SetRowOff(FractionOffset(v, FOwner->RowPixels(Row2()), FOwner->PpiY()));
}

// ---- images -------------------------------------------------------------------------------

TDrwOptImagePositioning TXLSDrawingImage::Positioning() const {
  // An anchor that is not given or is two-cell counts as move and size.
  switch (FAnchor->EditAs()) {
    case steaoneCell:
      return TDrwOptImagePositioning::doipMoveButDoNotSize;
    case steaabsolute:
      return TDrwOptImagePositioning::doipDoNotMoveOrSize;
    default:
      return TDrwOptImagePositioning::doipMoveAndSize;
  }
}

void TXLSDrawingImage::SetPositioning(TDrwOptImagePositioning v) {
  // A value outside the three leaves EditAs as it was.
  switch (v) {
    case TDrwOptImagePositioning::doipMoveButDoNotSize:
      FAnchor->SetEditAs(steaoneCell);
      break;
    case TDrwOptImagePositioning::doipMoveAndSize:
      FAnchor->SetEditAs(steatwoCell);
      break;
    case TDrwOptImagePositioning::doipDoNotMoveOrSize:
      FAnchor->SetEditAs(steaabsolute);
      break;
  }
}

TXc12GraphicImage* TXLSDrawingImage::Image() const {
  const TCT_Picture* pic = FAnchor->EG_ObjectChoices()->Pic();
  // A missing picture, fill or blip at any step gives no image.
  const TCT_Blip* blip = pic && pic->BlipFill() ? pic->BlipFill()->A_Blip() : nullptr;
  return blip ? blip->Image() : nullptr;
}

TXc12ImageType TXLSDrawingImage::ImageType() const {
  const TXc12GraphicImage* i = Image();
  return i ? i->FImageType : TXc12ImageType::x12itUnknown;
}

std::u16string TXLSDrawingImage::ImageTypeStr() const {
  const TXc12GraphicImage* i = Image();
  return i ? i->TypeExt() : std::u16string();
}

std::u16string TXLSDrawingImage::UniqueName() const {
  const TXc12GraphicImage* i = Image();
  return i ? i->UniqueName() : std::u16string();
}

// ---- text boxes ---------------------------------------------------------------------------

namespace {
TCT_TextBody* ShapeText(TCT_TwoCellAnchor* anchor) {
  // Only a shape's text body counts; a null anchor gives none.
  TCT_Shape* sp = anchor ? anchor->EG_ObjectChoices()->Sp() : nullptr;
  return sp ? sp->TxBody() : nullptr;
}
}  // namespace

std::u16string TXLSDrawingTextBox::PlainText() const {
  // When the owner has a legacy drawing, its text, picked by FCurrIndex, takes precedence.
  if (TXLSLegacyTexts* legacy = FOwner->BIFFDrawing()) return legacy->Text(FCurrIndex);
  if (const TCT_TextBody* body = ShapeText(FAnchor)) return TextBodyText(*body);
  return std::u16string();
}

void TXLSDrawingTextBox::SetPlainText(std::u16string_view text) {
  // Writes go to the same place reads come from.
  if (TXLSLegacyTexts* legacy = FOwner->BIFFDrawing())
    legacy->SetText(FCurrIndex, text);
  else if (TCT_TextBody* body = ShapeText(FAnchor))
    TXLSDrwTextBody(body).SetPlainText(text);
}

// ---- drawing ------------------------------------------------------------------------------

TXLSDrawing::TXLSDrawing(TXc12Manager* manager, TCT_Drawing* drw, TXLSErrorManager* errors)
    : FManager(manager), FDrw(drw), FGrManager(manager ? &manager->GrManager() : nullptr), FErrors(errors) {}

// Every pixel size needs columns and rows; without them ColPixels and RowPixels give 0.
void TXLSDrawing::SetProps(TXLSColumns* cols, TXLSRows* rows) {
  FColumns = cols;
  FRows = rows;
}

int32_t TXLSDrawing::ColPixels(int32_t col) const {
  // The index is clamped to the sheet, so any column gives a width.
  return FColumns ? FColumns->Items(std::clamp(col, 0, XLS_MAXCOL))->PixelWidth() : 0;
}

int32_t TXLSDrawing::RowPixels(int32_t row) const {
  return FRows ? FRows->Items(std::clamp(row, 0, XLS_MAXROW))->PixelHeight() : 0;
}

int TXLSDrawing::PpiX() const {
  // Falls back to 96 pixels per inch when there is no manager or the style sheet gives 0 or less.
  int x = 96, y = 96;
  if (FManager) FManager->StyleSheet().PixelsPerInchXY(x, y);
  return x > 0 ? x : 96;
}

int TXLSDrawing::PpiY() const {
  int x = 96, y = 96;
  if (FManager) FManager->StyleSheet().PixelsPerInchXY(x, y);
  return y > 0 ? y : 96;
}

// The id of the first present of shape, group shape and picture counts for the highest id.
void TXLSDrawing::NoteShapeId(const TEG_ObjectChoices* objects) {
  const TCT_NonVisualDrawingProps* pr = nullptr;
  // Only the first present of shape, group shape and picture is looked at.
  if (const TCT_Shape* sp = objects->Sp())
    pr = sp->NvSpPr() ? sp->NvSpPr()->CNvPr() : nullptr;
  else if (const TCT_GroupShape* g = objects->GrpSp())
    pr = g->NvGrpSpPr() ? g->NvGrpSpPr()->CNvPr() : nullptr;
  else if (const TCT_Picture* p = objects->Pic())
    pr = p->NvPicPr() ? p->NvPicPr()->CNvPr() : nullptr;
  if (pr && pr->Id() != 2147483632) FMaxShapeId = std::max(FMaxShapeId, pr->Id());
}

void TXLSDrawing::AfterRead() {
  // Nothing happens without a drawing element.
  if (!FDrw) return;
  TEG_Anchor* anchors = FDrw->EG_Anchor();
  // Each two-cell anchor joins at most one list, tested in this order: picture with a blip, text
  // box, chart frame, then shape with preset geometry. An anchor matching none joins no list, but
  // its id still counts.
  for (const auto& item : *anchors->TwoCellAnchorXpgList()) {
    TCT_TwoCellAnchor* a = item.get();
    const TEG_ObjectChoices* o = a->EG_ObjectChoices();
    NoteShapeId(o);
    const TCT_Picture* pic = o->Pic();
    const TCT_Shape* sp = o->Sp();
    if (pic && pic->Available() && pic->BlipFill() && pic->BlipFill()->A_Blip()) {
      FImages.Add()->AssignAnchor(a);
    } else if (sp && sp->NvSpPr() && sp->NvSpPr()->CNvSpPr() && sp->NvSpPr()->CNvSpPr()->TxBox() == 1) {
      FTextBoxes.Add(a);
    } else if (o->GraphicFrame() && o->GraphicFrame()->IsChart()) {
      FCharts._FileAdd(o->GraphicFrame()->A_Graphic()->A_GraphicData()->Chart())->AssignAnchor(a);
    } else if (sp && sp->Available() && sp->SpPr() && sp->SpPr()->A_EG_Geometry()->A_PrstGeom() &&
               sp->SpPr()->A_EG_Geometry()->A_PrstGeom()->Available()) {
      TXLSDrawingShape* s = FShapes.Add();
      s->AssignAnchor(a);
      const TST_ShapeType t = sp->SpPr()->A_EG_Geometry()->A_PrstGeom()->Prst();
      // A type beyond the names table leaves the shape's type as it is.
      if (t < std::size(kTST_ShapeTypeNames)) s->SetShapeType(t);
    }
  }
  // Word art: a one-cell shape whose text body's properties hold a 3-D scene.
  for (const auto& item : *anchors->OneCellAnchorXpgList()) {
    TCT_OneCellAnchor* a = item.get();
    NoteShapeId(a->EG_ObjectChoices());
    const TCT_Shape* sp = a->EG_ObjectChoices()->Sp();
    const TCT_TextBodyProperties* pr =
        sp && sp->Available() && sp->TxBody() ? sp->TxBody()->A_BodyPr() : nullptr;
    // A scene that is present but not Available does not make word art.
    if (pr && pr->Available() && pr->A_Scene3d() && pr->A_Scene3d()->Available())
      FWordArts.Add()->SetOneCellAnchor(a);
  }
  // Absolute anchors add no item, only their ids.
  for (const auto& a : *anchors->AbsoluteAnchorXpgList()) NoteShapeId(a->EG_ObjectChoices());
}

TXLSDrawingChart::TXLSDrawingChart(TXLSDrawing* owner, xpgchart::TXPGDocXLSXChart* chart)
    : TXLSDrwTwoPosShape(owner), FChartSpace(chart ? chart->ChartSpace() : nullptr) {}

TXLSDrawingChart* TXLSDrawingCharts::_FileAdd(xpgchart::TXPGDocXLSXChart* chart) {
  // The list owns each chart; the returned pointer lives as long as the list keeps it.
  FItems.push_back(std::make_unique<TXLSDrawingChart>(FOwner, chart));
  return FItems.back().get();
}

TXLSDrawingImage* TXLSDrawing::InsertImage97(std::u16string_view imageName, std::span<const uint8_t> image,
                                             const TXLSAnchor97& anchor) {
  // Returns null without a drawing element or a graphics manager, or when the image does not load.
  if (!FDrw || !FGrManager) return nullptr;
  TXc12GraphicImage* img = FGrManager->Images().LoadFromStream(image, imageName);
  return img ? PlaceImage97(*img, anchor) : nullptr;
}

TXLSDrawingImage* TXLSDrawing::InsertImage97(std::u16string_view imageName, const TXc12ImageBytes& image,
                                             const TXLSAnchor97& anchor) {
  if (!FDrw || !FGrManager) return nullptr;
  TXc12GraphicImage* img = FGrManager->Images().LoadFromStream(image, imageName);
  return img ? PlaceImage97(*img, anchor) : nullptr;
}

TXLSDrawingImage* TXLSDrawing::PlaceImage97(TXc12GraphicImage& image, const TXLSAnchor97& anchor) {
  TXc12GraphicImage* img = &image;
  const int ppiX = PpiX(), ppiY = PpiY();
  // Every index is clamped to the sheet before use.
  const int32_t c1 = std::clamp(anchor.Col1, 0, XLS_MAXCOL), c2 = std::clamp(anchor.Col2, 0, XLS_MAXCOL);
  const int32_t r1 = std::clamp(anchor.Row1, 0, XLS_MAXROW), r2 = std::clamp(anchor.Row2, 0, XLS_MAXROW);
  // An offset counts units of a cell, clamped to the whole cell; columns have 1024 units and rows
  // 256. 512 units in a 64-pixel column give 32 pixels, written as 32 * 914400 / 96 = 304800 EMU.
  auto px = [](int32_t size, int32_t offs, double unit) {
    return int64_t(std::nearbyint(size * std::clamp(offs / unit, 0.0, 1.0)));
  };
  TCT_TwoCellAnchor* a = FDrw->EG_Anchor()->TwoCellAnchorXpgList()->Add();
  a->From()->SetCol(uint32_t(c1));
  a->From()->SetRow(uint32_t(r1));
  a->From()->SetColOff(uint32_t(px(ColPixels(c1), anchor.Col1Offs, 1024) * kEmuPerInch / ppiX));
  a->From()->SetRowOff(uint32_t(px(RowPixels(r1), anchor.Row1Offs, 256) * kEmuPerInch / ppiY));
  a->To_()->SetCol(uint32_t(c2));
  a->To_()->SetRow(uint32_t(r2));
  a->To_()->SetColOff(uint32_t(px(ColPixels(c2), anchor.Col2Offs, 1024) * kEmuPerInch / ppiX));
  a->To_()->SetRowOff(uint32_t(px(RowPixels(r2), anchor.Row2Offs, 256) * kEmuPerInch / ppiY));

  TCT_Picture* pic = a->EG_ObjectChoices()->Create_Pic();
  // The picture is cleared before its parts are created.
  pic->Clear();
  TCT_PictureNonVisual* nv = pic->Create_NvPicPr();
  TCT_NonVisualDrawingProps* pr = nv->Create_CNvPr();
  // Id and name follow the image's index: index 0 gives id 1 and the name "Picture 1".
  const int32_t id = img->Index() + 1;
  pr->SetId(id);
  char digits[16];
  std::u16string name(u"Picture ");
  // to_chars writes ASCII digits, and append widens each one to a UTF-16 unit.
  name.append(digits, std::to_chars(digits, digits + sizeof digits, id).ptr);
  pr->SetName(name);
  pr->SetDescr(img->FDescr);
  // The aspect ratio is locked, the image is stretched over the anchor, and its geometry is a
  // rectangle.
  nv->Create_CNvPicPr()->Create_PicLocks()->SetNoChangeAspect(1);
  TCT_BlipFillProperties* fill = pic->Create_BlipFill();
  fill->Create_Blip()->SetImage(img);
  fill->A_EG_FillModeProperties()->Create_Stretch();
  pic->Create_SpPr()->A_EG_Geometry()->Create_PrstGeom()->SetPrst(ststRect);

  // The new anchor is listed with the loaded images.
  TXLSDrawingImage* result = FImages.Add();
  result->AssignAnchor(a);
  return result;
}

// ---- image editor -------------------------------------------------------------------------

TXLSDrawingEditorImage::TXLSDrawingEditorImage(TXLSDrawing* owner, TXLSDrawingImage* image)
    : FOwner(owner), FImage(image) {
  const TCT_Picture* pic = image->Anchor()->EG_ObjectChoices()->Pic();
  // FBlip stays null for an anchor without a picture fill.
  FBlip = pic && pic->BlipFill() ? pic->BlipFill()->A_Blip() : nullptr;
  // The sizes are measured from the anchor at once.
  Measure();
}

int32_t TXLSDrawingEditorImage::OriginalWidth() const {
  const TXc12GraphicImage* i = FImage->Image();
  return i ? i->FWidth : 0;
}

int32_t TXLSDrawingEditorImage::OriginalHeight() const {
  const TXc12GraphicImage* i = FImage->Image();
  return i ? i->FHeight : 0;
}

void TXLSDrawingEditorImage::Measure() {
  int64_t w = 0, h = 0;
  // Every cell from start to end, both included, first counts whole. The offsets then take off the
  // part before the start and the unused part of the end cell.
  for (int32_t c = FImage->Col1(); c <= FImage->Col2(); ++c) w += FOwner->ColPixels(c);
  for (int32_t r = FImage->Row1(); r <= FImage->Row2(); ++r) h += FOwner->RowPixels(r);
  if (FImage->Col1Offs() > 0)
    w -= int64_t(std::nearbyint(FImage->Col1Offs() * FOwner->ColPixels(FImage->Col1())));
  if (FImage->Col2Offs() > 0) {
    const int32_t last = FOwner->ColPixels(FImage->Col2());
    // Columns 2 to 4 of 64 pixels, with Col1Offs 0.25 and Col2Offs 0.5, give 192 - 16 + (32 - 64)
    // = 144 pixels.
    w += int64_t(std::nearbyint(FImage->Col2Offs() * last)) - last;
  }
  if (FImage->Row1Offs() > 0)
    h -= int64_t(std::nearbyint(FImage->Row1Offs() * FOwner->RowPixels(FImage->Row1())));
  if (FImage->Row2Offs() > 0) {
    const int32_t last = FOwner->RowPixels(FImage->Row2());
    h += int64_t(std::nearbyint(FImage->Row2Offs() * last)) - last;
  }
  // Held to the range of int32_t.
  FPixelWidth = int32_t(
      std::clamp<int64_t>(w, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
  FPixelHeight = int32_t(
      std::clamp<int64_t>(h, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
  // Pixels to centimetres: 144 pixels at 96 pixels per inch are 3.81 cm.
  FCmWidth = FPixelWidth / (FOwner->PpiX() / 2.54);
  FCmHeight = FPixelHeight / (FOwner->PpiY() / 2.54);
}

namespace {

// Places the end of a span of `size` pixels that starts `start` pixels into cell `first`: walks
// the cells while whole ones fit, stopping at `last`; gives the end cell and the pixels into it.
void Walk(int64_t size, int64_t start, int32_t first, int32_t last,
          const std::function<int32_t(int32_t)>& pixels, int32_t& endCell, int64_t& endOffset) {
  // rest counts from the start of the first cell. With 64-pixel cells, size 100 and start 16 give
  // 116. The first cell fits, leaving 52; the next does not, so the span ends 52 pixels into the
  // second cell.
  int64_t rest = size + start;
  int32_t cell = first;
  // The walk stops at last, so the end cell never passes the sheet's edge. Whatever is left stays
  // as the offset, even when it is more than that cell.
  while (cell < last) {
    const int32_t p = pixels(cell);
    if (rest - p < 0) break;
    rest -= p;
    ++cell;
  }
  endCell = cell;
  // The offset is never below 0.
  endOffset = std::max<int64_t>(rest, 0);
}

}  // namespace

// Scales one side by f: the start cell stays, its offset is held to the new size, and the end
// cell and offset follow from a walk over the cells.
void TXLSDrawingEditorImage::Scale(double f, bool columns) {
  // size refers to the stored width or height, so this updates it; the result is held to 0 up to
  // the int32_t maximum.
  int32_t& size = columns ? FPixelWidth : FPixelHeight;
  size = int32_t(std::clamp(std::nearbyint(size * f), 0.0, double(std::numeric_limits<int32_t>::max())));
  const int ppi = columns ? FOwner->PpiX() : FOwner->PpiY();
  const int32_t first = columns ? FImage->Col1() : FImage->Row1();
  const double firstOffs = columns ? FImage->Col1Offs() : FImage->Row1Offs();
  auto pixels = [this, columns](int32_t i) { return columns ? FOwner->ColPixels(i) : FOwner->RowPixels(i); };
  // The start offset in pixels comes from the current fraction and is held to no more than the new
  // size.
  const int64_t start = std::min<int64_t>(int64_t(std::nearbyint(pixels(first) * firstOffs)), size);
  int32_t end;
  int64_t offset;
  Walk(size, start, first, columns ? XLS_MAXCOL : XLS_MAXROW, pixels, end, offset);
  TCT_Marker_Pos* from = FImage->Anchor()->From();
  TCT_Marker_Pos* to = FImage->Anchor()->To_();
  // Pixels become EMU in integer arithmetic and are then held to the valid range.
  const uint32_t startEmu = RoundOffset(double(start * kEmuPerInch / ppi));
  const uint32_t endEmu = RoundOffset(double(offset * kEmuPerInch / ppi));
  // Only the start offset and the end cell and offset change; the start cell stays.
  if (columns) {
    from->SetColOff(startEmu);
    to->SetCol(uint32_t(end));
    to->SetColOff(endEmu);
  } else {
    from->SetRowOff(startEmu);
    to->SetRow(uint32_t(end));
    to->SetRowOff(endEmu);
  }
}

void TXLSDrawingEditorImage::SetCmWidth(double v) {
  // Nothing happens when the current width is not positive or v is not finite. f is the ratio:
  // going from 3.81 cm to 7.62 cm gives 2, turning 144 pixels into 288.
  if (!(FCmWidth > 0) || !std::isfinite(v)) return;
  const double f = v / FCmWidth;
  Scale(f, true);
  // With the aspect kept, the height scales by the same f.
  if (FKeepAspect) Scale(f, false);
  // Measures again from the new anchor, so the sizes include the rounding.
  Measure();
}

void TXLSDrawingEditorImage::SetCmHeight(double v) {
  if (!(FCmHeight > 0) || !std::isfinite(v)) return;
  const double f = v / FCmHeight;
  // Same as the width, with the sides swapped.
  if (FKeepAspect) Scale(f, true);
  Scale(f, false);
  Measure();
}

// ---- the engine's makers ------------------------------------------------------------------

TXLSDrawingFactory DrawingFactory() {
  TXLSDrawingFactory f;
  // Each sheet drawing document works over the book's graphics manager.
  f.NewDocument = [](TXc12GraphicManager& graphics) -> std::unique_ptr<TXc12DrawingDocument> {
    return std::make_unique<TXLSSheetDrawingDocument>(graphics);
  };
  f.NewSheetDrawing = [](TXLSWorksheet& sheet) -> std::unique_ptr<TXLSDrawingLayer> {
    // Gives nullptr when the sheet's drawing is not such a document or the sheet has no owner.
    auto* doc = dynamic_cast<TXLSSheetDrawingDocument*>(sheet.Xc12Sheet().Drawing());
    if (!doc || !sheet.Owner()) return nullptr;
    TXc12Manager& manager = sheet.Owner()->Manager();
    auto d = std::make_unique<TXLSDrawing>(&manager, doc->WsDr(), manager.Errors());
    // Hands the drawing the sheet's columns and rows, which its pixel sizes need.
    d->SetProps(&sheet.Columns(), &sheet.Rows());
    return d;
  };
  return f;
}

}  // namespace xls
