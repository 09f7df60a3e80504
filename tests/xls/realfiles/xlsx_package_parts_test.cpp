// Packages whose parts are not all there or not all sound (tests/data/xlsx, made by
// make_package_fixtures.py from a workbook python3-xlsxwriter wrote), against what openpyxl reads:
// an Excel 4 macro sheet is read as the worksheet it is; a part a relationship names but the
// archive lacks is left out with a warning; one sheet whose zip entry is damaged (wrong CRC-32,
// damaged deflate data) keeps what was read of it, with a warning naming the part, and the other
// sheets load; so does one whose sheet is not well-formed halfway. openpyxl refuses the damaged
// packages whole, so they are compared with its reading of a sound package.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/textcodec.h"
#include "tests/support/python.h"
#include "tests/support/tempdir.h"
#include "tests/support/zipwriter.h"
#include "tests/xls/engine/ownreaders.h"
#include "tests/xls/realfiles/realfiles.h"
#include "tests/xls/xlsxreader/readxlsx_fixtures.h"
#include "xls/drawingml/xlsdrawing.h"
#include "xls/engine/xlsengine.h"
#include "xls/engine/xlsfileload.h"
#include "xls/model/xlsbook.h"
#include "xls/model/xlserrors.h"
#include "xls/model/xlsworksheetdata.h"
#include "xls/package/xlsstream.h"
#include "xls/package/xlszip.h"
#include "xls/xlsxreader/detail/workbookpackage.h"
#include "xls/xlsxreader/xlsreadxlsx.h"

