// OPC package: content types, the relationship tree and the spreadsheet accessors, with both zip
// back-ends.
#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <map>
#include <random>
#include <string>

#include "platform/textcodec.h"
#include "tests/support/crowdedkeys.h"
#include "tests/support/zipwriter.h"
#include "tests/xls/package/opc_fixtures.h"
#include "xls/base/detail/hashindexwalks.h"
#include "xls/base/xlshashseed.h"
#include "xls/model/xc12manager.h"
#include "xls/model/xlserrors.h"
#include "xls/package/detail/opcparts.h"
#include "xls/package/detail/opctablesprobe.h"
#include "xls/package/xlspackageopc.h"

namespace xls {
namespace {

using namespace opcfixtures;

std::string ReadAll(const std::unique_ptr<TXLSStream>& s) {
  return s ? s->ReadAll(1 << 20) : std::string("<none>");
}

template <class F>
std::string MessageOf(F&& f) {
  try {
    f();
  } catch (const XLSRWException& e) {
    return e.what();
  }
  return "";
}

class OpcBackends : public ::testing::TestWithParam<bool> {
 protected:
  void Open(TOPC_XLSX& opc, const Parts& parts) {
    bytes_ = std::make_unique<TXLSMemoryStream>(Package(parts));
    opc.OpenRead(*bytes_, GetParam());
  }
  std::unique_ptr<TXLSMemoryStream> bytes_;
};

TEST_P(OpcBackends, Accessors_FindPartsByTypeAndId) {
  TOPC_XLSX opc;
  Open(opc, StandardParts());
  EXPECT_EQ(ReadAll(opc.ReadWorkbook()), "<workbook/>");
  EXPECT_EQ(ReadAll(opc.ReadStyles()), "<styleSheet/>");
  EXPECT_EQ(ReadAll(opc.ReadTheme()), "<none>");
  EXPECT_EQ(ReadAll(opc.ReadDocPropsCore()), "<core/>");
  EXPECT_EQ(MessageOf([&] { opc.ReadSST(); }), "Can not find file xl/sharedStrings.xml in ZIP");
  EXPECT_TRUE(opc.SheetIsChartSheet(u"rId3"));
  EXPECT_FALSE(opc.SheetIsChartSheet(u"rId1"));
  EXPECT_EQ(opc.FindSheetItemTarget(u"RID1", u"rid1"), u"../drawings/drawing1.xml");  // Ids ignore case
  EXPECT_EQ(MessageOf([&] { opc.FindSheetItemTarget(u"rId9", u"rId1"); }), "Can not find worksheet in OPC");
  EXPECT_EQ(ReadAll(opc.ReadComments(u"rId1")), "<comments/>");

  EXPECT_EQ(ReadAll(opc.OpenAndReadSheet(u"rId1")), "<worksheet>1</worksheet>");
  EXPECT_EQ(ReadAll(opc.OpenAndReadDrawing(u"rId1")), "<wsDr>1</wsDr>");
  std::vector<std::u16string> images;
  EXPECT_TRUE(opc.GetDrawingImages(images));
  EXPECT_EQ(images, (std::vector<std::u16string>{u"rId1", u"rId2"}));
  std::u16string target;
  EXPECT_EQ(ReadAll(opc.ReadDrawingMedia(u"rId1", target)), "PNGDATA");
  EXPECT_EQ(target, u"../media/image1.png");
  EXPECT_EQ(opc.ReadDrawingMedia(u"rId2", target), nullptr);  // external: no stream, no target
  EXPECT_EQ(target, u"");
  EXPECT_FALSE(opc.FCurrDrawing->Find(u"rId2")->CheckedOut());
  EXPECT_TRUE(opc.FCurrDrawing->Find(u"rId1")->CheckedOut());
  EXPECT_EQ(MessageOf([&] { opc.ReadDrawingMedia(u"rId9", target); }), "Can not find Image in OPC");
  TOPCItem* chart = opc.FindAndOpenChart(u"rId3");
  ASSERT_NE(chart, nullptr);
  EXPECT_EQ(chart->AbsoluteTarget(), u"xl/charts/chart1.xml");
  EXPECT_EQ(ReadAll(opc.ReadChartStyle(chart, u"rId1")), "<cs:chartStyle/>");
  EXPECT_EQ(MessageOf([&] { opc.ReadChartColors(chart, u"rId1"); }),
            "OPC Item is not of excpected type "
            "\"http://schemas.microsoft.com/office/2011/relationships/chartColorStyle\"");
  // A missing chart part is named with its Id.
  EXPECT_EQ(MessageOf([&] { opc.ReadChartStyle(chart, u"rId9"); }), "Can not find ChartStyle rId9 in OPC");
  EXPECT_EQ(MessageOf([&] { opc.ReadChartColors(chart, u"rId9"); }),
            "Can not find ChartColorStyle rId9 in OPC");
  EXPECT_EQ(MessageOf([&] { opc.FindAndOpenChart(u"rId9"); }), "Can not find Chart rId9 in OPC");
  opc.ItemClose(chart);
  opc.CloseDrawing();
  opc.CloseSheet();
  EXPECT_EQ(MessageOf([&] { opc.CloseSheet(); }), "Close on not open OPC Item.");
  EXPECT_EQ(MessageOf([&] { opc.OpenAndReadSheet(u"rId3"); }),
            "OPC Item is not of excpected type \"" + kOfficeRel + "worksheet\"");
  EXPECT_EQ(MessageOf([&] { opc.OpenAndReadSheet(u"rId9"); }), "Can not find worksheet in OPC");
  EXPECT_EQ(MessageOf([&] { opc.ReadPivotCacheDefinition(u"rId9"); }),
            "Can not find pivotCacheDefintion rId9 in OPC");
}

TEST_P(OpcBackends, Targets_AbsoluteRelativeAndDotSegmentsResolveAlike) {
  TOPC_XLSX opc;
  Open(opc, StandardParts());
  TOPCItem* wb = opc.FWorkbook;
  ASSERT_NE(wb, nullptr);
  EXPECT_EQ(wb->Find(u"rId1")->AbsoluteTarget(), u"xl/worksheets/sheet1.xml");
  EXPECT_EQ(wb->Find(u"rId2")->AbsoluteTarget(), u"xl/worksheets/sheet2.xml");
  EXPECT_EQ(wb->Find(u"rId1")->Find(u"rId1")->AbsoluteTarget(), u"xl/drawings/drawing1.xml");
  EXPECT_EQ(wb->Find(u"rId2")->Find(u"rId7")->AbsoluteTarget(), u"xl/drawings/drawing2.xml");
  EXPECT_EQ(ReadAll(opc.OpenAndReadSheet(u"rId2")), "<worksheet>2</worksheet>");
  EXPECT_EQ(ReadAll(opc.OpenAndReadDrawing(u"rId7")), "<wsDr>2</wsDr>");
}

TEST_P(OpcBackends, TargetsWithEscapesAndDotSegments_Resolve) {
  Parts p = StandardParts();
  p["xl/_rels/workbook.xml.rels"] =
      Rels({{"rId1", "worksheet", "./worksheets/My%20Sheet.xml", ""},
            {"rId2", "worksheet", "/xl/./worksheets/../worksheets/sheet2.xml", ""},
            {"rId4", "worksheet", "/root.xml", ""}});
  p["root.xml"] = "<worksheet>root</worksheet>";
  p.erase("xl/worksheets/sheet1.xml");
  p["xl/worksheets/My Sheet.xml"] = "<worksheet>spaced</worksheet>";
  p["xl/worksheets/_rels/My Sheet.xml.rels"] = Rels({{"rId1", "drawing", "../drawings/drawing1.xml", ""}});
  TOPC_XLSX opc;
  Open(opc, p);
  EXPECT_EQ(ReadAll(opc.OpenAndReadSheet(u"rId1")), "<worksheet>spaced</worksheet>");
  EXPECT_EQ(opc.FCurrSheet->Count(), 1);  // its relationships were found under the decoded name
  opc.CloseSheet();
  EXPECT_EQ(ReadAll(opc.OpenAndReadSheet(u"rId2")), "<worksheet>2</worksheet>");
  opc.CloseSheet();
  // An absolute target in the package's root folder is not taken for one beside the workbook.
  EXPECT_EQ(opc.FWorkbook->Find(u"rId4")->Target(), u"/root.xml");
  EXPECT_EQ(ReadAll(opc.OpenAndReadSheet(u"rId4")), "<worksheet>root</worksheet>");
}

// A target of kilobytes that names no part is kept by its head, told as the part not found; one
// that names a part, or a relationships part of its own, is kept whole and read.
TEST_P(OpcBackends, LongTargets_KeptByTheirHeadOnlyWhenTheyNameNoPart) {
  const std::string longName(400, 'n'), escaped = [] {
    std::string e;
    for (int i = 0; i < 400; ++i) e += "%41";
    return e;
  }();
  Parts p = StandardParts();
  p["xl/_rels/workbook.xml.rels"] = Rels({{"rId1", "worksheet", "worksheets/" + escaped + ".xml", ""},
                                          {"rId2", "worksheet", "worksheets/" + longName + ".xml", ""},
                                          {"rId3", "worksheet", "worksheets/" + escaped + "B.xml", ""},
                                          {"rId4", "worksheet", "worksheets/" + escaped + "C.xml", ""}});
  p["xl/worksheets/" + std::string(400, 'A') + ".xml"] = "<worksheet>decoded</worksheet>";
  p["xl/worksheets/" + longName + ".xml"] = "<worksheet>long</worksheet>";
  p["xl/worksheets/_rels/" + escaped + "C.xml.rels"] =
      Rels({{"rId1", "drawing", "../drawings/drawing1.xml", ""}});
  TOPC_XLSX opc;
  Open(opc, p);
  const std::u16string missingTarget = kws::Utf8ToUtf16("worksheets/" + escaped + "B.xml");
  EXPECT_EQ(opc.FWorkbook->Find(u"rId1")->Target(), kws::Utf8ToUtf16("worksheets/" + escaped + ".xml"));
  EXPECT_EQ(ReadAll(opc.OpenAndReadSheet(u"rId1")), "<worksheet>decoded</worksheet>");
  opc.CloseSheet();
  EXPECT_EQ(ReadAll(opc.OpenAndReadSheet(u"rId2")), "<worksheet>long</worksheet>");
  opc.CloseSheet();
  EXPECT_EQ(opc.FWorkbook->Find(u"rId3")->Target(),
            missingTarget.substr(0, kOPCKeptMissingTarget) + u"\u2026");
  EXPECT_EQ(opc.MissingSheetPart(u"rId3"),
            u"xl/" + missingTarget.substr(0, kOPCKeptMissingTarget) + u"\u2026");
  TOPCItem* own = opc.FWorkbook->Find(u"rId4");
  EXPECT_EQ(own->Target(), kws::Utf8ToUtf16("worksheets/" + escaped + "C.xml"));
  ASSERT_EQ(own->Count(), 1);
  EXPECT_EQ(own->Find(u"rId1")->AbsoluteTarget(), u"xl/drawings/drawing1.xml");
}

// A target far longer than every entry name as written may still decode to one: escapes of the
// UTF-8 bytes of letters beyond ASCII shrink nine units to one. Such a target is looked up
// decoded and read, not cut to its head as a name of nothing; so is one whose ".." segments
// shorten it to an entry's name.
TEST_P(OpcBackends, LongEscapedTarget_DecodingToAnEntryIsRead) {
  std::string name, escaped;
  for (int i = 0; i < 60; ++i) {
    name += "\xE8\xA1\xA8";  // U+8868
    escaped += "%E8%A1%A8";
  }
  Parts p = StandardParts();
  // And one whose ".." segments take back hundreds of folders before the part's name.
  std::string folded;
  for (int i = 0; i < 150; ++i) folded = "x/" + folded + "../";
  p["xl/_rels/workbook.xml.rels"] = Rels({{"rId1", "worksheet", "worksheets/" + escaped + ".xml", ""},
                                          {"rId2", "worksheet", folded + "worksheets/sheet2.xml", ""}});
  p["xl/worksheets/" + name + ".xml"] = "<worksheet>wide</worksheet>";
  TOPC_XLSX opc;
  Open(opc, p);
  EXPECT_EQ(opc.FWorkbook->Find(u"rId1")->Target(), kws::Utf8ToUtf16("worksheets/" + escaped + ".xml"));
  EXPECT_EQ(opc.MissingSheetPart(u"rId1"), u"");
  EXPECT_EQ(ReadAll(opc.OpenAndReadSheet(u"rId1")), "<worksheet>wide</worksheet>");
  opc.CloseSheet();
  EXPECT_EQ(ReadAll(opc.OpenAndReadSheet(u"rId2")), "<worksheet>2</worksheet>");
}

TEST_P(OpcBackends, WorkbookAtPackageRoot_HasItsRelationshipsBesideIt) {
  Parts p = {{"[Content_Types].xml", kTypes},
             {"_rels/.rels", Rels({{"rId1", "officeDocument", "workbook.xml", ""}})},
             {"workbook.xml", "<workbook/>"},
             {"_rels/workbook.xml.rels", Rels({{"rId1", "worksheet", "sheet1.xml", ""}})},
             {"sheet1.xml", "<worksheet/>"}};
  TOPC_XLSX opc;
  Open(opc, p);
  EXPECT_EQ(opc.FWorkbook->RelationshipsPartName(), u"_rels/workbook.xml.rels");
  EXPECT_EQ(ReadAll(opc.OpenAndReadSheet(u"rId1")), "<worksheet/>");
}

TEST_P(OpcBackends, FailedOpen_LeavesThePackageClosedForTheNext) {
  struct Case {
    const char* what;
    Parts parts;
    const char* message;
  };
  Parts none = StandardParts();
  none["_rels/.rels"] = Rels({{"rId1", "extended-properties", "docProps/app.xml", ""}});
  Parts two = StandardParts();
  two["_rels/.rels"] = Rels(
      {{"rId1", "officeDocument", "xl/workbook.xml", ""}, {"rId2", "officeDocument", "xl/workbook.xml", ""}});
  Parts noTypes = StandardParts();
  noTypes.erase("[Content_Types].xml");
  Parts word = StandardParts();  // the main part of a word-processing document
  word["[Content_Types].xml"] =
      "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"><Override "
      "PartName=\"/xl/workbook.xml\" ContentType=\"application/vnd.ms-word.document.macroEnabled.main+xml\"/>"
      "</Types>";
  Parts wordCut = word;  // the content types not well-formed past the main part's type
  wordCut["[Content_Types].xml"].insert(wordCut["[Content_Types].xml"].find("</Types>"), "</zz>");
  const Case cases[] = {
      {"no workbook", none,
       "Can not find workbook in OPC: the package relationships name none (_rels/.rels)"},
      {"two workbooks", two, "More than one workbook in OPC"},
      {"no workbook but a document", word,
       "Can not find workbook in OPC: the package's main part is xl/workbook.xml "
       "(application/vnd.ms-word.document.macroEnabled.main+xml)"},
      {"no workbook but a document, its content types not well-formed after saying so", wordCut,
       "Can not find workbook in OPC: the package's main part is xl/workbook.xml "
       "(application/vnd.ms-word.document.macroEnabled.main+xml)"},
  };
  TOPC_XLSX opc;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(MessageOf([&] { Open(opc, c.parts); }), c.message);
    EXPECT_EQ(opc.State(), TOPCState::opcsClosed);
    EXPECT_EQ(opc.Root()->Count(), 0);
    Open(opc, StandardParts());  // the next package opens
    EXPECT_EQ(ReadAll(opc.ReadWorkbook()), "<workbook/>");
    EXPECT_EQ(MessageOf([&] { Open(opc, StandardParts()); }), "OPC is allready open");
    opc.Close();
  }
  // Without its content types the package opens, its parts found through their relationships, and
  // the open tells what it went without.
  Open(opc, noTypes);
  EXPECT_EQ(ReadAll(opc.ReadWorkbook()), "<workbook/>");
  EXPECT_EQ(ReadAll(opc.OpenAndReadSheet(u"rId1")), "<worksheet>1</worksheet>");
  EXPECT_EQ(opc.Losses(), std::vector<std::u16string>{u"[Content_Types].xml not in the package: the parts "
                                                      u"found through their relationships alone"});
  opc.Close();
}

// A relationships part below the package's own whose XML cannot be read past a fault keeps the
// relationships whose elements ended before it, and the parts they name are read; the open goes
// on and tells the part once. A fault of the frame met in such a part (more relationships than the
// bound, its entry's CRC-32) still fails the open.
TEST_P(OpcBackends, RelationshipsPartNotWellFormed_KeepsWhatStoodBeforeTheFault) {
  const std::string sheetRels = StandardParts()["xl/worksheets/_rels/sheet1.xml.rels"];
  const size_t first = sheetRels.find("/>") + 2;  // after the drawing's relationship, before the comments'
  Parts stray = StandardParts();
  stray["xl/worksheets/_rels/sheet1.xml.rels"] =
      sheetRels.substr(0, first) + "</zz>" + sheetRels.substr(first);
  const std::string workbookRels = StandardParts()["xl/_rels/workbook.xml.rels"];
  const size_t cutAt =
      workbookRels.find("<Relationship Id=\"rId2\"") + 30;  // inside its tag, placed at its start
  Parts cut = StandardParts();
  cut["xl/_rels/workbook.xml.rels"] = workbookRels.substr(0, cutAt);
  const struct {
    const char* what;
    Parts parts;
    std::vector<const char16_t*> sheetItems, workbookItems;  // what each kept, by Id
    std::u16string lost;
  } cases[] = {
      {"stray end tag after the first relationship",
       stray,
       {u"rId1"},
       {u"rId1", u"rId2", u"rId3", u"rId4", u"rId5", u"rId6"},
       u"Relationships part xl/worksheets/_rels/sheet1.xml.rels cannot be read past a fault, the parts "
       u"named after it are not read (Syntax error in XML: end tag \"zz\" does not close element "
       u"\"Relationships\" "
       u"(xl/worksheets/_rels/sheet1.xml.rels, line 2, column " +
           kws::Utf8ToUtf16(std::to_string(first - sheetRels.find('\n') - 1)) + u"))"},
      {"cut inside a tag",
       cut,
       {u"rId1", u"rId2"},
       {u"rId1"},
       u"Relationships part xl/_rels/workbook.xml.rels cannot be read past a fault, the parts named after "
       u"it are not read (Unexpected end of file in XML (xl/_rels/workbook.xml.rels, line 2, column " +
           kws::Utf8ToUtf16(std::to_string(cutAt - 30 - workbookRels.find('\n') - 1)) + u"))"},
  };
  TOPC_XLSX opc;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Open(opc, c.parts);
    std::vector<std::u16string> workbook, sheet;
    for (int i = 0; i < opc.FWorkbook->Count(); ++i) workbook.push_back(opc.FWorkbook->Items(i)->GetId());
    EXPECT_EQ(workbook, std::vector<std::u16string>(c.workbookItems.begin(), c.workbookItems.end()));
    if (const TOPCItem* sheet1 = opc.FWorkbook->Find(u"rId1"))
      for (int i = 0; i < sheet1->Count(); ++i) sheet.push_back(sheet1->Items(i)->GetId());
    EXPECT_EQ(sheet, std::vector<std::u16string>(c.sheetItems.begin(), c.sheetItems.end()));
    EXPECT_EQ(opc.Losses(), std::vector<std::u16string>{c.lost});
    EXPECT_EQ(ReadAll(opc.OpenAndReadSheet(u"rId1")), "<worksheet>1</worksheet>");
    opc.CloseSheet();
    opc.Close();
  }
  // What the kept relationships name is read: the drawing of the first case, and its chart.
  Open(opc, stray);
  EXPECT_EQ(ReadAll(opc.OpenAndReadSheet(u"rId1")), "<worksheet>1</worksheet>");
  EXPECT_EQ(ReadAll(opc.OpenAndReadDrawing(u"rId1")), "<wsDr>1</wsDr>");
  EXPECT_NE(opc.FindAndOpenChart(u"rId3"), nullptr);
  opc.Close();

