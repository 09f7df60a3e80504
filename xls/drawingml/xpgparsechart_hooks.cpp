// Hand-written parts of the chart unit: the cell ranges of data references, extensions, the
// series accessors, the plot area's order stamp and the document's style DOMs.
#include <algorithm>
#include <cmath>

#include "xls/drawingml/xpgparsechart.h"
#include "xls/model/xlsimages.h"
#include "xls/model/xlsutils.h"

namespace xls::xpgchart {

// Counters -------------------------------------------------------------------------------------

int32_t NextAxisId(TXPGDocBase* owner) {
  // The counter is pre-incremented, so the id returned is the stored value plus one (a stored 1000
  // gives 1001). An owner that is not a drawing document gets the constant 1001 and no counter
  // moves.
  auto* doc = dynamic_cast<TXPGDrawingDocBase*>(owner);
  return doc ? ++doc->FLastAxisId : 1001;
}
int32_t NextPlotAreaOrder(TXPGDocBase* owner) {
  // The counter is post-incremented, so successive calls return 0, 1, 2 and so on. An owner that
  // is not a drawing document always gets 0.
  auto* doc = dynamic_cast<TXPGDrawingDocBase*>(owner);
  return doc ? doc->FNextPlotAreaOrder++ : 0;
}

// Cell ranges of references ------------------------------------------------------------------------

void TXpgChartRange::Make(TXPGDocBase* owner, std::u16string_view ref) {
  // The previous cells are released to their manager first. A document without a manager therefore
  // leaves the range empty rather than keeping stale cells.
  Reset();
  auto* doc = dynamic_cast<TXPGDrawingDocBase*>(owner);
  if (!doc || !doc->FGrManager) return;
  FGrManager = doc->FGrManager;
  // The manager builds the cells from the reference text. FCells owns them, and Reset hands them
  // back through the same manager.
  FCells.reset(FGrManager->CreateRelativeCells(ref));
}

void TXpgChartRange::Set(TXPGDocBase* owner, std::unique_ptr<TXLSRelCells> cells) {
  // Ownership of the given cells passes in. When the owner is not a drawing document the manager
  // is null, so a later Reset only deletes them and makes no release call.
  Reset();
  auto* doc = dynamic_cast<TXPGDrawingDocBase*>(owner);
  FGrManager = doc ? doc->FGrManager : nullptr;
  FCells = std::move(cells);
}

void TXpgChartRange::Reset() {
  // The manager is told while the pointer is still valid, before the unique_ptr frees it.
  if (FCells && FGrManager) FGrManager->ReleaseRelativeCells(FCells.get());
  FCells.reset();
}

TXPGBase* TCT_StrRef::HandleElement(TXPGReader& r) {
  TXPGBase* x = HandleElementGenerated(r);
  // The generated handler stores the c:f text in FF before this runs. Each later c:f rebuilds the
  // range, replacing the earlier one.
  if (r.Is(TXpgNs::Chart, "f")) FRCells.Make(FOwner, FF);
  return x;
}

TXPGBase* TCT_NumRef::HandleElement(TXPGReader& r) {
  TXPGBase* x = HandleElementGenerated(r);
  if (r.Is(TXpgNs::Chart, "f")) FRCells.Make(FOwner, FF);
  return x;
}

// The absolute reference of the parsed cells is preferred. The raw formula text is used only when
// no cells were built.
std::u16string TCT_StrRef::GetF() const { return FRCells.Get() ? FRCells.Get()->RefAbs() : FF; }
std::u16string TCT_NumRef::GetF() const { return FRCells.Get() ? FRCells.Get()->RefAbs() : FF; }
std::u16string TCT_StrRef::Text() const { return FRCells.Get() ? FRCells.Get()->AsText() : std::u16string(); }

std::u16string TCT_SerTx::Text() const {
  // A literal value wins over the string reference's cell text.
  if (!FV.empty()) return FV;
  return FStrRef ? FStrRef->Text() : std::u16string();
}

// Extensions ---------------------------------------------------------------------------------------

TXPGBase* TCT_Extension::HandleElement(TXPGReader& r) {
  // Unknown children of an extension are kept as raw name and text pairs, so they count in
  // CheckAssigned.
  return FAnyElements.Add(r.QName(), r.HasText() ? std::u16string_view(r.Text()) : std::u16string_view());
}

void TCT_Extension::AssignAttributes(const TXpgXMLAttributeList& a) {
  for (int i = 0; i < a.Count(); ++i) {
    if (a.IsNsDecl(i)) {
      // Only the last namespace declaration on the element is kept.
      FXmlns = a.GetAttributes(i);
      FXmlnsVal = a.GetValues(i);
    } else if (a.Is(i, TXpgNs::None, "uri")) {
      FUri = a.GetValues(i);
    } else {
      ReportAttribute(a, i);
    }
  }
}

int TCT_Extension::CheckAssigned() { return CheckAssignedGenerated() + FAnyElements.Count(); }

// Series accessors ---------------------------------------------------------------------------------

namespace {
TCT_SRgbColor* SolidRgb(TEG_FillProperties* fill) {
  if (!fill || !fill->A_SolidFill()) return nullptr;
  // This yields null when there is no fill or no solid fill.
  return fill->A_SolidFill()->A_EG_ColorChoice()->A_SrgbClr();
}
}  // namespace

uint32_t TCT_SerieShared::FillColor() const {
  TCT_SRgbColor* c = FSpPr ? SolidRgb(FSpPr->A_EG_FillProperties()) : nullptr;
  // kNoColor means the shape has no solid sRGB fill.
  return c ? uint32_t(c->Val()) : kNoColor;
}

void TCT_SerieShared::SetFillColor(uint32_t rgb) {
  // The whole shape-properties object is dropped before the new fill is built. A line colour or
  // no-line setting made earlier is lost, and SetLineColor does the same to the fill.
  FSpPr.reset();
  Create_SpPr()->A_EG_FillProperties()->Create_SolidFill()->A_EG_ColorChoice()->Create_SrgbClr()->SetVal(
      int32_t(rgb));
}

uint32_t TCT_SerieShared::LineColor() const {
  TCT_SRgbColor* c = FSpPr && FSpPr->A_Ln() ? SolidRgb(FSpPr->A_Ln()->A_EG_LineFillProperties()) : nullptr;
  return c ? uint32_t(c->Val()) : kNoColor;
}

void TCT_SerieShared::SetLineColor(uint32_t rgb) {
  FSpPr.reset();
  Create_SpPr()
      ->Create_Ln()
      ->A_EG_LineFillProperties()
      ->Create_SolidFill()
      ->A_EG_ColorChoice()
      ->Create_SrgbClr()
      ->SetVal(int32_t(rgb));
}

bool TCT_SerieShared::NoLineFill() const {
  return FSpPr && FSpPr->A_Ln() && FSpPr->A_Ln()->A_EG_LineFillProperties()->A_NoFill();
}

void TCT_SerieShared::SetNoLineFill(bool v) {
  if (v) {
    TEG_FillProperties* fill = Create_SpPr()->Create_Ln()->A_EG_LineFillProperties();
    // An existing noFill is left as it is rather than recreated.
    if (!fill->A_NoFill()) fill->Create_NoFill();
  } else if (FSpPr && FSpPr->A_Ln()) {
    FSpPr->A_Ln()->A_EG_LineFillProperties()->Remove_NoFill();
  }
}

double TCT_SerieShared::Transparency() const {
  TCT_SRgbColor* c = FSpPr ? SolidRgb(FSpPr->A_EG_FillProperties()) : nullptr;
  // Without an alpha entry the colour counts as fully opaque (1.0). Alpha is in 1/100000, so 50000
  // gives 0.5.
  if (!c || c->A_EG_ColorTransform()->Find("alpha") < 0) return 1.0;
  return c->A_EG_ColorTransform()->GetAsDouble("alpha") / 100000.0;
}

void TCT_SerieShared::SetTransparency(double v) {
  TCT_SRgbColor* c = FSpPr ? SolidRgb(FSpPr->A_EG_FillProperties()) : nullptr;
  if (!c) return;
  // The value is clamped to 0..1 and scaled: 0.25 stores 25000. Nothing is written when the fill
  // has no sRGB solid colour.
  c->A_EG_ColorTransform()->SetAsDouble("alpha", ClampFloat(v, 0.0, 1.0) * 100000.0);
}

// Plot area ------------------------------------------------------------------------------------------

TXPGBase* TCT_PlotArea::HandleElement(TXPGReader& r) {
  TXPGBase* x = HandleElementGenerated(r);
  // Every direct child is stamped with its place in document order; an unknown one (skipped
  // with its content) stamps the plot area itself.
  TXPGBase* stamped = x && x != TXPGReader::SkipSilently() ? x : this;
  // The counter lives in the document, so stamps keep rising across every plot area read.
  stamped->SetTag(NextPlotAreaOrder(FOwner));
  return x;
}

// Document -------------------------------------------------------------------------------------------

TXpgSimpleDOM* TXPGDocXLSXChart::AddStyle() {
  // Any earlier style DOM is replaced. The pointer stays owned by the document and valid until the
  // next AddStyle.
  FStyle = std::make_unique<TXpgSimpleDOM>();
  return FStyle.get();
}

TXpgSimpleDOM* TXPGDocXLSXChart::AddColors() {
  FColors = std::make_unique<TXpgSimpleDOM>();
  return FColors.get();
}

}  // namespace xls::xpgchart
