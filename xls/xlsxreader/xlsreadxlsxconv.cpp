#include "xls/xlsxreader/xlsreadxlsxconv.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/textcodec.h"
#include "xls/model/xlserrors.h"
#include "xls/model/xlshashseed.h"
#include "xls/model/xlssst.h"
#include "xls/model/xlsstylesheet.h"

namespace xls {

using namespace xpgxlsx;

TXc12Color ReadColor(const TCT_Color& c, const TXLSColors& colors) {
  TXc12Color r;
  if (c.Auto() != 0) {
    r.ColorType = TXc12ColorType::exctAuto;
    r.Auto = true;
  } else if (c.Theme() >= 0) {
    r.ColorType = TXc12ColorType::exctTheme;
    // Out-of-range theme numbers keep their value; the model resolves them to the default.
    r.Theme = static_cast<TXc12ClrSchemeColor>(std::min(c.Theme(), 255));
  } else if (c.Indexed() < 0) {
    r.ColorType = TXc12ColorType::exctRgb;
    r.OrigRGB = static_cast<uint32_t>(c.Rgb());
  } else {
    r.ColorType = TXc12ColorType::exctIndexed;
    r.Indexed = static_cast<TXc12IndexColor>(std::min(c.Indexed(), 255));
  }
  r.Tint = c.Tint();
  r.ARGB = Xc12ColorToRGB(r, 0, colors);
  return r;
}

void ApplyAlignment(const TCT_CellAlignment& s, TXc12CellAlignment& d) {
  d.FHorizAlignment = static_cast<TXc12HorizAlignment>(
      DefaultIfUnset(s.Horizontal(), uint8_t(TXc12HorizAlignment::chaGeneral)));
  d.FVertAlignment =
      static_cast<TXc12VertAlignment>(DefaultIfUnset(s.Vertical(), uint8_t(TXc12VertAlignment::cvaBottom)));
  d.FRotation = s.TextRotation();
  d.FOptions = {};
  if (s.WrapText()) d.FOptions.Include(TXc12AlignmentOption::foWrapText);
  if (s.ShrinkToFit()) d.FOptions.Include(TXc12AlignmentOption::foShrinkToFit);
  if (s.JustifyLastLine()) d.FOptions.Include(TXc12AlignmentOption::foJustifyLastLine);
  d.FIndent = s.Indent();
  d.FRelativeIndent = s.RelativeIndent();
  d.FReadingOrder = static_cast<TXc12ReadOrder>(std::clamp(s.ReadingOrder(), 0, 2));
}

void ApplyBorderPr(const TCT_BorderPr& s, TXc12BorderPr& d, const TXLSColors& colors) {
  d.FColor = ReadColor(*s.Color(), colors);
  d.FStyle = static_cast<TXc12CellBorderStyle>(DefaultIfUnset(s.Style(), 0));
}

void ApplyBorder(const TCT_Border& s, TXc12Border& d, const TXLSColors& colors) {
  TXc12CellBorderOptions o;
  if (s.DiagonalUp()) o.Include(TXc12CellBorderOption::ecboDiagonalUp);
  if (s.DiagonalDown()) o.Include(TXc12CellBorderOption::ecboDiagonalDown);
  if (s.Outline()) o.Include(TXc12CellBorderOption::ecboOutline);
  d.SetOptions(o);
  ApplyBorderPr(*s.Left(), d.FLeft, colors);
  ApplyBorderPr(*s.Right(), d.FRight, colors);
  ApplyBorderPr(*s.Top(), d.FTop, colors);
  ApplyBorderPr(*s.Bottom(), d.FBottom, colors);
  ApplyBorderPr(*s.Diagonal(), d.FDiagonal, colors);
  ApplyBorderPr(*s.Vertical(), d.FVertical, colors);
  ApplyBorderPr(*s.Horizontal(), d.FHorizontal, colors);
  d.CalcHash();
}

void ApplyFill(const TCT_Fill& s, TXc12Fill& d, const TXLSColors& colors) {
  if (s.PatternFill()->Available()) {
    const TCT_PatternFill& p = *s.PatternFill();
    d.SetPatternType(static_cast<TXc12FillPattern>(DefaultIfUnset(p.PatternType(), 0)));
    d.SetFgColor(ReadColor(*p.FgColor(), colors));
    d.SetBgColor(ReadColor(*p.BgColor(), colors));
  } else if (s.GradientFill()->Available()) {
    const TCT_GradientFill& g = *s.GradientFill();
    d.SetIsGradientFill(true);
    TXc12GradientFill& m = *d.GradientFill();
    for (const auto& stop : *g.StopXpgList())
      m.FStops.push_back({ReadColor(*stop->Color(), colors), stop->Position()});
    m.FGradientType = static_cast<TXc12GradientFillType>(DefaultIfUnset(g.Type(), 0) & 1);
    m.FDegree = g.Degree();
    m.SetLeft(g.Left());
    m.SetRight(g.Right());
    m.SetTop(g.Top());
    m.SetBottom(g.Bottom());
  }
}

namespace {

// The parts a font of the styles part and a run's properties have in common.
template <class E>
void ApplyFontParts(const E& s, const TCT_FontName& name, TXc12Font& d, const TXLSColors& colors) {
  d.SetCharset(s.Charset()->Val());
  if (s.Color()->Available()) {
    d.SetColor(ReadColor(*s.Color(), colors));
  } else {
    TXc12Color c;
    MakeXc12AutoColor(c, 0);
    d.SetColor(c);
  }
  if (s.Family()->Available()) d.SetFamily(s.Family()->Val());
  d.SetName(name.Val());
  if (s.Scheme()->Available())
    d.SetScheme(static_cast<TXc12FontScheme>(DefaultIfUnset(s.Scheme()->Val(), 0) % 3));
  if (s.U()->Available()) {
    const TST_UnderlineValues u = s.U()->Val();
    d.SetUnderline(u == stuvNone || u > stuvDoubleAccounting ? TXc12Underline::xulNone
                                                             : static_cast<TXc12Underline>(u + 1));
  } else {
    d.SetUnderline(TXc12Underline::xulNone);
  }
  if (s.VertAlign()->Available()) {
    const uint8_t v = DefaultIfUnset(s.VertAlign()->Val(), 0);
    d.SetSubSuperscript(v <= 2 ? static_cast<TXc12SubSuperscript>(v) : TXc12SubSuperscript::xssNone);
  }
  d.SetSize(s.Sz()->Val());
  TXc12FontStyles st;
  auto flag = [&](const TCT_BooleanProperty* p, TXc12FontStyle f) {
    if (p->Available() && p->Val() != 0) st.Include(f);
  };
  flag(s.B(), TXc12FontStyle::xfsBold);
  flag(s.I(), TXc12FontStyle::xfsItalic);
  flag(s.Strike(), TXc12FontStyle::xfsStrikeOut);
  flag(s.Outline(), TXc12FontStyle::xfsOutline);
  flag(s.Shadow(), TXc12FontStyle::xfsShadow);
  flag(s.Condense(), TXc12FontStyle::xfsCondense);
  flag(s.Extend(), TXc12FontStyle::xfsExtend);
  d.SetStyle(st);
}

}  // namespace

void ApplyFont(const TCT_Font& s, TXc12Font& d, const TXLSColors& colors) {
  ApplyFontParts(s, *s.Name(), d, colors);
}

namespace {

// Seeded: a style sheet must not be able to choose fonts whose keys share a place.
struct TFontKeyHash {
  uint64_t Seed = NewHashSeed();
  size_t operator()(const TXc12FontKey& k) const {
    uint64_t h = SeededHashOfUnits(Seed, k.Name.data(), k.Name.size());
    for (uint64_t v : {uint64_t(uint32_t(k.Charset)), uint64_t(uint32_t(k.Family)),
                       uint64_t(k.Style) | uint64_t(k.Underline) << 8 | uint64_t(k.SubSuperscript) << 16 |
                           uint64_t(k.Scheme) << 24 | uint64_t(k.ColorType) << 32,
                       uint64_t(k.Color), std::bit_cast<uint64_t>(k.Size)})
      h = detail::Fold(h ^ v, 0x9E3779B97F4A7C15ull);
    return size_t(h);
  }
};

}  // namespace

// A group: its fonts by tint (all 0 but for a theme colour), and the least font number of each
// range of 2^j of them from each position (a sparse table), so that a range's least is two reads.
struct TRunFontIndex::TGroups {
  struct TGroup {
    std::vector<std::pair<double, uint32_t>> Fonts;
    std::vector<std::vector<uint32_t>> Least;  // emptied when a font is added
    void Prepare() {
      if (!Least.empty()) return;
      std::sort(Fonts.begin(), Fonts.end());
      Least.emplace_back();
      for (const auto& f : Fonts) Least[0].push_back(f.second);
      for (size_t w = 2; w <= Fonts.size(); w *= 2) {
        const std::vector<uint32_t>& half = Least.back();
        std::vector<uint32_t> next(Fonts.size() - w + 1);
        for (size_t i = 0; i < next.size(); ++i) next[i] = std::min(half[i], half[i + w / 2]);
        Least.push_back(std::move(next));
      }
    }
    uint32_t LeastIn(size_t lo, size_t hi) const {  // [lo, hi), not empty, prepared
      const size_t j = size_t(std::bit_width(hi - lo)) - 1;
      return std::min(Least[j][lo], Least[j][hi - (size_t{1} << j)]);
    }
  };
  std::unordered_map<TXc12FontKey, TGroup, TFontKeyHash> ByKey;
  TXc12FontKey Key;  // the run's, reused
  TXc12Font Run;
};

TRunFontIndex::TRunFontIndex(TXc12DataStyleSheet& styles) : FStyles(styles) {}
TRunFontIndex::~TRunFontIndex() = default;

int32_t TRunFontIndex::operator()(const TCT_RPrElt& rpr) {
  TXc12Fonts& fonts = FStyles.Fonts();
  if (!FGroups || fonts.Count() < FIndexed) FGroups = std::make_unique<TGroups>(), FIndexed = 0;
  for (; FIndexed < fonts.Count(); ++FIndexed) {
    const TXc12Font* f = fonts.Items(FIndexed);
    TXc12FontKey k;
    double tint;
    if (f && f->EqualKey(k, tint)) {
      TGroups::TGroup& g = FGroups->ByKey[k];
      g.Fonts.emplace_back(tint, uint32_t(FIndexed));
      g.Least.clear();
    }
  }
  TXc12Font& run = FGroups->Run;
  run.Clear();
  ApplyFontParts(rpr, *rpr.RFont(), run, FStyles.Colors());
  double tint;
  ++FSteps;
  if (!run.EqualKey(FGroups->Key, tint)) return kNoRunFont;
  const auto g = FGroups->ByKey.find(FGroups->Key);
  if (g == FGroups->ByKey.end()) return kNoRunFont;
  // The fonts whose tint is within the tolerance of the run's, as TXc12Font::Equal takes it (the
  // difference rounded as it rounds it: it grows with the font's tint, so they are one range).
  g->second.Prepare();
  const auto& list = g->second.Fonts;
  constexpr double kTol = TXc12Font::kTintTolerance;
  auto off = [&](const std::pair<double, uint32_t>& f, double) { return ++FSteps, f.first - tint < -kTol; };
  auto near = [&](const std::pair<double, uint32_t>& f, double) { return ++FSteps, f.first - tint <= kTol; };
  const size_t lo = size_t(std::lower_bound(list.begin(), list.end(), tint, off) - list.begin());
  const size_t hi =
      size_t(std::lower_bound(list.begin() + ptrdiff_t(lo), list.end(), tint, near) - list.begin());
  if (lo == hi) return kNoRunFont;
  return int32_t(g->second.LeastIn(lo, hi));
}

size_t RunFontCount(const TCT_Rst& item) {
  const TCT_Rst::TRuns& rl = item.Runs();
  return rl.size() - (!rl.empty() && rl[0].Properties == -1 ? 1 : 0);
}

void ReadRunFonts(TXc12DataStyleSheet& styles, const TCT_Rst& item, std::span<TXc12FontRun> runs) {
  // A plain text before the runs leads the text, and so does a first run without properties;
  // neither carries a run of its own.
  const TCT_Rst::TRuns& rl = item.Runs();
  const size_t lead = item.T().size(), first = rl.size() - runs.size();
  for (size_t i = first; i < rl.size(); ++i) {
    // the value OnRunProperties gave (TRunFontIndex): a font of the style sheet, or none
    TXc12Font* f = rl[i].Properties >= 0 ? styles.Fonts().Items(size_t(rl[i].Properties)) : nullptr;
    if (f) f->AddRef();
    runs[i - first] = {static_cast<int32_t>(lead + rl[i].Start), f};
  }
}

TXc12DataSST::TTextParts RichTextParts(TCT_Rst& item) {
  return [&item](const std::function<void(std::u16string_view)>& take) {
    if (!item.T().empty()) take(item.T());
    item.HandOnRunsText(take);
  };
}

bool RichTextNarrow(const TCT_Rst& item) {
  return item.RunsTextNarrow() && AllUnitsNarrow(item.T());
}

void ReadRichText(TXc12DataStyleSheet& styles, TCT_Rst& item, TCompactText& text, TXc12FontRuns& runs,
                  std::vector<TXLSPhoneticRun>* phonetic) {
  text.Clear();
  runs.clear();
  if (item.Runs().empty()) {
    text = item.T();
    runs.push_back({1, styles.Fonts().Count() > 0 ? styles.Fonts().DefaultFont() : nullptr});
  } else {
    if (item.TextUnits() > TXLSString::kMaxLen) throw XLSRWException("String too long");
    // The runs' texts are taken from the item a part at a time as they are widened, and kept a
    // byte a unit where they can be: never whole as UTF-16.
    text.Reserve(RichTextUnits(item), RichTextNarrow(item));
    RichTextParts(item)([&text](std::u16string_view part) { text.Append(part); });
    runs.resize(RunFontCount(item));
    ReadRunFonts(styles, item, runs);
  }
  if (phonetic) {
    phonetic->clear();
    for (size_t i = 0; i < item.Readings().size(); ++i)
      phonetic->push_back(
          {item.Readings()[i].Sb, item.Readings()[i].Eb, std::u16string(item.ReadingText(i))});
  }
}

TXc12CellProtections ReadProtection(const TCT_CellProtection& s) {
  TXc12CellProtections p;
  if (s.Locked()) p.Include(TXc12CellProtection::cpLocked);
  if (s.Hidden()) p.Include(TXc12CellProtection::cpHidden);
  return p;
}

TXc12ApplyFormats ReadXfApply(const TCT_Xf& x) {
  TXc12ApplyFormats a;
  if (x.ApplyNumberFormat()) a.Include(TXc12ApplyFormat::eafNumberFormat);
  if (x.ApplyFont()) a.Include(TXc12ApplyFormat::eafFont);
  if (x.ApplyFill()) a.Include(TXc12ApplyFormat::eafFill);
  if (x.ApplyBorder()) a.Include(TXc12ApplyFormat::eafBorder);
  if (x.ApplyAlignment()) a.Include(TXc12ApplyFormat::eafAlignment);
  if (x.ApplyProtection()) a.Include(TXc12ApplyFormat::eafProtection);
  return a;
}

}  // namespace xls