  // Faults of the frame end the open as in a whole part: the entry's CRC-32 is met past the XML's
  // fault, read on to the entry's end.
  opc.MaxItems = 10;
  EXPECT_EQ(MessageOf([&] { Open(opc, stray); }), "OPC: too many relationships in the package");
  EXPECT_EQ(opc.State(), TOPCState::opcsClosed);
  opc.MaxItems = 100;
  kws::test::ZipWriter damaged;
  for (const auto& [name, data] : stray) {
    if (name == "xl/worksheets/_rels/sheet1.xml.rels")
      damaged.AddPacked(name, 0, data, 0x1234u, uint32_t(data.size()));
    else
      damaged.Deflated(name, data);
  }
  TXLSMemoryStream bytes(damaged.Bytes());
  EXPECT_THROW(opc.OpenRead(bytes, GetParam()), std::exception);
  EXPECT_EQ(opc.State(), TOPCState::opcsClosed);
}

// Relationships whose targets can be no part (the package's root, a folder, a name above the
// root, a relationships part, whatever their letter case or dot segments) are made no items: a
// package of kilobytes naming them 800,000 times kept an item of about 1.1 KB for each. They are
// told in one line, with how many there were, in how many parts, and the first; the targets beside
// them that may name parts stay items, and a part reached again many times (the workbook, named
// 300 times more) is told once.
TEST_P(OpcBackends, TargetsThatNameNoPart_AreNoItemsAndToldInOneLine) {
  const char* const noPart[] = {"_rels/.rels",
                                ".",
                                "..",
                                "/",
                                "xl/",
                                "",
                                "xl/worksheets/..",
                                "../x.xml",
                                "/../x.xml",
                                "xl/../../x.xml",
                                "/xl/_RELS/workbook.xml.rels",
                                "../_rels/workbook.xml.rels",
                                "./_rels/x.rels",
                                "xl/./"};
  const char* const parts[] = {"_rels/a.xml",       "a.rels",
                               "_relsx/a.rels",     "xl/_rels.rels",
                               "./_rels/../a.rels", "xl/../customXml/item1.xml",
                               "xl/workbook.xml"};
  Parts p = StandardParts();
  std::vector<Rel> root = {{"rId1", "officeDocument", "xl/workbook.xml", ""}};
  for (int i = 0; i < 300; ++i)
    for (const char* target : noPart)
      root.push_back({"rIdN" + std::to_string(root.size()), "customXml", target, ""});
  for (const char* target : parts)
    root.push_back({"rIdP" + std::to_string(root.size()), "customXml", target, ""});
  for (int i = 0; i < 300; ++i)
    root.push_back({"rIdW" + std::to_string(i), "customXml", "xl/workbook.xml", ""});
  // Another part's too, beside a sheet; and one outside the package (an item, as ever).
  root.push_back({"rIdX", "hyperlink", "..", "External"});
  p["_rels/.rels"] = Rels(root);
  p["xl/worksheets/_rels/sheet2.xml.rels"] = Rels({{"rId7", "drawing", "../drawings/drawing2.xml", ""},
                                                   {"rId8", "drawing", "../..", ""},
                                                   {"rId9", "drawing", "_rels/sheet2.xml.rels", ""}});
  TOPC_XLSX opc;
  std::vector<std::u16string> warned;
  opc.OnWarning = [&](const std::u16string& w) { warned.push_back(w); };
  Open(opc, p);
  EXPECT_EQ(warned, std::vector<std::u16string>{
                        u"OPC: the relationships of \"xl/workbook.xml\" are reached again and not followed"});
  EXPECT_EQ(
      opc.Losses(),
      std::vector<std::u16string>{
          u"4202 relationships name no part and are not kept (a target that is the package's root, a folder, "
          u"a relationships part or a name above the package's root), in 2 relationships parts; the first: "
          u"\"rIdN1\" of _rels/.rels, target \"_rels/.rels\""});
  std::vector<std::u16string> kept;
  for (int i = 0; i < opc.Root()->Count(); ++i)
    if (opc.Root()->Items(i)->GetId().starts_with(u"rIdP") || opc.Root()->Items(i)->GetId() == u"rIdX")
      kept.push_back(opc.Root()->Items(i)->Target());
  EXPECT_EQ(kept, (std::vector<std::u16string>{u"_rels/a.xml", u"a.rels", u"_relsx/a.rels", u"xl/_rels.rels",
                                               u"./_rels/../a.rels", u"xl/../customXml/item1.xml",
                                               u"xl/workbook.xml", u".."}));
  EXPECT_EQ(opc.Root()->Count(), 1 + 7 + 300 + 1);
  EXPECT_EQ(opc.Root()->Find(u"rIdN1"), nullptr);
  EXPECT_EQ(ReadAll(opc.ReadWorkbook()), "<workbook/>");
  EXPECT_EQ(ReadAll(opc.OpenAndReadSheet(u"rId2")), "<worksheet>2</worksheet>");
  EXPECT_EQ(opc.FCurrSheet->Count(), 1);
  EXPECT_EQ(ReadAll(opc.OpenAndReadDrawing(u"rId7")), "<wsDr>2</wsDr>");

  // Told in the singular too.
  TOPC_XLSX one;
  p["_rels/.rels"] =
      Rels({{"rId1", "officeDocument", "xl/workbook.xml", ""}, {"rIdN", "customXml", "/", ""}});
  p.erase("xl/worksheets/_rels/sheet2.xml.rels");
  TXLSMemoryStream second(Package(p));
  one.OpenRead(second, GetParam());
  EXPECT_EQ(one.Losses(),
            std::vector<std::u16string>{
                u"1 relationship names no part and is not kept (a target that is the package's root, a "
                u"folder, a relationships part or a name above the package's root), in 1 relationships "
                u"part; the first: \"rIdN\" of _rels/.rels, target \"/\""});
}