namespace {

using kws::test::RealFilesDir;
using xls::TZipInflateRoad;

std::filesystem::path Fixture(const std::string& name) { return RealFilesDir("xlsx") / name; }

// Every warning of the component's loads goes to its list, those of the package reader included.
void KeepWarnings(xls::TXLSBook& book) {
  book.Errors().SetSaveToList(true);
  book.Errors().SetIgnoreXMLWarnings(false);
}

// The load's warnings as "number text" lines.
std::vector<std::string> Warnings(xls::TXLSBook& book) {
  std::vector<std::string> out;
  for (const auto& e : book.Errors().ErrorList())
    out.push_back(std::to_string(e.Number) + " " + kws::Utf16ToUtf8(e.Text));
  return out;
}

// The warnings that hold `part`.
std::vector<std::string> Naming(const std::vector<std::string>& warnings, const std::string& part) {
  std::vector<std::string> out;
  for (const auto& w : warnings)
    if (w.find(part) != std::string::npos) out.push_back(w);
  return out;
}

std::vector<std::string> OfSheet(const std::vector<std::string>& lines, const std::string& sheet) {
  std::vector<std::string> out;
  for (const auto& l : lines)
    if (l.starts_with(sheet + "\t")) out.push_back(l);
  return out;
}

TEST(XlsxPackageParts, MacroSheet_ReadAsAWorksheetLikeOpenpyxl) {
  const auto expected = kws::test::ReadLines(Fixture("package-macrosheet.tsv"));
  ASSERT_FALSE(OfSheet(expected, "Macro1").empty());
  xls::TXLSBook book{xls::Engine()};
  KeepWarnings(book);
  xls::LoadFromFile(book, Fixture("package-macrosheet.xlsx"));
  EXPECT_EQ(kws::test::DiffCellLines(expected, kws::test::CellLines(book)), "");
  ASSERT_EQ(book.Count(), 4u);
  EXPECT_EQ(book.Items(1)->Name(), u"Macro1");
  EXPECT_TRUE(Naming(Warnings(book), "Macro1").empty());
}

TEST(XlsxPackageParts, MissingParts_LeftOutWithANumberedWarningNamingEach) {
  const auto expected = kws::test::ReadLines(Fixture("package-missing-parts.tsv"));
  ASSERT_FALSE(expected.empty());
  xls::TXLSBook book{xls::Engine()};
  KeepWarnings(book);
  xls::LoadFromFile(book, Fixture("package-missing-parts.xlsx"));
  EXPECT_EQ(kws::test::DiffCellLines(expected, kws::test::CellLines(book)), "");
  const auto warnings = Warnings(book);
  for (const char* part : {"xl/connections.xml", "docProps/app.xml"}) {
    const auto named = Naming(warnings, part);
    ASSERT_EQ(named.size(), 1u) << part;
    EXPECT_TRUE(named[0].starts_with(std::to_string(xls::XLSWARN_XML_READ) + " ")) << named[0];
  }
}

// The package xlsxwriter wrote, copied without its content types: every cell openpyxl reads in the
// whole package is read, the workbook and its parts found through their relationships, and the
// load tells the part it went without as content lost; the whole copy tells nothing of it.
TEST(XlsxPackageParts, WithoutContentTypes_ReadThroughTheRelationshipsAndTold) {
  const auto expected = kws::test::ReadLines(Fixture("package-base.tsv"));
  ASSERT_FALSE(expected.empty());
  const auto entries = kws::test::ArchiveEntries(kws::test::ReadFileBytes(Fixture("package-base.xlsx")));
  const struct {
    const char* name;
    std::string bytes;
    std::vector<std::string> told;
  } cases[] = {
      {"whole", kws::test::Repacked(entries, {}), {}},
      {"without content types",
       kws::test::Repacked(entries, {}, "[Content_Types].xml"),
       {"2023 W2023: Content lost: [Content_Types].xml not in the package: the parts found through their "
        "relationships alone"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    xls::TXLSBook book{xls::Engine()};
    KeepWarnings(book);
    ASSERT_NO_THROW(xls::LoadFromBytes(book, kws::test::AsSpan(c.bytes), false));
    EXPECT_EQ(kws::test::DiffCellLines(expected, kws::test::CellLines(book)), "");
    EXPECT_EQ(Naming(Warnings(book), "[Content_Types].xml"), c.told);
  }
}

// What `command` (which must succeed) writes on its standard output, one string a line.
std::vector<std::string> CommandLines(const std::string& command) {
  int status = 0;
  const std::string out = kws::test::CommandOutput(command, status);
  EXPECT_EQ(status, 0) << command;
  std::vector<std::string> lines;
  for (size_t at = 0, nl; (nl = out.find('\n', at)) != std::string::npos; at = nl + 1)
    lines.push_back(out.substr(at, nl - at));
  return lines;
}

// What openpyxl reads of the package in `file`: its cells as package-base.tsv holds them
// (make_fixtures.py's reading), or the line "refused: " and its error.
std::vector<std::string> OpenpyxlReading(const std::filesystem::path& file) {
  const std::string script =
      "import sys; sys.path.insert(0, sys.argv[1])\n"
      "from make_fixtures import expected_from_openpyxl\n"
      "from fixturetools import write_tsv\n"
      "try: cells = expected_from_openpyxl(sys.argv[2])\n"
      "except Exception as e: print('refused: %s %s' % (type(e).__name__, e)); sys.exit(0)\n"
      "write_tsv('/dev/stdout', cells)\n";
  const std::string cmd = kws::test::Python() + " -c \"" + script + "\" '" +
                          (kws::test::SourceDir() / "tests/data/xlsx").string() + "' '" + file.string() + "'";
  return CommandLines(cmd);
}

// The package xlsxwriter wrote, its package relationships naming beside its own parts, 1,000 times
// each, targets that can be no part: the relationships part itself, ".", "..", "/", the workbook's
// relationships part, a name above the package's root, a folder. They are made no items (800,000
// of them cost 9.6 s and 909 MB), told in one line, and no kept part holds them (the relationships
// part had been kept 1,000 times as an unread part); every cell is read. openpyxl reads the copy
// with its content types alike (it finds the workbook through them and follows none of the
// package's own relationships), and refuses the copy without them: "There is no item named
// '[Content_Types].xml' in the archive".
TEST(XlsxPackageParts, RelationshipsNamingNoPart_NotKeptAndToldInOneLine) {
  const std::string sound = kws::test::ReadFileBytes(Fixture("package-base.xlsx"));
  std::string rels;
  {
    xls::TXLSViewStream stream(sound);
    xls::TXLSZipArchive zip;
    zip.OpenRead(stream);
    rels = zip.Items(zip.Find(u"_rels/.rels")).NewReader()->ReadAll(size_t(1) << 20);
  }
  std::string more;
  const char* const targets[] = {"_rels/.rels", ".",  "..", "/", "xl/_rels/workbook.xml.rels",
                                 "../x.xml",    "xl/"};
  for (int i = 0; i < 1000; ++i)
    for (size_t k = 0; k < std::size(targets); ++k)
      more += "<Relationship Id=\"rIdS" + std::to_string(i) + "_" + std::to_string(k) +
              "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/customXml\" "
              "Target=\"" +
              targets[k] + "\"/>";
  rels.insert(rels.rfind("</Relationships>"), more);
  const auto entries = kws::test::ArchiveEntries(sound);
  const auto expected = kws::test::ReadLines(Fixture("package-base.tsv"));
  ASSERT_FALSE(expected.empty());
  const kws::test::TempDir dir;
  const struct {
    const char* name;
    std::string bytes;
    std::vector<std::string> lost;
    std::vector<std::string> openpyxl;
  } cases[] = {
      {"with content types", kws::test::Repacked(entries, {{"_rels/.rels", rels}}), {}, expected},
      {"without content types",
       kws::test::Repacked(entries, {{"_rels/.rels", rels}}, "[Content_Types].xml"),
       {"[Content_Types].xml not in the package: the parts found through their relationships alone"},
       {"refused: KeyError \"There is no item named '[Content_Types].xml' in the archive\""}},
  };
  xls::TXLSBook whole{xls::Engine()};
  xls::LoadFromBytes(whole, kws::test::AsSpan(sound), false);
  const size_t kept = whole.Manager().FileData().FSavedRoot.Count();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(OpenpyxlReading(dir.Write(std::string(c.name) + ".xlsx", c.bytes)), c.openpyxl);
    xls::TXLSBook book{xls::Engine()};
    KeepWarnings(book);
    ASSERT_NO_THROW(xls::LoadFromBytes(book, kws::test::AsSpan(c.bytes), false));
    EXPECT_EQ(kws::test::DiffCellLines(expected, kws::test::CellLines(book)), "");
    std::vector<std::string> lost = {
        "7000 relationships name no part and are not kept (a target that is the package's root, a folder, a "
        "relationships part or a name above the package's root), in 1 relationships part; the first: "
        "\"rIdS0_0\" of _rels/.rels, target \"_rels/.rels\""};
    lost.insert(lost.end(), c.lost.begin(), c.lost.end());
    std::vector<std::string> told;
    for (const auto& e : book.Errors().ErrorList())
      if (xls::XLSWarningLosesContent(e.Number)) told.push_back(kws::Utf16ToUtf8(e.Text));
    for (auto& l : lost) l = "W2023: Content lost: " + l;
    EXPECT_EQ(told, lost);
    EXPECT_EQ(Naming(Warnings(book), "reached again"), std::vector<std::string>{});
    EXPECT_EQ(book.Manager().FileData().FSavedRoot.Count(), kept);
  }
}

struct Road {
  const char* name;
  TZipInflateRoad road;
  bool libzip;
};
constexpr Road kRoads[] = {{"auto", TZipInflateRoad::Auto, false},
                           {"whole", TZipInflateRoad::Whole, false},
                           {"ahead", TZipInflateRoad::Ahead, false},
                           {"streamed", TZipInflateRoad::Streamed, false},
                           {"libzip", TZipInflateRoad::Auto, true}};

// A component whose package reader reads on one inflate road (through an engine of its own).
std::unique_ptr<xls::TXLSBook> BookOnRoad(const Road& road) {
  xls::TXLSFileReaders readers = xls::Engine()->Readers;
  readers.ReadPackage = [inflate = road.road](xls::TXLSBook& b, const kws::ByteSource& zip) {
    xls::ReadWorkbookPackage(b, zip, inflate);
  };
  auto book = kws::test::BookWithReaders(std::move(readers));
  book->SetUseAlternateZip(road.libzip);
  return book;
}

// The sound sheets read whole on every road; the damaged sheet keeps its rows up to the damage
// (all of them when only the CRC-32 is wrong) and a warning names its part.
TEST(XlsxPackageParts, DamagedSheetEntry_KeepsWhatWasReadAndTheOtherSheetsLoad) {
  const auto base = kws::test::ReadLines(Fixture("package-base.tsv"));
  const auto damagedBase = OfSheet(base, "Two");
  ASSERT_GT(damagedBase.size(), 100u);
  for (const char* file : {"package-bad-crc.xlsx", "package-bad-deflate.xlsx"}) {
    const std::string bytes = kws::test::ReadFileBytes(Fixture(file));
    const bool crcOnly = std::string(file) == "package-bad-crc.xlsx";
    for (const Road& road : kRoads) {
      SCOPED_TRACE(std::string(file) + " / " + road.name);
      const auto owned = BookOnRoad(road);
      xls::TXLSBook& book = *owned;
      KeepWarnings(book);
      ASSERT_NO_THROW(xls::LoadFromBytes(book, kws::test::AsSpan(bytes), false));
      const auto cells = kws::test::CellLines(book);
      for (const char* sound : {"One", "Three"})
        EXPECT_EQ(kws::test::DiffCellLines(OfSheet(base, sound), OfSheet(cells, sound)), "") << sound;
      const auto kept = OfSheet(cells, "Two");
      if (crcOnly) {
        EXPECT_EQ(kws::test::DiffCellLines(damagedBase, kept), "");
      } else {
        // The sheet's first half is in the data before the damage. (libzip's inflate layer gives
        // nothing of a read that meets the damage, so through it the sheet may keep no cells.)
        if (!road.libzip) {
          EXPECT_GT(kept.size(), damagedBase.size() / 4);
        }
        EXPECT_LT(kept.size(), damagedBase.size());
        EXPECT_EQ(
            kws::test::DiffCellLines(
                std::vector<std::string>(damagedBase.begin(), damagedBase.begin() + ptrdiff_t(kept.size())),
                kept),
            "");
      }
      EXPECT_EQ(Naming(Warnings(book), "xl/worksheets/sheet2.xml").size(), 1u);
    }
  }
}

// Copies of the sound package (make_sheet_loss_fixtures.py) whose second sheet is not well-formed
// halfway: an end tag that names no element open, and one that names another element than the one
// open. Each end tag that closes nothing open is stepped over: every cell of the sound package is
// read (openpyxl's reading of it, package-base.tsv), on every road, where the strict reading kept
// the cells before the fault alone (NAME.tsv); the faults are told once, naming the part, the first
// fault's place and what was done. openpyxl refuses the damaged copies whole.
TEST(XlsxPackageParts, SheetNotWellFormedHalfway_StepsOverTheFaultsAndReadsEveryCell) {
  const struct {
    const char* file;
    const char* told;
  } cases[] = {
      {"sheet-stray-end",
       "read past 1 fault of its XML: 1 end tag naming no element open passed over (the first: Syntax error "
       "in XML: end tag \"row\" does not close element \"sheetData\" (xl/worksheets/sheet2.xml, line 2, "
       "column 36856))"},
      {"sheet-mismatched-end",
       "read past 2 faults of its XML: 1 end tag naming no element open passed over, 1 end tag naming an "
       "element further up, closing 1 element left open inside it (the first: Syntax error in XML: end tag "
       "\"x\" does not close element \"c\" (xl/worksheets/sheet2.xml, line 2, column 36846))"},
  };
  const auto base = kws::test::ReadLines(Fixture("package-base.tsv"));
  for (const auto& c : cases) {
    ASSERT_LT(kws::test::ReadLines(Fixture(std::string(c.file) + ".tsv")).size(), base.size()) << c.file;
    const std::string bytes = kws::test::ReadFileBytes(Fixture(std::string(c.file) + ".xlsx"));
    for (const Road& road : kRoads) {
      SCOPED_TRACE(std::string(c.file) + " / " + road.name);
      const auto owned = BookOnRoad(road);
      xls::TXLSBook& book = *owned;
      KeepWarnings(book);
      ASSERT_NO_THROW(xls::LoadFromBytes(book, kws::test::AsSpan(bytes), false));
      EXPECT_EQ(kws::test::DiffCellLines(base, kws::test::CellLines(book)), "");
      EXPECT_EQ(
          Naming(Warnings(book), "xl/worksheets/sheet2.xml"),
          std::vector<std::string>{
              "2025 W2025: Read past a fault, nothing lost: Sheet \"Two\": part xl/worksheets/sheet2.xml " +
              std::string(c.told)});
    }
  }
}

// What libxml2's recovering parse (lxml, recover=True: tests/support/lxml_recover.py) reads of
// `part` of the package `file`, one line a cell, string or drawing as `mode` says.
std::vector<std::string> RecoveringReading(const std::filesystem::path& file, const std::string& part,
                                           const std::string& mode) {
  const std::string cmd = kws::test::Python() + " '" +
                          (kws::test::SourceDir() / "tests/support/lxml_recover.py").string() + "' '" +
                          file.string() + "' '" + part + "' " + mode;
  return CommandLines(cmd);
}

// The charts of the sheet `name`'s drawing, whatever their anchor (a chart sheet's is absolute).
int32_t ChartsOf(xls::TXLSBook& book, const std::u16string& name) {
  int32_t n = 0;
  for (size_t i = 0; i < book.Count(); ++i) {
    if (book.Items(i)->Name() != name) continue;
    auto* doc = dynamic_cast<xls::TXLSSheetDrawingDocument*>(book.Items(i)->Xc12Sheet().Drawing());
    if (!doc) continue;
    const auto& anchors = *doc->WsDr()->EG_Anchor();
    auto chart = [&](const auto& o) { n += o.GraphicFrame() && o.GraphicFrame()->IsChart() ? 1 : 0; };
    for (const auto& a : *anchors.TwoCellAnchorXpgList()) chart(*a->EG_ObjectChoices());
    for (const auto& a : *anchors.OneCellAnchorXpgList()) chart(*a->EG_ObjectChoices());
    for (const auto& a : *anchors.AbsoluteAnchorXpgList()) chart(*a->EG_ObjectChoices());
  }
  return n;
}

// Copies of real workbooks (package-base.xlsx, python3-xlsxwriter: shared strings and three sheets;
// xlsxwriter-charts.xlsx: a chart sheet) whose shared strings, second sheet or chart sheet has an end
// tag that closes nothing open halfway: a stray one, the end tag of the element open misnamed, one
// that names an element further up. Each reads every cell and string that libxml2's recovering parse
// reads of the damaged part (libxml2 closes the element open at any such end tag, so that a stray
// one ends its reading of the shared strings there), and every cell of the sound file (openpyxl's
// reading, package-base.tsv), and the chart sheet keeps its chart, named after the fault; the strict
// reading kept what came before the fault alone. The faults are told once, naming the part, the
// first fault's place and what was done.
TEST(XlsxPackageParts, EndTagsThatCloseNothingOpen_SteppedOverAndTold) {
  const struct {
    const char* file;
    const char* part;
    const char* endTag;  // the end tag halfway that is damaged
    const char* warningHead;
    const char* mode;
    struct {
      const char* stray;     // put after the end tag
      const char* misnamed;  // put in place of the end tag
      const char* dropped;   // the end tag dropped before it, so that it names an element further up
    } damage;
  } parts[] = {
      {"package-base.xlsx",
       "xl/sharedStrings.xml",
       "</si>",
       "2025 W2025: Read past a fault, nothing lost: Shared strings: part xl/sharedStrings.xml ",
       "strings",
       {"</si>", "</sx>", "</t>"}},
      {"package-base.xlsx",
       "xl/worksheets/sheet2.xml",
       "</row>",
       "2025 W2025: Read past a fault, nothing lost: Sheet \"Two\": part xl/worksheets/sheet2.xml ",
       "cells",
       {"</row>", "</rox>", "</c>"}},
      {"xlsxwriter-charts.xlsx",
       "xl/chartsheets/sheet1.xml",
       "</sheetViews>",
       "2025 W2025: Read past a fault, nothing lost: Chart sheet \"Chart Sheet\": part "
       "xl/chartsheets/sheet1.xml ",
       "drawing",
       {"</sheetView>", "</sheetViewz>", ""}},
  };
  kws::test::TempDir tmp;
  const auto base = kws::test::ReadLines(Fixture("package-base.tsv"));
  for (const auto& p : parts) {
    const std::string sound = kws::test::ReadFileBytes(Fixture(p.file));
    const std::vector<kws::test::PackedEntry> entries = kws::test::ArchiveEntries(sound);
    xls::TXLSBook soundBook{xls::Engine()};
    xls::LoadFromBytes(soundBook, kws::test::AsSpan(sound), false);
    const auto soundCells = kws::test::CellLines(soundBook);
    if (std::string(p.file) == "package-base.xlsx") {
      EXPECT_EQ(kws::test::DiffCellLines(base, soundCells), "");
    }
    const auto soundOracle = RecoveringReading(Fixture(p.file), p.part, p.mode);
    ASSERT_FALSE(soundOracle.empty()) << p.part;
    // The part's text, from the sound package read through the engine's zip layer.
    std::string text;
    {
      xls::TXLSViewStream stream(sound);
      xls::TXLSZipArchive zip;
      zip.OpenRead(stream);
      text = zip.Items(zip.Find(kws::Utf8ToUtf16(p.part))).NewReader()->ReadAll(size_t(1) << 24);
    }
    // The end tag halfway (the chart sheet's only one).
    std::vector<size_t> ends;
    for (size_t at = text.find(p.endTag); at != std::string::npos; at = text.find(p.endTag, at + 1))
      ends.push_back(at);
    ASSERT_FALSE(ends.empty()) << p.part;
    const size_t at = ends[ends.size() / 2];
    const size_t after = at + std::strlen(p.endTag);
    std::vector<std::pair<std::string, std::string>> copies = {
        {"stray", text.substr(0, after) + p.damage.stray + text.substr(after)},
        {"misnamed", text.substr(0, at) + p.damage.misnamed + text.substr(after)},
    };
    if (*p.damage.dropped) {
      const size_t dropped = text.rfind(p.damage.dropped, at);
      copies.push_back(
          {"ancestor", text.substr(0, dropped) + text.substr(dropped + std::strlen(p.damage.dropped))});
    } else {  // the chart sheet's view left open: <sheetView .../> made a start tag
      const size_t slash = text.rfind("/>", at);
      copies.push_back({"ancestor", text.substr(0, slash) + ">" + text.substr(slash + 2)});
    }
    const std::map<std::string, std::string> told = {
        {"stray", "1 end tag naming no element open passed over"},
        {"misnamed", "1 end tag taken for the misnamed end of the element open"},
        {"ancestor", "1 end tag naming an element further up, closing 1 element left open inside it"},
    };
    for (const auto& [kind, damaged] : copies) {
      SCOPED_TRACE(std::string(p.part) + " / " + kind);
      const std::filesystem::path file =
          tmp.Write(kind + ".xlsx", kws::test::Repacked(entries, {{p.part, damaged}}));
      const std::string bytes = kws::test::ReadFileBytes(file);
      xls::TXLSBook book{xls::Engine()};
      KeepWarnings(book);
      ASSERT_NO_THROW(xls::LoadFromBytes(book, kws::test::AsSpan(bytes), false));
      const auto cells = kws::test::CellLines(book);
      EXPECT_EQ(kws::test::DiffCellLines(soundCells, cells), "");
      // What the recovering parse reads of the damaged part, read here too.
      const auto oracle = RecoveringReading(file, p.part, p.mode);
      if (std::string(p.mode) != "drawing") {
        EXPECT_FALSE(oracle.empty());
      }
      if (std::string(p.mode) == "cells") {
        std::set<std::string> refs;
        for (const auto& l : OfSheet(cells, "Two")) refs.insert(l.substr(4, l.find('\t', 4) - 4));
        for (const auto& ref : oracle) EXPECT_TRUE(refs.count(ref)) << ref;
      } else if (std::string(p.mode) == "strings") {
        // (With a </t> dropped libxml2 runs every later string into the open one; the strings read
        // here are the sound file's, checked above.)
        std::set<std::string> texts;
        for (const auto& l : cells) texts.insert(l.substr(l.rfind('\t') + 1));
        if (kind != "ancestor") {
          for (const auto& t : oracle) EXPECT_TRUE(texts.count(t)) << t;
        }
      } else {
        // libxml2 ends the chart sheet at a stray end tag, before its drawing: what it keeps, kept.
        for (const auto& id : oracle)
          EXPECT_NE(std::find(soundOracle.begin(), soundOracle.end(), id), soundOracle.end()) << id;
        EXPECT_EQ(ChartsOf(book, u"Chart Sheet"), ChartsOf(soundBook, u"Chart Sheet"));
        EXPECT_EQ(ChartsOf(book, u"Chart Sheet"), 1);
      }
      const auto named = Naming(Warnings(book), p.part);
      ASSERT_EQ(named.size(), 1u);
      EXPECT_TRUE(named[0].starts_with(std::string(p.warningHead) + "read past 1 fault of its XML: " +
                                       told.at(kind) + " (the first: Syntax error in XML: end tag "))
          << named[0];
      EXPECT_NE(named[0].find("(" + std::string(p.part) + ", line "), std::string::npos) << named[0];
    }
  }
}

// The archive of `entries` as written, but for `name`, whose packed bytes are `packed` (its CRC-32
// and size as the directory had them).
std::string WithPacked(const std::vector<kws::test::PackedEntry>& entries, const std::string& name,
                       const std::string& packed) {
  kws::test::ZipWriter zip;
  for (const auto& e : entries)
    zip.AddPacked(e.name, e.method, e.name == name ? packed : e.packed, e.crc, e.size);
  return zip.Bytes();
}

// The warnings of a load, by number.
std::vector<std::string> NumberedWarnings(xls::TXLSBook& book, int32_t number) {
  std::vector<std::string> out;
  for (const auto& e : book.Errors().ErrorList())
    if (e.Number == number) out.push_back(kws::Utf16ToUtf8(e.Text));
  return out;
}

// Copies of the sound package (package-base.xlsx, python3-xlsxwriter) damaged as real copies are,
// compared cell by cell with the sound file (openpyxl's reading of it, package-base.tsv):
// - one byte flipped in the deflate data of the second sheet or of the shared strings, at places
//   drawn from a fixed seed: the inflater writes junk until it notices (at the CRC-32 at the
//   latest), and the first fault of XML in that junk ends the reading: no cell is read that the
//   sound file lacks or holds otherwise, and the one warning names the damage with what was not
//   read. Junk without a fault of XML, its damage found at its CRC-32 alone, is read as it inflated
//   and told so. Every row whose text inflated sound is read;
// - the end tag of the document element halfway in the sheet and in the shared strings, and an end
//   of the sheet data halfway (the rows after it, the true end tag passed over later): every cell is
//   read, the namespaces still bound, told as faults read past with nothing lost (W2025, not
//   W2023);
// - 30,000 stray end tags spread over the sheet: every cell read, told once.
TEST(XlsxPackageParts, DamagedCopies_NothingBeforeTheDamageLostNothingMadeUp) {
  const std::string sound = kws::test::ReadFileBytes(Fixture("package-base.xlsx"));
  const auto entries = kws::test::ArchiveEntries(sound);
  const auto base = kws::test::ReadLines(Fixture("package-base.tsv"));
  ASSERT_GT(base.size(), 1000u);
  const auto entry = [&](const std::string& name) {
    return *std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.name == name; });
  };
  const auto load = [](const std::string& bytes, xls::TXLSBook& book) {
    KeepWarnings(book);
    ASSERT_NO_THROW(xls::LoadFromBytes(book, kws::test::AsSpan(bytes), false));
  };
  const std::string sheet = "xl/worksheets/sheet2.xml", strings = "xl/sharedStrings.xml";
  const std::set<std::string> soundLines(base.begin(), base.end());

