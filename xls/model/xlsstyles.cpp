/*
 * Implements value comparison, hashing, copying, clearing and diagnostic text for a workbook's
 * formatting records, plus the default contents and palette fix-ups of their lists. Each record
 * caches its hash: setters, Assign and Clear mark it stale, and the inherited Hash() calls
 * CalcHash again on the next request. A cell format's hash XORs the cached hashes of the parts and
 * parent it points to. A differential format owns its parts and creates them on demand. Each
 * list's SetIsDefault appends the leading locked built-in records, and FixupColors copies palette
 * values into indexed colours. Setting a positive size on font 0 of a font list recomputes that
 * list's standard metrics.
 */
#include "xls/model/xlsstyles.h"

#include <cmath>
#include <cstdio>

#include "platform/fontmetrics.h"
#include "platform/smallpool.h"
#include "platform/textcodec.h"
#include "xls/model/xlserrors.h"
#include "xls/model/xlsstylesheet.h"

namespace xls {

const char16_t* const XLSBuiltInNumFmts[50] = {
    u"",
    u"0",
    u"0.00",
    u"#,##0",
    u"#,##0.00",
    u"",
    u"",
    u"",
    u"",
    u"0%",
    u"0.00%",
    u"0.00E+00",
    u"# ?/?",
    u"# ?\?/??",
    u"m/d/yy",
    u"d-mmm-y",
    u"d-mmm",
    u"mmmm-yy",
    u"h:mm AM/PM",
    u"h:mm:ss AM/PM",
    u"h:mm",
    u"h:mm:SS",
    u"m/d/yy h:mm",
    u"",
    u"",
    u"",
    u"",
    u"",
    u"",
    u"",
    u"",
    u"",
    u"",
    u"",
    u"",
    u"",
    u"",
    u"_(#,##0_);(#,##0)",
    u"_(#,##0_);[Red](#,##0)",
    u"_(#,##0.00_);(#,##0.00)",
    u"_(#,##0.00_);[Red](#,##0.00)",
    u"",
    u"",
    u"",
    u"",
    u"mm:ss",
    u"[h]:mm:ss",
    u"mm:ss.0",
    u"# #0.0E+0",
    u"@",
};

namespace {

// Hashes the raw UTF-16 bytes, two per code unit, so a 3-character string feeds 6 bytes to the
// CRC.
uint32_t TextCRC(const std::u16string& s) { return CRC32Bytes(s.data(), int(s.size() * 2)); }

// An absolute tolerance, so 0.5 and 0.5000005 count as equal.
bool Near(double a, double b) { return std::fabs(a - b) <= 1e-6; }

// Only indexed colours change; an index at or beyond XLS_PALETTE_SIZE leaves ARGB as it was.
void FixIndexed(TXc12Color& c, const TXLSColors& colors) {
  if (c.ColorType != TXc12ColorType::exctIndexed) return;
  const size_t i = size_t(c.Indexed);
  if (i < XLS_PALETTE_SIZE) c.ARGB = colors.Palette[i];
}

}  // namespace

// ---- number formats

void TXc12NumberFormat::CalcHash() { FHash = TextCRC(FValue); }

std::u16string TXc12NumberFormat::AsString(int indent) const {
  // An empty code prints as "@"; every diagnostic line ends with a carriage return.
  return Spaces(indent) + (FValue.empty() ? u"@" : FValue) + u"\r";
}

namespace {
std::u16string Num(int64_t v) { return kws::Utf8ToUtf16(std::to_string(v)); }
std::u16string Hex8(uint32_t v) {
  char b[9];
  // Eight zero-padded upper-case hex digits, so 0xFF0000 prints as "00FF0000"; nine bytes hold
  // them plus the terminator.
  std::snprintf(b, sizeof b, "%.8X", v);
  return kws::Utf8ToUtf16(b);
}
std::u16string Line(int indent, std::u16string_view text) {
  return Spaces(indent) + std::u16string(text) + u"\r";
}
}  // namespace

std::u16string Xc12ColorAsString(const TXc12Color& c, int indent) {
  char tint[32];
  // Two decimals, so a tint of -0.249977 prints as "-0.25".
  std::snprintf(tint, sizeof tint, "%.2f", c.Tint);
  std::u16string s = Line(indent, u"ARGB: " + Hex8(c.ARGB)) +
                     Line(indent, u"Tint: " + kws::Utf8ToUtf16(tint)) + Line(indent, u"Color type:");
  switch (c.ColorType) {
    case TXc12ColorType::exctAuto:
      return s + Line(indent, u"Auto");
    case TXc12ColorType::exctIndexed:
      return s + Line(indent, u"Indexed: " + Num(int(c.Indexed)));
    case TXc12ColorType::exctRgb:
      // Prints the RGB value as stored, not the ARGB resolved value printed above it.
      return s + Line(indent, u"RGB: " + Hex8(c.OrigRGB));
    case TXc12ColorType::exctTheme:
      return s + Line(indent, u"Theme: " + Num(int(c.Theme)));
    default:
      return s + Line(indent, u"!UNASSIGNED!");
  }
}

// ---- fonts

bool TXc12Font::Equal(const TXc12Font& o) const {
  TXc12FontKey a, b;
  double ta = 0, tb = 0;
  // Both keys must build, so a font that EqualKey rejects equals no font, itself included; only
  // the tints are compared with a tolerance.
  return EqualKey(a, ta) && o.EqualKey(b, tb) && a == b && std::fabs(ta - tb) <= kTintTolerance;
}

// The colour's part as Xc12ColorEqual compares colours: the kind, then the index, the RGB value or
// the theme colour with its tint; automatic colours are all alike.
bool TXc12Font::EqualKey(TXc12FontKey& k, double& tint) const {
  // NaN never compares equal, so such fonts are refused here rather than left to give a key that
  // fails to match itself.
  if (std::isnan(FSize) || (FColor.ColorType == TXc12ColorType::exctTheme && std::isnan(FColor.Tint)))
    return false;
  k.Name.assign(FName);  // into the key's own room: a run's look-up takes nothing from the heap
  // Names compare without ASCII case, so "arial" and "Arial" give the same key.
  kws::AsciiUpperInPlace(k.Name);
  k.Charset = FCharset, k.Family = FFamily, k.Style = FStyle.Bits();
  k.Underline = uint8_t(FUnderline), k.SubSuperscript = uint8_t(FSubSuperscript), k.Scheme = uint8_t(FScheme);
  k.ColorType = uint8_t(FColor.ColorType);
  // Stores -0.0 as +0.0, so keys for sizes that compare equal also hold identical bits.
  k.Size = FSize == 0 ? 0 : FSize;
  tint = 0;
  // Only the value that matters for the colour kind goes into Color, and only a theme colour
  // passes on its tint. Any other kind returns false and so never compares equal.
  switch (FColor.ColorType) {
    case TXc12ColorType::exctAuto:
      k.Color = 0;
      return true;
    case TXc12ColorType::exctIndexed:
      k.Color = uint32_t(FColor.Indexed);
      return true;
    case TXc12ColorType::exctRgb:
      k.Color = FColor.OrigRGB;
      return true;
    case TXc12ColorType::exctTheme:
      k.Color = uint32_t(FColor.Theme);
      tint = FColor.Tint;
      return true;
    default:
      return false;
  }
}

void TXc12Font::Assign(const TXc12Font& o) {
  FName = o.FName, FCharset = o.FCharset, FFamily = o.FFamily, FStyle = o.FStyle, FUnderline = o.FUnderline;
  FSubSuperscript = o.FSubSuperscript, FColor = o.FColor, FScheme = o.FScheme;
  // Goes through SetSize so that, when this is font 0 of a list, the list's metrics follow the
  // copied size.
  SetSize(o.FSize);
  FHashvalid = false;
}

void TXc12Font::Clear() {
  FName.clear();
  FCharset = FFamily = 0;
  FStyle = {};
  FUnderline = TXc12Underline::xulNone;
  FSubSuperscript = TXc12SubSuperscript::xssNone;
  // Only the colour kind is reset; the colour's other fields keep their old values.
  FColor.ColorType = TXc12ColorType::exctAuto;
  FSize = 0;
  FScheme = TXc12FontScheme::efsNone;
  FHashvalid = false;
}

void TXc12Font::SetSize(double v) {
  FSize = v;
  FHashvalid = false;
  // Requires an owner and position 0. Add sets both, so a font has to be added to its list before
  // its size is set for this to run.
  if (v > 0 && FOwner && Index() == 0) static_cast<TXc12Fonts*>(FOwner)->CalcStdFontMetrics();
}

void TXc12Font::CalcHash() {
  uint32_t h = 0;
  for (char16_t c : FName) h += c;
  h += uint32_t(FCharset) + uint32_t(FFamily) + FStyle.Bits() + uint32_t(FUnderline) +
       uint32_t(FSubSuperscript);
  h +=
      uint32_t(Xc12ColorHash(FColor)) + uint32_t(int64_t(std::nearbyint(ClampFloat(FSize, -1e7, 1e7) * 100)));
  FHash = h + uint32_t(FScheme);
}

void TXc12Font::CopyToLOGFONT(TXLSLogFont& dest, uint32_t& fontColor) const {
  dest = TXLSLogFont();
  dest.CharSet = uint8_t(FCharset);
  // At most 31 code units are copied, and FaceName[31] stays zero from the reset above, so the
  // name stays terminated.
  for (size_t i = 0; i < FName.size() && i < 31; ++i) dest.FaceName[i] = FName[i];
  // Points become twentieths, so 11 pt gives a height of 220. The size is clamped to 0..1e6 first.
  dest.Height = int32_t(std::nearbyint(ClampFloat(FSize, 0, 1e6) * 20));
  dest.Italic = FStyle.Contains(TXc12FontStyle::xfsItalic);
  // Only a single underline maps to true; the double and accounting underlines give false.
  dest.Underline = FUnderline == TXc12Underline::xulSingle;
  dest.Weight = FStyle.Contains(TXc12FontStyle::xfsBold) ? 700 : 400;
  dest.StrikeOut = FStyle.Contains(TXc12FontStyle::xfsStrikeOut);
  // Takes the resolved ARGB, which FixupColors fills in for indexed colours.
  fontColor = FColor.ARGB;
}

// ---- fills

bool TXc12GradientFill::Equal(const TXc12GradientFill& o) const {
  // Stop counts and the gradient type are checked first; stops are then compared pairwise in
  // order.
  if (FStops.size() != o.FStops.size() || FGradientType != o.FGradientType) return false;
  for (size_t i = 0; i < FStops.size(); ++i)
    if (!Xc12ColorEqual(FStops[i].FColor, o.FStops[i].FColor) ||
        !Near(FStops[i].FPosition, o.FStops[i].FPosition))
      return false;
  return Near(FDegree, o.FDegree) && Near(FLeft, o.FLeft) && Near(FRight, o.FRight) && Near(FTop, o.FTop) &&
         Near(FBottom, o.FBottom);
}

void TXc12GradientFill::Assign(const TXc12GradientFill& o) {
  FStops = o.FStops;
  FGradientType = o.FGradientType;
  FDegree = o.FDegree;
  // The corners go through the setters, so after Assign all four FCorners flags are true whatever
  // the source's flags were.
  SetLeft(o.FLeft);
  SetRight(o.FRight);
  SetTop(o.FTop);
  SetBottom(o.FBottom);
}

bool TXc12Fill::Equal(const TXc12Fill& o) const {
  // A gradient fill never equals a pattern fill. For gradients only the gradient is compared, not
  // the pattern or its colours.
  if (IsGradientFill() != o.IsGradientFill()) return false;
  if (IsGradientFill()) return FGradientFill->Equal(*o.FGradientFill);
  return FPatternType == o.FPatternType && Xc12ColorEqual(FFgColor, o.FFgColor) &&
         Xc12ColorEqual(FBgColor, o.FBgColor);
}

void TXc12Fill::SetIsGradientFill(bool v) {
  // Turning the gradient on keeps an existing gradient; turning it off destroys it.
  if (v && !FGradientFill) FGradientFill = std::make_unique<TXc12GradientFill>();
  if (!v) FGradientFill.reset();
  FHashvalid = false;
}

void TXc12Fill::Assign(const TXc12Fill& o) {
  // Copying a gradient leaves this fill's pattern and colours as they were.
  if (o.IsGradientFill()) {
    SetIsGradientFill(true);
    FGradientFill->Assign(*o.FGradientFill);
  } else {
    SetIsGradientFill(false);
    FPatternType = o.FPatternType;
    FFgColor = o.FFgColor;
    FBgColor = o.FBgColor;
  }
  FHashvalid = false;
}

std::u16string TXc12Fill::AsString(int indent) const {
  if (IsGradientFill()) return Line(indent, u"[Gradient - not shown]");
  return Xc12ColorAsString(FFgColor, indent) + Xc12ColorAsString(FBgColor, indent);
}

void TXc12Fill::Clear() {
  FGradientFill.reset();
  FPatternType = TXc12FillPattern::efpNone;
  // Only the colour kinds are reset.
  FFgColor.ColorType = FBgColor.ColorType = TXc12ColorType::exctAuto;
  FHashvalid = false;
}

void TXc12Fill::CalcHash() {
  if (IsGradientFill())
    FHash = FGradientFill->Hash();
  else
    FHash = uint32_t(Xc12ColorHash(FFgColor)) + uint32_t(Xc12ColorHash(FBgColor)) + uint32_t(FPatternType);
}

// ---- borders

bool TXc12Border::Equal(const TXc12Border& o) const {
  return FOptions == o.FOptions && FLeft.Equal(o.FLeft) && FTop.Equal(o.FTop) && FRight.Equal(o.FRight) &&
         FBottom.Equal(o.FBottom) && FDiagonal.Equal(o.FDiagonal) && FHorizontal.Equal(o.FHorizontal) &&
         FVertical.Equal(o.FVertical);
}

void TXc12Border::Assign(const TXc12Border& o) {
  FOptions = o.FOptions;
  FLeft.Assign(o.FLeft), FTop.Assign(o.FTop), FRight.Assign(o.FRight), FBottom.Assign(o.FBottom);
  FDiagonal.Assign(o.FDiagonal), FHorizontal.Assign(o.FHorizontal), FVertical.Assign(o.FVertical);
  FHashvalid = false;
}

void TXc12Border::Clear() {
  FOptions = {};
  for (TXc12BorderPr* s : {&FLeft, &FTop, &FRight, &FBottom, &FDiagonal, &FHorizontal, &FVertical})
    s->Clear();
  FHashvalid = false;
}

void TXc12Border::CalcHash() {
  // XOR ignores order, so borders whose sides hold swapped values hash alike; Equal still tells
  // them apart.
  uint32_t h = FLeft.CalcHash() ^ FOptions.Bits();
  for (const TXc12BorderPr* s : {&FTop, &FRight, &FBottom, &FDiagonal, &FHorizontal, &FVertical})
    h ^= s->CalcHash();
  FHash = h;
}

// ---- alignment and cell formats

bool TXc12CellAlignment::Equal(const TXc12CellAlignment& o) const {
  return FHorizAlignment == o.FHorizAlignment && FVertAlignment == o.FVertAlignment &&
         FRotation == o.FRotation && FOptions == o.FOptions && FIndent == o.FIndent &&
         FRelativeIndent == o.FRelativeIndent && FReadingOrder == o.FReadingOrder;
}

void TXc12CellAlignment::Assign(const TXc12CellAlignment& o) {
  FHorizAlignment = o.FHorizAlignment, FVertAlignment = o.FVertAlignment, FRotation = o.FRotation;
  FOptions = o.FOptions, FIndent = o.FIndent, FRelativeIndent = o.FRelativeIndent,
  FReadingOrder = o.FReadingOrder;
}

bool TXc12CellAlignment::IsWrapText() const {
  // Rotated text never wraps. Justify and distributed alignment count as wrapping even without the
  // wrap flag.
  return FRotation == 0 && (FOptions.Contains(TXc12AlignmentOption::foWrapText) ||
                            FHorizAlignment == TXc12HorizAlignment::chaJustify ||
                            FHorizAlignment == TXc12HorizAlignment::chaDistributed);
}

uint32_t TXc12CellAlignment::Hash() {
  // Nothing in this file clears FHashValid, so call Hash only once the values are final; the first
  // call's sum is kept.
  if (!FHashValid) {
    FHash = uint32_t(FHorizAlignment) + uint32_t(FVertAlignment) + uint32_t(FRotation) + FOptions.Bits() +
            uint32_t(FIndent) + uint32_t(FRelativeIndent) + uint32_t(FReadingOrder);
    FHashValid = true;
  }
  return FHash;
}

namespace {
template <class T>
bool PartsEqual(const T* a, const T* b) {
  // Two missing parts are equal, and a missing part never equals a present one.
  if (!a || !b) return a == b;
  return a->Equal(*b);
}
}  // namespace

bool TXc12XF::Equal(const TXc12XF& o) const {
  if (!FAlignment.Equal(o.FAlignment) || FProtection != o.FProtection || !PartsEqual(FNumFmt, o.FNumFmt) ||
      !PartsEqual(FFont, o.FFont) || !PartsEqual(FFill, o.FFill) || !PartsEqual(FBorder, o.FBorder) ||
      FQuotePrefix != o.FQuotePrefix || FPivotButton != o.FPivotButton)
    return false;
  // Parents are compared by position, and only when both records have one. A record with a parent
  // and one without can still be equal.
  return !(FXF && o.FXF) || FXF->Index() == o.FXF->Index();
}

void TXc12XF::AssignProps(const TXc12XF& o) {
  FAlignment.Assign(o.FAlignment);
  // Copies neither the part pointers nor the parent; Assign adds those. Neither method copies
  // FApply or FE97XfData1.
  FProtection = o.FProtection, FQuotePrefix = o.FQuotePrefix, FPivotButton = o.FPivotButton;
  FHashvalid = false;
}

void TXc12XF::Assign(const TXc12XF& o) {
  AssignProps(o);
  FNumFmt = o.FNumFmt, FFont = o.FFont, FFill = o.FFill, FBorder = o.FBorder;
  // Uses SetXF, so if o's parent is this very record, no parent is stored.
  SetXF(o.FXF);
}

std::u16string TXc12XF::AsString(int indent) const {
  // A present part gives a header line with its position, followed by its own text one level
  // deeper; a missing part gives its name alone.
  const auto part = [indent](std::u16string_view name, const TXLSStyleObject* p) {
    return p ? Line(indent, std::u16string(name) + Num(p->Index())) + p->AsString(indent + 1)
             : Line(indent, name);
  };
  std::u16string s = Line(indent, u"This XF: " + Num(Index()));
  s += part(u"NumberFormat: ", FNumFmt) + part(u"Font: ", FFont) + part(u"Fill: ", FFill) +
       part(u"Border: ", FBorder);
  s += Line(indent, u"Alignment: ");
  if (FXF) s += Line(indent, u"XF: " + Num(FXF->Index()));
  if (!FProtection.Empty()) {
    s += Line(indent, u"Protection:");
    if (FProtection.Contains(TXc12CellProtection::cpLocked)) s += Line(indent + 1, u"Locked");
    if (FProtection.Contains(TXc12CellProtection::cpHidden)) s += Line(indent + 1, u"Hidden");
  }
  if (FQuotePrefix) s += Line(indent, u"QuotePrfix: True");
  if (FPivotButton) s += Line(indent, u"PivotButton: True");
  return s;
}

void TXc12XF::CalcHash() {
  // Parts and parent each fold their own cached hash in by XOR. The two flags add 1 each, so a
  // quote prefix alone and a pivot button alone give the same hash.
  uint32_t h = FAlignment.Hash() ^ FProtection.Bits();
  if (FNumFmt) h ^= FNumFmt->Hash();
  if (FFont) h ^= FFont->Hash();
  if (FFill) h ^= FFill->Hash();
  if (FBorder) h ^= FBorder->Hash();
  if (FXF) h ^= FXF->Hash();
  FHash = h + (FQuotePrefix ? 1 : 0) + (FPivotButton ? 1 : 0);
}

bool TXc12DXF::Equal(const TXc12DXF&) const { throw XLSRWException("TXc12DXF.Equal not supported"); }

void TXc12DXF::CalcHash() {
  uint32_t h = 0;
  if (FFont) h ^= FFont->Hash();
  if (FNumFmt) h ^= FNumFmt->Hash();
  if (FFill) h ^= FFill->Hash();
  if (FBorder) h ^= FBorder->Hash();
  if (FAlignment) h ^= FAlignment->Hash();
  FHash = h + FProtection.Bits();
}

TXc12Font* TXc12DXF::AddFont() {
  // Each Add* creates its part once and then returns the existing one; unlike a cell format, a
  // differential format owns its parts.
  if (!FFont) FFont = std::make_unique<TXc12Font>();
  return FFont.get();
}
TXc12NumberFormat* TXc12DXF::AddNumFmt() {
  if (!FNumFmt) FNumFmt = std::make_unique<TXc12NumberFormat>();
  return FNumFmt.get();
}
TXc12Fill* TXc12DXF::AddFill() {
  if (!FFill) FFill = std::make_unique<TXc12Fill>();
  return FFill.get();
}
TXc12Border* TXc12DXF::AddBorder() {
  if (!FBorder) FBorder = std::make_unique<TXc12Border>();
  return FBorder.get();
}
TXc12CellAlignment* TXc12DXF::AddAlignment() {
  if (!FAlignment) FAlignment = std::make_unique<TXc12CellAlignment>();
  return FAlignment.get();
}

bool TXc12CellStyle::Equal(const TXc12CellStyle& o) const {
  return FBuiltInId == o.FBuiltInId && FCustomBuiltIn == o.FCustomBuiltIn && FHidden == o.FHidden &&
         FLevel == o.FLevel && FName == o.FName && PartsEqual(FXF, o.FXF);
}

void TXc12CellStyle::CalcHash() {
  // The name enters through its CRC, and the cell format's hash joins by XOR.
  uint32_t h =
      TextCRC(FName) + uint32_t(FBuiltInId) + (FCustomBuiltIn ? 1 : 0) + (FHidden ? 1 : 0) + uint32_t(FLevel);
  FHash = FXF ? h ^ FXF->Hash() : h;
}

bool TXc12TableStyle::Equal(const TXc12TableStyle&) const {
  throw XLSRWException("TXc12TableStyle.Equal not supported");
}
void TXc12TableStyle::CalcHash() { throw XLSRWException("TXc12TableStyle.CalcHash not supported"); }

// ---- lists

TXc12NumberFormat* TXc12NumberFormats::Add(std::u16string value, int32_t index) {
  // A numFmtId must lie in 0..65535.
  if (index < 0 || index > 0xFFFF) {
    if (Errors)
      Errors->Warning(u"numFmtId " + kws::Utf8ToUtf16(std::to_string(index)) + u" out of range",
                      XLSWARN_XML_READ);
    return nullptr;
  }
  // Built-in ids redefine the existing record in place. This needs SetIsDefault to have filled all
  // 50 entries, since Items throws for a position outside the list.
  if (index <= 49) {
    TXc12NumberFormat* f = Items(size_t(index));
    f->SetValue(std::move(value));
    f->FStdRedefined = true;
    return f;
  }
  // Grows the list to at least index + 2 records. For example, id 164 on a 50-entry list appends
  // filler records until it holds 166, and the fillers keep empty codes.
  if (size_t(index) + 1 >= FItems.size())
    while (FItems.size() < size_t(index) + 2) Add();
  TXc12NumberFormat* f = Items(size_t(index));
  f->SetValue(std::move(value));
  return f;
}

void TXc12NumberFormats::SetIsDefault() {
  // One locked record per table entry, in order, so each position matches its built-in id.
  for (const char16_t* code : XLSBuiltInNumFmts) {
    TXc12NumberFormat* f = Add();
    f->SetValue(code);
    f->SetLocked(true);
  }
}

void TXc12Fonts::SetIsDefault() {
  auto f = std::make_unique<TXc12Font>(this);
  f->SetName(u"Calibri");
  TXc12Color c;
  c.ColorType = TXc12ColorType::exctTheme;
  c.Theme = TXc12ClrSchemeColor::cscDk1;
  c.Tint = 0;
  f->SetColor(c);
  f->SetFamily(2);
  f->SetLocked(true);
  // Add runs before SetSize so that the font already has an owner and position 0, letting SetSize
  // compute the metrics from Calibri 11.
  Add(std::move(f))->SetSize(11);
}

void TXc12Fonts::CalcStdFontMetrics() {
  if (FItems.empty() || !FItems[0]) return;
  const TXc12Font& f = *FItems[0];
  // Without a callback, 96 pixels per inch is used.
  const int ppi = PixelsPerInch ? PixelsPerInch() : 96;
  const kws::FontPixelMetrics m =
      kws::MeasureFont(f.Name(), f.Size(), f.Style().Contains(TXc12FontStyle::xfsBold), ppi);
  FStdFontWidth = m.DigitWidth;
  // The height is stored negated.
  FStdFontHeight = -m.Height;
}

void TXc12Fonts::FixupColors(const TXLSColors& colors) {
  for (auto& f : FItems)
    if (f) FixIndexed(*f->PColor(), colors);
}

TXc12Font* TXc12Fonts::MakeCommentFont(bool bold) {
  auto f = std::make_unique<TXc12Font>();
  f->SetName(u"Tahoma");
  f->SetSize(8);
  f->SetColor(MakeXc12RGBColor(0));
  f->SetFamily(2);
  if (bold) f->SetStyle({TXc12FontStyle::xfsBold});
  // An existing equal font (Tahoma 8, RGB 0) is reused instead of added. Either way the font is
  // locked.
  TXc12Font* found = Find(*f);
  if (!found) found = Add(std::move(f));
  found->SetLocked(true);
  return found;
}

void TXc12Fills::SetIsDefault() {
  // Fills "none" and "gray125" become positions 0 and 1.
  for (TXc12FillPattern p : {TXc12FillPattern::efpNone, TXc12FillPattern::efpGray125}) {
    TXc12Fill* f = Add();
    f->SetPatternType(p);
    f->SetLocked(true);
  }
}

void TXc12Fills::FixupColors(const TXLSColors& colors) {
  for (auto& f : FItems) {
    if (!f) continue;
    FixIndexed(*f->PFgColor(), colors);
    FixIndexed(*f->PBgColor(), colors);
    // Gradient stops are fixed up as well as the pattern colours.
    if (f->GradientFill())
      for (auto& s : f->GradientFill()->FStops) FixIndexed(s.FColor, colors);
  }
}

void TXc12Borders::SetIsDefault() { Add()->SetLocked(true); }

void TXc12XFs::SetIsDefault() { Add()->SetLocked(true); }

void TXc12XFs::Clear() {
  // The base Clear calls SetIsDefault, which adds the locked default format; each remaining record
  // then takes the style sheet's default parts.
  TXLSStyleObjects::Clear();
  if (FOwner)
    for (auto& xf : FItems)
      if (xf) FOwner->SetXFDefaultValues(*xf);
}

TXc12XF* TXc12XFs::AddOrGetFree() {
  // Starts at 1 so the default format at position 0 is never handed out. A slot is free when it is
  // empty, or unlocked with no references.
  for (size_t i = 1; i < FItems.size(); ++i) {
    if (FItems[i] && (FItems[i]->Locked() || FItems[i]->RefCount() > 0)) continue;
    if (!FItems[i]) FItems[i] = std::make_unique<TXc12XF>(this);
    // Gives a freshly created record its position.
    ReIndex();
    if (FOwner) FOwner->SetXFDefaultValues(*FItems[i]);
    return FItems[i].get();
  }
  // With no free slot, a new record is appended.
  return Add();
}

void TXc12CellStyles::SetIsDefault() {
  TXc12CellStyle* s = Add();
  // The "Normal" style is the only default entry, and it is locked so DefaultCount counts it.
  s->FName = u"Normal";
  s->SetLocked(true);
}

void TXc12ColorObjs::FixupColors(const TXLSColors& colors) {
  for (auto& c : FItems)
    if (c) FixIndexed(c->FColor, colors);
}

}  // namespace xls
