#include "xls/xlsxreader/xlsreadxlsxconv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "xls/model/xlsstylesheet.h"
#include "xls/spreadsheetml/xpgparsexlsx.h"

namespace xls {
namespace {

// A font of 11 points in theme colour 4 with the given tint.
void Themed(TXc12Font& f, const char16_t* name, double tint) {
  f.SetName(name);
  f.SetSize(11);
  TXc12Color c;
  c.ColorType = TXc12ColorType::exctTheme;
  c.Theme = static_cast<TXc12ClrSchemeColor>(4);
  c.Tint = tint;
  f.SetColor(c);
}

using xpgxlsx::TCT_Rst;
using xpgxlsx::TXPGDocXLSX;

// The font numbers the index gives the runs of a shared-strings part, in run order (runs without
// properties left out); with `work`, the look-ups' work added to it.
std::vector<int32_t> RunFonts(TRunFontIndex& index, const std::string& sst, TRunFontWork* work = nullptr) {
  std::vector<int32_t> found;
  TXPGDocXLSX doc;
  doc.Sst()->Si()->OnRunProperties = [&index, work](const xpgxlsx::TCT_RPrElt& pr) {
    return work ? index(pr, *work) : index(pr);
  };
  doc.Sst()->OnReadSi = [&found](TCT_Rst& item) {
    for (const TCT_Rst::TRun& r : item.Runs())
      if (r.Properties != -1) found.push_back(r.Properties);
  };
  doc.LoadFromBytes(sst);
  return found;
}

// A run's properties find the first font of the list equal to them (as TXc12Fonts::Find does) among
// 10,000 fonts: a copy further on loses to the first, a name matches in other capitals, a theme
// colour's tint within 0.0001 of a font's matches it (the first of two in list order when both
// are that near), and properties no font holds find none. The steps per run stay a handful
// (before: the list was scanned, up to 10,000 comparisons a run; a part of 10,000 fonts and
// 100,000 runs took 13 s).
TEST(TRunFontIndex, FindsTheFirstEqualFontInAFewStepsAmongTenThousand) {
  TXc12DataStyleSheet styles;
  TXc12Fonts& fonts = styles.Fonts();
  const int32_t base = int32_t(fonts.Count());  // the list's own fonts lead it
  auto add = [&fonts](std::u16string name, double size, double tint = -2) {
    TXc12Font* f = fonts.Add();
    f->SetName(std::move(name));
    f->SetSize(size);
    if (tint > -2) {
      TXc12Color c;
      c.ColorType = TXc12ColorType::exctTheme;
      c.Theme = static_cast<TXc12ClrSchemeColor>(4);
      c.Tint = tint;
      f->SetColor(c);
    }
  };
  for (int i = 0; i < 10000; ++i) add(u"Arial", 10 + i / 100.0);
  add(u"Arial", 20);  // 10000: a copy of 1000
  add(u"Calibri", 11);
  add(u"Arial", 11, 0.5);
  add(u"Arial", 11, 0.50005);

  struct Case {
    const char* properties;
    int32_t font;  // after the list's own fonts
  };
  const Case cases[] = {
      {"<sz val=\"20\"/><rFont val=\"Arial\"/>", 1000},
      {"<sz val=\"109.99\"/><rFont val=\"Arial\"/>", 9999},
      {"<sz val=\"11\"/><rFont val=\"CALIBRI\"/>", 10001},
      {"<sz val=\"11\"/><color theme=\"4\" tint=\"0.50009\"/><rFont val=\"Arial\"/>", 10002},
      {"<sz val=\"11\"/><color theme=\"4\" tint=\"0.50012\"/><rFont val=\"Arial\"/>", 10003},
      {"<sz val=\"11\"/><color theme=\"4\" tint=\"0.49992\"/><rFont val=\"Arial\"/>", 10002},
      {"<sz val=\"11\"/><color theme=\"4\" tint=\"0.6\"/><rFont val=\"Arial\"/>", kNoRunFont},
      {"<sz val=\"11\"/><color theme=\"5\" tint=\"0.5\"/><rFont val=\"Arial\"/>", kNoRunFont},
      {"<b/><sz val=\"20\"/><rFont val=\"Arial\"/>", kNoRunFont},
      {"<sz val=\"199\"/><rFont val=\"Arial\"/>", kNoRunFont},
  };
  std::string si = "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><si>";
  for (const Case& c : cases)
    si += std::string("<r><rPr>") + c.properties + "</rPr><t>x</t></r><r><t>y</t></r>";
  si += "</si></sst>";

  TRunFontIndex index(styles);
  TRunFontWork work;
  const std::vector<int32_t> found = RunFonts(index, si, &work);
  ASSERT_EQ(found.size(), std::size(cases));
  for (size_t i = 0; i < found.size(); ++i)
    EXPECT_EQ(found[i], cases[i].font == kNoRunFont ? kNoRunFont : base + cases[i].font)
        << cases[i].properties;
  EXPECT_LE(work.Steps, 5 * std::size(cases)) << work.Steps;
}

// Fonts alike but for their theme tint, many of them (as a style sheet of near tints makes them): a
// run's font is the first Find gives, for tints on the fonts', between them, on the tolerance's
// edge either side and outside the fonts' span, over tints laid out as a tight row, a row with
// heaps of one tint in it, a row so dense that a run's window holds about 150 fonts (its least
// number read from whole blocks of fonts and the fonts either side), a row with an outlier far off (so wide a
// span that the fonts of the row share a few of its spans) and tints too far apart for any difference to be a
// number. Seeded.
TEST(TRunFontIndex, AgreesWithFindOverManyNearTints) {
  constexpr uint32_t kSeed = 20261215;
  constexpr int kFonts = 2000, kRuns = 250;
  struct Layout {
    const char* what;
    double (*tint)(int k);
  };
  const Layout layouts[] = {
      {"a row 0.00009 apart", [](int k) { return -0.09 + 0.00009 * k; }},
      {"heaps of one tint", [](int k) { return k % 3 == 0 ? 0.25 : -0.09 + 0.00009 * (k / 3); }},
      {"an outlier far off", [](int k) { return k == kFonts - 1 ? 1e6 : -0.09 + 0.00009 * k; }},
      {"a dense row 0.0000013 apart", [](int k) { return 0.3 + 0.0000013 * k; }},
      {"beyond any difference", [](int k) { return k == 0   ? -1.7e308
                                                   : k == 1 ? 1.7e308
                                                            : 0.00007 * k; }},
  };
  for (const Layout& layout : layouts) {
    SCOPED_TRACE(layout.what);
    std::mt19937 rng(kSeed);
    TXc12DataStyleSheet styles;
    TXc12Fonts& fonts = styles.Fonts();
    // Listed in a shuffled order, so that the first equal font is not the least tint's.
    std::vector<int> order(kFonts);
    for (int k = 0; k < kFonts; ++k) order[size_t(k)] = k;
    std::shuffle(order.begin(), order.end(), rng);
    for (int k : order) Themed(*fonts.Add(), u"Calibri", layout.tint(k));
    std::vector<double> tints;
    for (int i = 0; i < kRuns; ++i) {
      const double at = layout.tint(std::uniform_int_distribution<int>(0, kFonts - 1)(rng));
      const double offsets[] = {0, 0.00004, -0.00004, 0.0001, -0.0001, 0.000100001, -0.000100001, 0.5, -3};
      tints.push_back(at + offsets[std::uniform_int_distribution<size_t>(0, std::size(offsets) - 1)(rng)]);
    }
    std::string sst = "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><si>";
    char tint[40];
    for (double t : tints) {
      std::snprintf(tint, sizeof tint, "%.17g", t);
      sst += std::string("<r><rPr><sz val=\"11\"/><color theme=\"4\" tint=\"") + tint +
             "\"/><rFont val=\"Calibri\"/></rPr><t>x</t></r><r><t>y</t></r>";
    }
    sst += "</si></sst>";
    TRunFontIndex index(styles);
    const std::vector<int32_t> found = RunFonts(index, sst);
    ASSERT_EQ(found.size(), tints.size()) << "seed " << kSeed;
    // Read again, the tints seen before (those of a font found as the index kept them) find the same.
    EXPECT_EQ(RunFonts(index, sst), found) << "seed " << kSeed;
    size_t some = 0;
    for (size_t i = 0; i < tints.size(); ++i) {
      TXc12Font run;
      Themed(run, u"Calibri", tints[i]);
      const TXc12Font* first = fonts.Find(run);
      EXPECT_EQ(found[i], first ? int32_t(first->Index()) : kNoRunFont)
          << "seed " << kSeed << ", run " << i << ", tint " << tints[i];
      some += first != nullptr;
    }
    EXPECT_GT(some, tints.size() / 2);
    EXPECT_LT(some, tints.size());
  }
}

// A run among many fonts alike but for their tint looks at the fonts near its tint, not through the
// whole list: 100,000 fonts 0.000018 apart, 2,000 runs, 13 steps a run (a search of the whole list
// took two of 17 steps each; a million runs over these fonts took 2 s); the same runs again (their
// tints, as a style sheet's and its runs' are, read from the same text as their fonts') find what
// they found before in 4 (before, they searched again: 12 each), reading one place of the group's
// tables each, the bucket that keeps what its font found (before: the bucket's start, the tint
// there and what was found at its place, 4 places a run, each a cache miss among so many fonts).
// The tables made for the fonts hold fewer than 4 places a font (a sparse table over the fonts
// themselves made 15).
TEST(TRunFontIndex, NearTintsCostAFewStepsARunAmongAHundredThousand) {
  constexpr int kFonts = 100000, kRuns = 2000;
  TXc12DataStyleSheet styles;
  TXc12Fonts& fonts = styles.Fonts();
  const auto text = [](int k) {
    char tint[40];
    std::snprintf(tint, sizeof tint, "%.7f", -0.9 + 1.8 * k / kFonts);
    return std::string(tint);
  };
  for (int k = 0; k < kFonts; ++k) {
    TXc12Font& f = *fonts.Add();
    f.SetName(u"Calibri");
    f.SetSize(11);
    TXc12Color c;
    c.ColorType = TXc12ColorType::exctTheme;
    c.Theme = static_cast<TXc12ClrSchemeColor>(4);
    c.Tint = std::strtod(text(k).c_str(), nullptr);
    f.SetColor(c);
  }
  std::string sst = "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><si>";
  for (int i = 0; i < kRuns; ++i)
    sst += "<r><rPr><sz val=\"11\"/><color theme=\"4\" tint=\"" + text(i * 7919 % kFonts) +
           "\"/><rFont val=\"Calibri\"/></rPr><t>x</t></r>";
  sst += "</si></sst>";
  TRunFontIndex index(styles);
  TRunFontWork work;
  const std::vector<int32_t> found = RunFonts(index, sst, &work);
  ASSERT_EQ(found.size(), size_t(kRuns));
  for (int32_t f : found) ASSERT_NE(f, kNoRunFont);
  const uint64_t first = work.Steps;
  EXPECT_LE(first, 13u * kRuns) << first;
  const uint64_t made = work.Made;
  EXPECT_LE(made, 4u * kFonts) << made;
  const uint64_t places = work.Places;
  EXPECT_EQ(RunFonts(index, sst, &work), found);
  const uint64_t again = work.Steps - first;
  EXPECT_LE(again, 4u * kRuns) << again;
  const uint64_t placesAgain = work.Places - places;
  EXPECT_LE(placesAgain, 1u * kRuns) << placesAgain;
  EXPECT_EQ(work.Made, made);  // made once
}

// Runs in a row whose properties differ only in their tint (or not at all) share a key: the key is
// looked up in the table of groups when it changes, not at every run (before: once a run), and
// each run still finds the font Find gives. The runs: three of key A, two of key B, one of A, and
// one of a key no font has (looked up, found in no group), then one of A again: four look-ups.
TEST(TRunFontIndex, RunsOfTheKeyOfTheRunBeforeLookItUpNoMore) {
  TXc12DataStyleSheet styles;
  TXc12Fonts& fonts = styles.Fonts();
  for (int k = 0; k < 40; ++k) {
    Themed(*fonts.Add(), u"Arial", -0.2 + 0.01 * k);
    Themed(*fonts.Add(), u"Calibri", -0.2 + 0.01 * k);
  }
  struct Run {
    const char* name;
    double tint;
  };
  const Run runs[] = {{"Arial", 0.1},    {"ARIAL", -0.05}, {"Arial", 0.15},  {"Calibri", 0.1},
                      {"Calibri", 0.12}, {"Arial", 0.1},   {"Cambria", 0.1}, {"Arial", 0.03}};
  std::string sst = "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><si>";
  char tint[40];
  for (const Run& r : runs) {
    std::snprintf(tint, sizeof tint, "%.17g", r.tint);
    sst += std::string("<r><rPr><sz val=\"11\"/><color theme=\"4\" tint=\"") + tint + "\"/><rFont val=\"" +
           r.name + "\"/></rPr><t>x</t></r>";
  }
  sst += "</si></sst>";
  TRunFontIndex index(styles);
  TRunFontWork work;
  const std::vector<int32_t> found = RunFonts(index, sst, &work);
  ASSERT_EQ(found.size(), std::size(runs));
  for (size_t i = 0; i < found.size(); ++i) {
    TXc12Font run;
    std::u16string name;
    for (const char* c = runs[i].name; *c; ++c) name += char16_t(*c);
    Themed(run, name.c_str(), runs[i].tint);
    const TXc12Font* first = fonts.Find(run);
    EXPECT_EQ(found[i], first ? int32_t(first->Index()) : kNoRunFont) << "run " << i;
  }
  EXPECT_EQ(found[6], kNoRunFont);
  EXPECT_EQ(work.Lookups, 4u);
}

// Held against TXc12Fonts::Find over random fonts: the style sheet's fonts and the runs' properties
// are made from the same random property elements, each varying a field Equal compares (name,
// character set, family, the seven styles, underline, vertical alignment, size, scheme, and a
// colour of each kind with tints near one another), the runs' mostly copies of a listed font with
// at most one field changed. For each run, the index gives the number of the font Find finds first
// for the font that the run's own elements make (read into the list after the others, so that
// Find always finds one). Seeded; the seed is printed on failure.
TEST(TRunFontIndex, AgreesWithFindOverRandomFonts) {
  constexpr uint32_t kSeed = 20261214;
  std::mt19937 rng(kSeed);
  const auto pick = [&rng](std::initializer_list<const char*> options) {
    return std::string(options.begin()[std::uniform_int_distribution<size_t>(0, options.size() - 1)(rng)]);
  };
  // The fields of one font as property elements; the name's element is <NAME .../>, filled in by
  // the caller (name in a font, rFont in a run).
  using Fields = std::vector<std::string>;
  const auto randomField = [&](size_t which) -> std::string {
    switch (which) {
      case 0:
        return "<NAME val=\"" + pick({"Arial", "ARIAL", "Calibri", "Cambria"}) + "\"/>";
      case 1:
        return pick({"", "<charset val=\"0\"/>", "<charset val=\"204\"/>"});
      case 2:
        return pick({"", "<family val=\"2\"/>", "<family val=\"3\"/>"});
      case 3:
        return pick({"", "<b/>", "<b val=\"0\"/>"});
      case 4:
        return pick({"", "<i/>"});
      case 5:
        return pick({"", "<strike/>"});
      case 6:
        return pick({"", "<outline/>"});
      case 7:
        return pick({"", "<shadow/>"});
      case 8:
        return pick({"", "<condense/>"});
      case 9:
        return pick({"", "<extend/>"});
      case 10:
        return pick({"", "<u/>", "<u val=\"double\"/>", "<u val=\"none\"/>"});
      case 11:
        return pick({"", "<vertAlign val=\"superscript\"/>", "<vertAlign val=\"baseline\"/>"});
      case 12:
        return pick({"<sz val=\"10\"/>", "<sz val=\"11\"/>", "<sz val=\"0\"/>", "<sz val=\"-0\"/>"});
      case 13:
        return pick({"", "<scheme val=\"minor\"/>", "<scheme val=\"major\"/>"});
      default:
        return pick({"", "<color auto=\"1\"/>", "<color indexed=\"8\"/>", "<color indexed=\"9\"/>",
                     "<color rgb=\"FF0000FF\"/>", "<color rgb=\"FF0000FF\" tint=\"0.3\"/>",
                     "<color theme=\"4\"/>", "<color theme=\"5\" tint=\"0.5\"/>",
                     "<color theme=\"4\" tint=\"0.5\"/>", "<color theme=\"4\" tint=\"0.50006\"/>",
                     "<color theme=\"4\" tint=\"0.50012\"/>", "<color theme=\"4\" tint=\"0.49995\"/>",
                     "<color theme=\"4\" tint=\"-0.25\"/>"});
    }
  };
  constexpr size_t kFields = 15, kListed = 600, kRuns = 1500;
  const auto randomFont = [&] {
    Fields f;
    for (size_t k = 0; k < kFields; ++k) f.push_back(randomField(k));
    return f;
  };
  const auto xml = [](const Fields& f, const char* name) {
    std::string x;
    for (const std::string& field : f) x += field;
    for (size_t at; (at = x.find("NAME")) != std::string::npos;) x.replace(at, 4, name);
    return x;
  };
  std::vector<Fields> listed, runs;
  // Half the list random fonts, half copies of earlier ones in a theme colour whose tints lie within
  // 0.0001 of one another, so that a run's tint range holds several fonts in any list order.
  for (size_t i = 0; i < kListed; ++i) {
    if (i < kListed / 2) {
      listed.push_back(randomFont());
      continue;
    }
    Fields f = listed[std::uniform_int_distribution<size_t>(0, i - 1)(rng)];
    f[kFields - 1] =
        "<color theme=\"4\" tint=\"" + pick({"0.5", "0.50004", "0.50008", "0.49996", "0.50012"}) + "\"/>";
    listed.push_back(std::move(f));
  }
  for (size_t i = 0; i < kRuns; ++i) {
    Fields f = std::uniform_int_distribution<int>(0, 9)(rng) == 0
                   ? randomFont()
                   : listed[std::uniform_int_distribution<size_t>(0, kListed - 1)(rng)];
    if (std::uniform_int_distribution<int>(0, 1)(rng)) {
      const size_t k = std::uniform_int_distribution<size_t>(0, kFields - 1)(rng);
      f[k] = randomField(k);
    }
    runs.push_back(std::move(f));
  }
  const std::string ns = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"";
  TXc12DataStyleSheet styles;
  TXc12Fonts& fonts = styles.Fonts();
  const size_t base = fonts.Count();
  {
    std::string part = "<styleSheet " + ns + "><fonts>";
    for (const Fields& f : listed) part += "<font>" + xml(f, "name") + "</font>";
    for (const Fields& f : runs) part += "<font>" + xml(f, "name") + "</font>";
    part += "</fonts></styleSheet>";
    TXPGDocXLSX doc;
    doc.StyleSheet()->Fonts()->OnReadFont = [&](const xpgxlsx::TCT_Font& e) {
      ApplyFont(e, *fonts.Add(), styles.Colors());
    };
    doc.LoadFromBytes(part);
  }
  ASSERT_EQ(fonts.Count(), base + kListed + kRuns);
  std::string sst = "<sst " + ns + "><si>";
  for (const Fields& f : runs) sst += "<r><rPr>" + xml(f, "rFont") + "</rPr><t>x</t></r><r><t>y</t></r>";
  sst += "</si></sst>";
  TRunFontIndex index(styles);
  const std::vector<int32_t> found = RunFonts(index, sst);
  ASSERT_EQ(found.size(), kRuns) << "seed " << kSeed;
  size_t inList = 0;
  for (size_t i = 0; i < kRuns; ++i) {
    const TXc12Font* own = fonts.Items(base + kListed + i);
    const TXc12Font* first = fonts.Find(*own);
    ASSERT_NE(first, nullptr) << "seed " << kSeed << ", run " << i;
    EXPECT_EQ(found[i], int32_t(first->Index()))
        << "seed " << kSeed << ", run " << i << ": " << xml(runs[i], "rFont");
    if (size_t(first->Index()) < base + kListed) ++inList;
  }
  // Most runs find a listed font, and many do not: both roads are taken.
  EXPECT_GT(inList, kRuns / 3);
  EXPECT_LT(inList, kRuns);
}

}  // namespace
}  // namespace xls