  // One byte flipped.
  std::mt19937 seed(110);
  for (const std::string& part : {sheet, strings}) {
    const kws::test::PackedEntry e = entry(part);
    const std::string text = kws::test::InflatedPrefix(e.packed);
    for (int k = 0; k < 7; ++k) {
      if (k == 6 && part != sheet) break;
      size_t at = e.packed.size() / 8 + seed() % (e.packed.size() * 3 / 4);
      uint8_t flip = uint8_t(1u << (seed() % 8));
      // and a flip whose junk, well-formed, names the places of earlier cells of the sheet (A505,
      // C405, ...): read, they replaced those cells
      if (k == 6) at = 9100, flip = 8;
      SCOPED_TRACE(part + " byte " + std::to_string(at) + " ^ " + std::to_string(flip) + " (seed 110)");
      std::string packed = e.packed;
      packed[at] = char(uint8_t(packed[at]) ^ flip);
      const std::string junk = kws::test::InflatedPrefix(packed);
      size_t sane = 0;  // the inflated bytes that are the sound part's
      while (sane < junk.size() && sane < text.size() && junk[sane] == text[sane]) ++sane;
      if (sane == text.size() && junk.size() == text.size()) continue;  // a flip that changed nothing
      xls::TXLSBook book{xls::Engine()};
      load(WithPacked(entries, part, packed), book);
      const auto cells = kws::test::CellLines(book);
      const auto lost = Naming(Warnings(book), part);
      ASSERT_EQ(lost.size(), 1u) << ::testing::PrintToString(Warnings(book));
      EXPECT_EQ(lost[0].find("read past"), std::string::npos) << lost[0];
      // Junk that holds no fault of XML is read as it inflated, its CRC-32 failing only at its end:
      // told so, not as a loss; past a fault nothing is read.
      if (!lost[0].starts_with("2026 W2026: Checksum mismatch, read whole: ")) {
        EXPECT_TRUE(lost[0].starts_with("2023 W2023: Content lost: ")) << lost[0];
        EXPECT_NE(lost[0].find(" is damaged"), std::string::npos) << lost[0];
      }
      // A cell read that the sound file lacks stands in a row whose text is at or after the damage
      // (junk before the first fault that was well-formed). (In the shared strings' copies a cell
      // that comes back changed uses a string at or after the damage, which inflated as junk: a
      // string dropped keeps its place and an index past the strings kept is told, so no cell whose
      // string lies before the damage changes.)
      std::set<std::string> got(cells.begin(), cells.end());
      if (part == sheet)
        for (const auto& line : cells) {
          if (soundLines.count(line)) continue;
          const std::string ref = line.substr(4, line.find('\t', 4) - 4);
          EXPECT_GE(text.find("<c r=\"" + ref + "\""), sane) << "made up before the damage: " << line;
        }
      if (part == sheet) {
        // Every row whose end tag inflated sound is read whole.
        for (size_t r = text.find("</row>"); r != std::string::npos && r + 6 <= sane;
             r = text.find("</row>", r + 1)) {
          const size_t open = text.rfind("<row r=\"", r);
          const std::string row = text.substr(open + 8, text.find('"', open + 8) - open - 8);
          for (const auto& line : OfSheet(base, "Two")) {
            const std::string ref = line.substr(4, line.find('\t', 4) - 4);
            if (ref.substr(ref.find_first_of("0123456789")) == row) {
              EXPECT_TRUE(got.count(line)) << "lost: " << line;
            }
          }
        }
      }
    }
  }

