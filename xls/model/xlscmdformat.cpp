/*
 * Builds one formatting command (font, fill, border, number format, alignment and protection
 * settings, each recording which items the caller set) and applies it to a rectangle of cells on a
 * worksheet. Apply first turns the queued command values into setter calls. It then visits each
 * cell: FormatCell picks a source format, CachedFormat and MakeFormat merge only the assigned
 * groups into scratch parts, and the result reuses an equal format from the style sheet or takes a
 * new one. Formats met during one Apply are locked so free-slot reuse cannot hand them out, and
 * they are unlocked when Apply ends. BeginEdit binds the target sheet, and Apply throws without
 * one.
 */
#include "xls/model/xlscmdformat.h"

#include <algorithm>
#include <cmath>

#include "xls/model/formatsettings.h"
#include "xls/model/xc12manager.h"
#include "xls/model/xlsbook.h"
#include "xls/model/xlscellmmu.h"
#include "xls/model/xlserrors.h"
#include "xls/model/xlsformattedobj.h"
#include "xls/model/xlsrowscols.h"
#include "xls/model/xlssheetsettings.h"
#include "xls/model/xlssst.h"
#include "xls/model/xlsstylesheet.h"
#include "xls/model/xlsworksheetdata.h"

namespace xls {

// ---- colour

void TXLSCmdFormatColor::Store(const TXc12Color& c) {
  // A colour counts as unchanged only when both the colour compare and the colour type agree; then
  // the change callback, which marks the item assigned, is not run.
  if (Xc12ColorEqual(*FColor, c) && FColor->ColorType == c.ColorType) return;
  *FColor = c;
  // The callback may be empty (the border colour passes nullptr), so setting that colour marks
  // nothing by itself.
  if (FChanged) FChanged();
}
void TXLSCmdFormatColor::SetColor(const TXc12Color& v) { Store(v); }
// The stored colour is resolved to an RGB value through the palette FColors.
uint32_t TXLSCmdFormatColor::TColor() const { return Xc12ColorToRGB(*FColor, 0, FColors); }
// Only the low 24 bits are kept, so any byte above them is dropped.
void TXLSCmdFormatColor::SetTColor(uint32_t v) { Store(MakeXc12RGBColor(v & 0xFFFFFF)); }
// Same value as TColor with red and blue bytes exchanged, e.g. 0x0000FF read one way is 0xFF0000
// the other.
uint32_t TXLSCmdFormatColor::RGB() const { return SwapRedBlue(TColor()); }
void TXLSCmdFormatColor::SetRGB(uint32_t v) { SetTColor(SwapRedBlue(v & 0xFFFFFF)); }
uint8_t TXLSCmdFormatColor::IndexColor() const {
  // 64 is reported for any colour not stored as a palette index.
  return FColor->ColorType == TXc12ColorType::exctIndexed ? uint8_t(FColor->Indexed) : uint8_t(64);
}
void TXLSCmdFormatColor::SetIndexColor(uint8_t v) { Store(IndexColorToXc12Color(v, FColors)); }

// ---- font

TXLSCmdFormatFont::TXLSCmdFormatFont(TXLSCmdFormat* owner)
    : FOwner(owner), FColor(owner->Styles().Colors(), FFont.PColor(), [this] { Assigned(aColor); }) {}

// The font restarts as a copy of the style sheet's default font with automatic colour and no item
// assigned, so MergeInto changes nothing until a setter runs.
void TXLSCmdFormatFont::Clear() {
  FFont.Assign(*FOwner->Styles().Fonts().DefaultFont());
  TXc12Color c;
  MakeXc12AutoColor(c, 0);
  FFont.SetColor(c);
  std::fill(std::begin(FAssigned), std::end(FAssigned), false);
  FStyleMask = 0;
}
// Marks both the item and the owner's font group; MakeFormat checks the group flag, MergeInto the
// item flags.
void TXLSCmdFormatFont::Assigned(int item) {
  FAssigned[item] = true;
  FOwner->SetAssigned(TXLSCmdFormat::asFont, true);
}
void TXLSCmdFormatFont::SetName(std::u16string_view v) {
  // Characters at or below space are trimmed from both ends, e.g. u"  Arial " becomes u"Arial".
  size_t b = 0, e = v.size();
  while (b < e && v[b] <= u' ') ++b;
  while (e > b && v[e - 1] <= u' ') --e;
  // An empty or all-blank name is ignored and does not mark the name as assigned.
  if (b == e) return;
  FFont.SetName(std::u16string(v.substr(b, e - b)));
  Assigned(aName);
}
void TXLSCmdFormatFont::SetSize(double v) { FFont.SetSize(v), Assigned(aSize); }
void TXLSCmdFormatFont::SetStyle(TXc12FontStyles v) {
  FFont.SetStyle(v);
  // Setting the whole style makes every style bit count in MergeInto, while SetStyleFlag adds only
  // its own bit to the mask.
  FStyleMask = 0xFF;
  Assigned(aStyle);
}
void TXLSCmdFormatFont::SetStyleFlag(TXc12FontStyle flag, bool v) {
  TXc12FontStyles s = FFont.Style();
  v ? s.Include(flag) : s.Exclude(flag);
  FFont.SetStyle(s);
  // Example: only SetBold(true) called, so the mask holds just the bold bit and merging into an
  // italic font keeps italic and adds bold.
  FStyleMask |= TXc12FontStyles{flag}.Bits();
  Assigned(aStyle);
}
void TXLSCmdFormatFont::SetBold(bool v) { SetStyleFlag(TXc12FontStyle::xfsBold, v); }
void TXLSCmdFormatFont::SetItalic(bool v) { SetStyleFlag(TXc12FontStyle::xfsItalic, v); }
void TXLSCmdFormatFont::SetUnderline(TXc12Underline v) { FFont.SetUnderline(v), Assigned(aUnderline); }
void TXLSCmdFormatFont::SetSubSuperscript(TXc12SubSuperscript v) {
  FFont.SetSubSuperscript(v), Assigned(aSubSup);
}
void TXLSCmdFormatFont::SetCharset(int32_t v) { FFont.SetCharset(v), Assigned(aCharset); }

void TXLSCmdFormatFont::MergeInto(TXc12Font& f) const {
  if (FAssigned[aName]) f.SetName(FFont.Name());
  if (FAssigned[aSize]) f.SetSize(FFont.Size());
  if (FAssigned[aColor]) f.SetColor(FFont.Color());
  // Bits outside the mask come from the target font, bits inside it from the command's font.
  if (FAssigned[aStyle])
    f.SetStyle(TXc12FontStyles::FromBits(
        uint8_t((f.Style().Bits() & ~FStyleMask) | (FFont.Style().Bits() & FStyleMask))));
  if (FAssigned[aUnderline]) f.SetUnderline(FFont.Underline());
  if (FAssigned[aSubSup]) f.SetSubSuperscript(FFont.SubSuperscript());
  if (FAssigned[aCharset]) f.SetCharset(FFont.Charset());
}

// ---- fill

TXLSCmdFormatFill::TXLSCmdFormatFill(TXLSCmdFormat* owner)
    : FOwner(owner),
      FBgColor(owner->Styles().Colors(), FFill.PFgColor(),
               [this] {
                 // This colour object writes the fill's foreground colour; a fill with no pattern
                 // is switched to solid so the colour shows.
                 FFgAssigned = true;
                 FOwner->SetAssigned(TXLSCmdFormat::asFill, true);
                 if (FFill.PatternType() == TXc12FillPattern::efpNone)
                   SetPatternStyle(TXc12FillPattern::efpSolid);
               }),
      FPatColor(owner->Styles().Colors(), FFill.PBgColor(), [this] {
        // Setting this colour, stored as the fill's background colour, marks both colours and the
        // pattern, so all three are merged from FFill.
        FFgAssigned = FBgAssigned = FPatAssigned = true;
        FOwner->SetAssigned(TXLSCmdFormat::asFill, true);
      }) {}

void TXLSCmdFormatFill::Clear() {
  FFill.Assign(*FOwner->Styles().Fills().DefaultFill());
  FFgAssigned = FBgAssigned = FPatAssigned = false;
  FNoColor = false;
}
void TXLSCmdFormatFill::SetPatternStyle(TXc12FillPattern v) {
  FFill.SetPatternType(v);
  FPatAssigned = true;
  FOwner->SetAssigned(TXLSCmdFormat::asFill, true);
}
void TXLSCmdFormatFill::SetNoColor(bool v) {
  FNoColor = v;
  FOwner->SetAssigned(TXLSCmdFormat::asFill, true);
}
void TXLSCmdFormatFill::MergeInto(TXc12Fill& fill, const TXc12Fill& defaultFill) const {
  // With FNoColor set, the cell's fill is replaced by the default fill regardless of the other
  // assigned items.
  if (FNoColor) {
    fill.Assign(defaultFill);
    return;
  }
  if (FFgAssigned) fill.SetFgColor(FFill.FgColor());
  if (FBgAssigned) fill.SetBgColor(FFill.BgColor());
  if (FPatAssigned) fill.SetPatternType(FFill.PatternType());
}

// ---- border

TXLSCmdFormatBorder::TXLSCmdFormatBorder(TXLSCmdFormat* owner)
    : FOwner(owner), FCmdColor(owner->Styles().Colors(), &FColor, nullptr) {
  // Unassigned sides make MergeLine leave the cell's lines as they are.
  std::fill(std::begin(FSides), std::end(FSides), TCmdTriState::ctsUnassigned);
}
void TXLSCmdFormatBorder::Clear(const TXc12Border& def) {
  std::fill(std::begin(FSides), std::end(FSides), TCmdTriState::ctsUnassigned);
  // The default border's left line gives the working colour and style that later SetSide calls
  // copy.
  FColor = def.FLeft.FColor;
  FStyle = def.FLeft.FStyle;
  FOptions = {};
}
// The side copies the current FColor and FStyle at call time, so style and colour must be set
// before SetSide.
void TXLSCmdFormatBorder::SetSide(TCmdBorderSide s, bool v) {
  FSides[size_t(s)] = v ? TCmdTriState::ctsTrue : TCmdTriState::ctsFalse;
  FBorders[size_t(s)].FColor = FColor;
  FBorders[size_t(s)].FStyle = FStyle;
  FOwner->SetAssigned(TXLSCmdFormat::asBorder, true);
}
// Outline and inside presets only switch sides on; sides outside the preset keep their state.
void TXLSCmdFormatBorder::Preset(TCmdBorderSidePreset p) {
  using S = TCmdBorderSide;
  if (p == TCmdBorderSidePreset::cbspNone) {
    // Covers the eight side values, diagonals included; false later clears each such line in the
    // cell.
    for (int i = 0; i < 8; ++i) SetSide(S(i), false);
    return;
  }
  if (p == TCmdBorderSidePreset::cbspOutline || p == TCmdBorderSidePreset::cbspOutlineAndInside)
    for (S s : {S::cbsLeft, S::cbsTop, S::cbsRight, S::cbsBottom}) SetSide(s, true);
  if (p == TCmdBorderSidePreset::cbspInside || p == TCmdBorderSidePreset::cbspOutlineAndInside)
    for (S s : {S::cbsInsideVert, S::cbsInsideHoriz}) SetSide(s, true);
}
void TXLSCmdFormatBorder::MergeLine(TCmdBorderSide s, TXc12BorderPr& line) const {
  switch (FSides[size_t(s)]) {
    case TCmdTriState::ctsTrue: {
      const TXc12BorderPr& cmd = FBorders[size_t(s)];
      // When the command's colour is not automatic and the cell already has a line, only the
      // colour changes, e.g. a thin black line with a red medium command becomes thin red.
      const bool recolour =
          cmd.FColor.ColorType != TXc12ColorType::exctAuto && line.FStyle != TXc12CellBorderStyle::cbsNone;
      line.FColor = cmd.FColor;
      if (!recolour) line.FStyle = cmd.FStyle;
      break;
    }
    case TCmdTriState::ctsFalse:
      // A side switched off removes the cell's line.
      line.Clear();
      break;
    default:
      break;
  }
}

// ---- number format

namespace {
// Placement follows Build: 0 symbol before, 1 after, 2 before with a space, anything else after
// with a space.
struct TCurrency {
  int32_t Lcid;
  const char16_t* Symbol;
  uint8_t Placement;
};
// Our own table of common locales (symbol and placement as the locales' conventions give them).
constexpr TCurrency kCurrencies[] = {
    {1028, u"NT$", 0},     {1031, u"\u20AC", 3}, {1033, u"$", 0},      {1036, u"\u20AC", 3},
    {1040, u"\u20AC", 2},  {1041, u"\u00A5", 0}, {1042, u"\u20A9", 0}, {1043, u"\u20AC", 2},
    {1045, u"z\u0142", 3}, {1046, u"R$", 2},     {1049, u"\u20BD", 3}, {1053, u"kr", 3},
    {2052, u"\u00A5", 0},  {2055, u"CHF", 2},    {2057, u"\u00A3", 0}, {3076, u"HK$", 0},
    {3081, u"$", 0},       {3082, u"\u20AC", 3}, {4105, u"$", 0},
};
}  // namespace

// Linear search; on a miss the outputs are left untouched and false is returned.
bool CurrencyOfLocale(int32_t lcid, std::u16string& symbol, uint8_t& placement) {
  for (const TCurrency& c : kCurrencies)
    if (c.Lcid == lcid) {
      symbol = c.Symbol;
      placement = c.Placement;
      return true;
    }
  return false;
}

void TXLSCmdFormatNumber::Clear() {
  FFormat = FOwner->Styles().NumFmts().DefaultNumFmt()->Value();
  FDecimals = 0;
  FThousands = false;
  // 0x20000000 means no negative colour, so Build emits a single section.
  FNegColor = 0x20000000;
  FNegColorSign = false;
  // -1 means no currency; 0 means the default format settings' currency.
  FCurrencyLCID = -1;
  FPercentage = false;
  FFractions = TXLSNumFmtFractions::xnffNone;
  FScientific = false;
}
// The text is stored as given and the number format group is marked, so Build also goes through
// here.
void TXLSCmdFormatNumber::SetFormat(std::u16string_view v) {
  FFormat = v;
  FOwner->SetAssigned(TXLSCmdFormat::asNumFmt, true);
}
void TXLSCmdFormatNumber::SetNegativeColor(uint32_t v) {
  // Only these values are accepted; any other throws before the setting changes.
  switch (v) {
    case 0:
    case 0xFF:
    case 0x8000:
    case 0xFFFF:
    case 0x800080:
    case 0xFF0000:
    case 0xFF00FF:
    case 0xFFFFFF:
    case 0x20000000:
      break;
    default:
      throw XLSRWException("Invalid negative color");
  }
  FNegColor = v;
  // The format string is rebuilt at once so it reflects the new colour.
  Build();
}
void TXLSCmdFormatNumber::Build() {
  // Example: FDecimals 2 gives u"0.00"; zero or negative gives u"0"; at most 30 zeros follow the
  // point.
  const std::u16string dec =
      FDecimals <= 0 ? u"0" : u"0." + std::u16string(size_t(std::min(FDecimals, 30)), u'0');
  std::u16string f;
  // Percentage wins over scientific and fractions, and these branches add no thousands separator,
  // negative colour or currency.
  if (FPercentage) {
    f = dec + u"%";
  } else if (FScientific) {
    f = dec + u"E+00";
  } else if (FFractions != TXLSNumFmtFractions::xnffNone) {
    static constexpr const char16_t* kFractions[] = {u"",
                                                     u"?/?",
                                                     u"?"
                                                     u"?/?"
                                                     u"?",
                                                     u"??"
                                                     u"?/?"
                                                     u"??",
                                                     u"?/2",
                                                     u"?/4",
                                                     u"?/8",
                                                     u"?/16",
                                                     u"?/10",
                                                     u"?/100"};
    // The fraction kind indexes the pattern table directly, so the enum order must match the table
    // order.
    f = u"#\" \"" + std::u16string(kFractions[size_t(FFractions)]);
  } else {
    // Example: thousands on with 2 decimals gives u"#,##0.00".
    f = (FThousands ? u"#,##" : u"") + dec;
    if (FNegColor != 0x20000000) {
      std::u16string c;
      switch (FNegColor) {
        case 0:
          c = u";[Black]";
          break;
        case 0xFF:
          c = u";[Red]";
          break;
        case 0x8000:
          c = u";[Green]";
          break;
        case 0xFFFF:
          c = u";[Yellow]";
          break;
        case 0x800080:
          c = u";[Purple]";
          break;
        case 0xFF0000:
          c = u";[Blue]";
          break;
        case 0xFF00FF:
          c = u";[Fuchsia]";
          break;
        // Covers 0xFFFFFF, the remaining value SetNegativeColor admits.
        default:
          c = u";[White]";
          break;
      }
      f = FNegColorSign ? f + u"_ " + c + u"\\-" + f + u"\\ " : f + c + f;
    }
    if (FCurrencyLCID >= 0) {
      std::u16string sym;
      uint8_t place = 0;
      // LCID 0, or one not in the table, takes the default format settings' currency string and
      // placement.
      if (FCurrencyLCID == 0 || !CurrencyOfLocale(FCurrencyLCID, sym, place)) {
        sym = DefaultFormatSettings().CurrencyString;
        place = DefaultFormatSettings().CurrencyFormat;
      }
      switch (place) {
        case 0:
          f = u"\\" + sym + f;
          break;
        case 1:
          f = f + u"\\" + sym;
          break;
        case 2:
          f = u"\\" + sym + u" " + f;
          break;
        default:
          f = f + u"\\" + u" " + sym;
          break;
      }
    }
  }
  SetFormat(f);
}

// ---- alignment

void TXLSCmdFormatAlignment::Clear(const TXc12CellAlignment& def) {
  // Copies the given alignment and clears item flags; FMergeCells is left untouched.
  FAlign.Assign(def);
  std::fill(std::begin(FAssigned), std::end(FAssigned), false);
}
void TXLSCmdFormatAlignment::Assigned(int item) {
  FAssigned[item] = true;
  FOwner->SetAssigned(TXLSCmdFormat::asAlignment, true);
}
void TXLSCmdFormatAlignment::SetHorizontal(TXc12HorizAlignment v) {
  FAlign.FHorizAlignment = v, Assigned(aHoriz);
}
void TXLSCmdFormatAlignment::SetVertical(TXc12VertAlignment v) { FAlign.FVertAlignment = v, Assigned(aVert); }
void TXLSCmdFormatAlignment::SetIndent(int32_t v) {
  // A negative indent is ignored and does not mark the item.
  if (v < 0) return;
  FAlign.FIndent = v, Assigned(aIndent);
}
void TXLSCmdFormatAlignment::SetRotation(int32_t v) {
  // Rotation is clamped, e.g. 200 becomes 180 and -270 becomes -180.
  FAlign.FRotation = std::clamp(v, -180, 180), Assigned(aRotation);
}
void TXLSCmdFormatAlignment::SetTextDirection(TXc12ReadOrder v) {
  FAlign.FReadingOrder = v, Assigned(aTextDir);
}
void TXLSCmdFormatAlignment::Option(TXc12AlignmentOption o, bool v, int item) {
  v ? FAlign.FOptions.Include(o) : FAlign.FOptions.Exclude(o);
  Assigned(item);
}
void TXLSCmdFormatAlignment::SetWrapText(bool v) { Option(TXc12AlignmentOption::foWrapText, v, aWrap); }
void TXLSCmdFormatAlignment::SetShrinkToFit(bool v) {
  Option(TXc12AlignmentOption::foShrinkToFit, v, aShrink);
}
void TXLSCmdFormatAlignment::SetJustifyDistributed(bool v) {
  Option(TXc12AlignmentOption::foJustifyLastLine, v, aJustDist);
}
// Recorded and marked, but MergeInto does not carry it into the cell alignment.
void TXLSCmdFormatAlignment::SetMergeCells(bool v) { FMergeCells = v, Assigned(aMerge); }
// Only assigned items are copied; options go bit by bit so unassigned options keep the cell's
// value.
void TXLSCmdFormatAlignment::MergeInto(TXc12CellAlignment& a) const {
  if (FAssigned[aHoriz]) a.FHorizAlignment = FAlign.FHorizAlignment;
  if (FAssigned[aVert]) a.FVertAlignment = FAlign.FVertAlignment;
  if (FAssigned[aIndent]) a.FIndent = FAlign.FIndent;
  if (FAssigned[aRotation]) a.FRotation = FAlign.FRotation;
  if (FAssigned[aTextDir]) a.FReadingOrder = FAlign.FReadingOrder;
  const auto opt = [&](int item, TXc12AlignmentOption o) {
    if (!FAssigned[item]) return;
    FAlign.FOptions.Contains(o) ? a.FOptions.Include(o) : a.FOptions.Exclude(o);
  };
  opt(aWrap, TXc12AlignmentOption::foWrapText);
  opt(aShrink, TXc12AlignmentOption::foShrinkToFit);
  opt(aJustDist, TXc12AlignmentOption::foJustifyLastLine);
}

// ---- protection

void TXLSCmdFormatProtection::SetLocked(bool v) {
  // Unassigned protection bits stay as the cell has them when merged.
  FLocked = v ? TCmdTriState::ctsTrue : TCmdTriState::ctsFalse;
  FOwner->SetAssigned(TXLSCmdFormat::asProtection, true);
}
void TXLSCmdFormatProtection::SetHidden(bool v) {
  FHidden = v ? TCmdTriState::ctsTrue : TCmdTriState::ctsFalse;
  FOwner->SetAssigned(TXLSCmdFormat::asProtection, true);
}
// The cell's protections come in by value and are returned with only the assigned bits changed.
TXc12CellProtections TXLSCmdFormatProtection::MergeInto(TXc12CellProtections p) const {
  const auto one = [&](TCmdTriState s, TXc12CellProtection f) {
    if (s == TCmdTriState::ctsTrue) p.Include(f);
    if (s == TCmdTriState::ctsFalse) p.Exclude(f);
  };
  one(FLocked, TXc12CellProtection::cpLocked);
  one(FHidden, TXc12CellProtection::cpHidden);
  return p;
}

// ---- command values

void TXLSCmdFormatValue::Check(TXLSCmdFormatValueType t) const {
  // Each accessor runs Check first through the comma operator, so a mismatched type throws before
  // the field is read or written.
  if (ValueType() != t) throw XLSRWException("Wrong value type");
}
bool TXLSCmdFormatValue::AsBoolean() const { return Check(TXLSCmdFormatValueType::xcfvtBoolean), FBoolean; }
void TXLSCmdFormatValue::SetAsBoolean(bool v) { Check(TXLSCmdFormatValueType::xcfvtBoolean), FBoolean = v; }
int32_t TXLSCmdFormatValue::AsInteger() const {
  return Check(TXLSCmdFormatValueType::xcfvtInteger), FInteger;
}
void TXLSCmdFormatValue::SetAsInteger(int32_t v) {
  Check(TXLSCmdFormatValueType::xcfvtInteger), FInteger = v;
}
double TXLSCmdFormatValue::AsFloat() const { return Check(TXLSCmdFormatValueType::xcfvtFloat), FFloat; }
void TXLSCmdFormatValue::SetAsFloat(double v) { Check(TXLSCmdFormatValueType::xcfvtFloat), FFloat = v; }
std::u16string TXLSCmdFormatValue::AsString() const {
  return Check(TXLSCmdFormatValueType::xcfvtString), FString;
}
void TXLSCmdFormatValue::SetAsString(std::u16string_view v) {
  Check(TXLSCmdFormatValueType::xcfvtString), FString = v;
}

// Add takes ownership and returns the stored pointer; the value object is made with the matching
// type so the setter's check passes.
TXLSCmdFormatValue* TXLSCmdFormatValues::AddInteger(TXLSCmdFormatCommand c, int32_t v) {
  auto* x = Add(std::make_unique<TXLSCmdFormatValueOf<TXLSCmdFormatValueType::xcfvtInteger>>(c));
  x->SetAsInteger(v);
  return x;
}
TXLSCmdFormatValue* TXLSCmdFormatValues::AddFloat(TXLSCmdFormatCommand c, double v) {
  auto* x = Add(std::make_unique<TXLSCmdFormatValueOf<TXLSCmdFormatValueType::xcfvtFloat>>(c));
  x->SetAsFloat(v);
  return x;
}
TXLSCmdFormatValue* TXLSCmdFormatValues::AddBoolean(TXLSCmdFormatCommand c, bool v) {
  auto* x = Add(std::make_unique<TXLSCmdFormatValueOf<TXLSCmdFormatValueType::xcfvtBoolean>>(c));
  x->SetAsBoolean(v);
  return x;
}

// Unknown names give nullptr.
TXc12XF* TXLSDefaultFormats::Find(std::u16string_view name) const {
  const auto it = FItems.find(name);
  return it == FItems.end() ? nullptr : it->second;
}

// ---- command

TXLSCmdFormat::TXLSCmdFormat(TXc12Manager* manager)
    : FManager(manager),
      FStyles(&manager->StyleSheet()),
      FAlignment(this),
      FNumFmt(this),
      FFont(this),
      FFill(this),
      FBorder(this),
      FProtect(this) {
  // The search format points at the command's own scratch parts, which MakeFormat fills before
  // looking up a whole equal format.
  FSearchXF.SetNumFmt(&FSearchNumFmt);
  FSearchXF.SetFont(&FSearchFont);
  FSearchXF.SetFill(&FSearchFill);
  FSearchXF.SetBorder(&FSearchBorder);
  Clear();
}
TXLSCmdFormat::~TXLSCmdFormat() = default;

// Without a sheet the previous target stays bound; blanks are added for empty cells unless
// FAddBlank is changed afterwards.
void TXLSCmdFormat::BeginEdit(TXLSWorksheet* sheet) {
  FAddBlank = true;
  if (sheet) {
    FSheet = &sheet->Xc12Sheet();
    FColumns = &sheet->Columns();
    FRows = &sheet->Rows();
    FAreas = &sheet->SelectedAreas();
    FCells = &FSheet->Cells();
  }
  Clear();
  // Merge cells is set off and then the alignment group flag is cleared, so the command starts
  // with no group assigned.
  FAlignment.SetMergeCells(false);
  FAssigned[asAlignment] = false;
}

void TXLSCmdFormat::DropTarget() {
  FSheet = nullptr;
  FColumns = nullptr;
  FRows = nullptr;
  FAreas = nullptr;
  FCells = nullptr;
}

void TXLSCmdFormat::Clear() {
  FFont.Clear();
  FFill.Clear();
  FBorder.Clear(*FStyles->Borders().DefaultBorder());
  FNumFmt.Clear();
  FAlignment.Clear(FStyles->XFs().DefaultXF()->Alignment());
  FProtect.Clear();
  std::fill(std::begin(FAssigned), std::end(FAssigned), false);
  // The largest-font tracker restarts for the next Apply.
  FMaxFont = nullptr;
}

// Only formats not already locked are recorded, so Apply's unlock leaves earlier locks alone.
void TXLSCmdFormat::Lock(TXc12XF* xf) {
  if (xf->Locked()) return;
  xf->SetLocked(true);
  FLocked.push_back(xf);
}

TXc12XF* TXLSCmdFormat::MakeFormat(TXc12XF* src, uint8_t pos) {
  // The scratch format starts as the source; missing parts become an empty number format, the
  // default font, the default fill or a cleared border.
  FSearchXF.AssignProps(*src);
  FSearchXF.SetXF(src->XF());
  src->NumFmt() ? FSearchNumFmt.SetValue(src->NumFmt()->Value()) : FSearchNumFmt.SetValue(u"");
  src->Font() ? FSearchFont.Assign(*src->Font()) : FSearchFont.Assign(*FStyles->Fonts().DefaultFont());
  src->Fill() ? FSearchFill.Assign(*src->Fill()) : FSearchFill.Assign(*FStyles->Fills().DefaultFill());
  src->Border() ? FSearchBorder.Assign(*src->Border()) : FSearchBorder.Clear();
  // Each assigned group then overrides its part of the scratch format.
  if (FAssigned[asNumFmt]) FSearchNumFmt.SetValue(FNumFmt.Format());
  if (FAssigned[asAlignment]) FAlignment.MergeInto(FSearchXF.Alignment());
  if (FAssigned[asFill]) FFill.MergeInto(FSearchFill, *FStyles->Fills().DefaultFill());
  if (FAssigned[asFont]) FFont.MergeInto(FSearchFont);
  if (FAssigned[asBorder]) {
    using S = TCmdBorderSide;
    TXc12Border& b = FSearchBorder;
    // Position flags pick the sides: inner horizontal lines go into the bottom line and inner
    // vertical into the right line, so a middle cell of a 3x3 block changes only its bottom and
    // right lines.
    if (pos & posTop) FBorder.MergeLine(S::cbsTop, b.FTop);
    if (pos & posLeft) FBorder.MergeLine(S::cbsLeft, b.FLeft);
    if (pos & posRight) FBorder.MergeLine(S::cbsRight, b.FRight);
    if (pos & posBottom) FBorder.MergeLine(S::cbsBottom, b.FBottom);
    if (pos & posInnerH) FBorder.MergeLine(S::cbsInsideHoriz, b.FBottom);
    if (pos & posInnerV) FBorder.MergeLine(S::cbsInsideVert, b.FRight);
    // Diagonals apply in merge mode only and when switched on; both share one diagonal line, so
    // with both on the later merged one wins and both direction options are set.
    if (FMode == TXLSCmdFormatMode::xcfmMerge) {
      TXc12CellBorderOptions o = b.Options();
      if (FBorder.SideState(S::cbsDiagLeft) == TCmdTriState::ctsTrue) {
        FBorder.MergeLine(S::cbsDiagLeft, b.FDiagonal);
        o.Include(TXc12CellBorderOption::ecboDiagonalDown);
      }
      if (FBorder.SideState(S::cbsDiagRight) == TCmdTriState::ctsTrue) {
        FBorder.MergeLine(S::cbsDiagRight, b.FDiagonal);
        o.Include(TXc12CellBorderOption::ecboDiagonalUp);
      }
      b.SetOptions(o);
    }
    b.SetOptions(b.Options());  // the lines were changed in place: the hash is computed anew
  }
  if (FAssigned[asProtection]) FSearchXF.SetProtection(FProtect.MergeInto(FSearchXF.Protection()));
  FSearchXF.SetNumFmt(&FSearchNumFmt);  // parts changed in place: the hash is computed anew

  // An equal existing format is reused; otherwise a free or new slot is taken.
  TXc12XF* result = FStyles->XFs().Find(FSearchXF);
  if (!result) {
    // The source and every format this Apply met are locked, so the free slot is none of them.
    result = FStyles->XFs().AddOrGetFree();
    // With alignment or protection assigned the merged scratch properties are used; otherwise the
    // source's own properties are copied.
    if (FAssigned[asAlignment] || FAssigned[asProtection]) {
      result->AssignProps(FSearchXF);
      result->FApply.Include(TXc12ApplyFormat::eafAlignment);
      if (FAssigned[asProtection]) result->FApply.Include(TXc12ApplyFormat::eafProtection);
    } else {
      result->AssignProps(*src);
    }
    result->SetXF(src->XF());
    // An unassigned group keeps the source's part; an assigned one reuses an equal part in its
    // list or adds one, and sets its apply flag.
    const auto part = [&](auto& list, auto& work, bool assigned, auto orig, TXc12ApplyFormat flag) {
      if (!assigned) return orig;
      auto* found = list.Find(work);
      if (!found) {
        found = list.Add();
        found->Assign(work);
      }
      result->FApply.Include(flag);
      return found;
    };
    // The number format is looked up by the scratch value; an unassigned one keeps the source's
    // pointer.
    TXc12NumberFormat* nf = src->NumFmt();
    if (FAssigned[asNumFmt]) {
      nf = FStyles->NumFmts().Find(FSearchNumFmt);
      if (!nf) {
        nf = FStyles->NumFmts().Add();
        nf->SetValue(FSearchNumFmt.Value());
      }
      result->FApply.Include(TXc12ApplyFormat::eafNumberFormat);
    }
    result->SetNumFmt(nf);
    result->SetFont(
        part(FStyles->Fonts(), FSearchFont, FAssigned[asFont], src->Font(), TXc12ApplyFormat::eafFont));
    result->SetFill(
        part(FStyles->Fills(), FSearchFill, FAssigned[asFill], src->Fill(), TXc12ApplyFormat::eafFill));
    result->SetBorder(part(FStyles->Borders(), FSearchBorder, FAssigned[asBorder], src->Border(),
                           TXc12ApplyFormat::eafBorder));
  }
  // With row heights enabled, the largest assigned font among made formats is kept for
  // RaiseRowHeights; formats served from the cache are not re-checked.
  if (FAssigned[asFont] && FSetRowHeight && result->Font() &&
      (!FMaxFont || result->Font()->Size() > FMaxFont->Size()))
    FMaxFont = result->Font();
  return result;
}

TXc12XF* TXLSCmdFormat::CachedFormat(TXc12XF* src, uint8_t pos) {
  // Each source and position pair is made once per Apply; a bordered block sharing one format
  // needs at most nine, a borderless one just one.
  const auto key = std::make_pair(src, pos);
  if (auto it = FMade.find(key); it != FMade.end()) return it->second;
  // The source is locked before making and the result after, so later free-slot picks in this
  // Apply cannot take either.
  Lock(src);
  TXc12XF* r = MakeFormat(src, pos);
  Lock(r);
  FMade.emplace(key, r);
  return r;
}

// Example: range columns 2..4, rows 5..7, cell (2,7) gets bottom, left and inner vertical; a
// one-cell range gets all four outer flags and no inner one.
uint8_t TXLSCmdFormat::PosFlags(int32_t c, int32_t r, int32_t c1, int32_t r1, int32_t c2, int32_t r2) const {
  uint8_t p = 0;
  if (r == r1) p |= posTop;
  if (r == r2) p |= posBottom;
  if (c == c1) p |= posLeft;
  if (c == c2) p |= posRight;
  if (r != r2) p |= posInnerH;
  if (c != c2) p |= posInnerV;
  return p;
}

// An empty cell takes its column's format unless it is index 0, then its row's style, else the
// default 0.
int32_t TXLSCmdFormat::BlankSource(int32_t col, int32_t row) {
  if (FColumns)
    if (TXc12XF* xf = FColumns->ColumnXF(col); xf && xf->Index() != 0) return xf->Index();
  if (const TXLSMMURowHeader* h = FCells->FindRow(row); h && h->Style != 0) return h->Style;
  return 0;
}

// For a string with font runs, each run's font gets the command's font items so the run formatting
// follows the cell font.
void TXLSCmdFormat::MergeRichString(int32_t col, int32_t row, int32_t style) {
  const TXLSCellItem item = FCells->FindCell(col, row);
  const int32_t old = FCells->GetStringSST(item);
  TXc12DataSST& sst = FManager->SST();
  // A negative entry means the cell holds no shared string.
  if (old < 0) return;
  const TXLSString* s = sst.GetItems(old);
  if (!s || !TXc12DataSST::IsFormattedString(*s) || TXc12DataSST::GetFontRunsCount(*s) == 0) return;
  int32_t made;
  // Results are cached per string entry, so a string shared by many cells is rebuilt once per
  // Apply.
  if (auto it = FMergedStrings.find(old); it != FMergedStrings.end()) {
    made = it->second;
  } else {
    const TXc12FontRun* runs = TXc12DataSST::GetFontRuns(*s);
    std::vector<TXc12FontRun> merged(runs, runs + TXc12DataSST::GetFontRunsCount(*s));
    bool changed = false;
    for (TXc12FontRun& r : merged) {
      TXc12Font f;
      // A run without a font starts from the default font.
      f.Assign(r.Font ? *r.Font : *FStyles->Fonts().DefaultFont());
      FFont.MergeInto(f);
      TXc12Font* eq = FStyles->Fonts().Find(f);
      if (!eq) {
        eq = FStyles->Fonts().Add();
        eq->Assign(f);
      }
      // The string counts as changed when any run now points at a different font.
      changed |= eq != r.Font;
      r.Font = eq;
    }
    if (!changed) {
      made = old;
    } else {
      made = sst.AddFormattedString(TXc12DataSST::GetText(*s), merged);
      FStyles->XFEditor().UseFonts(merged);
    }
    FMergedStrings.emplace(old, made);
  }
  // An unchanged string keeps its entry and nothing is rewritten.
  if (made == old) return;
  // The cell's item is written again with the new entry (one use of it) and keeps its format;
  // then the old item's format and string uses are given back.
  const int32_t oldStyle = FCells->GetStyle(item);
  FCells->StoreString(col, row, style, made);
  FStyles->XFEditor().FreeStyle(oldStyle);
  sst.ReleaseString(old);
}

void TXLSCmdFormat::FormatCell(int32_t col, int32_t row, uint8_t pos) {
  const TXLSCellItem item = FCells->FindCell(col, row);
  const bool merge = FMode == TXLSCmdFormatMode::xcfmMerge;
  // A cell with data is restyled; an empty one gets a blank cell only while FAddBlank is set.
  if (item.Data) {
    // Replace mode always starts from the default format, discarding the cell's own; merge starts
    // from the cell's format.
    TXc12XF* src = merge ? StyleXF(*FStyles, FCells->GetStyle(item)) : FStyles->XFs().DefaultXF();
    TXc12XF* xf = CachedFormat(src, pos);
    // The rich string merge runs before the new style is set, since it rewrites the cell with its
    // current style.
    if (merge && FAssigned[asFont] && FCells->GetStringSST(item) >= 0) {
      const int32_t before = FCells->GetStyle(item);
      MergeRichString(col, row, before);
    }
    FCells->SetStyle(col, row, xf->Index());
  } else if (FAddBlank) {
    TXc12XF* src = merge ? StyleXF(*FStyles, BlankSource(col, row)) : FStyles->XFs().DefaultXF();
    FCells->StoreBlank(col, row, CachedFormat(src, pos)->Index());
  }
}

// Queued values become setter calls in queue order, and the queue is emptied so each runs once.
void TXLSCmdFormat::RunCommandValues() {
  for (size_t i = 0; i < FCommands.Count(); ++i) {
    const TXLSCmdFormatValue& v = *FCommands.Items(i);
    switch (v.Command()) {
      case TXLSCmdFormatCommand::xcfcCellColor:
        // Goes through the fill colour that writes the foreground colour and switches an empty
        // pattern to solid.
        FFill.BackgroundColor().SetRGB(uint32_t(v.AsInteger()));
        break;
      case TXLSCmdFormatCommand::xcfcBorderBottomColor:
        // Style and colour are set before SetSide because SetSide copies them.
        FBorder.SetStyle(TXc12CellBorderStyle::cbsMedium);
        FBorder.Color().SetRGB(uint32_t(v.AsInteger()));
        FBorder.SetSide(TCmdBorderSide::cbsBottom, true);
        break;
      case TXLSCmdFormatCommand::xcfcFontSize:
        FFont.SetSize(v.AsFloat());
        break;
      case TXLSCmdFormatCommand::xcfcFontBold:
        // Bold and italic commands always switch the style on; the value's content is not read.
        FFont.SetBold(true);
        break;
      case TXLSCmdFormatCommand::xcfcFontItalic:
        FFont.SetItalic(true);
        break;
      case TXLSCmdFormatCommand::xcfcIndent:
        FAlignment.SetIndent(v.AsInteger());
        break;
    }
  }
  FCommands.Clear();
}

void TXLSCmdFormat::RaiseRowHeights(int32_t row1, int32_t row2) {
  // Target height is the largest font size plus 4 points, e.g. 20pt gives 24pt; custom-height rows
  // are skipped and taller rows are not lowered.
  const double want = FMaxFont->Size() + 4;
  for (int32_t r = row1; r <= row2; ++r) {
    TXLSRow& row = *FRows->Items(r);
    if (row.CustomHeight()) continue;
    if (row.HeightPt() < want) row.SetHeightPt(want);
  }
}

void TXLSCmdFormat::Apply(int32_t col1, int32_t row1, int32_t col2, int32_t row2) {
  // The queued values are run before the range checks, so they are used up even when the range
  // lies fully outside the sheet.
  if (!FSheet || !FCells) throw XLSRWException("No worksheet defined fo Apply");
  RunCommandValues();
  // Swapped corners are ordered, then the range is clipped to 0..XLS_MAXCOL and 0..XLS_MAXROW.
  if (col1 > col2) std::swap(col1, col2);
  if (row1 > row2) std::swap(row1, row2);
  col1 = std::max(col1, 0), row1 = std::max(row1, 0);
  col2 = std::min(col2, XLS_MAXCOL), row2 = std::min(row2, XLS_MAXROW);
  if (col1 > col2 || row1 > row2) return;
  // Both caches hold results of one Apply only and are emptied first.
  FMade.clear();
  FMergedStrings.clear();
  // The locks are released when Apply ends, also when it throws.
  struct TUnlock {
    std::vector<TXc12XF*>& list;
    ~TUnlock() {
      for (TXc12XF* xf : list) xf->SetLocked(false);
      list.clear();
    }
  } unlock{FLocked};
  // Replace mode without a border makes one format for every cell; diagonal lines go by merge only.
  const bool byPosition = FAssigned[asBorder];
  // Cells are visited row by row, left to right.
  for (int32_t r = row1; r <= row2; ++r)
    for (int32_t c = col1; c <= col2; ++c)
      FormatCell(c, r, byPosition ? PosFlags(c, r, col1, row1, col2, row2) : 0);
  // Rows are raised only when rows are bound, row heights are enabled and a font format was made.
  if (FRows && FSetRowHeight && FMaxFont) RaiseRowHeights(row1, row2);
}

}  // namespace xls
