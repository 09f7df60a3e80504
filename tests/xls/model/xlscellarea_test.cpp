/*
 * Unit tests for cell and area reference parsing and writing, error-text lookup, area clipping and
 * ordering, colour conversion between palette, theme and file RGB values, and editing of area
 * lists. Each table-driven test parses or writes a text, then compares results by building
 * TXLSCellArea values, which take rows before columns. The Colours fixture gives each test its own
 * book colours, starting from the defaults. The area-list tests chain edits on one list, so each
 * expectation depends on every edit before it.
 */
#include "xls/model/xlscellarea.h"

#include <gtest/gtest.h>

#include "xls/model/xlscolors.h"
#include "xls/model/xlserrors.h"

namespace xls {
namespace {

TEST(CellRef_Parse, CellReferences) {
  struct Case {
    std::u16string_view text;
    bool ok;
    // Zero-based column and row; the largest valid pair is 16383 and 1048575, written XFD1048576.
    int32_t col = 0, row = 0;
    bool colAbs = false, rowAbs = false;
  } cases[] = {
      {u"A1", true, 0, 0, false, false},
      {u"XFD1048576", true, 16383, 1048575, false, false},
      {u"$B$7", true, 1, 6, true, true},
      {u"B$7", true, 1, 6, false, true},
      {u"$B7", true, 1, 6, true, false},
      {u"B$10", true, 1, 9, false, true},
      {u"XFE1", false},
      {u"A1048577", false},
      {u"A0", false},
      {u"7", false},
      {u"B", false},  // no row digits: refused by both parsers
      {u"$B$", false},
      {u"", false},
      {u"1B1", false},
      {u"b7", false},
      {u"AAAAAAAAAAAAAAAAAAAAAAAAAA1", false},  // overlong letters
      {u"A99999999999999999999", false},        // overlong digits
      {u"A00000001", false},
      {u"x$A1", false},
  };
  for (const auto& c : cases) {
    // Outputs start at values no case expects, so a parser that reports success without writing
    // them fails the comparison.
    int32_t col = -5, row = -5;
    bool ca = true, ra = true;
    EXPECT_EQ(RefStrToColRowAbs(c.text, col, row, ca, ra), c.ok) << std::string(c.text.begin(), c.text.end());
    // The plain parser must accept and reject exactly the same texts as the absolute-aware one.
    EXPECT_EQ(RefStrToColRow(c.text, col, row), c.ok);
    if (c.ok) {
      EXPECT_EQ(col, c.col);
      EXPECT_EQ(row, c.row);
      // Parses again with the absolute-aware form so the flags come from this text; RefStrToColRow
      // has no flag outputs.
      RefStrToColRowAbs(c.text, col, row, ca, ra);
      EXPECT_EQ(ca, c.colAbs);
      EXPECT_EQ(ra, c.rowAbs);
    }
  }
}

TEST(CellRef_Parse, AreaReferences) {
  struct Case {
    std::u16string_view text;
    bool ok;
    // A lone cell gives equal corners; a column range spans all rows, and a row range all columns
    // (for example "2:5" gives columns 0 to 16383, rows 1 to 4).
    int32_t c1 = 0, r1 = 0, c2 = 0, r2 = 0;
  } cases[] = {
      {u"A1:C9", true, 0, 0, 2, 8},
      {u"B7", true, 1, 6, 1, 6},
      {u"A:C", true, 0, 0, 2, 1048575},
      {u"$A:$C", true, 0, 0, 2, 1048575},
      {u"2:5", true, 0, 1, 16383, 4},
      {u"$2:$5", true, 0, 1, 16383, 4},
      {u"Sheet1!A1:B2", true, 0, 0, 1, 1},
      {u"Other!B2:C3", true, 1, 1, 2, 2},
      {u"C:A", false},
      {u"5:2", false},
      {u"A1:B", false},
      {u"!A1", false},  // "!" at the first position is no sheet prefix
      {u"XFE:XFF", false},
      {u"1:1048577", false},
  };
  for (const auto& c : cases) {
    int32_t c1 = 0, r1 = 0, c2 = 0, r2 = 0;
    const std::string name(c.text.begin(), c.text.end());
    EXPECT_EQ(AreaStrToColRow(c.text, c1, r1, c2, r2), c.ok) << name;
    if (c.ok) {
      // TXLSCellArea takes rows first, so the parser's corners are rearranged to match.
      EXPECT_EQ((TXLSCellArea{r1, r2, c1, c2}), (TXLSCellArea{c.r1, c.r2, c.c1, c.c2})) << name;
    }
  }
  int32_t c1, r1, c2, r2;
  bool a1, a2, a3, a4;
  EXPECT_TRUE(AreaStrToColRowAbs(u"$C$3:B2", c1, r1, c2, r2, a1, a2, a3, a4));
  // "$C$3:B2" gives c1=2, r1=2, c2=1, r2=1: the corners stay in text order, not sorted.
  EXPECT_EQ((TXLSCellArea{r1, r2, c1, c2}), (TXLSCellArea{2, 1, 2, 1}));  // text order kept
  EXPECT_TRUE(a1 && a2 && !a3 && !a4);
  // The absolute-aware area parser needs two full cell references; a lone cell or a column range
  // is refused.
  EXPECT_FALSE(AreaStrToColRowAbs(u"A1", c1, r1, c2, r2, a1, a2, a3, a4));
  EXPECT_FALSE(AreaStrToColRowAbs(u"A:B", c1, r1, c2, r2, a1, a2, a3, a4));

  TXLSCellArea area;
  AreaStrToCellArea(u"", area);
  // Empty or unparsable text leaves every coordinate at -1.
  EXPECT_EQ(area, (TXLSCellArea{-1, -1, -1, -1}));
  AreaStrToCellArea(u"C4", area);
  EXPECT_EQ(area, (TXLSCellArea{3, 3, 2, 2}));
  AreaStrToCellArea(u"junk:", area);
  EXPECT_EQ(area, (TXLSCellArea{-1, -1, -1, -1}));
}

TEST(CellRef_Write, ColumnLettersAndAreas) {
  struct Case {
    int32_t col, row;
    std::u16string_view text;
  } cases[] = {{0, 0, u"A1"},    {25, 0, u"Z1"},    {26, 0, u"AA1"},
               {701, 0, u"ZZ1"}, {702, 0, u"AAA1"}, {16383, 1048575, u"XFD1048576"}};
  // The prefix "x" is restored by resize(1) on each pass, so the check proves AppendColRowRef adds
  // after existing text rather than replacing it.
  std::string ascii = "x";  // the ASCII form appends, after what the text held
  for (const auto& c : cases) {
    // Columns count in base 26 with no zero digit: 25 is Z, 26 is AA, 701 is ZZ, 702 is AAA.
    EXPECT_EQ(ColRowToRefStr(c.col, c.row), c.text);
    ascii.resize(1);
    AppendColRowRef(ascii, c.col, c.row);
    EXPECT_EQ(ascii, "x" + std::string(c.text.begin(), c.text.end()));
    int32_t col, row;
    ASSERT_TRUE(RefStrToColRow(c.text, col, row));
    EXPECT_EQ(col, c.col);
  }
  EXPECT_EQ(ColRowToRefStrAbs(1, 6, true, false), u"$B7");
  // AreaToRefStr always writes both corners, even for one cell.
  EXPECT_EQ(AreaToRefStr(0, 0, 0, 0), u"A1:A1");
  EXPECT_EQ(AreaToRefStrAbs(0, 0, 2, 4, true, false, false, true), u"$A1:C$5");
  // The high bit set on a column or row value makes that coordinate absolute: column 0x8001 and
  // row 0x80000001 give "$B$2".
  EXPECT_EQ(AreaToRefStrPacked(0x8000 | 1, int32_t(0x80000001u), 3, 4), u"$B$2:D5");
  TCellAreaImpl a;
  a.SetSize(0, 0);
  // AsString writes a single-cell area as one reference.
  EXPECT_EQ(a.AsString(), u"A1");
  a.SetSize(1, 1, 2, 4);
  EXPECT_EQ(a.AsString(), u"B2:C5");
  EXPECT_EQ(a.AsStringAbs(), u"$B$2:$C$5");
}

TEST(CellRef_Misc, ErrorTextsLimitsAndTokenIds) {
  EXPECT_EQ(ErrorTextToCellError(u"#N/A"), TXc12CellError::errNA);
  // Error texts must match case exactly; lower case and empty text give errUnknown.
  EXPECT_EQ(ErrorTextToCellError(u"#n/a"), TXc12CellError::errUnknown);
  EXPECT_EQ(ErrorTextToCellError(u""), TXc12CellError::errUnknown);
  EXPECT_EQ(ErrorTextToCellError(u"#GETTING_DATA"), TXc12CellError::errGettingData);
  int32_t c1 = -3, r1 = -2, c2 = 20000, r2 = 2000000;
  ClipCellArea(c1, r1, c2, r2);
  // Out-of-range corners are pulled to 0 and to XLS_MAXROW or XLS_MAXCOL.
  EXPECT_EQ((TXLSCellArea{r1, r2, c1, c2}), (TXLSCellArea{0, XLS_MAXROW, 0, XLS_MAXCOL}));
  c1 = 5, r1 = 9, c2 = 1, r2 = 2;
  NormalizeCellArea(c1, r1, c2, r2);
  // Normalising swaps corners so that c1<=c2 and r1<=r2.
  EXPECT_EQ((TXLSCellArea{r1, r2, c1, c2}), (TXLSCellArea{2, 9, 1, 5}));
  EXPECT_TRUE(ValidCellArea(5, 5, 1, 1));  // order not tested
  EXPECT_FALSE(ValidColRow(16384, 0));
  // PtgBaseId maps 0x44 and 0x64 to 0x24 and leaves 0x24, 0x1E and 0x98 unchanged.
  EXPECT_EQ(PtgBaseId(0x44), 0x24);
  EXPECT_EQ(PtgBaseId(0x64), 0x24);
  EXPECT_EQ(PtgBaseId(0x24), 0x24);
  EXPECT_EQ(PtgBaseId(0x1E), 0x1E);
  EXPECT_EQ(PtgBaseId(0x98), 0x98);
}

class Colours : public ::testing::Test {
 protected:
  TXLSColors colors;  // a book's colours, the defaults at first
};

TEST_F(Colours, TablesAndIndexedColours) {
  // Colour values hold red in the low byte, so palette entry 2 (0x0000FF) is red and 0xFF0000 is
  // blue.
  EXPECT_EQ(DefaultPalette[2], 0x000000FFu);
  EXPECT_EQ(DefaultPalette[16], 0x00000080u);
  EXPECT_EQ(DefaultPalette[24], 0x00FF9999u);
  EXPECT_EQ(DefaultPalette[64], 0x0F000000u);
  EXPECT_EQ(DefaultThemeColors[3], 0x007D491Fu);
  EXPECT_EQ(std::u16string(Xc12ClrSchemeColorNames[11]), u"folHlink");

  // Index 65 gives an automatic colour rather than a palette lookup.
  TXc12Color c = SetIndexedColor(65, colors);
  EXPECT_EQ(c.Indexed, TXc12IndexColor::xcAutomatic);
  EXPECT_EQ(c.ARGB, 0xF0000000u);
  c.Indexed = static_cast<TXc12IndexColor>(65);
  EXPECT_EQ(Xc12ColorToRGB(c, 7, colors), 0x0F000000u);  // palette entry 65
  c.Indexed = static_cast<TXc12IndexColor>(200);
  // An index past the palette yields the default argument, here 7.
  EXPECT_EQ(Xc12ColorToRGB(c, 7, colors), 7u);
  colors.Palette[10] = 0x123456;
  // SetIndexedColor reads this book's palette, so a changed entry is seen, while a fresh
  // TXLSColors still gives the default entry.
  EXPECT_EQ(SetIndexedColor(10, colors).ARGB, 0x123456u);
  EXPECT_EQ(IndexColorToXc12Color(10, TXLSColors()).ARGB, 0x0000FFu);
}

TEST_F(Colours, ThemeTintAndBounds) {
  TXc12Color t;
  t.ColorType = TXc12ColorType::exctTheme;
  t.Theme = TXc12ClrSchemeColor::cscAccent1;
  EXPECT_EQ(Xc12ColorToRGB(t, 0, colors), 0x00BD814Fu);
  int32_t h, l, s;
  RGBToHLS(0x00BD814F, h, l, s);
  // Tint 1 raises lightness to 255 while keeping hue and saturation; tint -1 gives black.
  t.Tint = 1;
  EXPECT_EQ(Xc12ColorToRGB(t, 0, colors), HLSToRGB(h, 255, s));
  t.Tint = -1;
  EXPECT_EQ(Xc12ColorToRGB(t, 0, colors), 0u);
  t.Theme = static_cast<TXc12ClrSchemeColor>(40);  // outside the theme table
  // A theme index outside the table falls back to the default argument.
  EXPECT_EQ(Xc12ColorToRGB(t, 0xABCDEF, colors), 0xABCDEFu);
  colors.Theme[0] = 0x010203;
  t.Theme = TXc12ClrSchemeColor::cscLt1;
  t.Tint = 0;
  EXPECT_EQ(Xc12ColorToRGB(t, 0, colors), 0x010203u);

  TXc12Color rgb = MakeXc12RGBColor(0xFF112233);
  // MakeXc12RGBColor drops the alpha byte when converted back to a colour value.
  EXPECT_EQ(Xc12ColorToRGB(rgb, 0, colors), 0x112233u);
  EXPECT_TRUE(Xc12ColorEqualsRGB(rgb, 0xFF112233));
  TXc12Color un;
  // An unassigned colour converts to 0 whatever default is given.
  EXPECT_EQ(Xc12ColorToRGB(un, 5, colors), 0u);
}

// A colour read from a file keeps its rgb attribute (AARRGGBB) and gives the same colour value as
// the palette and the theme: red from a file is palette red, not blue.
TEST_F(Colours, FileRgbRecordsGiveColourValues) {
  TXc12Color fromFile;
  fromFile.ColorType = TXc12ColorType::exctRgb;
  fromFile.OrigRGB = 0xFFFF0000;  // rgb="FFFF0000"
  // The file form AARRGGBB is byte-swapped on conversion, so file red 0xFFFF0000 gives 0x0000FF.
  EXPECT_EQ(Xc12ColorToRGB(fromFile, 0, colors), DefaultPalette[2]);
  const TXc12Color made = MakeXc12RGBColor(DefaultPalette[2]);
  // Making a colour from a value stores it in file order: 0x0000FF becomes 0xFF0000 in the low 24
  // bits.
  EXPECT_EQ(made.OrigRGB & 0xFFFFFFu, 0xFF0000u);
  EXPECT_TRUE(Xc12ColorEqual(made, [] {
    TXc12Color c;
    c.ColorType = TXc12ColorType::exctRgb;
    c.OrigRGB = 0x00FF0000;
    return c;
  }()));
  // Xc12ColorEqualsRGB compares against a value in colour-value order with alpha in the top byte.
  EXPECT_TRUE(Xc12ColorEqualsRGB(fromFile, 0xFF0000FF));
  fromFile.OrigRGB = 0xFF1F497D;  // the default theme's dark blue, written out
  EXPECT_EQ(Xc12ColorToRGB(fromFile, 0, colors), DefaultThemeColors[3]);
}

TEST_F(Colours, HlsArithmetic) {
  int32_t h, l, s;
  RGBToHLS(0x000000FF, h, l, s);
  EXPECT_EQ(h, 0);
  EXPECT_EQ(l, 127);
  EXPECT_EQ(s, 255);
  // Converting back does not return pure red: rounding in the HLS steps gives 253, 1, 1.
  EXPECT_EQ(HLSToRGB(0, 127, 255), 0x0101FDu);  // red 253, green 1, blue 1
  RGBToHLS(0x00FF0000, h, l, s);                // blue
  EXPECT_EQ(h, 170);
  EXPECT_EQ(HLSToRGB(0, 99, 0), 0x636363u);
  double fh, fl, fs;
  RGBToHSLFloat(0x000000FF, fh, fl, fs);
  EXPECT_DOUBLE_EQ(fl, 127 / 255.0);
  // The floating-point pair agrees with the integer pair on the same input.
  EXPECT_EQ(HSLFloatToRGB(fh, fl, fs), 0x0101FDu);
}

TEST_F(Colours, EqualityAndHash) {
  TXc12Color a, b;
  // Two unassigned colours never compare equal.
  EXPECT_FALSE(Xc12ColorEqual(a, b));  // unassigned never equal
  MakeXc12AutoColor(a, 1);
  MakeXc12AutoColor(b, 2);
  // Automatic colours compare equal whatever index they were made with, and hash to 1.
  EXPECT_TRUE(Xc12ColorEqual(a, b));
  EXPECT_EQ(Xc12ColorHash(a), 1);
  a.ColorType = b.ColorType = TXc12ColorType::exctTheme;
  a.Theme = b.Theme = TXc12ClrSchemeColor::cscDk2;
  a.Tint = 0.5;
  b.Tint = 0.50005;
  // A tint difference of 0.00005 still counts as equal; 0.1 does not.
  EXPECT_TRUE(Xc12ColorEqual(a, b));
  b.Tint = 0.6;
  EXPECT_FALSE(Xc12ColorEqual(a, b));
  EXPECT_EQ(Xc12ColorHash(a), 3 + 3 + 5000);
  EXPECT_TRUE(Xc12ColorIsIndexed(SetIndexedColor(3, colors)));
  EXPECT_EQ(Xc12ColorHash(SetIndexedColor(3, colors)), 4);
  // An indexed colour and an RGB colour with the same number differ.
  EXPECT_FALSE(Xc12ColorEqual(SetIndexedColor(3, colors), MakeXc12RGBColor(3)));
}

// Writes each area of the list as two corners, space-separated, so a single cell appears as
// "D4:D4".
std::u16string Areas(const TBaseCellAreas& l) {
  std::u16string s;
  for (size_t i = 0; i < l.Count(); ++i)
    s += (i ? u" " : u"") +
         AreaToRefStr(l.Items(i)->Col1(), l.Items(i)->Row1(), l.Items(i)->Col2(), l.Items(i)->Row2());
  return s;
}

TEST(CellAreas_Edit, DeleteCopyMoveInclude) {
  TCellAreas l;
  l.Add(u"A1:C3");
  // Deleting B2 from A1:C3 leaves the top row, the bottom row, then the cells left and right of
  // B2.
  l.Delete(1, 1, 1, 1);
  EXPECT_EQ(Areas(l), u"A1:C1 A3:C3 A2:A2 C2:C2");

  l.SetDelimitedText(u"A1:B2 D4");
  EXPECT_EQ(l.DelimitedText(), u"A1:B2 D4");
  // FindArea gives the index of an exact match; CellInAreas gives the index of the containing area
  // or -1.
  EXPECT_EQ(l.FindArea(3, 3, 3, 3), 1);
  EXPECT_EQ(l.CellInAreas(1, 1), 0);
  EXPECT_EQ(l.CellInAreas(2, 2), -1);
  EXPECT_TRUE(l.AreaInAreas(2, 2, 3, 3));

  l.Copy(0, 0, 1, 1, 0, 2);  // A1:B2 copied to A3:B4: joins directly below
  EXPECT_EQ(Areas(l), u"A1:B4 D4:D4");
  l.Copy(0, 0, 1, 0, 0, 0);  // inside an existing area: no change
  EXPECT_EQ(Areas(l), u"A1:B4 D4:D4");

  // The last two arguments are column and row offsets: -3 and 4 take D4 to A8.
  l.Move(3, 3, 3, 3, -3, 4);  // D4 moved to A8
  EXPECT_EQ(Areas(l), u"A1:B4 A8:A8");
  l.Move(0, 0, 0, 0, 5, 0);  // A1 moved out of A1:B4 to F1
  // Moving part of an area splits what stays behind into pieces.
  EXPECT_EQ(Areas(l), u"A8:A8 A2:B4 B1:B1 F1:F1");

  // The two-argument Move shifts every area; areas wholly off the sheet are dropped and the rest
  // clipped.
  l.Move(-1, 0);  // A8 leaves the sheet; A2:B4 is clipped to column A
  EXPECT_EQ(Areas(l), u"A2:A4 A1:A1 E1:E1");
  l.Move(0, -2000000);
  EXPECT_EQ(l.Count(), 0u);

  l.SetDelimitedText(u"A1:C3 E5:F6 H1");
  // Include clips each area to B2:E5, drops those outside and returns the last kept area.
  EXPECT_EQ(l.Include(1, 1, 4, 4)->AsString(), u"E5");
  EXPECT_EQ(Areas(l), u"B2:C3 E5:E5");
  EXPECT_EQ(l.Include(20, 20, 21, 21), nullptr);
  EXPECT_EQ(l.Count(), 0u);
  // Indexing past the end throws std::out_of_range.
  EXPECT_THROW(l.Items(0), std::out_of_range);
}

TEST(SolidCellAreas_Edit, MergedAreasAreNeverCut) {
  TSolidCellAreas m;
  m.Add(u"A1:C3");
  try {
    // A merged area may be removed whole but not cut, so deleting its centre throws.
    m.Delete(1, 1, 1, 1);
    FAIL();
  } catch (const XLSRWException& e) {
    EXPECT_STREQ(e.what(), "Can not change part of a merged cell");
  }
  m.Delete(0, 0, 2, 0);
  EXPECT_EQ(Areas(m), u"A2:C3");
  m.Clear();
  m.Add(u"A1:C3");
  // On merged areas Include grows the area to cover the given rectangle instead of clipping it.
  EXPECT_EQ(m.Include(1, 1, 3, 3)->AsString(), u"A1:D4");
  EXPECT_EQ(m.Count(), 1u);

  // A copy whose target overlaps its source is refused and sets CopyFailed, leaving the list
  // unchanged.
  m.Copy(0, 0, 3, 3, 0, 2);  // overlaps itself
  EXPECT_TRUE(m.CopyFailed());
  EXPECT_EQ(m.Count(), 1u);
  m.Copy(0, 0, 3, 3, 5, 0);
  EXPECT_FALSE(m.CopyFailed());
  EXPECT_EQ(Areas(m), u"A1:D4 F1:I4");

  // Column 16384 marks a row delete; the areas below shrink and shift up. Row 16384 likewise marks
  // a column delete.
  m.DeleteAndAdjust(16384, 1, 16384, 2);  // rows 2..3 deleted
  EXPECT_EQ(Areas(m), u"A1:D2 F1:I2");
  m.DeleteAndAdjust(5, 16384, 8, 16384);  // columns F..I deleted
  EXPECT_EQ(Areas(m), u"A1:D2");

  EXPECT_NO_THROW(m.Move(0, 0, 1, 0, 0, 1));  // no corner strictly inside A1:D2
  EXPECT_EQ(Areas(m), u"A2:D2");              // only the first row lay in the moved rows
  m.Clear();
  m.Add(u"A1:D4");
  // A move rectangle with a corner strictly inside a merged area throws std::runtime_error.
  EXPECT_THROW(m.Move(1, 1, 5, 5, 1, 1), std::runtime_error);
  m.Move(0, 0, 3, 3, 2, 2);
  EXPECT_EQ(Areas(m), u"C3:F6");
  try {
    m.Move(1, 1);
    FAIL();
  } catch (const XLSRWException& e) {
    EXPECT_STREQ(e.what(), "TSolidCellAreas.Move not implemented");
  }
}

// A delete that would cut a merged area changes no area, also none it met before the one it
// refuses; a move keeps merged areas on the sheet and drops one pushed wholly off it.
TEST(SolidCellAreas_Edit, RefusedDeleteChangesNothingAndMovesStayOnTheSheet) {
  TSolidCellAreas m;
  m.Add(u"A1:C1");  // would be cut to A1 alone
  m.Add(u"B3:D5");  // would be cut in two: refused
  // The refused cut of B3:D5 throws before any area changes, so A1:C1 is not shortened either.
  EXPECT_THROW(m.Delete(1, 0, 2, 3), XLSRWException);
  EXPECT_EQ(Areas(m), u"A1:C1 B3:D5");

  m.Clear();
  m.Add(u"XFC1:XFD2");
  m.Add(u"A5:B5");
  // Moving XFC1:XFD2 one column right keeps only the part still on the sheet; a move pushing it
  // wholly off drops it.
  m.Move(16382, 0, 16383, 1, 1, 0);
  EXPECT_EQ(Areas(m), u"XFD1:XFD2 A5:B5");
  m.Move(16383, 0, 16383, 1, 5, 0);
  EXPECT_EQ(Areas(m), u"A5:B5");
}

}  // namespace
}  // namespace xls
