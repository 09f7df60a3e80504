// The package reader over the parts a package names: what never ends a load, parts missing or
// named by more than one relationship or element, and packages of another kind.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "platform/textcodec.h"
#include "tests/support/damagedbooks.h"
#include "tests/xls/xlsxreader/readxlsx_fixtures.h"
#include "tests/xls/xlsxreader/xlsreadxlsx_fixture.h"
#include "xls/engine/xlsengine.h"
#include "xls/engine/xlsfileload.h"
#include "xls/model/xc12manager.h"
#include "xls/model/xlsbook.h"
#include "xls/model/xlscellmmu.h"
#include "xls/model/xlsimages.h"
#include "xls/model/xlsnames.h"
#include "xls/model/xlssst.h"
#include "xls/model/xlsstylesheet.h"
#include "xls/model/xlsworkbookdata.h"
#include "xls/model/xlsworksheetdata.h"
#include "xls/package/xlsstream.h"
#include "xls/xlsxreader/xlsreadxlsx.h"

namespace {

using kws::test::AsSpan;
using kws::test::ReadXLSX;
using kws::test::SharedStringsXml;
using kws::test::TPackageBuilder;
using kws::test::WorksheetXml;
using xls::TXLSCellType;

// ---- what never ends a load ------------------------------------------------------------------------

TEST_F(ReadXLSX, UnknownNamespacesAndExtensionsCostOnlyAWarning) {
  LoadRows(
      "<row r=\"1\" x14ac:dyDescent=\"0.25\" xmlns:x14ac=\"urn:x14ac\"><c r=\"A1\" q:extra=\"1\" "
      "xmlns:q=\"urn:q\"><v>1</v></c>"
      "<q:odd xmlns:q=\"urn:q\"><q:deep/></q:odd><c r=\"B1\"><v>2</v><unknownChild/></c></row>",
      {}, "<extLst><ext uri=\"{78C0D931}\"><x14:anything xmlns:x14=\"urn:x14\"/></ext></extLst><mystery/>");
  EXPECT_EQ(Text(u"A1"), u"1");
  EXPECT_EQ(Text(u"B1"), u"2");
  EXPECT_TRUE(Warned(u"W2001"));
}

// Texts whose runs together pass the bound of a text (17 runs of 16,000,000 characters: 272
// million, the bound 268,435,455) are refused before their runs are joined: a shared string keeps
// its place, empty, so that the cells of the strings after it read their own, and an inline
// string's cell is kept empty; each is named in a warning of lost content, and the rest is read.
TEST_F(ReadXLSX, TextsPastTheBoundAreDroppedAndTheRestRead) {
  std::string runs;
  {
    const std::string run = "<r><rPr><b/></rPr><t>" + std::string(16000000, 'a') + "</t></r>";
    for (int i = 0; i < 17; ++i) runs += run;
  }
  TPackageBuilder b;
  b.SharedStrings(std::string("<sst xmlns=\"") + kws::test::kMainNs + "\"><si><t>first</t></si><si>" + runs +
                  "</si><si><r><t>after</t></r></si></sst>");
  b.Sheet("S", WorksheetXml("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c>"
                            "<c r=\"C1\" t=\"s\"><v>2</v></c><c r=\"D1\" t=\"inlineStr\"><is>" +
                            runs + "</is></c><c r=\"E1\" t=\"inlineStr\"><is><t>kept</t></is></c></row>"));
  runs.clear();
  runs.shrink_to_fit();
  Load(b);
  EXPECT_EQ(Text(u"A1"), u"first");
  EXPECT_EQ(Text(u"B1"), u"");
  EXPECT_EQ(Text(u"C1"), u"after");
  EXPECT_EQ(Text(u"D1"), u"");
  EXPECT_EQ(Text(u"E1"), u"kept");
  int lost = 0;
  for (const auto& w : book->Errors().ErrorList())
    if (xls::XLSWarningLosesContent(w.Number) &&
        w.Text.find(u"272000000 characters dropped: String too long") != std::u16string::npos)
      ++lost;
  EXPECT_EQ(lost, 2);
  EXPECT_TRUE(
      Warned(u"W2024: Content lost: Sheet \"S\", cell D1: inline string of 272000000 characters dropped"));
  EXPECT_TRUE(Warned(u"Shared string 1 of 272000000 characters dropped"));
}

// Cells without reference that run past the last column end their row: the rest of it is passed
// over unread, with one warning of lost content a row (not one a cell), the row's last column
// kept, and the rows after it read. The first row is read by the per-tag dispatch, the second by
// sheet data itself; the rest of each is long enough to cross the reader's buffer refills and
// holds cells with children, a value holding ">" and a cell with a reference, none of them read;
// a fourth row runs past the last column inside an mc:Fallback branch and ends at the first cell
// after it.
// The tokenizer reads none of it: the tags it passes over grow with the row, what it reads does
// not.
TEST_F(ReadXLSX, CellsPastTheLastColumnEndTheRowWithOneWarning) {
  const auto row = [](int r, size_t empties) {
    const std::string n = std::to_string(r);
    std::string row = "<row r=\"" + n + "\">";
    for (int i = 0; i < 16384; ++i) row += "<c><v>" + std::to_string(i + 1) + "</v></c>";
    row += "<c/><c><v>1</v></c><c><is><t>a&lt;b</t></is></c><c r=\"A" + n +
           "\" s=\"a>b\" t=\"inlineStr\"><is><t>lost</t></is></c>";
    for (size_t i = 0; i < empties; ++i) row += "<c/>";
    return row + "</row>";
  };
  const auto load = [&](size_t empties) {
    SetUp();
    // row 4 runs past the last column inside an mc:Fallback branch: the first cell after the
    // branch ends the row again
    std::string fallback = "<row r=\"4\"><mc:AlternateContent xmlns:mc=\"" +
                           std::string("http://schemas.openxmlformats.org/markup-compatibility/2006") +
                           "\"><mc:Fallback><c><v>4</v></c>";
    for (int i = 0; i < 16384; ++i) fallback += "<c/>";
    fallback += "</mc:Fallback></mc:AlternateContent>";
    for (size_t i = 0; i < empties; ++i) fallback += "<c/>";
    TPackageBuilder b;
    b.Sheet("S", WorksheetXml(row(1, empties) + row(2, empties) + "<row r=\"3\"><c><v>7</v></c></row>" +
                              fallback + "</row>"));
    bytes = b.Bytes();
    // Read by the reader object itself, as the engine reads a package, so that its work shows.
    std::pair<uint64_t, uint64_t> work;
    book->Read(xls::TExcelVersion::xvExcel2007, [&] {
      xls::TXLSViewStream zip(bytes);
      xls::TXLSReadXLSX reader(book->Manager(), nullptr);
      xls::TXLSXSheetWork counted;
      reader.LoadFromStream(zip, &counted);
      work = {counted.Xml.TokensRead, counted.Xml.TagsPassedOver};
    });
    const std::pair<std::u16string_view, std::u16string_view> cells[] = {
        {u"XFD1", u"16384"}, {u"XFD2", u"16384"}, {u"A1", u"1"}, {u"A2", u"1"}, {u"A3", u"7"}, {u"A4", u"4"}};
    for (const auto& [ref, text] : cells) EXPECT_EQ(Text(ref), text) << kws::Utf16ToUtf8(ref);
    int told = 0;
    for (const auto& w : book->Errors().ErrorList())
      if (w.Text.find(u"without reference") != std::u16string::npos)
        told += w.Number == xls::XLSWARN_CELL_LOST ? 1 : 100;
    EXPECT_EQ(told, 3);
    return work;
  };
  // 16,384 more cells fill 64 KiB, whole buffers: the buffers end at the same places of what follows
  const auto [read1, passed1] = load(1000);
  const auto [read2, passed2] = load(1000 + 6 * 16384);
  EXPECT_EQ(passed2 - passed1, 3u * 6 * 16384);
  EXPECT_EQ(read2, read1);
}

// Nine sheets of a gigabyte (just under the entry limit) of rows of 16,384 <c/> each, a package of
// 14 MB: 2,415,108,105 cells, more than a 32-bit count holds. Every cell is counted and none is
// stored, on both roads.
TEST_F(ReadXLSX, CellsBeyondTwoToTheThirtyOneAreCounted) {
  std::string row = "<row>";
  for (int i = 0; i < 16384; ++i) row += "<c/>";
  row += "</row>";
  constexpr uint64_t kRows = 16380, kSheets = 9;
  const std::string head = WorksheetXml("<row><c t=\"inlineStr\"><is><t>kw</t></is></c></row>");
  const size_t data = head.find("</sheetData>");
  const kws::test::RepeatedText part =
      kws::test::RepeatedDeflate(head.substr(0, data), row, kRows - 1, head.substr(data));
  TPackageBuilder b;
  for (uint64_t i = 0; i < kSheets; ++i) b.PackedSheet("S" + std::to_string(i + 1), part);
  bytes = b.Bytes();
  for (const bool direct : {false, true}) {
    SCOPED_TRACE(direct ? "direct" : "model");
    SetUp();
    book->SetDirectRead(direct);
    int64_t cells = 0, rows = 0;
    book->Read(xls::TExcelVersion::xvExcel2007, [&] {
      xls::TXLSViewStream zip(bytes);
      xls::TXLSReadXLSX reader(book->Manager(), nullptr);
      reader.LoadFromStream(zip);
      cells = reader.TotCells();
      rows = reader.TotRows();
    });
    EXPECT_EQ(cells, int64_t(kSheets * (1 + (kRows - 1) * 16384)));
    EXPECT_GT(cells, int64_t(INT32_MAX));
    EXPECT_EQ(rows, int64_t(kSheets * kRows));
    if (direct) continue;
    for (size_t i = 0; i < kSheets; ++i) {
      EXPECT_EQ(Text(u"A1", i), u"kw");
      xls::TXLSCellMMU& stored = Sheet(i).Cells();
      stored.BeginIterateRow(-1);
      int count = 0;
      while (stored.IterateNextRow())
        for (stored.BeginIterateCol(); stored.IterateNextCol();) ++count;
      EXPECT_EQ(count, 1) << i;
    }
  }
}

// A cell that holds nothing in the default format is not stored where no cell was before it, so
// that rows of thousands of <c/> leave the store as empty as the rows, also inside an array area
// (F41, G41: as if their elements were not there): a blank is stored where it has a format,
// replaces a cell read before at its place, or is an inline string cell without its text.
// Counted: the cells the store holds.
TEST_F(ReadXLSX, EmptyUnstyledCellsAreNotStored) {
  std::string rows = "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>x</t></is></c>";
  for (int i = 0; i < 16383; ++i) rows += i % 2 ? "<c/>" : "<c s=\"0\"/>";
  rows += "</row>";
  for (int r = 2; r <= 40; ++r) {
    rows += "<row r=\"" + std::to_string(r) + "\">";
    for (int i = 0; i < 16384; ++i) rows += "<c/>";
    rows += "</row>";
  }
  rows +=
      "<row r=\"41\"><c r=\"B41\" s=\"1\"/><c r=\"C41\"><v>5</v></c><c r=\"C41\"/>"
      "<c r=\"E41\"><f t=\"array\" ref=\"E41:G41\">1</f><v>1</v></c><c/><c r=\"G41\"/>"
      "<c r=\"J41\" t=\"inlineStr\"/><c/></row>"
      "<row r=\"42\"><c r=\"A42\"/></row>";
  TPackageBuilder b;
  b.Styles(std::string("<styleSheet xmlns=\"") + kws::test::kMainNs +
           "\"><fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/></font></fonts>"
           "<cellXfs count=\"2\"><xf fontId=\"0\"/><xf fontId=\"0\" numFmtId=\"9\"/></cellXfs></styleSheet>");
  b.Sheet("S", WorksheetXml(rows));
  Load(b);
  std::vector<std::pair<std::u16string, TXLSCellType>> stored;
  xls::TXLSCellMMU& cells = Sheet().Cells();
  cells.BeginIterateRow(-1);
  while (cells.IterateNextRow()) {
    cells.BeginIterateCol();
    while (cells.IterateNextCol())
      stored.emplace_back(xls::ColRowToRefStr(cells.IterCellCol(), cells.IterCellRow()),
                          Sheet().GetCellType(cells.IterCellCol(), cells.IterCellRow()));
  }
  const std::vector<std::pair<std::u16string, TXLSCellType>> want = {{u"A1", TXLSCellType::xctString},
                                                                     {u"B41", TXLSCellType::xctBlank},
                                                                     {u"C41", TXLSCellType::xctBlank},
                                                                     {u"E41", TXLSCellType::xctFloatFormula},
                                                                     {u"J41", TXLSCellType::xctBlank}};
  ASSERT_EQ(stored.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(stored[i].first, want[i].first) << i;
    EXPECT_EQ(stored[i].second, want[i].second) << kws::Utf16ToUtf8(want[i].first);
  }
}

TEST_F(ReadXLSX, MacroSheetsAreReadAsWorksheetsAndDialogSheetsKeptUnread) {
  const std::string macro =
      std::string("<xm:macrosheet xmlns=\"") + kws::test::kMainNs +
      "\" xmlns:xm=\"http://schemas.microsoft.com/office/excel/2006/main\"><sheetData>"
      "<row r=\"2\"><c r=\"B2\" t=\"str\"><f>ALERT(\"hi\")</f><v>macro text</v></c></row>"
      "</sheetData></xm:macrosheet>";
  TPackageBuilder b;
  b.Sheet("Macro", macro, "xlMacrosheet")
      .Sheet("Intl", macro, "xlIntlMacrosheet")
      .Sheet("Dialog", std::string("<dialogsheet xmlns=\"") + kws::test::kMainNs + "\"/>", "dialogsheet")
      .Sheet("Data",
             WorksheetXml("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>found</t></is></c></row>"));
  Load(b);
  ASSERT_EQ(book->Count(), 4u);
  EXPECT_EQ(Text(u"B2", 0), u"macro text");
  EXPECT_EQ(Text(u"B2", 1), u"macro text");
  EXPECT_EQ(Text(u"A1", 3), u"found");
  EXPECT_FALSE(Warned(u"Macro"));
  EXPECT_TRUE(Warned(u"Dialog"));
  // The dialog sheet's part stays with the model's kept parts; the macro sheets' were read.
  const auto& kept = book->Manager().FileData().FSavedWorkbook;
  size_t sheetsKept = 0;
  for (size_t i = 0; i < kept.Count(); ++i)
    if (kept.Items(i)->FTarget.find(u"worksheets/sheet") != std::u16string::npos) ++sheetsKept;
  EXPECT_EQ(sheetsKept, 1u);
}

// A part that a relationship names but the archive lacks costs a warning naming it, a sheet's
// too (the sheet stays empty) and the shared strings' (their texts lost), unless it is the
// workbook (then the load fails as before).
TEST_F(ReadXLSX, MissingParts_LeftOutWithAWarningUnlessTheyHoldCells) {
  const std::string rel = std::string(kws::test::kRelNs) + "/";
  const std::string sheetWith =
      std::string("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>kept</t></is></c></row>");
  struct Case {
    const char* what;
    std::string part;  // the missing part's name in the warning
    std::function<void(TPackageBuilder&)> build;
  };
  const std::vector<Case> cases = {
      {"styles", "xl/styles2.xml", [&](TPackageBuilder& b) { b.WorkbookRel("rX", "styles", "styles2.xml"); }},
      {"theme", "xl/theme/theme1.xml",
       [&](TPackageBuilder& b) { b.WorkbookRel("rX", "theme", "theme/theme1.xml"); }},
      {"connections", "xl/connections.xml",
       [&](TPackageBuilder& b) { b.WorkbookRel("rX", "connections", "connections.xml"); }},
      {"external link", "xl/externalLinks/externalLink1.xml",
       [&](TPackageBuilder& b) {
         b.WorkbookRel("rX", "externalLink", "externalLinks/externalLink1.xml")
             .WorkbookExtra("<externalReferences><externalReference r:id=\"rX\"/></externalReferences>");
       }},
      {"comments", "xl/comments1.xml", nullptr},
      {"table", "xl/tables/table1.xml", nullptr},
      {"legacy drawing", "xl/drawings/vmlDrawing1.vml", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TPackageBuilder b;
    std::string after, rels;
    if (c.what == std::string("comments"))
      rels = "<Relationship Id=\"rC\" Type=\"" + rel + "comments\" Target=\"../comments1.xml\"/>";
    if (c.what == std::string("table")) {
      rels = "<Relationship Id=\"rT\" Type=\"" + rel + "table\" Target=\"../tables/table1.xml\"/>";
      after = "<tableParts count=\"1\"><tablePart r:id=\"rT\"/></tableParts>";
    }
    if (c.what == std::string("legacy drawing")) {
      rels =
          "<Relationship Id=\"rV\" Type=\"" + rel + "vmlDrawing\" Target=\"../drawings/vmlDrawing1.vml\"/>";
      after = "<legacyDrawing r:id=\"rV\"/>";
    }
    b.Sheet("S", WorksheetXml(sheetWith, after), "worksheet", rels);
    if (c.build) c.build(b);
    const size_t before = book->Errors().ErrorList().size();  // the list keeps every load's
    ASSERT_NO_THROW(Load(b));
    EXPECT_EQ(Text(u"A1"), u"kept");
    const auto warnings = kws::test::WarningTexts(*book);
    size_t naming = 0;
    for (size_t i = before; i < warnings.size(); ++i)
      if (warnings[i].find(kws::Utf8ToUtf16(c.part)) != std::u16string::npos) ++naming;
    EXPECT_EQ(naming, 1u) << c.part;
  }
  // Without its shared strings the texts the cells take from them are lost, told with the part;
  // the numbers and inline strings are read.
  TPackageBuilder sst;
  sst.Sheet("S", WorksheetXml(sheetWith +
                              "<row r=\"2\"><c r=\"A2\" t=\"s\"><v>0</v></c><c r=\"B2\"><v>7</v></c></row>"))
      .WorkbookRel("rX", "sharedStrings", "sharedStrings.xml");
  ASSERT_NO_THROW(Load(sst));
  EXPECT_EQ(Text(u"A1"), u"kept");
  EXPECT_EQ(Text(u"A2"), u"");
  EXPECT_EQ(Text(u"B2"), u"7");
  EXPECT_TRUE(
      Warned(u"W2023: Content lost: Shared strings: part xl/sharedStrings.xml is not in the package, the "
             u"texts of the cells that use them are lost"));
  TPackageBuilder sheet;
  sheet.Sheet("S", WorksheetXml(sheetWith))
      .SheetEntries("<sheet name=\"Gone\" sheetId=\"9\" r:id=\"rG\"/>")
      .WorkbookRel("rG", "worksheet", "worksheets/gone.xml");
  ASSERT_NO_THROW(Load(sheet));
  EXPECT_EQ(Text(u"A1"), u"kept");
  EXPECT_EQ(book->Count(), 2u);
  EXPECT_TRUE(
      Warned(u"W2023: Content lost: Sheet \"Gone\": part xl/worksheets/gone.xml is not in the package"));
}

// A sheet whose part the zip lacks is an empty sheet, told as content lost with its part; the
// sheets before and after it are read, in their places.
TEST_F(ReadXLSX, Sheet_PartNotInThePackageIsAnEmptySheetAndTheOthersAreRead) {
  const auto& books = kws::test::DamagedWorkbooks();
  const auto missing =
      std::find_if(books.begin(), books.end(), [](const auto& c) { return c.name == "sheet_missing.xlsx"; });
  ASSERT_NE(missing, books.end());
  bytes = missing->bytes;
  xls::LoadFromBytes(*book, AsSpan(bytes));
  ASSERT_EQ(book->Count(), 3u);
  EXPECT_EQ(Sheet(1).Name(), u"B");
  EXPECT_EQ(Text(u"A1", 0), u"hay");
  Sheet(1).CalcDimensions();
  EXPECT_TRUE(Sheet(1).IsEmpty());
  EXPECT_EQ(Text(u"A1", 2), u"needle");
  EXPECT_EQ(Text(u"A2", 2), u"hay 2");
  EXPECT_EQ(
      kws::test::WarningTexts(*book),
      std::vector<std::u16string>{u"W2023: Content lost: Sheet \"B\": part xl/worksheets/sheet2.xml is not "
                                  u"in the package, the sheet is left empty"});
}

// A sheet or the shared strings named by a relationship whose target is outside the package
// (TargetMode="External", as a hostile package may name "/etc/passwd") are parts the package
// lacks: each is told, the sheet left empty, and the workbook's other sheets are read in their
// places (the load had ended on "Can not find file xl/etc/passwd in ZIP").
TEST_F(ReadXLSX, ExternalTargetOfASheetOrTheSharedStringsIsAMissingPart) {
  const std::string rows =
      "<row r=\"1\"><c t=\"inlineStr\"><is><t>needle</t></is></c><c t=\"s\"><v>0</v></c></row>";
  for (const char* kind : {"worksheet", "chartsheet", "sharedStrings"}) {
    SCOPED_TRACE(kind);
    SetUp();
    TPackageBuilder b;
    b.Sheet("A", WorksheetXml(rows));
    const bool sheet = std::string_view(kind) != "sharedStrings";
    b.WorkbookRel("rIdX", kind, "/etc/passwd", true);
    b.Part("xl/etc/passwd", "root:x:0:0");  // an entry of the target's name: still not read
    b.SheetEntries(std::string(sheet ? "<sheet name=\"X\" sheetId=\"7\" r:id=\"rIdX\"/>" : "") +
                   "<sheet name=\"B\" sheetId=\"8\" r:id=\"rIdB\"/>");
    b.WorkbookRel("rIdB", "worksheet", "worksheets/b.xml").Part("xl/worksheets/b.xml", WorksheetXml(rows));
    bytes = b.Bytes();
    xls::LoadFromBytes(*book, AsSpan(bytes));
    ASSERT_EQ(book->Count(), sheet ? 3u : 2u);
    EXPECT_EQ(Text(u"A1", 0), u"needle");
    EXPECT_EQ(Text(u"A1", book->Count() - 1), u"needle");
    const std::u16string told =
        sheet
            ? u"W2023: Content lost: Sheet \"X\": part \"/etc/passwd\" (a target outside the package) is "
              u"not in the package, the sheet is left empty"
            : u"W2023: Content lost: Shared strings: part \"/etc/passwd\" (a target outside the package) is "
              u"not in the package, the texts of the cells that use them are lost";
    const std::vector<std::u16string> warnings = kws::test::WarningTexts(*book);
    EXPECT_NE(std::find(warnings.begin(), warnings.end(), told), warnings.end())
        << kws::Utf16ToUtf8(warnings.empty() ? u"" : warnings[0]);
    if (sheet) {
      Sheet(1).CalcDimensions();
      EXPECT_TRUE(Sheet(1).IsEmpty());
    }
  }
}

// A sheet or the shared strings named by a relationship whose target can be no part (the package's
// root, a folder, a name above the root, the workbook's own relationships part): the relationship
// is no item, told in one line, and the sheet is a sheet without a part (left empty), the shared
// strings none; the other sheets are read. Such a target had been taken for a part: the root's
// empty name ended the whole load ("Can not find file  in ZIP"), and a relationships part was
// read as a sheet.
TEST_F(ReadXLSX, SheetOrSharedStringsNamingNoPart_AreToldAndTheOthersRead) {
  const std::string rows = "<row r=\"1\"><c t=\"inlineStr\"><is><t>needle</t></is></c></row>";
  for (const char* kind : {"worksheet", "sharedStrings"})
    for (const char* target :
         {".", "..", "/", "../..", "_rels/workbook.xml.rels", "/xl/_rels/workbook.xml.rels"}) {
      SCOPED_TRACE(std::string(kind) + " " + target);
      SetUp();
      const bool sheet = std::string_view(kind) == "worksheet";
      TPackageBuilder b;
      b.Sheet("A", WorksheetXml(rows)).WorkbookRel("rIdX", kind, target);
      b.SheetEntries(std::string(sheet ? "<sheet name=\"X\" sheetId=\"7\" r:id=\"rIdX\"/>" : "") +
                     "<sheet name=\"B\" sheetId=\"8\" r:id=\"rIdB\"/>");
      b.WorkbookRel("rIdB", "worksheet", "worksheets/b.xml").Part("xl/worksheets/b.xml", WorksheetXml(rows));
      ASSERT_NO_THROW(Load(b));
      ASSERT_EQ(book->Count(), sheet ? 3u : 2u);
      EXPECT_EQ(Text(u"A1", 0), u"needle");
      EXPECT_EQ(Text(u"A1", book->Count() - 1), u"needle");
      std::vector<std::u16string> told = {
          u"W2023: Content lost: 1 relationship names no part and is not kept (a target that is the "
          u"package's "
          u"root, a folder, a relationships part or a name above the package's root), in 1 relationships "
          u"part; "
          u"the first: \"rIdX\" of xl/_rels/workbook.xml.rels, target \"" +
          kws::Utf8ToUtf16(target) + u"\""};
      if (sheet) told.push_back(u"W2023: Content lost: Sheet \"X\" has no part");
      EXPECT_EQ(Told(xls::XLSWARN_CONTENT_LOST), told);
      if (sheet) {
        Sheet(1).CalcDimensions();
        EXPECT_TRUE(Sheet(1).IsEmpty());
      }
    }
}

// A part that more sheets name (by one relationship, or by another whose target is the same part
// spelt in another case) is read for the first of them alone: the others are empty sheets, each
// told with the sheet that read the part, so that a few kilobytes naming one part thousands of
// times cost one reading of it. A sheet of its own part after them is read in its place.
TEST_F(ReadXLSX, Sheet_PartNamedByMoreSheetsIsReadOnce) {
  std::string rows;
  for (int r = 2; r <= 200; ++r)
    rows += "<row r=\"" + std::to_string(r) + "\"><c><v>" + std::to_string(r) + "</v></c></row>";
  const std::string named = "<row r=\"1\"><c t=\"inlineStr\"><is><t>needle</t></is></c></row>" + rows;
  const auto load = [&](int again) {
    SetUp();
    std::string entries;
    for (int i = 0; i < again; ++i)
      entries += "<sheet name=\"X" + std::to_string(i) + "\" sheetId=\"" + std::to_string(i + 10) +
                 "\" r:id=\"" + (i % 2 ? "rIdS1" : "rIdUpper") + "\"/>";
    entries += "<sheet name=\"Own\" sheetId=\"9\" r:id=\"rIdOwn\"/>";
    TPackageBuilder b;
    b.Sheet("S", WorksheetXml(named))
        .SheetEntries(entries)
        .WorkbookRel("rIdUpper", "worksheet", "WORKSHEETS/Sheet1.xml")
        .WorkbookRel("rIdOwn", "worksheet", "worksheets/own.xml")
        .Part("xl/worksheets/own.xml", WorksheetXml("<row r=\"1\"><c><v>7</v></c></row>"));
    bytes = b.Bytes();
    uint64_t tokens = 0;
    book->Read(xls::TExcelVersion::xvExcel2007, [&] {
      xls::TXLSViewStream zip(bytes);
      xls::TXLSReadXLSX reader(book->Manager(), nullptr);
      xls::TXLSXSheetWork work;
      reader.LoadFromStream(zip, &work);
      tokens = work.Xml.TokensRead;
    });
    return tokens;
  };
  const uint64_t once = load(0);
  const uint64_t thrice = load(3);
  EXPECT_GT(once, 200u);  // the rows read are counted
  EXPECT_LT(thrice, once + 20) << "the part named again was read again";
  ASSERT_EQ(book->Count(), 5u);
  EXPECT_EQ(Text(u"A1", 0), u"needle");
  EXPECT_EQ(Text(u"A200", 0), u"200");
  for (size_t i = 1; i <= 3; ++i) {
    Sheet(i).CalcDimensions();
    EXPECT_TRUE(Sheet(i).IsEmpty()) << i;
  }
  EXPECT_EQ(Sheet(4).Name(), u"Own");
  EXPECT_EQ(Text(u"A1", 4), u"7");
  const std::vector<std::u16string> told = kws::test::WarningTexts(*book);
  ASSERT_EQ(told.size(), 3u);
  // each names the part as its own relationship spells it
  EXPECT_EQ(told[0],
            u"W2023: Content lost: Sheet \"X0\": part xl/WORKSHEETS/Sheet1.xml is read as sheet \"S\" "
            u"already, the sheet is left empty");
  EXPECT_EQ(told[1],
            u"W2023: Content lost: Sheet \"X1\": part xl/worksheets/sheet1.xml is read as sheet \"S\" "
            u"already, the sheet is left empty");
}

// A comments part that more sheets name (one spelling it in capitals) is read for the first of
// them alone: each comment is held once, and each later sheet is told.
TEST_F(ReadXLSX, Comments_PartNamedByMoreSheetsIsReadOnce) {
  const std::string rel = std::string(kws::test::kRelNs) + "/";
  std::string list;
  for (int r = 1; r <= 50; ++r)
    list += "<comment ref=\"B" + std::to_string(r) + "\" authorId=\"0\"><text><t>note " + std::to_string(r) +
            "</t></text></comment>";
  TPackageBuilder b;
  const char* targets[] = {"../comments1.xml", "../comments1.xml", "../COMMENTS1.XML"};
  for (int i = 0; i < 3; ++i)
    b.Sheet("S" + std::to_string(i), WorksheetXml("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>"), "worksheet",
            "<Relationship Id=\"rIdC\" Type=\"" + rel + "comments\" Target=\"" + targets[i] + "\"/>");
  b.Part("xl/comments1.xml", std::string("<comments xmlns=\"") + kws::test::kMainNs +
                                 "\"><authors><author>a</author></authors><commentList>" + list +
                                 "</commentList></comments>");
  Load(b);
  ASSERT_EQ(book->Count(), 3u);
  const xls::TXc12Comments& first = Sheet(0).Xc12Sheet().Comments();
  ASSERT_EQ(first.Count(), 50u);
  EXPECT_EQ(first.Items(49)->FText.Str(), u"note 50");
  EXPECT_EQ(Sheet(1).Xc12Sheet().Comments().Count(), 0u);
  EXPECT_EQ(Sheet(2).Xc12Sheet().Comments().Count(), 0u);
  const std::vector<std::u16string> told = kws::test::WarningTexts(*book);
  ASSERT_EQ(told.size(), 2u);
  EXPECT_EQ(told[0],
            u"W2023: Content lost: Sheet \"S1\": comments part xl/comments1.xml is read for sheet "
            u"\"S0\" already, left out");
  EXPECT_EQ(told[1],
            u"W2023: Content lost: Sheet \"S2\": comments part xl/COMMENTS1.XML is read for sheet "
            u"\"S0\" already, left out");
}

// A table part named again (by the same relationship, or by another whose target spells it
// otherwise) is read once: one table with its columns, each later name told.
TEST_F(ReadXLSX, Table_PartNamedAgainIsReadOnce) {
  const std::string rel = std::string(kws::test::kRelNs) + "/";
  std::string columns;
  for (int k = 1; k <= 20; ++k)
    columns += "<tableColumn id=\"" + std::to_string(k) + "\" name=\"column " + std::to_string(k) + "\"/>";
  TPackageBuilder b;
  b.Sheet("S",
          WorksheetXml("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>",
                       "<tableParts count=\"4\"><tablePart r:id=\"rIdT\"/><tablePart r:id=\"rIdT\"/>"
                       "<tablePart r:id=\"rIdU\"/><tablePart r:id=\"rIdT\"/></tableParts>"),
          "worksheet",
          "<Relationship Id=\"rIdT\" Type=\"" + rel + "table\" Target=\"../tables/table1.xml\"/>" +
              "<Relationship Id=\"rIdU\" Type=\"" + rel + "table\" Target=\"../Tables/TABLE1.xml\"/>")
      .Part("xl/tables/table1.xml",
            std::string("<table xmlns=\"") + kws::test::kMainNs +
                "\" id=\"1\" name=\"T\" displayName=\"T\" ref=\"A1:T2\"><tableColumns "
                "count=\"20\">" +
                columns + "</tableColumns></table>");
  Load(b);
  const xls::TXc12Tables& tables = Sheet().Xc12Sheet().Tables();
  ASSERT_EQ(tables.Count(), 1u);
  ASSERT_EQ(tables.Items(0)->ColumnCount(), 20u);
  EXPECT_EQ(tables.Items(0)->Columns(19)->FName, u"column 20");
  const std::vector<std::u16string> told = kws::test::WarningTexts(*book);
  ASSERT_EQ(told.size(), 3u);
  EXPECT_EQ(told[0],
            u"W2023: Content lost: Sheet \"S\": table part xl/tables/table1.xml (rIdT) is read for "
            u"sheet \"S\" already, left out");
  EXPECT_EQ(told[1],
            u"W2023: Content lost: Sheet \"S\": table part xl/Tables/TABLE1.xml (rIdU) is read for "
            u"sheet \"S\" already, left out");
}

// External references naming one link part: the part is read for the first, its cached cells
// held once; each later reference keeps its place with an empty link, so that a formula naming
// external book 3 still finds the third. A link whose part cannot be read keeps its place too.
TEST_F(ReadXLSX, XLink_PartNamedAgainIsReadOnceAndEachReferenceKeepsItsPlace) {
  const std::string link =
      std::string("<externalLink xmlns=\"") + kws::test::kMainNs +
      "\"><externalBook><sheetNames><sheetName val=\"Other\"/></sheetNames><sheetDataSet><sheetData "
      "sheetId=\"0\"><row r=\"1\"><cell r=\"A1\" t=\"str\"><v>cached</v></cell></row></sheetData>"
      "</sheetDataSet></externalBook></externalLink>";
  TPackageBuilder b;
  b.Sheet("S", WorksheetXml("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>"))
      .WorkbookExtra(
          "<externalReferences><externalReference r:id=\"rIdX\"/><externalReference r:id=\"rIdX\"/>"
          "<externalReference r:id=\"rIdBad\"/><externalReference r:id=\"rIdY\"/>"
          "<externalReference r:id=\"rIdOwn\"/></externalReferences>")
      .WorkbookRel("rIdX", "externalLink", "externalLinks/externalLink1.xml")
      .WorkbookRel("rIdY", "externalLink", "externalLinks/EXTERNALLINK1.xml")
      .WorkbookRel("rIdBad", "externalLink", "externalLinks/bad.xml")
      .WorkbookRel("rIdOwn", "externalLink", "externalLinks/own.xml")
      .Part("xl/externalLinks/externalLink1.xml", link)
      .Part("xl/externalLinks/bad.xml", link.substr(0, link.size() / 2))
      .Part("xl/externalLinks/own.xml", std::string("<externalLink xmlns=\"") + kws::test::kMainNs +
                                            "\"><externalBook><sheetNames><sheetName val=\"Own\"/>"
                                            "</sheetNames></externalBook></externalLink>");
  Load(b);
  const auto& links = book->Manager().XLinks();
  ASSERT_EQ(links.Count(), 5u);
  const auto& first = links.Items(0)->FExternalBook;
  ASSERT_EQ(first.FSheetDataSet.size(), 1u);
  ASSERT_EQ(first.FSheetDataSet[0].FRows.size(), 1u);
  EXPECT_EQ(first.FSheetDataSet[0].FRows[0].FCells.size(), 1u);
  for (size_t i : {1u, 2u, 3u}) {
    EXPECT_EQ(links.Items(i)->FRId, i == 2 ? u"rIdBad" : i == 1 ? u"rIdX" : u"rIdY") << i;
    EXPECT_TRUE(links.Items(i)->FExternalBook.FSheetNames.empty()) << i;
    EXPECT_TRUE(links.Items(i)->FExternalBook.FSheetDataSet.empty()) << i;
  }
  EXPECT_EQ(links.Items(4)->FExternalBook.FSheetNames, std::vector<std::u16string>{u"Own"});
  const std::vector<std::u16string> told = kws::test::WarningTexts(*book);
  ASSERT_EQ(told.size(), 3u);
  EXPECT_EQ(told[0],
            u"W2023: Content lost: External reference 2 (rIdX): link part "
            u"xl/externalLinks/externalLink1.xml is read as external reference 1 already, the "
            u"reference is left empty");
  EXPECT_EQ(told[2],
            u"W2023: Content lost: External reference 4 (rIdY): link part "
            u"xl/externalLinks/EXTERNALLINK1.xml is read as external reference 1 already, the "
            u"reference is left empty");
}

// Every other road by which the reader reads a part that an element or relationship names: the
// part named by `names` elements (the third spelling it in capitals where a name is a target) is
// read once, what it holds is there once (the work counted the same for three names as for one),
// and each later name is told with 2023. A chart is named by three graphic frames, of which
// `names` name it and the others a relationship the drawing lacks.
TEST_F(ReadXLSX, Parts_NamedAgainAreReadOnceAndTold) {
  const std::string rel = std::string(kws::test::kRelNs) + "/";
  const auto relOf = [&](const std::string& id, const std::string& type, const std::string& target) {
    return "<Relationship Id=\"" + id + "\" Type=\"" + rel + type + "\" Target=\"" + target + "\"/>";
  };
  const std::string cell = "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>needle</t></is></c></row>";
  const auto caps = [](std::string t) {
    std::transform(t.begin(), t.end(), t.begin(), [](char c) { return char(std::toupper(c)); });
    return t;
  };
  // `names` sheets whose element `element` names the part `target` through relationship `id`.
  const auto sheets = [&](int names, const std::string& element, const std::string& id,
                          const std::string& type, const std::string& target) {
    TPackageBuilder b;
    for (int i = 0; i < names; ++i) {
      b.Sheet("S" + std::to_string(i), WorksheetXml(cell, element), "worksheet",
              relOf(id, type, i == 2 ? caps(target) : target));
    }
    return b;
  };
  const std::string vml =
      "<xml xmlns:v=\"urn:schemas-microsoft-com:vml\" xmlns:x=\"urn:schemas-microsoft-com:office:excel\">"
      "<v:shape type=\"#_x0000_t202\"><v:textbox><div>note</div></v:textbox><x:ClientData "
      "ObjectType=\"Note\">"
      "<x:Row>0</x:Row><x:Column>1</x:Column></x:ClientData></v:shape></xml>";
  const std::string xdr = "http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing";
  const std::string dml = "http://schemas.openxmlformats.org/drawingml/2006/main";
  const std::string cml = "http://schemas.openxmlformats.org/drawingml/2006/chart";
  const auto anchor = [](const std::string& inner) {
    return "<xdr:twoCellAnchor><xdr:from><xdr:col>0</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>0</xdr:row>"
           "<xdr:rowOff>0</xdr:rowOff></xdr:from><xdr:to><xdr:col>2</xdr:col><xdr:colOff>0</"
           "xdr:colOff><xdr:row>2"
           "</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:to>" +
           inner + "<xdr:clientData/></xdr:twoCellAnchor>";
  };
  const auto drawing = [&](const std::string& anchors) {
    return "<xdr:wsDr xmlns:xdr=\"" + xdr + "\" xmlns:a=\"" + dml + "\" xmlns:r=\"" + kws::test::kRelNs +
           "\">" + anchors + "</xdr:wsDr>";
  };
  const std::string shape = anchor(
      "<xdr:sp><xdr:nvSpPr><xdr:cNvPr id=\"2\" name=\"S\"/><xdr:cNvSpPr/></xdr:nvSpPr><xdr:spPr/>"
      "<xdr:txBody><a:bodyPr/><a:p><a:r><a:t>shape text</a:t></a:r></a:p></xdr:txBody></xdr:sp>");
  const auto frame = [&](const std::string& id) {
    return anchor(
        "<xdr:graphicFrame macro=\"\"><xdr:nvGraphicFramePr><xdr:cNvPr id=\"3\" name=\"C\"/>"
        "<xdr:cNvGraphicFramePr/></xdr:nvGraphicFramePr><xdr:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"0\" "
        "cy=\"0\"/></xdr:xfrm><a:graphic><a:graphicData uri=\"" +
        cml + "\"><c:chart xmlns:c=\"" + cml + "\" r:id=\"" + id +
        "\"/></a:graphicData></a:graphic></xdr:graphicFrame>");
  };
  std::string points;
  for (int i = 0; i < 50; ++i) points += "<c:pt idx=\"" + std::to_string(i) + "\"><c:v>1</c:v></c:pt>";
  const std::string chart =
      "<c:chartSpace xmlns:c=\"" + cml + "\" xmlns:a=\"" + dml +
      "\"><c:chart><c:plotArea><c:lineChart><c:ser><c:idx val=\"0\"/><c:order val=\"0\"/>"
      "<c:val><c:numRef><c:f>S0!$A$1:$A$2</c:f><c:numCache><c:ptCount val=\"50\"/>" +
      points +
      "</c:numCache></c:numRef></c:val></c:ser><c:axId val=\"1\"/><c:axId val=\"2\"/>"
      "</c:lineChart></c:plotArea></c:chart></c:chartSpace>";
  const std::string definition =
      "<pivotCacheDefinition xmlns=\"" + std::string(kws::test::kMainNs) +
      "\" recordCount=\"0\"><cacheSource type=\"worksheet\"><worksheetSource ref=\"A1:A2\" sheet=\"S0\"/>"
      "</cacheSource><cacheFields count=\"1\"><cacheField name=\"f\" "
      "numFmtId=\"0\"><sharedItems/></cacheField>"
      "</cacheFields></pivotCacheDefinition>";
  const std::string pivotTable =
      "<pivotTableDefinition xmlns=\"" + std::string(kws::test::kMainNs) +
      "\" name=\"PT\" cacheId=\"1\" dataCaption=\"Values\"><location ref=\"C1:C2\" firstHeaderRow=\"1\" "
      "firstDataRow=\"1\" firstDataCol=\"0\"/><pivotFields count=\"1\"><pivotField "
      "showAll=\"0\"/></pivotFields>"
      "</pivotTableDefinition>";
  const auto caches = [&](int names) {
    std::string list;
    for (int k = 1; k <= names; ++k)
      list +=
          "<pivotCache cacheId=\"" + std::to_string(k) + "\" r:id=\"rIdPC" + std::to_string(k % 2) + "\"/>";
    return "<pivotCaches>" + list + "</pivotCaches>";
  };
  const auto withCaches = [&](TPackageBuilder& b, int names) -> TPackageBuilder& {
    return b.WorkbookTail(caches(names))
        .WorkbookRel("rIdPC1", "pivotCacheDefinition", "pivotCache/def1.xml")
        .WorkbookRel("rIdPC0", "pivotCacheDefinition", "PIVOTCACHE/DEF1.xml")
        .Part("xl/pivotCache/def1.xml", definition);
  };
  struct Case {
    const char* road;
    std::function<TPackageBuilder(int names)> build;
    std::function<int64_t()> work;  // what the part's reading left in the model, or its count
    std::u16string told;            // the first later name's warning
  };
  const Case cases[] = {
      {"VML drawing",
       [&](int names) {
         return sheets(names, "<legacyDrawing r:id=\"rIdV\"/>", "rIdV", "vmlDrawing",
                       "../drawings/vmlDrawing1.vml")
             .Part("xl/drawings/vmlDrawing1.vml", vml);
       },
       [&] { return book->Manager().GrManager().DrawingBudget().Used(); },
       u"Sheet \"S1\": VML drawing xl/drawings/vmlDrawing1.vml (rIdV) is read for sheet \"S0\" already, left "
       u"out"},
      {"drawing",
       [&](int names) {
         return sheets(names, "<drawing r:id=\"rIdD\"/>", "rIdD", "drawing", "../drawings/drawing1.xml")
             .Part("xl/drawings/drawing1.xml", drawing(shape + shape));
       },
       [&] { return book->Manager().GrManager().DrawingBudget().Used(); },
       u"Sheet \"S1\": drawing xl/drawings/drawing1.xml (rIdD) is read for sheet \"S0\" already, left out"},
      {"chart",
       [&](int names) {
         TPackageBuilder b =
             sheets(1, "<drawing r:id=\"rIdD\"/>", "rIdD", "drawing", "../drawings/drawing1.xml");
         return b
             .Part("xl/drawings/drawing1.xml", drawing(frame("rIdC") + frame(names > 1 ? "rIdC" : "rIdNone") +
                                                       frame(names > 2 ? "rIdCaps" : "rIdNone")))
             .Part("xl/drawings/_rels/drawing1.xml.rels",
                   "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" +
                       relOf("rIdC", "chart", "../charts/chart1.xml") +
                       relOf("rIdCaps", "chart", "../CHARTS/CHART1.XML") + "</Relationships>")
             .Part("xl/charts/chart1.xml", chart);
       },
       [&] { return book->Manager().GrManager().DrawingBudget().Used(); },
       u"Chart xl/charts/chart1.xml (rIdC) is read for drawing xl/drawings/drawing1.xml already, left out"},
      {"printer settings",
       [&](int names) {
         return sheets(names,
                       "<pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" "
                       "footer=\"0.3\"/><pageSetup r:id=\"rIdP\"/>",
                       "rIdP", "printerSettings", "../printerSettings/printerSettings1.bin")
             .Part("xl/printerSettings/printerSettings1.bin", std::string(1000, 'p'));
       },
       [&] {
         int64_t bytes = 0;
         for (size_t i = 0; i < book->Count(); ++i)
           bytes += Sheet(i).Xc12Sheet().PageSetup().FPrinterSettings.size();
         return bytes;
       },
       u"Sheet \"S1\": printer settings xl/printerSettings/printerSettings1.bin (rIdP) is read for sheet "
       u"\"S0\" "
       u"already, left out"},
      {"pivot table",
       [&](int names) {
         std::string rels;
         for (int k = 0; k < names; ++k)
           rels += relOf("rIdT" + std::to_string(k), "pivotTable",
                         k == 2 ? "../PIVOTTABLES/PIVOTTABLE1.XML" : "../pivotTables/pivotTable1.xml");
         TPackageBuilder b;
         b.Sheet("S0", WorksheetXml(cell), "worksheet", rels)
             .Part("xl/pivotTables/pivotTable1.xml", pivotTable)
             .Part("xl/pivotTables/_rels/pivotTable1.xml.rels",
                   "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" +
                       relOf("rId1", "pivotCacheDefinition", "../pivotCache/def1.xml") + "</Relationships>");
         return withCaches(b, 1);
       },
       [&] { return int64_t(Sheet().Xc12Sheet().PivotTables()->Count()); },
       u"Sheet \"S0\": pivot table xl/pivotTables/pivotTable1.xml (rIdT1) is read for sheet \"S0\" already, "
       u"left "
       u"out"},
      {"pivot cache",
       [&](int names) {
         TPackageBuilder b;
         b.Sheet("S0", WorksheetXml(cell));
         return withCaches(b, names);
       },
       [&] { return int64_t(book->Manager().Workbook().PivotCaches()->Count()); },
       u"Pivot cache 2 (rIdPC0): definition part xl/PIVOTCACHE/DEF1.xml is read as pivot cache 1 already, "
       u"left "
       u"out"},
  };
  const std::string pkgRels =
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
  // `names` tables of their own, each naming one query table part.
  const auto queryTables = [&](int names) {
    std::string parts;
    TPackageBuilder b;
    for (int k = 0; k < names; ++k) {
      const std::string n = std::to_string(k + 1);
      parts += "<tablePart r:id=\"rIdT" + n + "\"/>";
      b.Part("xl/tables/table" + n + ".xml",
             "<table xmlns=\"" + std::string(kws::test::kMainNs) + "\" id=\"" + n + "\" name=\"T" + n +
                 "\" displayName=\"T" + n + "\" ref=\"A" + n + ":A" + n +
                 "\" tableType=\"queryTable\"><tableColumns count=\"1\"><tableColumn id=\"1\" name=\"c\"/>"
                 "</tableColumns></table>")
          .Part(
              "xl/tables/_rels/table" + n + ".xml.rels",
              pkgRels +
                  relOf("rId1", "queryTable",
                        k == 2 ? caps("../queryTables/queryTable1.xml") : "../queryTables/queryTable1.xml") +
                  "</Relationships>");
    }
    std::string rels;
    for (int k = 0; k < names; ++k)
      rels +=
          relOf("rIdT" + std::to_string(k + 1), "table", "../tables/table" + std::to_string(k + 1) + ".xml");
    b.Sheet(
         "S0",
         WorksheetXml(cell, "<tableParts count=\"" + std::to_string(names) + "\">" + parts + "</tableParts>"),
         "worksheet", rels)
        .Part("xl/queryTables/queryTable1.xml", "<queryTable xmlns=\"" + std::string(kws::test::kMainNs) +
                                                    "\" name=\"Q\" connectionId=\"1\"/>");
    return b;
  };
  const Case more[] = {
      {"query table", queryTables,
       [&] {
         int64_t kept = 0;
         const auto& tables = Sheet().Xc12Sheet().Tables();
         for (size_t i = 0; i < tables.Count(); ++i) kept += !tables.Items(i)->FQueryTable.Empty();
         return kept;
       },
       u"Sheet \"S0\": query table part xl/queryTables/queryTable1.xml is read for sheet \"S0\" already, "
       u"left out"},
  };
  std::vector<const Case*> all;
  for (const Case& c : cases) all.push_back(&c);
  for (const Case& c : more) all.push_back(&c);
  const auto laterNames = [&] {
    std::vector<std::u16string> told;
    for (const auto& w : kws::test::WarningTexts(*book))
      if (w.ends_with(u" already, left out")) told.push_back(w);
    return told;
  };
  for (const Case* each : all) {
    const Case& c = *each;
    SCOPED_TRACE(c.road);
    SetUp();
    Load(c.build(1));
    const int64_t once = c.work();
    EXPECT_GT(once, 0) << "the part's content is not there";
    EXPECT_TRUE(laterNames().empty());
    SetUp();
    Load(c.build(3));
    EXPECT_EQ(c.work(), once) << "the part named again was read again";
    EXPECT_EQ(Text(u"A1"), u"needle");
    const std::vector<std::u16string> told = laterNames();
    EXPECT_EQ(told.size(), 2u);
    if (!told.empty()) {
      EXPECT_EQ(told[0], u"W2023: Content lost: " + c.told);
    }
  }
}

// A shared formula whose master is not compiled (a structured reference read before its table,
// or any other) leaves its followers without a formula: told once per master as content lost,
// naming the master and the first follower; the cells keep their values.
TEST_F(ReadXLSX, SharedFormula_FollowersOfAMasterNotCompiledAreTold) {
  LoadRows(
      "<row r=\"6\"><c r=\"D6\"><f t=\"shared\" ref=\"D6:D8\" "
      "si=\"0\">SUM(Table1[Qty])+A1</f><v>5</v></c></row>"
      "<row r=\"7\"><c r=\"D7\"><f t=\"shared\" si=\"0\"/><v>6</v></c></row>"
      "<row r=\"8\"><c r=\"D8\"><f t=\"shared\" si=\"0\"/><v>7</v></c>"
      "<c r=\"E8\"><f t=\"shared\" ref=\"E8:E9\" si=\"1\">D8*2</f><v>14</v></c></row>"
      "<row r=\"9\"><c r=\"E9\"><f t=\"shared\" si=\"1\"/><v>0</v></c></row>");
  EXPECT_EQ(Text(u"D7"), u"6");
  EXPECT_EQ(Text(u"D8"), u"7");
  EXPECT_EQ(
      Told(xls::XLSWARN_CELL_LOST),
      std::vector<std::u16string>{u"W2024: Content lost: Sheet \"S\": shared formula of D6 not compiled: the "
                                  u"formulas of the cells that share it are not stored (the first at D7), "
                                  u"their values are kept"});
}

// A Strict Open XML package (its main part under the Strict relationship types and namespaces) is
// refused saying what it is, so that it is not taken for a damaged file.
TEST_F(ReadXLSX, StrictPackageIsRefusedSayingWhatItIs) {
  bytes = kws::test::StrictWorkbook();
  try {
    xls::LoadFromBytes(*book, AsSpan(bytes));
    ADD_FAILURE() << "no error";
  } catch (const xls::XLSRWException& e) {
    EXPECT_STREQ(e.what(),
                 "Can not find workbook in OPC: the file is a Strict Open XML workbook, a form of the format "
                 "that is not read");
  }
  EXPECT_EQ(book->Count(), 0u);
}

// A package of another kind named like a workbook (a word-processing document) is refused before
// any of its parts is read: its main part, styles and theme are damaged entries here, whose read
// would fail with the zip's error, and the load fails with the refusal naming the main part. With
// a workbook's content type the same main part is read (and fails).
TEST_F(ReadXLSX, PackageOfAnotherKindIsRefusedUnread) {
  const std::string rels = "http://schemas.openxmlformats.org/package/2006/relationships";
  const std::string word = "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml";
  const auto package = [&](const std::string& mainType) {
    kws::test::ZipWriter z;
    z.Deflated("[Content_Types].xml",
               "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
               "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
               "<Override PartName=\"/word/document.xml\" ContentType=\"" +
                   mainType + "\"/></Types>");
    z.Deflated("_rels/.rels", "<Relationships xmlns=\"" + rels + "\"><Relationship Id=\"rId1\" Type=\"" +
                                  std::string(kws::test::kRelNs) +
                                  "/officeDocument\" Target=\"word/document.xml\"/></Relationships>");
    z.Deflated("word/_rels/document.xml.rels",
               "<Relationships xmlns=\"" + rels + "\"><Relationship Id=\"rId1\" Type=\"" +
                   std::string(kws::test::kRelNs) +
                   "/styles\" Target=\"styles.xml\"/><Relationship Id=\"rId2\" Type=\"" +
                   std::string(kws::test::kRelNs) + "/theme\" Target=\"theme/theme1.xml\"/></Relationships>");
    for (const char* part : {"word/document.xml", "word/styles.xml", "word/theme/theme1.xml"})
      z.AddPacked(part, 8, "\xff not deflated data", 0x12345678, 1000);
    return z.Bytes();
  };
  const std::string refused =
      "Can not find workbook in OPC: the package's main part is word/document.xml (" + word + ")";
  for (const std::string& type :
       {word, std::string("application/vnd.ms-excel.sheet.macroEnabled.main+xml")}) {
    SCOPED_TRACE(type);
    bytes = package(type);
    try {
      xls::LoadFromBytes(*book, AsSpan(bytes));
      ADD_FAILURE() << "no error";
    } catch (const xls::XLSRWException& e) {
      EXPECT_EQ(e.what() == refused, type == word) << e.what();
    }
    EXPECT_EQ(book->Count(), 0u);
  }
}

}  // namespace
