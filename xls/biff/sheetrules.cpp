/*
 * Reads a sheet's conditional formats (CONDFMT followed by its CF records), data validations (DVAL
 * followed by DV records) and autofilters (AUTOFILTERINFO followed by AUTOFILTER records) from a
 * BIFF stream into per-sheet rule collections. Each loader gets one record's body, then peeks at
 * the next record ids and reads only the records it expects next. The font, border and pattern
 * blocks of a CF record are kept as raw little-endian bytes, and small typed wrappers read and
 * write their bit fields while tracking which parts are assigned. Rule formulas are encoded and
 * decoded through a TRuleFormulas that is bound to the workbook's formula handler. SheetRules
 * creates that binding the first time a sheet's rules are requested.
 */
#include "xls/biff/sheetrules.h"

#include <algorithm>

#include "xls/biff/biff5.h"
#include "xls/biff/biffinternalnames.h"
#include "xls/biff/shapeobjects.h"
#include "xls/formula/xlsformulamodel.h"
#include "xls/model/xc12manager.h"
#include "xls/model/xlserrors.h"
#include "xls/model/xlsnames.h"
#include "xls/model/xlsworkbookdata.h"

namespace xls::biff {

namespace {

// Record ids the loaders peek for; a loader reads a following record only when its id matches the
// one it expects.
constexpr uint16_t kCF = 0x01B1, kDV = 0x01BE, kAUTOFILTERINFO = 0x009D, kAUTOFILTER = 0x009E;

// A range of 8 bytes (first row, last row, first column, last column) as an area; false for one
// outside the legacy sheet or reversed.
bool AddRange(TCellAreas97& areas, const TBIFFBody& b, size_t p) {
  // Column values are passed to Add first. For example, rows 0..9 with columns 2..3 become the
  // area from column 2, row 0 to column 3, row 9. The callers here simply skip a rejected range.
  const int32_t r1 = b.U16(p), r2 = b.U16(p + 2), c1 = b.U16(p + 4), c2 = b.U16(p + 6);
  if (r1 > r2 || c1 > c2 || c2 > MAX_LEGACY_COL) return false;
  areas.Add(c1, r1, c2, r2);
  return true;
}

// Copies the bytes, so the tokens stay valid after the record buffer is reused for the next
// record.
std::vector<uint8_t> Tokens(const TBIFFBody& b, size_t p, size_t n) {
  const auto bytes = b.Bytes(p, n);
  return {bytes.begin(), bytes.end()};
}

// Leading and trailing blanks and control characters cut off.
std::u16string Trimmed(std::u16string s) {
  // Anything at or below U+0020 counts as blank, so u"\t Name \r" becomes u"Name".
  const auto keep = [](char16_t c) { return c > u' '; };
  const auto b = std::find_if(s.begin(), s.end(), keep);
  const auto e = std::find_if(s.rbegin(), s.rend(), keep).base();
  // For an all-blank string the first kept position is the end and the last is the start, so b < e
  // fails and the result is empty.
  return b < e ? std::u16string(b, e) : std::u16string();
}

}  // namespace

namespace {

// Little-endian fields of the format blocks.
uint32_t Get(const uint8_t* p, size_t size) {
  uint32_t v = 0;
  // Reads from the highest byte down, so bytes {0x34, 0x12} with size 2 give 0x1234.
  for (size_t i = size; i-- > 0;) v = (v << 8) | p[i];
  return v;
}
void Put(uint8_t* p, size_t size, uint32_t v) {
  // Writes the low byte first; any bits above size bytes are dropped.
  for (size_t i = 0; i < size; ++i, v >>= 8) p[i] = uint8_t(v);
}

// The font block's fields.
constexpr size_t kHeight = 64, kOptions = 68, kWeight = 72, kEscapement = 74, kUnderline = 76,
                 kColorIndex = 80, kModified = 88, kEscapementModified = 92, kUnderlineModified = 96,
                 kIs0001 = 116;
// Marks an unset font field. Height reads it back as 0 and colour reads it back as 64.
constexpr uint32_t kNotSet = 0xFFFFFFFF;

}  // namespace

TCondFmtData::TCondFmtData() {
  FRecCF[0] = 1;                                         // compare the cell value
  FRecCF[1] = 3;                                         // equal
  FRecCF[6] = 0xFF, FRecCF[7] = 0xFF, FRecCF[8] = 0x3F;  // flags 0x3FFFFF
  uint8_t* f = FFont.data();
  Put(f + kHeight, 4, kNotSet);
  Put(f + kWeight, 2, 400);
  Put(f + kColorIndex, 4, kNotSet);
  // The same "modified" bits that SetFontStyle starts from; it clears some of them for each style
  // it sets.
  Put(f + kModified, 4, 0x9A);
  Put(f + kEscapementModified, 4, 1);
  Put(f + kUnderlineModified, 4, 1);
  Put(f + kIs0001, 2, 1);
  // Stores 64 in each of the four 7-bit colour fields, at bit offsets 0, 7, 16 and 23 of the
  // border colour word.
  Put(FBorder.data() + 2, 4, 64u | 64u << 7 | 64u << 16 | 64u << 23);  // automatic colours
}

// ---- typed format blocks

int32_t TCondFmtFont::Height20() const {
  const uint32_t h = Get(FData.FFont.data() + kHeight, 4);
  // An unset height reads as 0.
  return h == kNotSet ? 0 : int32_t(h);
}
void TCondFmtFont::SetHeight20(int32_t v) {
  // A height of 0 (or one equal to kNotSet) is stored as kNotSet. This also sets FFontAssigned to
  // false for the whole font block.
  Put(FData.FFont.data() + kHeight, 4, v == 0 ? kNotSet : uint32_t(v));
  FData.FFontAssigned = v != 0 && uint32_t(v) != kNotSet;
}

TXc12FontStyles TCondFmtFont::FontStyle() const {
  const uint8_t* f = FData.FFont.data();
  TXc12FontStyles s;
  // Bold means a weight of at least 700. Italic is bit 0x02 of the options, and strikeout is bit
  // 0x80.
  if (Get(f + kWeight, 2) >= 700) s.Include(TXc12FontStyle::xfsBold);
  if (Get(f + kOptions, 4) & 0x02) s.Include(TXc12FontStyle::xfsItalic);
  if (Get(f + kOptions, 4) & 0x80) s.Include(TXc12FontStyle::xfsStrikeOut);
  return s;
}
void TCondFmtFont::SetFontStyle(TXc12FontStyles v) {
  TXc12FontStyles kept;
  // Only bold, italic and strikeout are kept; any other style in v is ignored.
  for (TXc12FontStyle k : {TXc12FontStyle::xfsBold, TXc12FontStyle::xfsItalic, TXc12FontStyle::xfsStrikeOut})
    if (v.Contains(k)) kept.Include(k);
  // Nothing is written when the kept styles already match what is stored.
  if (kept == FontStyle()) return;
  uint8_t* f = FData.FFont.data();
  // The options are rebuilt from scratch, so other option bits are cleared. For example, italic
  // plus strikeout gives options 0x82 and modified 0x18, and bold alone gives options 0 and
  // modified 0x98.
  uint32_t options = 0, modified = 0x9A;
  if (kept.Contains(TXc12FontStyle::xfsItalic)) options = 0x02, modified = 0x98;
  if (kept.Contains(TXc12FontStyle::xfsStrikeOut)) options |= 0x80, modified &= ~0x80u;
  const bool bold = kept.Contains(TXc12FontStyle::xfsBold);
  if (bold) modified &= ~0x02u;
  Put(f + kOptions, 4, options);
  Put(f + kModified, 4, modified);
  Put(f + kWeight, 2, bold ? 700 : 400);
  FData.FFontAssigned = true;
}

int32_t TCondFmtFont::Escapment() const { return int32_t(Get(FData.FFont.data() + kEscapement, 2)); }
void TCondFmtFont::SetEscapment(int32_t v) {
  if (v == Escapment()) return;
  Put(FData.FFont.data() + kEscapement, 2, uint32_t(v));
  // Writing 0 into the escapement-modified field marks it as changed; the constructor sets it to
  // 1.
  Put(FData.FFont.data() + kEscapementModified, 4, 0);
  FData.FFontAssigned = true;
}

namespace {
// The position in this table is the TXc12Underline value, so stored code 0x21 reads back as value
// 3.
constexpr uint8_t kUnderlineCodes[] = {0, 1, 2, 0x21, 0x22};  // in the order of TXc12Underline
}

TXc12Underline TCondFmtFont::Underline() const {
  const uint32_t u = Get(FData.FFont.data() + kUnderline, 1);
  // The search starts at 1, so code 0 and any code not in the table both read as xulNone.
  for (size_t i = 1; i < std::size(kUnderlineCodes); ++i)
    if (u == kUnderlineCodes[i]) return TXc12Underline(i);
  return TXc12Underline::xulNone;
}
void TCondFmtFont::SetUnderline(TXc12Underline v) {
  // Values past the end of the table are ignored.
  if (v == Underline() || size_t(v) >= std::size(kUnderlineCodes)) return;
  Put(FData.FFont.data() + kUnderline, 1, kUnderlineCodes[size_t(v)]);
  Put(FData.FFont.data() + kUnderlineModified, 4, 0);
  FData.FFontAssigned = true;
}

int32_t TCondFmtFont::Color() const {
  const uint32_t c = Get(FData.FFont.data() + kColorIndex, 4);
  // An unset colour reads as 64.
  return c == kNotSet ? 64 : int32_t(c);
}
void TCondFmtFont::SetColor(int32_t v) {
  // 64 is stored as kNotSet. Other values are masked to 7 bits, so 200 is stored as 72.
  const uint32_t stored = v == 64 ? kNotSet : uint32_t(v) & 0x7F;
  if (stored == Get(FData.FFont.data() + kColorIndex, 4)) return;
  Put(FData.FFont.data() + kColorIndex, 4, stored);
  FData.FFontAssigned = true;
}
bool TCondFmtFont::Assigned() const { return FData.FFontAssigned; }

namespace {
// Bit offsets of the 7-bit colour fields in the border colour word, indexed by the TCondFmtSide
// value.
constexpr int kColourShift[] = {0, 7, 16, 23};  // left, right, top, bottom
}

int32_t TCondFmtBorder::Style(TCondFmtSide side) const {
  // Side i takes the nibble at bits 4i..4i+3 of the first word. For example, a word of 0x0021
  // gives style 1 for side 0 and style 2 for side 1.
  return int32_t(Get(FData.FBorder.data(), 2) >> (4 * int(side)) & 0x0F);
}
void TCondFmtBorder::SetStyle(TCondFmtSide side, int32_t v) {
  if (v == Style(side)) return;
  const int shift = 4 * int(side);
  const uint32_t word = Get(FData.FBorder.data(), 2) & ~(0x0Fu << shift);
  Put(FData.FBorder.data(), 2, word | (uint32_t(v) & 0x0F) << shift);
  // A side counts as assigned only while its style is nonzero; SetColor never changes these flags.
  FData.FBorderAssigned[size_t(side)] = v != 0;
}
int32_t TCondFmtBorder::Color(TCondFmtSide side) const {
  // Colour values above 64 read back as 64.
  return std::min<int32_t>(int32_t(Get(FData.FBorder.data() + 2, 4) >> kColourShift[int(side)] & 0x7F), 64);
}
void TCondFmtBorder::SetColor(TCondFmtSide side, int32_t v) {
  const int shift = kColourShift[int(side)];
  const uint32_t word = Get(FData.FBorder.data() + 2, 4) & ~(0x7Fu << shift);
  Put(FData.FBorder.data() + 2, 4, word | (uint32_t(v) & 0x7F) << shift);
}
bool TCondFmtBorder::Assigned() const {
  return std::any_of(FData.FBorderAssigned.begin(), FData.FBorderAssigned.end(), [](bool b) { return b; });
}

// The fill pattern sits in the top 6 bits of the first pattern word.
int32_t TCondFmtPattern::FillPattern() const { return int32_t(Get(FData.FPattern.data(), 2) >> 10); }
void TCondFmtPattern::SetFillPattern(int32_t v) {
  // Keeps the low 10 bits and replaces only the pattern bits.
  const uint32_t word = Get(FData.FPattern.data(), 2) & 0x03FF;
  Put(FData.FPattern.data(), 2, word | (uint32_t(v) & 0x3F) << 10);
  FData.FPatternAssigned[0] = v != 0;
}
int32_t TCondFmtPattern::ColorField(int shift) const {
  const int32_t c = int32_t(Get(FData.FPattern.data() + 2, 2) >> shift & 0x7F);
  // Both 0 and values above 64 read as 64, the automatic colour.
  return c == 0 || c > 64 ? 64 : c;
}
void TCondFmtPattern::SetColorField(int shift, size_t flag, int32_t v) {
  uint32_t word = Get(FData.FPattern.data() + 2, 2) & ~(0x7Fu << shift);
  // Setting 0 or 64 clears the field and its assigned flag. Back colour uses bit 0 with flag 1,
  // and fore colour uses bit 7 with flag 2.
  const bool set = v != 0 && v != 64;
  if (set) word |= (uint32_t(v) & 0x7F) << shift;
  Put(FData.FPattern.data() + 2, 2, word);
  FData.FPatternAssigned[flag] = set;
}
int32_t TCondFmtPattern::BackColor() const { return ColorField(0); }
void TCondFmtPattern::SetBackColor(int32_t v) { SetColorField(0, 1, v); }
int32_t TCondFmtPattern::ForeColor() const { return ColorField(7); }
void TCondFmtPattern::SetForeColor(int32_t v) { SetColorField(7, 2, v); }
bool TCondFmtPattern::Assigned() const {
  return std::any_of(FData.FPatternAssigned.begin(), FData.FPatternAssigned.end(), [](bool b) { return b; });
}

// ---- rule formulas

std::vector<uint8_t> TRuleFormulas::Encode(std::u16string_view text, size_t limit) const {
  // Empty text yields no tokens and does not need a handler.
  if (text.empty()) return {};
  if (!Biff) throw XLSRWException("No formula handler");
  std::vector<uint8_t> buf(limit);
  // The buffer is sized to the limit, and the encoder's count is clamped to 0..limit. A negative
  // count leaves an empty vector.
  const int32_t n = Biff->FormulaHandler().EncodeFormula(text, 0x20, buf);
  buf.resize(size_t(std::clamp<int32_t>(n, 0, int32_t(limit))));
  return buf;
}

std::u16string TRuleFormulas::Decode(std::span<const uint8_t> tokens, int32_t col, int32_t row) const {
  // Tokens are decoded relative to col and row.
  if (tokens.empty() || !Biff) return {};
  return RuleFormulaText(*Biff, tokens, SheetIndex, col, row);
}

std::u16string TCondFmtData::FormulaText(const std::vector<uint8_t>& tokens) const {
  // A condition with no parent or owner has no formula context and decodes to an empty string.
  if (!FParent || !FParent->Owner()) return {};
  return FParent->Owner()->FFormulas.Decode(tokens, FParent->FBaseCol, FParent->FBaseRow);
}

void TCondFmtData::SetFormula(std::vector<uint8_t>& tokens, size_t countAt, std::u16string_view text) {
  // A condition that is not attached to a format encodes through a default TRuleFormulas.
  static const TRuleFormulas none;
  const TRuleFormulas& f = FParent && FParent->Owner() ? FParent->Owner()->FFormulas : none;
  tokens = f.Encode(text, 1024);
  // Writes the token length into the CF header at countAt. ReadCF takes formula 1's length from
  // offset 2 and formula 2's from offset 4.
  Put(FRecCF.data() + countAt, 2, uint32_t(tokens.size()));
}

void TCondFmtData::Assign(const TCondFmtData& source) {
  // FParent is not copied, so the copy stays bound to its own format.
  FRecCF = source.FRecCF;
  FFormula1 = source.FFormula1;
  FFormula2 = source.FFormula2;
  FFont = source.FFont;
  FBorder = source.FBorder;
  FPattern = source.FPattern;
  FFontAssigned = source.FFontAssigned;
  FBorderAssigned = source.FBorderAssigned;
  FPatternAssigned = source.FPatternAssigned;
}

void TConditionalFormat::Assign(const TConditionalFormat& source) {
  while (FConditions.size() < source.FConditions.size()) AddCondition();
  for (size_t i = 0; i < source.FConditions.size(); ++i) FConditions[i].Assign(source.FConditions[i]);
  FRead = source.FRead;
  FBaseCol = source.FBaseCol;
  FBaseRow = source.FBaseRow;
  FAreas.Assign(source.FAreas);
}

TConditionalFormat& TConditionalFormats::Add() {
  // Each format is held through unique_ptr, so the returned reference stays valid when the vector
  // grows.
  FItems.push_back(std::make_unique<TConditionalFormat>(this));
  return *FItems.back();
}

void TConditionalFormats::LoadFromStream(TRuleSource& source, const TBIFFBody& body,
                                         TRuleWarnings& warnings) {
  TConditionalFormat& cf = Add();
  // CONDFMT body layout: the condition count is at offset 0, base row at 4, base column at 8,
  // range count at 12, and 8-byte ranges start at 14.
  cf.FBaseRow = body.U16(4);
  cf.FBaseCol = body.U16(8);
  // The stored range count is passed through Bound with start offset 14 and stride 8.
  const size_t ranges = body.Bound(body.U16(12), 14, 8);
  for (size_t i = 0; i < ranges; ++i) AddRange(cf.FAreas, body, 14 + 8 * i);
  // Conditions past the third go behind the three (Gnumeric writes more in one CONDFMT, and
  // LibreOffice reads them all) and are read as the first three are: nothing is lost, so nothing
  // is said. Only a block of no rule is told.
  const size_t count = body.U16(0);
  // A zero count only adds a warning; the format stays in the list.
  if (count < 1) warnings.push_back(u"Bad number of CF records.");
  std::vector<uint8_t> buf;
  for (size_t n = 0; n < count; ++n) {
    uint16_t id = 0;
    // Each CF must be the very next record. At the first one that is missing, loading stops with a
    // warning and keeps the conditions read so far.
    if (source.PeekId() != kCF || !source.ReadRecord(id, buf)) {
      warnings.push_back(u"Excpected record missing: CF");
      return;
    }
    if (n >= cf.FConditions.size()) cf.AddCondition();
    ReadCF(TBIFFBody(buf), cf.FConditions[n]);
    // FRead counts how many conditions came from the stream.
    cf.FRead = n + 1;
  }
}

// One CF body: its first 12 bytes, the format blocks its flags announce (number format, font,
// alignment, border, pattern, protection, in that order) and the formula tokens.
void TConditionalFormats::ReadCF(const TBIFFBody& b, TCondFmtData& c) {
  const auto head = b.Bytes(0, 12);
  // Bytes past the 12 copied from the header are zeroed.
  c.FRecCF.fill(0);
  std::copy(head.begin(), head.end(), c.FRecCF.begin());
  // The flags word at offset 6 decides which blocks follow the header. For example, with only bit
  // 26 set, the tokens start at 12 + FFont.size().
  const uint32_t f = b.U32(6);
  size_t p = 12;
  const auto block = [&](auto& dst) {
    const auto bytes = b.Bytes(p, dst.size());
    std::copy(bytes.begin(), bytes.end(), dst.begin());
    p += dst.size();
  };
  // If bit 0 of the word at offset 10 is set, the number-format block's length comes from its own
  // first word; otherwise the block is 2 bytes.
  if (f & (1u << 25)) p += (b.U16(10) & 1) ? b.U16(p) : 2;  // number format
  if (f & (1u << 26)) {
    block(c.FFont);
    c.FFontAssigned = true;
  }
  if (f & (1u << 27)) p += 8;  // alignment
  if (f & (1u << 28)) {
    block(c.FBorder);
    // A border side is assigned unless its bit (10 to 13) is set in the flags.
    for (size_t s = 0; s < 4; ++s) c.FBorderAssigned[s] = !(f & (1u << (10 + s)));
  }
  if (f & (1u << 29)) {
    block(c.FPattern);
    // The pattern parts are assigned unless bits 16 to 18 are set, in the same way as the border
    // sides.
    for (size_t s = 0; s < 3; ++s) c.FPatternAssigned[s] = !(f & (1u << (16 + s)));
  }
  if (f & (1u << 30)) p += 2;  // protection
  // Formula 2's tokens follow formula 1's directly, after all the format blocks.
  c.FFormula1 = Tokens(b, p, b.U16(2));
  c.FFormula2 = Tokens(b, p + b.U16(2), b.U16(4));
}

TDataValidation& TDataValidations::Add() {
  FItems.push_back(std::make_unique<TDataValidation>(this));
  return *FItems.back();
}

std::u16string TDataValidation::FormulaText(const std::vector<uint8_t>& tokens) const {
  if (!FOwner) return {};
  // The top-left cell of the first area is the base cell; with no areas the base is 0,0.
  const int32_t col = FAreas.Count() ? FAreas.Items(0)->Col1() : 0;
  const int32_t row = FAreas.Count() ? FAreas.Items(0)->Row1() : 0;
  return FOwner->FFormulas.Decode(tokens, col, row);
}

void TDataValidation::SetFormula(std::vector<uint8_t>& tokens, std::u16string_view text) {
  static const TRuleFormulas none;
  // DV formulas are limited to 512 token bytes, while CF formulas get 1024. Even empty text marks
  // the rule as assigned.
  tokens = (FOwner ? FOwner->FFormulas : none).Encode(text, 512);
  FAssigned = true;
}

void TDataValidation::Assign(const TDataValidation& source) {
  // FOwner is not copied, so the copy stays bound to its own collection.
  FOptions = source.FOptions;
  FValidationOptions = source.FValidationOptions;
  FInputTitle = source.FInputTitle;
  FErrorTitle = source.FErrorTitle;
  FInputMsg = source.FInputMsg;
  FErrorMsg = source.FErrorMsg;
  FFormula1 = source.FFormula1;
  FFormula2 = source.FFormula2;
  FValidationType = source.FValidationType;
  FValidationStyle = source.FValidationStyle;
  FValidationOperator = source.FValidationOperator;
  FAreas.Assign(source.FAreas);
  FAssigned = true;
}

void TDataValidations::LoadFromStream(TRuleSource& source, uint16_t id, const TBIFFBody& body,
                                      const TBIFFTextCodec& codec, TRuleWarnings& warnings) {
  // A DV that arrives without a DVAL becomes one rule.
  if (id == kDV) {  // a DV without its DVAL is one rule
    if (!ReadDV(body, codec, Add())) warnings.push_back(u"Unhandled string in DV");
    return;
  }
  // Else a DVAL (the sheet hands over no other record).
  const auto head = body.Bytes(0, 18);
  // The 18-byte DVAL header is kept; its rule count is at offset 14.
  std::copy(head.begin(), head.end(), FRecDVAL.begin());
  // A stored count above INT32_MAX turns negative, and then no DV is read.
  const int32_t count = int32_t(body.U32(14));
  std::vector<uint8_t> buf;
  for (int32_t n = 0; n < count; ++n) {
    uint16_t next = 0;
    if (source.PeekId() != kDV || !source.ReadRecord(next, buf)) {
      warnings.push_back(u"Excpected record missing: DV");
      return;
    }
    // Add runs before ReadDV, so a DV whose read fails stays in the list as read so far; loading
    // then stops.
    if (!ReadDV(TBIFFBody(buf), codec, Add())) {
      warnings.push_back(u"Unhandled string in DV");
      return;
    }
  }
}

bool TDataValidations::ReadDV(const TBIFFBody& b, const TBIFFTextCodec& codec, TDataValidation& dv) {
  dv.FOptions = b.U32(0);
  // The type comes from bits 0-3 (capped at 7), the style from bits 4-6 (capped at 2) and the
  // operator from bits 20-22.
  dv.FValidationType = TValidationType(std::min<uint32_t>(dv.FOptions & 0x0F, 7));
  dv.FValidationStyle = TValidationStyle(std::min<uint32_t>((dv.FOptions >> 4) & 7, 2));
  dv.FValidationOperator = TValidationOperator((dv.FOptions >> 20) & 7);
  size_t p = 4;
  for (std::u16string* text : {&dv.FInputTitle, &dv.FErrorTitle, &dv.FInputMsg, &dv.FErrorMsg}) {
    // Each string is a 2-byte count followed by its characters.
    const size_t count = b.U16(p);
    p += 2;
    if (!codec.BIFF8()) {  // BIFF5 (Gnumeric writes it): 8-bit characters without a flag byte
      *text = Trimmed(codec.Decode8(b.Bytes(p, count)));
      p += count;
      continue;
    }
    // In BIFF8 a flag byte follows the count even for an empty string. An empty string only skips
    // that byte and leaves the text unchanged.
    const uint8_t flag = b.U8(p);
    if (count != 0 && flag > 1) return false;
    if (count != 0) *text = Trimmed(ReadBIFF8Chars(b, p, int32_t(count), codec));
    // For example, count 5 with flag 1 (two-byte characters) moves p past 1 + 10 bytes.
    p += 1 + (count == 0 ? 0 : count * (flag == 1 ? 2 : 1));
  }
  for (std::vector<uint8_t>* f : {&dv.FFormula1, &dv.FFormula2}) {
    // Each formula is a 2-byte token length, then 2 bytes that are skipped, then the tokens.
    const size_t n = b.U16(p);
    *f = Tokens(b, p + 4, n);
    p += 4 + n;
  }
  const size_t ranges = b.U16(p);
  // A range count of 4096 or more reads no areas, but the DV is still accepted.
  if (ranges < 4096)
    for (size_t i = 0, n = b.Bound(ranges, p + 2, 8); i < n; ++i) AddRange(dv.FAreas, b, p + 2 + 8 * i);
  return true;
}

namespace {

// One condition of 10 bytes at `p`; its text (when it is a text condition) at `text`, which moves
// past it.
void ReadCondition(const TBIFFBody& b, size_t p, size_t& text, TAutoFilterCondition& c) {
  // Operator bytes above 6 become afoUnassigned. The type byte at p selects how the 8 value bytes
  // from p+2 are read, and any other type leaves DataType as it was.
  c.CompOperator = b.U8(p + 1) <= 6 ? TAutoFilterOperator(b.U8(p + 1)) : TAutoFilterOperator::afoUnassigned;
  switch (b.U8(p)) {
    case 0x02:
      c.DataType = TAutoFilterDataType::afdtFloat;
      // Type 0x02 is an RK number.
      c.vFloat = DecodeRK(b.U32(p + 2));
      break;
    case 0x04:
      c.DataType = TAutoFilterDataType::afdtFloat;
      c.vFloat = b.F64(p + 2);
      break;
    case 0x06: {
      c.DataType = TAutoFilterDataType::afdtString;
      // The length is a byte at p+6, and the characters come from the text area after a flag byte
      // whose bit 0 means two-byte characters. For example, 3 narrow characters move text from 24
      // to 28.
      const size_t n = b.U8(p + 6);
      const bool wide = (b.U8(text) & 1) != 0;
      TBIFFTextCodec codec;
      c.vString = ReadBIFF8Chars(b, text, int32_t(n), codec);
      text += 1 + n * (wide ? 2 : 1);
      break;
    }
    case 0x08:
      // A nonzero byte at p+3 makes the byte at p+2 an error code rather than a boolean.
      c.DataType = b.U8(p + 3) ? TAutoFilterDataType::afdtError : TAutoFilterDataType::afdtBoolean;
      c.vByte = b.U8(p + 2);
      break;
    case 0x0C:
      c.DataType = TAutoFilterDataType::afdtAllBlanks;
      break;
    case 0x0E:
      c.DataType = TAutoFilterDataType::afdtAllNonBlanks;
      break;
    default:
      break;
  }
}

}  // namespace

void TAutoFilterCondition::SetFloatValue(double v) {
  DataType = TAutoFilterDataType::afdtFloat;
  vFloat = v;
}
void TAutoFilterCondition::SetStringValue(std::u16string_view v) {
  DataType = TAutoFilterDataType::afdtString;
  // Values are cut to 255 code units, since the reader takes string length from a single byte.
  vString = v.substr(0, 255);
}
void TAutoFilterCondition::SetBooleanValue(bool v) {
  DataType = TAutoFilterDataType::afdtBoolean;
  vByte = v ? 1 : 0;
}
void TAutoFilterCondition::SetErrorValue(uint8_t v) {
  DataType = TAutoFilterDataType::afdtError;
  vByte = v;
}
void TAutoFilterCondition::SetBlankValue(bool v) {
  // false sets afdtUnused, not afdtAllNonBlanks.
  DataType = v ? TAutoFilterDataType::afdtAllBlanks : TAutoFilterDataType::afdtUnused;
}
void TAutoFilterCondition::SetNonBlankValue(bool v) {
  DataType = v ? TAutoFilterDataType::afdtAllNonBlanks : TAutoFilterDataType::afdtUnused;
}

void TAutoFilters::LoadFromStream(TRuleSource& source, uint16_t id, const TBIFFBody& body) {
  // Looks up this sheet's FilterDatabase internal name once, if no name is set yet.
  if (!FInternalName && FInternalNames && FParent)
    FInternalName = FInternalNames->FindBuiltInName(TX97BuiltInName::xbnFilterDatabase, FParent->Index());
  FLoadFromFile = true;
  FLoaded = true;
  FIsDynamicFilter = false;
  std::vector<uint8_t> buf;
  uint16_t next = 0;
  // The AUTOFILTERINFO body may be the one passed in, or the next record in the stream.
  if (id == kAUTOFILTERINFO)
    FDropDownCount = body.U16(0);
  else if (source.PeekId() == kAUTOFILTERINFO && source.ReadRecord(next, buf))
    FDropDownCount = TBIFFBody(buf).U16(0);
  while (source.PeekId() == kAUTOFILTER && source.ReadRecord(next, buf)) {
    const TBIFFBody b(buf);
    auto f = std::make_unique<TAutoFilter>();
    f->FIndex = b.U16(0);
    f->FOptions = b.U16(2);
    // String values come after the two 10-byte conditions that start at offset 4, so their text
    // starts at 24; the first condition's text comes before the second's.
    size_t text = 24;
    ReadCondition(b, 4, text, f->FCondition1);
    ReadCondition(b, 14, text, f->FCondition2);
    // A filter's position is its column index (at most the 256 columns of the sheet).
    const size_t at = std::min<size_t>(f->FIndex, MAX_LEGACY_COL);
    if (FItems.size() <= at) FItems.resize(at + 1);
    FItems[at] = std::move(f);
  }
  // FLoadFromFile is true only while these records are being read.
  FLoadFromFile = false;
}

TXLSCellArea TAutoFilters::Area() const {
  TXLSCellArea none{-1, -1, -1, -1};
  if (FInternalName) {
    // The internal name gives the area only if it is an area or a single cell.
    if (!FInternalName->NameIsArea(false) && !FInternalName->NameIsCell()) return none;
    return {FInternalName->Row1(), FInternalName->Row2(), FInternalName->Col1(), FInternalName->Col2()};
  }
  if (!FParent || !FParent->Owner() || !FParent->Owner()->Manager()) return none;
  TXc12DefinedNames& names = FParent->Owner()->Manager()->Workbook().DefinedNames();
  // The first defined name that is not deleted, is FilterDatabase and is local to this sheet
  // decides the result.
  for (size_t i = 0; i < names.Count(); ++i) {
    const TXc12DefinedName& n = *names.Items(i);
    if (n.Deleted() || n.BuiltIn() != TXc12BuiltInName::bnFilterDatabase ||
        n.LocalSheetId() != FParent->Index())
      continue;
    if (n.FSimpleName == TXc12SimpleNameType::xsntArea || n.FSimpleName == TXc12SimpleNameType::xsntRef)
      return {n.Row1(), n.Row2(), n.Col1(), n.Col2()};
    // A definition the model could not bind to a sheet: the area after its last "!".
    std::u16string text;
    try {
      const auto* named = dynamic_cast<const TXLSName*>(&n);
      text = named ? named->Definition() : n.FContent;
    } catch (const XLSRWException&) {
      return none;
    }
    const size_t bang = text.rfind(u'!');
    text.erase(0, bang == std::u16string::npos ? 0 : bang + 1);
    std::erase(text, u'$');
    std::erase(text, u'=');
    TXLSCellArea a = none;
    AreaStrToCellArea(text, a);
    return a.Col1 >= 0 && a.Row1 >= 0 ? a : none;
  }
  return none;
}

TSheetRules& SheetRules(TSheet& sheet) {
  // The rules are created on the first request and then reused. Both formula sets share the same
  // workbook and sheet index.
  if (!sheet.FRules) {
    sheet.FRules = std::make_unique<TSheetRules>();
    sheet.FRules->FAutoFilters.FComboBoxes = &sheet.ControlObjects().ComboBoxes();
    sheet.FRules->FAutoFilters.FParent = &sheet;
    const TRuleFormulas formulas{sheet.Owner() ? sheet.Owner()->Owner() : nullptr, sheet.FSheetIndex};
    sheet.FRules->FConditionalFormats.FFormulas = formulas;
    sheet.FRules->FDataValidations.FFormulas = formulas;
    // Internal names are linked only when the sheet belongs to a workbook with a formula handler.
    if (sheet.Owner() && sheet.Owner()->Owner())
      sheet.FRules->FAutoFilters.FInternalNames = &sheet.Owner()->Owner()->FormulaHandler().InternalNames();
  }
  return *sheet.FRules;
}

void TAutoFilters::Clear() {
  // Walks from the last combo box down, so deleting one does not shift the ones still to be
  // visited. Only combo boxes marked as autofilter are removed.
  for (size_t i = FComboBoxes ? FComboBoxes->Count() : 0; i-- > 0;) {
    const TDrwAnchor& item = FComboBoxes->Items(i);
    auto* combo =
        item.Shape() ? dynamic_cast<TShapeControlComboBox*>(item.Shape()->FInterface.get()) : nullptr;
    if (combo && combo->IsAutoFilter()) FComboBoxes->DeleteById(item.Id());
  }
  FItems.clear();
  FLoaded = false;
  FInternalName = nullptr;
  // After the filters, both the internal FilterDatabase name and any matching workbook defined
  // names for this sheet are dropped or marked deleted.
  if (FInternalNames && FParent)
    FInternalNames->DeleteBuiltInName(TX97BuiltInName::xbnFilterDatabase, FParent->Index());
  if (!FParent || !FParent->Owner() || !FParent->Owner()->Manager()) return;
  TXc12DefinedNames& names = FParent->Owner()->Manager()->Workbook().DefinedNames();
  for (size_t i = 0; i < names.Count(); ++i) {
    TXc12DefinedName& n = *names.Items(i);
    if (!n.Deleted() && n.BuiltIn() == TXc12BuiltInName::bnFilterDatabase &&
        n.LocalSheetId() == FParent->Index())
      n.SetDeleted(true);
  }
}

// Returns null when the sheet's rules were never created; unlike SheetRules, it creates nothing.
const TSheetRules* FindSheetRules(const TSheet& sheet) { return sheet.FRules.get(); }

std::u16string RuleFormulaText(TBIFF5& biff, std::span<const uint8_t> tokens, int32_t sheetIndex, int32_t col,
                               int32_t row) {
  if (tokens.empty()) return {};
  TBIFFDecodeOptions options;
  // Relative references are decoded against the col and row base cell.
  options.BaseCell = true;
  // Workbooks older than Excel 97 decode as BIFF5, with 8-bit strings read in the workbook's code
  // page.
  if (biff.Version() < TExcelVersion::xvExcel97) {
    options.Version = TBIFFFormulaVersion::BIFF5;
    TBIFFTextCodec codec;
    codec.SetBIFF8(false);
    codec.SetCodePage(biff.Codepage());
    options.Decode8 = [codec](std::span<const uint8_t> bytes) { return codec.Decode8(bytes); };
  }
  std::u16string text =
      biff.FormulaHandler().DecodeFormula(tokens, sheetIndex, TXLSFormulaSeparators{}, options, col, row);
  // Any NUL characters in the decoded text are turned into commas.
  std::replace(text.begin(), text.end(), u'\0', u',');
  return text;
}

}  // namespace xls::biff
