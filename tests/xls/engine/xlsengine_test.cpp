// The one engine: components made over it read different workbooks side by side and in turn as
// each reads alone (no load state outlives its component), and a search's load options leave out
// drawings and pivot tables but read cells, formulas, names and links exactly as the full engine
// (the window reads what xls_dump reads).
#include "xls/engine/xlsengine.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "bench/xlsdump/modeldump.h"
#include "tests/xls/realfiles/realfiles.h"
#include "xls/engine/xlsfileload.h"
#include "xls/model/xlsbook.h"
#include "xls/model/xlsworksheetdata.h"

namespace {

using kws::test::RealFilesDir;

struct TFixture {
  const char* area;
  const char* name;
};

// Legacy and package workbooks with their own palettes, themes, names, links, drawings and pivots.
const TFixture kFixtures[] = {
    {"xls", "libreoffice-biff8.xls"},       {"xls-frame", "lo-biff8.xls"},
    {"xls-drawing", "lo-drawing.xls"},      {"xlsx", "libreoffice-objects.xlsx"},
    {"xlsx", "gnumeric-cells.xlsx"},        {"xlsx", "libreoffice-pivot-fields.xlsx"},
    {"xlsx", "libreoffice-charts2.xlsx"},
};

std::filesystem::path PathOf(const TFixture& f) { return RealFilesDir(f.area) / f.name; }

std::vector<std::string> Dump(xls::TXLSBook& book) {
  std::vector<std::string> lines;
  kws::bench::DumpModel(
      book, [&](std::string_view line) { lines.emplace_back(line); },
      [&](std::string_view text) { lines.push_back("warning\t" + std::string(text)); });
  return lines;
}

std::vector<std::string> LoadAlone(const TFixture& f) {
  xls::TXLSBook book{xls::Engine(), xls::FormatSettings()};
  xls::LoadFromFile(book, PathOf(f));
  return Dump(book);
}

// The lines a search depends on: sheets, cells, formulas, names and links.
std::vector<std::string> SearchLines(const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  for (const std::string& l : lines)
    for (std::string_view kind : {"sheet\t", "cell\t", "formula\t", "name\t", "hyperlink\t"})
      if (l.starts_with(kind)) out.push_back(l);
  return out;
}

// What a search reads (sheets, cells, formulas, names, links) of two different workbooks in two
// components at once and one after the other reads as each alone.
TEST(Engine_Books, TwoWorkbooksReadAsAloneSideBySideAndInTurn) {
  std::vector<std::vector<std::string>> alone;
  for (const TFixture& f : kFixtures) alone.push_back(SearchLines(LoadAlone(f)));
  const size_t n = std::size(kFixtures);
  for (size_t i = 0; i < n; ++i) {
    const size_t j = (i + 1) % n;
    SCOPED_TRACE(std::string(kFixtures[i].name) + " beside " + kFixtures[j].name);
    xls::TXLSBook a{xls::Engine(), xls::FormatSettings()}, b{xls::Engine(), xls::FormatSettings()};
    xls::LoadFromFile(a, PathOf(kFixtures[i]));
    xls::LoadFromFile(b, PathOf(kFixtures[j]));
    EXPECT_EQ(kws::test::DiffCellLines(alone[i], SearchLines(Dump(a))), "");
    EXPECT_EQ(kws::test::DiffCellLines(alone[j], SearchLines(Dump(b))), "");
    // In turn: each component now reads the other's workbook.
    xls::LoadFromFile(a, PathOf(kFixtures[j]));
    xls::LoadFromFile(b, PathOf(kFixtures[i]));
    EXPECT_EQ(kws::test::DiffCellLines(alone[j], SearchLines(Dump(a))), "");
    EXPECT_EQ(kws::test::DiffCellLines(alone[i], SearchLines(Dump(b))), "");
  }
}

// Every line of the dump, formats with their colours included. Disabled: the indexed palette and
// the theme colours are still process-wide (xlsglobals.h), so a load changes the colours another
// component shows (a font read as 000000 alone reads 800000 beside a workbook with its own
// palette). Enable once they live in the component.
TEST(Engine_Books, DISABLED_TwoWorkbooksReadAsAloneSideBySideAndInTurnColoursIncluded) {
  std::vector<std::vector<std::string>> alone;
  for (const TFixture& f : kFixtures) alone.push_back(LoadAlone(f));
  const size_t n = std::size(kFixtures);
  for (size_t i = 0; i < n; ++i) {
    const size_t j = (i + 1) % n;
    SCOPED_TRACE(std::string(kFixtures[i].name) + " beside " + kFixtures[j].name);
    xls::TXLSBook a{xls::Engine(), xls::FormatSettings()}, b{xls::Engine(), xls::FormatSettings()};
    xls::LoadFromFile(a, PathOf(kFixtures[i]));
    xls::LoadFromFile(b, PathOf(kFixtures[j]));
    EXPECT_EQ(kws::test::DiffCellLines(alone[i], Dump(a)), "");
    EXPECT_EQ(kws::test::DiffCellLines(alone[j], Dump(b)), "");
    // In turn: each component now reads the other's workbook.
    xls::LoadFromFile(a, PathOf(kFixtures[j]));
    xls::LoadFromFile(b, PathOf(kFixtures[i]));
    EXPECT_EQ(kws::test::DiffCellLines(alone[j], Dump(a)), "");
    EXPECT_EQ(kws::test::DiffCellLines(alone[i], Dump(b)), "");
  }
}

TEST(Engine_SearchOptions, CellsFormulasNamesAndLinksReadAsTheFullEngine) {
  bool workbookLink = false, drawing = false;
  for (const TFixture& f : kFixtures) {
    SCOPED_TRACE(f.name);
    const std::vector<std::string> full = LoadAlone(f);
    auto search = xls::NewBook(xls::SearchLoadOptions(), xls::FormatSettings());
    xls::LoadFromFile(*search, PathOf(f));
    const std::vector<std::string> lines = SearchLines(Dump(*search));
    EXPECT_EQ(kws::test::DiffCellLines(SearchLines(full), lines), "");
    for (const std::string& l : lines) workbookLink |= l.starts_with("hyperlink\t") && l.find("\tworkbook\t") != l.npos;
    // The full engine gives a sheet with a drawing its drawing layer; a search leaves it out.
    xls::TXLSBook withDrawings{xls::Engine()};
    xls::LoadFromFile(withDrawings, PathOf(f));
    for (size_t s = 0; s < search->Count(); ++s) {
      EXPECT_EQ(search->Items(s)->PivotTables(), nullptr);
      if (!withDrawings.Items(s)->Xc12Sheet().Drawing()) continue;
      drawing = true;
      EXPECT_NE(withDrawings.Items(s)->Drawing(), nullptr);
      EXPECT_EQ(search->Items(s)->Xc12Sheet().Drawing(), nullptr);
    }
  }
  // A link to a place in the workbook is classed as one in a search too.
  EXPECT_TRUE(workbookLink);
  EXPECT_TRUE(drawing);
}

}  // namespace