// Children are found by Id whatever the letter case, the first of equal Ids winning, among a few
// (looked at one by one) and among thousands (through the table, made anew as it fills).
TEST(OpcItem, ChildrenFoundByIdWithoutCaseTheFirstWinning) {
  for (const int count : {3, 8, 9, 100, 5000}) {
    SCOPED_TRACE(count);
    TOPCContainer c;
    TOPCItem parent(&c, nullptr);
    for (int i = 0; i < count; ++i) {
      auto child = std::make_unique<TOPCItem>(&c, &parent);
      child->SetTarget(u"p" + kws::Utf8ToUtf16(std::to_string(i)));
      // Every third Id the same as the one before it but for its letter case.
      parent.Add(kws::Utf8ToUtf16((i % 3 == 2 ? "RID" : "rId") + std::to_string(i % 3 == 2 ? i - 1 : i)),
                 std::move(child));
    }
    for (int i = 0; i < count; ++i) {
      const TOPCItem* found = parent.Find(kws::Utf8ToUtf16("Rid" + std::to_string(i)));
      if (i % 3 == 2) {  // its Id is its elder's, which is found under it
        EXPECT_EQ(found, nullptr) << i;
        continue;
      }
      ASSERT_NE(found, nullptr) << i;
      EXPECT_EQ(found->Index(), i);
      EXPECT_EQ(found->Target(), u"p" + kws::Utf8ToUtf16(std::to_string(i)));
    }
    EXPECT_EQ(parent.Find(u"rIdx"), nullptr);
    EXPECT_EQ(parent.Find(u""), nullptr);
  }
}

