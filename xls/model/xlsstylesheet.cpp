/*
 * Keeps a workbook's formatting lists and edits cell formats without changing a shared record in
 * place. The style sheet owns every list and the editor. The editor copies one format and its
 * number format, font, fill and border into scratch records it owns, and the setters note which
 * groups really changed. EndEdit then returns an equal existing format, or fills a new or free
 * slot: unchanged parts point at the original's records, and changed parts point at equal or newly
 * added ones. Use counts are kept by UseStyle, FreeStyle and the font calls, and every 25th
 * BeginEdit on a given format compacts unlocked, uncounted and unreferenced records.
 */
#include "xls/model/xlsstylesheet.h"

#include <algorithm>

#include "platform/fontmetrics.h"
#include "platform/textcodec.h"

namespace xls {

// ---------------------------------------------------------------------------------------------
// Style sheet

TXc12DataStyleSheet::TXc12DataStyleSheet(int pixelsPerInch)
    : FXFs(std::make_unique<TXc12XFs>(this)),
      FDXFs(std::make_unique<TXc12DXFs>(this)),
      FStyleXFs(std::make_unique<TXc12XFs>(this)),
      FNumFmts(std::make_unique<TXc12NumberFormats>()),
      FFonts(std::make_unique<TXc12Fonts>()),
      FFills(std::make_unique<TXc12Fills>()),
      FBorders(std::make_unique<TXc12Borders>()),
      FStyles(std::make_unique<TXc12CellStyles>()),
      FTableStyles(std::make_unique<TXc12TableStyles>()),
      FMruColors(std::make_unique<TXc12ColorObjs>()),
      FInxColors(std::make_unique<TXc12IndexColorObjs>()),
      FPixelsPerInch(pixelsPerInch >= 1 ? pixelsPerInch : 96) {
  // Fonts only ever receive the vertical resolution. It is asked for on each call, so a later
  // OnPixelsPerInch is honoured.
  FFonts->PixelsPerInch = [this] {
    int x, y;
    PixelsPerInchXY(x, y);
    return y;
  };
  FFonts->Colors = &FColors;
  // The editor is built after every list exists, because it reaches them through the sheet. Clear
  // then runs with the editor already in place.
  FXFEditor = std::make_unique<TXc12XFEditor>(*this);
  Clear();
}

TXc12DataStyleSheet::~TXc12DataStyleSheet() = default;

void TXc12DataStyleSheet::Clear() {
  FColors.Reset();
  FNumFmts->Clear();
  FFonts->Clear();
  FFills->Clear();
  FBorders->Clear();
  FStyles->Clear();
  FTableStyles->Clear();
  FMruColors->Clear();
  FInxColors->Clear();
  FXFs->Clear();
  FStyleXFs->Clear();
  FDXFs->Clear();
}

// Call after reading a package, once FColors holds the book's colours: fills, recent colours and
// fonts are fixed up against them.
void TXc12DataStyleSheet::AfterRead() {
  FFills->FixupColors(FColors);
  FMruColors->FixupColors(FColors);
  FFonts->FixupColors(FColors);
}

// Points the format at the first record of each part list and gives it no parent format, so each
// list must hold at least one record.
void TXc12DataStyleSheet::SetXFDefaultValues(TXc12XF& xf) {
  xf.SetBorder(FBorders->Items(0));
  xf.SetFill(FFills->Items(0));
  xf.SetFont(FFonts->Items(0));
  xf.SetNumFmt(FNumFmts->Items(0));
  xf.SetXF(nullptr);
}

// The callback, when set, supplies both values. Otherwise x and y both get FPixelsPerInch, which
// the constructor set to 96 for any argument below 1.
void TXc12DataStyleSheet::PixelsPerInchXY(int& x, int& y) const {
  if (OnPixelsPerInch) {
    OnPixelsPerInch(x, y);
    return;
  }
  x = y = FPixelsPerInch;
}

// ---------------------------------------------------------------------------------------------
// Editor

TXc12XFEditor::TXc12XFEditor(TXc12DataStyleSheet& styles)
    : FStyles(styles),
      FXF(std::make_unique<TXc12XF>()),
      FCmpNumFmt(std::make_unique<TXc12NumberFormat>()),
      FCmpFont(std::make_unique<TXc12Font>()),
      FCmpFill(std::make_unique<TXc12Fill>()),
      FCmpBorder(std::make_unique<TXc12Border>()) {
  // The scratch format points only at the editor's own scratch parts, so setters never touch a
  // record in the sheet's lists.
  FXF->SetNumFmt(FCmpNumFmt.get());
  FXF->SetFont(FCmpFont.get());
  FXF->SetFill(FCmpFill.get());
  FXF->SetBorder(FCmpBorder.get());
}

TXc12XFEditor::~TXc12XFEditor() = default;

void TXc12XFEditor::BeginEdit(TXc12XF* xf) {
  if (!xf) {
    // Null edits the default format at position 0 and skips compaction.
    xf = FStyles.XFs().Items(0);
  } else {
    const bool wasLocked = xf->Locked();
    // The edited format is locked while compaction runs so that neither it nor the parts it points
    // at can be removed. Its previous lock state is then restored.
    xf->SetLocked(true);
    CompactStyles();
    xf->SetLocked(wasLocked);
  }
  FOrigXF = xf;
  FXF->AssignProps(*xf);
  // Only the text of the number format is copied into the scratch one. The fonts, fills and
  // borders are copied whole.
  if (xf->NumFmt()) FCmpNumFmt->SetValue(xf->NumFmt()->Value());
  if (xf->Font()) FCmpFont->Assign(*xf->Font());
  if (xf->Fill()) FCmpFill->Assign(*xf->Fill());
  if (xf->Border()) FCmpBorder->Assign(*xf->Border());
  // Flags start cleared here and are never cleared by a setter. Setting a value back to the
  // original still counts as a change until the next BeginEdit.
  FProtectChanged = FAlignChanged = FNumFmtChanged = FFontChanged = FFillChanged = FBorderChanged = false;
}

// Needs an earlier BeginEdit, since FOrigXF is dereferenced. An equal existing format is returned
// at once, ignoring the change flags.
TXc12XF* TXc12XFEditor::EndEdit() {
  TXc12XFs& xfs = FStyles.XFs();
  if (TXc12XF* found = xfs.Find(*FXF)) return found;
  // The edited format must not come back as a free slot while its parts are still read.
  const bool wasLocked = FOrigXF->Locked();
  FOrigXF->SetLocked(true);
  TXc12XF* xf = xfs.AddOrGetFree();
  FOrigXF->SetLocked(wasLocked);
  xf->AssignProps(*FXF);
  if (FProtectChanged) xf->FApply.Include(TXc12ApplyFormat::eafProtection);
  if (FAlignChanged) {
    xf->Alignment().Assign(FXF->Alignment());
    xf->FApply.Include(TXc12ApplyFormat::eafAlignment);
  }
  if (FNumFmtChanged) {
    // An equal number format is reused. Otherwise a new record gets the scratch text.
    TXc12NumberFormat* nf = FStyles.NumFmts().Find(*FCmpNumFmt);
    if (!nf) {
      nf = FStyles.NumFmts().Add();
      nf->SetValue(FCmpNumFmt->Value());
    }
    xf->SetNumFmt(nf);
    xf->FApply.Include(TXc12ApplyFormat::eafNumberFormat);
  } else {
    xf->SetNumFmt(FOrigXF->NumFmt());
  }
  // Unchanged groups keep the original's record. A changed group reuses an equal record in the
  // list, or appends a copy of the scratch one, and marks that group as applied.
  const auto part = [&](auto& list, auto& scratch, bool changed, auto orig, TXc12ApplyFormat flag) {
    if (!changed) return orig;
    auto* found = list.Find(*scratch);
    if (!found) {
      found = list.Add();
      found->Assign(*scratch);
    }
    xf->FApply.Include(flag);
    return found;
  };
  xf->SetFont(part(FStyles.Fonts(), FCmpFont, FFontChanged, FOrigXF->Font(), TXc12ApplyFormat::eafFont));
  xf->SetFill(part(FStyles.Fills(), FCmpFill, FFillChanged, FOrigXF->Fill(), TXc12ApplyFormat::eafFill));
  xf->SetBorder(
      part(FStyles.Borders(), FCmpBorder, FBorderChanged, FOrigXF->Border(), TXc12ApplyFormat::eafBorder));
  return xf;
}

// ---- edit properties

void TXc12XFEditor::SetFontName(std::u16string_view v) {
  // Names are compared by ASCII upper case, so "arial" against "Arial" flags no change. The new
  // spelling is still stored in the scratch font, but it only reaches the sheet if another font
  // setter flags a change.
  if (kws::AsciiUpperCopy(v) != kws::AsciiUpperCopy(FCmpFont->Name())) FFontChanged = true;
  FCmpFont->SetName(std::u16string(v));
}
void TXc12XFEditor::SetFontCharset(uint8_t v) {
  if (v != FCmpFont->Charset()) FFontChanged = true;
  FCmpFont->SetCharset(v);
}
void TXc12XFEditor::SetFontFamily(int32_t v) {
  if (v != FCmpFont->Family()) FFontChanged = true;
  FCmpFont->SetFamily(v);
}
void TXc12XFEditor::SetFontColorRGB(uint32_t v) {
  if (!Xc12ColorEqualsRGB(FCmpFont->Color(), v)) FFontChanged = true;
  FCmpFont->SetColor(MakeXc12RGBColor(v));
}
void TXc12XFEditor::SetFontColor(const TXc12Color& v) {
  if (!Xc12ColorEqual(FCmpFont->Color(), v)) FFontChanged = true;
  FCmpFont->SetColor(v);
}
void TXc12XFEditor::SetFontSize(double v) {
  if (v != FCmpFont->Size()) FFontChanged = true;
  FCmpFont->SetSize(v);
}
void TXc12XFEditor::SetFontStyle(TXc12FontStyles v) {
  if (v != FCmpFont->Style()) FFontChanged = true;
  FCmpFont->SetStyle(v);
}
void TXc12XFEditor::SetFontSubSuperScript(TXc12SubSuperscript v) {
  if (v != FCmpFont->SubSuperscript()) FFontChanged = true;
  FCmpFont->SetSubSuperscript(v);
}
void TXc12XFEditor::SetFontUnderline(TXc12Underline v) {
  if (v != FCmpFont->Underline()) FFontChanged = true;
  FCmpFont->SetUnderline(v);
}

// The first fill change of an edit switches the pattern to solid. Example: an original with no
// pattern and SetFillColor(red) yields a solid red fill. A SetFillPattern that flags a change
// afterwards still wins, because later calls return early.
void TXc12XFEditor::FillChanged() {
  if (FFillChanged) return;
  FFillChanged = true;
  FCmpFill->SetPatternType(TXc12FillPattern::efpSolid);
}
void TXc12XFEditor::SetFillColor(const TXc12Color& v) {
  if (!Xc12ColorEqual(v, FCmpFill->FgColor())) FillChanged();
  FCmpFill->SetFgColor(v);
}
void TXc12XFEditor::SetFillBgColor(const TXc12Color& v) {
  if (!Xc12ColorEqual(v, FCmpFill->BgColor())) FillChanged();
  FCmpFill->SetBgColor(v);
}
void TXc12XFEditor::SetFillColorRGB(uint32_t v) {
  // Compares the colour resolved through the book's colours with v. The value is then always
  // stored as a plain RGB colour, even when nothing was flagged.
  if (Xc12ColorToRGB(FCmpFill->FgColor(), 0, FStyles.Colors()) != v) FillChanged();
  FCmpFill->SetFgColor(MakeXc12RGBColor(v));
}
void TXc12XFEditor::SetFillBgColorRGB(uint32_t v) {
  if (Xc12ColorToRGB(FCmpFill->BgColor(), 0, FStyles.Colors()) != v) FillChanged();
  FCmpFill->SetBgColor(MakeXc12RGBColor(v));
}
void TXc12XFEditor::SetFillPattern(TXc12FillPattern v) {
  if (v != FCmpFill->PatternType()) FillChanged();
  FCmpFill->SetPatternType(v);
}

void TXc12XFEditor::SetNumberFormat(std::u16string_view v) {
  // Empty text or text made only of spaces and control characters leaves the number format and its
  // flag untouched.
  const bool blank = std::all_of(v.begin(), v.end(), [](char16_t c) { return c <= u' '; });
  if (blank) return;
  if (v != FCmpNumFmt->Value()) FNumFmtChanged = true;
  FCmpNumFmt->SetValue(std::u16string(v));
}

TXc12BorderPr& TXc12XFEditor::Side(TBorderSide s) {
  switch (s) {
    case TBorderSide::Left:
      return FCmpBorder->FLeft;
    case TBorderSide::Top:
      return FCmpBorder->FTop;
    case TBorderSide::Right:
      return FCmpBorder->FRight;
    case TBorderSide::Bottom:
      return FCmpBorder->FBottom;
    default:
      // Diag, and any value outside the four sides, selects the diagonal.
      return FCmpBorder->FDiagonal;
  }
}
void TXc12XFEditor::SetBorderColor(TBorderSide side, const TXc12Color& v) {
  if (!Xc12ColorEqual(v, Side(side).FColor)) FBorderChanged = true;
  Side(side).FColor = v;
}
void TXc12XFEditor::SetBorderColorRGB(TBorderSide side, uint32_t v) {
  if (Side(side).ColorRGB(FStyles.Colors()) != v) FBorderChanged = true;
  Side(side).SetColorRGB(v);
}
void TXc12XFEditor::SetBorderStyle(TBorderSide side, TXc12CellBorderStyle v) {
  if (v != Side(side).FStyle) FBorderChanged = true;
  Side(side).FStyle = v;
}

void TXc12XFEditor::SetProtectionLocked(bool v) {
  TXc12CellProtections p = FXF->Protection();
  // The flag is set only when the protection set really differs after the one bit is toggled.
  v ? p.Include(TXc12CellProtection::cpLocked) : p.Exclude(TXc12CellProtection::cpLocked);
  if (p != FXF->Protection()) FProtectChanged = true;
  FXF->SetProtection(p);
}
void TXc12XFEditor::SetProtectionHidden(bool v) {
  TXc12CellProtections p = FXF->Protection();
  v ? p.Include(TXc12CellProtection::cpHidden) : p.Exclude(TXc12CellProtection::cpHidden);
  if (p != FXF->Protection()) FProtectChanged = true;
  FXF->SetProtection(p);
}

// Each generated setter flags an alignment change only when the field differs, then writes the
// scratch format's alignment field.
#define XLS_ALIGN_SETTER(Name, Type, Field)                \
  void TXc12XFEditor::Name(Type v) {                       \
    if (v != FXF->Alignment().Field) FAlignChanged = true; \
    FXF->Alignment().Field = v;                            \
  }
XLS_ALIGN_SETTER(SetAlignHoriz, TXc12HorizAlignment, FHorizAlignment)
XLS_ALIGN_SETTER(SetAlignVert, TXc12VertAlignment, FVertAlignment)
XLS_ALIGN_SETTER(SetAlignRotation, int32_t, FRotation)
XLS_ALIGN_SETTER(SetAlignOptions, TXc12AlignmentOptions, FOptions)
XLS_ALIGN_SETTER(SetAlignIndent, int32_t, FIndent)
XLS_ALIGN_SETTER(SetAlignRelIndent, int32_t, FRelativeIndent)
XLS_ALIGN_SETTER(SetAlignReadingOrder, TXc12ReadOrder, FReadingOrder)
#undef XLS_ALIGN_SETTER

// ---- use counts

TXc12XF* TXc12XFEditor::UseDefault() {
  // Counts one use of the default format and of each of its parts.
  TXc12XF* xf = FStyles.XFs().Items(0);
  UseStyle(xf);
  return xf;
}

void TXc12XFEditor::UseStyle(TXc12XF* xf) {
  if (!xf) return;
  // UseStyle and FreeStyle count the format and each non-null part it points at, so each UseStyle
  // needs a matching FreeStyle on the same format.
  xf->AddRef();
  if (xf->NumFmt()) xf->NumFmt()->AddRef();
  if (xf->Font()) xf->Font()->AddRef();
  if (xf->Fill()) xf->Fill()->AddRef();
  if (xf->Border()) xf->Border()->AddRef();
}

void TXc12XFEditor::FreeStyle(TXc12XF* xf) {
  if (!xf) return;
  if (xf->NumFmt()) xf->NumFmt()->Release();
  if (xf->Font()) xf->Font()->Release();
  if (xf->Fill()) xf->Fill()->Release();
  if (xf->Border()) xf->Border()->Release();
  xf->Release();
}

void TXc12XFEditor::UseStyle(int32_t xf) {
  // Negative positions become SIZE_MAX, so they meet the same out-of-range handling as positions
  // past the end.
  UseStyle(FStyles.XFs().Items(size_t(xf < 0 ? SIZE_MAX : size_t(xf))));
}
void TXc12XFEditor::FreeStyle(int32_t xf) {
  FreeStyle(FStyles.XFs().Items(size_t(xf < 0 ? SIZE_MAX : size_t(xf))));
}

void TXc12XFEditor::UseFonts(std::span<const TXc12FontRun> runs) {
  for (const auto& r : runs)
    if (r.Font) r.Font->AddRef();
}

TXc12Font* TXc12XFEditor::UseRequiredFont(const TXc12Font& font) {
  // Only finds an equal font that already exists and counts a use of it. It returns null without
  // adding a font when none matches.
  TXc12Font* f = FStyles.Fonts().Find(font);
  if (f) f->AddRef();
  return f;
}

void TXc12XFEditor::FreeFonts(const TXc12FontRun* runs, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    TXc12Font* f = runs[i].Font;
    if (!f) continue;
    f->Release();
    // A font is deleted at once only if it is unlocked, has no counted use, belongs to the sheet's
    // font list and no cell or style format points at it. After Delete, f must not be used.
    if (!f->Locked() && f->RefCount() == 0 && f->Owner() == &FStyles.Fonts() && !FontReferenced(f))
      FStyles.Fonts().Delete(size_t(f->Index()));
  }
}

