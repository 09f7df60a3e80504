#include "xls/xlsxreader/xlsreadxlsxconv.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/textcodec.h"
#include "xls/base/xlshashseed.h"
#include "xls/model/xlserrors.h"
#include "xls/model/xlssst.h"
#include "xls/model/xlsstylesheet.h"

namespace xls {

using namespace xpgxlsx;

namespace {

// ReadColor but for the ARGB value (0).
TXc12Color ReadColorKind(const TCT_Color& c) {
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
  return r;
}

}  // namespace

TXc12Color ReadColor(const TCT_Color& c, const TXLSColors& colors) {
  TXc12Color r = ReadColorKind(c);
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

// The parts a font of the styles part and a run's properties have in common; without `colors`, the
// colour's ARGB value is left 0 (a run's font is only compared, and Equal does not read it).
template <class E>
void ApplyFontParts(const E& s, const TCT_FontName& name, TXc12Font& d, const TXLSColors* colors) {
  d.SetCharset(s.Charset()->Val());
  if (s.Color()->Available()) {
    d.SetColor(colors ? ReadColor(*s.Color(), *colors) : ReadColorKind(*s.Color()));
  } else {
    TXc12Color c;
    MakeXc12AutoColor(c, 0);
    d.SetColor(c);
  }
  if (s.Family()->Available()) d.SetFamily(s.Family()->Val());
  d.AssignName(name.Val());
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
  ApplyFontParts(s, *s.Name(), d, &colors);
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

// A group: its fonts by tint (all 0 but for a theme colour) and their numbers in that order; the
// least font number of each block of 8 of them and of each range of 2^j blocks from each block (a
// sparse table over the blocks, an eighth of one over the fonts, which for a hundred thousand fonts
// was 6 MB of tables built before the first run), so that a range's least is two reads and the
// fonts of its two part blocks read through; and, for a group of many fonts, a row of equal spans
// of tint (buckets, about one font's share of the group's span each), each with where it begins in
// the list, so that each end of a run's tolerance window is looked for among the fonts of one
// bucket, not the whole list (a million runs over a hundred thousand near tints would otherwise pay
// two searches of the whole list each, each step a cache miss). A run whose tint is exactly that of
// a font of the group (as a run copied from a font has it) keeps what it found at the font's place,
// so that the next run of that tint looks no further: for the first font of a bucket (nearly every
// font, where a bucket holds about one) beside the bucket's start, with that font's tint, so that
// such a run reads one place (a hundred thousand fonts make these tables larger than the
// processor's caches, and each place read was a miss: the bucket's start, the tints searched and
// what was found, three a run).
struct TRunFontIndex::TGroups {
  struct TGroup {
    static constexpr size_t kBucketed = 32;          // fonts from which a group has buckets
    std::vector<std::pair<double, uint32_t>> Fonts;  // as added; sorted into Tints and Least[0]
    std::vector<double> Tints;
    std::vector<uint32_t> Numbers;             // the fonts' numbers in the order of Tints
    std::vector<std::vector<uint32_t>> Least;  // by blocks of kBlock; emptied when a font is added
    static constexpr int32_t kUnknown = INT32_MIN;
    // A bucket: where it begins in Tints, the tint of the font there (NaN where the bucket holds
    // none) and what a run of exactly that tint found (kUnknown before one did). One more bucket
    // ends the row (the count).
    struct TBucket {
      uint32_t First = 0;
      int32_t Found = kUnknown;
      double Tint = 0;
    };
    std::vector<TBucket> Buckets;
    double Min = 0, Width = 0;           // the first bucket's start and the buckets' width
    std::vector<int32_t> Found;          // by place in Tints when there are buckets; kUnknown before
    static constexpr size_t kBlock = 8;  // fonts of a block of the sparse table
    static constexpr size_t kScanned = 2 * kBlock;  // ranges of up to this many fonts are read through
    // Sorts the fonts and makes the tables when a font was added since they were made, counting the
    // places made in `made`.
    void Prepare(uint64_t& made) {
      if (!Least.empty()) return;
      std::sort(Fonts.begin(), Fonts.end());
      Tints.clear();
      Numbers.clear();
      Tints.reserve(Fonts.size());
      Numbers.reserve(Fonts.size());
      for (const auto& f : Fonts) Tints.push_back(f.first), Numbers.push_back(f.second);
      const size_t blocks = Fonts.size() / kBlock;
      Least.emplace_back(blocks);
      for (size_t b = 0; b < blocks; ++b)
        Least[0][b] = *std::min_element(Numbers.begin() + ptrdiff_t(b * kBlock),
                                        Numbers.begin() + ptrdiff_t(b * kBlock + kBlock));
      for (size_t w = 2; w <= blocks; w *= 2) {
        const std::vector<uint32_t>& base = Least.back();
        std::vector<uint32_t> next(blocks - w + 1);
        for (size_t i = 0; i < next.size(); ++i) next[i] = std::min(base[i], base[i + w / 2]);
        Least.push_back(std::move(next));
      }
      for (const auto& l : Least) made += l.size();
      Buckets.clear();
      Found.clear();
      const double span = Tints.empty() ? 0 : Tints.back() - Tints.front();
      if (Tints.size() < kBucketed || !std::isfinite(span) || span <= 0) return;
      Min = Tints.front();
      Width = span / double(Tints.size());
      const size_t buckets = Tints.size() + 1;
      Buckets.reserve(buckets + 1);
      for (size_t i = 0; i < Tints.size(); ++i)
        for (const size_t b = Bucket(Tints[i], buckets); Buckets.size() <= b;)
          Buckets.push_back({uint32_t(i), kUnknown, Tints[i]});
      while (Buckets.size() <= buckets) Buckets.push_back({uint32_t(Tints.size()), kUnknown, 0});
      for (size_t b = 0; b + 1 < Buckets.size(); ++b)
        if (Buckets[b].First == Buckets[b + 1].First) Buckets[b].Tint = std::nan("");
      Found.assign(Tints.size(), kUnknown);
      made += Buckets.size() + Found.size();
    }
    // The bucket of tint t among `buckets`, those outside the buckets' span in the first or last.
    size_t Bucket(double t, size_t buckets) const {
      const double q = (t - Min) / Width;
      if (!(q > 0)) return 0;
      return q >= double(buckets - 1) ? buckets - 1 : size_t(q);
    }
    uint32_t LeastIn(size_t lo, size_t hi) const {  // [lo, hi), not empty, prepared
      const auto scan = [&](size_t from, size_t to, uint32_t least) {
        for (size_t i = from; i < to; ++i) least = std::min(least, Numbers[i]);
        return least;
      };
      if (hi - lo <= kScanned) return scan(lo, hi, UINT32_MAX);
      // The whole blocks inside the range (at least one: the range is longer than two blocks),
      // then the fonts before and after them.
      const size_t first = (lo + kBlock - 1) / kBlock, last = hi / kBlock;
      const size_t j = size_t(std::bit_width(last - first)) - 1;
      const uint32_t least = std::min(Least[j][first], Least[j][last - (size_t{1} << j)]);
      return scan(last * kBlock, hi, scan(lo, first * kBlock, least));
    }
  };
  std::unordered_map<TXc12FontKey, TGroup, TFontKeyHash> ByKey;
  TXc12FontKey Key;  // the run's, reused
  TXc12Font Run;
  // The group the run before found and its key: runs in a row mostly share a key (fonts alike but
  // for their tint), and a key compared is cheaper than one hashed and looked up. Forgotten when a
  // font is indexed.
  TXc12FontKey LastKey;
  TGroup* Last = nullptr;
};

TRunFontIndex::TRunFontIndex(TXc12DataStyleSheet& styles) : FStyles(styles) {}
TRunFontIndex::~TRunFontIndex() = default;

int32_t TRunFontIndex::operator()(const TCT_RPrElt& rpr) {
  TRunFontWork unused;
  return Find<false>(rpr, unused);
}

int32_t TRunFontIndex::operator()(const TCT_RPrElt& rpr, TRunFontWork& work) { return Find<true>(rpr, work); }

// Counted chooses at compile time whether the work is counted: the reader's look-ups count nothing.
template <bool Counted>
int32_t TRunFontIndex::Find(const TCT_RPrElt& rpr, TRunFontWork& work) {
  const auto count = [&](uint64_t TRunFontWork::*field, uint64_t n = 1) {
    if constexpr (Counted) work.*field += n;
  };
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
      FGroups->Last = nullptr;
    }
  }
  TXc12Font& run = FGroups->Run;
  run.Clear();
  ApplyFontParts(rpr, *rpr.RFont(), run, nullptr);
  double tint;
  count(&TRunFontWork::Steps);
  if (!run.EqualKey(FGroups->Key, tint)) return kNoRunFont;
  if (!FGroups->Last || !(FGroups->Key == FGroups->LastKey)) {
    count(&TRunFontWork::Lookups);
    const auto found = FGroups->ByKey.find(FGroups->Key);
    if (found == FGroups->ByKey.end()) return kNoRunFont;
    FGroups->Last = &found->second;  // a node of the map: it stays where it is as others are added
    FGroups->LastKey = FGroups->Key;
  }
  // The fonts whose tint is within the tolerance of the run's, as TXc12Font::Equal takes it (the
  // difference rounded as it rounds it: it grows with the font's tint, so they are one range
  // [lo, hi) of the sorted tints).
  TGroups::TGroup& g = *FGroups->Last;
  g.Prepare(work.Made);
  const std::vector<double>& tints = g.Tints;
  // The place of the run's tint among the fonts' when a font has it exactly (the first such in the
  // tint's bucket), and what a run of that tint found before: beside the bucket's start when the
  // font is the bucket's first, else at its place.
  int32_t* memo = nullptr;
  if (!g.Buckets.empty()) {
    const size_t b = g.Bucket(tint, g.Buckets.size() - 1);
    TGroups::TGroup::TBucket& bucket = g.Buckets[b];
    count(&TRunFontWork::Places);
    if (bucket.Tint == tint) {
      if (bucket.Found != TGroups::TGroup::kUnknown) return bucket.Found;
      memo = &bucket.Found;
    } else {
      const size_t s = bucket.First, e = g.Buckets[b + 1].First;
      const size_t p = size_t(std::partition_point(tints.begin() + ptrdiff_t(s), tints.begin() + ptrdiff_t(e),
                                                   [&](double f) {
                                                     return count(&TRunFontWork::Steps),
                                                            count(&TRunFontWork::Places), f < tint;
                                                   }) -
                              tints.begin());
      if (p < e && (count(&TRunFontWork::Steps), count(&TRunFontWork::Places), tints[p] == tint)) {
        count(&TRunFontWork::Places);
        if (g.Found[p] != TGroups::TGroup::kUnknown) return g.Found[p];
        memo = &g.Found[p];
      }
    }
  }
  constexpr double kTol = TXc12Font::kTintTolerance;
  auto off = [&](double f) {
    return count(&TRunFontWork::Steps), count(&TRunFontWork::Places), f - tint < -kTol;
  };
  auto near = [&](double f) {
    return count(&TRunFontWork::Steps), count(&TRunFontWork::Places), f - tint <= kTol;
  };
  // The range's ends: each in the bucket of its end of the window (the buckets follow the tints,
  // so the fonts of the buckets before are below the window's start and those after above it),
  // taken when the fonts beside the bucket show that the end lies there; else the whole list.
  const auto begin = tints.begin();
  const auto end = [&](auto&& in, double at, size_t from, size_t to) {
    if (!g.Buckets.empty()) {
      const size_t b = g.Bucket(at, g.Buckets.size() - 1), s = g.Buckets[b].First, e = g.Buckets[b + 1].First;
      count(&TRunFontWork::Steps, 2), count(&TRunFontWork::Places);
      if ((s <= from || in(tints[s - 1])) && (e >= to || !in(tints[e])))
        from = std::max(from, s), to = std::min(to, e);
    }
    return size_t(std::partition_point(begin + ptrdiff_t(from), begin + ptrdiff_t(to), in) - begin);
  };
  const size_t lo = end(off, tint - kTol, 0, tints.size());
  const size_t hi = end(near, tint + kTol, lo, tints.size());
  const int32_t font = lo == hi ? kNoRunFont : int32_t(g.LeastIn(lo, hi));
  if (memo) *memo = font;
  return font;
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

bool RichTextNarrow(const TCT_Rst& item) { return item.RunsTextNarrow() && AllUnitsNarrow(item.T()); }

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