TEST_P(OpcBackends, RelationshipCycle_IsFollowedOnceWithAWarning) {
  Parts p = StandardParts();
  // sheet1 -> drawing1 -> back to the workbook, whose relationships lead to sheet1 again; and
  // sheet2 shares drawing1 with sheet1.
  p["xl/drawings/_rels/drawing1.xml.rels"] =
      Rels({{"rId1", "image", "../media/image1.png", ""}, {"rId9", "officeDocument", "../workbook.xml", ""}});
  p["xl/worksheets/_rels/sheet2.xml.rels"] = Rels({{"rId7", "drawing", "../drawings/drawing1.xml", ""}});
  TOPC_XLSX opc;
  std::vector<std::u16string> warned;
  opc.OnWarning = [&](const std::u16string& w) { warned.push_back(w); };
  Open(opc, p);
  ASSERT_EQ(warned.size(), 2u);
  EXPECT_EQ(warned[0], u"OPC: the relationships of \"xl/workbook.xml\" are reached again and not followed");
  EXPECT_EQ(warned[1],
            u"OPC: the relationships of \"xl/drawings/drawing1.xml\" are reached again and not followed");
  EXPECT_EQ(opc.Warnings(), warned);
  TOPCItem* back = opc.FWorkbook->Find(u"rId1")->Find(u"rId1")->Find(u"rId9");
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->Count(), 0);
  EXPECT_EQ(opc.FWorkbook->Find(u"rId2")->Find(u"rId7")->Count(), 0);
}