  // Faults in sound bytes: read past, nothing lost.
  const auto textOf = [&](const std::string& part) { return kws::test::InflatedPrefix(entry(part).packed); };
  const std::string sheetText = textOf(sheet), stringsText = textOf(strings);
  const auto halfway = [](const std::string& text, const std::string& tag) {
    std::vector<size_t> ends;
    for (size_t at = text.find(tag); at != std::string::npos; at = text.find(tag, at + 1)) ends.push_back(at);
    return ends[ends.size() / 2] + tag.size();
  };
  const size_t rowEnd = halfway(sheetText, "</row>"), siEnd = halfway(stringsText, "</si>");
  std::string strays = sheetText;
  for (size_t at = strays.find("</c>"), n = 0; at != std::string::npos && n < 30000;
       at = strays.find("</c>", at + 1))
    for (int i = 0; i < 30 && n < 30000; ++i, ++n) strays.insert(at + 4, "</x>");
  const struct {
    const char* name;
    std::string part;
    std::string text;
    const char* told;
  } cases[] = {
      {"the sheet's root end halfway", sheet,
       sheetText.substr(0, rowEnd) + "</worksheet>" + sheetText.substr(rowEnd),
       "1 end tag of the document element before more of its content passed over"},
      {"the strings' root end halfway", strings,
       stringsText.substr(0, siEnd) + "</sst>" + stringsText.substr(siEnd),
       "1 end tag of the document element before more of its content passed over"},
      {"an early end of the sheet data", sheet,
       sheetText.substr(0, rowEnd) + "</sheetData>" + sheetText.substr(rowEnd),
       "1 end tag naming no element open passed over"},
      {"30,000 stray end tags", sheet, strays, "30000 end tags naming no element open passed over"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    xls::TXLSBook book{xls::Engine()};
    load(kws::test::Repacked(entries, {{c.part, c.text}}), book);
    EXPECT_EQ(kws::test::DiffCellLines(base, kws::test::CellLines(book)), "");
    EXPECT_EQ(NumberedWarnings(book, xls::XLSWARN_CONTENT_LOST), std::vector<std::string>{});
    const auto told = NumberedWarnings(book, xls::XLSWARN_READ_PAST);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_TRUE(told[0].starts_with("W2025: Read past a fault, nothing lost: ")) << told[0];
    EXPECT_NE(told[0].find(c.part + " read past "), std::string::npos) << told[0];
    EXPECT_NE(told[0].find(c.told), std::string::npos) << told[0];
  }
}

// The end tag of the document element inside a row of the second sheet of the sound package
// (package-base.xlsx), after the row's first cell, alone or after an end of the sheet data: in the
// row of its place in order (row 300), in a second row 300 after the first (its cells and every row
// after it then at places cells read before took), and in a copy of row 600 before row 301 (the
// rows after it of lower numbers). Alone, it reads every cell of the sound file (openpyxl's
// reading, package-base.tsv) and every cell that libxml2's recovering parse reads of the damaged
// part (lxml_recover.py, which reads nothing past the end of the document element it takes), told
// once as faults read past with nothing lost. After an end of the sheet data, which closes the row,
// the rest of the row stands outside every row: its two cells are not read, and told as lost with
// the faults (they were told as nothing lost); the cells that lxml reads and this reading does not
// are those (in order: B300 and C300), every row after the fault read.
TEST(XlsxPackageParts, RootEndInsideARow_EveryCellAfterItRead) {
  const std::string sound = kws::test::ReadFileBytes(Fixture("package-base.xlsx"));
  const auto entries = kws::test::ArchiveEntries(sound);
  const auto base = kws::test::ReadLines(Fixture("package-base.tsv"));
  const std::string part = "xl/worksheets/sheet2.xml";
  const std::string text = kws::test::InflatedPrefix(
      std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.name == part; })->packed);
  // Row r whole, as the part holds it.
  const auto row = [&](int r) {
    const size_t at = text.find("<row r=\"" + std::to_string(r) + "\"");
    return text.substr(at, text.find("</row>", at) + 6 - at);
  };
  const auto rowStart = [&](int r) { return text.find("<row r=\"" + std::to_string(r) + "\""); };
  // The row with `stray` after its first cell.
  const auto strayIn = [](std::string r, const std::string& stray) {
    return r.insert(r.find("</c>") + 4, stray);
  };
  kws::test::TempDir tmp;
  int n = 0;
  for (const std::string stray : {"</worksheet>", "</sheetData></worksheet>"}) {
    const std::string r300 = row(300);
    const size_t at300 = rowStart(300), at301 = rowStart(301);
    const struct {
      const char* where;
      std::string text;
    } cases[] = {
        {"in its row in order", text.substr(0, at300) + strayIn(r300, stray) + text.substr(at301)},
        {"in a second row of an earlier row's number",
         text.substr(0, at301) + strayIn(r300, stray) + text.substr(at301)},
        {"in a row before rows of lower numbers",
         text.substr(0, at301) + strayIn(row(600), stray) + text.substr(at301)},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(stray + " " + c.where);
      const std::filesystem::path file =
          tmp.Write("root" + std::to_string(n++) + ".xlsx", kws::test::Repacked(entries, {{part, c.text}}));
      const std::string bytes = kws::test::ReadFileBytes(file);
      xls::TXLSBook book{xls::Engine()};
      KeepWarnings(book);
      ASSERT_NO_THROW(xls::LoadFromBytes(book, kws::test::AsSpan(bytes), false));
      const bool alone = stray == "</worksheet>";
      const bool inOrder = std::string(c.where) == "in its row in order";
      const auto cells = kws::test::CellLines(book);
      EXPECT_EQ(kws::test::DiffCellLines(base, cells),
                alone || !inOrder
                    ? ""
                    : "missing  Two\tB300  expected \"299.25\"\nmissing  Two\tC300  expected \"hay "
                      "299\"\n2 differences (1829 cells expected, 1827 read)");
      std::set<std::string> refs;
      for (const auto& l : OfSheet(cells, "Two")) refs.insert(l.substr(4, l.find('\t', 4) - 4));
      const auto oracle = RecoveringReading(file, part, "cells");
      EXPECT_GE(oracle.size(), 3u * 300u);
      std::vector<std::string> notRead;
      for (const auto& ref : oracle)
        if (!refs.count(ref)) notRead.push_back(ref);
      const std::vector<std::string> toldNotRead =
          alone || !inOrder ? std::vector<std::string>{} : std::vector<std::string>{"B300", "C300"};
      EXPECT_EQ(notRead, toldNotRead);
      const auto told = Naming(Warnings(book), part);
      ASSERT_EQ(told.size(), 1u) << ::testing::PrintToString(told);
      EXPECT_TRUE(told[0].starts_with(
          (alone ? "2025 W2025: Read past a fault, nothing lost: " : "2023 W2023: Content lost: ") +
          std::string("Sheet \"Two\": part ") + part + " read past "))
          << told[0];
      EXPECT_NE(told[0].find("1 end tag of the document element before more of its content passed over"),
                std::string::npos)
          << told[0];
      EXPECT_EQ(told[0].ends_with("; after them 2 cells outside a row not read"), !alone) << told[0];
    }
  }
}

}  // namespace