// Locks every number format, font, fill and border but no format, so later compaction keeps all of
// them.
void TXc12XFEditor::LockAll() {
  for (size_t i = 0; i < FStyles.NumFmts().Count(); ++i)
    if (auto* r = FStyles.NumFmts().Items(i)) r->SetLocked(true);
  for (size_t i = 0; i < FStyles.Fonts().Count(); ++i)
    if (auto* r = FStyles.Fonts().Items(i)) r->SetLocked(true);
  for (size_t i = 0; i < FStyles.Fills().Count(); ++i)
    if (auto* r = FStyles.Fills().Items(i)) r->SetLocked(true);
  for (size_t i = 0; i < FStyles.Borders().Count(); ++i)
    if (auto* r = FStyles.Borders().Items(i)) r->SetLocked(true);
}

namespace {
template <class Pred>
bool AnyFormat(TXc12DataStyleSheet& s, Pred pred) {
  // Scans the cell formats and the style formats, skipping empty slots.
  for (TXc12XFs* list : {&s.XFs(), &s.StyleXFs()})
    for (size_t i = 0; i < list->Count(); ++i)
      if (const TXc12XF* xf = list->Items(i); xf && pred(*xf)) return true;
  return false;
}

template <class List, class Referenced>
void CompactList(List& list, Referenced referenced) {
  // The last record is never looked at, so it is never removed. Example: with three records only
  // positions 0 and 1 are tested. After a delete, i stays put, so the record that moves into that
  // position is checked next.
  for (size_t i = 0; list.Count() > 0 && i < list.Count() - 1;) {
    auto* r = list.Items(i);
    if (r && !r->Locked() && r->RefCount() <= 0 && !referenced(r))
      list.Delete(i);
    else
      ++i;
  }
}
}  // namespace