TEST_P(OpcBackends, LongRelationshipChain_StopsAtTheDepthLimit) {
  Parts p = StandardParts();
  p["xl/_rels/styles.xml.rels"] = Rels({{"rId1", "custom", "c1.xml", ""}});
  for (int i = 1; i <= kOPCMaxDepth + 5; ++i)
    p["xl/_rels/c" + std::to_string(i) + ".xml.rels"] =
        Rels({{"rId1", "custom", "c" + std::to_string(i + 1) + ".xml", ""}});
  TOPC_XLSX opc;
  Open(opc, p);
  ASSERT_EQ(opc.Warnings().size(), 1u);
  EXPECT_EQ(opc.Warnings()[0], u"OPC: relationships nested deeper than 64 levels are not followed");
}

TEST_P(OpcBackends, TooManyRelationships_FailTheOpen) {
  TOPC_XLSX opc;
  opc.MaxItems = 10;
  EXPECT_EQ(MessageOf([&] { Open(opc, StandardParts()); }), "OPC: too many relationships in the package");
  EXPECT_EQ(opc.State(), TOPCState::opcsClosed);
  opc.MaxItems = 100;
  Open(opc, StandardParts());
  EXPECT_NE(opc.FWorkbook, nullptr);
}

TEST_P(OpcBackends, ManyParts_OpenInTimeLinearInTheirNumber) {
  // 20,000 parts, each looked up twice (for its own relationships part and when read): names are
  // found through an index, each look-up comparing a few names, not scanning the directory.
  Parts p = StandardParts();
  std::vector<Rel> rels;
  for (int i = 0; i < 20000; ++i) {
    const std::string name = "p" + std::to_string(i) + ".xml";
    rels.push_back({"rId" + std::to_string(i), "customXml", name, ""});
    p["xl/" + name] = "<x/>";
  }
  p["xl/_rels/styles.xml.rels"] = Rels(rels);
  TXLSMemoryStream bytes(Package(p, true));
  TOPC_XLSX opc;
  TZipNameWork work;
  opc.NameWork = &work;
  opc.OpenRead(bytes, GetParam());
  TOPCItemList unused;
  opc.SaveUnchecked(unused);
  EXPECT_EQ(unused.size(), 20000u + 15u);
  const uint64_t lookupsMade = work.Lookups;
  EXPECT_GE(lookupsMade, 2u * 20000u);
  EXPECT_LE(lookupsMade, 4u * 20000u);
  EXPECT_LE(work.Compared, 2 * lookupsMade);
}

TEST_P(OpcBackends, UnusedParts_AreCollectedWithBytesAndContentType) {
  TOPC_XLSX opc;
  Open(opc, StandardParts());
  opc.ReadWorkbook();
  opc.ReadStyles();
  TOPCItemList unused;
  opc.SaveUnchecked(unused);
  std::map<std::u16string, const TOPCItem*> byName;
  std::vector<std::u16string> names;
  for (const TOPCItem* i : unused) {
    names.push_back(i->TargetMode() == TOPCTargetMode::otmExternal ? i->Target() : i->AbsoluteTarget());
    byName[names.back()] = i;
  }
  // Depth first, each item before its children; the workbook and styles were read, the
  // calculation chain is never among the unused parts.
  EXPECT_EQ(names, (std::vector<std::u16string>{
                       u"xl/worksheets/sheet1.xml", u"xl/drawings/drawing1.xml", u"xl/media/image1.png",
                       u"http://example.com/a.png", u"xl/charts/chart1.xml", u"xl/charts/style1.xml",
                       u"xl/comments1.xml", u"xl/worksheets/sheet2.xml", u"xl/drawings/drawing2.xml",
                       u"xl/chartsheets/sheet3.xml", u"xl/sharedStrings.xml", u"docProps/core.xml",
                       u"customXml/item1.xml"}));
  const TOPCItem* custom = byName[u"customXml/item1.xml"];
  ASSERT_NE(custom->Data(), nullptr);
  EXPECT_EQ(custom->Data()->Bytes(), "<custom>kept</custom>");
  EXPECT_EQ(custom->Content(), u"application/custom");
  ASSERT_NE(byName[u"xl/media/image1.png"]->Data(), nullptr);
  EXPECT_EQ(byName[u"xl/media/image1.png"]->Content(), u"");        // covered by an extension default only
  EXPECT_EQ(byName[u"http://example.com/a.png"]->Data(), nullptr);  // external
  EXPECT_EQ(byName[u"xl/sharedStrings.xml"]->Data(), nullptr);      // not in the archive
}

// Eight relationships naming one part: the part is kept once and packed, so the load unpacks
// nothing; its bytes come when asked for, and what one load unpacks whole is capped. A kept part
// whose bytes do not match the archive's CRC-32 gives no bytes.
TEST_P(OpcBackends, PartNamedManyTimes_IsKeptOncePackedAndUnpackedOnUse) {
  Parts p = StandardParts();
  std::vector<Rel> rels;
  for (int i = 0; i < 8; ++i) rels.push_back({"rIdK" + std::to_string(i), "customXml", "big.bin", ""});
  rels.push_back({"rIdBad", "customXml", "bad.bin", ""});
  p["xl/_rels/styles.xml.rels"] = Rels(rels);
  const std::string big(8 << 20, 'z');
  p["xl/big.bin"] = big;
  kws::test::ZipWriter w;
  for (const auto& [name, data] : p) w.Deflated(name, data);
  w.AddPacked("xl/bad.bin", 0, "damaged", 0, 7);  // CRC-32 of "damaged" is not 0
  bytes_ = std::make_unique<TXLSMemoryStream>(w.Bytes());
  TOPC_XLSX opc;
  opc.OpenRead(*bytes_, GetParam());
  opc.MaxHeldBytes = 20 << 20;
  TOPCItemList unused;
  opc.SaveUnchecked(unused);
  std::vector<const TOPCItem*> named;
  const TOPCItem* bad = nullptr;
  for (const TOPCItem* i : unused) {
    if (i->AbsoluteTarget() == u"xl/big.bin") named.push_back(i);
    if (i->AbsoluteTarget() == u"xl/bad.bin") bad = i;
  }
  ASSERT_EQ(named.size(), 8u);
  ASSERT_NE(named[0]->Source(), nullptr);
  for (const TOPCItem* i : named) EXPECT_EQ(i->Source(), named[0]->Source());
  EXPECT_EQ(opc.HeldBytes(), 0);
  const std::vector<uint8_t> bytes = named[0]->Source()->Bytes();
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), big);
  // Asked for through the items: two fit under the cap, the third does not.
  ASSERT_NE(named[0]->Data(), nullptr);
  EXPECT_EQ(named[0]->Data()->Bytes(), big);
  ASSERT_NE(named[1]->Data(), nullptr);
  EXPECT_EQ(opc.HeldBytes(), 16 << 20);
  EXPECT_EQ(named[2]->Data(), nullptr);
  TXLSViewStream more(big);
  EXPECT_EQ(MessageOf([&] { opc.ReadHeld(more); }), "OPC: parts read whole exceed 20971520 bytes");
  ASSERT_NE(bad, nullptr);
  ASSERT_NE(bad->Source(), nullptr);
  EXPECT_EQ(MessageOf([&] { bad->Source()->Bytes(); }),
            "ZIP entry \"xl/bad.bin\" is damaged (CRC-32 mismatch)");
  EXPECT_EQ(bad->Data(), nullptr);
}

