// Cell items of the store: item codes, number packing, formula items and the typed store and
// read operations with their use counting. The byte formats are described in xlscellmmu.h.
#include <bit>
#include <cmath>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "xls/model/xlscellmmu.h"
#include "xls/model/xlserrors.h"
#include "xls/model/xlssst.h"
#include "xls/model/xlsstyleuse.h"

namespace xls {

namespace {

// Item codes kept in the low five bits of an item's XLate byte: 1..12 are fixed-size values,
// 20..23 are formulas with a cached float, string, boolean or error result. The order matters:
// GetFloat and CellType treat kInt8..kFloat64 as one numeric range, and kFixedSizes is indexed by
// the code.
enum : uint8_t {
  kBlank = 1,
  kInt8 = 2,
  kInt16 = 3,
  kInt32 = 4,
  kInt32Div100 = 5,
  kInt32Div10000 = 6,
  kFloat32 = 7,
  kFloat64 = 8,
  kSST16 = 9,
  kSST32 = 10,
  kBoolean = 11,
  kError = 12,
  kFloatFormula = 20,
  kStringFormula = 21,
  kBooleanFormula = 22,
  kErrorFormula = 23
};
// Set in XLate when the item carries a 16-bit style index; a fixed item then has two more bytes,
// with the style ahead of the value.
constexpr uint8_t kStyleBit = 0x40;
// Body encoding of a formula item that refers to shared tokens, and the length of its body.
constexpr uint8_t kSharedTokens = 0xFE;
// Index (4 bytes), column delta (4) and row delta (4) of a shared-token body, as StoreFormula
// writes them and GetFormulaTokens reads them.
constexpr uint16_t kSharedBodySize = 12;

// Masks away the style bit and any higher bits; every code, up to 23, fits in five bits.
uint8_t Kind(const TXLSCellItem& c) { return uint8_t(c.XLate & 0x1F); }
bool HasStyle(const TXLSCellItem& c) { return (c.XLate & kStyleBit) != 0; }
bool IsFormulaKind(uint8_t k) { return k >= kFloatFormula && k <= kErrorFormula; }

// Value bytes of a fixed item.
const uint8_t* FixedValue(const TXLSCellItem& c) { return c.Data + (HasStyle(c) ? 2 : 0); }
// Start of a formula item's payload after its flags byte and style: the cached result.
const uint8_t* FormulaResult(const TXLSCellItem& c) { return c.Data + 3 + (HasStyle(c) ? 2 : 0); }

// Assembles the eight bytes least significant first, so the stored double is little-endian
// whatever the host order and needs no alignment; WriteF64 is its inverse.
double ReadF64(const uint8_t* p) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return std::bit_cast<double>(v);
}
void WriteF64(uint8_t* p, double d) {
  uint64_t v = std::bit_cast<uint64_t>(d);
  for (int i = 0; i < 8; ++i, v >>= 8) p[i] = uint8_t(v);
}

// Turns the value bytes of a numeric code into a double; the scaled codes divide a signed 32-bit
// integer, e.g. 125 under kInt32Div100 reads as 1.25 and 1234 under kInt32Div10000 as 0.1234.
// Non-numeric codes give 0.
double DecodeNumber(uint8_t kind, const uint8_t* p) {
  switch (kind) {
    case kInt8:
      return int8_t(p[0]);
    case kInt16:
      return int16_t(MMURead16(p));
    case kInt32:
      return int32_t(MMURead32(p));
    case kInt32Div100:
      return int32_t(MMURead32(p)) / 100.0;
    case kInt32Div10000:
      return int32_t(MMURead32(p)) / 10000.0;
    case kFloat32:
      return double(std::bit_cast<float>(MMURead32(p)));
    case kFloat64:
      return ReadF64(p);
    default:
      return 0;
  }
}

// Whether the finite x is a whole number (from 2^52 on every double is).
bool IsWhole(double x) { return std::fabs(x) >= 4503599627370496.0 || x == double(int64_t(x)); }

// Value bytes of each fixed code, indexed by code (entry 0 is no code): blank none, int8 one,
// int16 two, the 32-bit and float32 codes four, float64 eight, SST16 two, SST32 four, boolean and
// error one.
constexpr uint8_t kFixedSizes[13] = {0, 0, 1, 2, 4, 4, 4, 4, 8, 2, 4, 1, 1};

// Marked noreturn so that CellType and FormulaBody can end their default branches with it and
// return no value.
[[noreturn]] void InvalidXLate() { throw XLSRWException("Invalid XLate code"); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Number packing

namespace {

// x rounded to a whole number, halves to even (as std::nearbyint in the default rounding mode),
// for |x| < 2^51, without a library call.
inline double RoundHalfEven(double x) {
#if defined(__SSE2__)
  // Converts with the current rounding mode, which by default rounds halves to even; the stated
  // range keeps the 64-bit result exact.
  return double(_mm_cvtsd_si64(_mm_set_sd(x)));
#else
  return std::nearbyint(x);
#endif
}

// EncodeFloat for a number that is not whole and lies within the 32-bit range. Such a number
// never takes a whole kind (it could not read back as itself), and when it reads back as n / 100
// or n / 10000 it lies at least 1e-4 from every whole number, so that rounding it to 12 decimals
// never makes it whole: the general road's decision reduces to the steps below.
inline TXLSEncodedFloat EncodeFraction(double x) {
  // The fallback: the number stored unchanged as a 64-bit float.
  const TXLSEncodedFloat whole{kFloat64, 0, x};
  // Covers 0 and every x in (-1, 0), so a negative fraction such as -0.5 is never scaled.
  if (x > -1 && x < 1e-8) return whole;  // no whole part, and below 1e-8
  // Scaling by 10000 shows whether x has at most four decimals: 1.25 gives 12500, 0.1234 gives
  // about 1234.
  double g = x * 10000;
#if defined(__GNUC__) && defined(__SSE2__)
  asm("" : "+x"(g));  // the product is rounded on its own, never fused with what follows
#endif
  const double n = RoundHalfEven(g);
  const double d = n - g;
  // More than 1e-8 away from a whole multiple of 1e-4: no scaled form can read back as x.
  if (!(d > -1e-8 && d < 1e-8)) return whole;
  const int64_t h = int64_t(n);
  if (h % 10000 == 0) return whole;  // would read back as a whole number, which x is not
  // At most two decimals: kept as h / 100 only if that reads back as x exactly, e.g. 1.25 gives h
  // 12500, stored as 125 under kInt32Div100, and 125 / 100.0 is 1.25.
  if (h % 100 == 0 && h / 100 >= -2147483646 && h / 100 <= 2147483647)
    return double(int32_t(h / 100)) / 100.0 == x ? TXLSEncodedFloat{kInt32Div100, h / 100, 0} : whole;
  // Otherwise four decimals, again only when h / 10000.0 reproduces x: 0.1234 is stored as 1234
  // under kInt32Div10000.
  if (h >= -2147483647 && h <= 2147483647 && double(int32_t(h)) / 10000.0 == x) return {kInt32Div10000, h, 0};
  return whole;
}

// EncodeFloat's common cases inline: whole numbers up to 2^24 other than 0 take their short kind
// at once (for them every step of the general road is exact: x * 1e12 needs at most 53 bits, and
// ends in the same kind), numbers with a fraction within the 32-bit range take EncodeFraction.
// Kind 0 where the general road (EncodeFloatGeneral) must decide.
inline TXLSEncodedFloat EncodeFloatFast(double x) {
  // Only numbers inside the 32-bit range can take a short code, and the truncating cast is defined
  // for them.
  if (x >= -2147483646.0 && x <= 2147483647.0) {
    const int32_t i = int32_t(x);
    // A fractional part is left after truncation, so the fraction path decides on its own.
    if (double(i) != x) return EncodeFraction(x);
    // 0 is left to the general road, which keeps it as float64; e.g. 100 gives kInt8, 300 kInt16
    // and 100000 kInt32, while 2^24 + 1 falls through.
    if (i != 0 && i >= -16777216 && i <= 16777216)
      return {i >= -128 && i <= 127 ? kInt8 : i >= -32768 && i <= 32767 ? kInt16 : kInt32, i, 0};
  }
  // Code 0 is not a valid kind and tells the caller to run EncodeFloatGeneral.
  return {0, 0, 0};
}

TXLSEncodedFloat EncodeFloatGeneral(double x) {
  const TXLSEncodedFloat whole{kFloat64, 0, x};
  // Infinities and NaN stay 64-bit floats.
  if (!std::isfinite(x)) return whole;
  if (x > -1 && x < 1e-8) return whole;  // no whole part, and below 1e-8
  if (x == 1.7976931348623157e308 || x == 2.2250738585072014e-308) return whole;
  TXLSEncodedFloat r = whole;
  // x rounded to 12 decimals decides whether x is taken as integral (only where x * 1e12 is exact
  // enough to matter; beyond 1e15 every double is integral at that precision anyway).
  const double c = std::fabs(x) < 1e15 ? std::nearbyint(x * 1e12) / 1e12 : x;
  // A near-integer only proposes a short code: 2.9999999999999996 rounds to c = 3 and picks kInt8,
  // but the read-back test below rejects it because 3.0 differs from x.
  if (IsWhole(c)) {
    if (c >= -128 && c <= 127)
      r = {kInt8, int64_t(c), 0};
    else if (c >= -32768 && c <= 32767)
      r = {kInt16, int64_t(c), 0};
    else if (c >= -2147483646 && c <= 2147483647)
      r = {kInt32, int64_t(c), 0};
  } else {
    // Not integral at 12 decimals: two or four decimals are tried as in EncodeFraction, but with
    // the library rounding.
    const double g = x * 10000;
    const double d = std::nearbyint(g) - g;
    if (d > -1e-8 && d < 1e-8 && x >= -2147483646 && x <= 2147483647) {
      const int64_t h = int64_t(std::nearbyint(g));
      // A whole multiple of 10000 here means x lies within 1e-8 of an integer without being one
      // (e.g. 3.0000000000001); kInt32 is proposed, and the read-back then keeps the float.
      if (h % 10000 == 0)
        r = {kInt32, h / 10000, 0};
      else if (h % 100 == 0 && h / 100 >= -2147483646 && h / 100 <= 2147483647)
        r = {kInt32Div100, h / 100, 0};
      else if (h >= -2147483647 && h <= 2147483647)
        r = {kInt32Div10000, h, 0};
    }
  }
  // No short code was found.
  if (r.Kind == kFloat64) return whole;
  // A short form is kept only when it reads back as exactly the same double.
  uint8_t bytes[4];
  // Lays the candidate out as the store would, in the byte order DecodeNumber reads; the narrower
  // codes overwrite the low bytes.
  MMUWrite32(bytes, uint32_t(int32_t(r.Int)));
  if (r.Kind == kInt8) bytes[0] = uint8_t(int8_t(r.Int));
  if (r.Kind == kInt16) MMUWrite16(bytes, uint16_t(int16_t(r.Int)));
  // Compares bit patterns rather than values, so only an exact round trip passes.
  if (std::bit_cast<uint64_t>(DecodeNumber(r.Kind, bytes)) != std::bit_cast<uint64_t>(x)) return whole;
  return r;
}

}  // namespace

// Tries the inline cases first; a zero code sends the number down the general road, which handles
// every input.
TXLSEncodedFloat EncodeFloat(double x) {
  const TXLSEncodedFloat e = EncodeFloatFast(x);
  return e.Kind ? e : EncodeFloatGeneral(x);
}

// ---------------------------------------------------------------------------------------------
// Formula staging

void TXLSFormulaHelper::Clear() {
  // Position -1 and FPtgsSize -1 mark no cell and no tokens; AllocSize then sizes the text form
  // unless shared tokens are set.
  FOwnedPtgs.clear();
  FCol = FRow = -1;
  FStyle = 64;
  FFormula.clear();
  FFmlaIs8Bit = false;
  FPtgs = nullptr;
  FPtgsSize = -1;
  FCellType = TXLSCellType::xctNone;
  FFormulaType = TXLSCellFormulaType::xcftNormal;
  FHasApply = false;
  FResult = 0;
  FStrResult.clear();
  // 0xFFFF in a column marks a missing reference, which StrR1 and StrR2 render as empty text.
  FR1.Col = FR2.Col = 0xFFFF;
  FIsTABLE = false;
  FOptions = 0;
  FShared.reset();
  FSharedDeltaCol = FSharedDeltaRow = 0;
}

// FResult holds the raw bits of a float result, or the boolean or error code in its low byte.
double TXLSFormulaHelper::AsFloat() const { return std::bit_cast<double>(FResult); }
void TXLSFormulaHelper::SetAsFloat(double v) {
  FResult = std::bit_cast<uint64_t>(v);
  FCellType = TXLSCellType::xctFloatFormula;
}
void TXLSFormulaHelper::SetAsString(std::u16string v) {
  FStrResult = std::move(v);
  FCellType = TXLSCellType::xctStringFormula;
}
void TXLSFormulaHelper::SetAsBoolean(bool v) {
  // Only the low byte changes; StoreFormula writes just that byte for boolean and error results.
  FResult = (FResult & ~uint64_t(0xFF)) | (v ? 1 : 0);
  FCellType = TXLSCellType::xctBooleanFormula;
}
void TXLSFormulaHelper::SetAsError(TXc12CellError e) {
  // errUnknown and codes past errGettingData are refused, so an error result set here lies in
  // 1..8.
  if (e == TXc12CellError::errUnknown || uint8_t(e) > uint8_t(TXc12CellError::errGettingData))
    throw XLSRWException("Invalid error value");
  FResult = uint8_t(e);
  FCellType = TXLSCellType::xctErrorFormula;
}
std::u16string TXLSFormulaHelper::AsErrorStr() const {
  const uint8_t e = uint8_t(FResult & 0xFF);
  // A byte above 8 gets the text at index 0, the one for errUnknown.
  return e <= 8 ? Xc12CellErrorNames[e] : Xc12CellErrorNames[0];
}
void TXLSFormulaHelper::SetAsErrorStr(std::u16string_view s) { SetAsError(ErrorTextToCellError(s)); }

void TXLSFormulaHelper::AllocPtgs(const uint8_t* ptgs, int32_t size) {
  // Copies the tokens into owned storage; a negative size copies nothing, while FPtgsSize keeps
  // the value given.
  FOwnedPtgs.assign(ptgs, ptgs + std::max(size, 0));
  FPtgs = FOwnedPtgs.data();
  FPtgsSize = size;
}
void TXLSFormulaHelper::AllocPtgs97(const uint8_t* ptgs, int32_t size) {
  // Owned copy prefixed with one 0xFF byte, so the size grows by one.
  FOwnedPtgs.assign(1, 0xFF);
  FOwnedPtgs.insert(FOwnedPtgs.end(), ptgs, ptgs + std::max(size, 0));
  FPtgs = FOwnedPtgs.data();
  FPtgsSize = size + 1;
}
void TXLSFormulaHelper::AllocPtgsArrayConsts97(const uint8_t* ptgs, int32_t size, int32_t constSize) {
  // Prefix 0xFE and the constants' length as two bytes, low byte first, then tokens and constants
  // copied together: size + constSize + 3 bytes.
  FOwnedPtgs = {0xFE, uint8_t(constSize), uint8_t(constSize >> 8)};
  FOwnedPtgs.insert(FOwnedPtgs.end(), ptgs, ptgs + std::max(size + constSize, 0));
  FPtgs = FOwnedPtgs.data();
  FPtgsSize = size + constSize + 3;
}
void TXLSFormulaHelper::SetPtgs(const uint8_t* ptgs) {
  // Points at bytes the helper does not own; they must stay valid until the formula is stored, and
  // FPtgsSize must already give their length.
  FOwnedPtgs.clear();
  FPtgs = ptgs;
}
void TXLSFormulaHelper::SetSharedPtgs(TXLSSharedPtgs ptgs, int32_t deltaCol, int32_t deltaRow) {
  // Dropping owned tokens and setting FPtgsSize to -1 leaves the shared tokens as the only token
  // source, which AllocSize and StoreFormula check first.
  FOwnedPtgs.clear();
  FPtgs = nullptr;
  FPtgsSize = -1;
  FShared = std::move(ptgs);
  FSharedDeltaCol = deltaCol;
  FSharedDeltaRow = deltaRow;
}

std::u16string TXLSFormulaHelper::StrR1() const {
  return FR1.Col == 0xFFFF ? u"" : ColRowToRefStr(FR1.Col, int32_t(FR1.Row));
}
std::u16string TXLSFormulaHelper::StrR2() const {
  return FR2.Col == 0xFFFF ? u"" : ColRowToRefStr(FR2.Col, int32_t(FR2.Row));
}
void TXLSFormulaHelper::SetStrR1(std::u16string_view s) {
  int32_t c, r;
  if (RefStrToColRow(s, c, r)) SetR1(c, r);
  // The table flag is set whether or not the text parsed; SetStrR2 never sets it.
  FIsTABLE = true;
}
void TXLSFormulaHelper::SetStrR2(std::u16string_view s) {
  int32_t c, r;
  if (RefStrToColRow(s, c, r)) SetR2(c, r);
}
void TXLSFormulaHelper::SetTargetRef(int32_t col1, int32_t row1, int32_t col2, int32_t row2) {
  // Columns are kept in 16 bits and rows in 32, the widths StoreFormula writes.
  FTargetRef = {uint16_t(col1), uint32_t(row1), uint16_t(col2), uint32_t(row2)};
}
std::u16string TXLSFormulaHelper::StrTargetRef() const {
  return AreaToRefStr(FTargetRef.Col1, int32_t(FTargetRef.Row1), FTargetRef.Col2, int32_t(FTargetRef.Row2));
}
void TXLSFormulaHelper::SetStrTargetRef(std::u16string_view s) {
  // Apply data is written for any non-empty text; a text that fails to parse leaves the previous
  // target in place.
  FHasApply = !s.empty();
  int32_t c1, r1, c2, r2;
  if (!s.empty() && AreaStrToColRow(s, c1, r1, c2, r2)) SetTargetRef(c1, r1, c2, r2);
}

// Counts the flags byte, the optional style, the cached result, the body and the optional tails.
// E.g. a float result with style 5 and the 8-bit text "=A1" gives 1 + 2 + 8 + (3 + 3) = 17.
int32_t TXLSFormulaHelper::AllocSize() {
  int64_t size = 1 + (FStyle != 0 ? 2 : 0);
  switch (FCellType) {
    case TXLSCellType::xctFloatFormula:
      size += 8;
      break;
    case TXLSCellType::xctStringFormula:
      size += 2;
      break;  // the units are added below
    default:
      size += 1;
      break;
  }
  // Bodies: a data table takes 3 + 14, array and data-table children 3 + 7, shared tokens 3 + 12,
  // compiled tokens 3 + their size, and otherwise 3 + the text units.
  if (FFormulaType == TXLSCellFormulaType::xcftDataTable)
    size += 17;
  else if (FFormulaType >= TXLSCellFormulaType::xcftArrayChild)
    size += 10;
  else if (FShared)
    size += 3 + kSharedBodySize;
  else if (FPtgsSize > 0)
    size += FPtgsSize + 3;
  else {
    // Decides the text encoding; StoreFormula reads FFmlaIs8Bit later, so AllocSize must run
    // before the item is written.
    FFmlaIs8Bit = std::all_of(FFormula.begin(), FFormula.end(), [](char16_t c) { return c <= 255; });
    size += int64_t(FFormula.size()) * (FFmlaIs8Bit ? 1 : 2) + 3;
  }
  // The target area takes 12 bytes; the table tail is an options byte and two 6-byte references.
  if (FHasApply) size += 12;
  if (FIsTABLE) size += 13;
  // Checked before the string result is added, so an item never passes 65535 bytes.
  if (size > 0xFFFF || (FPtgsSize > 0xFFFF) || FFormula.size() > 0xFFFF)
    throw XLSRWException("Formula item too large");
  if (FCellType == TXLSCellType::xctStringFormula) {
    // A cached string that does not fit the item is cut to what fits.
    const size_t room = size_t(0xFFFF - size) / 2;
    if (FStrResult.size() > room) FStrResult.resize(room);
    size += int64_t(FStrResult.size()) * 2;
  }
  return int32_t(size);
}

// ---------------------------------------------------------------------------------------------
// The store

namespace {

// The byte sizes of the fixed item codes, with and without a style: the table every store reads.
constexpr std::array<uint8_t, 256> kItemSizes = [] {
  // Formula codes keep 0 here; their sizes come from AllocSize through AllocItemEx.
  std::array<uint8_t, 256> sizes{};
  for (uint8_t k = kBlank; k <= kError; ++k) {
    // An unstyled blank has no size, because WriteStyledFixed gives a blank the style field even
    // for style 0.
    if (k != kBlank) sizes[k] = kFixedSizes[k];
    // E.g. kInt16 | kStyleBit (0x43) takes 2 + 2 = 4 bytes.
    sizes[k | kStyleBit] = uint8_t(kFixedSizes[k] + 2);
  }
  return sizes;
}();

}  // namespace

TXLSCellMMU::TXLSCellMMU(int32_t sheetIndex, TXc12DataSST* sst, TXLSStyleUseCounter* styles)
    : FSheetIndex(sheetIndex), FSST(sst), FStyles(styles), FSizes(&kItemSizes) {
  FBlockManager = std::make_unique<TXLSMMUBlockManager>(*FSizes, FDefaultRowHdr);
  Clear();
}

TXLSCellMMU::~TXLSCellMMU() {
  // Detaches the manager's current block before each block's memory is given back.
  FBlockManager->SetBlock(nullptr);
  for (auto& b : FBlocks) FBlockManager->FreeBlockMemory(*b);
}

void TXLSCellMMU::FreeStyle(int32_t style) {
  // Without a counter, style uses are not tracked.
  if (FStyles) FStyles->FreeStyle(style);
}

// Names the first argument out of range; with column and row inside the sheet the style is
// reported, so the method throws in every case.
void TXLSCellMMU::RaiseBadPlace(int32_t col, int32_t row) {
  if (col < 0 || col > XLS_MAXCOL) throw XLSRWException("Cell column out of range");
  if (row < 0 || row > XLS_MAXROW) throw XLSRWException("Cell row out of range");
  throw XLSRWException("Cell style out of range");
}

void TXLSCellMMU::WriteStyledFixed(int32_t col, int32_t row, int32_t style, uint8_t kind, const void* value,
                                   size_t n) {
  // Place and style are checked and counted before any allocation.
  CheckAndUse(col, row, style);
  // Blanks are written with the style field even for style 0.
  const bool styled = style != 0 || kind == kBlank;
  uint8_t* p = AllocItem(col, row, uint8_t(kind | (styled ? kStyleBit : 0)));
  if (styled) {
    MMUWrite16(p, uint16_t(style));
    p += 2;
  }
  switch (n) {  // sizes known here, so that each copy is a move
    case 1:
      std::memcpy(p, value, 1);
      break;
    case 2:
      std::memcpy(p, value, 2);
      break;
    case 4:
      std::memcpy(p, value, 4);
      break;
    case 8:
      std::memcpy(p, value, 8);
      break;
    default:
      if (n) std::memcpy(p, value, n);
  }
}

// The trailing flag is not used.
void TXLSCellMMU::StoreBlank(int32_t col, int32_t row, int32_t style, bool) {
  WriteStyledFixed(col, row, style, kBlank, nullptr, 0);
}

void TXLSCellMMU::StoreBoolean(int32_t col, int32_t row, int32_t style, bool value) {
  const uint8_t v = value ? 1 : 0;
  WriteStyledFixed(col, row, style, kBoolean, &v, 1);
}

void TXLSCellMMU::StoreError(int32_t col, int32_t row, int32_t style, TXc12CellError value) {
  const uint8_t v = uint8_t(value);
  WriteStyledFixed(col, row, style, kError, &v, 1);
}

void TXLSCellMMU::StoreFloat(int32_t col, int32_t row, int32_t style, double value) {
  // The same steps as EncodeFloat, written out in the store.
  TXLSEncodedFloat e = EncodeFloatFast(value);
  if (!e.Kind) e = EncodeFloatGeneral(value);
  StoreEncoded(col, row, style, e);
}

// x, the double nearest to n / 10000, is what EncodeFraction sees. For 0 < |n| < 2^25 and n not a
// multiple of 10000, x * 10000 lies within |n| * 2^-52 < 1e-8 of n, so that EncodeFraction takes h = n and
// finds that h (or h / 100) reads back as x (both are the double nearest to one real number): the kind
// follows from n alone. An x between -1 and 0 is kept as a 64-bit float, as StoreFloat keeps it.
void TXLSCellMMU::StoreScaled(int32_t col, int32_t row, int32_t style, int32_t n) {
  // Multiples of 10000, magnitudes of 2^25 and beyond, and values in (-1, 0) take the general way:
  // n = -5000 is -0.5 and stays a 64-bit float, while n = 12500 takes kInt32Div100 with 125 and n
  // = 1234 takes kInt32Div10000.
  if (n % 10000 == 0 || n <= -(1 << 25) || n >= (1 << 25) || (n < 0 && n > -10000))
    return StoreFloat(col, row, style, double(n) / 10000.0);
  StoreEncoded(
      col, row, style,
      n % 100 == 0 ? TXLSEncodedFloat{kInt32Div100, n / 100, 0} : TXLSEncodedFloat{kInt32Div10000, n, 0});
}

void TXLSCellMMU::StoreEncoded(int32_t col, int32_t row, int32_t style, const TXLSEncodedFloat& e) {
  CheckAndUse(col, row, style);
  // Unlike WriteStyledFixed, the style field is present only for a nonzero style.
  uint8_t* p = AllocItem(col, row, uint8_t(e.Kind | (style ? kStyleBit : 0)));
  if (style) {
    MMUWrite16(p, uint16_t(style));
    p += 2;
  }
  switch (e.Kind) {
    case kInt8:
      p[0] = uint8_t(int8_t(e.Int));
      break;
    case kInt16:
      MMUWrite16(p, uint16_t(int16_t(e.Int)));
      break;
    case kFloat64:
      WriteF64(p, e.Float);
      break;
    default:  // the 32-bit kinds
      MMUWrite32(p, uint32_t(int32_t(e.Int)));
      break;
  }
}

void TXLSCellMMU::StoreString(int32_t col, int32_t row, int32_t style, std::u16string_view text) {
  // Throws before any change when there is no string table.
  if (!FSST) throw XLSRWException("No shared string table");
  StoreString(col, row, style, FSST->AddString(text));
}

void TXLSCellMMU::StoreString(int32_t col, int32_t row, int32_t style, int32_t sstIndex) {
  // The string is checked before the cell is written, so a bad index leaves the store unchanged.
  if (FSST && (sstIndex < 0 || sstIndex >= FSST->TotalCount() || !FSST->GetItems(sstIndex)))
    throw XLSRWException("SST String is Nil");
  // The cell is written first and its string use counted after.
  StoreSharedIndex(col, row, style, sstIndex);
  if (FSST) FSST->UsesString(sstIndex);
}

void TXLSCellMMU::StoreSharedIndex(int32_t col, int32_t row, int32_t style, int32_t sstIndex) {
  // Indexes above 65535 take the 4-byte code: 500 is stored as kSST16, 70000 as kSST32.
  const bool wide = sstIndex > 0xFFFF;
  CheckAndUse(col, row, style);
  uint8_t* p = AllocItem(col, row, uint8_t((wide ? kSST32 : kSST16) | (style ? kStyleBit : 0)));
  if (style) {
    MMUWrite16(p, uint16_t(style));
    p += 2;
  }
  if (wide)
    MMUWrite32(p, uint32_t(sstIndex));
  else
    MMUWrite16(p, uint16_t(sstIndex));
}

void TXLSCellMMU::StoreFormula() {
  // Writes the formula staged in the helper at the helper's FCol and FRow.
  TXLSFormulaHelper& h = FormulaHelper();
  uint8_t kind;
  switch (h.FCellType) {
    case TXLSCellType::xctFloatFormula:
      kind = kFloatFormula;
      break;
    case TXLSCellType::xctStringFormula:
      kind = kStringFormula;
      break;
    case TXLSCellType::xctBooleanFormula:
      kind = kBooleanFormula;
      break;
    case TXLSCellType::xctErrorFormula:
      kind = kErrorFormula;
      break;
    default:
      throw XLSRWException("Invalid formula cell type");
  }
  // Sized first: AllocSize also picks the text encoding and may shorten the string result written
  // below.
  const int32_t size = h.AllocSize();
  CheckAndUse(h.FCol, h.FRow, h.FStyle);
  uint8_t* d = AllocItemEx(h.FCol, h.FRow, uint8_t(kind | (h.FStyle ? kStyleBit : 0)), size);
  // Skips the item's first two bytes; the flags byte follows at offset 2, where RetriveFormula and
  // GetStyle expect it.
  uint8_t* p = d + 2;
  *p++ = uint8_t(uint8_t(h.FFormulaType) | (h.FHasApply ? 0x40 : 0) | (h.FIsTABLE ? 0x80 : 0));
  // The flags byte holds the formula type in its low five bits, 0x40 for apply data and 0x80 for
  // the table tail; the style follows it, so GetStyle reads a formula's style at offset 3.
  if (h.FStyle) {
    MMUWrite16(p, uint16_t(h.FStyle));
    p += 2;
  }
  switch (kind) {
    case kFloatFormula:
      WriteF64(p, h.AsFloat());
      p += 8;
      break;
    case kStringFormula:
      // A string result is a 16-bit unit count followed by the units, two bytes each.
      MMUWrite16(p, uint16_t(h.FStrResult.size()));
      p += 2;
      for (char16_t c : h.FStrResult) MMUWrite16(p, c), p += 2;
      break;
    default:
      *p++ = uint8_t(h.FResult & 0xFF);
      break;
  }
  const auto writeRef = [&p](uint16_t col, uint32_t row) {
    MMUWrite16(p, col);
    MMUWrite32(p + 2, row);
    p += 6;
  };
  switch (h.FFormulaType) {
    case TXLSCellFormulaType::xcftDataTable:
      // Data-table body: length 14, encoding 0xFF, id 0xBA, the options byte, then R1 and R2 as
      // 6-byte references (16-bit column, 32-bit row).
      MMUWrite16(p, 14), p[2] = 0xFF, p[3] = 0xBA, p[4] = h.FTableOptions, p += 5;
      writeRef(h.FR1.Col, h.FR1.Row);
      writeRef(h.FR2.Col, h.FR2.Row);
      break;
    case TXLSCellFormulaType::xcftArrayChild:
    case TXLSCellFormulaType::xcftArrayChild97:
    case TXLSCellFormulaType::xcftDataTableChild: {
      static constexpr uint8_t ids[] = {0xB8, 0xB9, 0xBB};
      // Child body of length 7: id, then the parent column and row. The ids are indexed by the
      // formula type minus 3, so the three child types must keep ordinals 3..5, which
      // RetriveFormula's clamp to 5 also relies on.
      MMUWrite16(p, 7), p[2] = 0xFF, p[3] = ids[uint8_t(h.FFormulaType) - 3], p += 4;
      writeRef(uint16_t(h.FParentCol), uint32_t(h.FParentRow));
      break;
    }
    default:
      if (h.SharedPtgs()) {
        // Shared body: length 12, encoding 0xFE, the slot from SharedIndex, then the column and
        // row deltas as 32-bit two's complement.
        MMUWrite16(p, kSharedBodySize), p[2] = kSharedTokens, p += 3;
        MMUWrite32(p, SharedIndex(h.SharedPtgs()));
        MMUWrite32(p + 4, uint32_t(h.SharedDeltaCol()));
        MMUWrite32(p + 8, uint32_t(h.SharedDeltaRow()));
        p += kSharedBodySize;
      } else if (h.FPtgsSize > 0) {
        // Compiled tokens are copied unchanged under encoding 0xFF.
        MMUWrite16(p, uint16_t(h.FPtgsSize)), p[2] = 0xFF, p += 3;
        std::memcpy(p, h.Ptgs(), size_t(h.FPtgsSize));
        p += h.FPtgsSize;
      } else {
        // Formula text: encoding 1 stores one byte per unit when every unit is at most 255 (as in
        // "=A1"), encoding 0 two bytes per unit.
        MMUWrite16(p, uint16_t(h.FFormula.size())), p[2] = h.FFmlaIs8Bit ? 1 : 0, p += 3;
        for (char16_t c : h.FFormula) {
          if (h.FFmlaIs8Bit)
            *p++ = uint8_t(c);
          else
            MMUWrite16(p, c), p += 2;
        }
      }
      break;
  }
  if (h.FHasApply) {
    // Target area: a 16-bit column and a 32-bit row for each corner, 12 bytes.
    MMUWrite16(p, h.FTargetRef.Col1), MMUWrite32(p + 2, h.FTargetRef.Row1);
    MMUWrite16(p + 6, h.FTargetRef.Col2), MMUWrite32(p + 8, h.FTargetRef.Row2);
    p += 12;
  }
  if (h.FIsTABLE) {
    *p++ = h.FTableOptions;
    // Table tail after any target area: options byte, then R1 and R2, 13 bytes.
    writeRef(h.FR1.Col, h.FR1.Row);
    writeRef(h.FR2.Col, h.FR2.Row);
  }
}

// ---------------------------------------------------------------------------------------------
// Reading

TXLSCellItem TXLSCellMMU::FindCell(int32_t col, int32_t row) {
  TXLSCellItem item;
  // Pending work is settled before any lookup.
  SettlePending();
  // Rows are grouped 256 to a block: row 1000 is slot 232 of block 3. Negative positions and rows
  // past the last block give an empty item.
  if (row < 0 || col < 0 || size_t(row >> 8) >= FBlocks.size()) return item;
  TXLSMMUBlock* b = FBlocks[size_t(row >> 8)].get();
  // A negative offset means the row has no vector.
  if (b->VectorsOffs[size_t(row & 255)] < 0) return item;
  // The manager reads from its current block, which is switched only when the row lies in another.
  if (FBlockManager->Block() != b) FBlockManager->SetBlock(b);
  FBlockManager->GetMem(row & 255, col, item);
  return item;
}

TXLSCellType TXLSCellMMU::CellType(const TXLSCellItem& cell) const {
  // An empty item is no cell; an unknown code throws.
  if (!cell.Data) return TXLSCellType::xctNone;
  switch (Kind(cell)) {
    case kBlank:
      return TXLSCellType::xctBlank;
    case kInt8:
    case kInt16:
    case kInt32:
    case kInt32Div100:
    case kInt32Div10000:
    case kFloat32:
    case kFloat64:
      return TXLSCellType::xctFloat;
    case kSST16:
    case kSST32:
      return TXLSCellType::xctString;
    case kBoolean:
      return TXLSCellType::xctBoolean;
    case kError:
      return TXLSCellType::xctError;
    case kFloatFormula:
      return TXLSCellType::xctFloatFormula;
    case kStringFormula:
      return TXLSCellType::xctStringFormula;
    case kBooleanFormula:
      return TXLSCellType::xctBooleanFormula;
    case kErrorFormula:
      return TXLSCellType::xctErrorFormula;
    default:
      InvalidXLate();
  }
}

int32_t TXLSCellMMU::GetStyle(const TXLSCellItem& cell) const {
  if (!cell.Data || !HasStyle(cell)) return 0;
  // Fixed items keep the style first; a formula keeps it after two leading bytes and its flags
  // byte.
  return MMURead16(cell.Data + (IsFormulaKind(Kind(cell)) ? 3 : 0));
}

bool TXLSCellMMU::GetBoolean(const TXLSCellItem& cell) const {
  // Boolean formulas don't count here; GetFormulaValBoolean reads them.
  return cell.Data && Kind(cell) == kBoolean && FixedValue(cell)[0] == 1;
}

TXc12CellError TXLSCellMMU::GetError(const TXLSCellItem& cell) const {
  if (!cell.Data || Kind(cell) != kError) return TXc12CellError::errUnknown;
  const uint8_t e = FixedValue(cell)[0];
  // A stored byte above 8 reads as errUnknown.
  return e <= 8 ? TXc12CellError(e) : TXc12CellError::errUnknown;
}

double TXLSCellMMU::GetFloat(const TXLSCellItem& cell) const {
  if (!cell.Data) return 0;
  const uint8_t k = Kind(cell);
  // Numeric codes decode their value, a float formula gives its cached result, and every other
  // cell gives 0.
  if (k >= kInt8 && k <= kFloat64) return DecodeNumber(k, FixedValue(cell));
  if (k == kFloatFormula) return ReadF64(FormulaResult(cell));
  return 0;
}

int32_t TXLSCellMMU::GetStringSST(const TXLSCellItem& cell) const {
  // -1 for an empty or non-string item, which callers take as no string.
  if (!cell.Data) return -1;
  if (Kind(cell) == kSST16) return MMURead16(FixedValue(cell));
  if (Kind(cell) == kSST32) return int32_t(MMURead32(FixedValue(cell)));
  return -1;
}

std::u16string TXLSCellMMU::GetString(const TXLSCellItem& cell) const {
  const int32_t i = GetStringSST(cell);
  // Without a string table the text is empty.
  return i >= 0 && FSST ? FSST->GetItemText(i) : std::u16string();
}

bool TXLSCellMMU::GetBlank(int32_t col, int32_t row) {
  const TXLSCellItem c = FindCell(col, row);
  return c.Data && Kind(c) == kBlank;
}

bool TXLSCellMMU::GetEmpty(int32_t col, int32_t row) {
  const TXLSCellItem c = FindCell(col, row);
  // GetBlank needs a blank item; GetEmpty also accepts a missing one.
  return !c.Data || Kind(c) == kBlank;
}

// The body of a formula item: u16 n, encoding, n units.
const uint8_t* TXLSCellMMU::FormulaBody(const TXLSCellItem& cell) const {
  // Steps over the cached result: 8 bytes for a float, 2 + 2n for a string of n units (e.g. "abc"
  // adds 8), 1 for a boolean or error.
  const uint8_t* r = FormulaResult(cell);
  switch (Kind(cell)) {
    case kFloatFormula:
      return r + 8;
    case kStringFormula:
      return r + 2 + 2 * MMURead16(r);
    case kBooleanFormula:
    case kErrorFormula:
      return r + 1;
    default:
      InvalidXLate();
  }
}

bool TXLSCellMMU::IsFormulaCompiled(const TXLSCellItem& cell) const {
  // Byte 2 of the body is the encoding; data tables and children also use 0xFF, so they count as
  // compiled.
  const uint8_t encoding = FormulaBody(cell)[2];
  return encoding == 0xFF || encoding == kSharedTokens;
}

uint32_t TXLSCellMMU::SharedIndex(const TXLSSharedPtgs& ptgs) {
  // Slots are found by pointer: a token set gets one slot however many cells use it, and FShared
  // keeps each set alive while the store does. Two equal token sets in separate allocations get
  // two slots.
  const auto [it, added] = FSharedIndex.try_emplace(ptgs.get(), uint32_t(FShared.size()));
  if (added) FShared.push_back(ptgs);
  return it->second;
}

TXLSStoredPtgs TXLSCellMMU::GetFormulaTokens(const TXLSCellItem& cell) const {
  const uint8_t* b = FormulaBody(cell);
  TXLSStoredPtgs t;
  if (b[2] == kSharedTokens) {
    // Index and deltas follow the 3-byte header; the index is checked against the list.
    const uint32_t index = MMURead32(b + 3);
    if (index >= FShared.size()) throw XLSRWException("Invalid stored formula");
    t.Ptgs = *FShared[index];
    t.DeltaCol = int32_t(MMURead32(b + 7));
    t.DeltaRow = int32_t(MMURead32(b + 11));
    return t;
  }
  if (b[2] != 0xFF) throw XLSRWException("Formula is not compiled");
  // Otherwise the span points into the item itself, with the length from the header.
  t.Ptgs = std::span<const uint8_t>(b + 3, MMURead16(b));
  return t;
}

std::u16string TXLSCellMMU::GetFormula(const TXLSCellItem& cell) const {
  const uint8_t* b = FormulaBody(cell);
  const uint16_t n = MMURead16(b);
  switch (b[2]) {
    // Encoding 0: two bytes per unit.
    case 0: {
      std::u16string s(n, u'\0');
      for (uint16_t i = 0; i < n; ++i) s[i] = MMURead16(b + 3 + 2 * i);
      return s;
    }
    case 1:
      // Encoding 1: each byte widens to one unit. Shared bodies (0xFE) land in the default branch.
      return std::u16string(b + 3, b + 3 + n);
    case 0xFF:
      throw XLSRWException("Formula is compiled");
    default:
      throw XLSRWException("Invalid formula");
  }
}

// Points ptgs at the token bytes inside the item and returns their count; shared and text bodies
// throw.
int32_t TXLSCellMMU::GetFormulaPtgs(const TXLSCellItem& cell, const uint8_t*& ptgs) const {
  const uint8_t* b = FormulaBody(cell);
  if (b[2] == kSharedTokens) throw XLSRWException("Formula is shared");
  if (b[2] != 0xFF) throw XLSRWException("Formula is not compiled");
  ptgs = b + 3;
  return MMURead16(b);
}

double TXLSCellMMU::GetFormulaValFloat(const TXLSCellItem& cell) const {
  return cell.Data && Kind(cell) == kFloatFormula ? ReadF64(FormulaResult(cell)) : 0;
}

std::u16string TXLSCellMMU::GetFormulaValString(const TXLSCellItem& cell) const {
  if (!cell.Data || Kind(cell) != kStringFormula) return {};
  const uint8_t* r = FormulaResult(cell);
  std::u16string s(MMURead16(r), u'\0');
  for (size_t i = 0; i < s.size(); ++i) s[i] = MMURead16(r + 2 + 2 * i);
  return s;
}

bool TXLSCellMMU::GetFormulaValBoolean(const TXLSCellItem& cell) const {
  return cell.Data && Kind(cell) == kBooleanFormula && FormulaResult(cell)[0] == 1;
}

TXc12CellError TXLSCellMMU::GetFormulaValError(const TXLSCellItem& cell) const {
  if (!cell.Data || Kind(cell) != kErrorFormula) return TXc12CellError::errUnknown;
  const uint8_t e = FormulaResult(cell)[0];
  return e <= 8 ? TXc12CellError(e) : TXc12CellError::errUnknown;
}

void TXLSCellMMU::RetriveFormula(const TXLSCellItem& cell) {
  TXLSFormulaHelper& h = FormulaHelper();
  // Starts from a cleared helper, so its position stays -1 until a caller sets FCol and FRow, as
  // SetStyle does before storing again.
  h.Clear();
  const uint8_t kind = Kind(cell);
  if (!cell.Data || !IsFormulaKind(kind)) InvalidXLate();
  const uint8_t flags = cell.Data[2];
  // Formula types above 5 are read as 5.
  h.FFormulaType = TXLSCellFormulaType(std::min<uint8_t>(flags & 0x1F, 5));
  h.FStyle = GetStyle(cell);
  switch (kind) {
    case kFloatFormula:
      h.SetAsFloat(GetFormulaValFloat(cell));
      break;
    case kStringFormula:
      h.SetAsString(GetFormulaValString(cell));
      break;
    case kBooleanFormula:
      h.SetAsBoolean(GetFormulaValBoolean(cell));
      break;
    default:
      h.SetAsError(TXc12CellError(FormulaResult(cell)[0] <= 8 ? FormulaResult(cell)[0] : 0));
      break;
  }
  const uint8_t* b = FormulaBody(cell);
  const uint16_t n = MMURead16(b);
  const uint8_t* body = b + 3;
  // A reference is 2 bytes of column and 4 of row, as StoreFormula's writeRef lays it out.
  const auto readRef = [](const uint8_t* q) { return TXLSFormulaRef{MMURead16(q), MMURead32(q + 2)}; };
  switch (h.FFormulaType) {
    case TXLSCellFormulaType::xcftDataTable:
      // body[0] is the 0xBA id; the options and the two references follow.
      h.FTableOptions = body[1];
      h.FR1 = readRef(body + 2);
      h.FR2 = readRef(body + 8);
      break;
    case TXLSCellFormulaType::xcftArrayChild:
    case TXLSCellFormulaType::xcftArrayChild97:
    case TXLSCellFormulaType::xcftDataTableChild:
      // body[0] is the child id; the parent position follows.
      h.FParentCol = MMURead16(body + 1);
      h.FParentRow = int32_t(MMURead32(body + 3));
      break;
    default:
      if (b[2] == 0 || b[2] == 1)
        h.FFormula = GetFormula(cell);
      else if (b[2] == 0xFF)
        h.AllocPtgs(body, n);
      else if (b[2] == kSharedTokens) {
        // GetFormulaTokens throws when the slot index is out of range, so the FShared lookup below
        // stays in bounds.
        const TXLSStoredPtgs t = GetFormulaTokens(cell);
        h.SetSharedPtgs(FShared[MMURead32(body)], t.DeltaCol, t.DeltaRow);
      } else
        throw XLSRWException("Invalid stored formula");
      break;
  }
  // Tails follow the body: n bytes for every encoding but 0, whose units take two bytes each.
  const uint8_t* tail = body + (b[2] == 0 ? 2 * n : n);
  h.FHasApply = (flags & 0x40) != 0;
  if (h.FHasApply) {
    h.FTargetRef = {MMURead16(tail), MMURead32(tail + 2), MMURead16(tail + 6), MMURead32(tail + 8)};
    tail += 12;
  }
  h.FIsTABLE = (flags & 0x80) != 0;
  if (h.FIsTABLE) {
    // With both a data table and a table tail, the tail's options are the ones kept.
    h.FTableOptions = tail[0];
    h.FR1 = readRef(tail + 1);
    h.FR2 = readRef(tail + 7);
  }
}

// ---------------------------------------------------------------------------------------------
// Changing cells

bool TXLSCellMMU::ExistingStyle(int32_t col, int32_t row, int32_t& style) {
  // Returns false and leaves style as given when there is no item or the item has no style.
  const TXLSCellItem c = FindCell(col, row);
  if (!c.Data) return false;
  const int32_t s = GetStyle(c);
  if (s == 0) return false;
  // The format stays with the cell: its old use is given back, the store counts it again.
  FreeStyle(s);
  style = s;
  return true;
}

void TXLSCellMMU::ReleaseCellString(const TXLSCellItem& cell) {
  const int32_t i = GetStringSST(cell);
  if (i >= 0 && FSST) FSST->ReleaseString(i);
}

int32_t TXLSCellMMU::PrepareUpdate(int32_t col, int32_t row, int32_t style) {
  // Gives back the old string use, then lets an existing style win over the one passed: updating a
  // cell styled 7 with style 3 keeps 7.
  ReleaseCellString(FindCell(col, row));
  ExistingStyle(col, row, style);
  return style;
}

void TXLSCellMMU::UpdateBlankOF(int32_t col, int32_t row, int32_t style) {
  // Each update prepares the cell, then stores the new value with the resolved style.
  StoreBlank(col, row, PrepareUpdate(col, row, style));
}
void TXLSCellMMU::UpdateBooleanOF(int32_t col, int32_t row, bool value, int32_t style) {
  StoreBoolean(col, row, PrepareUpdate(col, row, style), value);
}
void TXLSCellMMU::UpdateErrorOF(int32_t col, int32_t row, TXc12CellError value, int32_t style) {
  StoreError(col, row, PrepareUpdate(col, row, style), value);
}
void TXLSCellMMU::UpdateFloatOF(int32_t col, int32_t row, double value, int32_t style) {
  StoreFloat(col, row, PrepareUpdate(col, row, style), value);
}
void TXLSCellMMU::UpdateStringOF(int32_t col, int32_t row, std::u16string_view value, int32_t style) {
  // The new string is added before the old one is released, so that an equal text keeps its slot.
  if (!FSST) throw XLSRWException("No shared string table");
  const int32_t index = FSST->AddString(value);
  // Read before storing, since StoreString overwrites the item.
  const int32_t old = GetStringSST(FindCell(col, row));
  ExistingStyle(col, row, style);
  StoreString(col, row, style, index);
  if (old >= 0) FSST->ReleaseString(old);
}

void TXLSCellMMU::AddRow(int32_t row, int32_t style) {
  // Both range checks come before any change.
  if (style < 0 || style > 0xFFFF) throw XLSRWException("Cell style out of range");
  if (row < 0 || row > XLS_MAXROW) throw XLSRWException("Cell row out of range");
  // The use is counted first: an unknown style (the counter raises) leaves the store unchanged.
  UseStyle(style);
  // The row's block becomes the manager's current one, so the header is looked up there.
  SelectRowBlock(row);
  TXLSMMURowHeader* h = FBlockManager->GetItemsHeader(row & 255);
  // An existing header gives back its old style's use; a missing row gets a new vector.
  if (h)
    FreeStyle(h->Style);
  else
    h = FBlockManager->NewVector(row & 255);
  // The whole header is reset to the defaults, then given the new style.
  TXLSMMURowHeader nh = FDefaultRowHdr;
  nh.Style = uint16_t(style);
  std::memcpy(static_cast<void*>(h), &nh, sizeof(nh));
}

void TXLSCellMMU::SetStyle(int32_t col, int32_t row, int32_t style) {
  const TXLSCellItem c = FindCell(col, row);
  // A missing cell gets a styled blank only for a nonzero style; style 0 leaves it missing.
  if (c.Data)
    SetStyle(col, row, c, style);
  else if (style != 0)
    StoreBlank(col, row, style);
}

void TXLSCellMMU::SetStyle(int32_t col, int32_t row, TXLSCellItem cell, int32_t style) {
  const int32_t old = GetStyle(cell);
  // An unchanged style returns before the range check.
  if (old == style) return;
  if (style < 0 || style > 0xFFFF) throw XLSRWException("Cell style out of range");
  // With both styles nonzero the style field already exists and is overwritten in place, so the
  // item keeps its size.
  if (old != 0 && style != 0) {
    MMUWrite16(cell.Data + (IsFormulaKind(Kind(cell)) ? 3 : 0), uint16_t(style));
    UseStyle(style);
  } else {
    // Adding or removing the style field changes the item's size, so the value is stored again
    // with the new style; each store counts the new style's use.
    switch (Kind(cell)) {
      case kBlank:
        StoreBlank(col, row, style);
        break;
      case kBoolean:
        StoreBoolean(col, row, style, GetBoolean(cell));
        break;
      case kError:
        StoreError(col, row, style, TXc12CellError(FixedValue(cell)[0] <= 8 ? FixedValue(cell)[0] : 0));
        break;
      case kSST16:
      case kSST32: {
        // Stored again by index: the new item counts a use, the replaced one gives its use back.
        const int32_t i = GetStringSST(cell);
        StoreString(col, row, style, i);
        if (FSST) FSST->ReleaseString(i);
        break;
      }
      case kFloatFormula:
      case kStringFormula:
      case kBooleanFormula:
      case kErrorFormula:
        // The formula is loaded into the helper, placed and restyled, then written back.
        RetriveFormula(cell);
        FormulaHelper().FCol = col;
        FormulaHelper().FRow = row;
        FormulaHelper().FStyle = style;
        StoreFormula();
        break;
      default:
        // The number codes: the value is decoded and encoded again.
        StoreFloat(col, row, style, GetFloat(cell));
        break;
    }
  }
  // The old style's use is given back once the new one is counted.
  FreeStyle(old);
}

void TXLSCellMMU::DeleteCell(int32_t col, int32_t row) {
  const TXLSCellItem c = FindCell(col, row);
  if (!c.Data) return;
  // The style and string uses go back before the item's memory is freed.
  FreeStyle(GetStyle(c));
  ReleaseCellString(c);
  // The row's style is read before FreeMem, which can leave the row without a vector; if the row
  // is gone, its style use is given back too.
  const int32_t rowStyle = FindRow(row)->Style;
  FBlockManager->FreeMem(row & 255, col);
  if (!FindRow(row)) FreeStyle(rowStyle);
}

void TXLSCellMMU::ClearCell(int32_t col, int32_t row) {
  const TXLSCellItem c = FindCell(col, row);
  // No item, or a blank already: nothing to clear.
  if (!c.Data || Kind(c) == kBlank) return;
  const int32_t style = GetStyle(c);
  if (style == 0) {
    // An unstyled cell is removed outright.
    DeleteCell(col, row);
    return;
  }
  ReleaseCellString(c);
  // The style use is given back and counted again by StoreBlank, so the blank keeps the cell's
  // style at the same count.
  FreeStyle(style);
  StoreBlank(col, row, style);
}

}  // namespace xls
