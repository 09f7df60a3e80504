#include "xls/model/xlsstyles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "platform/smallpool.h"
#include "xls/model/xlscellmmu.h"
#include "xls/model/xlscolors.h"
#include "xls/model/xlserrors.h"
#include "xls/model/xlssst.h"
#include "xls/model/xlsstylesheet.h"

namespace xls {
namespace {

TXc12Color Theme(TXc12ClrSchemeColor slot, double tint) {
  TXc12Color c;
  c.ColorType = TXc12ColorType::exctTheme;
  c.Theme = slot;
  c.Tint = tint;
  return c;
}

// Fonts that differ in any one field Equal compares are not equal; the differences it takes as
// none (the name's ASCII capitals, -0 against 0, a theme tint within 0.0001, the tint of a colour
// of another kind) leave them equal; a size or theme tint that is no number equals nothing. The
// key is what Equal compares, so it sorts the cases alike.
TEST(TXc12Font_Equal, EachFieldItComparesTellsFontsApart) {
  const auto base = [] {
    TXc12Font f;
    f.SetName(u"Calibri");
    f.SetSize(11);
    f.SetCharset(1);
    f.SetFamily(2);
    f.SetColor(Theme(TXc12ClrSchemeColor::cscAccent1, 0.5));
    return f;
  };
  struct Case {
    const char* what;
    std::function<void(TXc12Font&)> change;
    bool equal;
  };
  const Case cases[] = {
      {"nothing", [](TXc12Font&) {}, true},
      {"name in capitals", [](TXc12Font& f) { f.SetName(u"CALIBRI"); }, true},
      {"name", [](TXc12Font& f) { f.SetName(u"Calibri Light"); }, false},
      {"non-ASCII capital", [](TXc12Font& f) { f.SetName(u"Calibr\u0130"); }, false},
      {"charset", [](TXc12Font& f) { f.SetCharset(204); }, false},
      {"family", [](TXc12Font& f) { f.SetFamily(3); }, false},
      {"bold", [](TXc12Font& f) { f.SetStyle(TXc12FontStyles{TXc12FontStyle::xfsBold}); }, false},
      {"extend", [](TXc12Font& f) { f.SetStyle(TXc12FontStyles{TXc12FontStyle::xfsExtend}); }, false},
      {"underline", [](TXc12Font& f) { f.SetUnderline(TXc12Underline::xulDouble); }, false},
      {"subscript", [](TXc12Font& f) { f.SetSubSuperscript(TXc12SubSuperscript::xssSubscript); }, false},
      {"scheme", [](TXc12Font& f) { f.SetScheme(TXc12FontScheme::efsMinor); }, false},
      {"size", [](TXc12Font& f) { f.SetSize(11.0000001); }, false},
      {"size no number", [](TXc12Font& f) { f.SetSize(std::nan("")); }, false},
      {"theme slot", [](TXc12Font& f) { f.SetColor(Theme(TXc12ClrSchemeColor::cscAccent2, 0.5)); }, false},
      {"tint within", [](TXc12Font& f) { f.SetColor(Theme(TXc12ClrSchemeColor::cscAccent1, 0.50009)); },
       true},
      {"tint beyond", [](TXc12Font& f) { f.SetColor(Theme(TXc12ClrSchemeColor::cscAccent1, 0.50011)); },
       false},
      {"tint no number",
       [](TXc12Font& f) { f.SetColor(Theme(TXc12ClrSchemeColor::cscAccent1, std::nan(""))); }, false},
      {"colour kind", [](TXc12Font& f) { f.SetColor(MakeXc12RGBColor(0xFF)); }, false},
  };
  for (const Case& c : cases) {
    const TXc12Font a = base();
    TXc12Font b = base();
    c.change(b);
    EXPECT_EQ(a.Equal(b), c.equal) << c.what;
    EXPECT_EQ(b.Equal(a), c.equal) << c.what;
    TXc12FontKey ka, kb;
    double ta = 0, tb = 0;
    const bool keyed = b.EqualKey(kb, tb);
    EXPECT_TRUE(a.EqualKey(ka, ta));
    EXPECT_EQ(keyed && ka == kb && std::fabs(ta - tb) <= TXc12Font::kTintTolerance, c.equal) << c.what;
  }
  // Colours of other kinds: their tints are not compared; the value is.
  struct Colour {
    TXc12Color a, b;
    bool equal;
  };
  TXc12Color rgbTinted = MakeXc12RGBColor(0xFF);
  rgbTinted.Tint = 0.7;
  TXc12Color indexed8, indexed9, automatic;
  indexed8.ColorType = indexed9.ColorType = TXc12ColorType::exctIndexed;
  indexed8.Indexed = static_cast<TXc12IndexColor>(8);
  indexed9.Indexed = static_cast<TXc12IndexColor>(9);
  MakeXc12AutoColor(automatic, 0);
  const Colour colours[] = {{MakeXc12RGBColor(0xFF), rgbTinted, true},
                            {MakeXc12RGBColor(0xFF), MakeXc12RGBColor(0xFE), false},
                            {indexed8, indexed9, false},
                            {indexed8, indexed8, true},
                            {automatic, automatic, true},
                            {automatic, indexed8, false}};
  for (const Colour& c : colours) {
    TXc12Font a = base(), b = base();
    a.SetColor(c.a);
    b.SetColor(c.b);
    EXPECT_EQ(a.Equal(b), c.equal) << &c - colours;
  }
  TXc12Font zero = base(), minusZero = base();
  zero.SetSize(0);
  minusZero.SetSize(-0.0);
  EXPECT_TRUE(zero.Equal(minusZero));
}

TEST(StyleRecords_Equal, FontsFillsAndFormats) {
  TXc12Font a, b;
  a.SetName(u"Calibri");
  b.SetName(u"CALIBRI");
  a.SetSize(11);
  b.SetSize(11);
  EXPECT_TRUE(a.Equal(b));
  b.SetSize(11.0000001);
  EXPECT_FALSE(a.Equal(b));

  struct Case {
    double tintA, tintB;
    bool equal;
  } cases[] = {{0.5, 0.50005, true}, {0.5, 0.6, false}};
  for (const auto& c : cases) {
    TXc12Fill f, g;
    f.SetPatternType(TXc12FillPattern::efpSolid);
    g.SetPatternType(TXc12FillPattern::efpSolid);
    f.SetFgColor(Theme(TXc12ClrSchemeColor::cscAccent1, c.tintA));
    g.SetFgColor(Theme(TXc12ClrSchemeColor::cscAccent1, c.tintB));
    EXPECT_EQ(f.Equal(g), c.equal) << c.tintB;
  }

  TXc12Fill grad, pattern;
  grad.SetIsGradientFill(true);
  grad.GradientFill()->FStops.push_back({MakeXc12RGBColor(0xFF), 0});
  grad.GradientFill()->FDegree = 90;
  grad.GradientFill()->SetTop(0.5);
  EXPECT_FALSE(grad.Equal(pattern));
  TXc12Fill copy;
  copy.Assign(grad);
  EXPECT_TRUE(copy.Equal(grad));
  EXPECT_TRUE(copy.GradientFill()->FCorners[0] && copy.GradientFill()->FCorners[3]);
  copy.Assign(pattern);
  EXPECT_FALSE(copy.IsGradientFill());
  EXPECT_TRUE(copy.Equal(pattern));

  TXc12XF x, y;
  y.FApply.Include(TXc12ApplyFormat::eafFont);
  EXPECT_TRUE(x.Equal(y));  // the apply flags are not compared
  y.SetQuotePrefix(true);
  EXPECT_FALSE(x.Equal(y));
  y.SetXF(&y);
  EXPECT_EQ(y.XF(), nullptr);

  TXc12DXF d;
  EXPECT_THROW(d.Equal(d), XLSRWException);
}

TEST(StyleRecords_Font, LogFontAndHash) {
  TXc12Font f;
  f.SetName(u"Arial");
  f.SetSize(10.5);
  f.SetStyle({TXc12FontStyle::xfsBold, TXc12FontStyle::xfsStrikeOut});
  f.SetUnderline(TXc12Underline::xulDouble);
  TXLSLogFont lf;
  uint32_t colour;
  f.CopyToLOGFONT(lf, colour);
  EXPECT_EQ(lf.Height, 210);
  EXPECT_EQ(lf.Weight, 700);
  EXPECT_TRUE(lf.StrikeOut);
  EXPECT_FALSE(lf.Underline);  // only a single underline
  EXPECT_EQ(std::u16string(lf.FaceName), u"Arial");
  TXc12Font g;
  g.Assign(f);
  EXPECT_EQ(g.Hash(), f.Hash());
  g.SetSize(12);
  EXPECT_NE(g.Hash(), f.Hash());
}

// A list's fonts come from the small-object pool, a huge page holding thousands of them (from the
// heap, a style sheet of 400,000 fonts touched a fresh page every 27 fonts, each a fault), and go
// back to it with the list; a font made on the stack is no concern of the pool's.
TEST(StyleLists_Fonts, FontsComeFromTheSmallObjectPoolAndGoBack) {
  kws::SmallObjectPool& pool = kws::SmallObjectPool::Shared();
  const size_t live = pool.LiveCount();
  {
    TXc12Fonts fonts;
    const size_t own = fonts.Count();
    for (int i = 0; i < 5000; ++i) fonts.Add()->SetSize(8 + i % 20);
    EXPECT_EQ(pool.LiveCount() - live, fonts.Count());
    fonts.Delete(own);
    EXPECT_EQ(pool.LiveCount() - live, fonts.Count());
    TXc12Font onStack;
    onStack.Assign(*fonts.Items(own));
    EXPECT_EQ(pool.LiveCount() - live, fonts.Count());
  }
  EXPECT_EQ(pool.LiveCount(), live);
}

TEST(StyleLists_NumberFormats, BuiltInsGrowthAndLimit) {
  TXc12NumberFormats nf;
  nf.Clear();
  ASSERT_EQ(nf.Count(), 50u);
  EXPECT_EQ(nf.Items(14)->Value(), u"m/d/yy");
  EXPECT_EQ(nf.Items(22)->Value(), u"m/d/yy h:mm");
  EXPECT_EQ(nf.Items(13)->Value(), u"# ?\?/??");
  EXPECT_EQ(nf.Items(48)->Value(), u"# #0.0E+0");
  EXPECT_EQ(nf.Items(5)->Value(), u"");
  EXPECT_TRUE(nf.Items(14)->IsDateTime());
  EXPECT_EQ(nf.DefaultCount(), 50u);

  EXPECT_EQ(nf.Add(u"yyyy-mm-dd", 164)->Index(), 164);
  EXPECT_EQ(nf.Count(), 166u);
  EXPECT_EQ(nf.Items(100)->Value(), u"");
  EXPECT_EQ(nf.Items(165)->Value(), u"");
  EXPECT_FALSE(nf.Items(164)->IsDateTime());
  nf.Add(u"0.000", 3);
  EXPECT_TRUE(nf.Items(3)->FStdRedefined);

  TXLSErrorManager em;
  em.SetIgnoreXMLWarnings(false);
  nf.Errors = &em;
  EXPECT_EQ(nf.Add(u"x", 70000), nullptr);  // refused, the list does not grow
  EXPECT_EQ(nf.Add(u"x", -1), nullptr);
  EXPECT_EQ(nf.Count(), 166u);
  EXPECT_EQ(em.WarningCount(), 2);
}

TEST(StyleSheet_Clear, BuiltInState) {
  TXc12DataStyleSheet s;
  EXPECT_EQ(s.NumFmts().Count(), 50u);
  ASSERT_EQ(s.Fonts().Count(), 1u);
  EXPECT_EQ(s.Fonts().DefaultCount(), 1u);
  EXPECT_EQ(s.Fonts().Items(0)->Name(), u"Calibri");
  EXPECT_EQ(s.Fonts().Items(0)->Size(), 11);
  EXPECT_EQ(s.Fonts().Items(0)->Color().Theme, TXc12ClrSchemeColor::cscDk1);
  EXPECT_EQ(s.Fills().Count(), 2u);
  EXPECT_EQ(s.Fills().DefaultCount(), 2u);
  EXPECT_EQ(s.Fills().Items(1)->PatternType(), TXc12FillPattern::efpGray125);
  EXPECT_EQ(s.Borders().Count(), 1u);
  ASSERT_EQ(s.XFs().Count(), 1u);
  EXPECT_EQ(s.XFs().Items(0)->Font(), s.Fonts().Items(0));
  EXPECT_EQ(s.XFs().Items(0)->NumFmt(), s.NumFmts().Items(0));
  EXPECT_EQ(s.StyleXFs().Count(), 1u);
  EXPECT_EQ(s.Styles().Items(0)->FName, u"Normal");
  EXPECT_EQ(s.StdFontWidth(), 7);  // Calibri 11 at 96 pixels per inch
  EXPECT_EQ(s.StdFontHeight(), -15);
  s.OnPixelsPerInch = [](int& x, int& y) { x = y = 120; };
  int x, y;
  s.PixelsPerInchXY(x, y);
  EXPECT_EQ(x, 120);
  s.Fonts().Items(0)->SetSize(11);  // the first font's size recomputes the metrics
  EXPECT_EQ(s.StdFontHeight(), -18);
  EXPECT_EQ(s.Fonts().MakeCommentFont(true), s.Fonts().MakeCommentFont(true));
  EXPECT_EQ(s.Fonts().Count(), 2u);
}

TEST(StyleRecords_AsString, FormatAndColourText) {
  TXc12DataStyleSheet s;
  TXc12XF* xf = s.XFs().Items(0);
  s.Fills().Items(0)->SetFgColor(MakeXc12RGBColor(0xFF0000));
  xf->SetQuotePrefix(true);
  const std::u16string text = xf->AsString(0);
  EXPECT_EQ(text.substr(0, 39), u"This XF: 0\rNumberFormat: 0\r  @\rFont: 0\r");
  // The colour value has red in the low byte; the record keeps it in a file's order (blue).
  EXPECT_NE(text.find(u"Fill: 0\r  ARGB: 00FF0000\r  Tint: 0.00\r  Color type:\r  RGB: 000000FF\r"),
            std::u16string::npos);
  EXPECT_NE(text.find(u"Protection:\r  Locked\rQuotePrfix: True\r"), std::u16string::npos);
  TXc12Fill g;
  g.SetIsGradientFill(true);
  EXPECT_EQ(g.AsString(1), u"  [Gradient - not shown]\r");
  TXc12Color none;
  EXPECT_EQ(Xc12ColorAsString(none, 0), u"ARGB: 00000000\rTint: 0.00\rColor type:\r!UNASSIGNED!\r");
}

TEST(StyleSheet_AfterRead, IndexedColoursFromThePalette) {
  TXc12DataStyleSheet s;
  TXc12Fill* f = s.Fills().Add();
  *f->PFgColor() = SetIndexedColor(10, s.Colors());
  s.Colors().Palette[10] = 0x123456;
  s.AfterRead();
  EXPECT_EQ(f->FgColor().ARGB, 0x123456u);
  s.Clear();
  EXPECT_EQ(s.Colors().Palette, DefaultPalette);
}

TEST(XFEditor_Edit, FindEqualOrAdd) {
  TXc12DataStyleSheet s;
  TXc12XFEditor& e = s.XFEditor();
  TXc12XF* def = s.XFs().Items(0);

  e.BeginEdit(def);
  e.SetFontSize(11);
  EXPECT_EQ(e.EndEdit(), def);  // nothing changed

  e.BeginEdit(def);
  e.SetFontName(u"CALIBRI");
  EXPECT_EQ(e.EndEdit(), def);  // names compare without case

  e.BeginEdit(def);
  e.SetNumberFormat(u"  \t");
  EXPECT_EQ(e.EndEdit(), def);

  e.BeginEdit(def);
  e.SetFillColor(MakeXc12RGBColor(0xFF));
  TXc12XF* red = e.EndEdit();
  ASSERT_NE(red, def);
  EXPECT_EQ(red->Fill()->PatternType(), TXc12FillPattern::efpSolid);
  EXPECT_TRUE(Xc12ColorEqualsRGB(red->Fill()->FgColor(), 0xFF));
  EXPECT_TRUE(red->FApply.Contains(TXc12ApplyFormat::eafFill));
  EXPECT_EQ(red->Font(), def->Font());

  e.BeginEdit(def);
  e.SetFillColor(MakeXc12RGBColor(0xFF));
  EXPECT_EQ(e.EndEdit(), red);  // the second cell shares the format

  e.BeginEdit(red);
  e.SetNumberFormat(u"0.000");
  e.SetAlignHoriz(TXc12HorizAlignment::chaRight);
  e.SetProtectionHidden(true);
  TXc12XF* more = e.EndEdit();
  EXPECT_EQ(more->NumFmt()->Value(), u"0.000");
  EXPECT_EQ(more->NumFmt()->Index(), 50);
  EXPECT_EQ(more->Fill(), red->Fill());
  EXPECT_EQ(more->Alignment().FHorizAlignment, TXc12HorizAlignment::chaRight);
  EXPECT_TRUE(more->Protection().Contains(TXc12CellProtection::cpHidden));
  EXPECT_TRUE(more->FApply.Contains(TXc12ApplyFormat::eafAlignment));
}

TEST(XFEditor_Compact, EveryTwentyFifthEditRemovesUnusedRecords) {
  TXc12DataStyleSheet s;
  TXc12XFEditor& e = s.XFEditor();
  TXc12XF* def = s.XFs().Items(0);
  e.BeginEdit(def);
  e.SetFontSize(20);
  TXc12XF* big = e.EndEdit();
  e.UseStyle(big);  // one cell uses it
  e.BeginEdit(def);
  e.SetFontSize(30);
  TXc12XF* unused = e.EndEdit();
  const int32_t unusedPos = unused->Index();
  e.UseStyle(unused);  // used while the next format is made, so that its slot is not reused
  e.BeginEdit(def);
  e.SetBorderStyle(TXc12XFEditor::TBorderSide::Left, TXc12CellBorderStyle::cbsThin);
  TXc12XF* last = e.EndEdit();
  e.UseStyle(last);
  e.FreeStyle(unused);  // its cell went
  // A font nothing refers to at all.
  s.Fonts().Add()->SetName(u"Orphan");
  s.Fonts().Add()->SetName(u"LastOne");
  ASSERT_EQ(s.Fonts().Count(), 5u);
  const int32_t before = e.CompactCount();
  for (int i = before; i < 24; ++i) e.BeginEdit(big);
  EXPECT_EQ(e.CompactCount(), 24);
  e.BeginEdit(nullptr);  // not counted
  EXPECT_EQ(e.CompactCount(), 24);
  e.BeginEdit(big);  // the 25th
  EXPECT_EQ(e.CompactCount(), 0);
  EXPECT_EQ(s.XFs().Items(size_t(unusedPos)), nullptr);  // freed in place
  EXPECT_EQ(s.XFs().Count(), 4u);                        // positions do not move
  // Fonts: size 30 (its format is gone) and the orphan go; the used font, the built-in font and
  // the last font of the list stay.
  ASSERT_EQ(s.Fonts().Count(), 3u);
  EXPECT_EQ(s.Fonts().Items(1), big->Font());
  EXPECT_EQ(s.Fonts().Items(2)->Name(), u"LastOne");
  EXPECT_EQ(last->Border()->FLeft.FStyle, TXc12CellBorderStyle::cbsThin);

  // The freed slot is reused by the next new format.
  e.BeginEdit(def);
  e.SetFontSize(40);
  EXPECT_EQ(e.EndEdit()->Index(), unusedPos);
}

TEST(XFEditor_Edit, EditedUnusedFormatIsNotReusedWhileRead) {
  TXc12DataStyleSheet s;
  TXc12XFEditor& e = s.XFEditor();
  e.BeginEdit(nullptr);
  e.SetFontSize(20);
  TXc12XF* x = e.EndEdit();  // no cell uses it: a free slot for AddOrGetFree
  TXc12Font* font20 = x->Font();
  e.BeginEdit(x);
  e.SetFillColor(MakeXc12RGBColor(0xFF00));
  TXc12XF* y = e.EndEdit();
  EXPECT_NE(y, x);
  EXPECT_EQ(y->Font(), font20);  // the unchanged font comes from the edited format
  EXPECT_EQ(x->Font(), font20);
  EXPECT_EQ(x->Fill(), s.Fills().Items(0));
}

TEST(XFEditor_Compact, PartsAFormatStillPointsAtSurvive) {
  TXc12DataStyleSheet s;
  // A reader's format whose font carries no counted use, held by a locked format.
  TXc12Font* font = s.Fonts().Add();
  font->SetName(u"Reader");
  s.Fonts().Add()->SetName(u"Tail");
  TXc12XF* xf = s.XFs().Add();
  s.SetXFDefaultValues(*xf);
  xf->SetFont(font);
  xf->SetLocked(true);
  for (int i = 0; i < 25; ++i) s.XFEditor().BeginEdit(xf);
  EXPECT_EQ(s.Fonts().Items(1), font);
  // FreeFonts of a rich string leaves a font that a format points at.
  font->AddRef();
  const TXc12FontRun run{0, font};
  s.XFEditor().FreeFonts(&run, 1);
  EXPECT_EQ(s.Fonts().Items(1), font);
}

TEST(XFEditor_FreeFonts, RichStringFontGoesWithItsLastUse) {
  TXc12DataStyleSheet s;
  TXc12Font* f = s.Fonts().Add();
  f->SetName(u"Runs");
  s.Fonts().Add()->SetName(u"Tail");
  TXc12Font probe;
  probe.SetName(u"runs");
  EXPECT_EQ(s.XFEditor().UseRequiredFont(probe), f);
  TXc12DataSST sst(&s.XFEditor());
  const int32_t i = sst.AddFormattedString(u"ab", {{0, f}});
  sst.UsesString(i);
  sst.ReleaseString(i);
  ASSERT_EQ(s.Fonts().Count(), 2u);
  EXPECT_EQ(s.Fonts().Items(1)->Name(), u"Tail");
}

TEST(XFEditor_CellStore, StoreCountsFormatAndParts) {
  TXc12DataStyleSheet s;
  TXc12XFEditor& e = s.XFEditor();
  e.BeginEdit(nullptr);
  e.SetFontSize(14);
  TXc12XF* xf = e.EndEdit();
  TXLSCellMMU cells(0, nullptr, &e);
  cells.StoreFloat(0, 0, xf->Index(), 1);
  cells.StoreFloat(1, 0, xf->Index(), 2);
  EXPECT_EQ(xf->RefCount(), 2);
  EXPECT_EQ(xf->Font()->RefCount(), 2);
  EXPECT_EQ(s.XFs().Items(0)->RefCount(), 1);  // the new row
  cells.DeleteCell(0, 0);
  cells.DeleteCell(1, 0);
  EXPECT_EQ(xf->RefCount(), 0);
  EXPECT_EQ(s.XFs().Items(0)->RefCount(), 0);
  EXPECT_THROW(cells.StoreFloat(0, 0, 99, 1), std::out_of_range);  // no such format
  EXPECT_EQ(cells.FindRow(0), nullptr);                            // nothing was written
  EXPECT_EQ(s.XFs().Items(0)->RefCount(), 0);
}

}  // namespace
}  // namespace xls