TEST_P(OpcBackends, ContentTypes_BuiltInDefaultsAndFirstEntriesWin) {
  TOPC_XLSX opc;
  Open(opc, StandardParts());
  TOPC_ContentTypes& ct = opc.ContentTypes();
  EXPECT_EQ(ct.Items(ct.FindDefault(u"xml")).ContentType, u"application/xml");
  EXPECT_EQ(ct.Items(ct.FindDefault(u"png")).ContentType, u"image/png");
  EXPECT_EQ(ct.Items(ct.FindDefault(u"data")).ContentType, u"application/x-data");
  EXPECT_EQ(ct.Items(ct.FindOverride(u"/xl/workbook.xml")).ContentType, u"application/wb");
  EXPECT_EQ(ct.FindDefault(u"bmp"), -1);  // not a spreadsheet default
  EXPECT_EQ(ct.Count(), 9 + 1 + 2);
}

// A part read once is known by its entry, whatever letter case names it, and its reader's text
// is answered for every later name; a part the archive lacks is known by its name alike. A new
// open forgets them.
TEST_P(OpcBackends, ReadBefore_AnswersTheFirstReaderOfAPartByAnyName) {
  TOPC_XLSX opc;
  Open(opc, StandardParts());
  const auto before = [&](std::u16string_view name, std::u16string_view reader) -> std::u16string {
    const std::u16string* first = opc.ReadBefore(std::u16string(name), reader);
    return first ? *first : u"<none>";
  };
  EXPECT_EQ(before(u"xl/worksheets/sheet1.xml", u"sheet \"A\""), u"<none>");
  EXPECT_EQ(before(u"xl/worksheets/sheet2.xml", u"sheet \"B\""), u"<none>");
  EXPECT_EQ(before(u"XL/Worksheets/SHEET1.XML", u"sheet \"C\""), u"sheet \"A\"");
  EXPECT_EQ(before(u"xl/worksheets/sheet2.xml", u"sheet \"D\""), u"sheet \"B\"");
  EXPECT_EQ(before(u"xl/lost.xml", u"table \"E\""), u"<none>");
  EXPECT_EQ(before(u"XL/LOST.XML", u"table \"F\""), u"table \"E\"");
  EXPECT_EQ(before(u"xl/worksheets/sheet1.xml", u""), u"sheet \"A\"");
  opc.Close();
  Open(opc, StandardParts());
  EXPECT_EQ(before(u"xl/worksheets/sheet1.xml", u"sheet \"G\""), u"<none>");
}

INSTANTIATE_TEST_SUITE_P(OwnAndLibzip, OpcBackends, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Libzip" : "Own"; });

// Entries are found by their kind and their exact key through the growth of the table, the first
// of a key wins, an override's part name gets its leading "/", and Clear leaves the built-in
// defaults alone.
TEST(OpcContentTypes, KeysFoundByKindAndExactKeyThroughGrowth) {
  TOPC_ContentTypes ct(true);
  const int builtins = ct.Count();
  constexpr int kParts = 3000;
  const auto part = [](int i) {
    return u"/xl/worksheets/sheet" + kws::Utf8ToUtf16(std::to_string(i)) + u".xml";
  };
  for (int i = 0; i < kParts; ++i) ct.AddOverride(part(i), i % 2 ? u"application/odd" : u"application/even");
  ct.AddOverride(part(5), u"application/second");  // the first of a key wins
  ct.AddOverride(u"xl/x.xml", u"application/x");
  ct.AddDefault(u"xml", u"application/second");
  ct.AddDefault(u"XML", u"application/upper");  // another key: letter case counts
  EXPECT_EQ(ct.Count(), builtins + kParts + 2);
  for (int i = 0; i < kParts; ++i) {
    const int at = ct.FindOverride(part(i));
    ASSERT_EQ(at, builtins + i) << i;
    EXPECT_TRUE(ct.Items(at).IsOverride);
    EXPECT_EQ(ct.Items(at).Key, part(i));
    EXPECT_EQ(ct.Items(at).ContentType, i % 2 ? u"application/odd" : u"application/even");
  }
  const struct {
    bool isOverride;
    std::u16string_view key;
    std::u16string_view type;  // empty: not found
  } cases[] = {
      {true, u"/xl/x.xml", u"application/x"},
      {true, u"xl/x.xml", u""},
      {false, u"xml", u"application/xml"},
      {false, u"XML", u"application/upper"},
      {true, u"xml", u""},
      {false, u"/xl/worksheets/sheet1.xml", u""},
      {true, u"/XL/WORKSHEETS/SHEET1.XML", u""},
      {true, u"/xl/worksheets/sheet3000.xml", u""},
  };
  for (const auto& c : cases) {
    const int at = c.isOverride ? ct.FindOverride(c.key) : ct.FindDefault(c.key);
    EXPECT_EQ(at < 0 ? std::u16string_view() : ct.Items(at).ContentType, c.type) << kws::Utf16ToUtf8(c.key);
  }
  ct.Clear();
  EXPECT_EQ(ct.Count(), builtins);
  EXPECT_EQ(ct.FindOverride(part(1)), -1);
  EXPECT_EQ(ct.Items(ct.FindDefault(u"xml")).ContentType, u"application/xml");
}

// Keys that crowd where the seed is left out: 2,000 extensions, 2,000 part names and 2,000 content
// types whose hashes under the seed 0 share their top 8 bits (the part names' under the seed 0 as
// an override's is told apart from a default's), one run of places at every size the tables grow
// through (n^2/2 places walked over them). Under the table's own seeds they scatter: the walks to
// them all pass a few places each, and each is found with its type.
TEST(OpcContentTypes, KeysCrowdedWithoutTheSeedScatter) {
  constexpr size_t kKeys = 2000;
  const auto crowded = [](const std::u16string& stem, uint64_t seed) {
    std::vector<std::u16string> keys;
    for (uint32_t i = 0; keys.size() < kKeys; ++i) {
      const std::u16string key = stem + kws::Utf8ToUtf16(std::to_string(i));
      if (SeededHashOfUnits(seed, key.data(), key.size()) >> 56 == 0) keys.push_back(key);
    }
    return keys;
  };
  const std::vector<std::u16string> extensions = crowded(u"e", 0), types = crowded(u"application/t", 0),
                                    parts = crowded(u"/p", 0x9E3779B97F4A7C15ull);
  TOPC_ContentTypes ct(true);
  const int builtins = ct.Count();
  for (size_t i = 0; i < kKeys; ++i) {
    ct.AddDefault(extensions[i], types[i]);
    ct.AddOverride(parts[i], types[i]);
  }
  ASSERT_EQ(ct.Count(), builtins + int(2 * kKeys));
  for (size_t i = 0; i < kKeys; ++i) {
    ASSERT_EQ(ct.Items(ct.FindDefault(extensions[i])).ContentType, types[i]) << i;
    ASSERT_EQ(ct.Items(ct.FindOverride(parts[i])).ContentType, types[i]) << i;
  }
  EXPECT_LT(detail::THashIndexWalks::Total(detail::TOPCTablesProbe::Keys(ct)), uint64_t{8} * kKeys);
  EXPECT_LT(detail::THashIndexWalks::Total(detail::TOPCTablesProbe::Types(ct)), uint64_t{4} * kKeys);

  // A relationships part of as many relationships, each of a type of its own, crowded likewise.
  std::string xml = "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
  for (size_t i = 0; i < kKeys; ++i)
    xml += "<Relationship Id=\"r" + std::to_string(i) + "\" Type=\"" + kws::Utf16ToUtf8(types[i]) +
           "\" Target=\"a.xml\"/>";
  xml += "<Relationship Id=\"again\" Type=\"" + kws::Utf16ToUtf8(types[7]) + "\" Target=\"b.xml\"/>";
  xml += "</Relationships>";
  TXLSMemoryStream s(xml);
  const detail::TOPCRelationshipsPart rels(s);
  ASSERT_EQ(rels.size(), kKeys + 1);
  ASSERT_EQ(rels.TypeCount(), kKeys);
  for (size_t i = 0; i < kKeys; ++i) ASSERT_EQ(rels[i].Type, types[i]) << i;
  EXPECT_EQ(rels.TypeIndex(kKeys), 7u);
  EXPECT_LT(detail::THashIndexWalks::Total(detail::TOPCTablesProbe::Types(rels)), uint64_t{4} * kKeys);
}

// Ids that crowd where the seed is left out: 2,000 children whose Ids' hashes under the seed 0
// (letters in upper case) share their top 8 bits. Under the item's own seed they scatter, and each
// child is found by its Id in other letter case.
TEST(OpcItem, IdsCrowdedWithoutTheSeedScatter) {
  constexpr int kChildren = 2000;
  const auto upper = [](char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - 32) : c; };
  std::vector<std::u16string> ids;
  for (uint32_t i = 0; ids.size() < size_t(kChildren); ++i) {
    const std::u16string id = u"rId" + kws::Utf8ToUtf16(std::to_string(i));
    if (SeededHashOfUnits(uint64_t{0}, id.data(), id.size(), upper) >> 56 == 0) ids.push_back(id);
  }
  TOPCContainer c;
  TOPCItem parent(&c, nullptr);
  for (const std::u16string& id : ids) parent.Add(id, std::make_unique<TOPCItem>(&c, &parent));
  for (int i = 0; i < kChildren; ++i) {
    std::u16string id = ids[size_t(i)];
    for (char16_t& u : id) u = upper(u);
    const TOPCItem* found = parent.Find(id);
    ASSERT_NE(found, nullptr) << i;
    ASSERT_EQ(found->Index(), i);
  }
  EXPECT_LT(detail::THashIndexWalks::Total(detail::TOPCTablesProbe::Ids(parent)), uint64_t{4} * kChildren);
}