// Copies of the sound package (make_string_loss_fixtures.py) whose shared strings are cut in their
// deflate data, cut in their XML, not well-formed or whole with a CRC-32 that differs, and one whose
// cells hold error texts the format does not know and formulas without a cached value. Each reads
// what its bytes still hold, as openpyxl reads a copy holding just that: every number, and the
// strings before the damage at their own indexes (all of them where only the CRC-32 differs). A
// damaged part is told once by name, and each cell whose string is gone by its place (up to the cap
// of such warnings); a sound copy, and one whose strings are all there, tells no cell. The cut
// deflate data is read on every road (libzip's inflate layer gives nothing of a read that meets the
// damage: through it the part may keep fewer strings, never others).
TEST(XlsxPackageParts, DamagedSharedStringsAndOddValues_ReadWhatTheBytesHold) {
  const struct {
    const char* file;
    const char* lost;  // the whole-part loss named; none for a copy that lost nothing
    bool everyString = false;
    const char* readPast = nullptr;  // what a copy that lost nothing tells
  } cases[] = {
      {"strings-cut-deflate",
       "Shared strings: part xl/sharedStrings.xml is damaged, the strings after its first 554 are lost with "
       "the "
       "texts of the cells that use them, those read as they inflated, where they may differ from what was "
       "written (ZIP entry \"xl/sharedStrings.xml\" is damaged (its data ends after "
       "16632 of its 36543 bytes))"},
      // Its CRC-32 alone fails, every byte read: nothing dropped, told as such, not as a loss.
      {"strings-crc", nullptr, true,
       "W2026: Checksum mismatch, read whole: Shared strings: part xl/sharedStrings.xml did not match its "
       "checksum, its 1217 strings read whole as they inflated, where they may differ from what was written "
       "(ZIP entry \"xl/sharedStrings.xml\" is damaged (CRC-32 mismatch))"},
      {"strings-cut-xml",
       "Shared strings: part xl/sharedStrings.xml is damaged, the strings after its first 609 are lost with "
       "the "
       "texts of the cells that use them (Unexpected end of file in XML (xl/sharedStrings.xml, line 2, "
       "column "
       "18215))"},
      {"cells-values", nullptr},
  };
  // The root's end tag halfway: passed over, the items after it read (where libxml2's recovering
  // parse stops, strings-malformed.tsv), every cell of the sound package read, told as a fault read
  // past with nothing lost.
  {
    const std::string bytes = kws::test::ReadFileBytes(Fixture("strings-malformed.xlsx"));
    xls::TXLSBook book{xls::Engine()};
    KeepWarnings(book);
    ASSERT_NO_THROW(xls::LoadFromBytes(book, kws::test::AsSpan(bytes), false));
    EXPECT_EQ(kws::test::DiffCellLines(kws::test::ReadLines(Fixture("package-base.tsv")),
                                       kws::test::CellLines(book)),
              "");
    EXPECT_LT(kws::test::ReadLines(Fixture("strings-malformed.tsv")).size(),
              kws::test::ReadLines(Fixture("package-base.tsv")).size());
    const auto told = Naming(Warnings(book), "xl/sharedStrings.xml");
    ASSERT_EQ(told.size(), 1u);
    EXPECT_TRUE(told[0].starts_with(
        "2025 W2025: Read past a fault, nothing lost: Shared strings: part xl/sharedStrings.xml read past 1 "
        "fault of its XML: 1 end tag of the document element before more of its content passed over, the "
        "reading going on inside it (the first: Syntax error in XML: content after the end tag of the "
        "document "
        "element (xl/sharedStrings.xml, line 2, column "))
        << told[0];
  }
  const auto base = kws::test::ReadLines(Fixture("package-base.tsv"));
  for (const auto& c : cases) {
    const auto expected = kws::test::ReadLines(Fixture(std::string(c.file) + ".tsv"));
    ASSERT_GT(expected.size(), base.size() / 2) << c.file;
    const std::string bytes = kws::test::ReadFileBytes(Fixture(std::string(c.file) + ".xlsx"));
    for (const Road& road : kRoads) {
      SCOPED_TRACE(std::string(c.file) + " / " + road.name);
      const auto owned = BookOnRoad(road);
      xls::TXLSBook& book = *owned;
      KeepWarnings(book);
      ASSERT_NO_THROW(xls::LoadFromBytes(book, kws::test::AsSpan(bytes), false));
      const auto cells = kws::test::CellLines(book);
      std::vector<std::string> lost, lostCells;
      for (const auto& e : book.Errors().ErrorList()) {
        if (e.Number == xls::XLSWARN_BIFF_SST_INDEX)
          lostCells.push_back(kws::Utf16ToUtf8(e.Text));
        else if (xls::XLSWarningLosesContent(e.Number))
          lost.push_back(kws::Utf16ToUtf8(e.Text));
      }
      if (!c.lost) {
        EXPECT_EQ(kws::test::DiffCellLines(expected, cells), "");
        EXPECT_EQ(lost, std::vector<std::string>{});
        EXPECT_EQ(lostCells, std::vector<std::string>{});
        EXPECT_EQ(NumberedWarnings(book, xls::XLSWARN_CHECKSUM),
                  c.readPast ? std::vector<std::string>{c.readPast} : std::vector<std::string>{});
        continue;
      }
      ASSERT_EQ(lost.size(), 1u);
      const bool libzipCut = road.libzip && std::string(c.file) == "strings-cut-deflate";
      if (!libzipCut) {
        EXPECT_EQ(kws::test::DiffCellLines(expected, cells), "");
        EXPECT_NE(lost[0].find(c.lost), std::string::npos) << lost[0];
      } else {
        // Fewer strings, never others: every line read is one of the expected ones.
        for (const auto& line : cells) EXPECT_TRUE(std::ranges::count(expected, line) == 1) << line;
        EXPECT_NE(lost[0].find("Shared strings: part xl/sharedStrings.xml is damaged"), std::string::npos);
      }
      // Each cell of the base whose text is gone is told by its place, in order, up to the cap of 200.
      std::vector<std::string> gone;
      for (const auto& line : base)
        if (std::ranges::count(cells, line) == 0) gone.push_back(line);
      if (c.everyString) {
        EXPECT_EQ(gone, std::vector<std::string>{});
        EXPECT_EQ(lostCells, std::vector<std::string>{});
        continue;
      }
      ASSERT_FALSE(gone.empty());
      EXPECT_EQ(lostCells.size(), std::min<size_t>(gone.size(), 200));
      const size_t tab = gone[0].find('\t');
      const std::string place = "(sheet \"" + gone[0].substr(0, tab) + "\", cell " +
                                gone[0].substr(tab + 1, gone[0].find('\t', tab + 1) - tab - 1) + ")";
      ASSERT_FALSE(lostCells.empty());
      EXPECT_NE(lostCells[0].find(place + " out of range"), std::string::npos)
          << lostCells[0] << " / " << place;
    }
  }
}