bool TXc12XFEditor::FontReferenced(const TXc12Font* f) const {
  if (AnyFormat(FStyles, [f](const TXc12XF& xf) { return xf.Font() == f; })) return true;
  return false;
}
bool TXc12XFEditor::FillReferenced(const TXc12Fill* f) const {
  return AnyFormat(FStyles, [f](const TXc12XF& xf) { return xf.Fill() == f; });
}
bool TXc12XFEditor::BorderReferenced(const TXc12Border* b) const {
  return AnyFormat(FStyles, [b](const TXc12XF& xf) { return xf.Border() == b; });
}

void TXc12XFEditor::CompactStyles() {
  // Counts calls and does the work on the 25th. Calls 1 to 24 only raise the counter, and the 25th
  // resets it to 0 and compacts.
  if (++FCompactCount < 25) return;
  FCompactCount = 0;
  TXc12XFs& xfs = FStyles.XFs();
  // Cell formats first, so that the parts of the formats they free can go in the same pass.
  while (xfs.Count() > 0) {
    // Unused formats at the end are deleted, shrinking the list until a locked, counted or empty
    // last slot is reached.
    TXc12XF* last = xfs.Items(xfs.Count() - 1);
    if (!last || last->Locked() || last->RefCount() > 0) break;
    xfs.Delete(xfs.Count() - 1);
  }
  for (size_t i = 0; i < xfs.Count(); ++i)
    if (TXc12XF* xf = xfs.Items(i); xf && !xf->Locked() && xf->RefCount() <= 0) xfs.FreeAndNil(i);
  CompactList(FStyles.Fonts(), [this](const TXc12Font* f) { return FontReferenced(f); });
  CompactList(FStyles.Fills(), [this](const TXc12Fill* f) { return FillReferenced(f); });
  CompactList(FStyles.Borders(), [this](const TXc12Border* b) { return BorderReferenced(b); });
}

}  // namespace xls