// The container's tables of keys a package chooses, crowded where the seed is left out (their
// hashes under the seed 0 share their top 4 bits; tests/support/crowdedkeys.h): 1,000 relationship
// types of the package relationships (the types kept), 1,000 parts with relationships of their
// own (the relationships parts read, by upper-cased name), 1,000 parts kept packed (by
// upper-cased name), and 1,000 names the archive lacks asked for their reader. Under the
// container's seeds they scatter: the walks to them all pass a few places each (a std::unordered
// map or set under the standard library's unseeded hash, which these were, is filled by keys a
// file chooses into one bucket).
TEST_P(OpcBackends, ContainerTablesCrowdedWithoutTheSeedScatter) {
  constexpr size_t kKeys = 1000;
  const auto digits = [](uint64_t k) { return kws::Utf8ToUtf16(std::to_string(k)); };
  const auto types = kws::test::KeysCrowdedWithoutSeed<std::u16string>(
      kKeys, [&](uint64_t k) { return u"http://example.com/t" + digits(k); });
  const auto relsNames = kws::test::KeysCrowdedWithoutSeed<std::u16string>(
      kKeys, [&](uint64_t k) { return u"B/_RELS/B" + digits(k) + u".XML.RELS"; });
  const auto keptNames = kws::test::KeysCrowdedWithoutSeed<std::u16string>(
      kKeys, [&](uint64_t k) { return u"A/A" + digits(k) + u".XML"; });
  const auto missing = kws::test::KeysCrowdedWithoutSeed<std::u16string>(
      kKeys, [&](uint64_t k) { return u"NOT/THERE" + digits(k) + u".XML"; });
  const auto lower = [](std::u16string s) {
    for (char16_t& c : s)
      if (c >= u'A' && c <= u'Z') c = char16_t(c + 32);
    return kws::Utf16ToUtf8(s);
  };
  Parts parts{{"[Content_Types].xml", kTypes}};
  std::vector<Rel> root;
  for (size_t i = 0; i < kKeys; ++i) {
    const std::string a = lower(keptNames[i]);
    parts[a] = "<a/>";
    root.push_back({"a" + std::to_string(i), kws::Utf16ToUtf8(types[i]), a, ""});
    // "B/_RELS/B7.XML.RELS": the part b/b7.xml and its relationships, which name nothing.
    const std::string rels = lower(relsNames[i]);
    const std::string b = "b/" + rels.substr(std::string("b/_rels/").size(), rels.size() - 13);
    parts[b] = "<b/>";
    parts[rels] = Rels({});
    root.push_back({"b" + std::to_string(i), "part", b, ""});
  }
  parts["_rels/.rels"] = Rels(root);
  TXLSMemoryStream bytes(Package(parts));
  TOPCContainer c;
  c.OpenRead(bytes, GetParam());
  ASSERT_EQ(c.Root()->Count(), int(2 * kKeys));
  for (size_t i = 0; i < kKeys; ++i) ASSERT_EQ(c.Root()->Items(int(2 * i))->Type_(), types[i]) << i;
  TOPCItemList kept;
  c.SaveUnchecked(kept);
  ASSERT_EQ(kept.size(), 2 * kKeys);
  for (size_t i = 0; i < kKeys; ++i) {
    ASSERT_EQ(c.ReadBefore(missing[i], u"first"), nullptr) << i;
    const std::u16string* before = c.ReadBefore(missing[i], u"second");
    ASSERT_TRUE(before && *before == u"first") << i;
  }
  EXPECT_LT(detail::THashIndexWalks::Total(detail::TOPCTablesProbe::Types(c)), uint64_t{4} * kKeys);
  EXPECT_LT(detail::THashIndexWalks::Total(detail::TOPCTablesProbe::Expanded(c)), uint64_t{4} * kKeys);
  EXPECT_LT(detail::THashIndexWalks::Total(detail::TOPCTablesProbe::Kept(c)), uint64_t{8} * kKeys);
  EXPECT_LT(detail::THashIndexWalks::Total(detail::TOPCTablesProbe::Readers(c)), uint64_t{4} * kKeys);
}

