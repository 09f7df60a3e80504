// The one engine: components made over it read different workbooks side by side and in turn as
// each reads alone (no load state outlives its component), and a search's load options leave out
// drawings and pivot tables but read cells, formulas, names and links exactly as the full engine
// (the window reads what xls_dump reads).
#include "xls/engine/xlsengine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "bench/xlsdump/modeldump.h"
#include "platform/textcodec.h"
#include "tests/xls/realfiles/realfiles.h"
#include "tests/xls/xlsxreader/readxlsx_fixtures.h"
#include "xls/engine/xlsfileload.h"
#include "xls/model/xc12manager.h"
#include "xls/model/xlsbook.h"
#include "xls/model/xlscellarea.h"
#include "xls/model/xlscellmmu.h"
#include "xls/model/xlsstylesheet.h"
#include "xls/model/xlsworksheetdata.h"

namespace {

using kws::test::RealFilesDir;

struct TFixture {
  const char* area;
  const char* name;
};

// Legacy and package workbooks with their own palettes, themes, names, links, drawings and pivots.
const TFixture kFixtures[] = {
    {"xls", "libreoffice-biff8.xls"},     {"xls-frame", "lo-biff8.xls"},
    {"xls-drawing", "lo-drawing.xls"},    {"xlsx", "libreoffice-objects.xlsx"},
    {"xlsx", "gnumeric-cells.xlsx"},      {"xlsx", "libreoffice-pivot-fields.xlsx"},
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

std::vector<std::string> LoadAlone(const TFixture& f, xls::TXLSColors* colours = nullptr) {
  xls::TXLSBook book{xls::Engine(), xls::FormatSettings()};
  xls::LoadFromFile(book, PathOf(f));
  if (colours) *colours = book.Manager().StyleSheet().Colors();
  return Dump(book);
}

const xls::TXLSColors& ColoursOf(xls::TXLSBook& book) { return book.Manager().StyleSheet().Colors(); }

bool SameColours(const xls::TXLSColors& a, const xls::TXLSColors& b) {
  return a.Palette == b.Palette && a.Theme == b.Theme;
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

// Every line of the dump, formats with their colours included: the palette and theme colours a
// load reads are its component's, so a workbook with its own palette or theme changes no colour
// another component shows (before, a font read as 000000 alone read 800000 beside a workbook with
// its own palette).
TEST(Engine_Books, TwoWorkbooksReadAsAloneSideBySideAndInTurnColoursIncluded) {
  std::vector<std::vector<std::string>> alone;
  std::vector<xls::TXLSColors> colours(std::size(kFixtures));
  for (size_t i = 0; i < std::size(kFixtures); ++i) alone.push_back(LoadAlone(kFixtures[i], &colours[i]));
  // The fixtures hold palettes of their own, and colours the dump shows. (Their themes are the
  // default theme's colours.)
  const xls::TXLSColors defaults;
  bool ownPalette = false, formats = false;
  for (size_t i = 0; i < colours.size(); ++i) {
    ownPalette |= colours[i].Palette != defaults.Palette;
    for (const std::string& l : alone[i]) formats |= l.starts_with("cellfmt\t");
  }
  EXPECT_TRUE(ownPalette);
  EXPECT_TRUE(formats);

  const size_t n = std::size(kFixtures);
  size_t differentPairs = 0;
  for (size_t i = 0; i < n; ++i) {
    const size_t j = (i + 1) % n;
    SCOPED_TRACE(std::string(kFixtures[i].name) + " beside " + kFixtures[j].name);
    differentPairs += !SameColours(colours[i], colours[j]);
    xls::TXLSBook a{xls::Engine(), xls::FormatSettings()}, b{xls::Engine(), xls::FormatSettings()};
    xls::LoadFromFile(a, PathOf(kFixtures[i]));
    xls::LoadFromFile(b, PathOf(kFixtures[j]));
    EXPECT_TRUE(SameColours(ColoursOf(a), colours[i]));
    EXPECT_TRUE(SameColours(ColoursOf(b), colours[j]));
    EXPECT_EQ(kws::test::DiffCellLines(alone[i], Dump(a)), "");
    EXPECT_EQ(kws::test::DiffCellLines(alone[j], Dump(b)), "");
    // In turn: each component now reads the other's workbook.
    xls::LoadFromFile(a, PathOf(kFixtures[j]));
    xls::LoadFromFile(b, PathOf(kFixtures[i]));
    EXPECT_TRUE(SameColours(ColoursOf(a), colours[j]));
    EXPECT_TRUE(SameColours(ColoursOf(b), colours[i]));
    EXPECT_EQ(kws::test::DiffCellLines(alone[j], Dump(a)), "");
    EXPECT_EQ(kws::test::DiffCellLines(alone[i], Dump(b)), "");
  }
  // Most neighbours differ in their colours: the test compares books that could disturb each other.
  EXPECT_GE(differentPairs, n / 2);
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
    for (const std::string& l : lines)
      workbookLink |= l.starts_with("hyperlink\t") && l.find("\tworkbook\t") != l.npos;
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

// A search reads no comment and no legacy (VML) drawing: its load leaves both out (a comment of
// 268 million characters took 553 MB in the search), and the same component's full load after it
// reads them again.
TEST(Engine_SearchOptions, CommentsAndVmlDrawingsLeftOut) {
  const std::filesystem::path path = RealFilesDir("editing") / "comments-libreoffice.xlsx";
  auto search = xls::NewBook(xls::SearchLoadOptions(), xls::FormatSettings());
  xls::LoadFromFile(*search, path);
  xls::TXLSBook full{xls::Engine()};
  xls::LoadFromFile(full, path);
  ASSERT_EQ(search->Count(), full.Count());
  size_t comments = 0;
  bool vml = false;
  for (size_t s = 0; s < full.Count(); ++s) {
    comments += full.Items(s)->Xc12Sheet().Comments().Count();
    vml |= full.Items(s)->Xc12Sheet().VmlDrawing().FDom != nullptr;
    EXPECT_EQ(search->Items(s)->Xc12Sheet().Comments().Count(), 0u);
    EXPECT_EQ(search->Items(s)->Xc12Sheet().VmlDrawing().FDom, nullptr);
  }
  EXPECT_GT(comments, 0u);
  EXPECT_TRUE(vml);
  search->LoadOptions() = {};
  xls::LoadFromFile(*search, path);
  size_t again = 0;
  for (size_t s = 0; s < search->Count(); ++s) again += search->Items(s)->Xc12Sheet().Comments().Count();
  EXPECT_EQ(again, comments);
}

// A new workbook, and one cleared back to new, starts from the core-properties template: every
// property empty, created and modified at 2000-01-01T12:00:00Z (not at the zero date).
TEST(Engine_Books, NewAndClearedWorkbooksHaveTheTemplatesCoreProperties) {
  xls::TXLSBook book{xls::Engine()};
  xls::TXc12DocProps& props = book.Manager().DocProps();
  const auto expectTemplate = [&] {
    EXPECT_EQ(props.Creator(), u"");
    EXPECT_EQ(xls::TXc12DocProps::DateTimeToXmlText(props.DateCreated()), u"2000-01-01T12:00:00Z");
    EXPECT_EQ(xls::TXc12DocProps::DateTimeToXmlText(props.DateModified()), u"2000-01-01T12:00:00Z");
  };
  expectTemplate();
  props.SetCreator(u"Me");
  EXPECT_EQ(props.Creator(), u"Me");
  book.Clear(1);
  expectTemplate();
  // Without an engine there is nothing to parse the template with: the properties stay empty.
  xls::TXLSBook bare;
  EXPECT_EQ(bare.Manager().DocProps().DateCreated(), 0.0);
}

// Every load clears the model back to the core-properties template: a legacy workbook (which has
// no such part) read after a package has the template's properties, not the package's and not
// empty ones, and so has a workbook switched to the legacy version; the dump shows them.
TEST(Engine_Books, LegacyLoadsStartFromTheTemplatesCoreProperties) {
  xls::TXLSBook book{xls::Engine()};
  xls::TXc12DocProps& props = book.Manager().DocProps();
  const auto fromTemplate = [&](const char* what) {
    EXPECT_EQ(props.Creator(), u"") << what;
    EXPECT_EQ(xls::TXc12DocProps::DateTimeToXmlText(props.DateCreated()), u"2000-01-01T12:00:00Z") << what;
    EXPECT_EQ(xls::TXc12DocProps::DateTimeToXmlText(props.DateModified()), u"2000-01-01T12:00:00Z") << what;
  };
  // The package's creator as openpyxl reads it (its docprops line in openpyxl-cells.dump).
  std::string creator;
  for (const std::string& l : kws::test::ReadLines(RealFilesDir("xlsx") / "openpyxl-cells.dump"))
    if (l.starts_with("docprops\t")) creator = l.substr(9, l.find('\t', 9) - 9);
  ASSERT_FALSE(creator.empty());
  xls::LoadFromFile(book, RealFilesDir("xlsx") / "openpyxl-cells.xlsx");
  EXPECT_EQ(kws::Utf16ToUtf8(props.Creator()), creator);
  xls::LoadFromFile(book, RealFilesDir("xls") / "libreoffice-biff8.xls");
  fromTemplate("legacy load");
  const std::vector<std::string> lines = Dump(book);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "docprops\t\t\t2000-01-01T12:00:00Z\t2000-01-01T12:00:00Z"),
            lines.end());
  xls::LoadFromFile(book, RealFilesDir("xlsx") / "openpyxl-cells.xlsx");
  book.SetVersion(xls::TExcelVersion::xvExcel97);
  fromTemplate("switched to the legacy version");
}

// The dump's formula lines are the sheet's own formula texts, cell by cell, while tokens alike in
// a row are decoded once: 100 areas of one column (rows 1-3, a master each on row 1), an area of
// 100 columns (rows 5-7) whose children share their master's tokens, and shared formulas (row 9)
// whose followers share tokens but not their offsets. Before, each child decoded its master again:
// 502 decodes here.
TEST(DumpModel, FormulasAreTheSheetsAndTokensAlikeInARowAreDecodedOnce) {
  std::string rows;
  auto ref = [](int32_t c, int32_t r) { return kws::Utf16ToUtf8(xls::ColRowToRefStr(c, r)); };
  for (int32_t r = 0; r < 3; ++r) {
    rows += "<row r=\"" + std::to_string(r + 1) + "\">";
    for (int32_t c = 0; c < 100; ++c) {
      rows += "<c r=\"" + ref(c, r) + "\">";
      if (r == 0)
        rows += "<f t=\"array\" ref=\"" + ref(c, 0) + ":" + ref(c, 2) + "\">" + std::to_string(c) + "*2</f>";
      rows += "<v>1</v></c>";
    }
    rows += "</row>";
  }
  for (int32_t r = 4; r < 7; ++r) {
    rows += "<row r=\"" + std::to_string(r + 1) + "\">";
    for (int32_t c = 0; c < 100; ++c)
      rows += "<c r=\"" + ref(c, r) + "\">" +
              (r == 4 && c == 0 ? "<f t=\"array\" ref=\"A5:CV7\">SUM(A1:A3)</f>" : "") + "<v>1</v></c>";
    rows += "</row>";
  }
  rows +=
      "<row r=\"9\"><c r=\"A9\"><f t=\"shared\" ref=\"A9:C9\" si=\"0\">A1+1</f><v>1</v></c>"
      "<c r=\"B9\"><f t=\"shared\" si=\"0\"/><v>1</v></c><c r=\"C9\"><f t=\"shared\" "
      "si=\"0\"/><v>1</v></c></row>";
  kws::test::TPackageBuilder b;
  b.Sheet("S", kws::test::WorksheetXml(rows));
  const std::string bytes = b.Bytes();
  xls::TXLSBook book{xls::Engine(), xls::FormatSettings()};
  xls::LoadFromBytes(book, kws::test::AsSpan(bytes));
  xls::TXLSWorksheet& sheet = *book.Items(0);
  ASSERT_TRUE(book.OnDecodeFormula);
  size_t decodes = 0;
  const auto decode = book.OnDecodeFormula;
  book.OnDecodeFormula = [&](xls::TXLSWorksheet& s, const xls::TXLSStoredPtgs& p) {
    ++decodes;
    return decode(s, p);
  };
  const std::vector<std::string> lines = Dump(book);
  const size_t dumpDecodes = decodes;
  size_t formulas = 0;
  for (const std::string& line : lines) {
    if (!line.starts_with("formula\t")) continue;
    ++formulas;
    const size_t tab = line.find('\t', 8), last = line.find('\t', tab + 1);
    int32_t c, r;
    ASSERT_TRUE(xls::RefStrToColRow(kws::Utf8ToUtf16(line.substr(tab + 1, last - tab - 1)), c, r)) << line;
    const std::u16string own = sheet.GetAsFormula(c, r);
    EXPECT_EQ(line.substr(last + 1), kws::Utf16ToUtf8(own.starts_with(u'=') ? own.substr(1) : own)) << line;
  }
  EXPECT_EQ(formulas, 603u);
  // The 200 children of the narrow areas (each names its own master), one for each row of the
  // wide area's children, the three shared formulas (their tokens alike, their offsets not); the
  // masters keep their own text.
  EXPECT_EQ(dumpDecodes, 200u + 3u + 3u);
}

}  // namespace
