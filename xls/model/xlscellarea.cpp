/*
 * Converts cell references between text and 0-based column/row numbers, handling single cells such
 * as A1 or $B$3, areas such as A1:C4, whole columns such as B:D and whole rows such as 3:5.
 * Converts colours between RGB and a 0..255 hue/lightness/saturation form, and resolves indexed,
 * rgb and theme colours to RGB. Keeps lists of rectangular cell areas. Area records (TXLSCellArea)
 * store rows first, while the functions here take columns first, so Rec, AsRecArea and
 * SetAsRecArea do the reordering. TCellAreas splits and merges areas freely on delete, copy and
 * move; TSolidCellAreas treats each area as one piece and throws or sets FCopyFailed rather than
 * cut one in two.
 */
#include "xls/model/xlscellarea.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <stdexcept>

#include "xls/model/xlserrors.h"
#include "xls/model/xlsutils.h"

namespace xls {

// ErrorTextToCellError turns a matching position in this table straight into the enum value, so
// the order here must follow TXc12CellError.
const char16_t* const Xc12CellErrorNames[9] = {u"_ERROR_ERROR_", u"#NULL!", u"#DIV/0!",
                                               u"#VALUE!",       u"#REF!",  u"#NAME?",
                                               u"#NUM!",         u"#N/A",   u"#GETTING_DATA"};
const char16_t* const Xc12ClrSchemeColorNames[13] = {
    u"lt1",     u"dk1",     u"lt2",     u"dk2",   u"accent1",  u"accent2", u"accent3",
    u"accent4", u"accent5", u"accent6", u"hlink", u"folHlink", u"extList"};

// ---------------------------------------------------------------------------------------------
// Area records

void ClearCellArea(TXLSCellArea& area) { area = {-1, -1, -1, -1}; }
// The record is filled row-first (Row1, Row2, Col1, Col2) even though the arguments come
// column-first; the same holds for the other builders below.
void SetCellArea(TXLSCellArea& area, int32_t col, int32_t row) { area = {row, row, col, col}; }
void InitCellArea(TXLSCellArea& area, int32_t col1, int32_t row1, int32_t col2, int32_t row2) {
  area = {row1, row2, col1, col2};
}
TXLSCellArea SetCellAreaOneCell(int32_t col, int32_t row) { return {row, row, col, col}; }
TXLSCellArea SetCellAreaBounds(int32_t col1, int32_t row1, int32_t col2, int32_t row2) {
  return {row1, row2, col1, col2};
}
// Both bounds are inclusive, so XLS_MAXCOL and XLS_MAXROW are themselves valid 0-based indexes.
bool ValidColRow(int32_t col, int32_t row) {
  return col >= 0 && col <= XLS_MAXCOL && row >= 0 && row <= XLS_MAXROW;
}
bool ValidCellArea(int32_t col1, int32_t row1, int32_t col2, int32_t row2) {
  return ValidColRow(col1, row1) && ValidColRow(col2, row2);
}
bool CellAreaInLimits(int32_t col1, int32_t row1, int32_t col2, int32_t row2) {
  return ValidCellArea(col1, row1, col2, row2);
}
// Only clamps to the sheet; it neither orders the corners nor rejects an area that lies wholly
// outside.
void ClipCellArea(int32_t& col1, int32_t& row1, int32_t& col2, int32_t& row2) {
  col1 = std::max(col1, 0);
  row1 = std::max(row1, 0);
  col2 = std::min(col2, XLS_MAXCOL);
  row2 = std::min(row2, XLS_MAXROW);
}
void NormalizeCellArea(int32_t& col1, int32_t& row1, int32_t& col2, int32_t& row2) {
  if (col1 > col2) std::swap(col1, col2);
  if (row1 > row2) std::swap(row1, row2);
}
// Folds the class variants of a token id onto one base id. For example, 0x44 and 0x64 both map to
// 0x24, which is also what 0x24 itself gives. Ids of 0x80 and above pass through unchanged.
uint8_t PtgBaseId(uint8_t id) {
  if (id >= 0x80) return id;
  if (id & 0x40) return uint8_t(0x20 + (id & 0x1F));
  return id & 0x3F;
}

// ---------------------------------------------------------------------------------------------
// Reference text

namespace {

constexpr size_t kMaxColLetters = 3;  // XFD
constexpr size_t kMaxRowDigits = 7;   // 1048576

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool IsLetter(char16_t c) { return c >= u'A' && c <= u'Z'; }

// Letters A..Z (at most 3) to a 0-based column; -1 when not a column.
int32_t ColumnValue(std::u16string_view letters) {
  // Works in bijective base 26. For "AA", v becomes 1 and then 1*26+1=27, so the result is 26. For
  // "XFD", 24*26+6=630 and then 630*26+4=16384, so the result is 16383.
  if (letters.empty() || letters.size() > kMaxColLetters) return -1;
  int32_t v = 0;
  for (char16_t c : letters) {
    if (!IsLetter(c)) return -1;
    v = v * 26 + (c - 64);
  }
  return v - 1;
}

// Digits (at most 7) to their value; -1 when not a number.
int32_t RowNumber(std::u16string_view digits) {
  // Seven digits can reach at most 9999999, so v cannot overflow int32; the range check is left to
  // the callers.
  if (digits.empty() || digits.size() > kMaxRowDigits) return -1;
  int32_t v = 0;
  for (char16_t c : digits) {
    if (!IsDigit(c)) return -1;
    v = v * 10 + (c - u'0');
  }
  return v;
}

// The cell grammar: ["$"] letters ["$"] digits, nothing else.
bool ParseCell(std::u16string_view s, int32_t& col, int32_t& row, bool& colAbs, bool& rowAbs) {
  colAbs = rowAbs = false;
  if (s.empty()) return false;
  // Scans from the end: first the trailing digits, then an optional '$', then the letters. For
  // "$B$3", the digits are "3" and the '$' before them sets rowAbs. The letters are "B", and the
  // leading '$' sets colAbs, giving col 1, row 2.
  size_t i = s.size();
  while (i > 0 && IsDigit(s[i - 1])) --i;
  const std::u16string_view digits = s.substr(i);
  if (i > 0 && s[i - 1] == u'$') {
    rowAbs = true;
    --i;
  }
  size_t j = i;
  while (j > 0 && IsLetter(s[j - 1])) --j;
  const std::u16string_view letters = s.substr(j, i - j);
  // After the letters, at most a single leading '$' may remain. Any other leftover text, such as a
  // sheet name, makes the reference fail.
  if (j == 1 && s[0] == u'$')
    colAbs = true;
  else if (j != 0)
    return false;
  const int32_t c = ColumnValue(letters);
  const int32_t r = RowNumber(digits);
  if (c < 0 || r < 0) return false;
  col = c;
  // A row number of 0 becomes -1 here and is then rejected by ValidColRow.
  row = r - 1;
  return ValidColRow(col, row);
}

// ["$"] letters: the column, or -1.
int32_t ColumnPart(std::u16string_view s) {
  if (!s.empty() && s[0] == u'$') s.remove_prefix(1);
  const int32_t c = ColumnValue(s);
  // ColumnValue's -1 for bad text also passes through as -1 here.
  return c <= XLS_MAXCOL ? c : -1;
}

// ["$"] digits: the 1-based row number 1..1048576, or -1.
int32_t RowPart(std::u16string_view s) {
  if (!s.empty() && s[0] == u'$') s.remove_prefix(1);
  const int32_t r = RowNumber(s);
  return r >= 1 && r <= XLS_MAXROW + 1 ? r : -1;
}

// The column's letters, in UTF-16 or ASCII.
template <class Text>
void AppendColumn(Text& out, int32_t c) {
  using Unit = typename Text::value_type;
  // Writes one, two or three letters. For c=26, the result is 'A' (64+1) followed by 'A' (65+0),
  // giving "AA". For c=702, k, m and rest are all 0, giving "AAA". For c=16383, k=23, rest=133 and
  // m=5, giving "XFD".
  if (c <= 25) {
    out += Unit(65 + c);
  } else if (c <= 701) {
    out += Unit(64 + c / 26);
    out += Unit(65 + c % 26);
  } else {
    const int32_t k = (c - 702) / 676;
    const int32_t rest = c - (k * 676 + 702);
    const int32_t m = rest / 26;
    out += Unit(65 + k);
    out += Unit(65 + m);
    out += Unit(65 + rest - 26 * m);
  }
}

// The 1-based row number's digits.
template <class Text>
void AppendRowNumber(Text& out, int32_t row) {
  char digits[16];
  // Widening to int64 before adding 1 keeps the sum from overflowing; 16 bytes are enough for any
  // int32 plus one.
  const auto end = std::to_chars(digits, digits + sizeof digits, int64_t(row) + 1).ptr;
  out.append(digits, end);
}

}  // namespace

bool RefStrToColRow(std::u16string_view s, int32_t& col, int32_t& row) {
  bool ca, ra;
  return ParseCell(s, col, row, ca, ra);
}

bool RefStrToColRowAbs(std::u16string_view s, int32_t& col, int32_t& row, bool& colAbs, bool& rowAbs) {
  return ParseCell(s, col, row, colAbs, rowAbs);
}

bool AreaStrToColRow(std::u16string_view s, int32_t& col1, int32_t& row1, int32_t& col2, int32_t& row2) {
  // When FindCharPos reports the '!' at 2 or more, everything up to and including the first '!' is
  // dropped, so a sheet-qualified reference parses like a plain one.
  if (FindCharPos(u'!', s) >= 2) s.remove_prefix(s.find(u'!') + 1);
  const auto colon = s.find(u':');
  if (colon == std::u16string_view::npos) {
    if (!RefStrToColRow(s, col1, row1)) return false;
    col2 = col1;
    row2 = row1;
    return true;
  }
  const std::u16string_view first = s.substr(0, colon), second = s.substr(colon + 1);
  // Two full cells come first. Then whole columns are tried: "B:D" gives columns 1..3 over rows
  // 0..XLS_MAXROW. Last come whole rows: "3:5" gives rows 2..4 over every column. Reversed whole
  // columns or rows are rejected, and so are mixed forms such as "A:3", because the second part's
  // -1 is less than the first.
  if (RefStrToColRow(first, col1, row1) && RefStrToColRow(second, col2, row2)) return true;
  const int32_t c1 = ColumnPart(first);
  if (c1 >= 0) {
    const int32_t c2 = ColumnPart(second);
    if (c2 < c1) return false;
    col1 = c1, col2 = c2, row1 = 0, row2 = XLS_MAXROW;
    return true;
  }
  const int32_t r1 = RowPart(first), r2 = RowPart(second);
  if (r1 < 0 || r2 < r1) return false;
  row1 = r1 - 1, row2 = r2 - 1, col1 = 0, col2 = XLS_MAXCOL;
  return true;
}

// Unlike AreaStrToColRow, this needs a colon, accepts only two full cells and does not strip a
// sheet prefix.
bool AreaStrToColRowAbs(std::u16string_view s, int32_t& col1, int32_t& row1, int32_t& col2, int32_t& row2,
                        bool& colAbs1, bool& rowAbs1, bool& colAbs2, bool& rowAbs2) {
  const auto colon = s.find(u':');
  if (colon == std::u16string_view::npos) return false;
  return RefStrToColRowAbs(s.substr(0, colon), col1, row1, colAbs1, rowAbs1) &&
         RefStrToColRowAbs(s.substr(colon + 1), col2, row2, colAbs2, rowAbs2);
}

void AreaStrToCellArea(std::u16string_view s, TXLSCellArea& area) {
  bool ok;
  if (s.find(u':') != std::u16string_view::npos) {
    // A failed parse may already have written some fields, so ClearCellArea below resets all four
    // to -1.
    ok = AreaStrToColRow(s, area.Col1, area.Row1, area.Col2, area.Row2);
  } else {
    ok = RefStrToColRow(s, area.Col1, area.Row1);
    area.Col2 = area.Col1;
    area.Row2 = area.Row1;
  }
  if (!ok) ClearCellArea(area);
}

std::u16string ColRowToRefStrAbs(int32_t col, int32_t row, bool colAbs, bool rowAbs) {
  std::u16string out;
  if (colAbs) out += u'$';
  AppendColumn(out, col);
  if (rowAbs) out += u'$';
  AppendRowNumber(out, row);
  return out;
}

std::u16string ColRowToRefStr(int32_t col, int32_t row) { return ColRowToRefStrAbs(col, row, false, false); }

void AppendColRowRef(std::string& out, int32_t col, int32_t row) {
  AppendColumn(out, col);
  AppendRowNumber(out, row);
}

std::u16string AreaToRefStr(int32_t col1, int32_t row1, int32_t col2, int32_t row2) {
  return ColRowToRefStr(col1, row1) + u':' + ColRowToRefStr(col2, row2);
}

std::u16string AreaToRefStrAbs(int32_t col1, int32_t row1, int32_t col2, int32_t row2, bool colAbs1,
                               bool rowAbs1, bool colAbs2, bool rowAbs2) {
  return ColRowToRefStrAbs(col1, row1, colAbs1, rowAbs1) + u':' +
         ColRowToRefStrAbs(col2, row2, colAbs2, rowAbs2);
}

// A packed column keeps its absolute flag in bit 0x8000 and the column in the low 15 bits. A
// packed row is absolute when negative, with the row in the low 31 bits. For example, col 0x8002
// and row 0x80000004 give "$C$5".
std::u16string AreaToRefStrPacked(int32_t col1, int32_t row1, int32_t col2, int32_t row2) {
  const auto r = [](int32_t v) { return int32_t(uint32_t(v) & 0x7FFFFFFFu); };
  return AreaToRefStrAbs(col1 & 0x7FFF, r(row1), col2 & 0x7FFF, r(row2), (col1 & 0x8000) != 0, row1 < 0,
                         (col2 & 0x8000) != 0, row2 < 0);
}

TXc12CellError ErrorTextToCellError(std::u16string_view text) {
  // Matching is exact and case-sensitive; any other text gives errUnknown.
  for (int i = 0; i < 9; ++i)
    if (text == Xc12CellErrorNames[i]) return static_cast<TXc12CellError>(i);
  return TXc12CellError::errUnknown;
}

// ---------------------------------------------------------------------------------------------
// Colours

void RGBToHLS(uint32_t color, int32_t& h, int32_t& l, int32_t& s) {
  // Red is in the low byte. Hue, lightness and saturation all come out in 0..255. Hue is first
  // worked out on a scale where red is 0, green 512 and blue 1024, then divided by 6. So pure
  // green gives 85 and pure blue gives 170. A negative hue wraps through & 0xFF; for example,
  // magenta's -256 becomes -42 and then 214.
  const int32_t r = color & 0xFF, g = (color >> 8) & 0xFF, b = (color >> 16) & 0xFF;
  const int32_t mx = std::max({r, g, b}), mn = std::min({r, g, b});
  l = (mx + mn) / 2;
  if (mx == mn) {
    h = s = 0;
    return;
  }
  const int32_t d = mx - mn;
  // Pure red reaches 255*256/255 = 256 here, which the next line clamps to 255.
  s = l < 128 ? (d * 256) / (mx + mn) : (d * 256) / (512 - mx - mn);
  if (s > 255) s = 255;
  int32_t hue;
  if (r == mx)
    hue = ((g - b) * 256) / d;
  else if (g == mx)
    hue = ((b - r) * 256) / d + 512;
  else
    hue = ((r - g) * 256) / d + 1024;
  h = (hue / 6) & 0xFF;
}

uint32_t HLSToRGB(int32_t h, int32_t l, int32_t s) {
  // Zero saturation is a grey with all three channels equal to l.
  if (s == 0) return uint32_t(l) | (uint32_t(l) << 8) | (uint32_t(l) << 16);
  // For h=0, l=127, s=255 (red): m2 = 127*511/256 = 253, m1 = 1 and k = 1512. Red samples hue 85
  // and gets m2 = 253; green samples hue 0 and blue samples hue 171 (wrapped from -85), and both
  // get 1, which gives 0x0101FD.
  const int32_t m2 = l < 128 ? (l * (s + 256)) / 256 : l + s - (l * s) / 256;
  const int32_t m1 = 2 * l - m2;
  const int32_t k = 6 * (m2 - m1);
  const auto channel = [&](int32_t hue) -> uint32_t {
    if (hue < 0) hue += 256;
    if (hue > 256) hue -= 256;
    int32_t v;
    if (hue < 43)
      v = m1 + (k * hue) / 256;
    else if (hue < 128)
      v = m2;
    else if (hue < 171)
      v = m1 + (k * (170 - hue)) / 256;
    else
      v = m1;
    return uint32_t(std::clamp(v, 0, 255));
  };
  // The red, green and blue channels sample the hue 85 ahead, at it and 85 behind, matching the
  // 85/170 steps RGBToHLS gives green and blue.
  return channel(h + 85) | (channel(h) << 8) | (channel(h - 85) << 16);
}

void RGBToHSLFloat(uint32_t color, double& h, double& l, double& s) {
  int32_t hb, lb, sb;
  RGBToHLS(color, hb, lb, sb);
  h = hb / 255.0;
  l = lb / 255.0;
  s = sb / 255.0;
}

uint32_t HSLFloatToRGB(double h, double l, double s) {
  const auto byte = [](double v) {
    // Inputs in 0..1 map to 0..255 by rounding. The clamp keeps the product within range for the
    // int64 conversion.
    return int32_t(int64_t(std::nearbyint(ClampFloat(v, -1e6, 1e6) * 255)) & 0xFF);
  };
  return HLSToRGB(byte(h), byte(l), byte(s));
}

// Automatic colours, palette indexes past XLS_PALETTE_SIZE and theme numbers past
// XLS_THEME_COLOR_COUNT all give defaultColor; a colour type not listed gives 0.
uint32_t Xc12ColorToRGB(const TXc12Color& color, uint32_t defaultColor, const TXLSColors& colors) {
  switch (color.ColorType) {
    case TXc12ColorType::exctAuto:
      return defaultColor;
    case TXc12ColorType::exctIndexed: {
      const size_t i = static_cast<size_t>(color.Indexed);
      return i < XLS_PALETTE_SIZE ? colors.Palette[i] : defaultColor;
    }
    case TXc12ColorType::exctRgb:
      // The record keeps the rgb value as a file writes it (AARRGGBB); colour values have red in
      // the low byte, as palette and theme colours do.
      return SwapRedBlue(color.OrigRGB);
    case TXc12ColorType::exctTheme: {
      const size_t t = static_cast<size_t>(color.Theme);
      if (t >= XLS_THEME_COLOR_COUNT) return defaultColor;
      const uint32_t c = colors.Theme[t];
      // A zero or non-finite tint returns the theme colour untouched, without a round trip through
      // HLS.
      if (color.Tint == 0 || !std::isfinite(color.Tint)) return c;
      int32_t h, l, s;
      RGBToHLS(c, h, l, s);
      const double tint = ClampFloat(color.Tint, -1, 1);
      // A positive tint moves lightness toward 255 (l*(1-t) + 255*t), and a negative one scales it
      // toward 0. For example, l=100 with tint 0.5 gives 177.5, which rounds to 178, and l=100
      // with tint -0.25 gives 75. Hue and saturation are kept.
      const double nl = tint > 0 ? l * (1 - tint) + (255 - (1 - tint) * 255) : l * (1 + tint);
      return HLSToRGB(h, int32_t(std::nearbyint(nl)) & 0xFF, s);
    }
    default:
      return 0;
  }
}

TXc12Color SetIndexedColor(int32_t index, const TXLSColors& colors) {
  TXc12Color c;
  c.ColorType = TXc12ColorType::exctIndexed;
  c.Tint = 0;
  // Indexes 0..64 take their colour from the palette; anything else becomes xcAutomatic with a
  // fixed ARGB value.
  if (index >= 0 && index <= 64) {
    c.Indexed = static_cast<TXc12IndexColor>(index);
    c.ARGB = colors.Palette[size_t(index)];
  } else {
    c.Indexed = TXc12IndexColor::xcAutomatic;
    c.ARGB = 0xF0000000;
  }
  return c;
}

TXc12Color IndexColorToXc12Color(uint8_t index, const TXLSColors& colors) {
  // Being a uint8_t, an index above 64 falls into SetIndexedColor's automatic branch.
  return SetIndexedColor(index, colors);
}

// Only the type and ARGB are set; Indexed, Theme, Tint and OrigRGB keep whatever they held.
void MakeXc12AutoColor(TXc12Color& color, uint32_t value) {
  color.ColorType = TXc12ColorType::exctAuto;
  color.ARGB = value;
}

TXc12Color MakeXc12RGBColor(uint32_t value) {
  TXc12Color c;
  c.ColorType = TXc12ColorType::exctRgb;
  // The alpha byte stays in place and red and blue swap, so Xc12ColorEqualsRGB can rebuild the
  // same OrigRGB from the same value.
  c.OrigRGB = (value & 0xFF000000u) | SwapRedBlue(value);  // in the file's byte order
  c.ARGB = value;
  c.Tint = 0;
  return c;
}

// Each type compares only its own field, so two rgb colours with different ARGB but equal OrigRGB
// count as equal. A type outside the listed ones is never equal, not even to itself.
bool Xc12ColorEqual(const TXc12Color& a, const TXc12Color& b) {
  if (a.ColorType != b.ColorType) return false;
  switch (a.ColorType) {
    case TXc12ColorType::exctAuto:
      return true;
    case TXc12ColorType::exctIndexed:
      return a.Indexed == b.Indexed;
    case TXc12ColorType::exctRgb:
      return a.OrigRGB == b.OrigRGB;
    case TXc12ColorType::exctTheme:
      // Theme tints count as equal within 0.0001.
      return a.Theme == b.Theme && std::fabs(a.Tint - b.Tint) <= 0.0001;
    default:
      return false;
  }
}

bool Xc12ColorEqualsRGB(const TXc12Color& color, uint32_t value) {
  return color.ColorType == TXc12ColorType::exctRgb &&
         color.OrigRGB == ((value & 0xFF000000u) | SwapRedBlue(value));
}

bool Xc12ColorIsIndexed(const TXc12Color& color) { return color.ColorType == TXc12ColorType::exctIndexed; }

// Mixes the type with the same field Xc12ColorEqual compares for that type. For themes, the tint
// is clamped to -1..1 and scaled by 10000 before adding; for example, tint 0.25 adds 2500 to the
// theme number.
int32_t Xc12ColorHash(const TXc12Color& color) {
  uint32_t h = static_cast<uint32_t>(color.ColorType);
  switch (color.ColorType) {
    case TXc12ColorType::exctAuto:
      h += 1;
      break;
    case TXc12ColorType::exctIndexed:
      h += static_cast<uint32_t>(color.Indexed);
      break;
    case TXc12ColorType::exctRgb:
      h += color.OrigRGB;
      break;
    case TXc12ColorType::exctTheme:
      h += static_cast<uint32_t>(color.Theme) +
           static_cast<uint32_t>(int32_t(std::nearbyint(ClampFloat(color.Tint, -1, 1) * 10000)));
      break;
    default:
      break;
  }
  return static_cast<int32_t>(h);
}

// ---------------------------------------------------------------------------------------------
// Area objects

void TCellArea::SetSize(int32_t c1, int32_t r1, int32_t c2, int32_t r2) {
  SetCol1(c1);
  SetRow1(r1);
  SetCol2(c2);
  SetRow2(r2);
}
bool TCellArea::Equal(int32_t c1, int32_t r1, int32_t c2, int32_t r2) const {
  return Col1() == c1 && Row1() == r1 && Col2() == c2 && Row2() == r2;
}
bool TCellArea::InArea(int32_t c1, int32_t r1, int32_t c2, int32_t r2) const {
  // True when this area lies wholly within the given rectangle, edges included.
  return Col1() >= c1 && Col2() <= c2 && Row1() >= r1 && Row2() <= r2;
}
TXLSCellArea TCellArea::AsRecArea() const { return {Row1(), Row2(), Col1(), Col2()}; }
void TCellArea::SetAsRecArea(const TXLSCellArea& a) { SetSize(a.Col1, a.Row1, a.Col2, a.Row2); }
std::u16string TCellArea::AsString() const {
  // A one-cell area prints as "B3" and anything larger as "A1:C4"; AsStringAbs does the same with
  // every part absolute.
  if (Col1() == Col2() && Row1() == Row2()) return ColRowToRefStr(Col1(), Row1());
  return AreaToRefStr(Col1(), Row1(), Col2(), Row2());
}
std::u16string TCellArea::AsStringAbs() const {
  if (Col1() == Col2() && Row1() == Row2()) return ColRowToRefStrAbs(Col1(), Row1(), true, true);
  return AreaToRefStrAbs(Col1(), Row1(), Col2(), Row2(), true, true, true, true);
}

namespace {

// Takes columns first and returns the row-first record, so call sites can list corners as column,
// row.
TXLSCellArea Rec(int32_t c1, int32_t r1, int32_t c2, int32_t r2) { return {r1, r2, c1, c2}; }

bool Intersect(const TXLSCellArea& a, const TXLSCellArea& b, TXLSCellArea& out) {
  // out is always written, even when the result is empty; the return value says whether the
  // overlap holds at least one cell.
  out = Rec(std::max(a.Col1, b.Col1), std::max(a.Row1, b.Row1), std::min(a.Col2, b.Col2),
            std::min(a.Row2, b.Row2));
  return out.Col2 >= out.Col1 && out.Row2 >= out.Row1;
}

bool Intersects(const TXLSCellArea& a, const TXLSCellArea& b) {
  TXLSCellArea x;
  return Intersect(a, b, x);
}

// A minus D (which intersects A): the rows above, the rows below, then left and right of D.
std::vector<TXLSCellArea> Subtract(const TXLSCellArea& a, const TXLSCellArea& d) {
  std::vector<TXLSCellArea> pieces;
  // The top and bottom pieces span A's full width, and the left and right pieces cover only the
  // rows D shares with A, so no two pieces overlap. For A = cols 0..4 × rows 0..4 and D = the cell
  // (2,2), the pieces are rows 0..1, rows 3..4, cols 0..1 of row 2 and cols 3..4 of row 2. When D
  // covers A, the result is empty.
  if (a.Row1 < d.Row1) pieces.push_back(Rec(a.Col1, a.Row1, a.Col2, d.Row1 - 1));
  if (a.Row2 > d.Row2) pieces.push_back(Rec(a.Col1, d.Row2 + 1, a.Col2, a.Row2));
  const int32_t r1 = std::max(a.Row1, d.Row1), r2 = std::min(a.Row2, d.Row2);
  if (a.Col1 < d.Col1) pieces.push_back(Rec(a.Col1, r1, d.Col1 - 1, r2));
  if (a.Col2 > d.Col2) pieces.push_back(Rec(d.Col2 + 1, r1, a.Col2, r2));
  return pieces;
}

TXLSCellArea Shifted(TXLSCellArea a, int32_t dc, int32_t dr) {
  a.Col1 += dc, a.Col2 += dc, a.Row1 += dr, a.Row2 += dr;
  return a;
}

}  // namespace

// The list takes ownership; the returned pointer stays valid only while the area remains in
// FItems.
TCellArea* TBaseCellAreas::Append(std::unique_ptr<TCellArea> a) {
  FItems.push_back(std::move(a));
  return FItems.back().get();
}

TCellArea* TBaseCellAreas::Add() { return Append(CreateArea()); }

bool TBaseCellAreas::ClipToLimits(TXLSCellArea& a) const {
  // Returns false, leaving a partly clamped record unchanged, only when the area lies wholly
  // beyond 0..FMaxCol or 0..FMaxRow; otherwise it clamps each edge into those limits.
  if (a.Col1 > FMaxCol || a.Row1 > FMaxRow || a.Col2 < 0 || a.Row2 < 0) return false;
  a.Col1 = std::max(a.Col1, 0);
  a.Row1 = std::max(a.Row1, 0);
  a.Col2 = std::min(a.Col2, FMaxCol);
  a.Row2 = std::min(a.Row2, FMaxRow);
  return true;
}

TCellArea* TBaseCellAreas::Add(int32_t c1, int32_t r1, int32_t c2, int32_t r2) {
  auto a = CreateArea();
  // The bounds are stored as given, with no validation or ordering.
  a->SetSize(c1, r1, c2, r2);
  return Append(std::move(a));
}

TCellArea* TBaseCellAreas::Add(std::u16string_view ref) {
  int32_t c1 = 0, r1 = 0, c2 = 0, r2 = 0;
  const auto colon = ref.find(u':');
  bool ok;
  // Text with no colon, or with a colon first, is parsed as one cell; a leading colon is not in
  // the cell grammar, so such text fails. On failure nothing is added and nullptr is returned.
  if (colon == std::u16string_view::npos || colon == 0) {
    ok = RefStrToColRow(ref, c1, r1);
    c2 = c1, r2 = r1;
  } else {
    ok = AreaStrToColRow(ref, c1, r1, c2, r2);
  }
  return ok ? Add(c1, r1, c2, r2) : nullptr;
}

int TBaseCellAreas::FindArea(int32_t c1, int32_t r1, int32_t c2, int32_t r2) const {
  // Needs an exact match of all four bounds and returns the first such index, or -1.
  for (size_t i = 0; i < FItems.size(); ++i)
    if (FItems[i]->Equal(c1, r1, c2, r2)) return int(i);
  return -1;
}

int TBaseCellAreas::CellInAreas(int32_t col, int32_t row) const {
  for (size_t i = 0; i < FItems.size(); ++i) {
    const auto& a = *FItems[i];
    if (col >= a.Col1() && col <= a.Col2() && row >= a.Row1() && row <= a.Row2()) return int(i);
  }
  return -1;
}

bool TBaseCellAreas::AreaInAreas(int32_t c1, int32_t r1, int32_t c2, int32_t r2) const {
  // True when any listed area shares at least one cell with the rectangle, not only when it
  // contains it.
  for (const auto& a : FItems)
    if (Intersects(a->AsRecArea(), Rec(c1, r1, c2, r2))) return true;
  return false;
}

TCellArea* TBaseCellAreas::Items(size_t index) const {
  if (index >= FItems.size()) ListIndexError(index);
  return FItems[index].get();
}

void TBaseCellAreas::Remove(size_t index) {
  // Called only for its bounds check, so a bad index reaches ListIndexError before erase.
  Items(index);
  FItems.erase(FItems.begin() + ptrdiff_t(index));
}

std::u16string TBaseCellAreas::DelimitedText() const {
  std::u16string s;
  for (const auto& a : FItems) {
    s += a->AsString();
    s += u' ';
  }
  // Areas are joined with single spaces and the outer spaces trimmed; an empty list gives empty
  // text.
  const auto b = s.find_first_not_of(u' ');
  if (b == std::u16string::npos) return {};
  return s.substr(b, s.find_last_not_of(u' ') - b + 1);
}

void TBaseCellAreas::SetDelimitedText(std::u16string_view text) {
  Clear();
  size_t start = 0;
  while (true) {
    const auto p = text.find(Delimiter, start);
    // Each piece goes through Add(ref), so pieces that do not parse, including the empty pieces
    // from doubled delimiters or from empty text, are dropped without error.
    Add(text.substr(start, p == std::u16string_view::npos ? std::u16string_view::npos : p - start));
    if (p == std::u16string_view::npos) break;
    start = p + 1;
  }
}

// ---------------------------------------------------------------------------------------------
// TCellAreas

void TCellAreas::Delete(int32_t Col1, int32_t Row1, int32_t Col2, int32_t Row2) {
  // Areas that overlap the deleted rectangle are replaced by their remaining pieces, which are
  // appended after the untouched areas. So the deleted rectangle is cut out of the list, and the
  // indexes of changed areas shift to the end.
  const TXLSCellArea d = Rec(Col1, Row1, Col2, Row2);
  std::vector<std::unique_ptr<TCellArea>> kept;
  std::vector<TXLSCellArea> pieces;
  for (auto& a : FItems) {
    const TXLSCellArea r = a->AsRecArea();
    if (Intersects(r, d)) {
      const auto p = Subtract(r, d);
      pieces.insert(pieces.end(), p.begin(), p.end());
    } else {
      kept.push_back(std::move(a));
    }
  }
  FItems = std::move(kept);
  for (const auto& p : pieces) TBaseCellAreas::Add(p);
}

void TCellAreas::AddMoved(const TXLSCellArea& part, int32_t DeltaCol, int32_t DeltaRow) {
  // An area that lands wholly off the sheet is dropped; one that lands partly off it is clipped.
  TXLSCellArea n = Shifted(part, DeltaCol, DeltaRow);
  if (!ClipToLimits(n)) return;
  for (auto& e : FItems) {
    const TXLSCellArea r = e->AsRecArea();
    const bool sameCols = n.Col1 == r.Col1 && n.Col2 == r.Col2;
    const bool sameRows = n.Row1 == r.Row1 && n.Row2 == r.Row2;
    // Only the first matching area is considered. If n already lies inside an area, nothing is
    // done. If n shares that area's columns and ends within it or just above it, the area grows
    // upward; if it starts within it or just below, the area grows downward. Row-sharing cases
    // grow the area left or right in the same way. For example, A1:A3 and a new part A4:A5 become
    // A1:A5.
    if (n.Col1 >= r.Col1 && n.Col2 <= r.Col2 && n.Row1 >= r.Row1 && n.Row2 <= r.Row2) return;
    if (sameCols && n.Row2 >= r.Row1 - 1 && n.Row2 <= r.Row2) {
      e->SetRow1(n.Row1);
      return;
    }
    if (sameCols && n.Row1 >= r.Row1 && n.Row1 <= r.Row2 + 1) {
      e->SetRow2(n.Row2);
      return;
    }
    if (sameRows && n.Col2 >= r.Col1 - 1 && n.Col2 <= r.Col2) {
      e->SetCol1(n.Col1);
      return;
    }
    if (sameRows && n.Col1 >= r.Col1 && n.Col1 <= r.Col2 + 1) {
      e->SetCol2(n.Col2);
      return;
    }
  }
  // With no merge possible, any overlap at the destination is cut out first so the new area does
  // not overlap others.
  Delete(n.Col1, n.Row1, n.Col2, n.Row2);
  TBaseCellAreas::Add(n);
}

void TCellAreas::Copy(int32_t Col1, int32_t Row1, int32_t Col2, int32_t Row2, int32_t DeltaCol,
                      int32_t DeltaRow) {
  // The parts are taken from the list as it is at the start, so that the walk does not depend on
  // what the deletes of earlier parts remove.
  const TXLSCellArea s = Rec(Col1, Row1, Col2, Row2);
  std::vector<TXLSCellArea> parts;
  for (const auto& a : FItems) {
    TXLSCellArea x;
    if (Intersect(a->AsRecArea(), s, x)) parts.push_back(x);
  }
  // The source areas themselves stay in place; only copies of their overlap with the source
  // rectangle are added.
  for (const auto& p : parts) AddMoved(p, DeltaCol, DeltaRow);
}

void TCellAreas::Move(int32_t Col1, int32_t Row1, int32_t Col2, int32_t Row2, int32_t DeltaCol,
                      int32_t DeltaRow) {
  const TXLSCellArea s = Rec(Col1, Row1, Col2, Row2);
  std::vector<std::unique_ptr<TCellArea>> kept;
  std::vector<TXLSCellArea> pieces, parts;
  for (auto& a : FItems) {
    const TXLSCellArea r = a->AsRecArea();
    TXLSCellArea x;
    if (Intersect(r, s, x)) {
      const auto p = Subtract(r, s);
      pieces.insert(pieces.end(), p.begin(), p.end());
      parts.push_back(x);
    } else {
      kept.push_back(std::move(a));
    }
  }
  FItems = std::move(kept);
  // The pieces left outside the source are added before the moved parts, so AddMoved can merge
  // with them and cut them where the destination overlaps.
  for (const auto& p : pieces) TBaseCellAreas::Add(p);
  for (const auto& p : parts) AddMoved(p, DeltaCol, DeltaRow);
}

void TCellAreas::Move(int32_t DeltaCol, int32_t DeltaRow) {
  std::vector<std::unique_ptr<TCellArea>> kept;
  for (auto& a : FItems) {
    // Areas that leave the sheet entirely are dropped, and the rest are clipped to the limits.
    TXLSCellArea r = Shifted(a->AsRecArea(), DeltaCol, DeltaRow);
    if (!ClipToLimits(r)) continue;
    a->SetAsRecArea(r);
    kept.push_back(std::move(a));
  }
  FItems = std::move(kept);
}

TCellArea* TCellAreas::Include(int32_t Col1, int32_t Row1, int32_t Col2, int32_t Row2) {
  const TXLSCellArea g = Rec(Col1, Row1, Col2, Row2);
  std::vector<std::unique_ptr<TCellArea>> kept;
  for (auto& a : FItems) {
    TXLSCellArea x;
    if (!Intersect(a->AsRecArea(), g, x)) continue;
    // Every area is trimmed to its overlap with the rectangle, and areas outside it are removed.
    a->SetAsRecArea(x);
    kept.push_back(std::move(a));
  }
  FItems = std::move(kept);
  return Last();
}

// ---------------------------------------------------------------------------------------------
// TSolidCellAreas

namespace {
constexpr const char* kMergedPart = "Can not change part of a merged cell";
}

void TSolidCellAreas::Copy(int32_t Col1, int32_t Row1, int32_t Col2, int32_t Row2, int32_t DeltaCol,
                           int32_t DeltaRow) {
  // A zero offset returns before FCopyFailed is reset, so it keeps its previous value.
  if (DeltaCol == 0 && DeltaRow == 0) return;
  FCopyFailed = false;
  std::vector<TXLSCellArea> moved;
  for (const auto& a : FItems) {
    // Only areas lying wholly inside the source are copied, and only when the shifted copy lies
    // wholly within the limits; partial areas are neither clipped nor split.
    if (!a->InArea(Col1, Row1, Col2, Row2)) continue;
    const TXLSCellArea n = Shifted(a->AsRecArea(), DeltaCol, DeltaRow);
    if (n.Col1 >= 0 && n.Row1 >= 0 && n.Col2 <= FMaxCol && n.Row2 <= FMaxRow) moved.push_back(n);
  }
  for (const auto& n : moved) {
    // All-or-nothing: if any copy would overlap a listed area, including its own original, nothing
    // is added and FCopyFailed is set.
    if (AreaInAreas(n.Col1, n.Row1, n.Col2, n.Row2)) {
      FCopyFailed = true;
      return;
    }
  }
  for (const auto& n : moved) TBaseCellAreas::Add(n);
}

void TSolidCellAreas::Delete(int32_t Col1, int32_t Row1, int32_t Col2, int32_t Row2) {
  const TXLSCellArea d = Rec(Col1, Row1, Col2, Row2);
  // Every area is checked before one changes: a refused delete leaves the list as it was.
  for (const auto& a : FItems) {
    const TXLSCellArea r = a->AsRecArea();
    // A delete that would split an area into two or more pieces throws here, before anything
    // changes.
    if (!a->InArea(Col1, Row1, Col2, Row2) && Intersects(r, d) && Subtract(r, d).size() > 1)
      throw XLSRWException(kMergedPart);
  }
  // Areas wholly inside the rectangle are erased, and i stays put because the next area has moved
  // into slot i. Partly covered areas are trimmed to their single remaining piece. For example,
  // cols 0..2 of row 0 minus col 2 becomes cols 0..1.
  for (size_t i = 0; i < FItems.size();) {
    TCellArea& a = *FItems[i];
    if (a.InArea(Col1, Row1, Col2, Row2)) {
      FItems.erase(FItems.begin() + ptrdiff_t(i));
      continue;
    }
    const TXLSCellArea r = a.AsRecArea();
    if (Intersects(r, d)) {
      const auto pieces = Subtract(r, d);
      if (pieces.size() > 1) throw XLSRWException(kMergedPart);
      a.SetAsRecArea(pieces.front());
    }
    ++i;
  }
}

void TSolidCellAreas::DeleteAndAdjust(int32_t Col1, int32_t Row1, int32_t Col2, int32_t Row2) {
  // Walks backward so that erasing an area does not skip the next one. An area is removed when
  // AdjustRangeOnDelete returns false for either axis; otherwise it takes the adjusted bounds.
  for (size_t i = FItems.size(); i-- > 0;) {
    TCellArea& a = *FItems[i];
    int32_t r1 = a.Row1(), r2 = a.Row2(), c1 = a.Col1(), c2 = a.Col2();
    if (!AdjustRangeOnDelete(r1, r2, Row1, Row2) || !AdjustRangeOnDelete(c1, c2, Col1, Col2)) {
      FItems.erase(FItems.begin() + ptrdiff_t(i));
      continue;
    }
    a.SetSize(c1, r1, c2, r2);
  }
}

TCellArea* TSolidCellAreas::Include(int32_t Col1, int32_t Row1, int32_t Col2, int32_t Row2) {
  TXLSCellArea g = Rec(Col1, Row1, Col2, Row2);
  std::vector<std::unique_ptr<TCellArea>> kept;
  for (auto& a : FItems) {
    const TXLSCellArea r = a->AsRecArea();
    // Overlap is tested against the requested rectangle, not the growing union. Every area that
    // overlaps it is removed and folded into one bounding area, which is added and returned.
    if (Intersects(r, Rec(Col1, Row1, Col2, Row2))) {
      g = Rec(std::min(g.Col1, r.Col1), std::min(g.Row1, r.Row1), std::max(g.Col2, r.Col2),
              std::max(g.Row2, r.Row2));
    } else {
      kept.push_back(std::move(a));
    }
  }
  FItems = std::move(kept);
  return TBaseCellAreas::Add(g);
}

void TSolidCellAreas::Move(int32_t, int32_t) { throw XLSRWException("TSolidCellAreas.Move not implemented"); }

bool TSolidCellAreas::CornerInsideArea(int32_t Col1, int32_t Row1, int32_t Col2, int32_t Row2) const {
  // True when any corner lies strictly inside an area; corners on an area's edge do not count. For
  // example, with an area over cols 0..2 and rows 0..2, corner (1,1) counts and corner (0,0) does
  // not.
  const std::pair<int32_t, int32_t> corners[] = {{Col1, Row1}, {Col2, Row1}, {Col1, Row2}, {Col2, Row2}};
  for (const auto& a : FItems)
    for (auto [c, r] : corners)
      if (c > a->Col1() && c < a->Col2() && r > a->Row1() && r < a->Row2()) return true;
  return false;
}

void TSolidCellAreas::Move(int32_t Col1, int32_t Row1, int32_t Col2, int32_t Row2, int32_t DeltaCol,
                           int32_t DeltaRow) {
  // Moving a rectangle that cuts through an area's interior is refused before any area changes.
  if (CornerInsideArea(Col1, Row1, Col2, Row2)) throw std::runtime_error(kMergedPart);
  const auto moves = [](int32_t v, int32_t lo, int32_t hi) { return v >= lo && v <= hi; };
  std::vector<std::unique_ptr<TCellArea>> kept;
  for (auto& a : FItems) {
    int32_t c1 = a->Col1(), r1 = a->Row1(), c2 = a->Col2(), r2 = a->Row2();
    // Each edge moves when it lies within the source's range on its axis, so an area wholly inside
    // moves whole and an area straddling the source edge is stretched or shrunk. A right or bottom
    // edge lying before the source also moves when it equals the spot where the source's first
    // column or row lands.
    if (moves(c1, Col1, Col2)) c1 += DeltaCol;
    if (moves(r1, Row1, Row2)) r1 += DeltaRow;
    if (moves(c2, Col1, Col2) || (c2 < Col1 && c2 == Col1 + DeltaCol)) c2 += DeltaCol;
    if (moves(r2, Row1, Row2) || (r2 < Row1 && r2 == Row1 + DeltaRow)) r2 += DeltaRow;
    TXLSCellArea n = Rec(c1, r1, c2, r2);
    // Shifted areas are clipped as in the plain lists; one that leaves the limits is dropped.
    if (c2 < c1 || r2 < r1 || !ClipToLimits(n)) continue;
    a->SetAsRecArea(n);
    kept.push_back(std::move(a));
  }
  FItems = std::move(kept);
}

// ---------------------------------------------------------------------------------------------
// References and move/copy lists

void TCellRef::SetAsString(std::u16string_view s) {
  int32_t c, r;
  // Invalid text leaves Col and Row unchanged.
  if (RefStrToColRow(s, c, r)) Col = c, Row = r;
}

TCellRef* TCellRefs::Add(std::u16string_view ref) {
  auto r = std::make_unique<TCellRef>();
  // The reference is added even when the text does not parse, with Col and Row as SetAsString left
  // them.
  r->SetAsString(ref);
  FItems.push_back(std::move(r));
  return FItems.back().get();
}

TCellRef* TCellRefs::Items(size_t index) const {
  if (index >= FItems.size()) ListIndexError(index);
  return FItems[index].get();
}

void CopyCellAreas(const TCellAreas& from, TCellAreas& to) {
  // Without this guard, Clear would empty the source before it is read.
  if (&from == &to) return;
  to.Clear();
  // Only the bounds are copied, each through Add, into new areas of the target list.
  for (size_t i = 0; i < from.Count(); ++i) to.Add(from.Items(i)->AsRecArea());
}

void TXLSMoveCopyList::DeleteLocal(int32_t Col1, int32_t Row1, int32_t Col2, int32_t Row2) {
  // Applies the same rectangle delete to each item in turn.
  for (auto& i : FItems) i->Delete(Col1, Row1, Col2, Row2);
}

TXLSMoveCopyItem* TXLSMoveCopyList::Items(size_t index) const {
  // An out-of-range index goes to ListIndexError instead of reading past FItems.
  if (index >= FItems.size()) ListIndexError(index);
  return FItems[index].get();
}

}  // namespace xls