TEST(OpcParts, RelationshipsAreMatchedByNamespaceWhateverThePrefix) {
  struct Case {
    size_t count;
    uint8_t mode;  // of the first relationship
  };
  const std::string ns = "\"http://schemas.openxmlformats.org/package/2006/relationships\"";
  const std::string plain =
      "<Relationships xmlns=" + ns + "><Relationship Id=\"r1\" Type=\"t\" Target=\"a.xml\"";
  const std::string prefixed =
      "<pr:Relationships xmlns:pr=" + ns + "><pr:Relationship Id=\"r1\" Type=\"t\" Target=\"a.xml\"";
  const std::string other =
      "<pr:Relationships xmlns:pr=\"urn:other\"><pr:Relationship Id=\"r1\" Type=\"t\" Target=\"a.xml\"";
  const std::vector<std::pair<std::string, Case>> cases = {
      {plain + "/></Relationships>", {1, 255}},
      {plain + " TargetMode=\"External\"/></Relationships>", {1, 0}},
      {plain + " TargetMode=\"external\"/></Relationships>", {1, 0}},
      {plain + " TargetMode=\"Internal\"/></Relationships>", {1, 1}},
      {plain + " TargetMode=\"Sideways\"/></Relationships>", {1, 0}},
      {plain + " TargetMode=\"\"/></Relationships>", {1, 0}},
      {prefixed + "/></pr:Relationships>", {1, 255}},
      {other + "/></pr:Relationships>", {0, 255}},
      {"<Relationship xmlns=" + ns + " Id=\"r1\" Type=\"t\" Target=\"a.xml\"/>", {0, 255}},
  };
  for (const auto& [xml, c] : cases) {
    SCOPED_TRACE(xml);
    TXLSMemoryStream s(xml);
    const detail::TOPCRelationshipsPart rels(s);
    ASSERT_EQ(rels.size(), c.count);
    if (c.count == 0) continue;
    EXPECT_EQ(rels[0].Id, u"r1");
    EXPECT_EQ(rels[0].Type, u"t");
    EXPECT_EQ(rels[0].Target, u"a.xml");
    EXPECT_EQ(rels[0].TargetMode, c.mode);
  }
}

// A name is decoded only when its decoded form can be as short as the archive's longest name:
// whatever the name (escapes of any byte, broken UTF-8 sequences, letters beyond ASCII and
// surrogates written plainly), one whose decoded form has exactly the longest length is still
// found decoded, and one too long as written and decoded is not decoded.
TEST(OpcEntryName, DecodedOnlyWhenItMayFitTheLongestName) {
  std::mt19937 random(98);
  const char16_t plain[] = {u'a',      u'/',      u'%',      u'4',      u'F',
                            u'\u00E9', u'\u8868', u'\xD83D', u'\xDE00', u'\xDC00'};
  for (int round = 0; round < 2000; ++round) {
    std::u16string name;
    const int pieces = 1 + int(random() % 40);
    for (int i = 0; i < pieces; ++i) {
      if (random() % 2) {
        static constexpr char kHex[] = "0123456789ABCDEF";
        const unsigned byte = random() % 256;
        name += u'%';
        name += char16_t(kHex[byte >> 4]);
        name += char16_t(kHex[byte & 15]);
      } else {
        name += plain[random() % std::size(plain)];
      }
    }
    // The decoded form: what a name not found as written is looked up as.
    const std::u16string decoded = opc::EntryName(name, [&](std::u16string_view n) { return n != name; });
    const auto found = [&](std::u16string_view n) { return n == decoded; };
    EXPECT_EQ(opc::EntryName(name, found, decoded.size()), decoded) << kws::Utf16ToUtf8(name);
    EXPECT_TRUE(opc::MayNameEntry(name, decoded.size())) << kws::Utf16ToUtf8(name);
  }
  // Kilobytes of "%41" are 1,362 units decoded: longer than every name of an archive of short ones.
  std::u16string escapes;
  for (int i = 0; i < 1362; ++i) escapes += u"%41";
  bool looked = false;
  const auto lookUp = [&](std::u16string_view) { return looked = true; };
  EXPECT_FALSE(opc::MayNameEntry(escapes, 1361));
  EXPECT_TRUE(opc::MayNameEntry(escapes, 1362));
  EXPECT_EQ(opc::EntryName(escapes, lookUp, 1361), escapes);
  EXPECT_FALSE(looked);
  EXPECT_FALSE(opc::MayNameEntry(std::u16string(300, u'a'), 299));
}

TEST(OpcItem, TargetSplitsAtLastSlashUnlessExternal) {
  TOPCContainer c;
  TOPCItem item(&c, c.Root());
  item.SetTarget(u"../drawings/drawing1.xml");
  EXPECT_EQ(item.Path(), u"../drawings");
  EXPECT_EQ(item.Name(), u"drawing1.xml");
  EXPECT_EQ(item.Target(), u"../drawings/drawing1.xml");
  item.SetTargetMode(TOPCTargetMode::otmExternal);
  item.SetTarget(u"http://example.com/x/y.png");
  EXPECT_EQ(item.Path(), u"");
  EXPECT_EQ(item.Name(), u"http://example.com/x/y.png");
}

TEST(OpcContainer, WrittenPackage_ReadsBack) {
  for (bool alternate : {false, true}) {
    SCOPED_TRACE(alternate);
    TXLSMemoryStream out;
    {
      TOPC_XLSX opc;
      opc.OpenWrite(out, alternate);
      auto wb = std::make_unique<TOPCItem>(&opc, opc.Root());
      wb->SetType(opc::RelType(opc::kOfficeDocument));
      wb->SetTarget(u"xl/workbook.xml");
      TOPCItem* w = opc.Root()->Add(u"rId1", std::move(wb));
      auto sheet = std::make_unique<TOPCItem>(&opc, w);
      sheet->SetType(opc::RelType(opc::kWorksheet));
      sheet->SetTarget(u"worksheets/sheet1.xml");
      w->Add(u"rId1", std::move(sheet));
      auto link = std::make_unique<TOPCItem>(&opc, w);
      link->SetType(u"http://example.com/link");
      link->SetTargetMode(TOPCTargetMode::otmExternal);
      link->SetTarget(u"http://example.com/?a=1&b=2");
      w->Add(u"rId2", std::move(link));
      opc.ContentTypes().AddOverride(u"xl/workbook.xml", u"application/wb");
      TXLSMemoryStream wbData("<workbook/>"), sheetData("<worksheet/>");
      opc.Zip()->Write(u"xl/workbook.xml", wbData);
      opc.Zip()->Write(u"xl/worksheets/sheet1.xml", sheetData);
      opc.Close();
    }
    out.SetPosition(0);
    TOPC_XLSX opc;
    opc.OpenRead(out, alternate);
    EXPECT_EQ(ReadAll(opc.ReadWorkbook()), "<workbook/>");
    EXPECT_EQ(ReadAll(opc.OpenAndReadSheet(u"rId1")), "<worksheet/>");
    EXPECT_EQ(opc.FWorkbook->Find(u"rId2")->TargetMode(), TOPCTargetMode::otmExternal);
    EXPECT_EQ(opc.FWorkbook->FindTarget(u"rId2"), u"http://example.com/?a=1&b=2");
    EXPECT_EQ(opc.ContentTypes().Items(opc.ContentTypes().FindOverride(u"/xl/workbook.xml")).ContentType,
              u"application/wb");
  }
}

}  // namespace
}  // namespace xls