// Copies of a workbook xlsxwriter wrote (make_sheet_loss_fixtures.py) whose part that only lists
// other parts is not well-formed after its first entry: a sheet's relationships, the workbook's, the
// content types. Each loads; what the part's entries after the fault named is lost alone, and the
// part is told once as content lost, naming it and the fault. The cells are LibreOffice's reading of
// the same damaged copy (NAME.lo.tsv: every cell of the sheet-relationships copy, sheet "One"'s
// numbers of the workbook-relationships copy); LibreOffice refuses the content-types copy, so that
// one is compared with openpyxl's reading of the sound workbook. The places of the faults are
// Python's: where "</zz>" stands in the part's bytes.
TEST(XlsxPackageParts, ListingPartNotWellFormed_LosesOnlyWhatItNamedAfterTheFault) {
  const std::string contentLost = std::to_string(xls::XLSWARN_CONTENT_LOST) + " W2023: Content lost: ";
  const struct {
    const char* file;
    const char* expected;
    std::vector<std::string> lost;
  } cases[] = {
      {"frame-sheet-rels",
       "frame-sheet-rels.lo.tsv",
       {"Relationships part xl/worksheets/_rels/sheet1.xml.rels cannot be read past a fault, the parts named "
        "after it are not read (Syntax error in XML: end tag \"zz\" does not close element \"Relationships\" "
        "(xl/worksheets/_rels/sheet1.xml.rels, line 2, column 232))"}},
      {"frame-workbook-rels",
       "frame-workbook-rels.lo.tsv",
       {"Relationships part xl/_rels/workbook.xml.rels cannot be read past a fault, the parts named after it "
        "are not read (Syntax error in XML: end tag \"zz\" does not close element \"Relationships\" "
        "(xl/_rels/workbook.xml.rels, line 2, column 225))",
        "Sheet \"Two\" has no part"}},
      {"frame-types",
       "frame-base.tsv",
       {"[Content_Types].xml cannot be read past a fault, the content types after it are not read (Syntax "
        "error in XML: end tag \"zz\" does not close element \"Types\" ([Content_Types].xml, line 2, column "
        "174)): the parts found through their relationships, with the content types before it"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const auto expected = kws::test::ReadLines(Fixture(c.expected));
    ASSERT_FALSE(expected.empty());
    xls::TXLSBook book{xls::Engine()};
    KeepWarnings(book);
    try {
      xls::LoadFromFile(book, Fixture(std::string(c.file) + ".xlsx"));
    } catch (const std::exception& e) {
      ADD_FAILURE() << "refused: " << e.what();
      continue;
    }
    EXPECT_EQ(kws::test::DiffCellLines(expected, kws::test::CellLines(book)), "");
    std::vector<std::string> lost;
    for (const std::string& w : Warnings(book))
      if (w.starts_with(contentLost)) lost.push_back(w.substr(contentLost.size()));
    EXPECT_EQ(lost, c.lost);
  }
}
